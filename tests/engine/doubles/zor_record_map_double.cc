// The in-memory record store of the test doubles: an ordered map from page
// number to record bytes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {

// Drops the rows but leaves next_page_no_ as it is, so a row added later does not get the number
// of a row from before the call. TableState goes up here and in each method below that changes
// records, so a caller that kept an earlier value can tell that the data moved on.
void TZORRecordMapDouble::Empty(int32_t /*session_id*/) {
  records_.clear();
  RecordCount = 0;
  ++TableState;
}

bool TZORRecordMapDouble::AddRecord(int32_t /*session_id*/, const uint8_t* record_buffer,
                                        TZORPageItemID& record_id) {
  // A row has a page to itself, with item number 0, which is why the lookups below refuse an id
  // with another item number. Page numbers rise with each insert, so the map's order is also
  // insertion order.
  record_id = {next_page_no_++, 0};
  records_[record_id.PageNo].assign(record_buffer, record_buffer + RecordBufferSize);
  ++RecordCount;
  ++TableState;
  return true;
}

bool TZORRecordMapDouble::UpdateRecord(int32_t /*session_id*/, const uint8_t* record_buffer,
                                           const TZORPageItemID& record_id) {
  auto it = records_.find(record_id.PageNo);
  // A refused update leaves TableState alone, since nothing changed.
  if (it == records_.end() || record_id.PageItemNo != 0) return false;
  it->second.assign(record_buffer, record_buffer + RecordBufferSize);
  ++TableState;
  return true;
}

bool TZORRecordMapDouble::DeleteRecord(int32_t /*session_id*/, TZORPageItemID& record_id) {
  // The item number is tested first, so a bad id erases nothing; erase then returns 0 when the
  // page is unknown.
  if (record_id.PageItemNo != 0 || records_.erase(record_id.PageNo) == 0) return false;
  --RecordCount;
  ++TableState;
  return true;
}

// Replaces the bytes without going through a cursor or an index, so index entries keep their copy
// of the old record. An unknown page raises std::out_of_range from at(), where UpdateRecord would
// return false.
void TZORRecordMapDouble::RawUpdate(int32_t page_no, const uint8_t* record_buffer) {
  records_.at(page_no).assign(record_buffer, record_buffer + RecordBufferSize);
  ++TableState;
}

void TZORRecordMapDouble::GetRecordBuffer(int32_t /*session_id*/, TZORNavigationInfo& info) {
  ++Reads;
  // Leaves FirstPosition and LastPosition as they were; clearing them after a successful read is
  // up to the caller.
  auto answer = [&](std::map<int32_t, std::vector<uint8_t>>::const_iterator it) {
    std::memcpy(info.RecordBuffer, it->second.data(), it->second.size());
    info.RecordID = {it->first, 0};
    info.GetRecordResult = grrOK;
  };
  switch (info.GetRecordMode) {
    case grmCurrent: {
      // A current read needs a real row: a cursor standing before the first or after the last row
      // gets grrError, as does an id that is no longer stored.
      auto it = info.RecordID.PageItemNo == 0 ? records_.find(info.RecordID.PageNo) : records_.end();
      if (info.FirstPosition || info.LastPosition || it == records_.end()) {
        info.GetRecordResult = grrError;
        return;
      }
      answer(it);
      return;
    }
    case grmNext: {
      if (info.LastPosition) {
        info.GetRecordResult = grrEOF;
        return;
      }
      // upper_bound works even when the starting row was deleted: with pages 1, 3 and 4 left and
      // the position on 2, Next finds 3, and lower_bound in the Prior branch stops at 3 and steps
      // back to 1.
      auto it = info.FirstPosition ? records_.begin() : records_.upper_bound(info.RecordID.PageNo);
      if (it == records_.end()) {
        info.GetRecordResult = grrEOF;
        return;
      }
      answer(it);
      return;
    }
    case grmPrior: {
      if (info.FirstPosition) {
        info.GetRecordResult = grrBOF;
        return;
      }
      auto it = info.LastPosition ? records_.end() : records_.lower_bound(info.RecordID.PageNo);
      if (it == records_.begin()) {
        info.GetRecordResult = grrBOF;
        return;
      }
      answer(std::prev(it));
      return;
    }
  }
  info.GetRecordResult = grrError;
}

int32_t TZORRecordMapDouble::CompareRecordID(const TZORPageItemID& a, const TZORPageItemID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.PageItemNo != b.PageItemNo) return a.PageItemNo < b.PageItemNo ? -1 : 1;
  return 0;
}

// Counts the rows up to and including the id, walking the map. With pages 2, 5 and 9, page 5 gives
// 2, and so does the absent page 6.
int64_t TZORRecordMapDouble::GetApproximateRecNo(int32_t /*session_id*/, const TZORPageItemID& record_id) {
  return std::distance(records_.begin(), records_.upper_bound(record_id.PageNo));
}

}  // namespace zor
