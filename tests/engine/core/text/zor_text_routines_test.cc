/*
 * Checks LIKE matching, wide case conversion, the ISO date readers and the calendar arithmetic
 * beneath them. The LIKE matcher is tested twice: on hand-picked cases, then on random texts
 * against LiteralLike, a slow recursion that defines the expected answer, odd cases included. The
 * calendar is checked against day counts worked out elsewhere and by converting a long run of days
 * to a date and back. Random input uses a fixed seed, so runs are repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/text/zor_calendar.h"
#include "engine/core/text/zor_iso_date_time.h"
#include "engine/core/text/zor_like.h"
#include "engine/core/text/zor_wide_case.h"
#include "platform/text/collation.h"

namespace {

using zor::MatchLikePatternAnsi;
using zor::MatchLikePatternWide;

// The LIKE recursion written down literally, on zero-terminated texts: the
// reference the table matcher must agree with.
template <class Char>
bool LiteralLike(const Char* t, const Char* p, bool use_escape, Char escape, bool ci) {
  // Compares one character at a time through the collation functions, so case folding follows the
  // same rules as the platform's text comparison. The size of Char picks the narrow or the wide
  // function at compile time.
  auto equal = [ci](Char a, Char b) {
    const auto cs = ci ? zet::CaseSensitivity::kInsensitive : zet::CaseSensitivity::kSensitive;
    if constexpr (sizeof(Char) == 1) {
      return zet::CompareAnsi(std::string_view(&a, 1), std::string_view(&b, 1), cs) == 0;
    } else {
      return zet::CompareWide(std::u16string_view(&a, 1), std::u16string_view(&b, 1), cs) == 0;
    }
  };
  for (;;) {
    // A single percent sign at the end matches whatever is left, even nothing. It has to be tested
    // before the end of the text, or "" LIKE "%" would be false.
    if (p[0] == Char('%') && p[1] == 0) return true;
    if (*t == 0) return *p == 0;
    if (*p == Char('%')) {
      ++p;
      // Tries the rest of the pattern at each remaining character but not at the end of the text.
      // That is why "a" LIKE "a%%" is false: after the a the text is used up and "%%" is not the
      // lone sign accepted above. "ab" LIKE "a%%" is true, since the second sign gets to match the
      // b.
      for (const Char* s = t; *s != 0; ++s) {
        if (LiteralLike(s, p, use_escape, escape, ci)) return true;
      }
      return false;
    }
    if (*p == Char('_')) {
      ++t;
      ++p;
      continue;
    }
    Char c = *p;
    // This comes after the tests for % and _, so those two act as wildcards even when given as the
    // escape. An escape at the end of the pattern loads the closing zero, and the next line
    // returns false before the pointer can pass it.
    if (use_escape && c == escape) c = *++p;
    if (c == 0 || !equal(c, *t)) return false;
    ++t;
    ++p;
  }
}

TEST(Like, CasesOfTheEngine) {
  struct Case {
    const char* text;
    const char* pattern;
    bool use_escape;
    bool ci;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a%", false, false, true},    {"abc", "%c", false, false, true},
      {"abc", "a_c", false, false, true},   {"abc", "ab", false, false, false},
      {"", "%", false, false, true},        {"", "", false, false, true},
      {"", "_", false, false, false},       {"", "%%", false, false, false},
      {"a", "a%", false, false, true},      {"a", "a%%", false, false, false},
      {"ab", "a%%", false, false, true},    {"abc", "%", false, false, true},
      {"abc", "%%", false, false, true},    {"abc", "%b%", false, false, true},
      {"abc", "%_", false, false, true},    {"abc", "abc_", false, false, false},
      {"abcd", "abc", false, false, false}, {"a%", "a!%", true, false, true},
      {"ab", "a!%", true, false, false},    {"a_", "a!_", true, false, true},
      {"ab", "a!_", true, false, false},    {"a!", "a!!", true, false, true},
      {"a!", "a!", true, false, false},     {"a", "a!", true, false, false},
      {"a%b", "%!%%", true, false, true},   {"ABC", "abc", false, false, false},
      {"ABC", "abc", false, true, true},    {"\xC4rger", "\xE4%", false, true, true},
      {"\xC4rger", "\xE4%", false, false, false},
      {"a\0bc", "a", false, false, true},  // texts end at their zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchLikePatternAnsi(c.text, c.pattern, c.use_escape, '!', c.ci), c.match)
        << c.text << " LIKE " << c.pattern;
    const std::u16string wt(c.text, c.text + std::char_traits<char>::length(c.text));
    std::u16string wp;
    for (const char* q = c.pattern; *q; ++q) wp.push_back(static_cast<unsigned char>(*q));
    std::u16string wtext;
    // Where char is signed, building wt turned the byte C4 into FFC4. Cutting each unit back to
    // eight bits gives 00C4, the letter the wide matcher is meant to see.
    for (char ch : wt) wtext.push_back(static_cast<unsigned char>(ch));
    EXPECT_EQ(MatchLikePatternWide(wtext, wp, c.use_escape, u'!', c.ci), c.match)
        << c.text << " LIKE " << c.pattern << " (wide)";
  }
  // "%" and "_" cannot escape: they keep their meaning.
  EXPECT_TRUE(MatchLikePatternAnsi("abc", "a%", true, '%', false));
  EXPECT_TRUE(MatchLikePatternAnsi("abc", "a_c", true, '_', false));
  // Wide letters outside 1252 fold too.
  EXPECT_TRUE(MatchLikePatternWide(u"\u03A9mega", u"\u03C9%", false, 0, true));
  EXPECT_FALSE(MatchLikePatternWide(u"\u03A9mega", u"\u03C9%", false, 0, false));
}

template <class Char>
std::basic_string<Char> RandomText(std::mt19937& rng, const std::basic_string<Char>& alphabet, int max_len) {
  // The length runs from 0 to max_len inclusive, so empty texts and patterns occur too. The
  // alphabet must not be empty because its size is the divisor.
  std::basic_string<Char> s(rng() % (max_len + 1), Char(0));
  for (Char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(Like, AgreesWithTheLiteralRecursion) {
  std::mt19937 rng(20240607);
  const std::string text_chars = "abAB%_!\xE4\xC4";
  // Percent signs make up 3 of the 12 characters and underscores 2, so that patterns with several
  // wildcards turn up often.
  const std::string pattern_chars = "abAB%%%__!\xE4\xC4";
  const std::u16string wtext_chars = u"abAB%_!\u03A9\u03C9";
  const std::u16string wpattern_chars = u"abAB%%%__!\u03A9\u03C9";
  // Besides the usual '!' this draws a letter that also occurs in the texts, and the two
  // wildcards, which can't act as escapes.
  const char escapes[] = {'!', '!', 'a', '%', '_'};
  int matches = 0;
  for (int i = 0; i < 100000; ++i) {
    const bool use_escape = rng() % 2 == 0;
    const bool ci = rng() % 2 == 0;
    const char escape = escapes[rng() % 5];
    if (i % 2 == 0) {
      const std::string t = RandomText(rng, text_chars, 10);
      const std::string p = RandomText(rng, pattern_chars, 8);
      // The alphabets hold no zero character, so the zero-terminated form seen by the reference is
      // the whole string given to the matcher.
      const bool expect = LiteralLike(t.c_str(), p.c_str(), use_escape, escape, ci);
      matches += expect;
      ASSERT_EQ(MatchLikePatternAnsi(t, p, use_escape, escape, ci), expect)
          << "'" << t << "' LIKE '" << p << "' escape " << use_escape << escape << " ci " << ci;
    } else {
      const std::u16string t = RandomText(rng, wtext_chars, 10);
      const std::u16string p = RandomText(rng, wpattern_chars, 8);
      const bool expect = LiteralLike(t.c_str(), p.c_str(), use_escape, char16_t(escape), ci);
      matches += expect;
      ASSERT_EQ(MatchLikePatternWide(t, p, use_escape, char16_t(escape), ci), expect) << i;
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(matches, 5000);
  EXPECT_LT(matches, 95000);
}

TEST(Like, ManyPercentSignsStayFast) {
  // The literal recursion would try about C(5000, 20) splits here.
  const std::string text = std::string(5000, 'a') + "b";
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "%a";
  // The text has no c, so the matcher can't stop at an early success and has to rule out every way
  // of placing the twenty parts. Ending in b instead, the same pattern matches at the last
  // character.
  EXPECT_FALSE(MatchLikePatternAnsi(text, pattern + "%c", false, 0, false));
  EXPECT_TRUE(MatchLikePatternAnsi(text, pattern + "%b", false, 0, false));
}

TEST(WideCase, UpperAndLower) {
  // Each character maps to exactly one: the sharp s stays as it is and doesn't become SS, so the
  // length is unchanged.
  EXPECT_EQ(zor::FastWideUpperCase(u"stra\u00DFe \u00E4\u03C9"), u"STRA\u00DFE \u00C4\u03A9");
  EXPECT_EQ(zor::FastWideLowerCase(u"\u00C4BC\u03A9"), u"\u00E4bc\u03C9");
  EXPECT_EQ(zor::FastWideUpperCase(u""), u"");
}

TEST(IsoDateTime, Readers) {
  struct Case {
    const char* text;
    int which;  // 0 date, 1 time, 2 date-time
    bool ok;
    double value;
  };
  const double day = 43528;  // 2019-03-04
  const double t102030 = (10 * 3600 + 20 * 60 + 30) / 86400.0;
  // The readers go by fixed positions. Digits must fill their places, so "2019-3-04" fails, but
  // the separators may be other characters. One extra character at the end is tolerated, such as
  // the Z of a time zone, and two are not. Seconds are required. Before 1899-12-30 the time is
  // subtracted from the day number: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  const Case cases[] = {
      {"2019-03-04", 0, true, day},
      {"2019-03-04X", 0, true, day},
      {"2019/03/04", 0, true, day},
      {"2019-3-04", 0, false, 0},
      {"2019-03-04XY", 0, false, 0},
      {"2019-03-4", 0, false, 0},
      {"20190304", 0, false, 0},
      {" 2019-03-04", 0, false, 0},
      {"", 0, false, 0},
      {"0001-01-01", 0, true, -693593},
      {"10:20:30", 1, true, t102030},
      {"10:20", 1, false, 0},
      {"10.20.30", 1, true, t102030},
      {"2019-03-04 10:20:30", 2, true, day + t102030},
      {"2019-03-04T10:20:30Z", 2, true, day + t102030},
      {"2019-03-04", 2, false, 0},
      {"1899-12-29 06:00:00", 2, true, -1.25},
  };
  for (const Case& c : cases) {
    zet::TDateTime v = -99;
    const bool ok = c.which == 0   ? zor::ParseIsoDate(c.text, v)
                    : c.which == 1 ? zor::ParseIsoTime(c.text, v)
                                   : zor::ParseIsoDateTime(c.text, v);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // Well-formed but impossible: the encoding error.
  zet::TDateTime v;
  // Callers face two kinds of failure: text of the wrong shape answers false, while digits in the
  // right places that name no real date or time throw. 2019 is no leap year, and there is no year
  // 0.
  EXPECT_THROW(zor::ParseIsoTime("25:00:00", v), zor::EConvertError);
  EXPECT_THROW(zor::ParseIsoDate("2019-13-01", v), zor::EConvertError);
  EXPECT_THROW(zor::ParseIsoDate("2019-02-29", v), zor::EConvertError);
  EXPECT_THROW(zor::ParseIsoDateTime("0000-01-01 00:00:00", v), zor::EConvertError);
  try {
    zor::ParseIsoTime("25:00:00", v);
  } catch (const zor::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to time encode - Native error: 40031");
  }
}

TEST(Calendar, EncodeDecodeAgainstDayCounts) {
  // Python: (date(y, m, d) - date(1899, 12, 30)).days
  struct Case {
    int y, m, d;
    double days;
  };
  // 1900-03-01 is day 61 because 1900 has no 29 February: 2 days to 1 January, then 31 and 28.
  const Case cases[] = {{1, 1, 1, -693593},    {1899, 12, 30, 0},   {1900, 3, 1, 61},
                        {2000, 2, 29, 36585},  {2019, 3, 4, 43528}, {9999, 12, 31, 2958465},
                        {1600, 12, 31, -109206}};
  for (const Case& c : cases) {
    EXPECT_EQ(zor::EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    ASSERT_TRUE(zor::DecodeDate(c.days, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  // Every day of four centuries round-trips.
  for (int64_t day = 1; day <= 146097 * 2 + 10; ++day) {
    int y, m, d;
    ASSERT_TRUE(zor::DecodeZORDate(day, y, m, d));
    zet::TDateTime v;
    ASSERT_TRUE(zor::TryEncodeDate(y, m, d, v));
    // Day 1 is 0001-01-01, which is -693593 as a TDateTime; adding 693594 converts one count to
    // the other.
    ASSERT_EQ(v + 693594, day);
  }
  int y, m, d;
  EXPECT_FALSE(zor::DecodeZORDate(0, y, m, d));
  // 9999-12-31 is 2958465 + 693594 = 3652059, so this is the first day past the range, as 0 is the
  // last one before it.
  EXPECT_FALSE(zor::DecodeZORDate(3652060, y, m, d));
  EXPECT_EQ(zor::ZORDayOfWeek(693594 + 43528), 2);  // 2019-03-04, a Monday
  int h, n, s, ms;
  zor::DecodeTime(-1.25, h, n, s, ms);
  // The time is the size of the fraction whatever the sign: -1.25 gives 06:00:00, packed as 60000.
  EXPECT_EQ(h * 10000 + n * 100 + s, 60000);
}

}  // namespace
