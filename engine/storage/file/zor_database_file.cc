// The database file handle: the file layer's calls wrapped in the engine's
// retry-after-reopen rule and turned into the engine's errors.
#include "engine/storage/file/zor_database_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/os/os_error.h"

namespace zor {

namespace {

// The window of the header search and its overlap with the previous window.
// The overlap covers the signature and the HeaderSize after it (18 bytes):
// with only the 16 signature bytes, a header starting 17 bytes before a
// window edge would be in neither window and its database could not open.
constexpr int64_t kSearchWindow = 10000;
// The search step is kSearchWindow less this overlap, 10000 - 18 = 9982, so windows start at 0,
// 9982, 19964 and so on. A header starting at 9983 has only 17 bytes in the first window, but the
// second holds it from index 1.
constexpr int64_t kSearchOverlap = kDBSignatureLength + 2;

}  // namespace

bool TryWithRetries(TZORRetryPolicy policy, const std::function<bool()>& func, zet::Sleeper& sleeper) {
  return TryWithRetries(policy.TryCount, policy.DelayMs, func, sleeper);
}

// func runs at least once, and what it throws goes straight to the caller. The wait is checked on
// both sides of the sleep: before it, so that no time is slept in vain, and after it, so that func
// is not called again once the sleep has used up the wait. delay_ms must not be negative, since it
// is cast to unsigned for the sleep.
bool TryWithRetries(int32_t try_count, int32_t delay_ms, const std::function<bool()>& func,
                    zet::Sleeper& sleeper) {
  const TZORRetryWait wait({try_count, delay_ms}, sleeper.PauseClock());
  for (;;) {
    if (func()) return true;
    if (wait.Over()) return false;
    sleeper.SleepMs(static_cast<uint32_t>(delay_ms));
    if (wait.Over()) return false;
  }
}

// The listed errors speak of a lost handle, device or network path. Everything else, such as
// EACCES or EAGAIN, counts as an ordinary failure.
bool IsCriticalFileError(int error) {
  switch (error) {
    case EBADF: case EIO: case ENODEV: case ENXIO: case ESTALE: case ENETDOWN:
    case ENETUNREACH: case ENETRESET: case ECONNRESET: case ECONNABORTED:
    case EHOSTDOWN: case EHOSTUNREACH: case ENOLINK: case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

TZORDatabaseFile::TZORDatabaseFile(zet::Sleeper& sleeper) : sleeper_(sleeper) {}

TZORDatabaseFile::~TZORDatabaseFile() = default;  // zet::File closes quietly

// Tests is_opened_ and not the handle itself. The two differ after a failed reopen, when the file
// still counts as opened but file_ is closed; the next operation may then mend it.
void TZORDatabaseFile::CheckOpened(const char* operation) const {
  if (!is_opened_) {
    throw EZORException(err::kDatabaseFileClosed, {operation});
  }
}

// Runs op at most twice. ReopenDatabaseFile also answers true when the handle turns out to work,
// so an error that has nothing to do with the handle gets its second try too. If the reopen fails,
// the first error is rethrown; an error of the second run passes to the caller as it is. Since op
// may run again after a partial transfer, it must be repeatable, which is why the transfers name
// their position instead of moving on from the last one.
template <class Op>
auto TZORDatabaseFile::Retried(Op op) -> decltype(op()) {
  try {
    return op();
  } catch (const zet::OsError&) {
    if (!ReopenDatabaseFile()) throw;
  }
  return op();
}

void TZORDatabaseFile::CreateAndOpenFile(const std::string& file_name) {
  if (is_opened_) throw EZORException(err::kDatabaseFileOpened, {"CreateFile"});
  if (file_name.empty()) throw EZORException(err::kDatabaseFileBlankName);
  try {
    file_ = zet::File::Open(file_name, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                            zet::FileDisposition::kCreateAlways);
  } catch (const zet::OsError& e) {
    throw EZORException(err::kDatabaseFileCannotCreate, {file_name, e.error(), e.system_message()});
  }
  // The modes and the name are kept because a later reopen through OpenHandle builds the handle
  // from them. They are set only after the creation succeeded, so a failure leaves the object
  // closed.
  access_mode_ = amReadWrite;
  share_mode_ = smExclusive;
  file_name_ = file_name;
  is_opened_ = true;
  position_ = 0;
  held_.clear();
  refused_write_.clear();
}

void TZORDatabaseFile::OpenHandle() {
  const auto access = access_mode_ == amReadOnly ? zet::FileAccess::kReadOnly : zet::FileAccess::kReadWrite;
  // smShareDenyNone and smShareDenyWrite both end up as kShared here; only smExclusive is told
  // apart.
  const auto share = share_mode_ == smExclusive ? zet::FileShare::kExclusive : zet::FileShare::kShared;
  file_ = zet::File::Open(file_name_, access, share, zet::FileDisposition::kOpenExisting);
}

void TZORDatabaseFile::OpenFile(const std::string& file_name, TZORAccessMode access_mode,
                                TZORShareMode share_mode) {
  if (is_opened_) throw EZORException(err::kDatabaseFileOpened, {"OpenFile"});
  if (access_mode != amReadOnly && access_mode != amReadWrite) {
    throw EZORException(err::kDatabaseFileUnknownAccessMode, {int(access_mode)});
  }
  if (share_mode != smExclusive && share_mode != smShareDenyNone && share_mode != smShareDenyWrite) {
    throw EZORException(err::kDatabaseFileUnknownShareMode, {int(share_mode)});
  }
  // OpenHandle reads these fields, so they must be set before it is called. If it fails they keep
  // the new values, but is_opened_ stays false.
  file_name_ = file_name;
  access_mode_ = access_mode;
  share_mode_ = share_mode;
  try {
    OpenHandle();
  } catch (const zet::FileInUseError& e) {
    throw EZORFileInUse(err::kDatabaseFileCannotOpen, {file_name, e.error(), e.system_message()});
  } catch (const zet::OsError& e) {
    throw EZORException(err::kDatabaseFileCannotOpen, {file_name, e.error(), e.system_message()});
  }
  is_opened_ = true;
  position_ = 0;
  held_.clear();
  refused_write_.clear();
}

void TZORDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  // Cleared before the close, so the object counts as closed even when the close raises, and a
  // second CloseFile raises kDatabaseFileClosed. refused_write_ is kept until the next create or
  // open.
  is_opened_ = false;
  held_.clear();
  try {
    file_.Close();
  } catch (const zet::OsError& e) {
    throw EZORException(err::kDatabaseFileCannotClose, {file_name_, e.error(), e.system_message()});
  }
}

// Answers false for a negative argument or a failed read, but still raises when the file is not
// opened. position_ moves only on success: 100 bytes read at 4096 leave it at 4196.
bool TZORDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t position) {
  CheckOpened("ReadBuffer");
  if (count < 0 || position < 0) return false;
  try {
    Retried([&] { file_.ReadExactAt(position, buffer, static_cast<size_t>(count)); return 0; });
  } catch (const zet::OsError&) {
    return false;
  }
  position_ = position + count;
  return true;
}

// Serves the error messages: a size that cannot be read appears there as -1 instead of replacing
// the error being reported. It is not retried for the same reason.
int64_t TZORDatabaseFile::SizeOrMinusOne() {
  try {
    return file_.Size();
  } catch (const zet::OsError&) {
    return -1;
  }
}

// The common path of the raising read and the write. The values passed to the exception must stay
// in the order of the placeholders in both callers' messages. On failure position_ is still the
// old one, and that is what the message shows as FilePosition.
void TZORDatabaseFile::TransferOrRaise(int64_t count, int64_t position, const ZORError& error_code, const char* message,
                                       const std::function<void()>& transfer) {
  // Negative arguments never reach the file: they fall through to the throw below with EINVAL, in
  // the same form as a system error.
  int error = EINVAL;
  std::string text = zet::SystemErrorText(EINVAL);
  if (count >= 0 && position >= 0) {
    try {
      Retried([&] { transfer(); return 0; });
      position_ = position + count;
      return;
    } catch (const zet::OsError& e) {
      error = e.error();
      text = e.system_message();
    }
  }
  throw EZORException(error_code, message,
                      {file_name_, position, count, position_, SizeOrMinusOne(), error, text});
}

void TZORDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t position, const ZORError& error_code) {
  CheckOpened("ReadBuffer");
  TransferOrRaise(count, position, error_code,
                  "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                  "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                  [&] { file_.ReadExactAt(position, buffer, static_cast<size_t>(count)); });
}

void TZORDatabaseFile::WriteBuffer(const void* buffer, int64_t count, int64_t position, const ZORError& error_code) {
  CheckOpened("WriteBuffer");
  // SetPosition throws for every negative position, so nothing below runs in that case.
  if (position < 0) SetPosition(position, error_code);  // raises the seek message
  try {
    TransferOrRaise(count, position, error_code,
                    "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                    "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                    [&] {
                      // Told before the bytes go out and once per attempt, so a write repeated by
                      // Retried is reported twice.
                      if (observer_) observer_('w', position, count);
                      file_.WriteAt(position, buffer, static_cast<size_t>(count));
                    });
  } catch (const EZORException& e) {
    throw Refused(e);
  }
}

// Keeps the text of the latest refusal and hands the same exception back. Some callers pass a
// temporary, so the result must be used within the same throw expression, which copies it. That
// copy is a plain EZORException: a derived type would lose its own part.
const EZORException& TZORDatabaseFile::Refused(const EZORException& refusal) {
  refused_write_ = std::string(refusal.Text());
  return refusal;
}

int64_t TZORDatabaseFile::GetPosition() {
  CheckOpened("GetPosition");
  return position_;
}

// Only stores the number, and a position beyond the end of the file is accepted. The transfers
// take their own position, so this one serves GetPosition and the error messages.
void TZORDatabaseFile::SetPosition(int64_t position, const ZORError& error_code) {
  CheckOpened("SetPosition");
  if (position < 0) {
    throw EZORException(error_code, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                        {position, file_name_, position_, SizeOrMinusOne()});
  }
  position_ = position;
}

int64_t TZORDatabaseFile::GetSize() {
  CheckOpened("GetSize");
  try {
    return Retried([&] { return file_.Size(); });
  } catch (const zet::OsError& e) {
    throw EZORException(err::kDatabaseFileCannotGetSize, {file_name_, e.error(), e.system_message()});
  }
}

void TZORDatabaseFile::SetSize(int64_t size) {
  CheckOpened("SetSize");
  try {
    // Thrown inside the try so that a negative size is reported and recorded just like a
    // truncation the system refused.
    if (size < 0) throw zet::OsError("truncate", file_name_, EINVAL);
    Retried([&] {
      if (observer_) observer_('s', size, 0);
      file_.SetSize(size);
      return 0;
    });
  } catch (const zet::OsError& e) {
    throw Refused(EZORException(err::kDatabaseFileCannotTruncate, {file_name_, size, e.error(), e.system_message()}));
  }
  // The position follows the new end whether the file grew or shrank: SetSize(8192) leaves it at
  // 8192.
  position_ = size;
}

// Hands on the answer of Allocate, so false is a result and not an error; only an OsError is
// raised. position_ does not move.
bool TZORDatabaseFile::ReserveSpace(int64_t position, int64_t count, const ZORError& error_code) {
  CheckOpened("ReserveSpace");
  try {
    if (position < 0 || count < 0) throw zet::OsError("allocate", file_name_, EINVAL);
    return Retried([&] {
      if (observer_) observer_('a', position, count);
      return file_.Allocate(position, count);
    });
  } catch (const zet::OsError& e) {
    throw Refused(EZORException(error_code,
                                "Cannot reserve space in file: '%s' Position = %d, Count = %d, ErrorCode:%d. "
                                "ErrorMessage: %s",
                                {file_name_, position, count, e.error(), e.system_message()}));
  }
}

void TZORDatabaseFile::FlushFileBuffers() {
  CheckOpened("FlushFileBuffers");
  // Never retried, not even on a reopened handle: after a failed flush the
  // system may have dropped the pages it could not write and marked them
  // clean, so a second flush would succeed without them on the disk.
  try {
    if (observer_) observer_('f', 0, 0);
    file_.Sync();
  } catch (const zet::OsError& e) {
    throw Refused(EZORException(err::kDatabaseFileCannotFlush, {file_name_, e.error(), e.system_message()}));
  }
}

// Makes a single attempt and keeps held_ in step with it, since ReopenDatabaseFile takes its locks
// from that list. The lock kind follows the access mode by the same rule as there, so the two must
// change together.
bool TZORDatabaseFile::TryLock(int64_t offset, int64_t count, bool lock) {
  zet::LockResult result;
  if (lock) {
    const auto kind = access_mode_ == amReadOnly ? zet::LockKind::kRead : zet::LockKind::kWrite;
    result = file_.Lock(offset, count, kind);
    if (result.granted()) held_.emplace_back(offset, count);
  } else {
    result = file_.Unlock(offset, count);
    if (result.granted()) {
      // Matches offset and count exactly. A range must be unlocked with the pair it was locked
      // with, or its entry stays and a reopen takes it again.
      auto it = std::find(held_.begin(), held_.end(), std::make_pair(offset, count));
      if (it != held_.end()) held_.erase(it);
    }
  }
  if (result.granted()) return true;
  // Only a failure of the handle or device is critical; a refusal never is.
  if (!was_critical_error_ && result.status == zet::LockStatus::kError) {
    was_critical_error_ = IsCriticalFileError(result.error);
  }
  return was_critical_error_;
}

// With a working handle a refusal leads to a second attempt at once, without a sleep, because the
// reopen then only probes the handle. Any longer waiting is up to the caller.
bool TZORDatabaseFile::LockByte(int64_t offset, int64_t count) {
  CheckOpened("LockByte");
  // A handle given up by a failed reopen is reopened first: its "invalid
  // handle" must not count as a critical error that reports success.
  if (!file_.is_open() && !ReopenDatabaseFile()) return false;
  if (TryLock(offset, count, true)) return true;
  if (!ReopenDatabaseFile()) return false;
  was_critical_error_ = false;
  return TryLock(offset, count, true);
}

bool TZORDatabaseFile::UnlockByte(int64_t offset, int64_t count) {
  CheckOpened("UnlockByte");
  // A handle given up by a failed reopen is reopened first: its "invalid
  // handle" must not count as a critical error that reports success.
  if (!file_.is_open() && !ReopenDatabaseFile()) return false;
  if (TryLock(offset, count, false)) return true;
  // A reopen that makes a new handle takes all of held_ again, this range included, so the second
  // attempt is needed to release it there.
  if (!ReopenDatabaseFile()) return false;
  was_critical_error_ = false;
  return TryLock(offset, count, false);
}

bool TZORDatabaseFile::IsRegionLocked(int64_t offset, int64_t count) {
  CheckOpened("IsRegionLocked");
  try {
    return Retried([&] { return file_.IsRegionLocked(offset, count); });
  } catch (const zet::OsError&) {
    return true;  // cannot tell: assume someone holds it
  }
}

// A failed read or a missing signature gives false with offset 0, while a size that cannot be read
// raises from GetSize.
bool TZORDatabaseFile::FindSignature(int64_t& offset) {
  CheckOpened("FindSignature");
  offset = 0;
  // Also receives the head read below, so kDBSignatureLength + kDBHeaderSize must not exceed
  // kSearchWindow.
  std::vector<uint8_t> window(kSearchWindow);
  const int64_t size = GetSize();
  // The usual case first: the header at the start of the file.
  const int64_t head = std::min<int64_t>(size, kDBSignatureLength + kDBHeaderSize);
  // Only a signature at index 0 counts here; one found further on is left to the search below,
  // which sets offset.
  if (head > 0 && ReadBuffer(window.data(), head, 0) && FindSignatureIn(window.data(), head) == 0) {
    return true;
  }
  for (int64_t start = 0; start < size; start += kSearchWindow - kSearchOverlap) {
    const int64_t count = std::min(kSearchWindow, size - start);
    if (!ReadBuffer(window.data(), count, start)) return false;
    const int64_t at = FindSignatureIn(window.data(), count);
    if (at >= 0) {
      offset = start + at;
      return true;
    }
    // This window reached the end of the file. For a size of exactly 10000 the loop would
    // otherwise go on to 9982 and read again 18 bytes already searched.
    if (start + count >= size) break;
  }
  return false;
}

// Leaves a handle that works or answers false. It calls file_ directly, because GetSize and the
// other retried calls would lead back here.
bool TZORDatabaseFile::ReopenDatabaseFile() {
  if (!is_opened_) return false;
  if (file_.is_open()) {
    try {
      file_.Size();
      return true;  // the handle works: nothing to mend
    } catch (const zet::OsError&) {
    }
  }
  // The first attempt comes at once and sleeps fall only between attempts. Only a failure to open
  // is tried again; a lock that cannot be retaken ends the loop.
  for (int attempt = 0; attempt < retry::kReopenFile.TryCount; ++attempt) {
    if (attempt > 0) sleeper_.SleepMs(static_cast<uint32_t>(retry::kReopenFile.DelayMs));
    try {
      // A handle given up earlier has nothing to reopen, so it is opened anew from the kept name
      // and modes.
      if (file_.is_open()) {
        file_.Reopen();
      } else {
        OpenHandle();
      }
    } catch (const zet::OsError&) {
      continue;
    }
    // The new handle holds nothing yet: take every range the old one held.
    const auto kind = access_mode_ == amReadOnly ? zet::LockKind::kRead : zet::LockKind::kWrite;
    bool all = true;
    for (const auto& [at, count] : held_) {
      if (!file_.Lock(at, count, kind).granted()) {
        all = false;
        break;
      }
    }
    if (all) return true;
    // Running on without the locks would let others in where we think we
    // are alone: give up the handle so the operation fails.
    try {
      file_.Close();
    } catch (const zet::OsError&) {
    }
    // is_opened_ and held_ stay as they are, so the next operation that needs the handle comes
    // back here and must regain every range before it can go on.
    return false;
  }
  return false;
}

}  // namespace zor
