#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cassert>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "platform/os/available_space.h"
#include "platform/os/ofd_lock.h"

namespace zet {

static_assert(File::kShareLockOffset == ofd::kShareLockOffset);

namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<int64_t>::max();
// A path that keeps being swapped under an opener is given up after this
// many tries rather than looped on forever.
constexpr int kOpenAttempts = 8;
// Linux moves at most this much per read or write call anyway.
constexpr size_t kMaxTransfer = 0x7ffff000;

bool IsSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The errors for which an exclusive read-only open falls back to a
// read-only descriptor: the file cannot be written by us, so nobody with our
// rights can write it either.
bool CannotOpenForWriting(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

}  // namespace

// The ranges this handle holds, keyed by first byte. Ranges never overlap
// (overlapping requests are refused), so a range can only collide with its
// neighbours in key order. The mutex also covers the fcntl call, so that two
// threads of one handle cannot both be granted one range.
struct File::LockTable {
  struct Held {
    int64_t last;  // inclusive, so 2^63 - 1 needs no overflow
    LockKind kind;
  };

  bool Overlaps(int64_t first, int64_t last) const {
    auto next = ranges.lower_bound(first);
    if (next != ranges.end() && next->first <= last) return true;
    if (next == ranges.begin()) return false;
    return std::prev(next)->second.last >= first;
  }

  mutable std::mutex mutex;
  std::map<int64_t, Held> ranges;
};

std::string LockResult::Describe() const {
  switch (status) {
    case LockStatus::kGranted: return "granted";
    case LockStatus::kConflict: return "locked by another handle";
    case LockStatus::kHeldHere: return "already locked through this handle";
    case LockStatus::kNotHeld: return "not locked through this handle";
    case LockStatus::kReadOnly: return "write lock through a read-only handle";
    case LockStatus::kNoLocks: return "no locks available: " + SystemErrorText(error);
    case LockStatus::kError: return SystemErrorText(error);
  }
  return "unknown";
}

File File::Open(const std::string& path, FileAccess access, FileShare share,
                FileDisposition disposition) {
  File file;
  file.path_ = path;
  file.access_ = access;
  file.share_ = share;
  file.OpenDescriptor(disposition);
  return file;
}

void File::OpenDescriptor(FileDisposition disposition) {
  assert(fd_ < 0);
  if (path_.empty()) throw OsError("open", path_, ENOENT);
  const bool exclusive = share_ == FileShare::kExclusive;
  const bool want_write = access_ == FileAccess::kReadWrite;

  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int create = 0;
    if (disposition != FileDisposition::kOpenExisting) create = O_CREAT | O_EXCL;
    // O_NONBLOCK keeps open() from hanging on a FIFO; it is cleared below
    // once the file is known to be regular (where it means nothing anyway).
    const int base = O_CLOEXEC | O_NONBLOCK | create;

    bool writable = want_write || exclusive;
    int fd = open(path_.c_str(), base | (writable ? O_RDWR : O_RDONLY), 0666);
    if (fd < 0 && writable && !want_write && CannotOpenForWriting(errno)) {
      writable = false;
      fd = open(path_.c_str(), base | O_RDONLY, 0666);
    }
    if (fd < 0) {
      int error = errno;
      if (error == EEXIST && disposition == FileDisposition::kCreateAlways) {
        // Replace the old file only once nobody has it open: the exclusive
        // guard fails with FileInUseError otherwise.
        try {
          File guard = Open(path_, FileAccess::kReadOnly, FileShare::kExclusive);
          if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
            throw OsError("delete", path_, errno);
          }
        } catch (const FileInUseError&) {
          throw;
        } catch (const OsError& e) {
          if (e.error() != ENOENT) throw;  // gone already: just create it
        }
        continue;
      }
      throw OsError("open", path_, error);
    }
    const bool created = create != 0;
    // Gives the descriptor up; a file we just created goes with it unless
    // someone else has already opened it.
    auto abandon = [&](bool remove_created) {
      close(fd);
      if (created && remove_created) unlink(path_.c_str());
    };

    struct stat own;
    if (fstat(fd, &own) != 0) {
      int error = errno;
      abandon(true);
      throw OsError("open", path_, error);
    }
    if (!S_ISREG(own.st_mode)) {
      abandon(false);
      throw OsError("open", path_, S_ISDIR(own.st_mode) ? EISDIR : EINVAL,
                    S_ISDIR(own.st_mode) ? SystemErrorText(EISDIR) : "not a regular file");
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      int error = errno;
      abandon(true);
      throw OsError("open", path_, error);
    }

    int error = ofd::AcquireShareLock(fd, writable, exclusive);
    if (error == EBUSY) {
      abandon(false);
      throw FileInUseError("open", path_);
    }
    if (error != 0) {
      abandon(true);
      throw OsError("open", path_, error);
    }

    // Someone may have deleted or replaced the file between our open() and
    // our lock (while holding it exclusively); then we hold an orphan.
    struct stat named;
    if (stat(path_.c_str(), &named) != 0 || !IsSameFile(own, named)) {
      abandon(false);
      continue;
    }

    fd_ = fd;
    locks_ = std::make_unique<LockTable>();
    return;
  }
  throw OsError("open", path_, ENOENT, "the file kept being replaced while opening it");
}

File File::AdoptTemporary(int fd, std::string path) {
  File file;
  file.fd_ = fd;
  file.path_ = std::move(path);
  file.access_ = FileAccess::kReadWrite;
  file.share_ = FileShare::kExclusive;
  file.temporary_ = true;
  file.locks_ = std::make_unique<LockTable>();
  return file;
}

File::File() = default;

File::~File() { CloseQuietly(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      access_(other.access_),
      share_(other.share_),
      temporary_(other.temporary_),
      locks_(std::move(other.locks_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    access_ = other.access_;
    share_ = other.share_;
    temporary_ = other.temporary_;
    locks_ = std::move(other.locks_);
  }
  return *this;
}

void File::CloseQuietly() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  locks_.reset();
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  locks_.reset();
  // The descriptor is released even when close() reports an error (Linux
  // never keeps it), so it must not be closed again; EINTR is not an error.
  if (close(fd) != 0 && errno != EINTR) throw OsError("close", path_, errno);
}

void File::Reopen() {
  if (temporary_) throw OsError("reopen", path_, EINVAL, "a temporary file cannot be reopened");
  CloseQuietly();
  OpenDescriptor(FileDisposition::kOpenExisting);
}

size_t File::ReadAt(int64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) throw OsError("read", path_, EBADF);
  if (offset < 0) throw OsError("read", path_, EINVAL);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    int64_t at = offset + static_cast<int64_t>(done);
    if (at == kMaxOffset) break;  // no byte can live past 2^63 - 1
    size_t chunk = std::min({count - done, kMaxTransfer, static_cast<size_t>(kMaxOffset - at)});
    ssize_t n = pread(fd_, out + done, chunk, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OsError("read", path_, errno);
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return done;
}

void File::ReadExactAt(int64_t offset, void* buffer, size_t count) const {
  size_t done = ReadAt(offset, buffer, count);
  if (done != count) throw EndOfFileError(path_, offset, count, done);
}

void File::WriteAt(int64_t offset, const void* buffer, size_t count) {
  if (fd_ < 0) throw OsError("write", path_, EBADF);
  if (access_ != FileAccess::kReadWrite) throw OsError("write", path_, EBADF);
  if (offset < 0) throw OsError("write", path_, EINVAL);
  if (count > static_cast<uint64_t>(kMaxOffset - offset)) throw OsError("write", path_, EFBIG);
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t chunk = std::min(count - done, kMaxTransfer);
    ssize_t n = pwrite(fd_, in + done, chunk, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OsError("write", path_, errno);
    }
    if (n == 0) {
      throw OsError("write", path_, EIO,
                    "the system accepted no bytes after " + std::to_string(done) + " of " +
                        std::to_string(count));
    }
    done += static_cast<size_t>(n);
  }
}

int64_t File::Size() const {
  if (fd_ < 0) throw OsError("size", path_, EBADF);
  struct stat st;
  if (fstat(fd_, &st) != 0) throw OsError("size", path_, errno);
  return st.st_size;
}

FileIdentity File::Identity() const {
  if (fd_ < 0) throw OsError("identity", path_, EBADF);
  struct stat st;
  if (fstat(fd_, &st) != 0) throw OsError("identity", path_, errno);
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void File::SetSize(int64_t size) {
  if (fd_ < 0) throw OsError("set size", path_, EBADF);
  if (access_ != FileAccess::kReadWrite) throw OsError("set size", path_, EBADF);
  if (size < 0) throw OsError("set size", path_, EINVAL);
  for (;;) {
    if (ftruncate(fd_, size) == 0) return;
    if (errno != EINTR) throw OsError("set size", path_, errno);
  }
}

bool File::Allocate(int64_t offset, int64_t length) {
  if (fd_ < 0) throw OsError("allocate", path_, EBADF);
  if (access_ != FileAccess::kReadWrite) throw OsError("allocate", path_, EBADF);
  if (offset < 0 || length < 0) throw OsError("allocate", path_, EINVAL);
  if (length == 0) return true;
  for (;;) {
    if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, offset, length) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return false;
    throw OsError("allocate", path_, errno);
  }
}

uint64_t File::FreeSpace() const {
  if (fd_ < 0) throw OsError("free space", path_, EBADF);
  struct statvfs vfs;
  if (fstatvfs(fd_, &vfs) != 0) throw OsError("free space", path_, errno);
  return AvailableBytes(vfs);
}

void File::Sync() {
  if (fd_ < 0) throw OsError("flush", path_, EBADF);
  if (fdatasync(fd_) != 0) throw OsError("flush", path_, errno);
}

void File::SyncAll() {
  if (fd_ < 0) throw OsError("flush", path_, EBADF);
  if (fsync(fd_) != 0) throw OsError("flush", path_, errno);
}

int File::CheckRange(int64_t offset, int64_t length) const {
  if (fd_ < 0) return EBADF;
  if (offset < 0 || length <= 0 || length - 1 > kMaxOffset - offset) return EINVAL;
  int64_t last = offset + (length - 1);
  if (offset <= kShareLockOffset && last >= kShareLockOffset) return EINVAL;
  return 0;
}

LockResult File::Lock(int64_t offset, int64_t length, LockKind kind) {
  if (int error = CheckRange(offset, length)) return {LockStatus::kError, error};
  if (kind == LockKind::kWrite && access_ != FileAccess::kReadWrite) {
    return {LockStatus::kReadOnly, 0};
  }
  const int64_t last = offset + (length - 1);
  std::lock_guard<std::mutex> guard(locks_->mutex);
  if (locks_->Overlaps(offset, last)) return {LockStatus::kHeldHere, 0};
  int error = ofd::Set(fd_, kind == LockKind::kWrite ? ofd::Kind::kWrite : ofd::Kind::kRead,
                       offset, length);
  if (error == 0) {
    locks_->ranges.emplace(offset, LockTable::Held{last, kind});
    return {LockStatus::kGranted, 0};
  }
  if (ofd::IsConflict(error)) return {LockStatus::kConflict, error};
  if (error == ENOLCK) return {LockStatus::kNoLocks, error};
  return {LockStatus::kError, error};
}

LockResult File::Unlock(int64_t offset, int64_t length) {
  if (int error = CheckRange(offset, length)) return {LockStatus::kError, error};
  const int64_t last = offset + (length - 1);
  std::lock_guard<std::mutex> guard(locks_->mutex);
  auto held = locks_->ranges.find(offset);
  if (held == locks_->ranges.end() || held->second.last != last) {
    return {LockStatus::kNotHeld, 0};
  }
  int error = ofd::Set(fd_, ofd::Kind::kUnlock, offset, length);
  if (error != 0) {
    // The kernel still holds the range, so the registry keeps it as well.
    return {error == ENOLCK ? LockStatus::kNoLocks : LockStatus::kError, error};
  }
  locks_->ranges.erase(held);
  return {LockStatus::kGranted, 0};
}

bool File::IsRegionLocked(int64_t offset, int64_t length) const {
  if (int error = CheckRange(offset, length)) throw OsError("query lock", path_, error);
  const int64_t last = offset + (length - 1);
  {
    std::lock_guard<std::mutex> guard(locks_->mutex);
    if (locks_->Overlaps(offset, last)) return true;
  }
  bool conflict = false;
  if (int error = ofd::Query(fd_, ofd::Kind::kWrite, offset, length, &conflict)) {
    throw OsError("query lock", path_, error);
  }
  return conflict;
}

size_t File::HeldLockCount() const {
  if (!locks_) return 0;
  std::lock_guard<std::mutex> guard(locks_->mutex);
  return locks_->ranges.size();
}

}  // namespace zet
