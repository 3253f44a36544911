// TZORBitsArray: an array of bits that keeps count of its set bits and
// converts between a bit's number and its rank among the set bits.
//
// Bit n is bit (n mod 8) of byte (n div 8), least significant bit first,
// in a buffer of ceil(Size / 8) bytes from the engine's memory manager. The
// bits of the last byte beyond Size are always clear, whatever changed the
// size or set the bits, so a grown array never shows bits nobody set and
// counts over whole bytes are exact.
//
// Sizes and bit numbers are int32 in the stored form and the set-bit count.
// Arguments are 64-bit so that no caller's number is cut silently: a size
// outside 0 .. 2^31 - 1 raises 40001 and a bit number outside the array
// raises the operation's error. Every failure changes nothing.
//
// Stream form (little-endian): int32 size (save 10398 / load 10401), int32
// set-bit count (10427 / 10426), then ceil(size / 8) bytes of bits (10400 /
// 10402); nothing more when the size is 0. A load refuses a negative size,
// a size whose bytes the stream cannot hold and a count that differs from
// the bits read.
//
// A bit array is used by one thread at a time.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORBitsArray {
 public:
  static constexpr int64_t kMaxSize = INT32_MAX;

  TZORBitsArray() = default;
  ~TZORBitsArray();
  TZORBitsArray(const TZORBitsArray&) = delete;
  TZORBitsArray& operator=(const TZORBitsArray&) = delete;

  int32_t Size() const { return size_; }
  // New bits are clear; bits beyond a smaller size are dropped and the set
  // bits counted again. 0 releases the buffer.
  void SetSize(int64_t size);
  int32_t NonZeroBitCount() const { return non_zero_bit_count_; }

  // 10394 "Invalid bit no = %d, number of bits = %d" outside the array.
  bool GetBit(int64_t bit_no) const;
  // 10395 (same text) outside the array.
  void SetBit(int64_t bit_no, bool value);
  void SetAllBits();

  // The first bit equal to `value`, from bit 0.
  bool FindBit(bool value, int32_t& bit_no) const;
  // The first set bit after `cur_bit_no` going forward, or before it going
  // backward; with `restart` from bit 0 forward or from the last bit
  // backward. False when there is none (found_bit_no unchanged).
  bool Find(bool restart, bool go_forward, int64_t cur_bit_no, int32_t& found_bit_no) const;

  // The number of the set bit of 0-based rank `bit_position`; 10428 (same
  // text, the rank and the set-bit count) for a rank not below the count.
  int32_t GetBitNoByBitPosition(int64_t bit_position) const;
  // The set bits in 0 .. bit_no, minus one: the rank of a set bit, or of
  // the last set bit before a clear one (-1 when none). 10429 outside the
  // array.
  int32_t GetBitPositionByBitNo(int64_t bit_no) const;

  void LoadFromStream(TZORStream& stream);
  void SaveToStream(TZORStream& stream) const;

  // The buffer (null when the size is 0).
  const uint8_t* Bits() const { return bits_; }

 private:
  int32_t ByteCount() const { return static_cast<int32_t>((int64_t{size_} + 7) / 8); }

  uint8_t* bits_ = nullptr;
  int32_t size_ = 0;
  int32_t non_zero_bit_count_ = 0;
};

// Bit n of a byte buffer (bit n mod 8 of byte n div 8): the null bitmap of a
// record buffer, where a set bit means NULL. The caller keeps n within the
// buffer.
inline bool GetBitInBuffer(int32_t n, const void* buffer) {
  return (static_cast<const uint8_t*>(buffer)[n / 8] >> (n % 8) & 1) != 0;
}
inline void SetBitInBuffer(bool value, int32_t n, void* buffer) {
  uint8_t& byte = static_cast<uint8_t*>(buffer)[n / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
  byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

}  // namespace zor
