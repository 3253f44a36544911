// The in-memory record array: slots, the live map, moves and record numbers.
#include "engine/storage/memory/zor_memory_record_manager.h"

#include <cmath>
#include <cstring>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"

namespace zor {

// Stores a table's records in one growing array and finds them through a bit map of live slots.
// AddRecord appends after the last live slot and calls Grow when the array is full; DeleteRecord
// clears a bit and moves the first and last ids inward. GetRecordBuffer walks the map from the
// cursor's position, and the record number calls count bits in it. These methods share the bounds,
// RecordCount and the map, so a change to one must keep the others in step. A step below 1 is
// raised to 1, as Grow must add a slot.
TZORMemoryRecordManager::TZORMemoryRecordManager(int32_t record_buffer_size, int32_t alloc_records_by)
    : alloc_records_by_(alloc_records_by > 0 ? alloc_records_by : 1) {
  if (record_buffer_size < 1) throw EZORException(err::kMemoryRecordManagerInvalidRecordSize, {record_buffer_size});
  RecordBufferSize = record_buffer_size;
}

// Frees the array as well, so the next insert starts with a fresh Grow. no_records_deleted_ is
// left alone: if it is false, record numbers still come out right through the map.
void TZORMemoryRecordManager::Empty(int32_t /*session_id*/) {
  records_.reset();
  live_.SetSize(0);
  allocated_record_count_ = 0;
  first_record_id_ = last_record_id_ = 0;
  RecordCount = 0;
  AdvanceTableState();
}

bool TZORMemoryRecordManager::Grow() {
  const int64_t grown = int64_t{allocated_record_count_} + alloc_records_by_;
  if (grown > TZORBitsArray::kMaxSize) return false;
  // Ownership is given up for the call because ReallocMem may move the block; both paths below
  // hand the pointer back to records_.
  void* block = records_.release();
  try {
    MemoryManager().ReallocMem(block, grown * RecordBufferSize);
  } catch (...) {
    records_.reset(static_cast<uint8_t*>(block));
    throw;
  }
  records_.reset(static_cast<uint8_t*>(block));
  // New slots are dead until a record takes them.
  live_.SetSize(grown);
  // Raised last, once both the array and the map cover the new slots.
  allocated_record_count_ = static_cast<int32_t>(grown);
  return true;
}

bool TZORMemoryRecordManager::AddRecord(int32_t /*session_id*/, const uint8_t* record_buffer,
                                        TZORPageItemID& record_id) {
  try {
    // An empty table has last_record_id_ = 0, the same as a table whose one record is in slot 0,
    // so the count decides between slot 0 and the next one.
    const int64_t index = RecordCount == 0 ? 0 : int64_t{last_record_id_} + 1;
    // One step is enough, since the index is at most the allocated count: with 100 slots and the
    // last record in slot 99, index 100 triggers the growth.
    if (index >= allocated_record_count_ && !Grow()) return false;
    const auto slot = static_cast<int32_t>(index);
    std::memcpy(Slot(slot), record_buffer, static_cast<size_t>(RecordBufferSize));
    live_.SetBit(slot, true);
    if (RecordCount == 0) first_record_id_ = slot;
    last_record_id_ = slot;
    ++RecordCount;
    AdvanceTableState();
    record_id = {slot, 0};
    return true;
  } catch (...) {
    // A table that cannot grow (memory refused, the slot bitmap's limit)
    // refuses the record; the cursor reports the refused insert. The slot
    // counts only once its bit is set, so a half-made insert is not seen.
    return false;
  }
}

// The range is checked before the bit, so ids from outside are refused without reading past the
// map.
bool TZORMemoryRecordManager::IsLive(const TZORPageItemID& record_id) const {
  return record_id.PageItemNo == 0 && record_id.PageNo >= 0 && record_id.PageNo < allocated_record_count_ &&
         live_.GetBit(record_id.PageNo);
}

// The pointer leads into the array and may dangle after an insert that grows it or after Empty.
const uint8_t* TZORMemoryRecordManager::StoredRecord(const TZORPageItemID& record_id) const {
  return IsLive(record_id) ? Slot(record_id.PageNo) : nullptr;
}

bool TZORMemoryRecordManager::UpdateRecord(int32_t /*session_id*/, const uint8_t* record_buffer,
                                           const TZORPageItemID& record_id) {
  if (!IsLive(record_id)) return false;
  std::memcpy(Slot(record_id.PageNo), record_buffer, static_cast<size_t>(RecordBufferSize));
  AdvanceTableState();
  return true;
}

// Clears the bit and leaves the bytes. With live slots 0, 2 and 5, deleting 5 makes 2 the last one
// and sets record_id to (2, 0); deleting 2 leaves both bounds and record_id unchanged.
bool TZORMemoryRecordManager::DeleteRecord(int32_t /*session_id*/, TZORPageItemID& record_id) {
  if (!IsLive(record_id)) return false;
  const int32_t index = record_id.PageNo;
  live_.SetBit(index, false);
  --RecordCount;
  // From here on slots and record numbers may differ, so the number calls go through the map.
  no_records_deleted_ = false;
  AdvanceTableState();
  if (RecordCount == 0) {
    first_record_id_ = last_record_id_ = 0;
    return true;
  }
  int32_t found = 0;
  // The bit is already clear, so the search cannot find the deleted slot again.
  if (index == first_record_id_ && live_.Find(false, true, index, found)) first_record_id_ = found;
  if (index == last_record_id_ && live_.Find(false, false, index, found)) {
    last_record_id_ = found;
    record_id = {found, 0};
  }
  return true;
}

// Resolves the mode to a slot, then copies the record out. The early answers set GetRecordResult
// alone and leave the position as it was; an empty table answers grrEOF in each mode, grmPrior
// included.
void TZORMemoryRecordManager::GetRecordBuffer(int32_t /*session_id*/, TZORNavigationInfo& info) {
  const auto answer = [&](TZORGetRecordResult result) { info.GetRecordResult = result; };
  if (RecordCount == 0) return answer(grrEOF);
  int32_t found = -1;
  switch (info.GetRecordMode) {
    case grmCurrent:
      // The current record may have been deleted since the cursor was placed on it, and a position
      // before the first or after the last record has none.
      if (info.FirstPosition || info.LastPosition || !IsLive(info.RecordID)) return answer(grrError);
      found = info.RecordID.PageNo;
      break;
    case grmNext:
      if (info.LastPosition) return answer(grrEOF);
      if (info.FirstPosition) {
        found = first_record_id_;
      } else if (info.RecordID.PageNo >= last_record_id_ ||
                 !live_.Find(false, true, info.RecordID.PageNo, found)) {
        return answer(grrEOF);
      }
      break;
    case grmPrior:
      if (info.FirstPosition) return answer(grrBOF);
      if (info.LastPosition) {
        found = last_record_id_;
      } else if (info.RecordID.PageNo <= first_record_id_ ||
                 !live_.Find(false, false, info.RecordID.PageNo, found)) {
        return answer(grrBOF);
      }
      break;
  }
  info.FirstPosition = info.LastPosition = false;
  info.RecordID = {found, 0};
  if (info.RecordBuffer == nullptr) throw EZORException(err::kMemoryRecordManagerRetrieveFailed);
  std::memcpy(info.RecordBuffer, Slot(found), static_cast<size_t>(RecordBufferSize));
  info.GetRecordResult = grrOK;
}

int32_t TZORMemoryRecordManager::CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) {
  // PageNo alone decides the order, as the ids made here have item number 0.
  if (record_id1.PageNo == record_id2.PageNo) return 0;
  return record_id1.PageNo > record_id2.PageNo ? 1 : -1;
}

int64_t TZORMemoryRecordManager::GetApproximateRecNo(int32_t /*session_id*/, const TZORPageItemID& record_id) {
  const int32_t index = record_id.PageNo;
  if (RecordCount == 0 || index < first_record_id_ || index > last_record_id_) return -1;
  // With one record the first and last slots coincide and the division below would be by zero.
  if (RecordCount == 1) return 1;
  // The slot's place between the first and the last live slot, scaled to
  // the records between them.
  const double share = double(index - first_record_id_) / double(last_record_id_ - first_record_id_);
  // For slots 0 to 100 holding 51 records, slot 50 gives 0.5 x 50 = 25, plus 1, so 26.
  return static_cast<int64_t>(std::nearbyint(share * double(RecordCount - 1))) + 1;
}

int64_t TZORMemoryRecordManager::GetRecNo(const TZORPageItemID& record_id) const {
  const int32_t index = record_id.PageNo;
  if (index < 0 || index >= allocated_record_count_) return -1;
  if (no_records_deleted_) return int64_t{index} + 1;
  // The map counts positions from 0: with live slots 0, 2 and 5, slot 5 is at position 2 and is
  // record 3.
  return int64_t{live_.GetBitPositionByBitNo(index)} + 1;
}

// The inverse of GetRecNo for live records: with slots 0, 2 and 5, number 3 becomes position 2 and
// leads to slot 5.
bool TZORMemoryRecordManager::GetRecordIDByRecNo(int64_t rec_no, TZORPageItemID& record_id) const {
  if (rec_no < 1 || rec_no > RecordCount) return false;
  if (no_records_deleted_) {
    record_id = {static_cast<int32_t>(rec_no - 1), 0};
  } else {
    record_id = {live_.GetBitNoByBitPosition(rec_no - 1), 0};
  }
  return true;
}

}  // namespace zor
