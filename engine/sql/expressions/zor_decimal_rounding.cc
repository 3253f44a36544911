#include "engine/sql/expressions/zor_decimal_rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zor {

bool IsNanOrInfinity(long double value) {
  static_assert(sizeof(long double) >= 10, "x87 extended precision expected");
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  uint64_t mantissa = 0;
  std::memcpy(&mantissa, bytes, 8);
  const unsigned exponent = (bytes[8] | bytes[9] << 8) & 0x7FFFu;
  return exponent == 0x7FFFu && mantissa != 0;
}

namespace {

// Nearest integer, ties to even, in extended precision: beyond 2^63 every
// extended value is already whole, so no conversion to a machine integer
// (and no overflow) is needed.
long double Round(long double x) { return std::nearbyint(x); }

bool IsOdd(long double r) { return std::fmod(r, 2.0L) != 0; }

}  // namespace

long double RoundToDecimalDigits(int32_t digits, TRoundingMode mode, double max_relative_error, long double value) {
  if (IsNanOrInfinity(value) || mode == rmNone) return value;
  // 10^n overflows the extended range long before n reaches this, and the
  // loop stays short for any digits.
  const int64_t n = std::min<int64_t>(digits < 0 ? -int64_t{digits} : digits, 5000);
  long double e = 1.0L;
  for (int64_t i = 0; i < n; ++i) e *= 10.0L;
  long double g, f;
  const long double allowance = std::fabs(value * static_cast<long double>(max_relative_error));
  if (digits >= 0) {
    g = value * e;
    f = allowance * e;
    // Too large for any fraction at this scale: nothing to round.
    if (!std::isfinite(g) || !std::isfinite(f) || std::fabs(g) >= 0x1p63L) return value;
  } else {
    g = value / e;
    f = allowance / e;
  }
  // An allowance of half a unit or more means the value carries no digits
  // at this scale that could be told from its representation error; moving
  // g by f would then shift the result by whole units (a 12-digit value
  // "rounded" to 8 decimals would gain digits). The value stands as it is.
  if (f >= 0.5L) return value;
  long double r;
  switch (mode) {
    case rmHalfEven:
      r = Round(g - f);
      if (IsOdd(r)) r = Round(g + f);
      break;
    case rmHalfPos: r = Round(g + f); break;
    case rmHalfNeg: r = Round(g - f); break;
    case rmHalfDown: r = Round(std::fabs(g) - f); break;
    case rmHalfUp: r = Round(std::fabs(g) + f); break;
    case rmRndNeg: r = Round(g + f - 0.5L); break;
    case rmRndPos: r = Round(g - f + 0.5L); break;
    case rmRndDown: r = Round(std::fabs(g) + f - 0.5L); break;
    case rmRndUp: r = Round(std::fabs(g) - f + 0.5L); break;
    default: r = Round(g); break;
  }
  long double result;
  if (r == 0) {
    result = 0;  // also when 10^n is infinite
  } else {
    result = digits >= 0 ? r / e : r * e;
  }
  if ((mode == rmHalfDown || mode == rmHalfUp || mode == rmRndDown || mode == rmRndUp) && !(value >= 0))
    result = -result;
  return result;
}

long double RoundDoubleToDecimalDigits(int32_t digits, TRoundingMode mode, double value) {
  return RoundToDecimalDigits(digits, mode, kDoubleMaxRelativeError, static_cast<long double>(value));
}

}  // namespace zor
