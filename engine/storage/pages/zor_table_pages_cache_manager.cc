// Lock periods and work brackets of the multi-user page validity rule.
#include "engine/storage/pages/zor_table_pages_cache_manager.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

// Tracks lock counts per session and table, with a loaded mark and table state that hold for one
// lock period. A period begins with the first lock of either kind and ends when both counts are
// back at zero; Reset clears the mark at both ends. Each session also lists the tables it is
// working with, and GetWorkTableState answers for the latest. The manager class passes each call
// to the right record, creating it on first use.
void TZORDTPCTableInfo::Reset() {
  IsMostUpdatedLoaded = false;
  TableState = -1;
}

void TZORDTPCTableInfo::TableIsSLocked() {
  // Tested before the count rises, as only a lock taken from zero starts a new period; a further
  // lock keeps the mark.
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
  ++TableSLockCount;
}

void TZORDTPCTableInfo::TableIsRWLocked() {
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
  ++TableRWLockCount;
}

void TZORDTPCTableInfo::TableIsSUnlocked() {
  if (TableSLockCount > 0) --TableSLockCount;
  // With one lock of each kind, releasing the S lock leaves the other, so the mark survives.
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
}

void TZORDTPCTableInfo::TableIsRWUnlocked() {
  if (TableRWLockCount > 0) --TableRWLockCount;
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
}

// Raising comes before lowering so that a change of lock kind does not end the period: from S 1,
// RW 0 to S 0, RW 1, RW rises first and the counts never both reach zero. Negative targets count
// as 0; without that the lowering loops would not end, since the unlock calls stop at zero.
void TZORDTPCTableInfo::SetTableLockCounts(int32_t s_lock_count, int32_t rw_lock_count) {
  while (TableSLockCount < s_lock_count) TableIsSLocked();
  while (TableRWLockCount < rw_lock_count) TableIsRWLocked();
  while (TableSLockCount > std::max(s_lock_count, 0)) TableIsSUnlocked();
  while (TableRWLockCount > std::max(rw_lock_count, 0)) TableIsRWUnlocked();
}

void TZORDTPCTableInfo::SetIsMostUpdatedLoaded(int32_t table_state) {
  // The first state recorded in a lock period stands; later calls, and calls without a lock,
  // change nothing.
  if (IsMostUpdatedLoaded || !IsTableLockedFromModification()) return;
  IsMostUpdatedLoaded = true;
  TableState = table_state;
}

TZORDTPCTableInfo& TZORDTPCSessionInfo::GetTableInfo(int32_t table_id) {
  for (auto& info : table_info_) {
    if (info->TableID == table_id) return *info;
  }
  table_info_.push_back(std::make_unique<TZORDTPCTableInfo>(table_id));
  return *table_info_.back();
}

void TZORDTPCSessionInfo::BeginWorkWithTable(int32_t table_id) { work_table_ids_.push_back(table_id); }

// Removes one entry per call, so repeated begins need as many ends; an id that is not listed is
// ignored.
void TZORDTPCSessionInfo::EndWorkWithTable(int32_t table_id) {
  auto it = std::find(work_table_ids_.begin(), work_table_ids_.end(), table_id);
  if (it != work_table_ids_.end()) work_table_ids_.erase(it);
}

// With no work table the output is left untouched. Otherwise it is set even when the result is
// false, so callers must test the result first.
bool TZORDTPCSessionInfo::GetWorkTableState(int32_t& work_table_state) {
  if (work_table_ids_.empty()) return false;
  TZORDTPCTableInfo& info = GetTableInfo(work_table_ids_.back());
  work_table_state = info.TableState;
  return info.IsTableLockedFromModification() && info.IsMostUpdatedLoaded;
}

TZORDTPCSessionInfo& TZORDiskTablePagesCacheManager::Session(int32_t session_id) {
  if (session_id < -2) throw EZORException(err::kPageManagerInvalidSessionID);
  // Session ids start at -2, so -2 maps to slot 0 and 3 to slot 5. Adding in 64 bits keeps the
  // largest id from overflowing.
  const size_t index = static_cast<size_t>(int64_t{session_id} + 2);
  while (session_info_.size() <= index) session_info_.push_back(std::make_unique<TZORDTPCSessionInfo>());
  return *session_info_[index];
}

void TZORDiskTablePagesCacheManager::TableIsSLocked(int32_t session_id, int32_t table_id) {
  Session(session_id).GetTableInfo(table_id).TableIsSLocked();
}
void TZORDiskTablePagesCacheManager::TableIsSUnlocked(int32_t session_id, int32_t table_id) {
  Session(session_id).GetTableInfo(table_id).TableIsSUnlocked();
}
void TZORDiskTablePagesCacheManager::TableIsRWLocked(int32_t session_id, int32_t table_id) {
  Session(session_id).GetTableInfo(table_id).TableIsRWLocked();
}
void TZORDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t session_id, int32_t table_id) {
  Session(session_id).GetTableInfo(table_id).TableIsRWUnlocked();
}
void TZORDiskTablePagesCacheManager::SetTableLockCounts(int32_t session_id, int32_t table_id, int32_t s_lock_count,
                                                        int32_t rw_lock_count) {
  Session(session_id).GetTableInfo(table_id).SetTableLockCounts(s_lock_count, rw_lock_count);
}
bool TZORDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t session_id, int32_t table_id) {
  return Session(session_id).GetTableInfo(table_id).GetIsMostUpdatedLoaded();
}
void TZORDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t session_id, int32_t table_id,
                                                            int32_t table_state) {
  Session(session_id).GetTableInfo(table_id).SetIsMostUpdatedLoaded(table_state);
}
void TZORDiskTablePagesCacheManager::BeginWorkWithTable(int32_t session_id, int32_t table_id) {
  Session(session_id).BeginWorkWithTable(table_id);
}
void TZORDiskTablePagesCacheManager::EndWorkWithTable(int32_t session_id, int32_t table_id) {
  Session(session_id).EndWorkWithTable(table_id);
}
bool TZORDiskTablePagesCacheManager::GetWorkTableState(int32_t session_id, int32_t& work_table_state) {
  return Session(session_id).GetWorkTableState(work_table_state);
}

}  // namespace zor
