// The table lock manager. Every path that takes a locks file's own lock
// gives it back before it returns or raises, except a granted ltX, which
// keeps it as the exclusive lock.
#include "engine/storage/locks/zor_table_lock_manager.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/locks/zor_table_locks_file.h"
#include "engine/storage/locks/zor_table_lock_types.h"
#include "platform/os/random.h"

namespace zor {

namespace {

// The locks file's own lock, for a grant or a release.
constexpr TZORRetryPolicy kLocksFileLock = retry::kLocksFileLock;
// The manager's own releases pause for the same time after each refused attempt, with no random
// part.
uint32_t LocksFilePause() { return static_cast<uint32_t>(kLocksFileLock.DelayMs); }
// The commit's and the transaction end's table locks.
constexpr TZORRetryPolicy kCommitLock = retry::kEditTableLock;

[[noreturn]] void RaiseBadSession() { throw EZORException(err::kTableLocksInvalidSession); }

// The locks-file lock for a grant or release: taken here, or already held
// by the session as its ltX lock.
class FileLock {
 public:
  // With held_as_exclusive the short circuit skips LockFile, and borrowed_ keeps Release from
  // giving back a lock that belongs to the listed ltX. Callers must test taken() before they touch
  // the file's locks.
  FileLock(TZORTableLocksFile& file, bool held_as_exclusive)
      : file_(file), borrowed_(held_as_exclusive), taken_(held_as_exclusive || file.LockFile()) {}
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool taken() const { return taken_; }
  // The lock stays held (a granted ltX).
  void Keep() { taken_ = false; }
  void Release() {
    // Clearing taken_ afterwards makes a second Release, such as the destructor's, do nothing.
    if (taken_ && !borrowed_) file_.UnlockFile();
    taken_ = false;
  }

 private:
  TZORTableLocksFile& file_;
  bool borrowed_;
  bool taken_;
};

}  // namespace

// Reports the session's locks on one table to the page cache's validity
// rule when the scope ends, whatever happened in between (a grant, a
// release, a release that failed and was listed again, a raise).
class TZORDatabaseTableLockManager::LockPeriodReport {
 public:
  LockPeriodReport(TZORDatabaseTableLockManager& manager, int32_t session_id, TZORTableLocksFile& file)
      : manager_(manager), session_id_(session_id), table_(file.StartPageNo()) {
    // The id is read now, not in the destructor: by then the release may have erased the only item
    // that named the table.
    table_id_ = file.TableID() >= 0 ? file.TableID() : manager.List(session_id).TableIDOf(table_);
  }
  // Callers declare the report after their mutex guard, so it is destroyed first and reads the
  // list while the mutex is still held.
  ~LockPeriodReport() { manager_.ReportLockPeriod(session_id_, table_, table_id_); }
  LockPeriodReport(const LockPeriodReport&) = delete;
  LockPeriodReport& operator=(const LockPeriodReport&) = delete;
  int32_t table_id() const { return table_id_; }

 private:
  TZORDatabaseTableLockManager& manager_;
  int32_t session_id_;
  int32_t table_;
  int32_t table_id_;
};

void TZORDatabaseTableLockManager::ReportLockPeriod(int32_t session_id, int32_t locks_file_page_no,
                                                    int32_t table_id) noexcept {
  if (table_id < 0) return;
  // Indexed without a range check, as a raise could not leave a noexcept method. Callers pass the
  // id through List first.
  const TZORTableLockList& list = *session_lock_list_[static_cast<size_t>(session_id)];
  // ltXIRW keeps other sessions from writing just as ltRW does: a lock
  // period spans a transaction from its first write to its end.
  const int32_t shared = list.LockCount(ltS, locks_file_page_no);
  // Both write types are added up: ltRW asked for twice and ltXIRW once give 3. When the last of
  // them is released the sum is 0.
  const int32_t writes = list.LockCount(ltRW, locks_file_page_no) + list.LockCount(ltXIRW, locks_file_page_no);
  try {
    page_manager_->TablePagesCacheManager().SetTableLockCounts(session_id, table_id, shared, writes);
  } catch (...) {
    // Only an allocation can fail here; the table's next lock reports again.
  }
}

// A negative session count becomes 0, after which every session id is refused. The lists are all
// made here and the vector does not change later, so references from List stay good for the
// manager's life.
TZORDatabaseTableLockManager::TZORDatabaseTableLockManager(int32_t max_session_count,
                                                           TZORDiskPageManager* page_manager)
    : max_session_count_(max_session_count < 0 ? 0 : max_session_count), page_manager_(page_manager) {
  for (int32_t i = 0; i < max_session_count_; ++i) session_lock_list_.push_back(std::make_unique<TZORTableLockList>());
}

TZORDatabaseTableLockManager::~TZORDatabaseTableLockManager() = default;

TZORTableLockList& TZORDatabaseTableLockManager::List(int32_t session_id) {
  if (session_id < 0 || session_id >= max_session_count_) RaiseBadSession();
  return *session_lock_list_[static_cast<size_t>(session_id)];
}

void TZORDatabaseTableLockManager::Destroy() const {
  // The first list that raises ends the loop, so later sessions are not looked at.
  for (const auto& list : session_lock_list_) list->Destroy();
}

const TZORTableLockList& TZORDatabaseTableLockManager::SessionLocks(int32_t session_id) const {
  if (session_id < 0 || session_id >= max_session_count_) RaiseBadSession();
  return *session_lock_list_[static_cast<size_t>(session_id)];
}

// Leaves the mutex only if this guard owns it. The mutex is recursive and unlock undoes one level,
// so a caller further out that also holds it keeps other threads waiting through the sleep. Where
// the mutex is really left, the lists may have changed on return.
void TZORDatabaseTableLockManager::Pause(std::unique_lock<std::recursive_mutex>& lock, uint32_t ms) {
  const bool owned = lock.owns_lock();
  if (owned) lock.unlock();
  page_manager_->Sleeper().SleepMs(ms);
  if (owned) lock.lock();
}

bool TZORDatabaseTableLockManager::Retry(std::unique_lock<std::recursive_mutex>& lock, const TZORRetryPolicy& policy,
                                         const std::function<uint32_t()>& pause_ms,
                                         const std::function<bool()>& attempt) {
  // The clock starts before the first attempt, so time spent inside attempts counts against the
  // policy as well.
  const TZORRetryWait wait(policy, page_manager_->Sleeper().PauseClock());
  for (;;) {
    // There is always at least one attempt, even when the policy allows no time. An exception from
    // the attempt passes straight through and ends the retries.
    if (attempt()) return true;
    if (wait.Over()) return false;
    Pause(lock, pause_ms());
    // Checked again after the pause, so no attempt starts once the time is over.
    if (wait.Over()) return false;
  }
}

// Looks for the cheapest answer first: an exclusive database, a repeated lock, a lock covered by
// the session's own stronger one, and only then the locks file with retries. With no_thread_lock
// the caller must already hold the mutex, and it stays held through the pauses.
bool TZORDatabaseTableLockManager::LockTable(int32_t session_id, TZORLockType lock_type,
                                             TZORTableLocksFile& table_locks_file, int32_t try_count,
                                             int32_t delay_ms, bool no_thread_lock, bool allow_xirw_after_sirw) {
  // Nothing is listed in this case; UnlockTable has the same shortcut, so the two stay in balance.
  if (page_manager_->Exclusive()) return true;
  std::unique_lock<std::recursive_mutex> lock(cs_, std::defer_lock);
  if (!no_thread_lock) lock.lock();
  TZORTableLockList& list = List(session_id);
  const int32_t table = table_locks_file.StartPageNo();
  LockPeriodReport report(*this, session_id, table_locks_file);
  if (list.LockExists(lock_type, table)) {
    // ltSIRW does not nest: a second request is refused at once, without retries.
    if (lock_type == ltSIRW) return false;
    // The item exists, so this only raises its count; the flags passed here are not stored.
    list.AddLock(lock_type, table, true, allow_xirw_after_sirw);
    return true;
  }
  if (list.StrongerLockExists(lock_type, table)) {
    // Listed as not physical. If the covering lock is released first, MakeWeakerLocksPhysical uses
    // this entry to set the byte.
    list.AddLock(lock_type, table, false, true, {-1, 0}, report.table_id());
    return true;
  }
  // For a delay of 100 ms half is 50, so each pause is 50 ms plus a random part below 50. The
  // random part keeps sessions waiting for the same table from retrying in step.
  const uint32_t half = delay_ms > 0 ? static_cast<uint32_t>(delay_ms / 2) : 0;
  return Retry(
      lock, {try_count, delay_ms}, [half] { return static_cast<uint32_t>(zet::ProcessRandom().Below(half)) + half; },
      [&] {
        // Made anew for each attempt, so a refusal gives the file's lock back before the pause and
        // other sessions can release what stands in the way.
        FileLock file_lock(table_locks_file, list.LockExists(ltX, table));
        if (!file_lock.taken() || !table_locks_file.IsTableLockAllowed(session_id, lock_type, allow_xirw_after_sirw))
          return false;
        // ltX sets no byte of its own: keeping the file's lock is the lock.
        if (lock_type != ltX && !table_locks_file.LockTable(session_id, lock_type))
          throw EZORException(err::kTableLockManagerCannotLockTable);
        list.AddLock(lock_type, table, true, allow_xirw_after_sirw, {-1, 0}, report.table_id());
        // Comes after the list entry, so if adding the item raises, the destructor still gives the
        // file's lock back.
        if (lock_type == ltX) file_lock.Keep();
        return true;
      });
}

// Runs when lock_type is already off the list but still held in the file. Releasing ltXIRW, for
// example, makes a covered ltS, ltSIRW or ltU physical, but not ltRW, which ltXIRW does not cover.
// An item is made physical even if another lock of the session still covers it. Answers False when
// the file's lock could not be had in time.
bool TZORDatabaseTableLockManager::MakeWeakerLocksPhysical(int32_t session_id, TZORLockType lock_type,
                                                           TZORTableLocksFile& file,
                                                           std::unique_lock<std::recursive_mutex>& lock) {
  TZORTableLockList& list = List(session_id);
  const int32_t table = file.StartPageNo();
  // Released ltX still holds the file lock; so does any other release while
  // the session holds ltX on the table.
  const bool held = lock_type == ltX || list.LockExists(ltX, table);
  if (!held && !Retry(lock, kLocksFileLock, LocksFilePause, [&] { return file.LockFile(); })) return false;
  bool result = true;
  try {
    // There is no pause inside the loop and SetPhysicalLock adds or removes no item, so the item
    // numbers hold.
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TZORTableLockItem& item = list.Item(i);
      if (item.LocksFilePageNo != table || !list.IsWeakerNonPhysicalLock(i, lock_type)) continue;
      if (item.LockType == ltX) continue;  // nothing weaker than a released lock can be ltX
      // A covered record lock becomes physical with its record id, so other
      // sessions see which record it guards.
      result = item.LockType == ltU ? file.LockRecord(session_id, item.RecordID)
                                    : file.LockTable(session_id, item.LockType);
      list.SetPhysicalLock(i);
    }
  } catch (...) {
    // The file's lock is given back before the exception goes on, but not when it is the session's
    // ltX, which was there before the call.
    if (!held) file.UnlockFile();
    throw;
  }
  if (!held) file.UnlockFile();
  return result;
}

// Takes the lock off the list first, then changes the file only if that was the last use of a
// physical lock. Without ignore_if_no_lock, a lock that is not listed raises from RemoveLock.
bool TZORDatabaseTableLockManager::UnlockTable(int32_t session_id, TZORLockType lock_type,
                                               TZORTableLocksFile& table_locks_file, bool ignore_if_no_lock,
                                               bool ignore_count) {
  if (page_manager_->Exclusive()) return true;
  std::unique_lock<std::recursive_mutex> lock(cs_);
  TZORTableLockList& list = List(session_id);
  const int32_t table = table_locks_file.StartPageNo();
  if (ignore_if_no_lock && !list.LockExists(lock_type, table)) return true;
  // Must stand before RemoveLock, because it may need the table id from the item about to go.
  LockPeriodReport report(*this, session_id, table_locks_file);
  bool physical = false;
  list.RemoveLock(lock_type, table, physical, ignore_count);
  // Either the count is still above 0 or a stronger lock covered this one; in both cases the file
  // has nothing to release.
  if (!physical) return true;
  bool released = false;
  // The weaker locks get their bytes before the stronger one goes. In the other order another
  // session could take an incompatible lock in between.
  if (MakeWeakerLocksPhysical(session_id, lock_type, table_locks_file, lock)) {
    released = Retry(lock, kLocksFileLock, LocksFilePause, [&] {
      // For ltX the file's lock is the lock itself, so there is no byte to clear and no FileLock
      // to take.
      if (lock_type == ltX) return table_locks_file.UnlockFile();
      FileLock file_lock(table_locks_file, list.LockExists(ltX, table));
      if (!file_lock.taken()) return false;
      if (!table_locks_file.UnlockTable(session_id, lock_type))
        throw EZORException(err::kTableLockManagerCannotUnlockTable);
      return true;
    });
  }
  if (!released) {
    // The file still holds the lock, so it is listed again as physical. A new item starts at count
    // 1, whatever count ignore_count dropped.
    list.AddLock(lock_type, table, true, true, {-1, 0}, report.table_id());
    list.MarkReleaseRefused(lock_type, table);
    return false;
  }
  return true;
}

// A session has at most one record lock per table, so a second request is refused at once, even
// for the same record. No LockPeriodReport is needed, as ltU is not among the counts it sends.
bool TZORDatabaseTableLockManager::LockRecord(int32_t session_id, TZORTableLocksFile& table_locks_file,
                                              const TZORPageItemID& record_id, int32_t try_count, int32_t delay_ms) {
  std::unique_lock<std::recursive_mutex> lock(cs_);
  TZORTableLockList& list = List(session_id);
  const int32_t table = table_locks_file.StartPageNo();
  if (list.LockExists(ltU, table)) return false;
  // An ltXIRW counts here only if it was listed without the ltSIRW allowance; with the allowance
  // the record lock goes through the file like any other.
  if (list.LockExists(ltX, table) || list.LockExists(ltXIRW, table, false)) {
    // The record id is kept with the item, since MakeWeakerLocksPhysical needs it to lock the
    // right record later.
    list.AddLock(ltU, table, false, true, record_id);
    return true;
  }
  // A negative delay would turn into a huge unsigned pause, so it is cut to 0.
  const uint32_t pause = static_cast<uint32_t>(std::max(delay_ms, 0));
  return Retry(
      lock, {try_count, delay_ms}, [pause] { return pause; },
      [&] {
        // Passes false because a listed ltX was answered above, so the file's lock has to be taken
        // here.
        FileLock file_lock(table_locks_file, false);
        if (!file_lock.taken() || table_locks_file.IsRecordLockedByAnyOtherSession(session_id, record_id))
          return false;
        if (!table_locks_file.LockRecord(session_id, record_id))
          throw EZORException(err::kTableLockManagerCannotLockRecord);
        list.AddLock(ltU, table, true, false, record_id);
        return true;
      });
}

// The record id is not compared with the listed one, so the caller must pass the id it locked. A
// covered record lock leaves the list without touching the file.
bool TZORDatabaseTableLockManager::UnlockRecord(int32_t session_id, TZORTableLocksFile& table_locks_file,
                                                const TZORPageItemID& record_id) {
  std::unique_lock<std::recursive_mutex> lock(cs_);
  TZORTableLockList& list = List(session_id);
  const int32_t table = table_locks_file.StartPageNo();
  if (!list.LockExists(ltU, table)) return false;
  bool physical = false;
  list.RemoveLock(ltU, table, physical, false);
  if (!physical) return true;
  return Retry(lock, kLocksFileLock, LocksFilePause, [&] {
    FileLock file_lock(table_locks_file, list.LockExists(ltX, table));
    if (!file_lock.taken()) return false;
    if (!table_locks_file.UnlockRecord(session_id, record_id))
      throw EZORException(err::kTableLockManagerCannotUnlockRecord);
    return true;
  });
}

bool TZORDatabaseTableLockManager::IsRecordLocked(int32_t session_id, TZORTableLocksFile& table_locks_file,
                                                  const TZORPageItemID& record_id) {
  std::unique_lock<std::recursive_mutex> lock(cs_);
  // Called only for its range check, which raises on a bad session id.
  List(session_id);
  return table_locks_file.IsRecordLockedByAnyOtherSession(session_id, record_id);
}

bool TZORDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> lock(cs_);
  TZORTableLockList& list = List(session_id);
  if (list.Empty()) return true;
  bool result = true;
  for (int32_t i = 0; i < list.Count() && result; ++i) {
    // A copy, not a reference: LockTable appends to the same list, which may move its items.
    const TZORTableLockItem item = list.Item(i);
    // Only ltX is as strong as ltRW among the other types, so a table is skipped when it already
    // has ltRW or is locked exclusively. The ltRW items appended on the way are passed over by the
    // type test.
    if (item.LockType != ltXIRW || list.LockExists(ltRW, item.LocksFilePageNo) ||
        list.StrongerLockExists(ltRW, item.LocksFilePageNo)) {
      continue;
    }
    TZORTableLocksFile file(page_manager_);
    file.OpenFile(item.LocksFilePageNo);
    file.SetTableID(item.TableID);
    // The mutex is held by this method, hence no_thread_lock; other threads wait until the
    // commit's locks are granted or refused.
    result = LockTable(session_id, ltRW, file, kCommitLock.TryCount, kCommitLock.DelayMs, true, true);
  }
  if (!result) {
    // The tables are gathered first, because UnlockTable erases items and would upset a loop over
    // the list. All ltRW items of the session are taken, not just those added above.
    std::vector<int32_t> tables;
    for (int32_t i = 0; i < list.Count(); ++i) {
      if (list.Item(i).LockType == ltRW) tables.push_back(list.Item(i).LocksFilePageNo);
    }
    for (int32_t table : tables) {
      TZORTableLocksFile file(page_manager_);
      file.OpenFile(table);
      file.SetTableID(list.TableIDOf(table));
      UnlockTable(session_id, ltRW, file, false, false);
    }
    for (int32_t i = 0; i < list.Count(); ++i) {
      // UnlockTable's answers are not looked at, so this check finds what is left: an ltRW with a
      // count of 2 is now at 1, and one whose release was refused is listed again.
      if (list.Item(i).LockType == ltRW) throw EZORException(err::kTableLockManagerLocksRemain);
    }
  }
  return result;
}

// Works in two steps: ltSIRW is added first, then the write locks go. A table still under ltXIRW
// or ltRW gets its ltSIRW as a covered item, and UnlockTable makes it physical before the write
// lock is released, so the table is not left open in between.
bool TZORDatabaseTableLockManager::ClearTransactionLocks(int32_t session_id) {
  std::unique_lock<std::recursive_mutex> lock(cs_);
  TZORTableLockList& list = List(session_id);
  std::vector<int32_t> record_tables;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Item(i).LockType == ltU) record_tables.push_back(list.Item(i).LocksFilePageNo);
  }
  for (int32_t table : record_tables) {
    // A table that already has the session's ltSIRW is done, whether or not
    // the session also holds ltX there (ltSIRW does not nest, so asking
    // again would only be refused).
    if (list.LockExists(ltSIRW, table)) continue;
    TZORTableLocksFile file(page_manager_);
    file.OpenFile(table);
    file.SetTableID(list.TableIDOf(table));
    // A refusal ends the method before any write lock has been released; ltSIRW locks already
    // added stay.
    if (!LockTable(session_id, ltSIRW, file, kCommitLock.TryCount, kCommitLock.DelayMs, true, true)) return false;
  }
  // Releases are retried while a round makes progress; a release that keeps
  // failing ends the pass instead of looping for ever.
  std::vector<std::pair<TZORLockType, int32_t>> pending;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto& item = list.Item(i);
    // Type and page are copied, since the releases below erase items from the list.
    if (item.LockType == ltXIRW || item.LockType == ltRW) pending.emplace_back(item.LockType, item.LocksFilePageNo);
  }
  while (!pending.empty()) {
    std::vector<std::pair<TZORLockType, int32_t>> failed;
    for (const auto& [type, table] : pending) {
      // A failed release is listed again by UnlockTable, so the next round finds it here; a lock
      // that has gone meanwhile is passed over.
      if (!list.LockExists(type, table)) continue;
      TZORTableLocksFile file(page_manager_);
      file.OpenFile(table);
      file.SetTableID(list.TableIDOf(table));
      // ignore_count drops the lock however often the transaction asked for it.
      if (!UnlockTable(session_id, type, file, false, true)) failed.emplace_back(type, table);
    }
    // With 3 pending and 1 failure, the next round tries that one; if it fails again, 1 equals 1
    // and the answer is False.
    if (failed.size() == pending.size()) return false;
    pending = std::move(failed);
  }
  return true;
}

}  // namespace zor
