/*
 * Checks the conversion between text and dates, times, integers, floats and currency, in both
 * directions. The tests are mostly tables whose rows hold a text or format, the settings or
 * separator to use, and the expected answer. Readers report bad text by returning false, while the
 * formatter throws EConvertError for values that are no date. English and German settings are
 * passed explicitly, so results don't hang on the machine's locale; only dates without a full year
 * depend on the clock.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/text/zor_calendar.h"
#include "engine/core/text/zor_date_text.h"
#include "engine/core/text/zor_number_text.h"
#include "platform/text/format_settings.h"

namespace {

using namespace zor;

// The whole part of a TDateTime counts days from 1899-12-30, which makes 43528 the 4th of March
// 2019.
const zet::TDateTime k20190304 = 43528;                                         // a Monday
const zet::TDateTime kAfternoon = (14 * 3600 + 5 * 60 + 7) / 86400.0 + 0.123 / 86400.0;  // 14:05:07.123

TEST(DateText, FormatLetters) {
  const zet::FormatSettings en = zet::CEnglishFormatSettings();
  const zet::FormatSettings de = zet::GermanFormatSettings();
  struct Case {
    const char* format;
    const zet::FormatSettings* settings;
    zet::TDateTime value;
    const char* text;
  };
  // Some rows fix less obvious rules. "c" leaves the time out when it is exactly midnight, quoted
  // text is copied without being read as format letters, and hour 0 shows as 12 AM. For negative
  // values the fraction still counts forward from midnight: -1.25 is day -1, 1899-12-29, at 0.25
  // of a day, 06:00. -693593 is the first day of year 1.
  const Case cases[] = {
      {"d/m/yy", &en, k20190304, "4/3/19"},
      {"dd.mm.yyyy", &de, k20190304, "04.03.2019"},
      {"ddd, dddd", &en, k20190304, "Mon, Monday"},
      {"mmm mmmm", &en, k20190304, "Mar March"},
      {"ddddd", &en, k20190304, "03/04/2019"},
      {"dddddd", &en, k20190304, "Monday, March 4, 2019"},
      {"hh:mm:ss.zzz", &en, k20190304 + kAfternoon, "14:05:07.123"},
      {"h:n:s z", &en, k20190304 + kAfternoon, "14:5:7 123"},
      {"h:nn am/pm", &en, k20190304 + kAfternoon, "2:05 pm"},
      {"hh:nn A/P", &en, k20190304 + kAfternoon, "02:05 P"},
      {"h ampm", &en, k20190304 + kAfternoon, "2 PM"},
      {"h ampm", &en, k20190304, "12 AM"},
      {"t | tt", &de, k20190304 + kAfternoon, "14:05 | 14:05:07"},
      {"c", &en, k20190304, "03/04/2019"},
      {"c", &en, k20190304 + kAfternoon, "03/04/2019 14:05:07"},
      {"\"d\" 'yy' d", &en, k20190304, "d yy 4"},
      {"yyyy-mm-dd", &en, -693593, "0001-01-01"},
      {"yyyy-mm-dd hh:nn", &en, -1.25, "1899-12-29 06:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.format, c.value, *c.settings), c.text) << c.format;
  }
  // -700000 lies before -693593, the first day of year 1, so it has no year to show; NaN is
  // refused the same way.
  EXPECT_THROW(FormatDateTime("yyyy", -700000, en), EConvertError);
  EXPECT_THROW(FormatDateTime("yyyy", std::numeric_limits<double>::quiet_NaN(), en), EConvertError);
  EXPECT_EQ(DateTimeToStr(k20190304 + 0.5, de), "04.03.2019 12:00:00");
}

// Faults the engine's own formatter had before it used the shared one.
TEST(DateText, FormatMends) {
  const zet::FormatSettings en = zet::CEnglishFormatSettings();
  // A time that rounds up to midnight moves the date with it.
  EXPECT_EQ(FormatDateTime("ddddd hh:nn:ss", 45356.99999999999, en), "03/06/2024 00:00:00");
  // The value is less than a microsecond short of midnight at the end of 5 March 2024. Rounding
  // has to come before the test for a zero time, or the text would carry a needless 00:00:00 or
  // the wrong day.
  EXPECT_EQ(DateTimeToStr(45356.99999999999, en), "03/06/2024");
  // Only m and mm after an hour are minutes; mmm and mmmm name the month.
  EXPECT_EQ(FormatDateTime("h mmm|h mmmm|h:mm", k20190304 + kAfternoon, en), "14 Mar|14 March|14:05");
  // The am/pm marker keeps the format's case letter by letter.
  EXPECT_EQ(FormatDateTime("h Am/Pm|h aM/pM|h A/p", k20190304 + kAfternoon, en), "2 Pm|2 pM|2 p");
  EXPECT_EQ(FormatDateTime("h Am/Pm|h A/p", k20190304, en), "12 Am|12 A");
}

TEST(DateText, Reading) {
  const zet::FormatSettings en = zet::CEnglishFormatSettings();
  const zet::FormatSettings de = zet::GermanFormatSettings();
  struct Case {
    int kind;  // 0 date, 1 time, 2 date-time
    const char* text;
    const zet::FormatSettings* settings;
    bool ok;
    zet::TDateTime value;
  };
  const double t1020 = (10 * 60 + 20) / 1440.0;
  // The digits after the seconds are a count of milliseconds, not a decimal fraction: "10:20:30.5"
  // is 30.005 seconds. The am/pm marker may stand before or after the time and needs an hour that
  // fits a 12-hour clock, so "13:00 pm" fails and "12:00 am" is 0. The date-time reader also takes
  // a date or a time alone. A date must use the separator of its settings.
  const Case cases[] = {
      {0, "03/04/2019", &en, true, k20190304},
      {0, " 3/4/2019 ", &en, true, k20190304},
      {0, "04.03.2019", &de, true, k20190304},
      {0, "04.03.2019", &en, false, 0},
      {0, "02/30/2019", &en, false, 0},
      {0, "03/04", &en, true, -1},  // the current year: checked below
      {0, "03/04/2019x", &en, false, 0},
      {0, "", &en, false, 0},
      {1, "10:20", &en, true, t1020},
      {1, "10", &en, true, 10 / 24.0},
      {1, "10:20 PM", &en, true, t1020 + 0.5},
      {1, "PM 10:20", &en, true, t1020 + 0.5},
      {1, "12:00 am", &en, true, 0},
      {1, "13:00 pm", &en, false, 0},
      {1, "24:00", &en, false, 0},
      {1, "10:20:30.5", &en, true, t1020 + 30.005 / 86400},
      {1, "10:20:30,5", &de, true, t1020 + 30.005 / 86400},
      {1, "10:", &en, false, 0},
      {2, "03/04/2019 10:20", &en, true, k20190304 + t1020},
      {2, "03/04/2019", &en, true, k20190304},
      {2, "10:20", &en, true, t1020},
      {2, "03/04/2019 x", &en, false, 0},
  };
  for (const Case& c : cases) {
    // A value none of the rows expect, so a reader that answers true without storing a result is
    // caught.
    zet::TDateTime v = -12345;
    const bool ok = c.kind == 0   ? TryStrToDate(c.text, v, *c.settings)
                    : c.kind == 1 ? TryStrToTime(c.text, v, *c.settings)
                                  : TryStrToDateTime(c.text, v, *c.settings);
    EXPECT_EQ(ok, c.ok) << c.text;
    // The row with -1 depends on today's date and is skipped here. The tolerance of 1e-9 days is
    // about 0.09 milliseconds, tight enough to notice one wrong millisecond.
    if (ok && c.value >= 0) {
      EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
  }
  // Without a year, the current one; two-digit years near the current one.
  zet::TDateTime v = 0;
  ASSERT_TRUE(TryStrToDate("03/04", v, en));
  int y, m, d;
  ASSERT_TRUE(DecodeDate(v, y, m, d));
  // The year comes from the clock, so only a lower bound can be tested; it fails on a machine
  // whose clock is set before 2024.
  EXPECT_GE(y, 2024);
  ASSERT_TRUE(TryStrToDate("03/04/19", v, en));
  ASSERT_TRUE(DecodeDate(v, y, m, d));
  EXPECT_EQ(y, 2019);
  // Round trip of what the formats write.
  for (const zet::FormatSettings* s : {&en, &de}) {
    // 10:20 has no milliseconds, which the default text would drop, so the value can survive the
    // trip through text.
    const zet::TDateTime value = k20190304 + t1020;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value, *s), v, *s));
    EXPECT_NEAR(v, value, 1e-9);
  }
}

TEST(NumberText, Integers) {
  struct Case {
    const char* text;
    bool ok32;
    int32_t v32;
    bool ok64;
    int64_t v64;
  };
  // Hex digits give a bit pattern, decimal digits a value. "$FFFFFFFF" fills 32 bits and is -1 as
  // int32 but 4294967295 as int64, while decimal 2147483648 is refused for int32. A minus sign is
  // applied after the pattern is read: "-$FFFFFFFF" is -(-1) = 1 in 32 bits. "$1FFFFFFFF" needs 33
  // bits and fits only int64. Blanks around the number are skipped, tabs are not.
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"  -17", true, -17, true, -17},
      {"+5", true, 5, true, 5},
      {"2147483647", true, INT32_MAX, true, INT32_MAX},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483648", false, 0, true, 2147483648},
      {"$FF", true, 255, true, 255},
      {"0x7fffffff", true, INT32_MAX, true, INT32_MAX},
      {"$FFFFFFFF", true, -1, true, 4294967295},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"1.5", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      // The engine's own additions to the shared grammar.
      {" 42  ", true, 42, true, 42},
      {"\t42", false, 0, false, 0},
      {"42\t", false, 0, false, 0},
      {"-$FFFFFFFF", true, 1, true, -4294967295},
      {"-0x1", true, -1, true, -1},
      {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"$1FFFFFFFF", false, 0, true, 8589934591},
  };
  for (const Case& c : cases) {
    int32_t a = 99;
    int64_t b = 99;
    EXPECT_EQ(TryStrToInt(c.text, a), c.ok32) << c.text;
    // The number is compared only after success; what a failed call leaves in the output is not
    // fixed by this test.
    if (c.ok32) {
      EXPECT_EQ(a, c.v32) << c.text;
    }
    EXPECT_EQ(TryStrToInt64(c.text, b), c.ok64) << c.text;
    if (c.ok64) {
      EXPECT_EQ(b, c.v64) << c.text;
    }
  }
}

TEST(NumberText, Floats) {
  struct Case {
    const char* text;
    char separator;
    bool ok;
    long double value;
  };
  // Only the given separator is accepted, so "12.5" fails when it is a comma. Too large an
  // exponent is an error, but too small a value quietly becomes 0. "nan", "inf" and hex are not
  // numbers here.
  const Case cases[] = {
      {"12.5", '.', true, 12.5L},  {" -0.5 ", '.', true, -0.5L}, {"1e3", '.', true, 1000},
      {"1.E-2", '.', true, 0.01L}, {".5", '.', true, 0.5L},      {"12,5", ',', true, 12.5L},
      {"12.5", ',', false, 0},     {"1e", '.', false, 0},        {"e5", '.', false, 0},
      {".", '.', false, 0},        {"nan", '.', false, 0},       {"inf", '.', false, 0},
      {"0x10", '.', false, 0},     {"1e99999", '.', false, 0},   {"1e-99999", '.', true, 0},
      {"1,5", '.', false, 0},      {"1 000", '.', false, 0},
  };
  for (const Case& c : cases) {
    long double v = -1;
    EXPECT_EQ(TryTextToFloat(c.text, v, c.separator), c.ok) << c.text;
    if (c.ok) {
      // Exact comparison: for 0.01 the reader must arrive at the same long double as the compiler
      // does for the literal.
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  const zet::FormatSettings de = zet::GermanFormatSettings();
  // Only the decimal separator comes from the settings; no thousands separators are written.
  // Between 0.00001 and 1e-7 the text changes to the exponent form.
  EXPECT_EQ(FloatToStr(-1234567.25L, de), "-1234567,25");
  EXPECT_EQ(FloatToStr(1e-7L, de), "1E-7");
  EXPECT_EQ(FloatToStr(0.00001L, de), "0,00001");
  std::string text;
  ASSERT_TRUE(TryCurrencyToStr(-1234.5, text, de));
  EXPECT_EQ(text, "-1234,5");
  // A 64-bit count of ten-thousandths ends at about 922337203685477.58, so this amount still fits
  // and 1e15 does not.
  ASSERT_TRUE(TryCurrencyToStr(922337203685477.0, text, de));
  EXPECT_EQ(text, "922337203685477");
  EXPECT_FALSE(TryCurrencyToStr(1e15, text, de));
  double money = 0;
  EXPECT_TRUE(TryStrToCurr("0,00005", money, de));  // rounds to four places
  // 0.00005 lies halfway between 0 and 0.0001 and has no exact double, so either neighbour is
  // accepted.
  EXPECT_TRUE(money == 0.0 || money == 0.0001);
  EXPECT_TRUE(TryStrToCurr("1,23456", money, de));
  EXPECT_EQ(money, 1.2346);
}

}  // namespace
