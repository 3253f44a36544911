// TZORBaseRecordManager: the record store of one table, supplied by each
// storage engine.
//
// Records are handed over in memory form (zor_field_manager.h) and named by
// their TZORPageItemID. TableState changes with every change of the table's
// records; objects built for one state (temporary indexes, record bitmaps)
// compare it with the state they were built for and are rebuilt when it
// differs.
#pragma once

#include <cstdint>

#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

class TZORBaseRecordManager {
 public:
  virtual ~TZORBaseRecordManager() = default;

  // Removes every record.
  virtual void Empty(int32_t session_id) = 0;
  // Stores a memory record and gives its new id; false when it cannot be
  // stored.
  virtual bool AddRecord(int32_t session_id, const uint8_t* record_buffer, TZORPageItemID& record_id) = 0;
  // Replaces a stored record; false when there is no such record.
  virtual bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id) = 0;
  virtual bool DeleteRecord(int32_t session_id, TZORPageItemID& record_id) = 0;
  // A physical-order read: from RecordID (or from the start or the end with
  // FirstPosition / LastPosition) as GetRecordMode says. grmCurrent of a
  // record that no longer exists gives grrError; moving past the ends
  // grrBOF / grrEOF.
  virtual void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info) = 0;
  // Physical order of two ids: negative, 0, positive.
  virtual int32_t CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) = 0;
  // 1-based physical position of a record, estimated.
  virtual int64_t GetApproximateRecNo(int32_t session_id, const TZORPageItemID& record_id) = 0;

  // Moves TableState on after a change. The state is a change stamp, read
  // from the file as it stands: after the largest value it starts again at
  // 0 (as an emptied table does), so it never overflows and never takes -1,
  // which readers keep as "no state known".
  void AdvanceTableState() { TableState = TableState >= INT32_MAX || TableState < 0 ? 0 : TableState + 1; }

  int64_t RecordCount = 0;
  int32_t TableState = 0;
  int32_t RecordBufferSize = 0;
};

}  // namespace zor
