// Dates as text: the strict and the tolerant conversions under three
// settings, formatting and date arithmetic. (The calendar's own tests are in
// tests/platform/text/calendar_test.cc.)
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "framework/date_text.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/support/test_util.h"

namespace {

using zetfw::TDateTime;

// Reports the offending year, month and day if a test names an impossible date. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
TDateTime Date(int y, int m, int d) {
  TDateTime value = 0;
  EXPECT_TRUE(zet::TryEncodeDate(y, m, d, value)) << y << "-" << m << "-" << d;
  return value;
}

const zet::FormatSettings kAllSettings[] = {zet::CEnglishFormatSettings(),
                                            zet::GermanFormatSettings(),
                                            zet::SwissGermanFormatSettings()};

TEST(StrDateTest, SameDateUnderEverySetting) {
  for (const zet::FormatSettings& fs : kAllSettings) {
    // StrDate and its relatives take no settings argument; they read the current ones, which this
    // object replaces until the end of the pass.
    zet::ScopedFormatSettings scope(fs);
    SCOPED_TRACE(fs.ShortDateFormat);
    // Days are counted from 1899-12-30, so 5 March 2019 is 43529.
    EXPECT_EQ(zetfw::StrDate(u"2019-03-05"), 43529);
    // A slash means month first under all three settings, German ones included.
    EXPECT_EQ(zetfw::StrDate(u"3/5/2019"), 43529);
    EXPECT_EQ(zetfw::StrDate(u"2019-03-05 10:30"), 43529);
    // Text that is no valid date gives 0 instead of an error, be it an impossible day, an empty
    // string or a day of zero.
    EXPECT_EQ(zetfw::StrDate(u"31.02.2019"), 0);
    EXPECT_EQ(zetfw::StrDate(u""), 0);
    EXPECT_EQ(zetfw::StrDate(u"abc"), 0);
    EXPECT_EQ(zetfw::StrDate(u"0.3.2019"), 0);
    // Times are fractions of a day: 10:30 is 10.5 hours, and 10.5 / 24 is 0.4375.
    EXPECT_EQ(zetfw::StrTime(u"10:30"), 10.5 / 24);
    EXPECT_EQ(zetfw::StrTime(u"x"), 0);
    EXPECT_EQ(zetfw::StrTime(u"25:00"), 0);
    // Blanks around the text are ignored, and dots mean day first even under the English settings.
    EXPECT_DOUBLE_EQ(zetfw::StrDateTime(u" 5.3.2019 10:30 "), 43529 + 10.5 / 24);
    EXPECT_EQ(zetfw::StrDateTime(u"   "), 0);
  }
}

TEST(StrDateTest, UserSettingsComeFirst) {
  {
    zet::ScopedFormatSettings scope(zet::GermanFormatSettings());
    EXPECT_EQ(zetfw::StrDate(u"05.03.2019"), 43529);
    EXPECT_EQ(zetfw::StrDate(u"5.3.19"), 43529);  // two-digit year in the century window
    int year = 0, month = 0, day = 0;
    // The year comes from the clock, because a date without a year is completed with the current
    // one.
    ASSERT_TRUE(zet::TryDecodeDate(zetfw::Today(), year, month, day));
    EXPECT_EQ(zetfw::StrDate(u"5.3"), Date(year, 3, 5));  // this year
    EXPECT_EQ(zetfw::StrDate(u"5.3."), 0);  // a separator promises a year
    // StrTime drops the date part and returns the fraction alone.
    EXPECT_EQ(zetfw::StrTime(u"05.03.2019 10:30"), 10.5 / 24);
  }
  {
    zet::ScopedFormatSettings scope(zet::CEnglishFormatSettings());
    // Dots do not fit the English settings, so the text is read day first with year 19 taken
    // literally; the German settings above turn the same text into 2019.
    EXPECT_EQ(zetfw::StrDate(u"5.3.19"), Date(19, 3, 5));  // the fallback keeps the year
    EXPECT_EQ(zetfw::StrTime(u"2:30 PM"), 14.5 / 24);
    // Midnight is 0, the same value StrTime returns for unreadable text; callers that must tell
    // them apart need the bool of TryStrToTime.
    EXPECT_EQ(zetfw::StrTime(u"12:00 am"), 0);
    TDateTime value = 0;
    // An hour above 12 contradicts PM, so the text is refused rather than read as 13:00.
    EXPECT_FALSE(zetfw::TryStrToTime(u"13:00 PM", &value, zet::CEnglishFormatSettings()));
    // A bare number is taken as the hour, so "12" is noon, 0.5.
    EXPECT_TRUE(zetfw::TryStrToTime(u"12", &value, zet::CEnglishFormatSettings()));
    EXPECT_EQ(value, 0.5);
    EXPECT_TRUE(zetfw::TryStrToDateTime(u"3/5/2019 6:00", &value, zet::CEnglishFormatSettings()));
    EXPECT_EQ(value, 43529.25);
  }
}

TEST(FormatDateTimeTest, LettersNamesAndSeparators) {
  const zet::FormatSettings de = zet::GermanFormatSettings();
  const zet::FormatSettings en = zet::CEnglishFormatSettings();
  // 5 March 2019 at 14:05:09, the time given as seconds divided by the 86400 of a day.
  const TDateTime t = 43529 + (14 * 3600 + 5 * 60 + 9) / 86400.0;
  EXPECT_EQ(zetfw::FormatDateTime(u"dd.mm.yyyy", t, de), u"05.03.2019");
  // The slash stands for the date separator of the settings, hence dots in the German result.
  EXPECT_EQ(zetfw::FormatDateTime(u"mm/dd/yy", t, de), u"03.05.19");
  EXPECT_EQ(zetfw::FormatDateTime(u"dddd, d. mmmm", t, de), u"Dienstag, 5. M\u00E4rz");
  EXPECT_EQ(zetfw::FormatDateTime(u"ddd mmm", t, en), u"Tue Mar");
  EXPECT_EQ(zetfw::FormatDateTime(u"hh:nn:ss", t, en), u"14:05:09");
  // After an hour, mm means minutes, so this gives 05 and not the month 03; am/pm turns hour 14
  // into 2.
  EXPECT_EQ(zetfw::FormatDateTime(u"h:mm am/pm", t, en), u"2:05 pm");
  // Quoted text is copied without its quotes and its letters are not read as format codes.
  EXPECT_EQ(zetfw::FormatDateTime(u"\"Tag\" d", t, de), u"Tag 5");
  EXPECT_EQ(zetfw::FormatDateTime(u"c", t, de), u"05.03.2019 14:05:09");
  EXPECT_EQ(zetfw::FormatDateTime(u"yyyy-mm-dd", Date(1, 1, 1), en), u"0001-01-01");
}

TEST(FormatDateTimeTest, MendedCorners) {
  const zet::FormatSettings en = zet::CEnglishFormatSettings();
  // Digits after the seconds are a fraction of a second, not milliseconds.
  TDateTime value = 0;
  ASSERT_TRUE(zetfw::TryStrToTime(u"10:20:30.5", &value, en));
  EXPECT_EQ(zetfw::FormatDateTime(u"hh:nn:ss.zzz", value, en), u"10:20:30.500");
  // A time that rounds up to midnight is the next day, not 23:59:59.999.
  EXPECT_EQ(zetfw::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", 43529.99999999999, en), u"2019-03-06 00:00:00.000");
  // Settings that name themselves no longer recurse without end.
  zet::FormatSettings loop = en;
  // "ddddd" stands for the short date format, so here the format refers to itself; the expansion
  // must stop and yields nothing.
  loop.ShortDateFormat = "ddddd";
  EXPECT_EQ(zetfw::FormatDateTime(u"ddddd", 43529, loop), u"");
  // Outside the calendar: no date, no names, the time of day kept.
  EXPECT_EQ(zetfw::FormatDateTime(u"dd.mm.yyyy ddd hh:nn", 1e7 + 0.5, en), u"00.00.0000  12:00");
}

TEST(AddDateTest, UnitsAndMonthEnds) {
  const TDateTime noon = 0.5;
  // A day the target month lacks becomes its last day, so 31 January goes to 28 February; the time
  // of day is kept.
  EXPECT_EQ(zetfw::AddDate(1, u"M", Date(2019, 1, 31) + noon), Date(2019, 2, 28) + noon);
  EXPECT_EQ(zetfw::AddDate(1, u"y", Date(2020, 2, 29)), Date(2021, 2, 28));
  EXPECT_EQ(zetfw::AddDate(-2, u"m", Date(2019, 1, 15) + noon), Date(2018, 11, 15) + noon);
  EXPECT_EQ(zetfw::AddDate(4, u"J", Date(2020, 2, 29)), Date(2024, 2, 29));
  // A quarter is three months: 30 November 2019 reaches February 2020, a leap year, and is cut to
  // the 29th.
  EXPECT_EQ(zetfw::AddDate(1, u"q", Date(2019, 11, 30)), Date(2020, 2, 29));
  // S counts half years, so one back from 31 March 2019 is September 2018, cut to the 30th.
  EXPECT_EQ(zetfw::AddDate(-1, u"S", Date(2019, 3, 31)), Date(2018, 9, 30));
  // Crosses two year boundaries: 13 months before January 2019 is December 2017.
  EXPECT_EQ(zetfw::AddDate(-13, u"M", Date(2019, 1, 10)), Date(2017, 12, 10));
  EXPECT_EQ(zetfw::AddDate(3, u"d", Date(2019, 2, 27)), Date(2019, 3, 2));
  EXPECT_EQ(zetfw::AddDate(3, u"T", Date(2019, 2, 27)), Date(2019, 3, 2));
  EXPECT_EQ(zetfw::AddDate(2, u"w", Date(2019, 2, 27)), Date(2019, 3, 13));
  // An unknown unit returns the date unchanged, time included.
  EXPECT_EQ(zetfw::AddDate(5, u"z", Date(2019, 2, 27) + noon), Date(2019, 2, 27) + noon);
  // A value of 0 stays 0 and is not moved on as if it were a date.
  EXPECT_EQ(zetfw::AddDate(5, u"M", 0), 0);
  // Results beyond year 9999, like start values outside the calendar, give 0.
  EXPECT_EQ(zetfw::AddDate(1, u"Y", Date(9999, 6, 1)), 0);
  EXPECT_EQ(zetfw::AddDate(1, u"M", 1e300), 0);
}

// Python's datetime is the oracle: it makes the dates (1601 to 2399, times in
// steps of 45 minutes, which a double holds exactly), adds with its own
// calendar and unbounded integers, and says 0 where its datetime cannot hold
// the result. A TDateTime before 1899-12-30 counts its time away from zero.
// Counts reach both ends of int, and many cases cross day 0 either way.
TEST(AddDateTest, AgreesWithPythonDatetime) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  // Months are added on one running count, year * 12 + month - 1: for 31 January 2019 plus one,
  // 24228 + 1 = 24229 splits into year 2019 and month index 1, February, and the day is cut to 28.
  // Before day 0 the time is subtracted: 29 December 1899 at 06:00 is -1.25, and two days later is
  // 1.25. The fixed seed repeats the same cases on each run, and repr prints doubles so that they
  // read back exactly.
  const char* script = R"PY(
import calendar, datetime, random
base = datetime.date(1899, 12, 30)
def tdt(dt):
    days = (dt.date() - base).days
    frac = (dt.hour * 3600 + dt.minute * 60) / 86400
    return days + frac if days >= 0 else days - frac
def add(dt, unit, count):
    u = unit.upper()
    try:
        if u in 'DT': return tdt(dt + datetime.timedelta(days=count))
        if u == 'W': return tdt(dt + datetime.timedelta(weeks=count))
    except OverflowError:
        return 0
    per = {'M': 1, 'Q': 3, 'S': 6, 'J': 12, 'Y': 12}.get(u, 0)
    year, month = divmod(dt.year * 12 + dt.month - 1 + per * count, 12)
    if not 1 <= year <= 9999: return 0
    day = min(dt.day, calendar.monthrange(year, month + 1)[1])
    return tdt(dt.replace(year=year, month=month + 1, day=day))
rng = random.Random(1899)
first, last = datetime.date(1601, 1, 1).toordinal(), datetime.date(2399, 12, 31).toordinal()
def when(ordinal):
    return datetime.datetime.fromordinal(ordinal) + datetime.timedelta(minutes=45 * rng.randrange(32))
cases = [(datetime.datetime(1899, 12, 15, 18), 'M', 1), (datetime.datetime(1899, 12, 29, 6), 'D', 2),
         (datetime.datetime(1900, 1, 14, 6), 'm', -1), (datetime.datetime(1899, 12, 31, 6), 'd', -2)]
days_per = {'D': 1, 'T': 1, 'W': 7, 'M': 30, 'Q': 91, 'S': 182, 'J': 365, 'Y': 365}
for unit in 'DTWMQSJYdwmqsjyz':
    per = days_per.get(unit.upper(), 1)
    for _ in range(200):
        dt = when(rng.randint(first, last))
        span = (base - dt.date()).days // per  # units to day 0
        count = rng.choice([rng.randint(-40, 40), span + rng.randint(-3, 3), -span + rng.randint(-3, 3),
                            rng.randint(-2**31, 2**31 - 1), rng.randint(-2**20, 2**20),
                            2**31 - 1, -2**31 + 1, -2**31])
        cases.append((dt, unit, max(-2**31, min(2**31 - 1, count))))
    for offset in range(-3, 4):  # right at day 0
        dt = when(base.toordinal() + offset)
        cases.append((dt, unit, rng.randint(-3, 3)))
for dt, unit, count in cases:
    print(count, unit, repr(tdt(dt)), repr(float(add(dt, unit, count))))
)PY";
  const auto oracle = zettest::RunCommand({zettest::Python3(), "-c", script});
  ASSERT_EQ(oracle.exit_code, 0) << oracle.output;
  std::istringstream lines(oracle.output);
  int checked = 0, crossing = 0;
  long long count = 0;
  std::string unit;
  double value = 0, expected = 0;
  // Stops at the first line that does not parse, without an error of its own; the minimum counts
  // below make such an early end fail.
  while (lines >> count >> unit >> value >> expected) {
    SCOPED_TRACE(std::to_string(count) + " " + unit + " " + std::to_string(value));
    const std::u16string unit16(unit.begin(), unit.end());
    // The script limits counts to the range of int, so the cast loses nothing. The comparison is
    // exact, with no tolerance.
    EXPECT_EQ(zetfw::AddDate(static_cast<int>(count), unit16, value), expected);
    ++checked;
    // Counts results on the other side of day 0. An expected 0 is left out, since it also stands
    // for a result outside the calendar.
    if (expected != 0 && (value < 0) != (expected < 0)) ++crossing;
  }
  // The script prints 16 units times 207 cases plus 4 fixed ones, 3316 in all.
  EXPECT_GT(checked, 3000);
  EXPECT_GT(crossing, 200);
}

TEST(LeapYearTest, TwoDigitYearsAndCenturies) {
  // Two-digit years are placed in a century first: 0 and 48 count as 20xx, 96 and 99 as 19xx.
  EXPECT_TRUE(zetfw::LeapYear(0));    // 2000
  EXPECT_TRUE(zetfw::LeapYear(96));   // 1996
  EXPECT_FALSE(zetfw::LeapYear(99));  // 1999
  EXPECT_TRUE(zetfw::LeapYear(48));   // 2048
  // Years divisible by 100 are leap years only when 400 divides them too, so 1900 and 2100 fail
  // while 2000 passes.
  EXPECT_FALSE(zetfw::LeapYear(1900));
  EXPECT_TRUE(zetfw::LeapYear(2000));
  EXPECT_FALSE(zetfw::LeapYear(2100));
}

}  // namespace
