// The PPM coder's carry-less range coder (Subbotin's scheme).
//
// Registers low and range are 32 bits; range starts at 0xFFFFFFFF. Coding an
// interval [lo, lo + size) of a total:
//
//   range /= total; low += lo * range; range *= size
//
// and a binary decision against a 14-bit probability uses range >> 14 in
// place of the division. Normalisation moves the top byte of low out while
// the top byte is settled, (low ^ (low + range)) < 2^24, or, failing that,
// while range < 2^15, first cutting range to (-low) & 0x7FFF so that it
// settles. The interval therefore never wraps past 2^32 and no carry is ever
// needed. Four bytes of low, most significant first, end the stream.
//
// After normalisation range >= 2^15, and the model keeps its totals below
// that in all but contrived cases. Should a total exceed range, Widen moves
// out bytes (with range cut to the next 2^24 boundary when the top byte is
// not settled) until it fits; the decoder does the same, so both stay in
// step instead of dividing by zero or looping.
//
// The decoder reads bytes past the end of its input as 0xFF and reports a
// count outside the coded total as damage.
#pragma once

#include <cstdint>
#include <vector>

namespace zor {

inline constexpr uint32_t kPPMRangeTop = 1u << 24;
inline constexpr uint32_t kPPMRangeBottom = 1u << 15;
inline constexpr int kPPMBinaryShift = 14;

class TZORPPMRangeEncoder {
 public:
  explicit TZORPPMRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  void Encode(uint32_t lo, uint32_t size, uint32_t total) {
    if (range_ < total) Widen(total);
    range_ /= total;
    low_ += lo * range_;
    range_ *= size;
  }
  // lo and size out of 2^14.
  void EncodeBinary(uint32_t lo, uint32_t size) {
    range_ >>= kPPMBinaryShift;
    low_ += lo * range_;
    range_ *= size;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kPPMRangeTop) {
        if (range_ >= kPPMRangeBottom) return;
        range_ = (0u - low_) & (kPPMRangeBottom - 1);
      }
      ShiftByte();
    }
  }
  void Flush() {
    for (int i = 0; i < 4; ++i) ShiftByte();
  }

 private:
  void ShiftByte() {
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  }
  void Widen(uint32_t total) {
    while (range_ < total) {
      if ((low_ ^ (low_ + range_)) >= kPPMRangeTop) range_ = (0u - low_) & (kPPMRangeTop - 1);
      ShiftByte();
    }
  }

  std::vector<uint8_t>& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

class TZORPPMRangeDecoder {
 public:
  TZORPPMRangeDecoder(const uint8_t* in, const uint8_t* end) : in_(in), end_(end) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
  }

  // The count within [0, total) that the code points at; total or more when
  // the stream is damaged. Follow with Decode of the interval found.
  uint32_t GetCount(uint32_t total) {
    if (range_ < total) Widen(total);
    range_ /= total;
    return (code_ - low_) / range_;
  }
  // The count within [0, 2^14) for a binary decision.
  uint32_t GetBinaryCount() {
    range_ >>= kPPMBinaryShift;
    return (code_ - low_) / range_;
  }
  void Decode(uint32_t lo, uint32_t size) {
    low_ += lo * range_;
    range_ *= size;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kPPMRangeTop) {
        if (range_ >= kPPMRangeBottom) return;
        range_ = (0u - low_) & (kPPMRangeBottom - 1);
      }
      ShiftByte();
    }
  }

 private:
  uint8_t NextByte() { return in_ < end_ ? *in_++ : 0xFF; }
  void ShiftByte() {
    code_ = (code_ << 8) | NextByte();
    low_ <<= 8;
    range_ <<= 8;
  }
  void Widen(uint32_t total) {
    while (range_ < total) {
      if ((low_ ^ (low_ + range_)) >= kPPMRangeTop) range_ = (0u - low_) & (kPPMRangeTop - 1);
      ShiftByte();
    }
  }

  const uint8_t* in_;
  const uint8_t* end_;
  uint32_t code_ = 0;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

}  // namespace zor
