// TZORSortedPageList: pages kept in page-number order, each with a 64-bit
// least-recently-used count.
//
// Two parallel arrays (page numbers, entries) are searched by binary search
// and grow in doubling steps (AllocBy 1000 doubling up to 10000), so single
// insertions rarely reallocate; emptying keeps an allocation of up to 1000
// entries, so a list filled and emptied by every write (a session's dirty
// pages) does not allocate anew each time. The list's clock rises on every Insert and
// UpdateLRU; FirstByLRU/NextByLRU walk the entries from the least to the most
// recently used. The list holds at most one entry per page number and does
// not own its pages.
//
// The recency order is also kept as a chain through the pages themselves
// (oldest to newest), so that a walk by LRU starts at the oldest page at
// once instead of searching every entry for the smallest count; the chain
// and the counts always give the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/pages/zor_page.h"

namespace zor {

struct TZORPageElement {
  TZORPage* Page = nullptr;
  int64_t LRUCount = 0;
};

class TZORSortedPageList {
 public:
  explicit TZORSortedPageList(int32_t size = 0);

  int32_t Count() const { return item_count_; }
  TZORPage* Item(int32_t index) const { return values_[static_cast<size_t>(index)].Page; }
  int32_t AllocItemCount() const { return static_cast<int32_t>(keys_.size()); }

  void SetSize(int32_t new_size);
  // The page with this number, or null.
  TZORPage* Find(int32_t key) const;
  // Inserts a page whose number is not in the list yet.
  void Insert(TZORPage* page);
  // 20165 on an empty list, 20166 for a missing number. Does not free.
  void Delete(int32_t page_no);
  void Clear() {
    item_count_ = 0;
    oldest_ = newest_ = lru_next_ = nullptr;
  }
  TZORPage* FirstByLRU();
  TZORPage* NextByLRU();
  // 20167 when the page is not in the list.
  void UpdateLRU(TZORPage* page);

 private:
  int32_t LowerBound(int32_t key) const;
  // Where the last search found its key: a page is usually looked up again
  // soon (got, then put back; the next record on the same page), so that
  // place is tried before the binary search. Only a hint: a place whose key
  // differs (the arrays moved) falls back to the search.
  mutable int32_t last_found_ = 0;

  std::vector<int32_t> keys_;
  int32_t item_count_ = 0;
  static constexpr int32_t kInitialAllocBy = 1000;
  int32_t alloc_by_ = kInitialAllocBy;
  int32_t dealloc_by_ = kInitialAllocBy;
  int32_t max_alloc_by_ = 10000;
  int64_t lru_count_ = 0;
  TZORPage* oldest_ = nullptr;
  TZORPage* newest_ = nullptr;
  TZORPage* lru_next_ = nullptr;  // what NextByLRU returns

  void Link(TZORPage* page);
  void Unlink(TZORPage* page);
  std::vector<TZORPageElement> values_;
};

}  // namespace zor
