// TZORBTreePageIndex: a B-tree keyed by page number with a 16-bit value per
// page, and its two uses: the record-page index (records on each data page
// of a table) and the BLOB-page index (bytes taken on each shared BLOB
// page).
//
// The key is the page number (signed, ascending, unique) and the value the
// leaf reference; a page that holds nothing has no entry. The search for a
// page with room looks at the last leaf and then the first leaf only, so it
// costs a bounded number of page reads however large the table is; when
// both are full the caller takes a new page.
//
// The values must follow the pages: the record manager calls AddRecord and
// DeleteRecord, the BLOB manager AddBlob and DeleteBlob, with the same
// amounts. Every change leaves its pages dirty in the session until the
// session's changes are applied or cancelled.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/btree/zor_key_path.h"

namespace zor {

class TZORPageManager;

class TZORBTreePageIndex {
 public:
  explicit TZORBTreePageIndex(TZORPageManager* page_manager) : page_manager_(page_manager) {}
  virtual ~TZORBTreePageIndex() = default;
  TZORBTreePageIndex(const TZORBTreePageIndex&) = delete;
  TZORBTreePageIndex& operator=(const TZORBTreePageIndex&) = delete;

  int32_t RootPageNo() const { return root_page_no_; }
  TZORPageKeyRef& KeyRef() { return key_ref_; }
  TZORPageManager* PageManager() const { return page_manager_; }

  // May a page whose entry holds `value` take `needed` more?
  virtual bool HasSpace(int32_t value, int32_t needed) const = 0;

  void CreateIndex(int32_t session_id);
  void DropIndex(int32_t session_id);
  void EmptyIndex(int32_t session_id);
  void OpenIndex(int32_t root_page_no) { root_page_no_ = root_page_no; }

  TZORBTreePagePtr AddIndexPage(int32_t session_id);
  TZORBTreePagePtr GetIndexPage(int32_t session_id, int32_t page_no);

  bool GetFirstPosition(int32_t session_id, TZORKeyPath& position);  // 20115
  bool GetLastPosition(int32_t session_id, TZORKeyPath& position);   // 20116
  bool MoveToNextPosition(int32_t session_id, TZORKeyPath& position);
  bool MoveToPriorPosition(int32_t session_id, TZORKeyPath& position);
  bool FindPage(int32_t session_id, int32_t page_no, TZORKeyPath& position);  // 20117
  uint16_t GetValueAtPosition(int32_t session_id, const TZORKeyPath& position);
  void SetValueAtPosition(int32_t session_id, const TZORKeyPath& position, uint16_t value);
  int32_t GetPageNoAtPosition(int32_t session_id, const TZORKeyPath& position);

  bool FindPageWithSpace(int32_t session_id, int32_t needed, int32_t& page_no);
  void AddValue(int32_t session_id, int32_t delta, int32_t page_no);
  void SubtractValue(int32_t session_id, int32_t delta, int32_t new_value, int32_t page_no);

 protected:
  TZORPageManager* page_manager_;  // not owned
  TZORPageKeyRef key_ref_;
  int32_t root_page_no_ = -1;

 private:
  TZORBTreePagePtr Root(int32_t session_id, const ZORError& missing_root_code);
  // The leaf view and entry a position names; `code` for an empty one.
  TZORBTreePagePtr LeafAt(int32_t session_id, const TZORKeyPath& position, const ZORError& code, int32_t& entry);
  bool WalkLeaf(int32_t session_id, TZORKeyPath& position, int32_t needed, bool backwards, int32_t& page_no);
};

class TZORBTreeRecordPageIndex : public TZORBTreePageIndex {
 public:
  using TZORBTreePageIndex::TZORBTreePageIndex;

  int32_t MaxRecordsOnPage() const { return max_records_on_page_; }
  void SetMaxRecordsOnPage(int32_t count) {
    max_records_on_page_ = count;
    key_ref_.SetMaxValue(count);
  }
  bool HasSpace(int32_t value, int32_t /*needed*/) const override { return value < max_records_on_page_; }

  bool FindPageForNewRecord(int32_t session_id, int32_t& page_no) { return FindPageWithSpace(session_id, 1, page_no); }
  void AddRecord(int32_t session_id, int32_t page_no, int32_t add_count) { AddValue(session_id, add_count, page_no); }
  void DeleteRecord(int32_t session_id, int32_t page_no, int32_t new_item_count) {
    SubtractValue(session_id, 1, new_item_count, page_no);
  }
  bool GetFirstRecordPage(int32_t session_id, int32_t& page_no);
  bool GetLastRecordPage(int32_t session_id, int32_t& page_no);
  bool GetNextRecordPage(int32_t session_id, int32_t current_page_no, int32_t& next_page_no);    // 20104
  bool GetPriorRecordPage(int32_t session_id, int32_t current_page_no, int32_t& prior_page_no);  // 20105
  // The records the index lists for the page; -1 when it lists none.
  int32_t GetPageRecordCount(int32_t session_id, int32_t page_no);
  // 0-based physical record number to the page and the 0-based rank on it.
  void GetRecordByRecNo(int32_t session_id, int64_t rec_no, int32_t& page_no, int32_t& rec_no_on_page);  // 20113
  void GetRecNoByRecord(int32_t session_id, int32_t page_no, int32_t rec_no_on_page, int64_t& rec_no);   // 20114
  // 20292 when the counts do not add up to the stored record count.
  void Validate(int32_t session_id, int32_t stored_record_count);

 private:
  int32_t max_records_on_page_ = 0;
};

class TZORBTreeBlobPageIndex : public TZORBTreePageIndex {
 public:
  // A page's value never exceeds the page's data size.
  explicit TZORBTreeBlobPageIndex(TZORPageManager* page_manager);

  bool HasSpace(int32_t value, int32_t needed) const override;

  bool FindPageForNewBlob(int32_t session_id, int32_t blob_size, int32_t& page_no) {
    return FindPageWithSpace(session_id, blob_size, page_no);
  }
  void AddBlob(int32_t session_id, int32_t blob_size, int32_t page_no) { AddValue(session_id, blob_size, page_no); }
  void DeleteBlob(int32_t session_id, int32_t blob_size, int32_t page_no) {
    SubtractValue(session_id, blob_size, -1, page_no);
  }
  // The page's value, -1 when it has no entry.
  int32_t GetBlobPageAllocatedSpace(int32_t session_id, int32_t page_no);
};

}  // namespace zor
