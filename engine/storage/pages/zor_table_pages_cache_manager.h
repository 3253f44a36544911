// TZORDiskTablePagesCacheManager: when a multi-user page cache may trust a
// cached page without asking the file.
//
// A session that works on a table while it holds a lock that keeps others
// from changing it (ltS or ltRW), and that has loaded the table's
// most-updated file during that lock, knows the table's current table
// state. A cached page stamped with that same table state for that session
// is trusted; any other page is re-validated by its stored State.
//
// Per session and table it keeps the counts of ltS and write locks (ltRW,
// and ltXIRW, which keeps others from writing as well), whether the
// most-updated file was loaded in the current lock period (which starts with
// the first of these locks and ends when both counts are back at 0) and the
// table state loaded then. A load outside any lock period is not recorded:
// nothing keeps the table from changing right after it.
//
// The counts are the table lock manager's: it reports a session's locks on a
// table after every grant and release (SetTableLockCounts), including the
// releases at the end of a transaction. Per session it keeps the stack of tables
// being worked on; the innermost decides. Session ids -2 and -1 have entries
// too (index session id + 2).
//
// No lock of its own: callers hold the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zor {

class TZORDTPCTableInfo {
 public:
  explicit TZORDTPCTableInfo(int32_t table_id) : TableID(table_id) {}

  void TableIsSLocked();
  void TableIsRWLocked();
  void TableIsSUnlocked();
  void TableIsRWUnlocked();
  // Takes the counts as they are now, through the single steps above, so a
  // period starts and ends exactly as it would lock by lock.
  void SetTableLockCounts(int32_t s_lock_count, int32_t rw_lock_count);
  bool GetIsMostUpdatedLoaded() const { return IsMostUpdatedLoaded; }
  // Only the first load of a lock period counts; a load outside a period
  // does not.
  void SetIsMostUpdatedLoaded(int32_t table_state);
  bool IsTableLockedFromModification() const { return TableSLockCount + TableRWLockCount > 0; }

  int32_t TableID;
  int32_t TableSLockCount = 0;
  int32_t TableRWLockCount = 0;  // ltRW and ltXIRW
  bool IsMostUpdatedLoaded = false;
  int32_t TableState = -1;

 private:
  void Reset();
};

class TZORDTPCSessionInfo {
 public:
  TZORDTPCTableInfo& GetTableInfo(int32_t table_id);
  void BeginWorkWithTable(int32_t table_id);
  void EndWorkWithTable(int32_t table_id);
  // False when no table is worked on; else the innermost table's state, and
  // whether it is locked from modification and its file was loaded.
  bool GetWorkTableState(int32_t& work_table_state);

 private:
  std::vector<std::unique_ptr<TZORDTPCTableInfo>> table_info_;
  std::vector<int32_t> work_table_ids_;
};

class TZORDiskTablePagesCacheManager {
 public:
  void TableIsSLocked(int32_t session_id, int32_t table_id);
  void TableIsSUnlocked(int32_t session_id, int32_t table_id);
  void TableIsRWLocked(int32_t session_id, int32_t table_id);
  void TableIsRWUnlocked(int32_t session_id, int32_t table_id);
  void SetTableLockCounts(int32_t session_id, int32_t table_id, int32_t s_lock_count, int32_t rw_lock_count);
  bool GetIsMostUpdatedLoaded(int32_t session_id, int32_t table_id);
  void SetIsMostUpdatedLoaded(int32_t session_id, int32_t table_id, int32_t table_state);
  void BeginWorkWithTable(int32_t session_id, int32_t table_id);
  void EndWorkWithTable(int32_t session_id, int32_t table_id);
  bool GetWorkTableState(int32_t session_id, int32_t& work_table_state);

  // Entries so far (session ids -2 .. count - 3).
  size_t SessionInfoCount() const { return session_info_.size(); }

 private:
  // Grows the array on demand; 20186 "Invalid Session ID" below -2.
  TZORDTPCSessionInfo& Session(int32_t session_id);

  std::vector<std::unique_ptr<TZORDTPCSessionInfo>> session_info_;
};

}  // namespace zor
