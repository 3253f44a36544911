// An open file with positioned I/O, share modes and byte-range locks.
//
// File owns one POSIX descriptor (opened with O_CLOEXEC) and stands in for a
// Windows file handle as the database engine uses it:
//
//  - I/O is positioned (pread/pwrite) and looped until the whole request is
//    done; EINTR is retried. A read that meets the end of the file is told
//    apart from a failure: ReadAt returns the shorter count, ReadExactAt
//    throws EndOfFileError. A write that cannot finish is always an error.
//
//  - Share modes. Every open by path takes an OFD lock on one sentinel byte
//    at 2^62, far past any data: shared opens a read lock, exclusive opens a
//    write lock. An open that conflicts throws FileInUseError. After taking
//    the lock the open checks that the path still names the same file, so an
//    open racing with a delete or replace never ends up on an orphan.
//    An exclusive open with read-only access still needs a writable
//    descriptor for the write lock; it opens one when the file permits (the
//    File still refuses writes), else falls back to a read lock plus a check
//    that nobody else holds the byte.
//
//  - Byte-range locks are non-blocking OFD locks, so they belong to this
//    handle: another File on the same path (even in this process) conflicts,
//    closing unrelated descriptors of the file keeps them, and they vanish
//    with the handle or the process. On top of the kernel locks each File
//    keeps a registry of the ranges it holds, because the kernel lets one
//    open file description lock its own range again and unlock what it never
//    locked; Windows handles refuse both, and the engine relies on that to
//    let sessions of one process see each other's lock bytes. Lock calls
//    never throw: a conflict is an ordinary result the caller retries.
//
// Thread safety: reads, writes, size queries and all lock calls may run on
// several threads at once on one File. Open, Close, Reopen, SetSize racing
// with I/O, and moving the object need the caller's own exclusion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/os_error.h"

namespace zet {

enum class FileAccess { kReadOnly, kReadWrite };

// Who else may have the file open: nobody (kExclusive), or any other shared
// opener (kShared).
enum class FileShare { kExclusive, kShared };

enum class FileDisposition {
  kOpenExisting,  // fails with ENOENT when the file does not exist
  kCreateNew,     // fails with EEXIST when it exists
  kCreateAlways,  // an existing file is first proved unused and deleted
};

enum class LockKind { kRead, kWrite };

// What makes a file the same file whatever path, spelling or link reaches
// it: its device and inode numbers.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class LockStatus {
  kGranted,    // the lock is now held (or, for Unlock, released)
  kConflict,   // another handle holds a conflicting lock: retry later
  kHeldHere,   // this handle already holds a range overlapping the request
  kNotHeld,    // Unlock of a range this handle does not hold exactly
  kReadOnly,   // a write lock was asked through a read-only handle
  kNoLocks,    // the system's lock table is exhausted (ENOLCK): retry later
  kError,      // anything else; LockResult::error holds the errno value
};

struct LockResult {
  LockStatus status = LockStatus::kError;
  int error = 0;  // errno for kConflict, kNoLocks and kError, else 0

  bool granted() const { return status == LockStatus::kGranted; }
  // A short English description for logs and messages.
  std::string Describe() const;
};

class File {
 public:
  // The lock byte that carries share modes. Lock ranges touching it are
  // refused with EINVAL.
  static constexpr int64_t kShareLockOffset = int64_t{1} << 62;

  // Opens or creates the file at `path` (UTF-8). Created files get mode
  // 0666 less the umask. Throws FileInUseError on a share conflict and
  // OsError otherwise (ENOENT, EEXIST, EACCES, EISDIR for a folder, EINVAL
  // for anything that is not a regular file, ...).
  static File Open(const std::string& path, FileAccess access, FileShare share,
                   FileDisposition disposition = FileDisposition::kOpenExisting);

  File();  // a closed file
  ~File();           // closes quietly; all locks of the handle vanish
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  FileAccess access() const { return access_; }
  FileShare share() const { return share_; }
  bool is_temporary() const { return temporary_; }
  int descriptor() const { return fd_; }

  // Reads up to `count` bytes at `offset`; returns fewer only when the end
  // of the file came first (0 at or past the end). Throws OsError.
  size_t ReadAt(int64_t offset, void* buffer, size_t count) const;
  // Reads exactly `count` bytes; throws EndOfFileError when the file ends
  // first (the bytes that were read are in the buffer) and OsError on error.
  void ReadExactAt(int64_t offset, void* buffer, size_t count) const;
  // Writes all `count` bytes at `offset`, extending the file as needed.
  // Throws OsError (EBADF through a read-only handle, ENOSPC, ...).
  void WriteAt(int64_t offset, const void* buffer, size_t count);

  int64_t Size() const;
  // The identity of the open file (fstat); it stays that of this file when
  // the path is later renamed, replaced or removed. Throws OsError.
  FileIdentity Identity() const;
  // Cuts or extends (with zeros) the file to `size` bytes.
  void SetSize(int64_t size);
  // Gives the bytes [offset, offset + length) disk blocks of their own
  // (fallocate), so that later writes there cannot fail for want of space.
  // Content and size stay as they are. False, with nothing done, when the
  // file system cannot reserve (EOPNOTSUPP); throws OsError for a failure,
  // ENOSPC among them, after which part of the range may hold blocks.
  bool Allocate(int64_t offset, int64_t length);
  // Bytes of the file system that holds the file still free for an
  // unprivileged writer. Throws OsError.
  uint64_t FreeSpace() const;
  // Makes written data durable (fdatasync); SyncAll also the metadata (fsync).
  void Sync();
  void SyncAll();

  // Closes the handle and reports a failing close (the locks are gone either
  // way). Closing a closed file does nothing.
  void Close();
  // Closes the handle, if open, and opens the same path again with the same
  // access and share mode. Locks held through the old handle are gone.
  // When the new open fails the File stays closed and may be reopened
  // again. A temporary file cannot be reopened (EINVAL).
  void Reopen();

  // Takes a non-blocking lock on [offset, offset + length). offset >= 0,
  // length > 0, offset + length - 1 <= 2^63 - 1; bad ranges give kError
  // with EINVAL.
  LockResult Lock(int64_t offset, int64_t length, LockKind kind);
  // Releases a range previously locked through this handle with exactly
  // this offset and length.
  LockResult Unlock(int64_t offset, int64_t length);
  // True when any byte of the range is locked through this handle (answered
  // from the registry) or by another handle (asked of the system without
  // taking a lock). Throws OsError when the system cannot answer.
  bool IsRegionLocked(int64_t offset, int64_t length) const;
  // The number of ranges this handle holds.
  size_t HeldLockCount() const;

 private:
  struct LockTable;
  friend File CreateTemporaryFile();
  // Wraps a descriptor of an already unlinked read-write file.
  static File AdoptTemporary(int fd, std::string path);

  void OpenDescriptor(FileDisposition disposition);
  int CheckRange(int64_t offset, int64_t length) const;
  void CloseQuietly() noexcept;

  int fd_ = -1;
  std::string path_;
  FileAccess access_ = FileAccess::kReadOnly;
  FileShare share_ = FileShare::kShared;
  bool temporary_ = false;
  std::unique_ptr<LockTable> locks_;
};

}  // namespace zet
