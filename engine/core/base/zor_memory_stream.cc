#include "engine/core/base/zor_memory_stream.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_memory.h"

namespace zor {
namespace {

constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

}  // namespace

TZORMemoryStream::TZORMemoryStream(void* buffer, int32_t default_allocated_size) {
  if (buffer != nullptr) {
    const int64_t size = MemoryManager().GetMemoryBufferSize(buffer);
    buffer_ = buffer;
    size_ = size;
    capacity_ = size;
  } else if (default_allocated_size > 0) {
    buffer_ = MemoryManager().GetMem(default_allocated_size);
    capacity_ = default_allocated_size;
  }
}

TZORMemoryStream::~TZORMemoryStream() {
  try {
    MemoryManager().FreeAndNillMem(buffer_);
  } catch (...) {
    // A damaged block has been reported by the manager; a destructor must
    // not raise.
  }
}

void TZORMemoryStream::Reallocate(int64_t capacity) {
  MemoryManager().ReallocMem(buffer_, capacity);
  capacity_ = capacity;
}

void TZORMemoryStream::SetSize(int64_t new_size) {
  // Sizes stay within int32: a larger one is refused and changes nothing
  // (the caller sees the size it did not get).
  if (new_size > kMaxStreamSize) return;
  if (new_size <= 0) {
    MemoryManager().FreeAndNillMem(buffer_);
    size_ = 0;
    capacity_ = 0;
  } else if (buffer_ == nullptr) {
    buffer_ = MemoryManager().GetMem(new_size);
    size_ = new_size;
    capacity_ = new_size;
  } else {
    if (new_size > capacity_) Reallocate(new_size * 2);
    size_ = new_size;
  }
  if (position_ > size_) position_ = size_;
}

int32_t TZORMemoryStream::Read(void* buffer, int32_t count) {
  if (count < 1 || position_ < 0 || position_ >= size_) return 0;
  const int64_t n = std::min<int64_t>(count, size_ - position_);
  std::memcpy(buffer, static_cast<const char*>(buffer_) + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t TZORMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 1 || position_ < 0 || position_ > kMaxStreamSize - count) return 0;
  const int64_t end = position_ + count;
  if (end > size_) {
    const int64_t old_size = size_;
    SetSize(end);
    // Bytes between the old end and a write past it would otherwise be
    // whatever the heap left there; they may end up in a file.
    if (position_ > old_size) {
      std::memset(static_cast<char*>(buffer_) + old_size, 0, static_cast<size_t>(position_ - old_size));
    }
  }
  std::memcpy(static_cast<char*>(buffer_) + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TZORMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = position_; break;
    case soEnd: base = size_; break;
    default:
      position_ = 0;
      return position_;
  }
  int64_t position = 0;
  if (__builtin_add_overflow(base, offset, &position)) return -1;
  position_ = position;
  return position_;
}

}  // namespace zor
