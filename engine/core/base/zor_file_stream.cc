/*
 * Maps stream open modes onto zet::File and does its input and output at an offset the object
 * keeps itself. The file is opened while the object is constructed, so a finished stream has one
 * and a failed open leaves no stream. Read and Write pass position_ explicitly and advance it, and
 * Seek and SetSize adjust the same field. Nothing here locks position_, so threads sharing a
 * stream must take turns. System errors become engine exceptions on opening and return values
 * afterwards, except in SetSize, which lets them through.
 */
#include "engine/core/base/zor_file_stream.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "platform/os/temp_file.h"
#include "platform/text/codepage.h"

namespace zor {
namespace {

[[noreturn]] void CannotCreate(const std::string& file_name) {
  throw EZORException(err::kFileStreamCannotCreate, {zet::Utf8ToAnsi(file_name)});
}

zet::FileShare ShareOf(uint16_t mode) {
  // Only the sharing bits count here. Values not listed fall to exclusive, the strictest choice.
  switch (mode & 0xF0) {
    case fmShareDenyWrite:
    case fmShareDenyRead:
    case fmShareDenyNone:
      return zet::FileShare::kShared;
    default:
      return zet::FileShare::kExclusive;
  }
}

// zet::File is built in the member initialiser: it has no usable default
// state to fill in later.
zet::File OpenFileForMode(const std::string& file_name, uint16_t mode, bool is_temporary) {
  // Compared as a whole value, before any masking into access and sharing bits.
  if (mode == fmCreate) {
    zet::File file = [&] {
      try {
        return zet::File::Open(file_name, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                               zet::FileDisposition::kCreateAlways);
      } catch (const zet::OsError&) {
        CannotCreate(file_name);
      }
    }();
    // The descriptor keeps the file alive; without a name nobody else can
    // reach it, and nothing is left when the descriptor closes.
    if (is_temporary && unlink(file_name.c_str()) != 0) CannotCreate(file_name);
    return file;
  }
  // Write-only modes also get a read-write handle below; can_read_ is what makes Read refuse them.
  const uint16_t access = mode & 0x0F;
  try {
    return zet::File::Open(file_name,
                           access == fmOpenRead ? zet::FileAccess::kReadOnly : zet::FileAccess::kReadWrite,
                           ShareOf(mode), zet::FileDisposition::kOpenExisting);
  } catch (const zet::OsError&) {
    throw EZORException(err::kFileStreamCannotOpen, {zet::Utf8ToAnsi(file_name), static_cast<int>(mode)});
  }
}

zet::File NewTemporaryFile() {
  try {
    return zet::CreateTemporaryFile();
  } catch (const zet::OsError& e) {
    CannotCreate(e.path());
  }
}

}  // namespace

TZORFileStream::TZORFileStream(const std::string& file_name, uint16_t mode, bool is_temporary)
    : file_(OpenFileForMode(file_name, mode, is_temporary)),
      file_name_(file_name),
      mode_(mode),
      is_temporary_(is_temporary),
      can_read_(mode == fmCreate || (mode & 0x0F) != fmOpenWrite) {}

// file_ is declared before file_name_, so it is already initialised when its path is read.
// Swapping the two members would break this.
TZORFileStream::TZORFileStream(zet::File file)
    : file_(std::move(file)), file_name_(file_.path()), mode_(fmCreate), is_temporary_(true) {}

std::unique_ptr<TZORFileStream> TZORFileStream::CreateTemporary() {
  return std::unique_ptr<TZORFileStream>(new TZORFileStream(NewTemporaryFile()));
}

int32_t TZORFileStream::Read(void* buffer, int32_t count) {
  if (count < 1 || !can_read_) return 0;
  try {
    const size_t n = file_.ReadAt(position_, buffer, static_cast<size_t>(count));
    // Advances by the bytes actually read: if 30 of 100 requested arrive, the position moves by
    // 30.
    position_ += static_cast<int64_t>(n);
    return static_cast<int32_t>(n);
  } catch (const zet::OsError&) {
    return 0;
  }
}

int32_t TZORFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  // Subtracting keeps the test itself from overflowing: 5 bytes below the maximum, a count of 10
  // is refused.
  if (position_ > std::numeric_limits<int64_t>::max() - count) return 0;
  try {
    file_.WriteAt(position_, buffer, static_cast<size_t>(count));
  } catch (const zet::OsError&) {
    return 0;
  }
  // Reached only when WriteAt did not throw, so a failed write leaves the position alone.
  position_ += count;
  return count;
}

int64_t TZORFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = position_; break;
    case soEnd:
      try {
        base = file_.Size();
      } catch (const zet::OsError&) {
        return -1;
      }
      break;
    default:
      return -1;
  }
  int64_t position = 0;
  // In a 100-byte file, offset -101 from the end gives -1 and is refused; +10 gives 110, which is
  // accepted although past the end.
  if (__builtin_add_overflow(base, offset, &position) || position < 0) return -1;
  position_ = position;
  return position_;
}

void TZORFileStream::SetSize(int64_t new_size) {
  // Resizing comes first, so if it throws, the position is unchanged.
  file_.SetSize(new_size);
  if (position_ > new_size) position_ = new_size;
}

int64_t TZORFileStream::GetSize() {
  try {
    return file_.Size();
  } catch (const zet::OsError&) {
    return -1;
  }
}

int64_t TZORFileStream::MaxSize() {
  try {
    const uint64_t free = file_.FreeSpace();
    const int64_t size = file_.Size();
    // Compares against the remaining headroom before adding, so the sum cannot overflow.
    return free >= static_cast<uint64_t>(INT64_MAX - size) ? INT64_MAX : size + static_cast<int64_t>(free);
  } catch (const zet::OsError&) {
    return INT64_MAX;
  }
}

}  // namespace zor
