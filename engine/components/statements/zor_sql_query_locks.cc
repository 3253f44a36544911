/*
 * Gets a shared lock on all cursors or on none: held_ records what the current round took, and
 * Take, Release and the destructor give it back through ReleaseAll.
 */
#include "engine/components/statements/zor_sql_query_locks.h"

#include <cstdint>

#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/cursor/zor_cursor.h"

namespace zor {

void TZORSQLQueryLocks::Take() {
  if (cursors_.empty()) return;
  zet::Sleeper& sleeper = LockWaitSleeperOf(cursors_.front()->Session);
  const TZORRetryWait wait(retry::kQueryTableLocks, sleeper.PauseClock());
  for (;;) {
    bool all = true;
    for (TZORCursor* cursor : cursors_) {
      if (!cursor->LockTable(ltS, retry::kQueryTableLockTry.TryCount, retry::kQueryTableLockTry.DelayMs, true)) {
        all = false;
        break;
      }
      held_.push_back(cursor);
    }
    if (all) return;
    if (!ReleaseAll()) throw EZORException(err::kSqlCannotUnlockTableBetweenRounds);
    // Checked on both sides of the sleep, so that neither a pause nor another round starts once
    // the time is used up.
    if (wait.Over()) break;
    sleeper.SleepMs(static_cast<uint32_t>(retry::kQueryTableLocks.DelayMs));
    if (wait.Over()) break;
  }
  throw EZORException(err::kSqlTableLocked);
}

void TZORSQLQueryLocks::Release() {
  if (!ReleaseAll()) throw EZORException(err::kSqlCannotUnlockTable);
}

bool TZORSQLQueryLocks::ReleaseAll() noexcept {
  bool released = true;
  for (TZORCursor* cursor : held_) {
    try {
      // The unlock call stands before `&& released`, so that one failure does not keep the
      // remaining cursors from being unlocked.
      released = cursor->UnlockTable(ltS, true) && released;
    } catch (...) {
      released = false;
    }
  }
  held_.clear();
  return released;
}

}  // namespace zor
