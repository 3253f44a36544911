// Tolerant conversions of numbers and booleans, under the C, German and
// Swiss settings: only StrFloatLocal may depend on them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/text_convert.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace {

using zetfw::WideString;

// Checks the conversions between text and numbers or booleans, mostly by running one table of
// cases under each of these three settings. A ScopedFormatSettings object puts a setting in force
// for its block, so a result that follows the locale fails in at least one round. StrFloatLocal is
// tested apart, with an expected value per setting.
const zet::FormatSettings kAllSettings[] = {zet::CEnglishFormatSettings(),
                                            zet::GermanFormatSettings(),
                                            zet::SwissGermanFormatSettings()};

TEST(StrIntTest, ReadsTheLeadingNumber) {
  // Leading blanks and a sign are skipped, then digits are read up to the first character that
  // does not fit; no digits give 0. Hexadecimal input fills all 32 bits, so $FFFFFFFF is -1.
  struct Case {
    const char16_t* text;
    int32_t expected;
  } cases[] = {
      {u"12abc", 12},         {u"abc", 0},           {u" -7", -7},
      {u"+5", 5},             {u"", 0},              {u"   ", 0},
      {u"$1F", 31},           {u"0x1f", 31},         {u"x10", 16},
      {u"$FFFFFFFF", -1},     {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"2147483648", 214748364},  // the digit that overflows ends the number
      {u"12.9", 12},          {u"1 000", 1},         {u"-", 0},
      {u"\u0661\u0662", 0},  // other digits are no digits
  };
  for (const zet::FormatSettings& fs : kAllSettings) {
    zet::ScopedFormatSettings scope(fs);
    for (const Case& c : cases) EXPECT_EQ(zetfw::StrInt(c.text), c.expected) << zet::WideToUtf8(c.text);
  }
  EXPECT_EQ(zetfw::StrInt64(u"2147483648"), int64_t{2147483648});
  EXPECT_EQ(zetfw::StrInt64(u"-9223372036854775808"), INT64_MIN);
  // A nineteenth nine would pass INT64_MAX, so reading ends after eighteen; the value is cut
  // short, not clamped.
  EXPECT_EQ(zetfw::StrInt64(u"99999999999999999999"), int64_t{999999999999999999});
  EXPECT_EQ(zetfw::IntStr(-42), u"-42");
  EXPECT_EQ(zetfw::IntStr(INT64_MIN), u"-9223372036854775808");
}

TEST(StrFloatTest, GermanAndEnglishNotation) {
  // Point and comma both serve as decimal sign, while apostrophes and blanks between digits are
  // dropped. In "1.234,56" the point comes first and the comma is passed over, giving 1.23456. An
  // exponent without digits, as in "7e", is ignored.
  struct Case {
    const char16_t* text;
    long double expected;
  } cases[] = {
      {u"1'234.50", 1234.5L}, {u"1,5", 1.5L},        {u"12.5 kg", 12.5L},
      {u"1.234,56", 1.23456L}, {u"1 234,5", 1234.5L}, {u"-0,25", -0.25L},
      {u"abc", 0},            {u"", 0},              {u".5", 0.5L},
      {u"1e3", 1000},         {u"2.5E-1x", 0.25L},   {u"7e", 7},
      {u"1,234,567", 1.234L},  // two decimal commas: the second one ends the number
  };
  for (const zet::FormatSettings& fs : kAllSettings) {
    zet::ScopedFormatSettings scope(fs);
    for (const Case& c : cases) {
      // The comparison is exact, so expected fractions need the L suffix; 1.23456 as a double
      // would differ where long double is wider.
      EXPECT_EQ(zetfw::StrFloat(c.text), c.expected) << zet::WideToUtf8(c.text);
    }
  }
  EXPECT_EQ(zetfw::StrFloat(u"1e99999"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(zetfw::StrFloat(u"1e-99999"), 0);
}

TEST(StrFloatTest, LocalSeparatorAndBlanks) {
  {
    zet::ScopedFormatSettings scope(zet::GermanFormatSettings());
    EXPECT_EQ(zetfw::StrFloatLocal(u"1234,56"), 1234.56L);
    EXPECT_EQ(zetfw::StrFloatLocal(u"12,5 kg"), 12.5L);  // blanks end the number
    EXPECT_EQ(zetfw::StrFloatLocal(u"1 234"), 1);
  }
  {
    zet::ScopedFormatSettings scope(zet::SwissGermanFormatSettings());
    EXPECT_EQ(zetfw::StrFloatLocal(u"1'234.5"), 1234.5L);
  }
  {
    zet::FormatSettings odd = zet::CEnglishFormatSettings();
    // The separator is a single char that may be negative. Widened with its sign it would become
    // 0xFFB7 and never match U+00B7.
    odd.DecimalSeparator = '\xB7';  // middle dot
    zet::ScopedFormatSettings scope(odd);
    EXPECT_EQ(zetfw::StrFloatLocal(u"3\u00B75"), 3.5L);
  }
}

TEST(FloatFmtTest, TwoDecimalsWithPointInEveryLocale) {
  for (const zet::FormatSettings& fs : kAllSettings) {
    zet::ScopedFormatSettings scope(fs);
    EXPECT_EQ(zetfw::FloatFmt(0), u"0.00");
    EXPECT_EQ(zetfw::FloatFmt(-3.1), u"-3.10");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(zetfw::FloatFmt(-0.001), u"0.00");
    EXPECT_EQ(zetfw::FloatFmt(1234567.125), u"1234567.13");  // half away from zero
    EXPECT_EQ(zetfw::FloatText(u"1.234,5"), u"1.23");
    EXPECT_EQ(zetfw::FloatText(u"x"), u"0.00");
  }
}

TEST(StrBoolTest, YesWordsAndNumbers) {
  for (const char16_t* yes : {u"Oui", u"2", u"JA", u"x", u"On", u"-1", u"true"}) {
    EXPECT_TRUE(zetfw::StrBool(yes)) << zet::WideToUtf8(yes);
  }
  // Any number but zero is true, so "00" is false. Blanks are not trimmed, which makes " ja"
  // false.
  for (const char16_t* no : {u"", u"0", u"nein", u"false", u"off", u"00", u" ja"}) {
    EXPECT_FALSE(zetfw::StrBool(no)) << zet::WideToUtf8(no);
  }
  EXPECT_EQ(zetfw::BoolStr(true), u"1");
  EXPECT_EQ(zetfw::BoolStr(false), u"0");
  EXPECT_EQ(zetfw::BoolStr(true, u"Ja,Nein"), u"Ja");
  EXPECT_EQ(zetfw::BoolStr(false, u"Ja,Nein"), u"Nein");
}

}  // namespace
