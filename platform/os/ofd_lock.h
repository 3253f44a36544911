// Thin wrappers over open-file-description (OFD) locks, used by File and the
// share-mode helpers. Not meant for other callers.
//
// OFD locks belong to the open file description, not to the process: two
// open() calls on one file conflict with each other even inside one process,
// closing some other descriptor of the file keeps them, and they vanish when
// the last descriptor of their description closes (including process death).
// That is the behaviour byte-range locks of a Windows handle have. Classic
// F_SETLK locks are per process and are dropped by any close() of the file,
// so this layer never uses them.
//
// The lock byte that implements share modes lives far past any data, at
// kShareLockOffset; ranges that touch it are reserved.
#pragma once

#include <cerrno>
#include <cstdint>

namespace zet::ofd {

inline constexpr int64_t kShareLockOffset = int64_t{1} << 62;

enum class Kind { kRead, kWrite, kUnlock };

// Sets, converts or releases a lock on [offset, offset + length) without
// blocking. Returns 0 or the errno value (EAGAIN/EACCES: conflict).
int Set(int fd, Kind kind, int64_t offset, int64_t length);

// Asks whether another open file description holds a lock that would conflict
// with a lock of `kind` on the range. Locks of `fd`'s own description never
// count. Returns 0 and sets *conflict, or the errno value.
int Query(int fd, Kind kind, int64_t offset, int64_t length, bool* conflict);

// True for the errno values that mean "someone else holds the range".
inline bool IsConflict(int error) { return error == EAGAIN || error == EACCES; }

// Takes the share-mode lock of a freshly opened descriptor: a write lock on
// the sentinel byte for exclusive opens, a read lock for shared ones.
// A read-only descriptor cannot hold a write lock; an exclusive open through
// one takes the read lock and then checks that no other description holds
// the byte at all. Returns 0, EBUSY when the file is in use, or an errno.
int AcquireShareLock(int fd, bool descriptor_writable, bool exclusive);

}  // namespace zet::ofd
