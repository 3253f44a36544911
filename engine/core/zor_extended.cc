/*
 * Converts long double to and from the 80-bit extended format, stored as ten little-endian bytes:
 * a 64-bit significand with an explicit top bit, then 15 exponent bits and the sign. The work is
 * done on values with frexp and ldexp rather than by copying memory, so it does not depend on how
 * the platform lays out long double.
 */
#include "engine/core/zor_extended.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zor {
namespace {

constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;
// Scale of a subnormal: value = significand x 2^(1 - 16383 - 63).
constexpr int kSubnormalShift = kBias - 1 + 63;
constexpr long double kTwo64 = 18446744073709551616.0L;

void Store(uint64_t significand, int sign_exponent, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  out[8] = static_cast<uint8_t>(sign_exponent & 0xFF);
  out[9] = static_cast<uint8_t>((sign_exponent >> 8) & 0xFF);
}

// Rounds a value in [0, 2^64] to an integer, ties to even; the caller
// handles 2^64 itself.
long double RoundToInteger(long double v) { return std::nearbyint(v); }

}  // namespace

void EncodeExtended(long double value, uint8_t (&out)[kExtendedSize]) {
  EncodeExtended(value, static_cast<void*>(out));
}

void EncodeExtended(long double value, void* out_bytes) {
  uint8_t* out = static_cast<uint8_t*>(out_bytes);
  // signbit also sees the sign of -0.0, which a comparison with zero would miss.
  const int sign = std::signbit(value) ? 0x8000 : 0;
  if (std::isnan(value)) {
    Store(uint64_t{0xC000000000000000}, sign | kMaxExponent, out);
    return;
  }
  const long double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    Store(uint64_t{0x8000000000000000}, sign | kMaxExponent, out);
    return;
  }
  if (magnitude == 0) {
    Store(0, sign, out);
    return;
  }
  int e = 0;
  const long double fraction = std::frexp(magnitude, &e);  // magnitude = fraction x 2^e, fraction in [0.5, 1)
  // frexp yields a fraction below 1 while the format counts from 1.0, hence e - 1. For 1.0, e is
  // 1, so biased is 16383 and the significand is 2^63.
  int biased = e - 1 + kBias;
  if (biased >= 1) {
    long double scaled = RoundToInteger(std::ldexp(fraction, 64));
    // Happens only where long double carries more than 64 significant bits. Casting 2^64 to
    // uint64_t would be undefined, so the value is halved and the exponent raised.
    if (scaled >= kTwo64) {  // rounding carried into a new bit
      scaled = std::ldexp(1.0L, 63);
      ++biased;
    }
    // Too large for the format, possibly only after the carry: stored as infinity.
    if (biased >= kMaxExponent) {
      Store(uint64_t{0x8000000000000000}, sign | kMaxExponent, out);
      return;
    }
    Store(static_cast<uint64_t>(scaled), sign | biased, out);
    return;
  }
  // Below the normal range: the significand counts units of 2^-16445.
  const long double scaled = RoundToInteger(std::ldexp(magnitude, kSubnormalShift));
  const uint64_t significand = static_cast<uint64_t>(scaled);
  // Rounding up to 2^63 reaches the smallest normal, which has exponent 1.
  Store(significand, sign | (significand >> 63 ? 1 : 0), out);
}

long double DecodeExtended(const void* in_bytes) {
  const uint8_t* in = static_cast<const uint8_t*>(in_bytes);
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | in[i];
  const int sign_exponent = in[8] | (in[9] << 8);
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & kMaxExponent;
  long double magnitude = 0;
  if (exponent == kMaxExponent) {
    // The shift drops the explicit top bit; infinity has no other bit set, NaN does.
    magnitude = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                        : std::numeric_limits<long double>::quiet_NaN();
  } else if (exponent == 0) {
    magnitude = std::ldexp(static_cast<long double>(significand), -kSubnormalShift);
  } else {
    // The significand is an integer, so 63 more is taken off: for 1.0, 2^63 x 2^-63.
    magnitude = std::ldexp(static_cast<long double>(significand), exponent - kBias - 63);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace zor
