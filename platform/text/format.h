// Format: the printf-like formatter of message texts.
//
// A format text is copied byte for byte except for format specifiers:
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//
// index, width and precision are decimal numbers or "*", which takes the
// value from the next argument (an integer). An index selects the argument of
// this specifier; specifiers without one continue after the previously used
// argument. "-" left-justifies within width; padding is always with blanks
// (there is no "0" flag: "%05d" pads with blanks, "%.5d" with zeros).
//
//   d  signed decimal; precision = minimum number of digits (zero-padded)
//   u  unsigned decimal; a negative argument counts modulo 2^32 (int-sized
//      arguments) or 2^64 (64-bit arguments)
//   x  hexadecimal, lower-case digits (X: upper-case); precision as for d
//   e  scientific "-d.ddd...E+ddd"; precision = digits in total (default 15)
//   f  fixed "-ddd.ddd"; precision = digits after the point (default 2)
//   g  shortest of fixed and scientific; precision = significant digits
//      (default 15); trailing zeros dropped; scientific when the value has
//      more integer digits than the precision or is below 0.00001
//   n  as f, with thousands separators
//   m  money, after the style's currency settings; precision defaults to the
//      style's currency decimals
//   s  text; precision = maximum number of characters
//   %% a percent sign
//
// Type letters other than x/X are case-insensitive. Floating values are
// rendered from 18 significant digits (the precision of the 80-bit extended
// type), rounded half away from zero to the requested digits; NaN and the
// infinities print as "NAN", "INF" and "-INF". Number text never depends on
// the process locale: separators come from a FormatNumberStyle, by default
// the invariant one ("." and ",").
//
// The result is single-byte text (Windows-1252, like zet::AnsiString).
// Narrow string arguments are copied as they are; UTF-16 arguments are
// converted to Windows-1252, characters that have no byte becoming "?".
//
// A specifier that is malformed, lacks its argument, or does not fit the
// argument's type raises EFormatError, which callers may turn into a
// fallback text of their own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zet {

// A format text does not match its arguments, or is malformed.
class EFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Separators and currency layout used by the number conversions. The
// defaults are the invariant settings; a caller with the user's locale
// settings copies them in here.
struct FormatNumberStyle {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';        // '\0' means none
  AnsiString CurrencyString = "\xA4";  // the generic currency sign in 1252
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t CurrencyFormat = 0;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
  // 14 "($ 1)", 15 "(1 $)"
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
};

// One argument of Format. It refers to string arguments without copying
// them, so a FormatArg must not outlive the expression that made it (as in
// Format("%s", {name})).
class FormatArg {
 public:
  enum class Kind : uint8_t {
    kInt32,       // int-sized or smaller signed integer (%u/%x wrap at 2^32)
    kInt64,       // 64-bit signed integer
    kUInt32,      // int-sized or smaller unsigned integer
    kUInt64,      // 64-bit unsigned integer
    kFloat,       // any floating type, held as long double
    kString,      // single-byte text
    kWideString,  // UTF-16 text
    kChar,        // one single-byte character
    kWideChar,    // one UTF-16 code unit
  };

  FormatArg(signed char v) : kind_(Kind::kInt32) { i_ = v; }
  FormatArg(short v) : kind_(Kind::kInt32) { i_ = v; }
  FormatArg(int v) : kind_(Kind::kInt32) { i_ = v; }
  FormatArg(long v) : kind_(sizeof(long) == 4 ? Kind::kInt32 : Kind::kInt64) { i_ = v; }
  FormatArg(long long v) : kind_(Kind::kInt64) { i_ = v; }
  FormatArg(unsigned char v) : kind_(Kind::kUInt32) { u_ = v; }
  FormatArg(unsigned short v) : kind_(Kind::kUInt32) { u_ = v; }
  FormatArg(unsigned v) : kind_(Kind::kUInt32) { u_ = v; }
  FormatArg(unsigned long v)
      : kind_(sizeof(unsigned long) == 4 ? Kind::kUInt32 : Kind::kUInt64) { u_ = v; }
  FormatArg(unsigned long long v) : kind_(Kind::kUInt64) { u_ = v; }
  FormatArg(float v) : kind_(Kind::kFloat) { f_ = v; }
  FormatArg(double v) : kind_(Kind::kFloat) { f_ = v; }
  FormatArg(long double v) : kind_(Kind::kFloat) { f_ = v; }
  FormatArg(char v) : kind_(Kind::kChar) { c_ = v; }
  FormatArg(char16_t v) : kind_(Kind::kWideChar) { wc_ = v; }
  FormatArg(const char* v) : kind_(Kind::kString), s_(v ? std::string_view(v) : std::string_view()) {}
  FormatArg(std::string_view v) : kind_(Kind::kString), s_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kString), s_(v) {}
  FormatArg(const char16_t* v)
      : kind_(Kind::kWideString), ws_(v ? std::u16string_view(v) : std::u16string_view()) {}
  FormatArg(std::u16string_view v) : kind_(Kind::kWideString), ws_(v) {}
  FormatArg(const std::u16string& v) : kind_(Kind::kWideString), ws_(v) {}
  // A bool or a pointer would silently become a number: refuse them.
  FormatArg(bool) = delete;
  FormatArg(std::nullptr_t) = delete;
  FormatArg(const void*) = delete;

  Kind kind() const { return kind_; }
  int64_t AsInt64() const { return i_; }
  uint64_t AsUInt64() const { return u_; }
  long double AsFloat() const { return f_; }
  char AsChar() const { return c_; }
  char16_t AsWideChar() const { return wc_; }
  std::string_view AsString() const { return s_; }
  std::u16string_view AsWideString() const { return ws_; }

 private:
  Kind kind_;
  union {
    int64_t i_ = 0;
    uint64_t u_;
    long double f_;
    char c_;
    char16_t wc_;
  };
  std::string_view s_;
  std::u16string_view ws_;
};

// Formats `format` with `args`. Raises EFormatError on a mismatch.
AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args);
AnsiString Format(std::string_view format, std::span<const FormatArg> args);
AnsiString Format(std::string_view format, std::span<const FormatArg> args,
                  const FormatNumberStyle& style);

}  // namespace zet
