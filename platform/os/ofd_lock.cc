#include "platform/os/ofd_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace zet::ofd {

namespace {

struct flock Describe(Kind kind, int64_t offset, int64_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);  // OFD commands require l_pid == 0
  switch (kind) {
    case Kind::kRead: lock.l_type = F_RDLCK; break;
    case Kind::kWrite: lock.l_type = F_WRLCK; break;
    case Kind::kUnlock: lock.l_type = F_UNLCK; break;
  }
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return lock;
}

}  // namespace

int Set(int fd, Kind kind, int64_t offset, int64_t length) {
  struct flock lock = Describe(kind, offset, length);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int Query(int fd, Kind kind, int64_t offset, int64_t length, bool* conflict) {
  struct flock lock = Describe(kind, offset, length);
  for (;;) {
    if (fcntl(fd, F_OFD_GETLK, &lock) == 0) break;
    if (errno != EINTR) return errno;
  }
  *conflict = lock.l_type != F_UNLCK;
  return 0;
}

int AcquireShareLock(int fd, bool descriptor_writable, bool exclusive) {
  Kind kind = exclusive && descriptor_writable ? Kind::kWrite : Kind::kRead;
  int error = Set(fd, kind, kShareLockOffset, 1);
  if (IsConflict(error)) return EBUSY;
  if (error != 0) return error;
  if (exclusive && !descriptor_writable) {
    // Holding the read lock keeps exclusive openers out from now on; shared
    // openers can only be seen, not excluded. Good enough for a file nobody
    // may write, which is the only case that gets here.
    bool conflict = false;
    error = Query(fd, Kind::kWrite, kShareLockOffset, 1, &conflict);
    if (error != 0 || conflict) {
      Set(fd, Kind::kUnlock, kShareLockOffset, 1);
      return error != 0 ? error : EBUSY;
    }
  }
  return 0;
}

}  // namespace zet::ofd
