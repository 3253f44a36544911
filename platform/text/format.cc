// Format: one pass over the format text. Each specifier is parsed into
// (index, left-justify, width, precision, type), its argument is checked
// against the type and rendered, then padded to the width.
//
// Floating values go through the decimal form of decimal_digits.h, rounded
// half away from zero on the decimal digits to what the conversion asks for.
#include "platform/text/format.h"

#include "platform/text/codepage.h"
#include "platform/text/decimal_digits.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>

namespace zet {
namespace {

// Width and precision beyond this are refused instead of being honoured with
// a huge allocation.
constexpr int kMaxFieldSize = 1 << 20;

[[noreturn]] void InvalidFormat(std::string_view spec) {
  throw EFormatError("Format '" + std::string(spec) + "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(std::string_view spec) {
  throw EFormatError("No argument for format '" + std::string(spec) + "'");
}

// --- Integers ---------------------------------------------------------------

std::string IntegerText(bool negative, uint64_t magnitude, int base, bool upper, int precision) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  std::string digits(buf, res.ptr);
  if (upper) {
    for (char& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  std::string out;
  if (negative) out.push_back('-');
  if (precision > static_cast<int>(digits.size())) out.append(precision - digits.size(), '0');
  out += digits;
  return out;
}

bool IsInteger(const FormatArg& a) {
  using K = FormatArg::Kind;
  return a.kind() == K::kInt32 || a.kind() == K::kInt64 || a.kind() == K::kUInt32 ||
         a.kind() == K::kUInt64;
}

// --- Floating values --------------------------------------------------------

using Decimal = DecimalDigits;

// The decimal form of a finite v with at most `precision` significant digits
// and at most `decimals` digits after the point; zero has no sign.
Decimal ToDecimal(long double v, int precision, long decimals) {
  Decimal d = ToDecimalDigits(v);
  if (!d.IsZero()) RoundDecimalDigits(d, std::min<long>(precision, d.exponent + decimals));
  if (d.IsZero()) d.negative = false;
  return d;
}

// Scientific form of %e: exactly `precision` digits, exponent with a sign
// and at least three digits. Without sign.
std::string ExponentText(const Decimal& d, int precision, char decimal_sep) {
  std::string out;
  out.push_back(d.digits.empty() ? '0' : d.digits[0]);
  if (precision > 1) {
    out.push_back(decimal_sep);
    for (int i = 1; i < precision; ++i) out.push_back(DecimalDigitAt(d, i));
  }
  int exp = d.digits.empty() ? 0 : d.exponent - 1;
  out.push_back('E');
  out.push_back(exp < 0 ? '-' : '+');
  std::string e = std::to_string(exp < 0 ? -exp : exp);
  if (e.size() < 3) out.append(3 - e.size(), '0');
  out += e;
  return out;
}

// General form of %g: the significant digits only, fixed unless the value
// has more integer digits than `precision` or is below 0.00001. Without sign.
std::string GeneralText(const Decimal& d, int precision, char decimal_sep) {
  if (d.digits.empty()) return "0";
  const long n = static_cast<long>(d.digits.size());
  std::string out;
  if (d.exponent > precision || d.exponent < -4) {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back(decimal_sep);
      out.append(d.digits, 1);
    }
    int exp = d.exponent - 1;
    out.push_back('E');
    if (exp < 0) out.push_back('-');
    out += std::to_string(exp < 0 ? -exp : exp);
    return out;
  }
  if (d.exponent <= 0) {
    out = "0";
    out.push_back(decimal_sep);
    out.append(-d.exponent, '0');
    out += d.digits;
    return out;
  }
  for (long i = 0; i < d.exponent; ++i) out.push_back(DecimalDigitAt(d, i));
  if (n > d.exponent) {
    out.push_back(decimal_sep);
    out.append(d.digits, d.exponent);
  }
  return out;
}

// Renders one floating conversion (type is lower-case e, f, g, n or m); a
// negative precision means none was given.
std::string FloatText(long double v, char type, int precision, const FormatNumberStyle& st) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  const char sep = st.DecimalSeparator;
  std::string body;
  bool negative = false;
  switch (type) {
    case 'e': {
      int p = std::clamp(precision < 0 ? 15 : precision, 1, kExtendedDigits);
      Decimal d = ToDecimal(v, p, LONG_MAX / 2);
      negative = d.negative;
      body = ExponentText(d, p, sep);
      break;
    }
    case 'g': {
      int p = std::clamp(precision < 0 ? 15 : precision, 1, kExtendedDigits);
      Decimal d = ToDecimal(v, p, LONG_MAX / 2);
      negative = d.negative;
      body = GeneralText(d, p, sep);
      break;
    }
    default: {  // f, n, m
      int decimals = precision >= 0 ? precision : type == 'm' ? st.CurrencyDecimals : 2;
      decimals = std::clamp(decimals, 0, kExtendedDigits);
      Decimal d = ToDecimal(v, kExtendedDigits, decimals);
      negative = d.negative;
      if (d.exponent > kExtendedDigits) {
        // More integer digits than the extended type holds: the fixed form
        // would invent digits, so the general form is used instead.
        body = GeneralText(d, kExtendedDigits, sep);
      } else {
        body = FixedDigits(d, decimals, sep, type == 'f' ? '\0' : st.ThousandSeparator);
      }
      break;
    }
  }
  if (type == 'm') return PlaceCurrency(negative, body, st.CurrencyString, st.CurrencyFormat, st.NegCurrFormat);
  return negative ? "-" + body : body;
}

void AppendPadded(std::string& out, std::string_view text, int width, bool left) {
  size_t pad = width > static_cast<int>(text.size()) ? width - text.size() : 0;
  if (!left) out.append(pad, ' ');
  out += text;
  if (left) out.append(pad, ' ');
}

}  // namespace

AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), FormatNumberStyle());
}

AnsiString Format(std::string_view format, std::span<const FormatArg> args) {
  return Format(format, args, FormatNumberStyle());
}

AnsiString Format(std::string_view format, std::span<const FormatArg> args,
                  const FormatNumberStyle& style) {
  using K = FormatArg::Kind;
  AnsiString out;
  out.reserve(format.size() + 16 * args.size());
  const size_t n = format.size();
  size_t i = 0;
  size_t next_arg = 0;

  while (i < n) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    const size_t start = pct;
    i = pct + 1;
    if (i < n && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // The specifier text for error messages: up to and including the type
    // letter, or to the end when it is cut short.
    auto spec = [&]() { return format.substr(start, std::min(i + 1, n) - start); };

    // A number or "*" (taken from the next argument).
    auto read_number = [&](std::optional<int>& value) {
      if (i < n && format[i] == '*') {
        if (next_arg >= args.size()) MissingArgument(spec());
        const FormatArg& a = args[next_arg++];
        if (!IsInteger(a)) InvalidFormat(spec());
        bool is_signed = a.kind() == K::kInt32 || a.kind() == K::kInt64;
        if (is_signed ? (a.AsInt64() < -kMaxFieldSize || a.AsInt64() > kMaxFieldSize)
                      : a.AsUInt64() > static_cast<uint64_t>(kMaxFieldSize)) {
          InvalidFormat(spec());
        }
        value = is_signed ? static_cast<int>(a.AsInt64()) : static_cast<int>(a.AsUInt64());
        ++i;
        return;
      }
      if (i < n && format[i] >= '0' && format[i] <= '9') {
        long v = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
          v = v * 10 + (format[i] - '0');
          if (v > kMaxFieldSize) InvalidFormat(spec());
          ++i;
        }
        value = static_cast<int>(v);
      }
    };

    std::optional<int> number;
    read_number(number);
    if (number && i < n && format[i] == ':') {
      if (*number < 0) InvalidFormat(spec());
      next_arg = static_cast<size_t>(*number);
      ++i;
      number.reset();
    }
    bool left = false;
    if (!number && i < n && format[i] == '-') {
      left = true;
      ++i;
    }
    if (!number) read_number(number);
    int width = number.value_or(0);
    if (width < 0) {  // a negative "*" width left-justifies
      left = true;
      width = -width;
    }
    int precision = -1;  // none given; a negative "*" precision counts as none
    if (i < n && format[i] == '.') {
      ++i;
      std::optional<int> given;
      read_number(given);
      precision = std::max(given.value_or(0), -1);
    }
    if (i >= n) InvalidFormat(spec());
    const char type = format[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
    if (std::string_view("duxefgnms").find(lower) == std::string_view::npos) InvalidFormat(spec());
    if (next_arg >= args.size()) MissingArgument(spec());
    const FormatArg& arg = args[next_arg++];

    std::string text;
    switch (lower) {
      case 'd': {
        if (!IsInteger(arg)) InvalidFormat(spec());
        if (arg.kind() == K::kInt32 || arg.kind() == K::kInt64) {
          int64_t v = arg.AsInt64();
          uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          text = IntegerText(v < 0, mag, 10, false, std::max(precision, 0));
        } else {
          text = IntegerText(false, arg.AsUInt64(), 10, false, std::max(precision, 0));
        }
        break;
      }
      case 'u':
      case 'x': {
        if (!IsInteger(arg)) InvalidFormat(spec());
        uint64_t v = 0;
        switch (arg.kind()) {
          case K::kInt32: v = static_cast<uint32_t>(static_cast<int32_t>(arg.AsInt64())); break;
          case K::kInt64: v = static_cast<uint64_t>(arg.AsInt64()); break;
          default: v = arg.AsUInt64(); break;
        }
        text = IntegerText(false, v, lower == 'x' ? 16 : 10, type == 'X', std::max(precision, 0));
        break;
      }
      case 's': {
        switch (arg.kind()) {
          case K::kString: text = std::string(arg.AsString()); break;
          case K::kWideString: text = WideToAnsi(arg.AsWideString()); break;
          case K::kChar: text = std::string(1, arg.AsChar()); break;
          case K::kWideChar: {
            const char16_t wc = arg.AsWideChar();
            text = WideToAnsi(std::u16string_view(&wc, 1));
            break;
          }
          default: InvalidFormat(spec());
        }
        if (precision >= 0 && precision < static_cast<int>(text.size())) text.resize(precision);
        break;
      }
      default: {  // e f g n m
        if (arg.kind() != K::kFloat) InvalidFormat(spec());
        text = FloatText(arg.AsFloat(), lower, precision, style);
        break;
      }
    }
    AppendPadded(out, text, width, left);
    ++i;
  }
  return out;
}

}  // namespace zet
