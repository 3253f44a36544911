// TStream helpers and the memory stream.
#include "platform/dataset/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dataset/db_error.h"

namespace zetdb {
namespace {

// Sizes beyond this are refused rather than attempted in memory.
constexpr int64_t kMaxMemoryStream = int64_t{1} << 40;

}  // namespace

int64_t TStream::Size() {
  // Measures by seeking to the end and back, so a derived stream gets this for free as long as its
  // Seek supports all three origins.
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  // Restores the caller's position; without it the next Read would start at the end.
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A short read throws, but the bytes that did arrive have already been taken from the stream and
  // the position is not put back.
  if (count < 0 || Read(buffer, count) != count) throw EStreamError(msg::kReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || Write(buffer, count) != count) throw EStreamError(msg::kWriteError);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[8192];
  int64_t done = 0;
  while (done < count) {
    // Never asks for more than is left, because ReadBuffer treats a short read as an error: 10000
    // bytes go as 8192, then 1808. A negative count skips the loop and copies nothing.
    const int64_t n = std::min<int64_t>(count - done, sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

std::string TStream::ReadAll() {
  SetPosition(0);
  const int64_t size = Size();
  // Checked before allocating, so an implausible size raises a stream error instead of attempting
  // the allocation.
  if (size < 0 || size > kMaxMemoryStream) throw EStreamError(msg::kReadError);
  std::string out(static_cast<size_t>(size), '\0');
  if (size > 0) ReadBuffer(out.data(), size);
  return out;
}

void TStream::WriteAll(std::string_view bytes) {
  SetPosition(0);
  // Truncates first; otherwise content longer than the new bytes would keep its old tail.
  SetSize(0);
  if (!bytes.empty()) WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  const int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > kMaxMemoryStream) throw EStreamError(msg::kWriteError);
  // Seek may leave the position past the end, and the gap is then filled with zeros: with 3 bytes
  // held and position 5, writing 2 bytes gives size 7, with bytes 3 and 4 zero.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count), '\0');
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? pos_ : Size());
  // The overflow test comes before the sum, since signed overflow is undefined. The base is never
  // negative, so a negative offset cannot overflow.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) throw EStreamError(msg::kInvalidStreamPosition);
  pos_ = base + offset;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0 || size > kMaxMemoryStream) throw EStreamError(msg::kWriteError);
  data_.resize(static_cast<size_t>(size), '\0');
  if (pos_ > size) pos_ = size;
}

std::string TMemoryStream::TakeBytes() {
  pos_ = 0;
  // The exchange leaves a definitely empty string behind, which a plain move would not promise, so
  // the stream stays usable.
  return std::exchange(data_, std::string());
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

}  // namespace zetdb
