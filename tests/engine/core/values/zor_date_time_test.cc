/*
 * Checks the conversions between TDateTime doubles, which count days from 1899-12-30, and a day
 * number with milliseconds. A fixture of dates and times is converted in both directions, and the
 * way back must give the same bits. The later tests pin the sign of early times, the rounding of
 * half milliseconds, the carry into the next day and the exceptions for values that do not fit.
 */
#include "engine/core/values/zor_date_time.h"

#include <gtest/gtest.h>

#include "engine/core/base/zor_except.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace zor;

// "-0x1.8p+0" -> -1.5, exactly.
double ParseHexDouble(std::string s) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  // std::chars_format::hex does not accept a 0x prefix, so sign and prefix come off before parsing
  // and the sign is applied again at the end. For "-0x1.8p+0" the parser sees "1.8p+0" and returns
  // 1.5.
  if (s.rfind("0x", 0) == 0) s.erase(0, 2);
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::hex);
  EXPECT_EQ(res.ec, std::errc()) << s;
  return negative ? -v : v;
}

// Random dates and times from 0001-01-01 to 9999-12-31 with the day numbers
// and TDateTime values Python's calendar gives (tools/make_date_time_cases.py).
TEST(ZORDateTime, AgreesWithPythonCalendar) {
  std::ifstream in(std::string(ZET_TEST_DATA) + "/data/date_time_cases.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::string date, time, hex;
  int32_t ordinal = 0, ms = 0;
  int lines = 0;
  // The loop also ends at the first line that fails to parse, so the line count checked at the end
  // is what catches a short or damaged fixture.
  while (in >> date >> time >> ordinal >> ms >> hex) {
    ++lines;
    SCOPED_TRACE(date + " " + time);
    const double x = ParseHexDouble(hex);
    const TZORDateTime expected{ordinal, ms};
    ASSERT_EQ(DateTimeToZORDate(x), ordinal);
    ASSERT_EQ(DateTimeToZORTime(x), ms);
    ASSERT_EQ(DateTimeToZORDateTime(x), expected);
    // Back to exactly the double Python computed.
    ASSERT_EQ(std::bit_cast<uint64_t>(ZORDateTimeToDateTime(expected)), std::bit_cast<uint64_t>(x));
    ASSERT_EQ(ZORDateToDateTime(ordinal), std::trunc(x));
  }
  EXPECT_EQ(lines, 10006);
}

TEST(ZORDateTime, EdgeCases) {
  // Day 1 is 0001-01-01, so TDateTime 0.0 is day 693594 and the two scales differ by that
  // constant.
  EXPECT_EQ(DateTimeToZORDate(0.0), 693594);
  EXPECT_EQ(ZORDateToDateTime(1), -693593.0);  // 0001-01-01
  EXPECT_EQ(DateTimeToZORDate(-693593.0), 1);
  EXPECT_EQ(DateTimeToZORTime(0.5), 43200000);

  // -1.25 is 1899-12-29 06:00: the time keeps the sign.
  const TZORDateTime before = DateTimeToZORDateTime(-1.25);
  EXPECT_EQ(before.Date, 693593);
  EXPECT_EQ(before.Time, -21600000);
  EXPECT_EQ(ZORDateTimeToDateTime(before), -1.25);

  // Exactly half a millisecond: ties go to the even neighbour.
  EXPECT_EQ(DateTimeToZORTime(1.0 / 2048), 42188);     // 42187.5
  // 3/2048 of 86400000 ms is 126562.5, and the even neighbour lies below, while 42187.5 goes up to
  // 42188.
  EXPECT_EQ(DateTimeToZORTime(3.0 / 2048), 126562);    // 126562.5
  EXPECT_EQ(DateTimeToZORTime(-1.0 / 2048), -42188);   // -42187.5
  EXPECT_EQ(DateTimeToZORTime(10 + 3.0 / 2048), 126562);

  // A full day of milliseconds gives 0.0 and not 1.0.
  EXPECT_EQ(ZORTimeToDateTime(86400000), 0.0);
  EXPECT_EQ(ZORTimeToDateTime(43200000), 0.5);
  EXPECT_EQ(ZORTimeToDateTime(-21600000), -0.25);
}

TEST(ZORDateTime, TimeThatRoundsToAWholeDayStartsTheNextDay) {
  // 0.2 ms before midnight of 1900-01-04 (day 5).
  const double late = 5 + (86400000 - 0.2) / 86400000.0;
  EXPECT_EQ(DateTimeToZORTime(late), 0);
  const TZORDateTime dt = DateTimeToZORDateTime(late);
  // The time rounds to 86400000 ms, which becomes time 0 on day 6 instead of staying on day 5.
  EXPECT_EQ(dt.Date, 693594 + 6);
  EXPECT_EQ(dt.Time, 0);
  EXPECT_EQ(ZORDateTimeToDateTime(dt), 6.0);

  // The same before 1899-12-30: -1.99999999... is 1899-12-29 23:59:59.9998,
  // which rounds to 1899-12-30 00:00.
  const double early = -1 - (86400000 - 0.2) / 86400000.0;
  const TZORDateTime e = DateTimeToZORDateTime(early);
  EXPECT_EQ(e.Date, 693594);
  EXPECT_EQ(e.Time, 0);
  EXPECT_EQ(ZORDateTimeToDateTime(e), 0.0);
}

TEST(ZORDateTime, OutOfRangeRaises) {
  EXPECT_EQ(DateTimeToZORDate(2147483647.0 - 693594), INT32_MAX);
  EXPECT_THROW(DateTimeToZORDate(2147483647.0 - 693593), zor::EIntOverflow);
  EXPECT_EQ(DateTimeToZORDate(-2147483648.0 - 693594), INT32_MIN);
  EXPECT_THROW(DateTimeToZORDate(-2147483649.0 - 693594), zor::EIntOverflow);
  EXPECT_THROW(DateTimeToZORDate(1e300), zor::EIntOverflow);
  EXPECT_THROW(DateTimeToZORDate(-INFINITY), zor::EIntOverflow);
  EXPECT_THROW(DateTimeToZORDate(NAN), zor::EInvalidOp);
  EXPECT_THROW(DateTimeToZORTime(NAN), zor::EInvalidOp);
  // Infinity has no fraction to take, so the time raises EInvalidOp where the date raises
  // EIntOverflow.
  EXPECT_THROW(DateTimeToZORTime(INFINITY), zor::EInvalidOp);
  // The null date has no TDateTime.
  EXPECT_THROW(ZORDateToDateTime(kZORNullDate), zor::EIntOverflow);
  EXPECT_EQ(ZORDateToDateTime(INT32_MIN + 693594), static_cast<double>(INT32_MIN));
}

}  // namespace
