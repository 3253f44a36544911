// Number text: the float formats and pictures and the
// strict readers under fixed settings, with the fixed formats checked
// against Python's decimal module and the float reader against Python's
// float().
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

// Shared by the tests below, whose tables hold references to them; the tests must not depend on
// the process-wide settings.
const FormatSettings kEnglish = CEnglishFormatSettings();
const FormatSettings kGerman = GermanFormatSettings();

TEST(NumberText, FloatToStrF) {
  const double inf = std::numeric_limits<double>::infinity();
  // For ffFixed, ffNumber and ffCurrency, digits is the number of decimals; for ffExponent it is
  // the least number of exponent digits, so 4 and 2 turn 12345.678 into 1.235E+04. The value is
  // first rounded to the precision: 999.995 at 15 digits is an exact half and goes up to 1000.00.
  // ffGeneral writes 1e14 in full because it has 15 digits, but 1e15 needs 16 and gets an
  // exponent.
  struct Case {
    double v;
    TFloatFormat f;
    int precision, digits;
    const zet::FormatSettings& fs;
    const char* text;
  } cases[] = {
      {1234.5678, ffGeneral, 15, 0, kEnglish, "1234.5678"},
      {0.1, ffGeneral, 15, 0, kEnglish, "0.1"},
      {1.0 / 3, ffGeneral, 15, 0, kEnglish, "0.333333333333333"},
      {1e20, ffGeneral, 15, 0, kEnglish, "1E20"},
      {1e14, ffGeneral, 15, 0, kEnglish, "100000000000000"},
      {1e15, ffGeneral, 15, 0, kEnglish, "1E15"},
      {0.0001, ffGeneral, 15, 0, kEnglish, "0.0001"},
      {0.00001, ffGeneral, 15, 0, kEnglish, "1E-5"},
      {-1.5e-7, ffGeneral, 15, 0, kEnglish, "-1.5E-7"},
      {123456789012345678.0, ffGeneral, 15, 0, kEnglish, "1.23456789012346E17"},
      {0, ffGeneral, 15, 0, kEnglish, "0"},
      {2.5, ffGeneral, 15, 0, kGerman, "2,5"},
      {1234.5678, ffFixed, 15, 2, kEnglish, "1234.57"},
      {0.125, ffFixed, 15, 2, kEnglish, "0.13"},
      {-0.125, ffFixed, 15, 2, kEnglish, "-0.13"},
      {-0.001, ffFixed, 15, 2, kEnglish, "0.00"},
      {999.995, ffFixed, 15, 2, kEnglish, "1000.00"},
      {5, ffFixed, 15, 0, kEnglish, "5"},
      {1e20, ffFixed, 15, 2, kEnglish, "1E20"},
      {-1234567.891, ffNumber, 15, 2, kEnglish, "-1,234,567.89"},
      {1234567.891, ffNumber, 15, 2, kGerman, "1.234.567,89"},
      {1234.5, ffCurrency, 15, 2, kEnglish, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, kEnglish, "($1,234.50)"},
      {1234.5, ffCurrency, 15, 2, kGerman, "1.234,50 \x80"},
      {-1234.5, ffCurrency, 15, 2, kGerman, "-1.234,50 \x80"},
      {12345.678, ffExponent, 4, 2, kEnglish, "1.235E+04"},
      {-0.00012, ffExponent, 3, 0, kEnglish, "-1.20E-4"},
      {std::nan(""), ffGeneral, 15, 0, kEnglish, "NAN"},
      {inf, ffFixed, 15, 2, kEnglish, "INF"},
      {-inf, ffGeneral, 15, 0, kEnglish, "-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits, c.fs), c.text);
  }
}

TEST(NumberText, FormatFloat) {
  // Semicolons separate the pictures for positive, negative and zero values. A negative picture
  // gets the value without its sign, so -3 in "(0.00)" has brackets only; when that picture is
  // empty, the first one is used with a minus. "#" drops a zero that "0" would write, so "#" alone
  // turns 0 into nothing. A percent sign is plain text and does not multiply by 100.
  struct Case {
    const char* format;
    double v;
    const zet::FormatSettings& fs;
    const char* text;
  } cases[] = {
      {"#,##0.00", 1234567.891, kEnglish, "1,234,567.89"},
      {"#,##0.00", 1234.5, kGerman, "1.234,50"},
      {"0.00", -0.5, kEnglish, "-0.50"},
      {"#0.00", 0.125, kEnglish, "0.13"},
      {"#0.##", 7, kEnglish, "7"},
      {"#0.##", 7.125, kEnglish, "7.13"},
      {"#0.##", 7.1, kEnglish, "7.1"},
      {"000", 7, kEnglish, "007"},
      {"#", 0, kEnglish, ""},
      {"0", 2.5, kEnglish, "3"},
      {"0.00;(0.00)", -3, kEnglish, "(3.00)"},
      {"0.00;(0.00);zero", 0, kEnglish, "zero"},
      {"0.00;;zero", -3, kEnglish, "-3.00"},
      {"0.###E+00", 12345, kEnglish, "1.235E+04"},
      {"0.0E-0", 0.00012, kEnglish, "1.2E-4"},
      {"\"Fr. \"0.00", 5, kEnglish, "Fr. 5.00"},
      {"0.00 %", 12.5, kEnglish, "12.50 %"},
      {"", 2.5, kEnglish, "2.5"},
      {"#,##0", 1e19, kEnglish, "1E19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatFloat(c.format, c.v, c.fs), c.text);
  }
}

TEST(NumberText, Readers) {
  // Several refused texts are ones the C library's strtod would take: "inf", "nan" and "0x10".
  // Blanks are accepted around a number but not inside it, and a value too large for a double,
  // such as 1e400, is refused instead of becoming infinity.
  struct FloatCase {
    const char* text;
    const zet::FormatSettings& fs;
    bool ok;
    double v;
  } floats[] = {
      {" 12.5 ", kEnglish, true, 12.5}, {"-1e3", kEnglish, true, -1000}, {".5", kEnglish, true, 0.5},
      {"5.", kEnglish, true, 5},        {"1,5", kGerman, true, 1.5},     {"1,5", kEnglish, false, 0},
      {"1.5", kGerman, false, 0},       {"", kEnglish, false, 0},        {"-", kEnglish, false, 0},
      {"1e", kEnglish, false, 0},       {"inf", kEnglish, false, 0},     {"nan", kEnglish, false, 0},
      {"0x10", kEnglish, false, 0},     {"1.2.3", kEnglish, false, 0},   {"1e400", kEnglish, false, 0},
      {"1 000", kEnglish, false, 0},
  };
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(c.text);
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.fs), c.ok);
    // Only accepted texts have a value to compare; a refused row's v is a filler.
    if (c.ok) {
      EXPECT_EQ(v, c.v);
    }
  }

  // Unlike the float reader, the integer readers accept a leading blank but not a trailing one.
  // 2147483648 is one more than an int32_t can hold, so only the 64-bit reader takes it;
  // 9223372036854775808 is one too many for both.
  struct IntCase {
    const char* text;
    bool ok32, ok64;
    int64_t v;
  } ints[] = {
      {"42", true, true, 42},          {" 42", true, true, 42},         {"-42", true, true, -42},
      {"$FF", true, true, 255},        {"0x10", true, true, 16},        {"42 ", false, false, 0},
      {"2147483648", false, true, 2147483648}, {"-9223372036854775808", false, true, INT64_MIN},
      {"9223372036854775808", false, false, 0}, {"", false, false, 0}, {"1.0", false, false, 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    int32_t a = 0;
    int64_t b = 0;
    EXPECT_EQ(TryStrToInt(c.text, a), c.ok32);
    EXPECT_EQ(TryStrToInt64(c.text, b), c.ok64);
    // The column v is the 64-bit result. The 32-bit reader is checked here only for whether it
    // accepts the text.
    if (c.ok64) {
      EXPECT_EQ(b, c.v);
    }
  }
}

TEST(NumberText, EveryCurrencyLayout) {
  // The layouts as format_settings.h lists them, with "$" and "1".
  const char* positive[] = {"$1", "1$", "$ 1", "1 $"};
  // The position in each table is the layout code, so entries cannot be reordered.
  const char* negative[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                            "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  // The number is passed without a sign, and the layout adds the minus or the brackets. The first
  // code applies to positive amounts and the second to negative ones; the one not in use is passed
  // as 0.
  for (uint8_t f = 0; f < 4; ++f) EXPECT_EQ(PlaceCurrency(false, "1", "$", f, 0), positive[f]) << int(f);
  for (uint8_t f = 0; f < 16; ++f) EXPECT_EQ(PlaceCurrency(true, "1", "$", 0, f), negative[f]) << int(f);
}

TEST(NumberText, HexadecimalIntegersAndRounding) {
  int32_t a = 0;
  int64_t b = 0;
  EXPECT_TRUE(TryStrToInt("$FFFFFFFF", a));  // the full 32-bit pattern
  EXPECT_EQ(a, -1);
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", b));
  EXPECT_EQ(b, -1);
  // This needs 33 bits, one more than the pattern accepted above.
  EXPECT_FALSE(TryStrToInt("$100000000", a));
  // The minus stands before the hexadecimal prefix and negates the value read after it.
  EXPECT_TRUE(TryStrToInt("-$10", a));
  EXPECT_EQ(a, -16);
  // A prefix needs at least one valid digit after it, or the text is refused.
  EXPECT_FALSE(TryStrToInt("$", a));
  EXPECT_FALSE(TryStrToInt("0x", a));
  EXPECT_FALSE(TryStrToInt("$G", a));
  // The smallest value has no positive counterpart in int64_t, so it cannot be written by negating
  // it first.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");

  int64_t r = 0;
  EXPECT_TRUE(TryRoundToInt64(2.5, r));
  EXPECT_EQ(r, 2);  // ties to even
  EXPECT_TRUE(TryRoundToInt64(-0.5, r));
  EXPECT_EQ(r, 0);
  // This is 2 to the power 63, exact as a double and one above the largest int64_t. Converting it,
  // an infinity or a NaN to an integer is undefined in C++, so the range has to be checked before
  // the conversion.
  EXPECT_FALSE(TryRoundToInt64(9223372036854775808.0, r));
  EXPECT_FALSE(TryRoundToInt64(std::numeric_limits<double>::infinity(), r));
  EXPECT_FALSE(TryRoundToInt64(std::nan(""), r));
}

// Python rounds the value's 18 significant digits half up to two decimals
// and groups the thousands; FloatToStrF with 18 digits of precision must
// agree to the letter.
TEST(NumberText, FixedFormsAgreeWithPythonsDecimal) {
  std::vector<double> values;
  for (int k = 0; k < 300; ++k) {
    // The unsigned product wraps by definition and scatters the values below 1000003; ldexp then
    // scales them by 2 to the power -12 up to 27. The largest stays under 1.4e14, so 15 integer
    // digits and two decimals fit into the 18 digits of precision.
    const double v = std::ldexp(static_cast<double>((k * 2654435761u) % 1000003u), k % 40 - 12);
    values.push_back(k % 3 == 0 ? -v : v);
  }
  // Three values near a half: 0.125 is exactly one and goes up to 0.13, 2.675 is stored just below
  // and gives 2.67, and 0.005 is stored just above, so its negative gives -0.01.
  values.push_back(0.125);
  values.push_back(2.675);
  values.push_back(-0.005);
  std::ostringstream script;
  script << "from decimal import Decimal, ROUND_HALF_UP\nfor v in [";
  for (double v : values) script << std::setprecision(17) << v << ",";
  // "%.17e" writes one digit before the point and 17 after it, which makes the 18 significant
  // digits. Decimal keeps the sign of a negative zero, so abs removes it; FloatToStrF writes no
  // minus for a value that rounds to zero.
  script << "]:\n"
            "  d = Decimal('%.17e' % v).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)\n"
            "  if d == 0: d = abs(d)\n"
            "  print(repr(v), '{:f}'.format(d), '{:,f}'.format(d))\n";
  const std::vector<std::string> lines = zettext::PythonLines(script.str());
  ASSERT_EQ(lines.size(), values.size());
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string value, fixed, number;
    in >> value >> fixed >> number;
    // Python's repr reads back to the same double, so the value formatted here is the one Python
    // rounded.
    const double v = std::strtod(value.c_str(), nullptr);
    EXPECT_EQ(FloatToStrF(v, ffFixed, 18, 2, kEnglish), fixed) << value;
    EXPECT_EQ(FloatToStrF(v, ffNumber, 18, 2, kEnglish), number) << value;
  }
}

// Python's repr of a double is the shortest text that reads back to it; the
// reader must find exactly that double, with either decimal separator.
TEST(NumberText, FloatReaderAgreesWithPythonsFloat) {
  // Every second text is cut to 13 significant digits, so texts that are not the shortest form of
  // their double are read too. The fixed seed keeps the numbers the same from run to run.
  const std::vector<std::string> lines = zettext::PythonLines(
      "import random\nr = random.Random(7)\n"
       "for k in range(300):\n"
       "  v = r.uniform(-1, 1) * 10 ** r.randint(-30, 30)\n"
       "  t = repr(v) if k % 2 else '%.12e' % v\n"
      "  print(t, float(t).hex())\n");
  ASSERT_EQ(lines.size(), 300u);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string text, hex;
    in >> text >> hex;
    // The hexadecimal form states the bits of the double, so the expected value involves no second
    // decimal rounding and can be compared exactly.
    const double expected = std::strtod(hex.c_str(), nullptr);
    double v = 0;
    ASSERT_TRUE(TryStrToFloat(text, v, kEnglish)) << text;
    EXPECT_EQ(v, expected) << text;
    std::string german = text;
    // Only the separator is exchanged; sign and exponent are written alike under both settings.
    for (char& c : german) c = c == '.' ? ',' : c;
    ASSERT_TRUE(TryStrToFloat(german, v, kGerman)) << german;
    EXPECT_EQ(v, expected) << german;
  }
}

// Grouped numbers as Python writes them ("{:,.2f}", "{:,d}"), with the
// separators of German and Swiss settings swapped in, read back to the value
// Python reads from the same digits without grouping; and the texts whose
// separators stand where no grouping puts them, dates among them, refused.
TEST(NumberText, GroupedNumbersReadAsPythonWritesThem) {
  const std::vector<std::string> lines = zettext::PythonLines(
      "import random\nr = random.Random(11)\n"
      "for k in range(200):\n"
      "  v = r.uniform(-1, 1) * 10 ** r.randint(0, 12)\n"
      "  t = '{:,.2f}'.format(v) if k % 3 else '{:,d}'.format(int(v))\n"
      "  print(t, float(t.replace(',', '')).hex())\n");
  ASSERT_EQ(lines.size(), 200u);
  FormatSettings swiss = SwissGermanFormatSettings();
  FormatSettings swiss_system = swiss;
  // The Swiss locale supplies the typographic apostrophe while the fixed settings have the plain
  // one. The forms below check that each setting accepts both.
  swiss_system.ThousandSeparator = '\x92';
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string text, hex;
    in >> text >> hex;
    const double expected = std::strtod(hex.c_str(), nullptr);
    std::string german, apostrophe, typographic;
    // Points and commas are exchanged character by character in one pass. Two replacements over
    // the whole text would turn the exchanged commas back again.
    for (char c : text) {
      german += c == ',' ? '.' : c == '.' ? ',' : c;
      apostrophe += c == ',' ? '\'' : c;
      typographic += c == ',' ? '\x92' : c;
    }
    // The entries refer to strings of this turn of the loop and are used up before it ends.
    const struct {
      const std::string& text;
      const FormatSettings& fs;
    } forms[] = {{text, kEnglish}, {german, kGerman}, {apostrophe, swiss}, {typographic, swiss},
                 {apostrophe, swiss_system}, {typographic, swiss_system}};
    for (const auto& form : forms) {
      AnsiString plain;
      double v = 0;
      ASSERT_TRUE(UngroupNumberText(form.text, form.fs, plain)) << form.text;
      // The ungrouped text keeps the decimal separator of its settings, so it must be read with
      // the same ones: "-1.234,5" becomes "-1234,5" under the German settings.
      ASSERT_TRUE(TryStrToFloat(plain, v, form.fs)) << form.text << " as " << plain;
      EXPECT_EQ(v, expected) << form.text;
    }
  }

  // Groups after the first need exactly three digits, the first has one to three and does not
  // start with 0: "1.23.456", "1234.567" and "0.123" break one rule each. Grouping ends at the
  // decimal separator, so "1.234,5,6" fails as well. An apostrophe is accepted only where the
  // settings group with one, hence the refusal of "1'234.5" in English.
  const struct {
    const char* text;
    const FormatSettings& fs;
    const char* plain;  // null: no number
  } cases[] = {
      {" -1.234,5 ", kGerman, "-1234,5"}, {"+12", kEnglish, "+12"},     {"5.", kEnglish, "5."},
      {",5", kGerman, ",5"},             {"0,5", kGerman, "0,5"},       {"14.12.2026", kGerman, nullptr},
      {"1.23.456", kGerman, nullptr},    {"1234.567", kGerman, nullptr}, {"0.123", kGerman, nullptr},
      {".123", kGerman, nullptr},        {"1.234.", kGerman, nullptr},  {"1,234.5", kGerman, nullptr},
      {"1.234,5,6", kGerman, nullptr},   {"12/31/2026", kEnglish, nullptr}, {"1e5", kEnglish, nullptr},
      {"1'234.5", kEnglish, nullptr},    {"", kEnglish, nullptr},       {"-", kEnglish, nullptr},
      {",", kGerman, nullptr},           {"1 234", kEnglish, nullptr},  {"Seite 1", kEnglish, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AnsiString plain;
    EXPECT_EQ(UngroupNumberText(c.text, c.fs, plain), c.plain != nullptr);
    if (c.plain != nullptr) {
      EXPECT_EQ(plain, c.plain);
    }
  }
}

// Where a typed number reads two ways and where only one: the grouping
// separator before exactly three digits of a valid first group, and only
// as the one separator of the text; whole numbers have no decimal reading.
TEST(NumberText, ReadNumberInputTellsTwoReadingsFromOne) {
  // The column decimals says whether the field takes fractions. With two readings, plain holds the
  // grouped one and decimal the other, both in the settings' own separator: "12.500" in German is
  // 12500 or 12,500. An exponent rules grouping out, so "1.000e3" has one reading although three
  // digits follow the point.
  const struct {
    const char* text;
    const FormatSettings& fs;
    bool decimals;
    NumberInput::Kind kind;
    const char* plain;
    const char* decimal;
  } cases[] = {
      {"12.500", kGerman, true, NumberInput::kTwoReadings, "12500", "12,500"},
      {" -1,000 ", kEnglish, true, NumberInput::kTwoReadings, "-1000", "-1.000"},
      {"0.500", kGerman, true, NumberInput::kNumber, "0,500", ""},     // no group starts with 0
      {"1234.500", kGerman, true, NumberInput::kNumber, "1234,500", ""},  // nor has four digits
      {"12.50", kGerman, true, NumberInput::kNumber, "12,50", ""},
      {"1.234.500", kGerman, true, NumberInput::kNumber, "1234500", ""},
      {"1.234.5", kGerman, true, NumberInput::kUnread, "", ""},
      {"1,5e3", kEnglish, true, NumberInput::kNumber, "1.5e3", ""},
      {"1.000e3", kGerman, true, NumberInput::kNumber, "1,000e3", ""},
      {"12.500", kGerman, false, NumberInput::kNumber, "12500", ""},
      {"12,5", kGerman, false, NumberInput::kNumber, "12,5", ""},  // the integer field refuses it
      {"12.5", kGerman, false, NumberInput::kUnread, "", ""},
      {"", kGerman, true, NumberInput::kUnread, "", ""},
      {".", kGerman, true, NumberInput::kUnread, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.decimals ? " with decimals" : " whole"));
    const NumberInput in = ReadNumberInput(c.text, c.fs, c.decimals);
    EXPECT_EQ(in.kind, c.kind);
    // An unread text promises nothing about plain, so it is not compared. The field decimal is
    // checked in every row and must be empty unless there are two readings.
    if (c.kind != NumberInput::kUnread) {
      EXPECT_EQ(in.plain, c.plain);
    }
    EXPECT_EQ(in.decimal, c.decimal);
  }
}

}  // namespace
}  // namespace zet
