// See byte_stream.h.
#include "engine/crypto/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"

namespace zorcrypto {

namespace {

// Implements a memory stream and a file stream that act at a stored position and then move it by
// the bytes handled. The memory stream passes new positions and sizes through CheckedSize, and its
// later unsigned arithmetic relies on those limits. The file stream hands the transfers to its
// file object and keeps only the position itself.
constexpr const char* kTooLargeText = "A memory stream cannot hold that many bytes.";

// Positions and sizes come from callers as int64; a negative one is a
// caller's mistake, refused before it can turn into a huge unsigned value.
size_t CheckedSize(int64_t value, const char* what) {
  if (value < 0) throw Exception(std::string("A stream's ") + what + " cannot be negative.");
  if (static_cast<uint64_t>(value) > std::string().max_size()) throw Exception(kTooLargeText);
  return static_cast<size_t>(value);
}

}  // namespace

MemoryStream::~MemoryStream() { SecureWipe(bytes_.data(), bytes_.size()); }

size_t MemoryStream::Read(void* buffer, size_t count) {
  // The position may lie past the end; without this test the subtraction below would wrap.
  if (position_ >= bytes_.size()) return 0;
  const size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Compared by subtraction because position_ + count could overflow; position_ never exceeds
  // max_size().
  if (count > bytes_.max_size() - position_) throw Exception(kTooLargeText);
  // The resize also zero-fills a gap: size 3, position 5 and count 2 give size 7, with bytes 3 and
  // 4 zero.
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
}

void MemoryStream::SetPosition(int64_t position) { position_ = CheckedSize(position, "position"); }

void MemoryStream::SetSize(int64_t size) {
  const size_t n = CheckedSize(size, "size");
  // Wiped before the resize, while the cut bytes still belong to the string.
  if (n < bytes_.size()) SecureWipe(bytes_.data() + n, bytes_.size() - n);
  bytes_.resize(n);
}

size_t FileStream::Read(void* buffer, size_t count) {
  const size_t n = file_.ReadAt(position_, buffer, count);
  position_ += static_cast<int64_t>(n);
  return n;
}

void FileStream::Write(const void* buffer, size_t count) {
  file_.WriteAt(position_, buffer, count);
  // Reached only if WriteAt did not throw, so a failed write leaves the position alone.
  position_ += static_cast<int64_t>(count);
}

void FileStream::SetPosition(int64_t position) {
  if (position < 0) throw Exception("A stream's position cannot be negative.");
  position_ = position;
}

}  // namespace zorcrypto
