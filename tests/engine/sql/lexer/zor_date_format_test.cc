/*
 * Checks how TDateFormater splits a date mask into tokens, writes date values through it and reads
 * texts back into values. Values that were read are decoded into Parts and compared as printed
 * text, so a mismatch shows the whole date and time. Expected results come from a Python script,
 * from fixed tables, and in the random test from the rules alone: which errors may occur and how
 * long a written text may be. The tests share a fixture that sets English format settings, because
 * month and day names and the AM/PM words depend on them.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/text/zor_calendar.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/lexer/zor_date_format.h"
#include "platform/text/format_settings.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;

// The zero defaults let the tables below give only the leading parts, so {2024, 3, 9} means
// midnight of that day.
struct Parts {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  friend bool operator==(const Parts&, const Parts&) = default;
};

Parts Decode(zet::TDateTime value) {
  Parts p;
  int ms = 0;
  // A value without a valid date is reported as a failure but does not stop the test. Milliseconds
  // are dropped, so comparisons are exact to the second only.
  EXPECT_TRUE(DecodeDate(value, p.y, p.m, p.d));
  DecodeTime(value, p.h, p.n, p.s, ms);
  return p;
}

std::string Show(const Parts& p) {
  std::ostringstream out;
  out << p.y << "-" << p.m << "-" << p.d << " " << p.h << ":" << p.n << ":" << p.s;
  return out.str();
}

// Empty fields are kept, including one at the end of the line: "a,,b," split at commas gives four
// fields. The oracle's lines need this, since an empty column there has a meaning.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = line.find(sep, start)) != std::string::npos; start = at + 1) {
    fields.push_back(line.substr(start, at - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Parts missing at the end of the text stay 0.
Parts ReadParts(const std::string& text) {
  Parts p;
  std::istringstream in(text);
  in >> p.y >> p.m >> p.d >> p.h >> p.n >> p.s;
  return p;
}

class DateFormat : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so these settings are in place before
  // each test body starts.
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

// Writing and reading through masks, against Python's strftime and strptime.
TEST_F(DateFormat, AgainstPython) {
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/date_mask_oracle.py", "4102", "150"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Split(line, '\t');
    // The columns are the mask, the text expected from writing, the text to read, the parts of the
    // source value and the parts expected from reading.
    ASSERT_EQ(f.size(), 5u) << line;
    const TDateFormater mask(f[0]);
    const Parts source = ReadParts(f[3]);
    const zet::TDateTime value = EncodeDateTime(source.y, source.m, source.d, source.h, source.n, source.s, 0);
    EXPECT_EQ(mask.ToString(value), f[1]) << f[0] << " of " << f[3];
    // An empty third column means that this mask is only checked for writing.
    if (!f[2].empty()) {
      EXPECT_EQ(Show(Decode(mask.ToDate(f[2]))), Show(ReadParts(f[4]))) << f[0] << " reading " << f[2];
    }
    ++checked;
  }
  // Guards against a script that ends early with exit code 0, which would otherwise pass with few
  // lines checked.
  EXPECT_EQ(checked, 13 * 150);
}

TEST_F(DateFormat, Examples) {
  const zet::TDateTime march9 = EncodeDate(2024, 3, 9);
  const zet::TDateTime august = EncodeDateTime(2024, 8, 1, 12, 30, 0, 0);
  struct Case {
    const char* mask;
    zet::TDateTime value;
    const char* text;
  };
  const Case cases[] = {
      {"DD.MM.YYYY", march9, "09.03.2024"},
      {"\"Quarter\" Q", august, "Quarter 3"},
      {"'a'''Q", august, "a3"},  // an empty quoted text between the two
      {"HH12 AMPM", august, "00 PM"},
      {"hh12 ampm", EncodeDateTime(2024, 8, 1, 13, 30, 0, 0), "01 PM"},
      {"H ampm", EncodeDateTime(2024, 8, 1, 0, 5, 0, 0), "0 AM"},
      {"H am", EncodeDateTime(2024, 8, 1, 0, 5, 0, 0), "0 a8"},  // "am" is no word: "m" is the month
      {"RM", august, "VIII"},
      {"", august, ""},
      {"YYYY-MM-DD", EncodeDate(5, 1, 2), "0005-01-02"},
      {"DY DW", EncodeDate(2024, 12, 31), "366 2"},
  };
  // In these cases the 12-hour clock is the hour modulo 12, so half past noon gives "00 PM" and
  // 13:30 gives "01 PM". DY is the day of the year, 366 at the end of a leap year, and DW counts
  // from Monday as 1, so Tuesday 31 December 2024 gives 2.
  for (const Case& c : cases) EXPECT_EQ(TDateFormater(c.mask).ToString(c.value), c.text) << c.mask;

  struct Read {
    const char* mask;
    const char* text;
    Parts parts;
  };
  const Read reads[] = {
      {"DD.MM.YYYY", "09.03.2024", {2024, 3, 9}},
      {"D.M.YY", "9.3.24", {2024, 3, 9}},
      {"D.M.YY", "9.3.95", {1995, 3, 9}},
      {"YYYYMMDD", "20240309", {2024, 3, 9}},
      {"DD.YYYY \"Q\"Q", "01.2024 Q3", {2024, 7, 1}},
      {"HH24:NN", "17:45", {1899, 12, 30, 17, 45}},
      {"DD-MON-YYYY", "04-mar-2019", {2019, 3, 4}},
      {"AMPM HH12:NN", "pm 01:15", {1899, 12, 30, 13, 15}},
      {"YYYY-MM-DD", "2024-03-09 and more", {2024, 3, 9}},
  };
  // Parts the mask lacks are filled in: a quarter gives its first month, so Q3 with day 01 is 1
  // July, and a mask of times alone falls on day 0, 30 December 1899. Two-digit years go to either
  // century, 24 to 2024 and 95 to 1995. Names are read in any case, an AM/PM word may come before
  // its hour, and text after the end of the mask is ignored.
  for (const Read& r : reads) EXPECT_EQ(Show(Decode(TDateFormater(r.mask).ToDate(r.text))), Show(r.parts)) << r.mask;

  // Before day 0 the time still counts forward from the date's midnight.
  EXPECT_DOUBLE_EQ(TDateFormater("DD.MM.YYYY HH24:NN").ToDate("29.12.1899 06:00"), -1.25);
  const zet::TDateTime time_only = TDateFormater("HH24:NN").ToDate("06:00");
  EXPECT_DOUBLE_EQ(time_only, 0.25);
}

TEST_F(DateFormat, ReadingErrors) {
  try {
    TDateFormater("HH24:NN AMPM").ToDate("10:00 XM");
    ADD_FAILURE();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 30129);
    EXPECT_EQ(e.Message(), "AM/PM word expected, but 'XM' found - Native error: 30129");
  }
  // Each failure is the conversion error kind, with the code of its site:
  // 40208 a number, 40209 a name, 40211 a day of the year, and the
  // calendar's 40030 / 40031 for an impossible date or time.
  const struct {
    const char* mask;
    const char* text;
    int32_t code;
  } bad[] = {
      {"DD.MM.YYYY", "ab.03.2024", 40208},   {"DD.MM.YYYY", "31.02.2024", 40030},
      {"DD.MM.YYYY", "09.03", 40208},        {"HH24:NN", "24:00", 40031},
      {"DD-MON-YYYY", "04-xyz-2019", 40209}, {"YYYY-RM", "2019-Q", 40209},
      {"YYYY DY", "2023 366", 40211},        {"YYYY", "20 4", 40208},
  };
  // In the table, "09.03" ends before the year's digits and "20 4" has a blank among them, so both
  // fail as numbers; day 366 fails because 2023 is no leap year.
  for (const auto& b : bad) {
    try {
      TDateFormater(b.mask).ToDate(b.text);
      ADD_FAILURE() << b.mask << " " << b.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.NativeError(), b.code) << b.mask << " " << b.text;
    }
  }
  try {
    TDateFormater("DD-MON-YYYY").ToDate("04-xyz-2019");
  } catch (const EConvertError& e) {
    // The message quotes the text from the place where the name was expected, not the whole input.
    EXPECT_EQ(e.Message(), "'xyz-2019' is not a valid date - Native error: 40209");
  }
  // Day -700000 lies before 1 January of year 1, which is day -693593, so there is no date to
  // write.
  EXPECT_THROW(TDateFormater("YYYY").ToString(-700000), EConvertError);
}

TEST_F(DateFormat, SplittingSizesAndTypes) {
  // Tokens keep the mask's own spelling, and quoted text loses its quotes and is never read as a
  // format, as "MM" shows. A quote left open takes the rest of the mask as text.
  EXPECT_EQ(TDateFormater("dd.Mon.\"MM\"yyyy'x").DebugGetTotenList(),
            "1 <dfDD> = 'dd'\r\n2 <dfText> = '.'\r\n3 <dfMON> = 'Mon'\r\n4 <dfText> = '.'\r\n"
            "5 <dfText> = 'MM'\r\n6 <dfYYYY> = 'yyyy'\r\n7 <dfText> = 'x'\r\n");
  std::vector<TDateFormatType> types;
  // With no separators the longest format that fits is taken at each place: MMM splits into MM and
  // M, hhh into HH and H, and DDDDAY into DDD and DAY.
  const TDateFormater words("MONTHMONMMMhh24hh12hhhDDDDAYDYDWD");
  for (const TDateFormatToken& t : words.Tokens()) types.push_back(t.TokenType);
  EXPECT_EQ(types, (std::vector<TDateFormatType>{dfMONTH, dfMON, dfMM, dfM, dfHH24, dfHH12, dfHH, dfH, dfDDD,
                                                 dfDAY, dfDY, dfDW, dfD}));

  EXPECT_EQ(TDateFormater("DD.MON.YYYY").GetStringMaxSize(), 11);
  {
    // Names longer than the English ones widen the room, so none is cut.
    zet::FormatSettings spanish = zet::CEnglishFormatSettings();
    // Both arrays count from 0, the days from Sunday, so these are September and Wednesday, the
    // month and weekday of the date written below.
    spanish.LongMonthNames[8] = "septiembre";
    spanish.ShortDayNames[3] = "mi\xE9r";
    zet::ScopedFormatSettings scope(spanish);
    const TDateFormater long_names("MONTH DDD");
    EXPECT_EQ(long_names.GetStringMaxSize(), 10 + 1 + 4);
    EXPECT_EQ(long_names.ToString(EncodeDate(2027, 9, 15)), "septiembre mi\xE9r");
  }
  // The terms follow the mask, with 1 for each blank. The sum is an upper bound and not the exact
  // length: DY has room for 4 characters but writes at most 366.
  EXPECT_EQ(TDateFormater("MONTH DAY RM Q DY AMPM 'ab'").GetStringMaxSize(), 9 + 1 + 12 + 1 + 4 + 1 + 1 + 1 + 4 + 1 + 2 + 1 + 2);
  const struct {
    const char* mask;
    TZORAdvancedFieldType type;
  } types_of[] = {{"HH24:NN", aftTime}, {"AMPM", aftTime},      {"DD.MM.YYYY", aftDate},
                  {"D H", aftDateTime}, {"'only text'", aftDateTime}, {"", aftDateTime}};
  // Only time parts give a time, only date parts a date; a mix of both, or neither, gives a date
  // with time.
  for (const auto& t : types_of) EXPECT_EQ(TDateFormater(t.mask).GetDataType(), t.type) << t.mask;
}

// Random masks over random texts and values: every outcome is a result or
// one of the documented errors.
TEST_F(DateFormat, Fuzz) {
  const std::string pieces[] = {"YYYY", "YY", "YEAR", "Q", "MONTH", "MON", "MM", "M", "RM", "DDD", "DD",
                                "DAY", "DY", "DW", "D", "HH12", "HH24", "HH", "H12", "H24", "H", "NN",
                                "N", "SS", "S", "AMPM", "'", "\"", "-", ".", " ", "x", ":"};
  const std::string alphabet = "0123456789 -.:/APMapmIVXJanMrOctSu\xE4\x80";
  // The fixed seed makes each run go through the same masks, texts and values, so a failure can be
  // repeated.
  std::mt19937 rng(4102);
  for (int iteration = 0; iteration < 5000; ++iteration) {
    std::string mask;
    for (int n = static_cast<int>(rng() % 8); n > 0; --n) mask += pieces[rng() % std::size(pieces)];
    std::string text;
    for (int n = static_cast<int>(rng() % 24); n > 0; --n) text += alphabet[rng() % alphabet.size()];
    const TDateFormater f(mask);
    try {
      f.ToDate(text);
    } catch (const EConvertError&) {
    } catch (const EZORException& e) {
      // Apart from conversion errors, only the missing AM/PM word may be reported.
      EXPECT_EQ(e.NativeError(), 30129);
    }
    // Gives -3000 to 2999.999 days around day 0, so negative dates with a time of day are covered
    // too. The cast to a signed type comes before the subtraction, which would otherwise wrap
    // round.
    const zet::TDateTime value = static_cast<double>(static_cast<int32_t>(rng() % 6000000) - 3000000) / 1000.0;
    try {
      const std::string written = f.ToString(value);
      // Callers can size a field by GetStringMaxSize only if no written text is longer, whatever
      // the mask.
      EXPECT_LE(static_cast<int32_t>(written.size()), f.GetStringMaxSize()) << mask;
    } catch (const EConvertError&) {
    }
  }
}

}  // namespace
