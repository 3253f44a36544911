// Number and date text: the class library's float formats and pictures,
// the strict readers, the calendar (checked against std::chrono's civil
// calendar) and date formats, under fixed format settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/db/date_time.h"
#include "platform/db/date_time_text.h"
#include "platform/db/db_error.h"
#include "platform/db/number_text.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// Checks float formatting by named style and by picture, strict reading of floats and integers,
// the calendar, time stamps, and date text in both directions. Most tests walk a table of inputs
// with expected text, and the rows refer to these two settings objects, which therefore live at
// namespace scope. Dates are doubles that count days from 1899-12-30 with the time of day as the
// fraction. The calendar is compared with std::chrono, so its expected values do not depend on the
// code under test.
const zet::FormatSettings kEnglish = zet::CEnglishFormatSettings();
const zet::FormatSettings kGerman = zet::GermanFormatSettings();

TEST(NumberText, FloatToStrF) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    TFloatFormat f;
    // Precision counts significant digits. Digits counts decimals, except for ffExponent, where it
    // is the minimum number of exponent digits: 12345.678 with 4 and 2 gives 1.235E+04.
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
  // With precision 15, ffGeneral switches to an exponent once the integer part needs more than 15
  // digits: 1e14 is written out, 1e15 is not. Small values switch below 0.0001. ffFixed rounds
  // ties away from zero, carries 999.995 up to 1000.00, drops the minus sign from a result of
  // 0.00, and falls back to an exponent for 1e20. Currency takes its symbol position and negative
  // form from the settings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits, c.fs), c.text);
  }
}

TEST(NumberText, FormatFloat) {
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
  // Sections separated by semicolons serve positive, negative and zero values; an empty negative
  // section falls back to the first one with a minus sign, so -3 gives -3.00. Comma and dot in a
  // picture are placeholders, and German settings turn them into 1.234,50. A percent sign is plain
  // text and does not multiply. An empty picture and a value as large as 1e19 yield general
  // notation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatFloat(c.format, c.v, c.fs), c.text);
  }
}

TEST(NumberText, Readers) {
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
  // Blanks around the number and a missing digit on one side of the separator are accepted.
  // Thousands gaps, hexadecimal, inf, nan and an overflow such as 1e400 are refused.
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(c.text);
    // Starts at a value no row expects, so a reader that returns true without storing a result is
    // caught.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.fs), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.v);
    }
  }
  EXPECT_THROW(StrToFloat("x", kEnglish), EConvertError);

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
  // Blanks may lead but not trail, and both $ and 0x introduce hexadecimal, so $FF is 255.
  // 2147483648 is one past the 32-bit maximum and must pass the 64-bit reader alone;
  // 9223372036854775808 is one past the 64-bit maximum and fails both.
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    int32_t a = 0;
    int64_t b = 0;
    EXPECT_EQ(TryStrToInt(c.text, a), c.ok32);
    EXPECT_EQ(TryStrToInt64(c.text, b), c.ok64);
    if (c.ok64) {
      EXPECT_EQ(b, c.v);
    }
  }
  try {
    StrToInt("4x");
    // Reached only when StrToInt raised nothing, which makes a missing exception a failure.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'4x' is not a valid integer value");
  }
}

// Days from 1899-12-30 by the standard library's civil calendar.
double ChronoDays(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // Inside this initializer the bare name day already means the variable, hence the fully
  // qualified type.
  const sys_days day = year{y} / month{m} / ::std::chrono::day{d};
  const sys_days epoch = year{1899} / December / ::std::chrono::day{30};
  return static_cast<double>((day - epoch).count());
}

TEST(Calendar, EncodeAndDecodeAgreeWithTheCivilCalendar) {
  int checked = 0;
  // Steps of 7 years reach both leap and common years from year 1 up to 9997.
  for (int y = 1; y <= 9999; y += 7) {
    for (unsigned m = 1; m <= 12; m += 5) {
      for (unsigned d : {1u, 15u, 28u}) {
        const double expected = ChronoDays(y, m, d);
        ASSERT_EQ(EncodeDate(y, static_cast<int>(m), static_cast<int>(d)), expected) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        // Before 1899-12-30 a time of day makes the value more negative.
        DecodeDate(expected < 0 ? expected - 0.75 : expected + 0.75, yy, mm, dd);
        // Packs the date into one number so that a single comparison covers all three parts:
        // 2024-06-15 becomes 20240615.
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + static_cast<int>(m) * 100 + static_cast<int>(d));
        ++checked;
      }
    }
  }
  // The loops give 1429 * 3 * 3 = 12861 dates; the bound guards against loops that barely run.
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
  // 2023 is no leap year, and 9999 is the last year the loop above accepts; both errors must raise
  // instead of rolling over.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_EQ(DayOfWeek(45356), 3);  // a Tuesday

  // Before 1899-12-30 the fraction is still the time of day.
  int y, m, d, h, n, s, z;
  // Day and time are separated by truncating toward zero: -1 is 1899-12-29 and the remaining 0.25
  // is 06:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  const TTimeStamp ts = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(ts.Date, kDateDelta - 1);
  EXPECT_EQ(ts.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
  // Goes through the time stamp and the millisecond count and back; noon is a whole number of
  // milliseconds, so nothing may be lost.
  EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(DateTimeToTimeStamp(45356.5)))), 45356.5);
  EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(1e12), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(0), EConvertError);

  // 1.5 seconds after noon must split into second 1 and 500 milliseconds.
  const TSQLTimeStamp sql = DateTimeToSQLTimeStamp(45356.5 + 1.5 / 86400);
  EXPECT_EQ(sql.Year, 2024);
  EXPECT_EQ(sql.Hour, 12);
  EXPECT_EQ(sql.Second, 1);
  EXPECT_EQ(sql.Fractions, 500u);
  uint8_t bytes[kSQLTimeStampSize];
  EncodeSQLTimeStamp(sql, bytes);
  EXPECT_EQ(bytes[0], 0xE8);  // 2024 little-endian
  EXPECT_EQ(bytes[1], 0x07);
  // Exact equality holds the encoder and decoder to the same byte layout, with no loss in the
  // fraction.
  EXPECT_EQ(SQLTimeStampToDateTime(DecodeSQLTimeStamp(bytes)), 45356.5 + 1.5 / 86400);
}

TEST(DateText, FormatDateTime) {
  const double kMar5 = 45356;
  struct Case {
    const char* format;
    double v;
    const zet::FormatSettings& fs;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", kMar5 + 0.5, kEnglish, "2024-03-05"},
      {"d/m/yy", kMar5, kEnglish, "5/3/24"},
      {"dddd, d. mmmm yyyy", kMar5, kEnglish, "Tuesday, 5. March 2024"},
      {"ddd mmm", kMar5, kEnglish, "Tue Mar"},
      {"hh:nn:ss.zzz", 0.5 + 1.5 / 86400, kEnglish, "12:00:01.500"},
      {"h:nn am/pm", 0.75, kEnglish, "6:00 pm"},
      {"h:nn AMPM", 0.25, kEnglish, "6:00 AM"},
      {"hh a/p", 0.0, kEnglish, "12 a"},
      {"hh:mm", 0.75, kEnglish, "18:00"},
      {"c", kMar5, kEnglish, "03/05/2024"},
      {"c", kMar5 + 0.75, kEnglish, "03/05/2024 18:00:00"},
      {"\"Datum:\" dd/mm/yy", kMar5, kEnglish, "Datum: 05/03/24"},
      {"ddddd", kMar5, kEnglish, "03/05/2024"},
      {"dddddd", kMar5, kEnglish, "Tuesday, March 5, 2024"},
      {"t", 0.75, kEnglish, "18:00"},
      {"dd/mm/yyyy", kMar5, kGerman, "05.03.2024"},
      {"dddd", kMar5, kGerman, "Dienstag"},
      {"c", kMar5 + 0.5, kGerman, "05.03.2024 12:00:00"},
  };
  // Rows worth knowing: mm after an hour is minutes, so 0.75 under hh:mm is 18:00. With an am/pm
  // mark the same value prints as 6:00, and midnight prints as 12. Text in double quotes is
  // copied, and d, ddd and dddd give number, short name and full name. Day names follow the
  // settings, as in Dienstag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTime(c.format, c.v, c.fs), c.text);
  }
}

TEST(DateText, Readers) {
  double v = 0;
  EXPECT_TRUE(TryStrToDate("3/5/2024", v, kEnglish));
  EXPECT_EQ(v, 45356);
  EXPECT_TRUE(TryStrToDate(" 03/05/2024 ", v, kEnglish));
  EXPECT_EQ(v, 45356);
  EXPECT_TRUE(TryStrToDate("5.3.2024", v, kGerman));
  EXPECT_EQ(v, 45356);
  EXPECT_TRUE(TryStrToDate("03/05/24", v, kEnglish));  // within the century window of today
  EXPECT_EQ(v, 45356);
  // Month comes first in the English settings, so 13 is refused and the parts are not swapped to
  // make a valid date.
  EXPECT_FALSE(TryStrToDate("13/1/2024", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("3-5-2024", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("3/5/2024x", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("", v, kEnglish));
  EXPECT_TRUE(TryStrToDateTime("3/5/2024 6:30 PM", v, kEnglish));
  // 6:30 PM is 18.5 hours; the comparison allows a few units of rounding because the fraction has
  // no exact binary form.
  EXPECT_DOUBLE_EQ(v, 45356 + 18.5 / 24);
  EXPECT_TRUE(TryStrToDateTime("10:20:30.5", v, kEnglish));
  EXPECT_DOUBLE_EQ(v, (10 * 3600 + 20 * 60 + 30.5) / 86400);
  // Twelve AM is midnight, hence 0 and not half a day.
  EXPECT_TRUE(TryStrToTime("12 AM", v, kEnglish));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(TryStrToTime("25:00", v, kEnglish));
  EXPECT_FALSE(TryStrToTime("13:00 PM", v, kEnglish));
  try {
    StrToDateTime("soon", kEnglish);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'soon' is not a valid date and time");
  }
}

}  // namespace
}  // namespace zetdb
