// The calendar: day numbers, weekdays and decoded parts against Python's
// datetime (proleptic Gregorian, the same range), every day of the range
// round-tripped, and the edges of the range and of midnight.
#include "platform/text/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

TDateTime Date(int y, int m, int d) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, value)) << y << "-" << m << "-" << d;
  return value;
}

TEST(Calendar, DayNumbersAgreeWithPythonsOrdinals) {
  // date(y, m, d).toordinal() - 693594, from Python's datetime.
  struct Case {
    int y, m, d;
    int days;
  } cases[] = {{2019, 3, 5, 43529},  {2020, 2, 29, 43890}, {1, 1, 1, -693593},
               {9999, 12, 31, 2958465}, {1899, 12, 30, 0}, {1900, 3, 1, 61}};
  for (const Case& c : cases) EXPECT_EQ(Date(c.y, c.m, c.d), c.days);

  // Every day of the range decodes to what encodes to it, one after another.
  TDateTime expected = -693593;
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        TDateTime value = 0;
        ASSERT_TRUE(TryEncodeDate(y, m, d, value));
        ASSERT_EQ(value, expected);
        int yy, mm, dd;
        // Before 1899-12-30 the time of day counts away from zero.
        ASSERT_TRUE(TryDecodeDate(value < 0 ? value - 0.75 : value + 0.75, yy, mm, dd));
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        expected += 1;
      }
    }
  }
  TDateTime value = 0;
  EXPECT_FALSE(TryEncodeDate(2019, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(2019, 13, 1, value));
  EXPECT_FALSE(TryEncodeDate(2019, 4, 31, value));
  int y, m, d;
  EXPECT_FALSE(TryDecodeDate(NAN, y, m, d));
  EXPECT_FALSE(TryDecodeDate(INFINITY, y, m, d));
  EXPECT_FALSE(TryDecodeDate(1e300, y, m, d));
  EXPECT_FALSE(TryDecodeDate(-693594.0, y, m, d));
  EXPECT_TRUE(TryDecodeDate(-693593.9, y, m, d));  // 0001-01-01 21:36
  EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
  EXPECT_FALSE(TryDecodeDate(2958466.0, y, m, d));
  EXPECT_FALSE(DayNumberToDate(0, y, m, d));
  EXPECT_FALSE(DayNumberToDate(kMaxDayNumber + 1, y, m, d));
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  EXPECT_EQ(DaysInMonth(2023, 0), 0);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

// Python's datetime gives, for day numbers spread over the whole range, the
// date and weekday, and for positive values the date and time rounded to
// the millisecond (exact arithmetic on the double through fractions).
TEST(Calendar, PartsAgreeWithPythonsDatetime) {
  std::vector<int64_t> days;
  for (int64_t n = 1; n <= kMaxDayNumber; n += 9973) days.push_back(n);
  days.push_back(kMaxDayNumber);
  std::vector<double> values;
  for (int k = 0; k < 400; ++k) values.push_back(std::fmod(k * 7919.123456789, 2958465.0));
  values.push_back(1.99999999999);  // rounds up to the next midnight
  values.push_back(0.5 / 86400000 * 3);

  std::ostringstream script;
  script << "import datetime, fractions\n"
            "for n in [";
  for (int64_t n : days) script << n << ",";
  script << "]:\n"
            "  d = datetime.date.fromordinal(n)\n"
            "  print('D', n, d.year, d.month, d.day, d.isoweekday() % 7 + 1)\n"
            "for v in [";
  for (double v : values) script << std::setprecision(17) << v << ",";
  script << "]:\n"
            "  ms = round(fractions.Fraction(v) * 86400000)\n"
            "  t = datetime.datetime(1899, 12, 30) + datetime.timedelta(milliseconds=ms)\n"
            "  print('V', repr(v), t.year, t.month, t.day, t.hour, t.minute, t.second,"
            " t.microsecond // 1000, t.isoweekday() % 7 + 1)\n";
  const std::vector<std::string> lines = zettext::PythonLines(script.str());
  ASSERT_EQ(lines.size(), days.size() + values.size());
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "D") {
      int64_t n;
      int y, m, d, dow;
      in >> n >> y >> m >> d >> dow;
      int yy = 0, mm = 0, dd = 0;
      ASSERT_TRUE(DayNumberToDate(n, yy, mm, dd)) << n;
      EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << n;
      EXPECT_EQ(DayNumberDayOfWeek(n), dow) << n;
      int32_t back = 0;
      ASSERT_TRUE(TryDateToDayNumber(y, m, d, back));
      EXPECT_EQ(back, n);
    } else {
      std::string hex;
      DateTimeParts want;
      in >> hex >> want.year >> want.month >> want.day >> want.hour >> want.minute >> want.second >> want.msec >>
          want.day_of_week;
      const double v = std::strtod(hex.c_str(), nullptr);
      DateTimeParts got;
      ASSERT_TRUE(TryDecodeDateTime(v, got)) << hex;
      EXPECT_EQ(std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second, got.msec,
                                  got.day_of_week}),
                std::vector<int>({want.year, want.month, want.day, want.hour, want.minute, want.second, want.msec,
                                  want.day_of_week}))
          << hex;
    }
  }
}

TEST(Calendar, MidnightRoundingAndNegativeValues) {
  // 1899-12-31 23:59:59.99999...: the date alone stays, the time reads as
  // midnight, and the parts move to the next day.
  int y, m, d, h, n, s, z;
  ASSERT_TRUE(TryDecodeDate(1.99999999999, y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991231);
  DecodeTime(1.99999999999, h, n, s, z);
  EXPECT_EQ(h + n + s + z, 0);
  EXPECT_EQ(TimeOfDayMSecs(1.99999999999), kMSecsPerDay);
  DateTimeParts p;
  ASSERT_TRUE(TryDecodeDateTime(1.99999999999, p));
  EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 19000101);

  // Before 1899-12-30 the fraction is still the time of day, and the next
  // midnight is still the next day (1899-12-29 23:59:59.99999 -> 12-30).
  ASSERT_TRUE(TryDecodeDateTime(-1.25, p));
  EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 18991229);
  EXPECT_EQ(p.hour, 6);
  int32_t day = 0, ms = 0;
  ASSERT_TRUE(TryDateTimeToDayMSecs(-1.99999999999, day, ms));
  EXPECT_EQ(day, kDateDelta);
  EXPECT_EQ(ms, 0);
  TDateTime date = 0, time = 0;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 29, date));
  ASSERT_TRUE(TryEncodeTime(6, 0, 0, 0, time));
  EXPECT_EQ(CombineDateTime(date, time), -1.25);
  EXPECT_EQ(CombineDateTime(2, 0.25), 2.25);

  // The last instant of the calendar cannot roll over past it.
  EXPECT_FALSE(TryDateTimeToDayMSecs(2958465.9999999995, day, ms));
  EXPECT_FALSE(TryDecodeDateTime(NAN, p));
  EXPECT_EQ(TimeOfDayMSecs(NAN), 0);

  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, time));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, time));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, time));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, time));
  ASSERT_TRUE(TryEncodeTime(23, 59, 59, 999, time));
  DecodeTime(time, h, n, s, z);
  EXPECT_EQ(std::vector<int>({h, n, s, z}), std::vector<int>({23, 59, 59, 999}));
}

TEST(Calendar, NowIsTodayInLocalTime) {
  const TDateTime now = Now();
  const TDateTime today = Today();
  EXPECT_EQ(today, std::trunc(today));
  // The two calls may straddle midnight, but no more.
  EXPECT_GE(now - today, -1.0);
  EXPECT_LT(now - today, 1.0);
  EXPECT_GT(today, 45000);  // after 2023
}

}  // namespace
}  // namespace zet
