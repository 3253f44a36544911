// TZORDatabaseTableLockManager: table and record locks of every session of
// one open database, with retries, and the lock steps of commit and
// rollback.
//
// Each session (id 0 .. N-1, its connection slot) has a TZORTableLockList. A
// grant first looks there: a repeated lock only raises its count, a lock
// covered by a stronger one of the same session is listed without touching
// the file. Otherwise, under the table's locks-file lock, the lock is
// granted when no other session (of any process) holds an incompatible type,
// and the session's byte is locked. Refused attempts are retried after a
// pause of Random(d div 2) + d div 2 ms for a caller's delay d; record locks
// pause d ms; the manager's own releases try as retry::kLocksFileLock says.
// A table or record lock is tried for tries x d ms on the clock of the page
// manager's sleeper, through which the pauses go (TZORRetryWait), so tests
// with a fake sleeper count instead of waiting.
//
// A refusal after all tries is answered False, never raised. On a database
// opened exclusively every table lock and release answers True at once.
//
// Locking: one recursive mutex (FCSect) guards the lists and every locks-file
// update; it is left during every pause so other threads go on, except when
// the caller passes NoThreadLock (the commit steps, which hold it already).
// It is taken inside the database data's lock.
//
// Every change of a session's ltS, ltRW and ltXIRW locks on a table is
// reported to the page manager's table-pages cache manager (by the table id
// the locks file names), which keeps its lock periods from these counts. The
// commit steps release a transaction's locks here, not through the table, so
// only this manager sees every release; a period that outlived its locks
// would let a session trust counters and pages another session has changed.
//
// Where a session holds ltX on a table it already holds that table's
// locks-file lock, so its other grants and releases on the table use it as
// it is instead of trying to take it a second time (which would be refused
// through the same handle and spin through every retry).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/storage/locks/zor_table_lock_list.h"

namespace zor {

class TZORDiskPageManager;
class TZORTableLocksFile;

class TZORDatabaseTableLockManager {
 public:
  TZORDatabaseTableLockManager(int32_t max_session_count, TZORDiskPageManager* page_manager);
  ~TZORDatabaseTableLockManager();
  TZORDatabaseTableLockManager(const TZORDatabaseTableLockManager&) = delete;
  TZORDatabaseTableLockManager& operator=(const TZORDatabaseTableLockManager&) = delete;

  int32_t MaxSessionCount() const { return max_session_count_; }
  // The session's list (for checks and tests); 20200 for an id outside 0..N-1.
  const TZORTableLockList& SessionLocks(int32_t session_id) const;
  // Before the manager is freed with its file: 20201 "Some table locks
  // still exist" when any session still lists a lock (but one whose release
  // was refused, which UnlockTable answered False for).
  void Destroy() const;

  bool LockTable(int32_t session_id, TZORLockType lock_type, TZORTableLocksFile& table_locks_file, int32_t try_count,
                 int32_t delay_ms, bool no_thread_lock, bool allow_xirw_after_sirw);
  bool UnlockTable(int32_t session_id, TZORLockType lock_type, TZORTableLocksFile& table_locks_file,
                   bool ignore_if_no_lock, bool ignore_count);
  bool LockRecord(int32_t session_id, TZORTableLocksFile& table_locks_file, const TZORPageItemID& record_id,
                  int32_t try_count, int32_t delay_ms);
  bool UnlockRecord(int32_t session_id, TZORTableLocksFile& table_locks_file, const TZORPageItemID& record_id);
  // Locked by another session.
  bool IsRecordLocked(int32_t session_id, TZORTableLocksFile& table_locks_file, const TZORPageItemID& record_id);

  // Before a multi-user commit: ltRW beside every ltXIRW of the session.
  bool AddRWLocksBeforeCommit(int32_t session_id);
  // After a commit has written its pages, and at rollback: ltSIRW for every
  // table with a record lock, then every ltXIRW and ltRW released. False
  // when a lock could not be had or released.
  bool ClearTransactionLocks(int32_t session_id);

 private:
  TZORTableLockList& List(int32_t session_id);
  // Sets the bytes of the session's covered locks on the table that
  // lock_type covered (before lock_type is released).
  bool MakeWeakerLocksPhysical(int32_t session_id, TZORLockType lock_type, TZORTableLocksFile& file,
                               std::unique_lock<std::recursive_mutex>& lock);
  class LockPeriodReport;
  // Tells the cache manager the session's ltS and write-lock counts on the
  // table; nothing for a table id below 0.
  void ReportLockPeriod(int32_t session_id, int32_t locks_file_page_no, int32_t table_id) noexcept;
  // Leaves FCSect (unless no_thread_lock), sleeps, enters it again.
  void Pause(std::unique_lock<std::recursive_mutex>& lock, uint32_t ms);
  // Calls `attempt` until it answers true (true), or until `policy`'s time
  // has passed (false; TZORRetryWait on the page manager's sleeper's
  // clock), pausing pause_ms() after each false through Pause.
  bool Retry(std::unique_lock<std::recursive_mutex>& lock, const TZORRetryPolicy& policy,
             const std::function<uint32_t()>& pause_ms, const std::function<bool()>& attempt);

  int32_t max_session_count_;
  TZORDiskPageManager* page_manager_;
  std::vector<std::unique_ptr<TZORTableLockList>> session_lock_list_;
  std::recursive_mutex cs_;
};

}  // namespace zor
