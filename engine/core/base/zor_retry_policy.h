// How long the engine waits for a lock that another session or process
// holds: a number of tries and the delay between them, one named policy per
// kind of wait. The numbers decide how long a user waits before "Table is
// locked" and how two processes share a file, so they are the same in
// every process that opens a database and change only all together.
//
// Table locks (TZORDatabaseTableLockManager) pause a random time from half
// the delay up to the delay after each refusal; every other wait pauses the
// delay itself (TryWithRetries, the local cursor's rounds).
//
// A lock wait lasts what its policy says in wall time, TryCount x DelayMs
// (TZORRetryWait), however long each try takes and however the pauses fall:
// on a loaded machine a try and a pause take longer than asked, and random
// pauses are shorter than the delay on average, so counting tries would
// stretch or cut the wait (a wait of 90 seconds took 164 under load, or 77
// with random pauses). Tries go on until the time is up; with tries that
// take no time and pauses of the delay that is TryCount tries.
//
// The locks every save meets (the file header's, a locks file's own, a
// table's shared lock for reading and its write lock for posting) are held
// for a few milliseconds at most, so they are tried again after a few
// milliseconds, not tens: with many instances saving at once a waiter that
// sleeps long mostly misses the moments the lock is free, and the slowest
// save grows from a fraction of a second to many seconds. Their total waits
// are the long-standing ones.
#pragma once

#include <cstdint>

#include "platform/os/clock.h"

namespace zor {

struct TZORRetryPolicy {
  int32_t TryCount;
  int32_t DelayMs;
  // The wait's length in milliseconds: TryCount x DelayMs (0 when either is
  // not positive).
  constexpr int64_t TotalMs() const {
    return TryCount > 0 && DelayMs > 0 ? int64_t{TryCount} * DelayMs : 0;
  }
};

// One wait of a policy, from its first try, measured on `clock` (the clock
// of the sleeper that makes its pauses, zet::Sleeper::PauseClock). A loop
// tries, and after a refusal asks Over before it pauses and again after
// the pause: a wait whose time is up (at once for a policy without delay)
// ends there, with no pause left over before its last try.
//
//   TZORRetryWait wait(policy, sleeper.PauseClock());
//   for (;;) {
//     if (Try()) return true;
//     if (wait.Over()) return false;
//     sleeper.SleepMs(delay);
//     if (wait.Over()) return false;
//   }
class TZORRetryWait {
 public:
  TZORRetryWait(const TZORRetryPolicy& policy, zet::Clock& clock)
      : clock_(clock), start_ms_(clock.NowMs()), total_ms_(static_cast<uint64_t>(policy.TotalMs())) {}
  bool Over() const { return clock_.NowMs() - start_ms_ >= total_ms_; }

 private:
  zet::Clock& clock_;
  uint64_t start_ms_;
  uint64_t total_ms_;
};

namespace retry {

// Table locks.
// Editing a record, and the storage's own commit and transaction-end locks:
// about 90 seconds.
inline constexpr TZORRetryPolicy kEditTableLock{900, 100};
// Opening a table (ltIS, or ltX for an exclusive open): about 5 seconds.
inline constexpr TZORRetryPolicy kOpenTableLock{50, 100};
// Reading a table (the shared lock around a multi-user read) and opening a
// BLOB stream: about 90 seconds, tried again after 2 to 4 ms.
inline constexpr TZORRetryPolicy kReadTableLock{18000, 5};
// The shared locks of every table a query reads, taken together in
// rounds (each table tried briefly, all given back between rounds): about
// 90 seconds.
inline constexpr TZORRetryPolicy kQueryTableLocks{900, 100};
inline constexpr TZORRetryPolicy kQueryTableLockTry{2, 20};
// A record lock: about 1.5 seconds.
inline constexpr TZORRetryPolicy kRecordLock{15, 100};
// The local cursor's own rounds of one-try table locks while it gives the
// table data's lock back between them: posting (about 90 seconds, a round
// each 5 ms) and deleting.
inline constexpr TZORRetryPolicy kPostRounds{18000, 5};
inline constexpr TZORRetryPolicy kDeleteRounds{900, 100};

// Byte-range locks of the database file.
// The file-header byte (held through a commit), the object-id counter and
// the sessions file's own lock: about 90 seconds, tried each millisecond.
inline constexpr TZORRetryPolicy kFileAreaLock{90000, 1};
// A table locks file's own lock, which every grant and release of a table
// or record lock takes for a few microseconds: about 90 seconds, tried each
// millisecond.
inline constexpr TZORRetryPolicy kLocksFileLock{90000, 1};
// The catalog byte: about 4 seconds.
inline constexpr TZORRetryPolicy kCatalogLock{200, 20};

// Numbering from a counter row that many connections advance at once (the
// receipt program's next number): whole attempts (read, lock, write) for
// up to TryCount x DelayMs ms (about a minute), each after a random pause
// of at most the delay, less the longer the numbering has waited, so that
// connections that met once do not meet again and the longest waiters come
// first; a row another connection holds is not waited for but tried again.
inline constexpr TZORRetryPolicy kNumbering{3000, 20};
// The counter row's lock within one such attempt: one try.
inline constexpr TZORRetryPolicy kNumberingRowLock{1, 0};

// A write of a commit that the device refuses (a full or failing disk): a
// few more tries, short enough to hold the file header's lock meanwhile,
// before the commit is undone, or, once its pages are in the file, left
// with its flag at "writing".
inline constexpr TZORRetryPolicy kCommitWrite{3, 50};

// Reopening a database file whose handle broke (a network share that went
// away for a moment).
inline constexpr TZORRetryPolicy kReopenFile{3, 1000};

}  // namespace retry
}  // namespace zor
