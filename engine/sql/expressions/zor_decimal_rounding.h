// Rounding to a number of decimal digits, in nine modes.
//
// A binary float rarely holds the decimal it was written as: 1.005 is
// stored a little below 1.005. Rounding it "half up" at two digits must
// still give 1.01, so every mode works with an allowance: the value scaled
// to the rounding unit, g, is moved by f = |value × MaxRelativeError| scaled
// the same way, and a g within f of a boundary (a half for the HALF modes,
// a whole unit for the RND modes) counts as lying on it. All of it is done
// in 80-bit extended precision, and "round" is to nearest with ties to even.
//
// Negative digits round to tens, hundreds ...; a NaN or an infinity is
// returned as it is, and so is every value whose allowance reaches half a
// rounding unit (its digits at that scale are all representation error).
#pragma once

#include <cstdint>

namespace zor {

enum TRoundingMode : uint8_t {
  rmNone,      // no rounding
  rmHalfEven,  // halves to the even neighbour
  rmHalfPos,   // halves towards +infinity
  rmHalfNeg,   // halves towards -infinity
  rmHalfDown,  // halves towards zero
  rmHalfUp,    // halves away from zero
  rmRndNeg,    // towards -infinity (floor)
  rmRndPos,    // towards +infinity (ceiling)
  rmRndDown,   // towards zero (truncation)
  rmRndUp,     // away from zero
};

// The relative representation error allowed for a double: its machine
// epsilon × 1.234375 × 2.
inline constexpr double kDoubleMaxRelativeError = 5.481726184209375e-16;

long double RoundToDecimalDigits(int32_t digits, TRoundingMode mode, double max_relative_error, long double value);
long double RoundDoubleToDecimalDigits(int32_t digits, TRoundingMode mode, double value);
// All 15 exponent bits set and a mantissa that is not zero (the explicit
// integer bit counts, so infinities are included).
bool IsNanOrInfinity(long double value);

}  // namespace zor
