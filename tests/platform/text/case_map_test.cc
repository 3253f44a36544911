// The frozen case tables against Python's str.upper()/str.lower() (fixture by
// tools/make_fixtures.py) for every BMP code point.
#include "platform/text/case_map.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/text/codepage.h"
#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

using zettext::FixtureLines;
using zettext::Split;

struct PythonCase {
  std::u16string upper, lower, title;
};

std::u16string Units(const std::string& field) {
  std::u16string out;
  for (const auto& h : Split(field, '+')) {
    const unsigned long cp = std::stoul(h, nullptr, 16);
    if (cp > 0xFFFF) {
      out += u"\xFFFF\xFFFF";  // outside the BMP: never a 1:1 unit mapping
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

const std::map<char16_t, PythonCase>& Python() {
  static const auto* table = [] {
    auto* t = new std::map<char16_t, PythonCase>;
    for (const auto& line : FixtureLines("case_map.txt")) {
      const auto f = Split(line, ' ');
      (*t)[static_cast<char16_t>(std::stoul(f[0], nullptr, 16))] = {Units(f[1]), Units(f[2]), Units(f[3])};
    }
    return t;
  }();
  return *table;
}

// Our mapping is Python's where Python gives one BMP unit. Where Python
// expands, the simple mapping is: the title-case letter when that is one unit
// (U+1F80 -> U+1F88), else the unit itself (ß stays ß); for lower case only
// U+0130 İ maps (to plain i).
char16_t ExpectedUpper(char16_t u) {
  const auto it = Python().find(u);
  if (it == Python().end()) return u;
  if (it->second.upper.size() == 1) return it->second.upper[0];
  return it->second.title.size() == 1 ? it->second.title[0] : u;
}

char16_t ExpectedLower(char16_t u) {
  const auto it = Python().find(u);
  if (it == Python().end()) return u;
  if (it->second.lower.size() == 1) return it->second.lower[0];
  return u == 0x0130 ? u'i' : u;
}

TEST(CaseMap, WideTablesAgreeWithPythonForEveryUnit) {
  ASSERT_GT(Python().size(), 2000u);
  int expanding = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    ASSERT_EQ(WideCharUpper(unit), ExpectedUpper(unit)) << std::hex << u;
    ASSERT_EQ(WideCharLower(unit), ExpectedLower(unit)) << std::hex << u;
    const auto it = Python().find(unit);
    if (it != Python().end() && (it->second.upper.size() > 1 || it->second.lower.size() > 1)) ++expanding;
  }
  EXPECT_GT(expanding, 90);  // ß, ŉ, ǰ, the Greek iota forms, ligatures ...
}

TEST(CaseMap, AnsiTablesFollowTheWideTablesWhere1252HasThePartner) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char16_t u = Cp1252ToWideChar(static_cast<unsigned char>(b));
    for (auto [ansi, wide] : {std::pair{AnsiCharUpper(c), ExpectedUpper(u)}, std::pair{AnsiCharLower(c), ExpectedLower(u)}}) {
      unsigned char expected;
      if (!WideCharToCp1252(wide, &expected)) expected = static_cast<unsigned char>(b);
      EXPECT_EQ(static_cast<unsigned char>(ansi), expected) << std::hex << b;
    }
  }
  struct Pair {
    char lower, upper;
  } pairs[] = {{'\xFF', '\x9F'}, {'\x9A', '\x8A'}, {'\x9E', '\x8E'}, {'\x9C', '\x8C'}, {'\xE4', '\xC4'}, {'\xFE', '\xDE'}};
  for (const auto& p : pairs) {
    EXPECT_EQ(AnsiCharUpper(p.lower), p.upper);
    EXPECT_EQ(AnsiCharLower(p.upper), p.lower);
  }
  EXPECT_EQ(AnsiCharUpper('\xDF'), '\xDF');  // ß has no 1:1 upper case
  EXPECT_EQ(AnsiCharUpper('\xB5'), '\xB5');  // µ's partner is Greek
}

TEST(CaseMap, StringsAndBuffersKeepTheirLength) {
  EXPECT_EQ(AnsiUpperCase("stra\xDF" "e \xE4\xF6\xFC \xFF"), "STRA\xDF" "E \xC4\xD6\xDC \x9F");
  EXPECT_EQ(AnsiLowerCase("\xC4RGER \x8A"), "\xE4rger \x9A");
  EXPECT_EQ(WideUpperCase(u"straße ǆ ς \xD83D\xDE00"), u"STRAßE Ǆ Σ \xD83D\xDE00");
  EXPECT_EQ(WideLowerCase(u"ÄRGER Ǆ Σ İ"), u"ärger ǆ σ i");
  EXPECT_EQ(WideUpperCase(u""), u"");

  char16_t buffer[] = {u'a', u'ä', u'z', u'q'};
  WideUpperInPlace(std::span<char16_t>(buffer, 3));
  EXPECT_EQ(std::u16string(buffer, 4), u"AÄZq");
  std::string s = "abc";
  AnsiUpperInPlace(s);
  EXPECT_EQ(s, "ABC");
  AnsiLowerInPlace(s);
  WideLowerInPlace(std::span<char16_t>(buffer, 4));
  EXPECT_EQ(std::u16string(buffer, 4), u"aäzq");
}

TEST(CaseMap, KeywordsUpperCaseInAsciiOnly) {
  EXPECT_EQ(AsciiUpperCase("select \xE4 from t_1 where x<>'\xFF'"), "SELECT \xE4 FROM T_1 WHERE X<>'\xFF'");
  EXPECT_EQ(AsciiUpperChar('i'), 'I');
  EXPECT_EQ(AsciiUpperChar('\xE4'), '\xE4');
  EXPECT_EQ(AsciiUpperChar('{'), '{');
}

}  // namespace
}  // namespace zet
