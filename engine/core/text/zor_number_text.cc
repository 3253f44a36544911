// Integers read through the shared reader with the engine's two additions.
// Floating text keeps its own reader: it reads into the extended type and
// takes a number too small for it as zero, where the shared reader gives a
// double and refuses an underflow; its grammar is checked by hand and the
// digits handed to std::from_chars in the "C" form, so no locale is ever
// consulted. FloatToStr writes through the shared Format's "%g", which keeps
// small numbers in fixed form down to 0.00001 (where the shared FloatToStr
// writes "1E-5"), as the text of converted values always has.
#include "engine/core/text/zor_number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "platform/text/format.h"
#include "platform/text/number_text.h"

namespace zor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The engine's integer grammar on the shared reader (platform/text/
// number_text.h). Two things are the engine's own and kept, since SQL text
// and the engine's tests rely on them: blanks may also trail the number
// (tabs may not stand anywhere), and a signed hexadecimal number is the
// width's bit pattern negated in two's complement, so "-$FFFFFFFF" is 1 in
// 32 bits.
template <class T>
bool TryStrToSigned(std::string_view text, T& value) {
  using U = std::make_unsigned_t<T>;
  const std::string_view s = TrimBlanks(text);
  if (!s.empty() && s.front() == '\t') return false;
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const bool hex = !body.empty() && (body.front() == '$' || (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')));
  int64_t v = 0;
  if (!hex) {
    if (!zet::TryStrToInt64(s, v)) return false;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    value = static_cast<T>(v);
    return true;
  }
  // Unsigned hexadecimal text reads as its full 64-bit pattern.
  if (!zet::TryStrToInt64(body, v)) return false;
  const uint64_t magnitude = static_cast<uint64_t>(v);
  if (magnitude > std::numeric_limits<U>::max()) return false;
  const U bits = static_cast<U>(negative ? U(0) - static_cast<U>(magnitude) : static_cast<U>(magnitude));
  value = static_cast<T>(bits);
  return true;
}

// Checks the floating grammar with `separator` and rewrites the number into
// the plain "C" form for from_chars. `magnitude10` receives the decimal
// exponent of the first significant digit (for telling overflow from
// underflow).
bool NormaliseFloat(std::string_view text, char separator, std::string& out, bool& negative, long& magnitude10) {
  std::string_view s = TrimBlanks(text);
  negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  out.clear();
  size_t i = 0;
  long integer_digits = 0;
  long first_significant = 0;  // position relative to the separator
  bool seen_significant = false;
  bool any_digit = false;
  while (i < s.size() && IsDigit(s[i])) {
    out.push_back(s[i]);
    if (s[i] != '0' && !seen_significant) {
      seen_significant = true;
      first_significant = integer_digits;
    }
    ++integer_digits;
    any_digit = true;
    ++i;
  }
  if (i < s.size() && s[i] == separator) {
    out.push_back('.');
    ++i;
    long fraction_digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      out.push_back(s[i]);
      if (s[i] != '0' && !seen_significant) {
        seen_significant = true;
        first_significant = integer_digits + fraction_digits;
      }
      ++fraction_digits;
      any_digit = true;
      ++i;
    }
  }
  if (!any_digit) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    if (i == s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
    out += 'e';
    out += std::to_string(exponent);
  }
  if (i != s.size()) return false;
  magnitude10 = seen_significant ? integer_digits - first_significant + exponent : LONG_MIN / 2;
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) { return TryStrToSigned(text, value); }

bool TryStrToInt64(std::string_view text, int64_t& value) { return TryStrToSigned(text, value); }

bool TryTextToFloat(std::string_view text, long double& value, char decimal_separator) {
  std::string plain;
  bool negative = false;
  long magnitude10 = 0;
  if (!NormaliseFloat(text, decimal_separator, plain, negative, magnitude10)) return false;
  long double v = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::general);
  if (end != plain.data() + plain.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    if (magnitude10 > 0) return false;  // overflow
    v = 0;                               // underflow: too small to hold
  } else if (ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

zet::AnsiString FloatToStr(long double value, const zet::FormatSettings& settings) {
  zet::FormatNumberStyle style;
  style.DecimalSeparator = settings.DecimalSeparator;
  style.ThousandSeparator = settings.ThousandSeparator;
  const zet::FormatArg arg(value);
  return zet::Format("%g", std::span<const zet::FormatArg>(&arg, 1), style);
}

bool RoundToCurrency(long double value, double& rounded) {
  if (!std::isfinite(value)) return false;
  const long double scaled = std::nearbyint(value * 10000.0L);
  // The currency range is that of a 64-bit count of ten-thousandths.
  if (!(std::fabs(scaled) < 9223372036854775808.0L)) return false;
  // Both steps in double: the count converts exactly below 2^53, and one
  // correctly rounded division gives the double nearest the decimal.
  rounded = static_cast<double>(static_cast<int64_t>(scaled)) / 10000.0;
  return true;
}

bool TryCurrencyToStr(double value, zet::AnsiString& text, const zet::FormatSettings& settings) {
  if (!std::isfinite(value)) return false;
  const long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
  if (!(std::fabs(scaled) < 9223372036854775808.0L)) return false;
  const int64_t units = static_cast<int64_t>(scaled);
  const uint64_t magnitude = units < 0 ? uint64_t{0} - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  text.clear();
  if (units < 0) text.push_back('-');
  text += std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) {
    text.push_back(settings.DecimalSeparator);
    text += fraction;
  }
  return true;
}

bool TryStrToCurr(std::string_view text, double& value, const zet::FormatSettings& settings) {
  long double v = 0;
  if (!TryTextToFloat(text, v, settings.DecimalSeparator)) return false;
  return RoundToCurrency(v, value);
}

}  // namespace zor
