// The comparator: the frozen golden order, the properties every key order
// needs (total, antisymmetric, transitive), the ANSI path against the wide
// path, prefixes that never read past a string, and independence from the
// process locale.
#include "platform/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <random>
#include <vector>

#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

using zettext::FixtureLines;
constexpr auto kIgnore = CaseSensitivity::kInsensitive;

std::vector<std::u16string> Golden() {
  std::vector<std::u16string> out;
  for (const auto& line : FixtureLines("collation_golden.txt")) out.push_back(Utf8ToWide(line));
  return out;
}

bool Representable(const std::u16string& w) { return AnsiToWide(WideToAnsi(w)) == w; }

TEST(Collation, SortsTheGoldenListIntoItsFrozenOrder) {
  const auto golden = Golden();
  ASSERT_GE(golden.size(), 300u);
  auto shuffled = golden;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
  std::sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b) { return CompareWide(a, b) < 0; });
  EXPECT_EQ(shuffled, golden);
  for (size_t i = 1; i < golden.size(); ++i) {
    EXPECT_EQ(CompareWide(golden[i - 1], golden[i]), -1) << WideToUtf8(golden[i - 1]) << " / " << WideToUtf8(golden[i]);
  }

  // The 1252 part of the list in its byte form sorts the same way.
  std::vector<std::string> ansi;
  for (const auto& w : golden) {
    if (Representable(w)) ansi.push_back(WideToAnsi(w));
  }
  ASSERT_GE(ansi.size(), 300u);
  auto ansi_shuffled = ansi;
  std::shuffle(ansi_shuffled.begin(), ansi_shuffled.end(), std::mt19937(43));
  std::sort(ansi_shuffled.begin(), ansi_shuffled.end(),
            [](const auto& a, const auto& b) { return CompareAnsi(a, b) < 0; });
  EXPECT_EQ(ansi_shuffled, ansi);
}

TEST(Collation, IgnoringCaseGroupsTheGoldenListIntoItsFrozenRanks) {
  const auto lines = FixtureLines("collation_golden_ci.txt");
  ASSERT_GE(lines.size(), 300u);
  std::vector<std::pair<int, std::u16string>> ranked;
  for (const auto& line : lines) {
    const size_t tab = line.find('\t');
    ranked.emplace_back(std::stoi(line.substr(0, tab)), Utf8ToWide(line.substr(tab + 1)));
  }
  for (size_t i = 1; i < ranked.size(); ++i) {
    const auto& [ra, a] = ranked[i - 1];
    const auto& [rb, b] = ranked[i];
    EXPECT_EQ(CompareWide(a, b, kIgnore), ra == rb ? 0 : -1) << WideToUtf8(a) << " / " << WideToUtf8(b);
    if (Representable(a) && Representable(b)) {
      EXPECT_EQ(CompareAnsi(WideToAnsi(a), WideToAnsi(b), kIgnore), ra == rb ? 0 : -1) << WideToUtf8(a);
    }
  }
}

TEST(Collation, LevelsDecideInTheirOrder) {
  struct Case {
    std::u16string lower, higher;
  } cases[] = {
      {u"", u"\u0001"},          {u"\t", u" "},        {u" ", u"!"},          {u"~", u"\u20AC"},
      {u"\u20AC", u"0"},         {u"9", u"a"},         {u"a", u"aa"},         {u"a", u"A"},
      {u"A", u"á"},              {u"á", u"Á"},         {u"Á", u"b"},          {u"ab", u"ác"},
      {u"ss", u"ß"},             {u"SS", u"ß"},        {u"ß", u"ẞ"},          {u"ß", u"st"},
      {u"ae", u"æ"},             {u"æ", u"af"},        {u"Muller", u"Müller"}, {u"Mueller", u"Muller"},
      {u"co-op", u"coop"},       {u"a\0b", u"ab"},     {u"z", u"þ"},          {u"þ", u"α"},
      {u"ω", u"а"},              {u"я", u"\u0561"},    {u"\u4E2D", u"\xD800"}, {u"\xD800", u"\xD83D\xDE00"},
      {u"2", u"²"},              {u"e\u0301", u"é"},   {u"ea\u0301", u"e\u0301a"}, {u"i", u"ı"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareWide(c.lower, c.higher), -1) << WideToUtf8(c.lower) << " < " << WideToUtf8(c.higher);
    EXPECT_EQ(CompareWide(c.higher, c.lower), 1) << WideToUtf8(c.lower) << " < " << WideToUtf8(c.higher);
  }
  // Ignoring case: equal exactly when only the case differs.
  EXPECT_EQ(CompareWide(u"STRAßE", u"straße", kIgnore), 0);
  EXPECT_EQ(CompareWide(u"ẞ", u"ß", kIgnore), 0);
  EXPECT_EQ(CompareWide(u"ÄRGER", u"ärger", kIgnore), 0);
  EXPECT_EQ(CompareWide(u"abc", u"ABD", kIgnore), -1);
  EXPECT_EQ(CompareWide(u"ä", u"A", kIgnore), 1);
  EXPECT_EQ(CompareWide(u"ss", u"ß", kIgnore), -1);
  EXPECT_EQ(CompareWide(u"e\u0301", u"é", kIgnore), -1);
  EXPECT_EQ(CompareAnsi("\xFF", "\x9F", kIgnore), 0);  // ÿ and Ÿ
}

// Random strings over an alphabet that reaches every branch: 1252 letters
// and symbols, expansions, combining marks, Greek, Cyrillic, case pairs
// outside the table, lone surrogates and surrogate pairs.
std::u16string RandomWide(std::mt19937& rng) {
  static const std::u16string alphabet =
      u"aAbBsSzZ0 -.'äÄöÖßẞæÆœŒéÉ\u0301\u0308ıςσΣжЖ\u0561\u0531\u4E2D\xD83D\xDE00\xD800ǆǅǄ²™…\u00A0\u0000";
  std::u16string s(rng() % 6, u'a');
  for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(Collation, OrderIsTotalAntisymmetricAndTransitive) {
  std::mt19937 rng(1252);
  std::vector<std::u16string> strings;
  for (int i = 0; i < 400; ++i) strings.push_back(RandomWide(rng));
  for (const CaseSensitivity cs : {CaseSensitivity::kSensitive, kIgnore}) {
    auto sorted = strings;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return CompareWide(a, b, cs) < 0; });
    for (size_t i = 0; i < sorted.size(); ++i) {
      for (size_t j = i; j < sorted.size(); ++j) {
        const int ij = CompareWide(sorted[i], sorted[j], cs);
        const int ji = CompareWide(sorted[j], sorted[i], cs);
        ASSERT_LE(ij, 0) << WideToUtf8(sorted[i]) << " / " << WideToUtf8(sorted[j]);  // transitivity
        ASSERT_EQ(ij, -ji);                                                             // antisymmetry
        if (cs == CaseSensitivity::kSensitive) {
          ASSERT_EQ(ij == 0, sorted[i] == sorted[j]);  // total: only equal strings are equal
        } else {
          ASSERT_EQ(ij == 0, WideLowerCase(sorted[i]) == WideLowerCase(sorted[j]));
        }
      }
    }
  }
}

TEST(Collation, EveryUnitSortsWithItsLowerCase) {
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    const char16_t lower = WideCharLower(unit);
    if (lower == unit || u == 0x0130) continue;  // İ keeps its dot, its lower case i has none
    const std::u16string a(1, unit), b(1, lower);
    ASSERT_EQ(CompareWide(a, b, kIgnore), 0) << std::hex << u;
    ASSERT_EQ(CompareWide(b, a), -1) << std::hex << u;  // lower case first
  }
}

TEST(Collation, AnsiPathEqualsWidePathOnEvery1252String) {
  for (const CaseSensitivity cs : {CaseSensitivity::kSensitive, kIgnore}) {
    // All pairs of single bytes.
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
        ASSERT_EQ(CompareAnsi(a, b, cs), CompareWide(AnsiToWide(a), AnsiToWide(b), cs)) << x << " " << y;
      }
    }
    // Every two-byte string against a few random two-byte strings.
    std::mt19937 rng(cs == kIgnore ? 2 : 1);
    for (int x = 0; x < 65536; ++x) {
      const std::string a{static_cast<char>(x >> 8), static_cast<char>(x)};
      for (int k = 0; k < 3; ++k) {
        const uint32_t y = rng() % 65536;
        const std::string b{static_cast<char>(y >> 8), static_cast<char>(y)};
        ASSERT_EQ(CompareAnsi(a, b, cs), CompareWide(AnsiToWide(a), AnsiToWide(b), cs)) << x << " " << y;
      }
    }
    // Random longer strings, whole and as prefixes.
    for (int i = 0; i < 5000; ++i) {
      std::string a(rng() % 8, '\0'), b(rng() % 8, '\0');
      for (char& c : a) c = static_cast<char>(rng() % 256);
      for (char& c : b) c = static_cast<char>(rng() % 256);
      if (rng() % 2) b = a.substr(0, b.size()) + b.substr(std::min(b.size(), a.size()));
      const size_t n = rng() % 10;
      ASSERT_EQ(CompareAnsi(a, b, cs), CompareWide(AnsiToWide(a), AnsiToWide(b), cs));
      ASSERT_EQ(CompareAnsiPrefix(a, b, n, cs), CompareWidePrefix(AnsiToWide(a), AnsiToWide(b), n, cs));
    }
  }
}

TEST(Collation, PrefixComparesAtMostLengthCharactersAndNeverReadsPast) {
  // Exact-size heap copies, so a read past the end is an ASan error.
  auto exact = [](std::u16string_view s) {
    auto p = std::make_unique<char16_t[]>(s.size());
    std::copy(s.begin(), s.end(), p.get());
    return p;
  };
  struct Case {
    std::u16string a, b;
    size_t length;
    int sensitive, insensitive;
  } cases[] = {
      {u"abc", u"abcd", 3, 0, 0},     {u"abc", u"abd", 2, 0, 0},    {u"abc", u"abd", 3, -1, -1},
      {u"ab", u"abc", 100, -1, -1},   {u"abc", u"ABC", 3, -1, 0},   {u"abc", u"xyz", 0, 0, 0},
      {u"", u"", 5, 0, 0},            {u"a", u"", 1, 1, 1},         {u"ae", u"æ", 1, -1, -1},
      {u"\xD83D\xDE00", u"\xD83D\xDE01", 1, 0, 0},  // a pair cut in half is a lone surrogate
  };
  for (const auto& c : cases) {
    const auto a = exact(c.a), b = exact(c.b);
    const std::u16string_view va(a.get(), c.a.size()), vb(b.get(), c.b.size());
    EXPECT_EQ(CompareWidePrefix(va, vb, c.length), c.sensitive) << WideToUtf8(c.a) << " " << c.length;
    EXPECT_EQ(CompareWidePrefix(va, vb, c.length, kIgnore), c.insensitive) << WideToUtf8(c.a) << " " << c.length;
    if (Representable(c.a) && Representable(c.b)) {
      const std::string aa = WideToAnsi(c.a), ab = WideToAnsi(c.b);
      auto pa = std::make_unique<char[]>(aa.size()), pb = std::make_unique<char[]>(ab.size());
      std::copy(aa.begin(), aa.end(), pa.get());
      std::copy(ab.begin(), ab.end(), pb.get());
      EXPECT_EQ(CompareAnsiPrefix({pa.get(), aa.size()}, {pb.get(), ab.size()}, c.length), c.sensitive);
    }
  }
  EXPECT_EQ(CompareWidePrefix(u"abc", u"abd", SIZE_MAX), -1);
}

// Base letters alone decide only what every longer text agrees with: a
// difference within `weights` base weights is the order of the two texts
// whatever follows each, and an entry whose base letters end first (a
// whole text) sorts before any text that begins with the key. Over texts
// in their order the answer never rises, so a search by it is sound.
TEST(Collation, BaseLettersDecideOnlyWhatEveryLongerTextAgreesWith) {
  // Every character of the code page has a base letter: a prefix of n
  // characters holds at least n base weights.
  for (int x = 0; x < 256; ++x) EXPECT_EQ(CompareAnsiBaseLetters(std::string(1, static_cast<char>(x)), "", 1), 1) << x;
  std::mt19937 rng(20);
  const std::string alphabet = "aAbB\xE4\xC4\xDFsS\xE6-z";
  const auto random_text = [&](size_t longest) {
    std::string s(rng() % (longest + 1), 'a');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string key = random_text(5), entry = random_text(5);
    const size_t weights = rng() % 6;
    const int r = CompareAnsiBaseLetters(key, entry, weights);
    if (r == 0) continue;
    for (int k = 0; k < 5; ++k) {
      const std::string key_tail = random_text(3), entry_tail = random_text(3);
      ASSERT_EQ(CompareAnsi(key + key_tail, entry), r) << key << " / " << entry << " " << weights;
      if (entry.size() >= weights) {
        ASSERT_EQ(CompareAnsi(key + key_tail, entry + entry_tail), r) << key << " / " << entry << " " << weights;
      }
    }
  }
  for (int i = 0; i < 200; ++i) {
    const std::string key = random_text(5);
    const size_t weights = rng() % 6;
    std::vector<std::string> entries;
    for (int k = 0; k < 30; ++k) entries.push_back(random_text(6));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return CompareAnsi(a, b) < 0; });
    for (size_t k = 1; k < entries.size(); ++k)
      ASSERT_GE(CompareAnsiBaseLetters(key, entries[k - 1], weights), CompareAnsiBaseLetters(key, entries[k], weights))
          << key << " / " << entries[k - 1] << " / " << entries[k];
  }
  EXPECT_EQ(CompareWideBaseLetters(u"ab", u"Ab\u0301c", 2), 0);
  EXPECT_EQ(CompareWideBaseLetters(u"ac", u"AB", 2), 1);
}

// The order must not move with the process locale: the child switches its
// C library to German (and back to plain C) and compares the golden list.
TEST(Collation, SameResultUnderAnyProcessLocale) {
  const auto golden = Golden();
  auto signature = [&golden] {
    std::string s;
    for (size_t i = 0; i < golden.size(); ++i) {
      const auto& a = golden[i];
      const auto& b = golden[(i * 7 + 3) % golden.size()];
      s += static_cast<char>('1' + CompareWide(a, b));
      s += static_cast<char>('1' + CompareWide(a, b, kIgnore));
      const std::string aa = WideToAnsi(a), ab = WideToAnsi(b);
      s += static_cast<char>('1' + CompareAnsi(aa, ab));
      s += static_cast<char>('1' + CompareAnsi(aa, ab, kIgnore));
      s += WideToAnsi(WideUpperCase(a));
    }
    return s;
  };
  const std::string here = signature();
  const std::string locales = zettext::TestLocale("de_DE");
  std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", "de_DE.UTF-8"}};
  if (!locales.empty()) env.emplace_back("LOCPATH", locales);
  const std::string german = zettext::RunInChild(env, [&] {
    const char* set = std::setlocale(LC_ALL, "");
    if (!locales.empty() && set == nullptr) return std::string("no German locale");
    return signature();
  });
  const std::string plain = zettext::RunInChild({{"LC_ALL", "C"}}, [&] {
    std::setlocale(LC_ALL, "");
    return signature();
  });
  EXPECT_EQ(german, here);
  EXPECT_EQ(plain, here);
  if (locales.empty()) GTEST_SKIP() << "localedef could not build de_DE; only C was checked";
}

}  // namespace
}  // namespace zet
