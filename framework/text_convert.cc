#include "framework/text_convert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "framework/text_tokens.h"
#include "platform/text/codepage.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace zetfw {

namespace {

// The outcome of one strict conversion: the value, and the position (from
// 1) of the character that stopped it, 0 when the whole text was read.
template <typename T>
struct Scan {
  T value{};
  size_t error_at = 0;
};

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Integer conversion over a range of `bits` bits.
// Hexadecimal numbers may use all bits (so "$FFFFFFFF" is -1 in 32 bits);
// decimal numbers must fit the signed range.
Scan<int64_t> ScanInteger(std::u16string_view s, int bits) {
  Scan<int64_t> scan;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i == s.size()) {
    scan.error_at = i + 1;
    return scan;
  }
  bool negative = false, hex = false;
  switch (s[i]) {
    case u'$':
    case u'x':
    case u'X':
      hex = true;
      ++i;
      break;
    case u'0':
      if (i + 1 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
      }
      break;
    case u'-':
      negative = true;
      ++i;
      break;
    case u'+':
      ++i;
      break;
    default:
      break;
  }
  const uint64_t unsigned_max = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  const uint64_t signed_max = unsigned_max >> 1;  // 2^(bits-1) - 1
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (hex) {
      int d = HexDigit(s[i]);
      if (d < 0 || magnitude > (unsigned_max >> 4)) break;
      magnitude = magnitude * 16 + static_cast<uint64_t>(d);
    } else {
      if (s[i] < u'0' || s[i] > u'9') break;
      uint64_t d = static_cast<uint64_t>(s[i] - u'0');
      uint64_t limit = negative ? signed_max + 1 : signed_max;
      if (magnitude > (limit - d) / 10) break;
      magnitude = magnitude * 10 + d;
    }
  }
  if (i < s.size()) scan.error_at = i + 1;
  if (hex) {
    // Two's complement within the range: "$FFFFFFFF" is -1 in 32 bits.
    uint64_t wrapped = magnitude & unsigned_max;
    if (bits < 64 && wrapped > signed_max) {
      scan.value = static_cast<int64_t>(wrapped) - static_cast<int64_t>(unsigned_max) - 1;
    } else {
      scan.value = static_cast<int64_t>(wrapped);
    }
  } else if (negative) {
    scan.value = magnitude == signed_max + 1 ? -static_cast<int64_t>(signed_max) - 1
                                              : -static_cast<int64_t>(magnitude);
  } else {
    scan.value = static_cast<int64_t>(magnitude);
  }
  return scan;
}

// Floating conversion with "." as the decimal point:
// blanks, a sign, digits with an optional fraction, an optional exponent.
Scan<long double> ScanFloat(std::u16string_view s) {
  Scan<long double> scan;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  std::string ascii;  // the accepted number without blanks, for from_chars
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') ascii += '-';
    ++i;
  }
  size_t digits = 0;
  auto take_digits = [&] {
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      ascii += static_cast<char>(s[i]);
      ++i;
      ++digits;
    }
  };
  take_digits();
  if (i < s.size() && s[i] == u'.') {
    ascii += '.';
    ++i;
    take_digits();
  }
  if (digits == 0) {
    scan.error_at = i + 1;
    return scan;
  }
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exponent += static_cast<char>(s[j++]);
    size_t first = j;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') exponent += static_cast<char>(s[j++]);
    if (j > first) {
      ascii += exponent;
      i = j;
    }
  }
  if (i < s.size()) scan.error_at = i + 1;
  if (!ascii.empty() && ascii.back() == '.') ascii.pop_back();
  long double value = 0;
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; the conversion overflows to
    // infinity and underflows to zero, as settings files written before
    // expect.
    bool tiny = ascii.find("e-") != std::string::npos;
    value = tiny ? 0.0L : std::numeric_limits<long double>::infinity();
    if (ascii.front() == '-') value = -value;
  } else if (ec != std::errc()) {
    value = 0;
  }
  scan.value = value;
  return scan;
}

// Converts, and on a failure after the first character converts the text
// before that character once more. A failure at the first character, or a
// second failure, gives 0.
template <typename T, typename Convert>
T Tolerant(std::u16string_view text, Convert convert) {
  auto scan = convert(text);
  if (scan.error_at == 0) return scan.value;
  if (scan.error_at <= 1) return T{};
  scan = convert(text.substr(0, scan.error_at - 1));
  return scan.error_at == 0 ? scan.value : T{};
}

long double FloatFromCleaned(WideString s, bool drop_blanks) {
  if (s.find(u'.') == WideString::npos) ReplaceAllIn(s, u",", u".");
  WideString cleaned;
  cleaned.reserve(s.size());
  for (char16_t c : s) {
    if (c == u',' || c == u'\'' || (drop_blanks && c == u' ')) continue;
    cleaned += c;
  }
  return Tolerant<long double>(cleaned, ScanFloat);
}

}  // namespace

WideString IntStr(int64_t value) { return zet::AnsiToWide(zet::IntToStr(value)); }

int32_t StrInt(std::u16string_view text) {
  return static_cast<int32_t>(
      Tolerant<int64_t>(text, [](std::u16string_view s) { return ScanInteger(s, 32); }));
}

int64_t StrInt64(std::u16string_view text) {
  return Tolerant<int64_t>(text, [](std::u16string_view s) { return ScanInteger(s, 64); });
}

long double StrFloat(std::u16string_view text) {
  return FloatFromCleaned(WideString(text), /*drop_blanks=*/true);
}

long double StrFloatLocal(std::u16string_view text) {
  WideString s(text);
  char16_t local = zet::Cp1252ToWideChar(
      static_cast<unsigned char>(zet::GetFormatSettings()->DecimalSeparator));
  for (char16_t& c : s) {
    if (c == local) c = u'.';
  }
  return FloatFromCleaned(std::move(s), /*drop_blanks=*/false);
}

WideString FloatFmt(long double value) {
  if (std::isnan(value)) return u"0.00";
  zet::AnsiString text = zet::Format("%.2f", {value});
  if (text == "-0.00") text = "0.00";
  return zet::AnsiToWide(text);
}

WideString FloatText(std::u16string_view text) { return FloatFmt(StrFloat(text)); }

bool StrBool(std::u16string_view text) {
  if (text.empty() || text == u"0") return false;
  WideString lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return InList(lower, kYesWords) || StrInt(lower) != 0;
}

WideString BoolStr(bool value, std::u16string_view words) {
  if (words.empty()) words = u"1,0";
  return GetTok(words, {}, value ? 1 : 2);
}

}  // namespace zetfw
