// The 10-byte extended float that bftExtended values, records and keys hold.
//
// The stored form is the x87 double-extended layout, little-endian:
//   bytes 0-7  significand, 64 bits, with an explicit integer bit (bit 63)
//   bytes 8-9  bit 15 sign, bits 0-14 exponent biased by 16383
// Exponent 0 holds zero and the subnormals (value = significand x 2^-16445);
// exponent 0x7FFF the infinities (significand 2^63) and NaNs.
//
// The codec works from sign, exponent and significand with frexp/ldexp, so
// it is exact wherever long double has 64 significand bits (x86-64) and
// rounds correctly where it has fewer (to nearest, ties to even) or more
// (overflow becomes infinity). Encoding a NaN writes the quiet NaN
// 0x7FFF C000000000000000 with the value's sign; decoding any NaN pattern
// gives a NaN. Malformed patterns the x87 would reject (an exponent without
// the integer bit) decode by the same formula, never by undefined behaviour.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int kExtendedSize = 10;

void EncodeExtended(long double value, uint8_t (&out)[kExtendedSize]);
void EncodeExtended(long double value, void* out);
long double DecodeExtended(const void* in);

// The same codec working in another floating type (float, double or long
// double), as it runs where long double is narrower than the x87 type.
template <class F>
void EncodeExtendedFrom(F value, void* out);
template <class F>
F DecodeExtendedTo(const void* in);

}  // namespace zor
