// Bidirectional classes and levels, runs, composition, right-to-left and
// combining-mark shaping, and sharing one face between threads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/bidi.h"
#include "platform/fonts/font_cache.h"
#include "platform/fonts/text_itemizer.h"
#include "platform/text/codepage.h"
#include "tests/support/test_util.h"

namespace {

using zetfonts::BidiClass;
using zetfonts::ResolveBidiLevels;

constexpr std::uint32_t Tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

TEST(Bidi, ClassesOfAssignedCharactersMatchUnicodedata) {
  const char* names[] = {"L",  "R",  "AL", "EN",  "ES",  "ET",  "AN",  "CS",
                         "NSM", "BN", "B",  "S",   "WS",  "ON",  "LRE", "LRO",
                         "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
  const zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import unicodedata\n"
       "for cp in range(0x30000):\n"
       "  c = unicodedata.bidirectional(chr(cp))\n"
       "  if c and not 0xD800 <= cp <= 0xDFFF: print(cp, c)\n"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream in(r.output);
  int checked = 0;
  for (std::uint32_t cp; in >> cp;) {
    std::string cls;
    in >> cls;
    ASSERT_EQ(names[static_cast<int>(zetfonts::BidiClassOf(cp))], cls) << std::hex << cp;
    ++checked;
  }
  EXPECT_GT(checked, 100000);
  EXPECT_EQ(zetfonts::BidiClassOf(0xD800), BidiClass::ON);  // a lone surrogate
}

TEST(Bidi, ImplicitLevels) {
  struct Case {
    std::u16string text;
    int base;
    std::vector<std::uint8_t> levels;
  };
  const Case cases[] = {
      {u"abc", 0, {0, 0, 0}},
      {u"abc", 1, {2, 2, 2}},
      {u"\u05D0\u05D1\u05D2", 0, {1, 1, 1}},
      // A number after Hebrew belongs to the right-to-left part, and so does
      // the space between them.
      {u"abc \u05D0\u05D1\u05D2 123", 0, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2}},
      // After Arabic letters European digits act as Arabic numbers.
      {u"\u0639\u062F\u062F 12", 1, {1, 1, 1, 1, 2, 2}},
      // One separator inside a number joins it; a lone one at the end is
      // neutral and takes the paragraph direction.
      {u"1.5", 0, {0, 0, 0}},
      {u"\u05D0 12.", 1, {1, 1, 2, 2, 1}},
      // Terminators next to numbers: "$12" and "12%" in Hebrew.
      {u"\u05D0 $12%", 0, {1, 1, 2, 2, 2, 2}},
      // Trailing white space goes back to the paragraph level.
      {u"ab  ", 1, {2, 2, 1, 1}},
      // A combining point takes the class of its base.
      {u"\u05D0\u05B0", 0, {1, 1}},
      // Both units of a surrogate pair get their character's level.
      {u"a\U0001D400b", 1, {2, 2, 2, 2}},
      {u"\u05D0\U00010900", 0, {1, 1, 1}},
      // Embedding controls are set aside and take the level before them.
      {u"a\u202Bb", 0, {0, 0, 0}},
      {u"", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveBidiLevels(c.text, c.base), c.levels)
        << "text of " << c.text.size() << " units, base " << c.base;
  }
}

TEST(Bidi, VisualOrderOfRuns) {
  using V = std::vector<int>;
  EXPECT_EQ(zetfonts::VisualRunOrder({0, 1, 2}), (V{0, 2, 1}));
  EXPECT_EQ(zetfonts::VisualRunOrder({1, 1, 1}), (V{2, 1, 0}));
  EXPECT_EQ(zetfonts::VisualRunOrder({2, 1}), (V{1, 0}));
  EXPECT_EQ(zetfonts::VisualRunOrder({0, 2, 0}), (V{0, 1, 2}));
  EXPECT_EQ(zetfonts::VisualRunOrder({1, 2, 1, 2}), (V{3, 2, 1, 0}));
  EXPECT_EQ(zetfonts::VisualRunOrder({}), V{});
}

TEST(TextItemizer, RunsByLevelAndScript) {
  const auto runs = zetfonts::ItemizeText(u"M\u00FCller & S\u00F6hne, 1'234.50 \u20AC", false);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, 26);
  EXPECT_EQ(runs[0].level, 0);
  EXPECT_EQ(runs[0].script, Tag("Latn"));

  const auto mixed = zetfonts::ItemizeText(u"abc \u05D0\u05D1\u05D2 123", false);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].start, 0);
  EXPECT_EQ(mixed[0].length, 4);
  EXPECT_EQ(mixed[0].script, Tag("Latn"));
  EXPECT_EQ(mixed[1].start, 4);
  EXPECT_EQ(mixed[1].length, 4);
  EXPECT_TRUE(mixed[1].right_to_left());
  EXPECT_EQ(mixed[1].script, Tag("Hebr"));
  EXPECT_EQ(mixed[2].start, 8);
  EXPECT_EQ(mixed[2].level, 2);

  // Latin and Greek split even at one level; digits at the start join the
  // first script.
  const auto scripts = zetfonts::ItemizeText(u"12ab\u03B1\u03B2", false);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].length, 4);
  EXPECT_EQ(scripts[0].script, Tag("Latn"));
  EXPECT_EQ(scripts[1].script, Tag("Grek"));

  EXPECT_TRUE(zetfonts::ItemizeText(u"", true).empty());
  const auto rtl = zetfonts::ItemizeText(u"Zettelon", true);
  ASSERT_EQ(rtl.size(), 1u);
  EXPECT_EQ(rtl[0].level, 2);
}

TEST(TextItemizer, ComposeToSingleUnit) {
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u"u\u0308"), u'\u00FC');
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u"\u00FC"), u'\u00FC');
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u"A\u030A"), u'\u00C5');
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u"fi"), std::nullopt);
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u"\U0001D400"), std::nullopt);
  EXPECT_EQ(zetfonts::ComposeToSingleUnit(u""), std::nullopt);
}

// Clusters keep a letter with its marks, a conjunct whole (joined by a
// virama or a zero width joiner), a Hangul syllable's jamo together and a
// surrogate pair in one piece. Every cluster end is also a boundary of the
// extended grapheme clusters that Perl's regular expressions find (\X);
// clusters only add conjuncts, which the grapheme rules of Perl's Unicode
// version still cut after the virama.
TEST(TextItemizer, ClusterEnds) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> clusters;
  };
  const Case cases[] = {
      {u"Cafe\u0301!", {u"C", u"a", u"f", u"e\u0301", u"!"}},
      {u"o\u031B\u0303\u0323x", {u"o\u031B\u0303\u0323", u"x"}},
      {u"\u0915\u093F\u0915\u094D\u0937\u093F", {u"\u0915\u093F", u"\u0915\u094D\u0937\u093F"}},
      {u"\u0B95\u0BCA\u0B95", {u"\u0B95\u0BCA", u"\u0B95"}},
      {u"\u1112\u1161\u11AB\u1100\u1173\uD55C", {u"\u1112\u1161\u11AB", u"\u1100\u1173", u"\uD55C"}},
      {u"\U00010330\U00010331a\u20DD", {u"\U00010330", u"\U00010331", u"a\u20DD"}},
      {u"\U0001F468\u200D\U0001F469 \u8FBA\uFE00x\u00AD", {u"\U0001F468\u200D\U0001F469", u" ", u"\u8FBA\uFE00", u"x\u00AD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    std::vector<std::u16string> clusters;
    std::string ends;
    for (std::size_t at = 0; at < c.text.size();) {
      const std::size_t end = zetfonts::ClusterEnd(c.text, at);
      ASSERT_GT(end, at);
      clusters.push_back(c.text.substr(at, end - at));
      std::size_t characters = 0;
      for (std::size_t i = 0, units = 1; i < end; i += units) {
        zetfonts::CodePointAt(c.text, i, &units);
        ++characters;
      }
      ends += std::to_string(characters) + " ";
      at = end;
    }
    EXPECT_EQ(clusters, c.clusters);
    EXPECT_EQ(zetfonts::ClusterEnd(c.text, c.text.size()), c.text.size());
    // Perl's grapheme boundaries, counted in characters.
    const zettest::CommandResult perl = zettest::RunCommand(
        {"perl", "-CSA", "-e", "my $p = 0; while ($ARGV[0] =~ /(\\X)/g) { $p += length($1); print \"$p \"; }",
         zet::WideToUtf8(c.text)});
    ASSERT_EQ(perl.exit_code, 0) << perl.output;
    std::istringstream mine(ends);
    const std::string graphemes = " " + perl.output + " ";
    for (std::string end; mine >> end;) EXPECT_NE(graphemes.find(" " + end + " "), std::string::npos) << end;
  }
}

TEST(Shaping, RightToLeftRunsComeInVisualOrder) {
  const auto face = zetfonts::OpenFont("Tahoma", false, false).face;
  const std::u16string text = u"\u05D0\u05D1\u05D2";
  const auto runs = zetfonts::ItemizeText(text, true);
  ASSERT_EQ(runs.size(), 1u);
  const auto glyphs = face->ShapeRun(text, runs[0]);
  ASSERT_EQ(glyphs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(glyphs[static_cast<std::size_t>(i)].glyph, face->GlyphIndex(text[static_cast<std::size_t>(2 - i)]));
    EXPECT_EQ(glyphs[static_cast<std::size_t>(i)].cluster, 2 - i);
    EXPECT_GT(glyphs[static_cast<std::size_t>(i)].glyph, 0);
  }
}

TEST(Shaping, MixedTextInVisualOrder) {
  const auto face = zetfonts::OpenFont("Tahoma", false, false).face;
  // "abc 123 GIMEL BET ALEF" is how "abc ALEF BET GIMEL 123" is shown.
  const std::u16string text = u"abc \u05D0\u05D1\u05D2 123";
  const auto glyphs = face->ShapeText(text, false);
  const std::u16string visual = u"abc 123 \u05D2\u05D1\u05D0";
  ASSERT_EQ(glyphs.size(), visual.size());
  for (std::size_t i = 0; i < visual.size(); ++i) {
    EXPECT_EQ(glyphs[i].glyph, face->GlyphIndex(visual[i])) << i;
  }
  EXPECT_TRUE(face->ShapeText(u"", true).empty());
}

TEST(Shaping, CombiningMarks) {
  const auto face = zetfonts::OpenFont("Tahoma", false, false).face;
  // A precomposed glyph exists: one glyph for the two code units.
  {
    const std::u16string text = u"e\u0301";
    const auto glyphs = face->ShapeRun(text, zetfonts::ItemizeText(text, false).at(0));
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].glyph, face->GlyphIndex(U'\u00E9'));
    EXPECT_EQ(glyphs[0].cluster_length, 2);
  }
  // None exists: the mark is its own glyph without advance, over its base.
  {
    const std::u16string text = u"q\u0301";
    const auto glyphs = face->ShapeRun(text, zetfonts::ItemizeText(text, false).at(0));
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FALSE(glyphs[0].is_mark);
    EXPECT_TRUE(glyphs[1].is_mark);
    EXPECT_EQ(glyphs[1].advance, 0);
    // Each glyph tells its own character.
    EXPECT_EQ(glyphs[0].cluster, 0);
    EXPECT_EQ(glyphs[1].cluster, 1);
    EXPECT_EQ(glyphs[1].cluster_length, 1);
  }
  // Marks drawn in canonical order (dot below before acute) still tell
  // their own characters.
  {
    const std::u16string text = u"x\u0301\u0323";
    const auto glyphs = face->ShapeRun(text, zetfonts::ItemizeText(text, false).at(0));
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].glyph, face->GlyphIndex(U'\u0323'));
    EXPECT_EQ(glyphs[1].cluster, 2);
    EXPECT_EQ(glyphs[2].glyph, face->GlyphIndex(U'\u0301'));
    EXPECT_EQ(glyphs[2].cluster, 1);
  }
}

// Invisible characters steer shaping but leave no glyph behind (HarfBuzz
// would draw them as the space's glyph); their place joins the cluster
// before them.
TEST(Shaping, InvisibleCharactersLeaveNoGlyph) {
  const auto face = zetfonts::OpenFont("Tahoma", false, false).face;
  for (const char16_t c : {u'\u00AD', u'\u200B', u'\u200C', u'\u200D', u'\u200E', u'\u2060', u'\uFE0F', u'\uFEFF'}) {
    const std::u16string text = std::u16string(u"a") + c + u"b";
    const auto glyphs = face->ShapeText(text, false);
    ASSERT_EQ(glyphs.size(), 2u) << std::hex << int{c};
    EXPECT_EQ(glyphs[0].glyph, face->GlyphIndex(U'a'));
    EXPECT_EQ(glyphs[0].cluster_length, 2);
    EXPECT_EQ(glyphs[1].cluster, 2);
    EXPECT_TRUE(zetfonts::IsDefaultIgnorable(c));
  }
  // Drawn characters stay, the Hangul filler among them.
  for (const char32_t c : {U' ', U'\u00A0', U'-', U'\u3164', U'\u0301', U'\U0001F600'}) {
    EXPECT_FALSE(zetfonts::IsDefaultIgnorable(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_TRUE(zetfonts::IsDefaultIgnorable(U'\U000E0041'));  // a tag
  EXPECT_EQ(zetfonts::WithoutDefaultIgnorables(u"Zei\u00ADlen\u200B\U000E0041\U0001F600"), u"Zeilen\U0001F600");
}

TEST(Shaping, OneFaceServesSeveralThreads) {
  const auto face = zetfonts::OpenFont("Arial", false, false).face;
  const std::u16string text = u"Betrag erhalten f\u00FCr: M\u00FCller & S\u00F6hne";
  const auto run = zetfonts::ItemizeText(text, false).at(0);
  const auto expected = face->ShapeRun(text, run);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const auto got = face->ShapeRun(text, run);
        if (got.size() != expected.size()) ++failures[static_cast<std::size_t>(t)];
        for (std::size_t k = 0; k < got.size() && k < expected.size(); ++k) {
          if (got[k].glyph != expected[k].glyph ||
              face->GlyphAdvance(got[k].glyph) != expected[k].advance ||
              face->GlyphIndex(text[k]) != expected[k].glyph) {
            ++failures[static_cast<std::size_t>(t)];
          }
        }
        if (zetfonts::OpenFont("Arial", false, false).face != face) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
