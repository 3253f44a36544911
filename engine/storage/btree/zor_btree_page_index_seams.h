// The B-tree page indexes seen through the record and BLOB managers' page-
// index interfaces (zor_record_page_index.h, zor_blob_page_index.h).
//
// The B-tree classes answer "none" with false and report a page or record
// number they do not hold with an error; the interfaces answer -1 or false.
// These adapters translate, and nothing more: every page the B-tree touches
// stays among the session's pending changes exactly as when it is used
// directly.
#pragma once

#include <cstdint>

#include "engine/storage/blobs/zor_blob_page_index.h"
#include "engine/storage/btree/zor_btree_page_index.h"
#include "engine/storage/records/zor_record_page_index.h"

namespace zor {

class TZORPageManager;

class TZORBTreeRecordPageIndexSeam : public TZORRecordPageIndex {
 public:
  explicit TZORBTreeRecordPageIndexSeam(TZORPageManager* page_manager) : index_(page_manager) {}

  void CreateIndex(int32_t session_id) override { index_.CreateIndex(session_id); }
  void OpenIndex(int32_t root_page_no) override { index_.OpenIndex(root_page_no); }
  int32_t RootPageNo() const override { return index_.RootPageNo(); }
  void EmptyIndex(int32_t session_id) override { index_.EmptyIndex(session_id); }
  void DropIndex(int32_t session_id) override { index_.DropIndex(session_id); }
  void SetMaxRecordsOnPage(int32_t max_records_on_page) override { index_.SetMaxRecordsOnPage(max_records_on_page); }

  int32_t FindPageForNewRecord(int32_t session_id) override;
  void AddRecord(int32_t session_id, int32_t page_no, int32_t delta) override {
    index_.AddRecord(session_id, page_no, delta);
  }
  void DeleteRecord(int32_t session_id, int32_t page_no, int32_t new_count) override {
    index_.DeleteRecord(session_id, page_no, new_count);
  }
  int32_t GetFirstPage(int32_t session_id) override;
  int32_t GetLastPage(int32_t session_id) override;
  int32_t GetNextPage(int32_t session_id, int32_t page_no) override;
  int32_t GetPriorPage(int32_t session_id, int32_t page_no) override;
  int32_t GetPageRecordCount(int32_t session_id, int32_t page_no) override {
    return index_.GetPageRecordCount(session_id, page_no);
  }
  bool GetRecordByRecNo(int32_t session_id, int64_t rec_no, int32_t& page_no, int32_t& rank) override;
  int64_t GetRecNoByRecord(int32_t session_id, int32_t page_no, int32_t rank) override;
  bool Validate(int32_t session_id, int32_t record_count) override;

 private:
  TZORBTreeRecordPageIndex index_;
};

class TZORBTreeBlobPageIndexSeam : public TZORBlobPageIndex {
 public:
  explicit TZORBTreeBlobPageIndexSeam(TZORPageManager* page_manager) : index_(page_manager) {}

  void CreateIndex(int32_t session_id) override { index_.CreateIndex(session_id); }
  void OpenIndex(int32_t root_page_no) override { index_.OpenIndex(root_page_no); }
  int32_t RootPageNo() const override { return index_.RootPageNo(); }
  void EmptyIndex(int32_t session_id) override { index_.EmptyIndex(session_id); }
  void DropIndex(int32_t session_id) override { index_.DropIndex(session_id); }
  int32_t FindPageForNewBlob(int32_t session_id, int32_t size) override;
  void AddBlob(int32_t session_id, int32_t size, int32_t page_no) override { index_.AddBlob(session_id, size, page_no); }
  void DeleteBlob(int32_t session_id, int32_t size, int32_t page_no) override {
    index_.DeleteBlob(session_id, size, page_no);
  }
  int32_t UsedSpace(int32_t session_id, int32_t page_no) override {
    return index_.GetBlobPageAllocatedSpace(session_id, page_no);
  }

 private:
  TZORBTreeBlobPageIndex index_;
};

}  // namespace zor
