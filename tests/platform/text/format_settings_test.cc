// Formatting settings: the three fixed sets, the process-wide settings with
// their scoped replacement, and the reader of the process locale, run in
// forked children against locales compiled by localedef.
#include "platform/text/format_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

// Every field as text, so a mismatch shows which field differs.
std::string Describe(const FormatSettings& fs) {
  std::ostringstream o;
  // This text is how the tests below compare whole settings, also across processes. A field added
  // to FormatSettings goes unchecked until it is written here. The casts to int keep small integer
  // fields from being printed as characters.
  o << "Decimal=" << fs.DecimalSeparator << "\nThousand=" << fs.ThousandSeparator << "\nDateSep=" << fs.DateSeparator
    << "\nTimeSep=" << fs.TimeSeparator << "\nShortDate=" << fs.ShortDateFormat << "\nLongDate=" << fs.LongDateFormat
    << "\nShortTime=" << fs.ShortTimeFormat << "\nLongTime=" << fs.LongTimeFormat << "\nAM=" << fs.TimeAMString
    << "\nPM=" << fs.TimePMString << "\nCurrency=" << fs.CurrencyString << "\nCurrencyFormat=" << int(fs.CurrencyFormat)
    << "\nNegCurrFormat=" << int(fs.NegCurrFormat) << "\nCurrencyDecimals=" << int(fs.CurrencyDecimals)
    << "\nWindow=" << fs.TwoDigitYearCenturyWindow << "\nMonths=";
  for (const auto& m : fs.LongMonthNames) o << m << ",";
  o << "\nShortMonths=";
  for (const auto& m : fs.ShortMonthNames) o << m << ",";
  o << "\nDays=";
  for (const auto& d : fs.LongDayNames) o << d << ",";
  o << "\nShortDays=";
  for (const auto& d : fs.ShortDayNames) o << d << ",";
  return o.str();
}

TEST(FormatSettings, TheThreeTestSettings) {
  const FormatSettings c = CEnglishFormatSettings();
  const FormatSettings de = GermanFormatSettings();
  const FormatSettings ch = SwissGermanFormatSettings();
  // The rows refer to the three objects above, which live to the end of the test. The German
  // currency is the byte 80, the euro sign in Windows-1252.
  struct Row {
    const FormatSettings& fs;
    char decimal, thousand, date_sep;
    const char *short_date, *currency;
    DateOrder order;
  } rows[] = {
      {c, '.', ',', '/', "mm/dd/yyyy", "$", DateOrder::kMonthDayYear},
      {de, ',', '.', '.', "dd.mm.yyyy", "\x80", DateOrder::kDayMonthYear},
      {ch, '.', '\'', '.', "dd.mm.yyyy", "CHF", DateOrder::kDayMonthYear},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.fs.DecimalSeparator, r.decimal);
    EXPECT_EQ(r.fs.ThousandSeparator, r.thousand);
    EXPECT_EQ(r.fs.DateSeparator, r.date_sep);
    EXPECT_EQ(r.fs.TimeSeparator, ':');
    EXPECT_EQ(r.fs.ShortDateFormat, r.short_date);
    EXPECT_EQ(r.fs.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(r.fs.CurrencyString, r.currency);
    // The order is derived from ShortDateFormat and not stored, so this ties it to the pattern
    // checked above: "dd.mm.yyyy" must give day, month, year.
    EXPECT_EQ(r.fs.GetDateOrder(), r.order);
    EXPECT_EQ(r.fs.CurrencyDecimals, 2);
  }
  // Month names start with January and day names with Sunday, both at index 0. Code that indexes
  // them from a month number has to subtract one.
  EXPECT_EQ(c.LongMonthNames[0], "January");
  EXPECT_EQ(c.ShortDayNames[0], "Sun");
  EXPECT_EQ(de.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(de.LongDayNames[0], "Sonntag");
  EXPECT_EQ(ch.ShortMonthNames[11], "Dez");
}

TEST(FormatSettings, DateOrderSkipsQuotedText) {
  FormatSettings fs;
  // The quoted word holds a d and a y. If it were read as format letters, the d would come first
  // and the order would be wrong; the same goes for the m in single quotes below.
  fs.ShortDateFormat = "\"day \"yyyy-mm-dd";
  EXPECT_EQ(fs.GetDateOrder(), DateOrder::kYearMonthDay);
  fs.ShortDateFormat = "'m'd/m/y";
  EXPECT_EQ(fs.GetDateOrder(), DateOrder::kDayMonthYear);
  // With no letters to go by, the order falls back to month, day, year.
  fs.ShortDateFormat = "";
  EXPECT_EQ(fs.GetDateOrder(), DateOrder::kMonthDayYear);
}

TEST(FormatSettings, ScopedSettingsInstallAndRestore) {
  const auto before = GetFormatSettings();
  // The test runner sets LC_ALL=C.UTF-8: the C/English settings.
  EXPECT_EQ(Describe(*before), Describe(CEnglishFormatSettings()));
  {
    ScopedFormatSettings german(GermanFormatSettings());
    // The snapshot is taken between the two replacements, so the inner one would change it if
    // settings were altered in place instead of exchanged.
    const auto snapshot = GetFormatSettings();
    EXPECT_EQ(snapshot->DecimalSeparator, ',');
    {
      ScopedFormatSettings swiss(SwissGermanFormatSettings());
      EXPECT_EQ(GetFormatSettings()->ThousandSeparator, '\'');
      EXPECT_EQ(snapshot->ThousandSeparator, '.');  // a held snapshot never changes
    }
    // Leaving the inner scope brings back the German settings, those in force when it began, and
    // not the first ones. Guards therefore have to end in reverse order, as nested scopes make
    // them do.
    EXPECT_EQ(Describe(*GetFormatSettings()), Describe(GermanFormatSettings()));
  }
  // The handles are compared here, not the described fields: the very object from the start must
  // be in place again, not an equal copy.
  EXPECT_EQ(GetFormatSettings(), before);
}

// Readers see whole settings objects while a writer replaces them. The
// writer starts once every reader has read, and goes on until the readers
// have read a few hundred times during its writes, so the two overlap
// whatever the machine's load.
TEST(FormatSettings, ReadersAndWritersOnSeveralThreads) {
  const auto before = GetFormatSettings();
  constexpr int kReaders = 4;
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  // Each reader counts down once, after its first read. The flag in the loop matters because a
  // latch must not be counted below zero.
  std::latch reading(kReaders);
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    // The threads capture the locals by reference, so they must be joined before this function
    // returns.
    readers.emplace_back([&] {
      bool first = true;
      while (!stop) {
        const auto fs = GetFormatSettings();
        // A point as decimal separator goes with a comma or an apostrophe for thousands, and a
        // comma goes with a point. A German decimal beside the C/English thousands would be a
        // comma twice and ends the process at once.
        const char d = fs->DecimalSeparator;
        // Each installed object is whole: its fields belong together.
        if (!((d == '.' && fs->ThousandSeparator != '.') || (d == ',' && fs->ThousandSeparator == '.'))) std::abort();
        ++reads;
        if (first) reading.count_down();
        first = false;
      }
    });
  }
  reading.wait();
  const long reads_before_writing = reads.load();
  for (int i = 0; i < 300 || reads.load() - reads_before_writing < 400; ++i) {
    // Each turn replaces the settings three times: the guard installs one set, the call below puts
    // another over it while the guard lives, and the guard's end restores the earlier one. The
    // remainders by 2 and 3 run through all four pairings every six turns.
    ScopedFormatSettings guard(i % 2 ? GermanFormatSettings() : SwissGermanFormatSettings());
    SetFormatSettings(i % 3 ? CEnglishFormatSettings() : GermanFormatSettings());
  }
  // The readers leave their loops only on this flag, so it must be set before the joins.
  stop = true;
  for (auto& t : readers) t.join();
  // Later tests in the same process expect the settings they would have found without this one.
  SetFormatSettings(*before);
}

// ReadLocaleFormatSettings in a child whose environment names the locale.
std::string ReadInChild(const std::vector<std::pair<std::string, std::string>>& env) {
  // The child hands back a string, which is why settings are compared as text here and not field
  // by field.
  return zettext::RunInChild(env, [] { return Describe(ReadLocaleFormatSettings()); });
}

// LC_ALL overrides the single categories, and these override LANG; an empty value counts as unset.
// The categories are emptied so that values from the runner's own environment cannot decide the
// result.
std::vector<std::pair<std::string, std::string>> Env(const std::string& locpath, const std::string& lc_all,
                                                     const std::string& lang = "") {
  return {{"LOCPATH", locpath}, {"LC_ALL", lc_all}, {"LANG", lang}, {"LC_NUMERIC", ""},
          {"LC_TIME", ""},      {"LC_MONETARY", ""}};
}

TEST(FormatSettings, CLocaleAndUnknownLocalesGiveCEnglish) {
  const std::string expected = Describe(CEnglishFormatSettings());
  EXPECT_EQ(ReadInChild(Env("", "C")), expected);
  EXPECT_EQ(ReadInChild(Env("", "C.UTF-8", "de_DE.UTF-8")), expected);  // LC_ALL wins over LANG
  EXPECT_EQ(ReadInChild(Env("", "", "")), expected);
  // A locale name the system does not know must give the C/English settings too, not an error or
  // half-filled fields.
  EXPECT_EQ(ReadInChild(Env("", "xx_NOWHERE.UTF-8")), expected);
}

TEST(FormatSettings, GermanLocaleReadsAsTheGermanSettings) {
  const std::string locpath = zettext::TestLocale("de_DE");
  if (locpath.empty()) GTEST_SKIP() << "localedef could not build de_DE";
  EXPECT_EQ(ReadInChild(Env(locpath, "de_DE.UTF-8")), Describe(GermanFormatSettings()));
  // Categories are read one by one: German numbers with C dates.
  std::vector<std::pair<std::string, std::string>> mixed = {
      {"LOCPATH", locpath}, {"LC_ALL", ""}, {"LANG", "C"}, {"LC_NUMERIC", "de_DE.UTF-8"}};
  // Only the two separators change. The currency and dates fall back to LANG, which is C. LC_ALL
  // had to be emptied above, since the runner sets it and it would hide LC_NUMERIC.
  FormatSettings expected = CEnglishFormatSettings();
  expected.DecimalSeparator = ',';
  expected.ThousandSeparator = '.';
  EXPECT_EQ(zettext::RunInChild(mixed, [] { return Describe(ReadLocaleFormatSettings()); }), Describe(expected));
}

TEST(FormatSettings, SwissLocaleReadsItsSeparatorsAndCurrency) {
  const std::string locpath = zettext::TestLocale("de_CH");
  if (locpath.empty()) GTEST_SKIP() << "localedef could not build de_CH";
  FormatSettings expected = SwissGermanFormatSettings();
  expected.ThousandSeparator = '\x92';  // the locale uses U+2019, which 1252 has
  // LC_ALL is empty here, so this is also the case where the locale is found through LANG alone.
  EXPECT_EQ(ReadInChild(Env(locpath, "", "de_CH.UTF-8")), Describe(expected));
}

TEST(FormatSettings, UsLocaleReadsTwelveHourTimes) {
  const std::string locpath = zettext::TestLocale("en_US");
  if (locpath.empty()) GTEST_SKIP() << "localedef could not build en_US";
  // The expected settings start from C/English, whose negative amounts stand in brackets, and
  // differ in three fields: both time formats carry the marker and the minus sign comes before the
  // currency.
  FormatSettings expected = CEnglishFormatSettings();
  expected.LongTimeFormat = "hh:nn:ss ampm";
  expected.ShortTimeFormat = "hh:nn ampm";
  expected.NegCurrFormat = 1;  // "-$1"
  EXPECT_EQ(ReadInChild(Env(locpath, "en_US.UTF-8")), Describe(expected));
}

}  // namespace
}  // namespace zet
