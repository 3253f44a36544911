// Date and time text: the format letters against Python's strftime and
// strptime (C locale names, the same calendar), the corners where the
// letters depend on their neighbours, and the readers under three settings.
#include "platform/text/date_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

// Both sets are built once, before the tests run, and the case tables below keep references to
// them. A row's settings must therefore be an object that outlives its table, not a temporary.
const FormatSettings kEnglish = CEnglishFormatSettings();
const FormatSettings kGerman = GermanFormatSettings();

// A refused value is reported here with its format and does not stop the test. The caller then
// compares an empty text as well, because a failed call leaves the output alone.
AnsiString Format(std::string_view format, TDateTime value, const FormatSettings& fs = kEnglish) {
  AnsiString text;
  EXPECT_TRUE(TryFormatDateTime(format, value, fs, text)) << format;
  return text;
}

TEST(DateText, FormatAgreesWithPythonsStrftime) {
  std::vector<double> values;
  // Day 2958465 is 9999-12-31, the last date Python's datetime can hold. The largest value, 299 *
  // 9876.54321987, is about 2953086.4, so the 300 values just fit under it; more of them would
  // wrap round to early dates.
  for (int k = 0; k < 300; ++k) values.push_back(std::fmod(k * 9876.54321987, 2958465.0));
  std::ostringstream script;
  script << "import datetime, fractions\nfor v in [";
  // Seventeen significant digits bring the same double back in Python, so both sides format one
  // value and not two neighbours.
  for (double v : values) script << std::setprecision(17) << v << ",";
  // The fraction is exact, so the rounding to whole milliseconds adds no floating-point error of
  // its own to the expected text.
  script << "]:\n"
            "  ms = round(fractions.Fraction(v) * 86400000)\n"
            "  t = datetime.datetime(1899, 12, 30) + datetime.timedelta(milliseconds=ms)\n"
            "  print(repr(v) + '|' + t.strftime('%A, %B %d %Y|%a %b|%I:%M %p|%m/%d/') + '%04d' % t.year +"
            " t.strftime(' %H:%M:%S|%y') + '|%03d' % (t.microsecond // 1000))\n";
  const std::vector<std::string> lines = zettext::PythonLines(script.str());
  ASSERT_EQ(lines.size(), values.size());
  for (const std::string& line : lines) {
    // Only the first bar ends the value; the later ones belong to the formatted text and are
    // compared with it.
    const size_t bar = line.find('|');
    const double v = std::strtod(line.substr(0, bar).c_str(), nullptr);
    // The marker belongs to the first hour only: the later hh is compared with %H and must stay
    // 24-hour. The mm after the marker is compared with %m, so the earlier hour must not turn it
    // into minutes.
    const std::string ours = Format("dddd, mmmm dd yyyy|ddd mmm|hh:nn AMPM|mm/dd/yyyy hh:nn:ss|yy|zzz", v);
    EXPECT_EQ(ours, line.substr(bar + 1)) << v;
  }
}

TEST(DateText, LettersThatDependOnTheirNeighbours) {
  const double kMar5 = 45356;  // 2024-03-05, a Tuesday
  // The time is 14:05:09.007. Seven milliseconds tell the z forms apart: z and zz write 7 without
  // padding and zzz writes 007.
  const double t = kMar5 + (14 * 3600 + 5 * 60 + 9) / 86400.0 + 0.007 / 86400;
  // The row with 2.5 - 693596 is day -693593.5, noon on 0001-01-01. The time of a negative value
  // counts away from zero, so the day comes from cutting the fraction off; rounding down would
  // give -693594, a day before the calendar begins. The German rows also show that "/" in a format
  // is written as the settings' date separator.
  struct Case {
    const char* format;
    double v;
    const FormatSettings& fs;
    const char* text;
  } cases[] = {
      {"hh:mm", t, kEnglish, "14:05"},                // m after an hour is minutes
      {"h mmm", t, kEnglish, "14 Mar"},               // ... but mmm stays the month
      {"h:nn am/pm", t, kEnglish, "2:05 pm"},
      {"h:nn AM/PM", 0.25, kEnglish, "6:00 AM"},
      {"hh A/P", 0.0, kEnglish, "12 A"},
      // The marker keeps the format's case letter by letter.
      {"h Am/Pm|h aM/pM", t, kEnglish, "2 Pm|2 pM"},
      {"h Am/Pm|h aM/pM", 0.25, kEnglish, "6 Am|6 aM"},
      {"h A/p|h a/P", t, kEnglish, "2 p|2 P"},
      {"h A/p|h a/P", 0.0, kEnglish, "12 A|12 a"},
      {"h ampm", 0.75, kEnglish, "6 PM"},
      {"am/pm h", t, kEnglish, "pm 14"},              // a marker before the hour leaves it 24-hour
      {"h \"am/pm\"", t, kEnglish, "14 am/pm"},       // a quoted marker is text
      {"s.z|s.zz|s.zzz", t, kEnglish, "9.7|9.7|9.007"},
      {"d/m/yy", kMar5, kGerman, "5.3.24"},
      {"dddd, d. mmmm", t, kGerman, "Dienstag, 5. M\xE4rz"},
      {"c", kMar5, kEnglish, "03/05/2024"},          // no time at midnight
      {"c", kMar5 + 0.75, kGerman, "05.03.2024 18:00:00"},
      {"", kMar5 + 0.75, kEnglish, "03/05/2024 18:00:00"},
      {"ddddd|dddddd", kMar5, kEnglish, "03/05/2024|Tuesday, March 5, 2024"},
      {"t|tt", t, kEnglish, "14:05|14:05:09"},
      {"'it''s' yyyy", kMar5, kEnglish, "its 2024"},
      {"\"open yyyy", kMar5, kEnglish, "open yyyy"},
      {"yyyy-mm-dd", 2.5 - 693596, kEnglish, "0001-01-01"},
      {"x!#", kMar5, kEnglish, "x!#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.v, c.fs), c.text);
  }

  // Settings that name themselves stop nesting instead of looping.
  FormatSettings loop = kEnglish;
  // Both formats expand to themselves: c asks for the short date, which is c again, and tt asks
  // for the long time, which is tt. Noon is used because c leaves its blank and time out at
  // midnight.
  loop.ShortDateFormat = "c";
  loop.LongTimeFormat = "tt";
  EXPECT_EQ(Format("c", kMar5 + 0.5, loop), "   ");  // two levels of blanks between nothing

  // The text is filled beforehand, so a formatter that cleared its output before checking the
  // value would show up here.
  AnsiString text = "kept";
  EXPECT_FALSE(TryFormatDateTime("c", 1e300, kEnglish, text));
  EXPECT_FALSE(TryFormatDateTime("c", std::nan(""), kEnglish, text));
  EXPECT_EQ(text, "kept");
}

TEST(DateText, WideFormatsAndPartsWithoutADate) {
  DateTimeParts parts;
  // The two symbols have no Windows-1252 byte, so the wide format cannot pass through narrow text
  // on its way. The month name goes the other way: its byte E4 has to become U+00E4.
  ASSERT_TRUE(TryDecodeDateTime(45356.5, parts));
  // Text outside Windows-1252 in a wide format survives; names are widened.
  EXPECT_EQ(FormatDateTimeParts(u"\u65E5 dd. mmmm \u2713", parts, kGerman), u"\u65E5 05. M\u00E4rz \u2713");
  const DateTimeParts none;  // no date: numbers are zero and names empty
  // The name tables start at index 0 with January and Sunday, so a month or weekday of zero has no
  // entry and must give an empty name.
  EXPECT_EQ(FormatDateTimeParts("dd/mmm/ddd/yyyy", none, kEnglish), "00///0000");
}

TEST(DateText, ReadersUnderTheSettings) {
  int year = 0, month = 0, day = 0;
  // Texts without a year or with a two-digit one are read relative to today, so their expected
  // values are worked out from the current date.
  ASSERT_TRUE(TryDecodeDate(Today(), year, month, day));
  TDateTime this_year_mar5 = 0;
  ASSERT_TRUE(TryEncodeDate(year, 3, 5, this_year_mar5));
  // A two-digit year lies within 50 years of today.
  const int two_digit = (year + 30) % 100;
  // Thirty years ahead is inside the window. In 2024 the text would be 1/2/54 and has to read as
  // 2054, not 1954.
  TDateTime window_date = 0;
  ASSERT_TRUE(TryEncodeDate(year + 30, 1, 2, window_date));
  // Adding 100 and dropping the first digit keeps a leading zero: 5 becomes "105" and then "05".
  const std::string window_text = "1/2/" + std::to_string(100 + two_digit).substr(1);

  // Under the German settings "5.3." is refused although "5.3" and "5.3.2024." are read: a closing
  // separator is accepted only after a year. The 1899 row is day -1 at a quarter past midnight's
  // day, so -1 - 0.25 gives -1.25, where plain addition would give -0.75.
  struct Case {
    int kind;  // 0 date, 1 time, 2 date and time
    std::string text;
    const FormatSettings& fs;
    bool ok;
    double value;
  } cases[] = {
      {0, "3/5/2024", kEnglish, true, 45356},
      {0, " 3 / 5 / 2024 ", kEnglish, true, 45356},
      {0, "5.3.2024", kGerman, true, 45356},
      {0, "5.3.2024.", kGerman, true, 45356},        // a closing separator
      {0, "5.3", kGerman, true, this_year_mar5},
      {0, "5.3.", kGerman, false, 0},
      {0, window_text, kEnglish, true, window_date},
      {0, "3/5/2024x", kEnglish, false, 0},
      {0, "13/1/2024", kEnglish, false, 0},
      {0, "2/29/2023", kEnglish, false, 0},
      {0, "3-5-2024", kEnglish, false, 0},
      {0, "", kEnglish, false, 0},
      {1, "12", kEnglish, true, 0.5},                 // a bare hour
      {1, "12 AM", kEnglish, true, 0},
      {1, "pm 2:30", kEnglish, true, 14.5 / 24},      // a marker before the time
      {1, "2:30 pm", kEnglish, true, 14.5 / 24},
      {1, "13:00 PM", kEnglish, false, 0},
      {1, "0 AM", kEnglish, false, 0},
      {1, "25:00", kEnglish, false, 0},
      {1, "10:20:30.5", kEnglish, true, (10 * 3600 + 20 * 60 + 30.5) / 86400},
      {1, "10:20:30,25", kGerman, true, (10 * 3600 + 20 * 60 + 30.25) / 86400},
      {1, "10:20:30.5", kGerman, false, 0},
      {1, "10:20:30.1234", kEnglish, false, 0},
      {1, "10:", kEnglish, false, 0},
      {2, "3/5/2024 6:30 PM", kEnglish, true, 45356 + 18.5 / 24},
      {2, "05.03.2024 10:30", kGerman, true, 45356 + 10.5 / 24},
      {2, "10:30", kGerman, true, 10.5 / 24},         // a time alone
      {2, "12/29/1899 6:00", kEnglish, true, -1.25},  // the time counts away from zero
      {2, "3/5/2024 soon", kEnglish, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -99, so a reader that writes its output before refusing the text is caught
    // below.
    TDateTime v = -99;
    const bool ok = c.kind == 0   ? TryStrToDate(c.text, v, c.fs)
                    : c.kind == 1 ? TryStrToTime(c.text, v, c.fs)
                                  : TryStrToDateTime(c.text, v, c.fs);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      // The expected fractions and the reader may round in a different order, so a few units in
      // the last place are allowed.
      EXPECT_DOUBLE_EQ(v, c.value);
    } else {
      EXPECT_EQ(v, -99);  // untouched
    }
  }
}

TEST(DateText, ReadsWhatPythonWrites) {
  std::ostringstream script;
  // The steps spread the dates without wrapping: the last day number is 199 * 7351 = 1462849. No
  // value is negative, so day plus fraction of a day is the expected number as it stands.
  script << "import datetime\n"
            "e = datetime.datetime(1899, 12, 30)\n"
            "for k in range(200):\n"
            "  t = e + datetime.timedelta(days=(k * 7351) % 2958465, seconds=(k * 4999) % 86400)\n"
            "  print(t.strftime('%d.%m.') + '%04d' % t.year + t.strftime(' %H:%M:%S'), repr((t - e) / datetime.timedelta(days=1)))\n";
  const std::vector<std::string> lines = zettext::PythonLines(script.str());
  ASSERT_EQ(lines.size(), 200u);
  for (const std::string& line : lines) {
    // The date and time have a blank between them too, so the number is split off at the last one.
    const size_t space = line.rfind(' ');
    const std::string text = line.substr(0, space);
    const double expected = std::strtod(line.c_str() + space + 1, nullptr);
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime(text, v, kGerman)) << text;
    // The tolerance of 1e-9 days is under a tenth of a millisecond, far less than the one second
    // the text resolves.
    EXPECT_NEAR(v, expected, 1e-9) << text;
  }
}

}  // namespace
}  // namespace zet
