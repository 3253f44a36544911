// The sorted page list: binary search over page numbers, linear LRU walks
// (the lists are bounded by the cache capacity of at most 1000 pages).
#include "engine/storage/pages/zor_sorted_page_list.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

// Keeps page numbers and entries in two parallel sorted arrays and threads the recency order
// through links inside the pages. Insert and Delete shift both arrays alike, while Link and Unlink
// keep the chain in step. Because a page has one set of links, it can be in only one list at a
// time. Slots from item_count_ on are spare room with stale content, so searches stop at
// item_count_.
TZORSortedPageList::TZORSortedPageList(int32_t size) {
  SetSize(size);
  item_count_ = 0;
}

void TZORSortedPageList::Link(TZORPage* page) {
  page->lru_older_ = newest_;
  page->lru_newer_ = nullptr;
  if (newest_ != nullptr) newest_->lru_newer_ = page;
  newest_ = page;
  if (oldest_ == nullptr) oldest_ = page;
}

void TZORSortedPageList::Unlink(TZORPage* page) {
  // Moves a running LRU walk past the page that is leaving.
  if (lru_next_ == page) lru_next_ = page->lru_newer_;
  if (page->lru_older_ != nullptr) page->lru_older_->lru_newer_ = page->lru_newer_;
  if (page->lru_newer_ != nullptr) page->lru_newer_->lru_older_ = page->lru_older_;
  if (oldest_ == page) oldest_ = page->lru_newer_;
  if (newest_ == page) newest_ = page->lru_older_;
  page->lru_older_ = page->lru_newer_ = nullptr;
}

void TZORSortedPageList::SetSize(int32_t new_size) {
  if (new_size <= 0) {
    oldest_ = newest_ = lru_next_ = nullptr;
    item_count_ = 0;
    // A list emptied after each write of a session (its dirty pages) keeps
    // a small allocation for the next write; one that grew large gives its
    // memory back and starts small again.
    if (AllocItemCount() > kInitialAllocBy) {
      keys_.clear();
      values_.clear();
      keys_.shrink_to_fit();
      values_.shrink_to_fit();
      alloc_by_ = dealloc_by_ = kInitialAllocBy;
    }
    return;
  }
  const int32_t allocated = AllocItemCount();
  if (new_size > allocated) {
    // Growth by example: the first insert allocates 1000 slots, the 1001st raises that to 3000,
    // and the 3001st to 7000.
    const int32_t target = std::max(allocated + alloc_by_, new_size);
    alloc_by_ = std::min(alloc_by_ * 2, max_alloc_by_);
    keys_.resize(static_cast<size_t>(target));
    values_.resize(static_cast<size_t>(target));
  } else if (allocated - new_size > dealloc_by_ && new_size < allocated / 4) {
    // Shrinking keeps twice the needed room: with 3000 slots and the first step of 1000, falling
    // to 749 entries cuts the arrays to 1498.
    dealloc_by_ = std::min(dealloc_by_ * 2, max_alloc_by_);
    keys_.resize(static_cast<size_t>(new_size) * 2);
    values_.resize(static_cast<size_t>(new_size) * 2);
  }
  item_count_ = new_size;
}

// For a missing key this is the place to insert it: with 3, 7, 9, key 8 gives 2 and key 10 gives
// 3, one past the end. Callers must therefore check the range and compare the key.
int32_t TZORSortedPageList::LowerBound(int32_t key) const {
  if (last_found_ < item_count_ && keys_[static_cast<size_t>(last_found_)] == key) return last_found_;
  const int32_t at =
      static_cast<int32_t>(std::lower_bound(keys_.begin(), keys_.begin() + item_count_, key) - keys_.begin());
  if (at < item_count_ && keys_[static_cast<size_t>(at)] == key) last_found_ = at;
  return at;
}

TZORPage* TZORSortedPageList::Find(int32_t key) const {
  const int32_t at = LowerBound(key);
  return at < item_count_ && keys_[static_cast<size_t>(at)] == key ? values_[static_cast<size_t>(at)].Page : nullptr;
}

void TZORSortedPageList::Insert(TZORPage* page) {
  const int32_t at = LowerBound(page->PageNo());
  const int32_t old_count = item_count_;
  // Growing may reallocate, so the place is kept as an index and iterators are taken afterwards.
  SetSize(old_count + 1);
  std::move_backward(keys_.begin() + at, keys_.begin() + old_count, keys_.begin() + old_count + 1);
  std::move_backward(values_.begin() + at, values_.begin() + old_count, values_.begin() + old_count + 1);
  keys_[static_cast<size_t>(at)] = page->PageNo();
  values_[static_cast<size_t>(at)] = TZORPageElement{page, ++lru_count_};
  Link(page);
}

void TZORSortedPageList::Delete(int32_t page_no) {
  if (item_count_ == 0) throw EZORException(err::kSortedPageListDeleteEmpty);
  const int32_t at = LowerBound(page_no);
  if (at >= item_count_ || keys_[static_cast<size_t>(at)] != page_no) {
    throw EZORException(err::kSortedPageListDeleteNotFound, {page_no, item_count_});
  }
  // Unlink needs the entry before the shift overwrites it, and the shift must finish before
  // SetSize may cut the arrays.
  Unlink(values_[static_cast<size_t>(at)].Page);
  std::move(keys_.begin() + at + 1, keys_.begin() + item_count_, keys_.begin() + at);
  std::move(values_.begin() + at + 1, values_.begin() + item_count_, values_.begin() + at);
  SetSize(item_count_ - 1);
}

TZORPage* TZORSortedPageList::FirstByLRU() {
  lru_next_ = oldest_;
  return NextByLRU();
}

// The list has a single walk position, so two walks over it cannot be interleaved.
TZORPage* TZORSortedPageList::NextByLRU() {
  TZORPage* page = lru_next_;
  if (page != nullptr) lru_next_ = page->lru_newer_;
  return page;
}

void TZORSortedPageList::UpdateLRU(TZORPage* page) {
  const int32_t at = LowerBound(page->PageNo());
  // Compares the page object, not just its number, so a different object with the same number is
  // refused.
  if (at >= item_count_ || values_[static_cast<size_t>(at)].Page != page) {
    throw EZORException(err::kSortedPageListPageNotFound);
  }
  values_[static_cast<size_t>(at)].LRUCount = ++lru_count_;
  if (newest_ != page) {
    Unlink(page);
    Link(page);
  }
}

}  // namespace zor
