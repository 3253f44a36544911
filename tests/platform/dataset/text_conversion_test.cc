// Number and date text as the data-set framework raises its errors over the
// shared conversions of platform/text, the calendar (checked against
// std::chrono's civil calendar), time stamps and date formats, under fixed
// format settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/dataset/date_time.h"
#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/number_text.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// Pins the exception types and messages of the number readers, then checks the calendar, time
// stamps, date formatting and date reading. The two settings are passed explicitly to the
// conversions that depend on a locale, so those results do not follow the machine's own settings.
// A date-time is a double: the whole part counts days from 1899-12-30 and the fraction is the time
// of day. The value 45356, which is 2024-03-05, serves as the common reference in both directions.
const zet::FormatSettings kEnglish = zet::CEnglishFormatSettings();
const zet::FormatSettings kGerman = zet::GermanFormatSettings();

// The conversions themselves are tested in tests/platform/text; here the
// framework's errors.
TEST(NumberText, ReadersRaiseTheFrameworksErrors) {
  EXPECT_THROW(StrToFloat("x", kEnglish), EConvertError);
  EXPECT_EQ(StrToFloat("1,5", kGerman), 1.5);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // One more than the largest 32-bit integer, so the digits are valid but the range check must
  // raise.
  EXPECT_THROW(StrToInt("2147483648"), EConvertError);
  try {
    StrToInt("4x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'4x' is not a valid integer value");
  }
  // Ties go to the even neighbour: 2.5 gives 2, not 3, and -3.5 gives -4.
  EXPECT_EQ(RoundToInt64(2.5), 2);
  EXPECT_EQ(RoundToInt64(-3.5), -4);
  try {
    // 1e19 lies above the 64-bit maximum of about 9.22e18; the message shows the number in its
    // general float form.
    RoundToInt64(1e19);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1E19' is not a valid integer value");
  }
  EXPECT_THROW(RoundToInt64(std::nan("")), EConvertError);
}

// Days from 1899-12-30 by the standard library's civil calendar.
double ChronoDays(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // The type is written with its full name because the variable day already hides it inside its
  // own initializer.
  const sys_days day = year{y} / month{m} / ::std::chrono::day{d};
  const sys_days epoch = year{1899} / December / ::std::chrono::day{30};
  return static_cast<double>((day - epoch).count());
}

TEST(Calendar, EncodeAndDecodeAgreeWithTheCivilCalendar) {
  // Counts the dates compared, so that a loop that hardly runs cannot pass: 1429 years times 3
  // months times 3 days gives 12861.
  int checked = 0;
  for (int y = 1; y <= 9999; y += 7) {
    for (unsigned m = 1; m <= 12; m += 5) {
      // Months 1, 6 and 11; day 28 exists in all of them, so no combination is invalid.
      for (unsigned d : {1u, 15u, 28u}) {
        const double expected = ChronoDays(y, m, d);
        ASSERT_EQ(EncodeDate(y, static_cast<int>(m), static_cast<int>(d)), expected) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        // Before 1899-12-30 a time of day makes the value more negative.
        DecodeDate(expected < 0 ? expected - 0.75 : expected + 0.75, yy, mm, dd);
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + static_cast<int>(m) * 100 + static_cast<int>(d));
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // Days of the week count from Sunday as 1, which makes Tuesday 3.
  EXPECT_EQ(DayOfWeek(45356), 3);  // a Tuesday

  // Before 1899-12-30 the fraction is still the time of day.
  int y, m, d, h, n, s, z;
  // -1.25 is day -1 plus a quarter day forward, 1899-12-29 at 06:00, and not 18:00 on the day
  // before.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  const TTimeStamp ts = DateTimeToTimeStamp(-1.25);
  // The time stamp counts days from another origin, kDateDelta days earlier, and holds the time in
  // milliseconds.
  EXPECT_EQ(ts.Date, kDateDelta - 1);
  EXPECT_EQ(ts.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
  EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(DateTimeToTimeStamp(45356.5)))), 45356.5);
  EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(1e12), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(0), EConvertError);

  // Noon plus 1.5 seconds, so the half second must land in Fractions as 500 milliseconds.
  const TSQLTimeStamp sql = DateTimeToSQLTimeStamp(45356.5 + 1.5 / 86400);
  EXPECT_EQ(sql.Year, 2024);
  EXPECT_EQ(sql.Hour, 12);
  EXPECT_EQ(sql.Second, 1);
  EXPECT_EQ(sql.Fractions, 500u);
  uint8_t bytes[kSQLTimeStampSize];
  EncodeSQLTimeStamp(sql, bytes);
  EXPECT_EQ(bytes[0], 0xE8);  // 2024 little-endian
  EXPECT_EQ(bytes[1], 0x07);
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
  // In the table, mm means minutes once it follows an hour, and a slash prints the separator of
  // the settings, a dot in German. An am/pm mark switches the hour to twelve-hour form and keeps
  // its own letter case. The format c leaves the time out at midnight.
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
  // Order and separator both come from the settings: day first with dots here, month first with
  // slashes above.
  EXPECT_TRUE(TryStrToDate("5.3.2024", v, kGerman));
  EXPECT_EQ(v, 45356);
  EXPECT_TRUE(TryStrToDate("03/05/24", v, kEnglish));  // within the century window of today
  EXPECT_EQ(v, 45356);
  EXPECT_FALSE(TryStrToDate("13/1/2024", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("3-5-2024", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("3/5/2024x", v, kEnglish));
  EXPECT_FALSE(TryStrToDate("", v, kEnglish));
  EXPECT_TRUE(TryStrToDateTime("3/5/2024 6:30 PM", v, kEnglish));
  EXPECT_DOUBLE_EQ(v, 45356 + 18.5 / 24);
  // Without a date the day part is zero, so the result is just the fraction of a day.
  EXPECT_TRUE(TryStrToDateTime("10:20:30.5", v, kEnglish));
  EXPECT_DOUBLE_EQ(v, (10 * 3600 + 20 * 60 + 30.5) / 86400);
  EXPECT_TRUE(TryStrToTime("12 AM", v, kEnglish));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(TryStrToTime("25:00", v, kEnglish));
  // With an AM or PM mark, 13 is not a valid hour.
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
