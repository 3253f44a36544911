// Decimal digits from std::to_chars's exact scientific rendering.
#include "platform/text/decimal_digits.h"

#include <charconv>
#include <cmath>

namespace zet {
namespace {

// Turns a floating value into a digit string with a decimal exponent, rounds that string in place
// and lays it out as fixed text, so rounding works on decimal digits and not on binary fractions.
// Conversion and rounding finish by stripping trailing zeros, which keeps zero in the one form of
// no digits and exponent 0.
void StripTrailingZeros(DecimalDigits& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

}  // namespace

DecimalDigits ToDecimalDigits(long double value) {
  DecimalDigits d;
  d.negative = std::signbit(value);
  const long double a = std::fabs(value);
  if (a == 0) return d;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kExtendedDigits - 1);
  const std::string_view s(buf, static_cast<size_t>(res.ptr - buf));  // "d.ddddde+x"
  const size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') d.digits.push_back(s[i]);
  }
  int exp10 = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  // Scientific text has one digit before the point and this form has none: 12.5 is rendered with
  // e+01 and becomes digits 125, exponent 2.
  d.exponent = exp10 + 1;
  StripTrailingZeros(d);
  return d;
}

void RoundDecimalDigits(DecimalDigits& d, long keep) {
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  if (static_cast<long>(d.digits.size()) <= keep) return;
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    long i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      // The carry ran off the front: 99.6 kept to two digits turns 99 into 00, then 100 with
      // exponent 3, stripped to a single 1.
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  StripTrailingZeros(d);
}

char DecimalDigitAt(const DecimalDigits& d, long i) {
  return i >= 0 && i < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

std::string FixedDigits(const DecimalDigits& d, int decimals, char decimal_sep, char thousand_sep) {
  std::string integer;
  for (long i = 0; i < d.exponent; ++i) integer.push_back(DecimalDigitAt(d, i));
  if (integer.empty()) integer.push_back('0');
  std::string out;
  const size_t n = integer.size();
  for (size_t i = 0; i < n; ++i) {
    // With n - i digits still to come, 1234567 breaks before the 2 and the 5.
    if (thousand_sep != '\0' && i > 0 && (n - i) % 3 == 0) out.push_back(thousand_sep);
    out.push_back(integer[i]);
  }
  if (decimals > 0) {
    out.push_back(decimal_sep);
    for (int i = 0; i < decimals; ++i) out.push_back(DecimalDigitAt(d, d.exponent + i));
  }
  return out;
}

}  // namespace zet
