// Number text. Every floating conversion goes through DecimalDigits
// (decimal_digits.h), rounded to the significant digits or decimals the
// format asks for. Readers validate the text character by character and
// only then hand a normalised copy to std::from_chars, so no locale, no
// "inf"/"nan" spelling and no hexadecimal float sneaks in.
#include "platform/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/decimal_digits.h"

namespace zet {
namespace {

// Upper limit for the digit counts callers and formats ask for. FormatSection also gives up its
// pattern when a value has more integer digits than this.
constexpr int kMaxDigits = kExtendedDigits;
using Decimal = DecimalDigits;

// Rounding can carry into a new leading digit and raise d.exponent (999.9 to three digits becomes
// 1000, exponent 3 to 4), so callers round first and read the exponent afterwards.
void RoundSignificant(Decimal& d, int precision) { RoundDecimalDigits(d, precision); }

// d.exponent counts the digits before the decimal point, so exponent plus decimals is the number
// of significant digits to keep: 12.345 has exponent 2, and two decimals keep four digits. For
// small values the count can be zero or negative, as with 0.0004 (exponent -3) at two decimals.
void RoundDecimals(Decimal& d, int decimals) {
  if (d.IsZero()) return;
  RoundDecimalDigits(d, d.exponent + decimals);
}

// Gives an empty string for magnitudes below 1, where the exponent is zero or negative. Callers
// that want a leading "0" add it themselves.
std::string IntegerDigits(const Decimal& d) {
  std::string s;
  for (int i = 0; i < d.exponent; ++i) s.push_back(DecimalDigitAt(d, i));
  return s;
}

// Digit positions count from the first significant digit, so the fraction starts at position
// d.exponent. For 0.05 that is -1, a position before the first stored digit, which stands for the
// zero after the point.
std::string FractionDigits(const Decimal& d, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(DecimalDigitAt(d, d.exponent + i));
  return s;
}

// The sign is kept apart from the zero padding, so -5 with two digits becomes "-05". min_digits
// only widens: longer exponents are written in full.
std::string ExponentText(int exponent, int min_digits, bool always_sign) {
  std::string s;
  if (exponent < 0) {
    s.push_back('-');
  } else if (always_sign) {
    s.push_back('+');
  }
  std::string num = std::to_string(exponent < 0 ? -static_cast<long>(exponent) : exponent);
  while (static_cast<int>(num.size()) < min_digits) num.insert(num.begin(), '0');
  return s + num;
}

// Plain notation is used while the rounded exponent lies between -3 and precision, and "E"
// notation outside that. So 0.0001234 (exponent -3) stays plain, while 0.00001234 (exponent -4)
// becomes "1.234E-5". d is taken by value because rounding changes it.
std::string GeneralText(Decimal d, int precision, int exp_digits, char decimal_sep) {
  RoundSignificant(d, precision);
  // Tested after rounding and before the sign is written, so negative zero prints as "0".
  if (d.IsZero()) return "0";
  std::string s = d.negative ? "-" : "";
  if (d.exponent > precision || d.exponent < -3) {
    s.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      s.push_back(decimal_sep);
      s.append(d.digits, 1, std::string::npos);
    }
    s.push_back('E');
    // The stored exponent places the point before the first digit, but the text puts it after that
    // digit, hence the minus one.
    s += ExponentText(d.exponent - 1, exp_digits, false);
    return s;
  }
  // Below 1, -exponent zeros stand between the separator and the first significant digit: 0.05 has
  // exponent -1 and gives "0.05".
  if (d.exponent <= 0) {
    s += "0";
    s.push_back(decimal_sep);
    s.append(static_cast<size_t>(-d.exponent), '0');
    s += d.digits;
    return s;
  }
  s += IntegerDigits(d);
  // Digits left over after the integer part form the fraction. Without any, no separator is
  // written.
  if (static_cast<int>(d.digits.size()) > d.exponent) {
    s.push_back(decimal_sep);
    s.append(d.digits, static_cast<size_t>(d.exponent), std::string::npos);
  }
  return s;
}

// Unlike GeneralText, this writes exactly precision mantissa digits, trailing zeros included, and
// gives the exponent a sign even when it is positive: 1500 with precision 4 and two exponent
// digits is "1.500E+03".
std::string ExponentFormText(Decimal d, int precision, int exp_digits, char decimal_sep) {
  RoundSignificant(d, precision);
  std::string s = d.negative && !d.IsZero() ? "-" : "";
  s.push_back(DecimalDigitAt(d, 0));
  if (precision > 1) {
    s.push_back(decimal_sep);
    for (int i = 1; i < precision; ++i) s.push_back(DecimalDigitAt(d, i));
  }
  s.push_back('E');
  s += ExponentText(d.IsZero() ? 0 : d.exponent - 1, exp_digits, true);
  return s;
}

// NaN has to be tested first, because it compares false with everything and would otherwise come
// out as "INF".
std::string NonFinite(long double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- FormatFloat -----------------------------------------------------------

enum class ItemKind { kZero, kHash, kPoint, kComma, kExp, kLiteral };

// One element of a parsed format section. ParseSection builds the list in text order, and
// FormatSection relies on that order to tell integer, fraction and exponent placeholders apart.
struct Item {
  ItemKind kind;
  std::string text;         // literal text
  bool exp_upper = true;    // kExp: "E" or "e"
  bool exp_plus = false;    // kExp: "E+" (always a sign) or "E-"
};

// Splits the format into sections at ";" outside quotes.
std::vector<std::string> SplitSections(std::string_view format) {
  // Starting with one empty section guarantees that sections[0] exists, even for a format such as
  // ";".
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      // Quotes are copied along with their content because ParseSection needs them to recognise
      // the literal.
      sections.back().push_back(c);
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      sections.back().push_back(c);
    } else if (c == ';') {
      // At most three sections are kept; the rest of the format after a third ";" is dropped.
      if (sections.size() == 3) break;
      sections.emplace_back();
    } else {
      sections.back().push_back(c);
    }
  }
  return sections;
}

// Neighbouring literal pieces are merged into one item, so plain characters and quoted text that
// touch end up as a single literal.
std::vector<Item> ParseSection(std::string_view s) {
  std::vector<Item> items;
  auto literal = [&](std::string text) {
    if (!items.empty() && items.back().kind == ItemKind::kLiteral) {
      items.back().text += text;
    } else {
      items.push_back({ItemKind::kLiteral, std::move(text)});
    }
  };
  bool seen_exp = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t end = s.find(c, i + 1);
      // An unclosed quote makes the rest of the section literal. i then lands on the end of the
      // text and the loop stops.
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      literal(std::string(s.substr(i + 1, stop - i - 1)));
      i = stop;
    } else if (c == '0') {
      items.push_back({ItemKind::kZero, {}});
    } else if (c == '#') {
      items.push_back({ItemKind::kHash, {}});
    } else if (c == '.') {
      items.push_back({ItemKind::kPoint, {}});
    } else if (c == ',') {
      items.push_back({ItemKind::kComma, {}});
    } else if ((c == 'E' || c == 'e') && !seen_exp && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      // Only the first "E" or "e" directly followed by a sign becomes an exponent item. Later
      // ones, and those without a sign, are literal characters.
      Item it{ItemKind::kExp, {}};
      it.exp_upper = c == 'E';
      it.exp_plus = s[i + 1] == '+';
      items.push_back(it);
      seen_exp = true;
      ++i;
    } else {
      literal(std::string(1, c));
    }
  }
  return items;
}

// Works in three passes: it measures the placeholders, rounds the value to what they can show,
// then walks the items again to emit digits and literals. with_sign is false when the format's own
// negative section was chosen, which then shows the sign in its own way.
std::string FormatSection(const std::vector<Item>& items, long double value, bool with_sign,
                          const FormatSettings& fs) {
  // Layout of the placeholders.
  int point = -1, exp_at = -1;
  // Only the first point before the exponent separates the decimals. Later points match no output
  // branch below and print nothing.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == ItemKind::kPoint && point < 0 && exp_at < 0) point = static_cast<int>(i);
    if (items[i].kind == ItemKind::kExp) {
      exp_at = static_cast<int>(i);
      break;
    }
  }
  const int int_end = point >= 0 ? point : (exp_at >= 0 ? exp_at : static_cast<int>(items.size()));
  const int frac_end = exp_at >= 0 ? exp_at : static_cast<int>(items.size());
  int int_places = 0, min_int = 0, first_zero = -1;
  bool thousands = false;
  for (int i = 0; i < int_end; ++i) {
    const ItemKind k = items[static_cast<size_t>(i)].kind;
    if (k == ItemKind::kZero || k == ItemKind::kHash) {
      if (k == ItemKind::kZero && first_zero < 0) first_zero = int_places;
      ++int_places;
    }
    if (k == ItemKind::kComma) thousands = true;
  }
  // Every placeholder from the first "0" up to the point is mandatory: "#,##0" has four places and
  // the first zero at index 3, so at least one digit is shown, while "0##" shows at least three.
  if (first_zero >= 0) min_int = int_places - first_zero;
  int max_frac = 0, min_frac = 0;
  if (point >= 0) {
    for (int i = point + 1; i < frac_end; ++i) {
      const ItemKind k = items[static_cast<size_t>(i)].kind;
      if (k == ItemKind::kZero || k == ItemKind::kHash) {
        ++max_frac;
        // The last "0" after the point fixes the minimum number of decimals: "0.0##" shows one to
        // three.
        if (k == ItemKind::kZero) min_frac = max_frac;
      }
      if (k == ItemKind::kComma) thousands = true;
    }
  }
  int exp_min_digits = 0;
  if (exp_at >= 0) {
    for (size_t i = static_cast<size_t>(exp_at) + 1; i < items.size(); ++i) {
      // "0" and "#" count alike here, and each adds one to the minimum exponent width.
      if (items[i].kind == ItemKind::kZero || items[i].kind == ItemKind::kHash) ++exp_min_digits;
    }
  }
  if (int_places == 0 && max_frac == 0 && exp_at < 0) {
    // A section without placeholders prints its literals only.
    std::string out;
    for (const Item& it : items) {
      if (it.kind == ItemKind::kLiteral) out += it.text;
    }
    return out;
  }

  Decimal d = ToDecimalDigits(value);
  int exponent = 0;
  if (exp_at >= 0) {
    // In exponent form the mantissa fills all integer placeholders: 12345 in "00.0E+0" is rounded
    // to three digits, gets exponent 5 - 2 = 3 and prints "12.3E+3". Rounding comes first because
    // a carry would change the exponent.
    const int mantissa_int = int_places > 0 ? int_places : 1;
    RoundSignificant(d, Clamp(mantissa_int + max_frac, 1, kMaxDigits));
    if (!d.IsZero()) {
      exponent = d.exponent - mantissa_int;
      d.exponent = mantissa_int;
    }
  } else {
    // Values with too many integer digits are written as general text instead, without the
    // pattern's literals.
    if (d.exponent > kMaxDigits) return FloatToStr(value, fs);
    RoundDecimals(d, max_frac);
  }
  // For magnitudes below 1 this is empty until padded, so 0.5 prints as ".5" with "#.##" and as
  // "0.5" with "0.##".
  std::string int_digits = IntegerDigits(d);
  while (static_cast<int>(int_digits.size()) < min_int) int_digits.insert(int_digits.begin(), '0');
  std::string frac = FractionDigits(d, max_frac);
  while (static_cast<int>(frac.size()) > min_frac && frac.back() == '0') frac.pop_back();

  std::string out;
  // The sign goes before every literal of the section: -5 in "$0.00" gives "-$5.00". It is left
  // out when the value was rounded to zero.
  if (with_sign && d.negative && !d.IsZero()) out.push_back('-');
  const int n = static_cast<int>(int_digits.size());
  int place = 0;  // index of the integer placeholder being emitted
  int frac_place = 0;
  auto emit_int_digit = [&](int j) {
    out.push_back(int_digits[static_cast<size_t>(j)]);
    // A separator follows a digit when the number of integer digits still to come is a positive
    // multiple of three; in 1234567 that is after the 1 and after the 4.
    const int rest = n - 1 - j;
    if (thousands && fs.ThousandSeparator != '\0' && rest > 0 && rest % 3 == 0) out.push_back(fs.ThousandSeparator);
  };
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const Item& it = items[static_cast<size_t>(i)];
    if (i < int_end) {
      if (it.kind == ItemKind::kZero || it.kind == ItemKind::kHash) {
        if (place == 0) {
          // The first placeholder takes every digit beyond the others.
          for (int j = 0; j <= n - int_places; ++j) emit_int_digit(j);
        } else {
          // Placeholders are matched to digits from the right. With 5 in "##0", the second place
          // computes 1 - 2 = -1 and prints nothing, and the third prints digit 0. Literals between
          // places stay put, so 12345 in "000-00" gives "123-45".
          const int j = n - (int_places - place);
          if (j >= 0) emit_int_digit(j);
        }
        ++place;
      } else if (it.kind == ItemKind::kLiteral) {
        out += it.text;
      }
    } else if (i == point) {
      // The separator disappears together with the decimals: 5 in "0.##" prints "5".
      if (!frac.empty()) out.push_back(fs.DecimalSeparator);
    } else if (i < frac_end) {
      if (it.kind == ItemKind::kZero || it.kind == ItemKind::kHash) {
        if (frac_place < static_cast<int>(frac.size())) out.push_back(frac[static_cast<size_t>(frac_place)]);
        ++frac_place;
      } else if (it.kind == ItemKind::kLiteral) {
        out += it.text;
      }
    } else if (i == exp_at) {
      out.push_back(it.exp_upper ? 'E' : 'e');
      out += ExponentText(exponent, exp_min_digits, it.exp_plus);
    } else if (it.kind == ItemKind::kLiteral) {
      out += it.text;
    }
  }
  return out;
}

// Other white space, such as a line break, is not skipped and makes the readers fail.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// digits has two meanings: the minimum exponent width (0 to 4) for ffGeneral and ffExponent, and
// the number of decimals for ffFixed, ffNumber and ffCurrency.
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                            const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  precision = Clamp(precision, 1, kMaxDigits);
  const Decimal d = ToDecimalDigits(value);
  switch (format) {
    case ffGeneral:
      return GeneralText(d, precision, Clamp(digits, 0, 4), fs.DecimalSeparator);
    case ffExponent:
      return ExponentFormText(d, precision, Clamp(digits, 0, 4), fs.DecimalSeparator);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = Clamp(digits, 0, kMaxDigits);
      Decimal r = d;
      // The significant digits are limited before the decimals: 1234.567 with precision 5 is
      // already 1234.6 when digits is applied.
      RoundSignificant(r, precision);
      // When the integer part needs more digits than precision allows, the result switches to "E"
      // notation: 123456 with precision 3 gives "1.23E5". This also applies to ffCurrency, which
      // then carries no currency text.
      if (r.exponent > precision) return GeneralText(d, precision, 0, fs.DecimalSeparator);
      RoundDecimals(r, digits);
      const char sep = format == ffFixed ? '\0' : fs.ThousandSeparator;
      const std::string mag = FixedDigits(r, digits, fs.DecimalSeparator, sep);
      // Decided after rounding, so -0.001 with two decimals is not shown as negative.
      const bool negative = r.negative && !r.IsZero();
      if (format == ffCurrency) {
        return PlaceCurrency(negative, mag, fs.CurrencyString, fs.CurrencyFormat, fs.NegCurrFormat);
      }
      return negative ? "-" + mag : mag;
    }
  }
  return GeneralText(d, precision, 0, fs.DecimalSeparator);
}

AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
  // The temporary snapshot lives until the full call has returned, so the reference stays valid
  // even if another thread replaces the settings meanwhile.
  return FloatToStrF(value, format, precision, digits, *GetFormatSettings());
}

// Fifteen significant digits are what a double carries reliably in decimal, so 0.1 prints as
// "0.1". From 1E15 upwards the text switches to exponent form.
AnsiString FloatToStr(long double value, const FormatSettings& fs) {
  return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

AnsiString FloatToStr(long double value) { return FloatToStr(value, *GetFormatSettings()); }

// The section is chosen from the unrounded value: -0.001 uses the negative section even if its
// pattern rounds to zero. An empty second or third section falls back to the first.
AnsiString FormatFloat(std::string_view format, long double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (format.empty()) return FloatToStr(value, fs);
  const std::vector<std::string> sections = SplitSections(format);
  size_t section = 0;
  bool with_sign = true;
  if (value == 0) {
    if (sections.size() >= 3 && !sections[2].empty()) section = 2;
  } else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = 1;
    // The negative section must show the sign itself: -5 in "0;(0)" gives "(5)". In the fallback
    // to the first section with_sign stays true.
    with_sign = false;
  }
  return FormatSection(ParseSection(sections[section]), value, with_sign, fs);
}

AnsiString FormatFloat(std::string_view format, long double value) {
  return FormatFloat(format, value, *GetFormatSettings());
}

// number_text must be a magnitude without a sign, since the sign or parentheses are added here.
// Codes outside the listed ranges behave like code 0.
AnsiString PlaceCurrency(bool negative, std::string_view number_text, std::string_view currency,
                         uint8_t currency_format, uint8_t neg_curr_format) {
  const std::string number(number_text);
  const std::string c(currency);
  if (!negative) {
    switch (currency_format) {
      case 1: return number + c;
      case 2: return c + " " + number;
      case 3: return number + " " + c;
      default: return c + number;
    }
  }
  switch (neg_curr_format) {
    case 1: return "-" + c + number;
    case 2: return c + "-" + number;
    case 3: return c + number + "-";
    case 4: return "(" + number + c + ")";
    case 5: return "-" + number + c;
    case 6: return number + "-" + c;
    case 7: return number + c + "-";
    case 8: return "-" + number + " " + c;
    case 9: return "-" + c + " " + number;
    case 10: return number + " " + c + "-";
    case 11: return c + " " + number + "-";
    case 12: return c + " -" + number;
    case 13: return number + "- " + c;
    case 14: return "(" + c + " " + number + ")";
    case 15: return "(" + number + " " + c + ")";
    default: return "(" + c + number + ")";
  }
}

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

// out is written only on success. Group separators are not accepted here; UngroupNumberText
// removes them.
bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& fs) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (n > i && IsBlank(text[n - 1])) --n;
  std::string norm;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    // A leading "+" is dropped because std::from_chars does not accept one, though it does accept
    // a sign in the exponent.
    if (text[i] == '-') norm.push_back('-');
    ++i;
  }
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      norm.push_back(c);
      digits = true;
    } else if (c == fs.DecimalSeparator && !point) {
      norm.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  // One digit on either side of the separator is enough, so ".5" and "5." are read but a lone
  // separator is not.
  if (!digits) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    norm.push_back('e');
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) norm.push_back(text[i++]);
    bool exp_digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      norm.push_back(text[i++]);
      exp_digits = true;
    }
    if (!exp_digits) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v, std::chars_format::general);
  // Text that is well formed but out of range, such as "1e400", fails here.
  if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Removes grouping only where it is well formed. plain keeps the sign and the settings' own
// decimal separator, so TryStrToFloat can read it with the same settings. Exponents are refused,
// and plain is untouched on failure.
bool UngroupNumberText(std::string_view text, const FormatSettings& fs, AnsiString& plain) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (n > i && IsBlank(text[n - 1])) --n;
  AnsiString out;
  if (i < n && (text[i] == '+' || text[i] == '-')) out.push_back(text[i++]);
  const char grouping = fs.ThousandSeparator;
  // If the settings group with either apostrophe, the straight one or the Windows-1252 curly one
  // (0x92), both are accepted in the text.
  const bool apostrophe = grouping == '\'' || grouping == '\x92';
  const auto groups = [&](char c) {
    return c != fs.DecimalSeparator && (c == grouping || (apostrophe && (c == '\'' || c == '\x92')));
  };
  // The integer part: its digit groups, each one's length.
  const size_t first_digit = i;
  std::vector<size_t> lengths{0};
  for (; i < n && text[i] != fs.DecimalSeparator; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      out.push_back(c);
      ++lengths.back();
    } else if (groups(c) && lengths.back() > 0) {
      // A new group may start only after a digit, which rejects a leading or doubled separator.
      lengths.push_back(0);
    } else {
      return false;
    }
  }
  if (lengths.size() > 1) {
    // Grouped text needs a first group of one to three digits without a leading zero and exactly
    // three digits in each later one. With "," as separator, "0,123", "12,34" and "1," all fail.
    // Ungrouped digits may be of any length.
    if (lengths.front() > 3 || text[first_digit] == '0') return false;
    for (size_t g = 1; g < lengths.size(); ++g) {
      if (lengths[g] != 3) return false;
    }
  }
  size_t fraction = 0;
  if (i < n) {
    out.push_back(fs.DecimalSeparator);
    for (++i; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out.push_back(text[i]);
      ++fraction;
    }
  }
  size_t whole = 0;
  for (size_t length : lengths) whole += length;
  if (whole + fraction == 0) return false;
  plain = std::move(out);
  return true;
}

// Handles text whose separator may not follow the settings. With "." as decimal and "," as
// grouping, "1,234" has two readings, 1234 in plain and 1.234 in decimal; "1,5" can only be 1.5;
// "1,234.5" holds two separators and is read by the settings alone.
NumberInput ReadNumberInput(std::string_view text, const FormatSettings& fs, bool decimals) {
  NumberInput in;
  const bool grouped = UngroupNumberText(text, fs, in.plain);
  if (!decimals) {
    in.kind = grouped ? NumberInput::kNumber : NumberInput::kUnread;
    return in;
  }
  // The one "," or "." of the text, if it holds exactly one.
  size_t separator = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',' && text[i] != '.') continue;
    if (separator != std::string_view::npos) {
      separator = std::string_view::npos;
      break;
    }
    separator = i;
  }
  AnsiString as_decimal;
  bool decimal_read = false;
  // A separator that already is the decimal one needs no second reading.
  if (separator != std::string_view::npos && text[separator] != fs.DecimalSeparator) {
    AnsiString swapped(text);
    swapped[separator] = fs.DecimalSeparator;
    double ignored = 0;
    decimal_read = UngroupNumberText(swapped, fs, as_decimal);
    // UngroupNumberText refuses exponents, so "1,5e3" gets its decimal reading "1.5e3" through
    // TryStrToFloat.
    if (!decimal_read && TryStrToFloat(swapped, ignored, fs)) {
      as_decimal = std::move(swapped);
      decimal_read = true;
    }
  }
  if (grouped) {
    // Grouped and not a decimal of its own: its one separator groups.
    if (decimal_read) {
      in.kind = NumberInput::kTwoReadings;
      in.decimal = std::move(as_decimal);
    } else {
      in.kind = NumberInput::kNumber;
    }
    return in;
  }
  // Reached by text that is not plain or grouped digits, such as "1e5". plain then receives the
  // text as typed, including blanks around it.
  if (double ignored = 0; TryStrToFloat(text, ignored, fs)) {
    in.kind = NumberInput::kNumber;
    in.plain = AnsiString(text);
  } else if (decimal_read) {
    in.kind = NumberInput::kNumber;
    in.plain = std::move(as_decimal);
  }
  return in;
}

bool TryStrToFloat(std::string_view text, double& out) {
  return TryStrToFloat(text, out, *GetFormatSettings());
}

// Reads decimal text, or hexadecimal after "$" or "0x", with an optional sign before the prefix.
// Leading blanks are skipped, but trailing ones fail because the digits must reach the end of the
// text.
bool TryStrToInt64(std::string_view text, int64_t& out) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  // Parsing the magnitude as unsigned leaves room for 2^63 and for full hexadecimal patterns, and
  // makes std::from_chars refuse a second sign, as in "--5".
  uint64_t mag = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + n;
  auto res = std::from_chars(first, last, mag, base);
  if (res.ec != std::errc() || res.ptr != last) return false;
  if (base == 16 && !negative) {
    // Hexadecimal text may spell the full 64-bit pattern.
    out = static_cast<int64_t>(mag);
    return true;
  }
  if (negative) {
    if (mag > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    // The magnitude 2^63 is valid only as INT64_MIN, and is handled apart because it does not fit
    // int64_t before negation.
    out = mag == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(mag);
  } else {
    if (mag > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(mag);
  }
  return true;
}

bool TryStrToInt(std::string_view text, int32_t& out) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) return false;
  if (v < INT32_MIN || v > INT32_MAX) {
    // Hexadecimal text of the full 32-bit pattern ("$FFFFFFFF") is -1.
    if (v >= 0 && v <= UINT32_MAX && text.find_first_of("$xX") != std::string_view::npos) {
      // Since the whole text has already parsed as a number, a "$" or "x" in it can only be the
      // hexadecimal prefix. Decimal "4294967295" has none and is rejected.
      out = static_cast<int32_t>(static_cast<uint32_t>(v));
      return true;
    }
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

// Rounds by the current floating-point mode, by default halves to even: 2.5 gives 2 and 3.5 gives
// 4.
bool TryRoundToInt64(double value, int64_t& out) {
  const double r = std::nearbyint(value);
  // The upper bound is exclusive because INT64_MAX has no exact double and 2^63 does. Converting a
  // value outside the range would be undefined, so it is refused first, along with NaN and
  // infinities.
  if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(r);
  return true;
}

}  // namespace zet
