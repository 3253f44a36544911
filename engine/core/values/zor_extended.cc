#include "engine/core/values/zor_extended.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zor {
namespace {

constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;
// Scale of a subnormal: value = significand x 2^(1 - 16383 - 63).
constexpr int kSubnormalShift = kBias - 1 + 63;

void Store(uint64_t significand, int sign_exponent, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  out[8] = static_cast<uint8_t>(sign_exponent & 0xFF);
  out[9] = static_cast<uint8_t>((sign_exponent >> 8) & 0xFF);
}

// significand x 2^scale in F, rounded once to nearest, ties to even, also
// where F is narrower than 64 bits and the result falls among F's
// subnormals (converting first and scaling after would round twice).
template <class F>
F ScaleRounded(uint64_t significand, int scale) {
  const int top = 63 - std::countl_zero(significand);  // highest set bit
  const int digits = std::numeric_limits<F>::digits;
  const int min_exponent = std::numeric_limits<F>::min_exponent - 1;  // of the smallest normal
  const int leading = top + scale;
  const int keep = leading >= min_exponent ? digits : digits - (min_exponent - leading);
  const int drop = top + 1 - keep;
  if (drop <= 0) return std::ldexp(static_cast<F>(significand), scale);
  uint64_t kept = drop >= 64 ? 0 : significand >> drop;
  const uint64_t rest = drop >= 64 ? significand : significand & ((uint64_t{1} << drop) - 1);
  if (drop <= 64) {
    const uint64_t half = uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  return std::ldexp(static_cast<F>(kept), scale + drop);
}

}  // namespace

template <class F>
void EncodeExtendedFrom(F value, void* out_bytes) {
  uint8_t* out = static_cast<uint8_t*>(out_bytes);
  const int sign = std::signbit(value) ? 0x8000 : 0;
  if (std::isnan(value)) {
    Store(uint64_t{0xC000000000000000}, sign | kMaxExponent, out);
    return;
  }
  const F magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    Store(uint64_t{0x8000000000000000}, sign | kMaxExponent, out);
    return;
  }
  if (magnitude == 0) {
    Store(0, sign, out);
    return;
  }
  int e = 0;
  const F fraction = std::frexp(magnitude, &e);  // magnitude = fraction x 2^e, fraction in [0.5, 1)
  int biased = e - 1 + kBias;
  if (biased >= 1) {
    // Rounded to an integer, ties to even (only a type wider than 64
    // significand bits has anything to round).
    F scaled = std::nearbyint(std::ldexp(fraction, 64));
    if (scaled >= std::ldexp(F(1), 64)) {  // rounding carried into a new bit
      scaled = std::ldexp(F(1), 63);
      ++biased;
    }
    if (biased >= kMaxExponent) {
      Store(uint64_t{0x8000000000000000}, sign | kMaxExponent, out);
      return;
    }
    Store(static_cast<uint64_t>(scaled), sign | biased, out);
    return;
  }
  // Below the normal range: the significand counts units of 2^-16445.
  const F scaled = std::nearbyint(std::ldexp(magnitude, kSubnormalShift));
  const uint64_t significand = static_cast<uint64_t>(scaled);
  // Rounding up to 2^63 reaches the smallest normal, which has exponent 1.
  Store(significand, sign | (significand >> 63 ? 1 : 0), out);
}

template <class F>
F DecodeExtendedTo(const void* in_bytes) {
  const uint8_t* in = static_cast<const uint8_t*>(in_bytes);
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | in[i];
  const int sign_exponent = in[8] | (in[9] << 8);
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & kMaxExponent;
  F magnitude = 0;
  if (exponent == kMaxExponent) {
    magnitude = (significand << 1) == 0 ? std::numeric_limits<F>::infinity() : std::numeric_limits<F>::quiet_NaN();
  } else if (significand != 0) {
    const int scale = exponent == 0 ? -kSubnormalShift : exponent - kBias - 63;
    magnitude = ScaleRounded<F>(significand, scale);
  }
  return negative ? -magnitude : magnitude;
}

template void EncodeExtendedFrom<float>(float, void*);
template void EncodeExtendedFrom<double>(double, void*);
template void EncodeExtendedFrom<long double>(long double, void*);
template float DecodeExtendedTo<float>(const void*);
template double DecodeExtendedTo<double>(const void*);
template long double DecodeExtendedTo<long double>(const void*);

void EncodeExtended(long double value, uint8_t (&out)[kExtendedSize]) { EncodeExtendedFrom(value, out); }

void EncodeExtended(long double value, void* out) { EncodeExtendedFrom(value, out); }

long double DecodeExtended(const void* in) { return DecodeExtendedTo<long double>(in); }

}  // namespace zor
