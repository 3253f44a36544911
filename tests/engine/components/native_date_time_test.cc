// Date-time columns between the data set's exchange form and the engine's,
// with Python's day ordinals (0001-01-01 is 1) as the calendar's oracle.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_native_date_time.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {
namespace {

using zor::NativeDateTimeToZORDateTime;
using zor::TZORDateTime;

// Python's ordinal of a date.
int32_t Ordinal(int year, int month, int day) {
  // The date parts go in as separate arguments, so the script text stays fixed and sys.argv[1:]
  // holds just the three numbers.
  zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), "-c", "import datetime,sys; print(datetime.date(*map(int, sys.argv[1:])).toordinal())",
       std::to_string(year), std::to_string(month), std::to_string(day)});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // stoi stops at the line break that print adds; output that doesn't start with a number makes it
  // throw, which fails the calling test.
  return std::stoi(r.output);
}

// A day is an even number of milliseconds, so the time part alone decides a tie: 86399999.5 goes
// up to 86400000, which becomes time 0 of the next day, while 86399998.5 goes down to 86399998.
TEST(NativeDateTime, ATimeThatRoundsUpToMidnightMovesToTheNextDay) {
  // Held as a double because the products below, about 6.4e13, overflow 32 bits; at that size a
  // double still holds quarters of a millisecond exactly.
  const double day = Ordinal(2024, 3, 5);
  const int32_t next = Ordinal(2024, 3, 6);
  const int32_t leap = Ordinal(2024, 2, 29);
  const struct {
    const char* what;
    double msecs;
    TZORDateTime expected;
  } cases[] = {
      {"midnight", day * 86400000, {static_cast<int32_t>(day), 0}},
      {"noon", day * 86400000 + 43200000, {static_cast<int32_t>(day), 43200000}},
      {"last millisecond", day * 86400000 + 86399999, {static_cast<int32_t>(day), 86399999}},
      {"a fraction below half stays", day * 86400000 + 86399999.25, {static_cast<int32_t>(day), 86399999}},
      {"rounds up to 24:00", day * 86400000 + 86399999.75, {next, 0}},
      {"half to the even 24:00", day * 86400000 + 86399999.5, {next, 0}},
      {"half to the even below", day * 86400000 + 86399998.5, {static_cast<int32_t>(day), 86399998}},
      {"over a leap day", (leap - 1) * 86400000.0 + 86399999.9, {leap, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NativeDateTimeToZORDateTime(c.msecs), c.expected);
  }
  // The way back is day * 86400000 + time, again in floating point.
  EXPECT_EQ(zor::ZORDateTimeToNativeDateTime({next, 1234}), next * 86400000.0 + 1234);
  EXPECT_EQ(zor::NativeTimeToZORTime(86400000), 0);
  EXPECT_EQ(zor::NativeTimeToZORTime(86399999), 86399999);
}

TEST(NativeDateTime, ValuesOutsideTheCalendarAreRefused) {
  const double last_day = Ordinal(9999, 12, 31);
  // Day 0 ends at 86399999, so the first two values precede ordinal 1. The fifth still lies in
  // 9999 but rounds up to the day after the last.
  for (double msecs : {0.0, 86400000.0 - 1, -1.0, (last_day + 1) * 86400000, last_day * 86400000 + 86399999.9,
                       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(msecs);
    EXPECT_EQ(CodeOf([&] { NativeDateTimeToZORDateTime(msecs); }), 42004);
  }
  EXPECT_EQ(NativeDateTimeToZORDateTime(86400000), (TZORDateTime{1, 0}));
  // 86400000 itself is accepted and wraps to 0, so the upper refusal starts one above it.
  for (int32_t msecs : {-1, 86400001}) EXPECT_EQ(CodeOf([&] { zor::NativeTimeToZORTime(msecs); }), 42004);
}

}  // namespace
}  // namespace comptest
