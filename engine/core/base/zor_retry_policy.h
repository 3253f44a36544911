// How long the engine waits for a lock that another session or process
// holds: a number of tries and the delay between them, one named policy per
// kind of wait. The numbers decide how long a user waits before "Table is
// locked" and how two processes share a file, so they are the same in
// every process that opens a database and change only all together.
//
// Table locks (TZORDatabaseTableLockManager) pause a random time from half
// the delay up to the delay after each refusal; every other wait pauses the
// delay itself (TryWithRetries, the local cursor's rounds).
#pragma once

#include <cstdint>

namespace zor {

struct TZORRetryPolicy {
  int32_t TryCount;
  int32_t DelayMs;
};

namespace retry {

// Table locks.
// Editing a record, and the storage's own commit and transaction-end locks:
// about 90 seconds.
inline constexpr TZORRetryPolicy kEditTableLock{900, 100};
// Opening a table (ltIS, or ltX for an exclusive open): about 5 seconds.
inline constexpr TZORRetryPolicy kOpenTableLock{50, 100};
// Reading a table (the shared lock around a multi-user read) and opening a
// BLOB stream: about 90 seconds.
inline constexpr TZORRetryPolicy kReadTableLock{2250, 40};
// The shared locks of every table a query reads, taken together in
// rounds (each table tried briefly, all given back between rounds): about
// 90 seconds.
inline constexpr TZORRetryPolicy kQueryTableLocks{900, 100};
inline constexpr TZORRetryPolicy kQueryTableLockTry{2, 20};
// A record lock: about 1.5 seconds.
inline constexpr TZORRetryPolicy kRecordLock{15, 100};
// The local cursor's own rounds of one-try table locks while it gives the
// table data's lock back between them: posting and deleting.
inline constexpr TZORRetryPolicy kPostRounds{2250, 40};
inline constexpr TZORRetryPolicy kDeleteRounds{900, 100};

// Byte-range locks of the database file.
// The file-header byte, the object-id counter, the sessions file's and a
// table locks file's own lock: about 90 seconds.
inline constexpr TZORRetryPolicy kFileAreaLock{4500, 20};
// The catalog byte: about 4 seconds.
inline constexpr TZORRetryPolicy kCatalogLock{200, 20};

// Reopening a database file whose handle broke (a network share that went
// away for a moment).
inline constexpr TZORRetryPolicy kReopenFile{3, 1000};

}  // namespace retry
}  // namespace zor
