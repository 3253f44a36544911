// TZORMemoryRecordManager: the records of one in-memory table, in one
// array of memory records (null bitmap and column values).
//
// A record is named by (index, 0): PageNo is its slot in the array. A new
// record always takes the slot after the highest live one, so slots are
// reused only after the last records were deleted; a deleted slot in the
// middle stays empty until the table is emptied. Slot n is live when bit n
// of the live map is set; the map's rank and select give record numbers
// (1-based, in slot order) without a scan. While no record has ever been
// deleted, slot n is simply record n + 1.
//
// Invariants: RecordCount live slots, all within FirstRecordID ..
// LastRecordID (both 0 when the table is empty); every slot at or after
// the allocated count is dead; the array holds AllocatedRecordCount x
// RecordBufferSize bytes of engine memory and grows by AllocRecordsBy
// slots. Every change raises TableState.
//
// No lock of its own: the table data's lock is held by every caller.
#pragma once

#include <cstdint>

#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"

namespace zor {

class TZORMemoryRecordManager : public TZORBaseRecordManager {
 public:
  // 10011 "Invalid record size = 0" for a record size below 1.
  TZORMemoryRecordManager(int32_t record_buffer_size, int32_t alloc_records_by);

  void Empty(int32_t session_id) override;
  // False when the array cannot grow (no slot left, no memory).
  bool AddRecord(int32_t session_id, const uint8_t* record_buffer, TZORPageItemID& record_id) override;
  // False for a slot that is not live.
  bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id) override;
  // False for a slot that is not live; when the last record goes, record_id
  // becomes the new last one.
  bool DeleteRecord(int32_t session_id, TZORPageItemID& record_id) override;
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info) override;
  int32_t CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  // Spreads the live slots evenly over 1 .. RecordCount: the first live
  // slot is 1, the last RecordCount; -1 outside them.
  int64_t GetApproximateRecNo(int32_t session_id, const TZORPageItemID& record_id) override;

  // The exact 1-based number of a record among the live ones; for a dead
  // slot, the number of the last live one before it; -1 for a slot outside
  // the array.
  int64_t GetRecNo(const TZORPageItemID& record_id) const;
  // The record of a 1-based number; false outside 1 .. RecordCount.
  bool GetRecordIDByRecNo(int64_t rec_no, TZORPageItemID& record_id) const;

  bool IsLive(const TZORPageItemID& record_id) const;
  // The stored bytes of a live record (null for any other id).
  const uint8_t* StoredRecord(const TZORPageItemID& record_id) const;

  int32_t FirstRecordID() const { return first_record_id_; }
  int32_t LastRecordID() const { return last_record_id_; }
  int32_t AllocatedRecordCount() const { return allocated_record_count_; }
  bool NoRecordsDeleted() const { return no_records_deleted_; }

 private:
  uint8_t* Slot(int32_t index) const { return records_.get() + int64_t{index} * RecordBufferSize; }
  bool Grow();

  TZORBuffer records_;
  TZORBitsArray live_;
  int32_t allocated_record_count_ = 0;
  int32_t alloc_records_by_;
  int32_t first_record_id_ = 0;
  int32_t last_record_id_ = 0;
  bool no_records_deleted_ = true;
};

}  // namespace zor
