// TZORDatabaseFile: the one file handle of a disk database, with the
// engine's recovery rule around every call, and TryWithRetries, the retry
// loop of the storage's byte-range locks.
//
// Every primitive (read, write, size, lock, unlock) runs as: call; if it
// failed and ReopenDatabaseFile gives a working handle, call once more. A
// flush is the exception: it is tried once (see FlushFileBuffers). A
// handle counts as broken when it cannot tell its size; it is then reopened
// with the same name, access and share mode, up to three attempts one second
// apart. Byte-range locks belong to a handle and vanish with it, so a reopen
// takes every range this object held again; when one cannot be had the
// reopen counts as failed (the handle is closed again and the caller's
// operation raises its error) rather than going on without its locks.
//
// Reads and writes transfer the whole count or fail: a read that meets the
// end of the file is a failure (the bytes that were there are in the
// buffer). Byte-range locks are non-blocking and exclusive (shared on a
// read-only handle, which cannot hold an exclusive one); a range held through
// this object is refused to a second lock through it, as to anyone else. A
// refused lock is an ordinary False; only a failure of the handle or the
// device counts as "critical", after which lock calls report success so a
// database on a lost network file system does not spin in lock loops.
//
// Share modes map onto the file layer's two: exclusive, or shared (both deny
// none and deny write, which the layer cannot tell apart).
//
// Pauses go through an injectable sleeper, so tests count retries.
// Not thread-safe: one page manager uses it under its database's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_retry_policy.h"
#include "platform/os/clock.h"
#include "platform/os/file.h"

namespace zor {

class EZORException;

enum TZORAccessMode { amReadOnly, amReadWrite };
enum TZORShareMode { smExclusive, smShareDenyNone, smShareDenyWrite };

// Calls func until it answers True (True) or try_count x delay_ms have
// passed on the sleeper's clock (False; TZORRetryWait), sleeping delay_ms
// after every False, the last one included. With calls that take no time
// that is try_count calls.
bool TryWithRetries(int32_t try_count, int32_t delay_ms, const std::function<bool()>& func,
                    zet::Sleeper& sleeper = zet::SystemSleeper());
bool TryWithRetries(TZORRetryPolicy policy, const std::function<bool()>& func, zet::Sleeper& sleeper);

// True for errno values that mean the handle or the device is gone (bad
// descriptor, I/O error, vanished device, network failures). Lock conflicts
// (EAGAIN, EACCES) and an exhausted lock table (ENOLCK) are never critical.
bool IsCriticalFileError(int error);

class TZORDatabaseFile {
 public:
  explicit TZORDatabaseFile(zet::Sleeper& sleeper = zet::SystemSleeper());
  ~TZORDatabaseFile();
  TZORDatabaseFile(const TZORDatabaseFile&) = delete;
  TZORDatabaseFile& operator=(const TZORDatabaseFile&) = delete;

  // Creates the file (exclusive, read-write); an existing file of the name
  // must be unused and is replaced. 30374 blank name, 30361 failure, 30377
  // when already open.
  void CreateAndOpenFile(const std::string& file_name);
  // 30364 on failure (a share conflict as EZORFileInUse), 30366/30367 for
  // unknown modes, 30377 when already open.
  void OpenFile(const std::string& file_name, TZORAccessMode access_mode, TZORShareMode share_mode);
  // 30365 when closing fails; the object is closed afterwards either way.
  void CloseFile();

  // Reads exactly count bytes at position; False on any failure.
  bool ReadBuffer(void* buffer, int64_t count, int64_t position);
  // The same, raising error_code with the read message on failure.
  void ReadBuffer(void* buffer, int64_t count, int64_t position, const ZORError& error_code);
  void WriteBuffer(const void* buffer, int64_t count, int64_t position, const ZORError& error_code);

  int64_t GetPosition();
  void SetPosition(int64_t position, const ZORError& error_code = err::kDatabaseFileSetPosition);
  int64_t GetSize();
  // Cuts or extends the file; the position becomes the new end.
  void SetSize(int64_t size);
  // Gives the bytes [position, position + count) disk blocks of their own,
  // so that later writes there cannot fail for want of space; size and
  // content stay as they are. False when the file system cannot reserve
  // space (nothing done); a failure (ENOSPC among them) raises error_code
  // with the system's text.
  bool ReserveSpace(int64_t position, int64_t count, const ZORError& error_code);
  // fdatasync, tried once; 30379 on failure.
  void FlushFileBuffers();

  bool LockByte(int64_t offset, int64_t count);
  bool UnlockByte(int64_t offset, int64_t count);
  bool IsByteLocked(int64_t offset) { return IsRegionLocked(offset, 1); }
  // True when the range is locked through this object or by anyone else.
  bool IsRegionLocked(int64_t offset, int64_t count);

  // The file header search; the offset of the header, or False.
  bool FindSignature(int64_t& offset);
  // Tests the handle and reopens it when broken (see above).
  bool ReopenDatabaseFile();

  const std::string& FileName() const { return file_name_; }
  bool IsOpened() const { return is_opened_; }
  TZORAccessMode AccessMode() const { return access_mode_; }
  TZORShareMode ShareMode() const { return share_mode_; }
  bool WasCriticalError() const { return was_critical_error_; }
  // The text of the last write, reservation, size change or flush that the
  // system refused (after the retries) since the file was opened; empty
  // when none was. A caller that passes over failures (a repair's copy
  // goes on past what it cannot read) asks it to tell whether it lost what
  // it wrote, whoever caught the failure.
  const std::string& RefusedWrite() const { return refused_write_; }
  // Called before every write ('w', offset, count), reservation ('a',
  // offset, count), size change ('s', size, 0) and flush ('f', 0, 0), as
  // part of the operation: lets tests check the order of a commit's writes,
  // stop a process at any one of them, or make one fail as the system would
  // by throwing zet::OsError (a full disk: ENOSPC).
  using IoObserver = std::function<void(char operation, int64_t offset, int64_t count)>;
  void SetIoObserver(IoObserver observer) { observer_ = std::move(observer); }
  // The underlying handle, for tests that break it on purpose.
  zet::File& Handle() { return file_; }

 private:
  void CheckOpened(const char* operation) const;
  // Runs op; on an OsError, reopens a broken handle and runs it once more.
  template <class Op>
  auto Retried(Op op) -> decltype(op());
  bool TryLock(int64_t offset, int64_t count, bool lock);
  int64_t SizeOrMinusOne();
  // Runs one positioned transfer of `count` bytes with retries and moves the
  // file position past it; when it fails (or count < 0) raises error_code
  // with `message` (the read or the write text) and the file's state.
  void TransferOrRaise(int64_t count, int64_t position, const ZORError& error_code, const char* message,
                       const std::function<void()>& transfer);
  void OpenHandle();
  // `refusal`, noted as RefusedWrite.
  const EZORException& Refused(const EZORException& refusal);

  zet::Sleeper& sleeper_;
  std::string file_name_;
  TZORAccessMode access_mode_ = amReadWrite;
  TZORShareMode share_mode_ = smExclusive;
  uint32_t attr_flags_ = 0x08000080;  // kept for the record; no meaning here
  zet::File file_;
  bool is_opened_ = false;
  bool was_critical_error_ = false;
  int64_t position_ = 0;
  // Ranges locked through this object, re-taken after a reopen.
  std::vector<std::pair<int64_t, int64_t>> held_;
  IoObserver observer_;
  std::string refused_write_;
};

}  // namespace zor
