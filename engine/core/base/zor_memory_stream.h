// TZORMemoryStream: a stream on one engine memory block.
//
// The block comes from the engine's memory manager and belongs to the
// stream. Growing by a write makes the block twice the needed size, so a
// run of appends costs few reallocations; the size a caller sets exactly is
// honoured exactly when there is no block yet. Sizes and positions stay
// within int32 (the stream form of engine metadata and BLOB containers).
//
// The position may be set anywhere, also past the end or before the start;
// a read there returns 0 bytes, and a write past the end first extends the
// stream, filling the gap with zeros. A write at a negative position, or one
// that would end beyond int32, writes nothing.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORMemoryStream : public TZORStream {
 public:
  // With `buffer` (an engine memory block) the stream takes it over: size
  // and capacity become the block's size, and the stream frees it. Without
  // one, a block of `default_allocated_size` bytes of capacity is allocated
  // when that is positive (size 0).
  explicit TZORMemoryStream(void* buffer = nullptr, int32_t default_allocated_size = 0);
  ~TZORMemoryStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // n > 0 without a block: a block of exactly n bytes. n > 0 with a block:
  // the size becomes n, and the block is reallocated to 2 x n when n
  // exceeds its capacity (content kept, new bytes not cleared). n <= 0: the
  // block is freed. n beyond int32: nothing changes. A position beyond the
  // new size moves back to it.
  void SetSize(int64_t new_size) override;
  int64_t GetSize() override { return size_; }
  int64_t MaxSize() override { return INT32_MAX; }

  // The block (null when there is none); valid until the next size change.
  void* Buffer() const { return buffer_; }
  int64_t AllocatedBufferSize() const { return capacity_; }

 private:
  void Reallocate(int64_t capacity);

  void* buffer_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
};

}  // namespace zor
