// The decimal form behind every floating text of the program (Format's
// %e %f %g %n %m and FloatToStrF, FormatFloat): a value's 18 significant
// digits (the precision of the 80-bit extended type) with a decimal
// exponent, rounded half away from zero on those digits, so 0.125 with two
// decimals is "0.13" as users of a money program expect. No printf and no
// locale is involved.
#pragma once

#include <string>
#include <string_view>

namespace zet {

// Significant digits of the extended type.
inline constexpr int kExtendedDigits = 18;

// value = 0.d1 d2 d3 ... x 10^exponent. The digits have no trailing zeros;
// none at all is zero (then exponent is 0; the sign may remain).
struct DecimalDigits {
  bool negative = false;
  int exponent = 0;
  std::string digits;
  bool IsZero() const { return digits.empty(); }
};

// The exact 18-digit rendering of a finite value.
DecimalDigits ToDecimalDigits(long double value);

// Keeps `keep` leading digits, rounding half away from zero; a negative
// `keep` leaves zero.
void RoundDecimalDigits(DecimalDigits& d, long keep);

// Digit i of the digit string, '0' outside it.
char DecimalDigitAt(const DecimalDigits& d, long i);

// "ddd,ddd.dd" without sign: the integer digits (at least "0") grouped by
// `thousand_sep` unless it is '\0', then `decimals` digits after
// `decimal_sep`.
std::string FixedDigits(const DecimalDigits& d, int decimals, char decimal_sep, char thousand_sep);

}  // namespace zet
