// Translations between the B-tree page indexes' answers and the page-index
// interfaces of the record and BLOB managers.
#include "engine/storage/btree/zor_btree_page_index_seams.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

// Each call is passed to the wrapped index and its answer put into the form the managers expect: a
// page number, or -1 where the index says false. Two lookups also turn one specific error into
// "not found" and let other errors through. Validation alone turns every engine error into a plain
// false.
int32_t TZORBTreeRecordPageIndexSeam::FindPageForNewRecord(int32_t session_id) {
  int32_t page_no = -1;
  return index_.FindPageForNewRecord(session_id, page_no) ? page_no : -1;
}

int32_t TZORBTreeRecordPageIndexSeam::GetFirstPage(int32_t session_id) {
  int32_t page_no = -1;
  return index_.GetFirstRecordPage(session_id, page_no) ? page_no : -1;
}

int32_t TZORBTreeRecordPageIndexSeam::GetLastPage(int32_t session_id) {
  int32_t page_no = -1;
  return index_.GetLastRecordPage(session_id, page_no) ? page_no : -1;
}

int32_t TZORBTreeRecordPageIndexSeam::GetNextPage(int32_t session_id, int32_t page_no) {
  int32_t next = -1;
  return index_.GetNextRecordPage(session_id, page_no, next) ? next : -1;
}

int32_t TZORBTreeRecordPageIndexSeam::GetPriorPage(int32_t session_id, int32_t page_no) {
  int32_t prior = -1;
  return index_.GetPriorRecordPage(session_id, page_no, prior) ? prior : -1;
}

bool TZORBTreeRecordPageIndexSeam::GetRecordByRecNo(int32_t session_id, int64_t rec_no, int32_t& page_no,
                                                    int32_t& rank) {
  // The index would raise the same error for a negative number, so this only spares the throw.
  if (rec_no < 0) return false;
  try {
    index_.GetRecordByRecNo(session_id, rec_no, page_no, rank);
  } catch (const EZORException& e) {
    // 20113: the table has fewer records; any other failure passes on.
    if (e.NativeError() != err::kRecordPageIndexRecNoTooLarge.Code) throw;
    // The index sets its outputs only on success, so page_no and rank are unchanged here.
    return false;
  }
  return true;
}

int64_t TZORBTreeRecordPageIndexSeam::GetRecNoByRecord(int32_t session_id, int32_t page_no, int32_t rank) {
  int64_t rec_no = -1;
  try {
    index_.GetRecNoByRecord(session_id, page_no, rank, rec_no);
  } catch (const EZORException& e) {
    // Only an unlisted page becomes -1; a damaged tree must still reach the caller.
    if (e.NativeError() != err::kRecordPageIndexPageNotFound.Code) throw;
    return -1;
  }
  return rec_no;
}

bool TZORBTreeRecordPageIndexSeam::Validate(int32_t session_id, int32_t record_count) {
  try {
    index_.Validate(session_id, record_count);
  } catch (const EZORException&) {
    // A count mismatch and an engine error met while reading the tree give the same answer, so
    // false does not tell which one occurred.
    return false;
  }
  return true;
}

int32_t TZORBTreeBlobPageIndexSeam::FindPageForNewBlob(int32_t session_id, int32_t size) {
  int32_t page_no = -1;
  return index_.FindPageForNewBlob(session_id, size, page_no) ? page_no : -1;
}

}  // namespace zor
