// Stand-ins for the table's record-page and BLOB-page indexes (B-trees in
// the finished engine): plain maps with the interfaces' contracts. They
// live in memory, so a test that reopens a file keeps the same object
// beside the reopened page manager.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>

#include "engine/storage/blobs/zor_blob_page_index.h"
#include "engine/storage/records/zor_record_page_index.h"

namespace zortest {

// Answers record-page queries from an ordered map of page number to record count. AddRecord and
// DeleteRecord maintain the counts, and the searches, page walks and record-number conversions
// read them, so ascending page order is also record order. The unnamed arguments are ignored, so
// one object models a single index. Clearing it leaves the root and the page limit as they were.
class RecordPageIndexDouble : public zor::TZORRecordPageIndex {
 public:
  void CreateIndex(int32_t) override { counts.clear(); }
  void OpenIndex(int32_t root) override { root_ = root; }
  int32_t RootPageNo() const override { return root_; }
  void EmptyIndex(int32_t) override { counts.clear(); }
  void DropIndex(int32_t) override { counts.clear(); }
  void SetMaxRecordsOnPage(int32_t m) override { max_ = m; }
  int32_t FindPageForNewRecord(int32_t) override {
    // The lowest-numbered page with room wins; until SetMaxRecordsOnPage raises the limit from 0,
    // no page with records qualifies.
    for (auto& [page, count] : counts)
      if (count < max_) return page;
    return -1;
  }
  void AddRecord(int32_t, int32_t page, int32_t delta) override { counts[page] += delta; }
  // Takes the count that remains, not a difference as AddRecord does; at 0 the entry goes, so page
  // walks no longer meet that page.
  void DeleteRecord(int32_t, int32_t page, int32_t new_count) override {
    if (new_count == 0)
      counts.erase(page);
    else
      counts[page] = new_count;
  }
  int32_t GetFirstPage(int32_t) override { return counts.empty() ? -1 : counts.begin()->first; }
  int32_t GetLastPage(int32_t) override { return counts.empty() ? -1 : counts.rbegin()->first; }
  int32_t GetNextPage(int32_t, int32_t page) override {
    // The given page need not be in the map, so a walk can go on after its current page was
    // dropped.
    auto it = counts.upper_bound(page);
    return it == counts.end() ? -1 : it->first;
  }
  int32_t GetPriorPage(int32_t, int32_t page) override {
    auto it = counts.lower_bound(page);
    return it == counts.begin() ? -1 : std::prev(it)->first;
  }
  int32_t GetPageRecordCount(int32_t, int32_t page) override {
    auto it = counts.find(page);
    return it == counts.end() ? -1 : it->second;
  }
  bool GetRecordByRecNo(int32_t, int64_t rec_no, int32_t& page, int32_t& rank) override {
    // Record numbers start at 0. With counts {2: 3, 5: 4}, number 4 passes page 2, becomes 1 and
    // gives page 5, rank 1. Past the end, page and rank stay untouched.
    for (auto& [p, count] : counts) {
      if (rec_no < count) {
        page = p;
        rank = static_cast<int32_t>(rec_no);
        return true;
      }
      rec_no -= count;
    }
    return false;
  }
  // Inverse of GetRecordByRecNo: with the same counts, page 5 and rank 1 give 3 + 1 = 4. The rank
  // is not checked against the page's count.
  int64_t GetRecNoByRecord(int32_t, int32_t page, int32_t rank) override {
    int64_t before = 0;
    for (auto& [p, count] : counts) {
      if (p == page) return before + rank;
      before += count;
    }
    return -1;
  }
  bool Validate(int32_t, int32_t record_count) override {
    int64_t sum = 0;
    for (auto& [p, count] : counts) sum += count;
    return sum == record_count;
  }

  std::map<int32_t, int32_t> counts;

 private:
  int32_t root_ = 0;
  int32_t max_ = 0;
};

// Tracks the bytes used on each BLOB page, which AddBlob and DeleteBlob must be told with matching
// sizes.
class BlobPageIndexDouble : public zor::TZORBlobPageIndex {
 public:
  explicit BlobPageIndexDouble(int32_t page_data_size) : data_size_(page_data_size) {}
  void CreateIndex(int32_t) override { used.clear(); }
  void OpenIndex(int32_t root) override { root_ = root; }
  int32_t RootPageNo() const override { return root_; }
  void EmptyIndex(int32_t) override { used.clear(); }
  void DropIndex(int32_t) override { used.clear(); }
  int32_t FindPageForNewBlob(int32_t, int32_t size) override {
    // Two bytes per page are held back: with a data size of 100 and 60 used, a size of 38 fits and
    // 39 does not. Pages without an entry are not considered.
    for (auto& [page, bytes] : used)
      if (2 + bytes + size <= data_size_) return page;
    return -1;
  }
  void AddBlob(int32_t, int32_t size, int32_t page) override { used[page] += size; }
  void DeleteBlob(int32_t, int32_t size, int32_t page) override {
    // A page whose total falls to zero or below loses its entry, so UsedSpace reports 0 and the
    // search skips it.
    if ((used[page] -= size) <= 0) used.erase(page);
  }
  int32_t UsedSpace(int32_t, int32_t page) override {
    auto it = used.find(page);
    return it == used.end() ? 0 : it->second;
  }

  std::map<int32_t, int32_t> used;

 private:
  int32_t data_size_;
  int32_t root_ = 0;
};

}  // namespace zortest
