// The font layer against fontTools: resolution of the Windows families,
// glyph indices, advances, metrics and the reverse character map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"
#include "platform/fonts/font_face.h"
#include "platform/fonts/font_resolver.h"
#include "platform/fonts/text_itemizer.h"
#include "platform/text/codepage.h"
#include "tests/platform/fonts/scoped_fontconfig.h"
#include "tests/support/test_util.h"

namespace {

using zetfonts::FontFace;
using zetfonts::OpenFont;

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// What fontTools reads from a font file: one "key values..." line each.
struct FontToolsView {
  int upem = 0;
  int num_glyphs = 0;
  std::vector<int> text_glyphs;        // cmap of the probe text
  std::vector<int> advances;           // hmtx, per glyph
  std::map<int, int> reverse;          // glyph -> lowest BMP character
  std::map<std::string, double> metrics;
};

FontToolsView ReadWithFontTools(const std::string& path, const std::u16string& probe) {
  std::string codes;
  for (char16_t c : probe) codes += std::to_string(static_cast<int>(c)) + ",";
  const std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=0)
order = f.getGlyphOrder()
gid = {n: i for i, n in enumerate(order)}
cmap = f.getBestCmap()
print("upem", f["head"].unitsPerEm)
print("num_glyphs", f["maxp"].numGlyphs)
print("text", *[gid[cmap[int(c)]] if int(c) in cmap else 0 for c in sys.argv[2].split(",") if c])
print("adv", *[f["hmtx"][n][0] for n in order])
rev = {}
for cp in sorted(cmap):
    if cp <= 0xFFFF and not 0xD800 <= cp <= 0xDFFF:
        rev.setdefault(gid[cmap[cp]], cp)
print("rev", *[f"{g}:{c}" for g, c in sorted(rev.items())])
o = f["OS/2"]
upem = f["head"].unitsPerEm
def em(v): return round(v * 1000 / upem)
print("m typo_ascent", em(o.sTypoAscender))
print("m typo_descent", em(o.sTypoDescender))
print("m win_ascent", em(o.usWinAscent))
print("m win_descent", em(o.usWinDescent))
print("m weight", o.usWeightClass)
print("m avg_width", em(o.xAvgCharWidth))
print("m max_width", em(f["hhea"].advanceWidthMax))
print("m italic_angle", f["post"].italicAngle)
h = f["head"]
print("m box", em(h.xMin), em(h.yMin), em(h.xMax), em(h.yMax))
if o.version >= 2:
    print("m cap_height", em(o.sCapHeight))
else:
    g = f["glyf"][cmap[ord("H")]]
    g.recalcBounds(f["glyf"])
    print("m cap_height", em(g.yMax))
)PY";
  const zettest::CommandResult r =
      zettest::RunCommand({zettest::Python3(), "-c", script, path, codes});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  FontToolsView v;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "upem") in >> v.upem;
    else if (key == "num_glyphs") in >> v.num_glyphs;
    else if (key == "text") for (int g; in >> g;) v.text_glyphs.push_back(g);
    else if (key == "adv") for (int a; in >> a;) v.advances.push_back(a);
    else if (key == "rev") {
      for (std::string pair; in >> pair;) {
        const auto colon = pair.find(':');
        v.reverse[std::stoi(pair.substr(0, colon))] = std::stoi(pair.substr(colon + 1));
      }
    } else if (key == "m") {
      std::string name;
      in >> name;
      if (name == "box") {
        for (const char* part : {"box_left", "box_bottom", "box_right", "box_top"}) in >> v.metrics[part];
      } else {
        in >> v.metrics[name];
      }
    }
  }
  return v;
}

struct Expected {
  const char* family;
  bool bold;
  bool italic;
  const char* file;
};

TEST(FontResolution, WindowsFamiliesMapToTheirStandIns) {
  const Expected cases[] = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"Arial", true, false, "LiberationSans-Bold.ttf"},
      {"Arial", false, true, "LiberationSans-Italic.ttf"},
      {"ARIAL", true, true, "LiberationSans-BoldItalic.ttf"},
      {"Times New Roman", false, false, "LiberationSerif-Regular.ttf"},
      {"Times New Roman", true, false, "LiberationSerif-Bold.ttf"},
      {"Courier New", false, false, "LiberationMono-Regular.ttf"},
      {"Tahoma", false, false, "DejaVuSans.ttf"},
      {"Tahoma", true, false, "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans", false, false, "DejaVuSans.ttf"},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(std::string(e.family) + (e.bold ? " bold" : "") + (e.italic ? " italic" : ""));
    const zetfonts::ResolvedFont f = OpenFont(e.family, e.bold, e.italic);
    ASSERT_TRUE(f.face);
    EXPECT_EQ(FileName(f.face->path()), e.file);
    EXPECT_EQ(f.face->face_index(), 0);
    EXPECT_TRUE(f.face->has_truetype_outlines());
    EXPECT_FALSE(f.simulate_bold);
    EXPECT_FALSE(f.simulate_italic);
  }
  // One face object per file, shared by every name that resolves to it.
  EXPECT_EQ(OpenFont("Arial", false, false).face, OpenFont("Liberation Sans", false, false).face);
}

TEST(FontResolution, MissingStylesAreSimulatedAndUnknownFamiliesStillResolve) {
  // Oblique faces count as italic; whether DejaVu Sans has one installed
  // depends on the machine, the answer must agree with the face found.
  const zetfonts::ResolvedFont oblique = OpenFont("Tahoma", false, true);
  EXPECT_EQ(oblique.face->family_name(), "DejaVu Sans");
  EXPECT_EQ(oblique.simulate_italic, !oblique.face->is_italic());

  const zetfonts::ResolvedFont unknown = OpenFont("Zettelon No Such Family", false, false);
  ASSERT_TRUE(unknown.face);
  EXPECT_TRUE(unknown.face->has_truetype_outlines());

  // A family with one regular face only.
  zettest::TempDir dir;
  zettest::ScopedFontconfig config(dir.path(), {zettest::FontFixture("zet_fixture_tt.ttf")});
  const zetfonts::ResolvedFont fixture = OpenFont("Zet Fixture TT", true, true);
  EXPECT_EQ(FileName(fixture.face->path()), "zet_fixture_tt.ttf");
  EXPECT_TRUE(fixture.simulate_bold);
  EXPECT_TRUE(fixture.simulate_italic);
  EXPECT_FALSE(OpenFont("Zet Fixture TT", false, false).simulate_bold);
}

TEST(FontResolution, OnlyTrueTypeOutlinesAreOffered) {
  zettest::TempDir dir;
  zettest::ScopedFontconfig config(dir.path(), {zettest::FontFixture("zet_fixture_cff.otf"),
                                                zettest::FontFixture("zet_fixture_tt.ttf")});
  // The CFF family exists, but its face cannot be embedded as a TrueType
  // font program: the TrueType family stands in.
  const std::vector<zetfonts::FontLocation> found =
      zetfonts::LocateFontCandidates("Zet Fixture CFF", false, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(FileName(found[0].file), "zet_fixture_tt.ttf");
  EXPECT_EQ(found[0].family, "Zet Fixture TT");
  const zetfonts::ResolvedFont f = OpenFont("Zet Fixture CFF", false, false);
  EXPECT_EQ(FileName(f.face->path()), "zet_fixture_tt.ttf");

  // Loaded directly, a CFF face says it has no TrueType outlines.
  const auto cff = FontFace::Load(std::string(ZET_TEST_DATA) + "/data/zet_fixture_cff.otf", 0);
  EXPECT_FALSE(cff->has_truetype_outlines());
  EXPECT_EQ(cff->GlyphIndex(U'B'), 2);
}

// The file fontconfig (fc-match, as installed) gives for a family.
std::filesystem::path MatchedFile(const std::string& family) {
  const zettest::CommandResult r = zettest::RunCommand({"fc-match", "-f", "%{file}", family});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

// A family that cannot be embedded (CFF outlines only, or bitmaps only in
// a TrueType file) falls back to the TrueType face that draws most of its
// characters: the CJK family to a face with CJK, the colour emoji font to
// one with outlined pictographs, not to the Latin face fontconfig would
// rank next.
TEST(FontResolution, AFamilyWithoutTrueTypeFallsBackToAFaceWithItsCharacters) {
  struct Case {
    const char* family;
    std::vector<const char*> installed;  // families whose files the configuration holds
    const char* chosen;
    std::vector<char32_t> drawn;
  };
  const Case cases[] = {
      {"Noto Sans CJK JP", {"Noto Sans CJK JP", "Noto Sans", "Droid Sans Fallback"}, "Droid Sans Fallback",
       {U'\u9818', U'\u53CE', U'\u66F8', U'\u3042'}},
      {"Noto Color Emoji", {"Noto Color Emoji", "Noto Sans", "Noto Sans Symbols2"}, "Noto Sans Symbols2",
       {U'\u2764', U'\U0001F44D'}},
  };
  const std::filesystem::path cjk = MatchedFile("Noto Sans CJK JP");
  ASSERT_EQ(cjk.extension(), ".ttc") << cjk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    std::vector<std::filesystem::path> files = {zettest::FontFixture("zet_fixture_tt.ttf")};
    for (const char* family : c.installed) files.push_back(MatchedFile(family));
    zettest::TempDir dir;
    zettest::ScopedFontconfig config(dir.path(), files);
    const zetfonts::ResolvedFont f = OpenFont(c.family, false, false);
    EXPECT_EQ(f.face->family_name(), c.chosen);
    for (const char32_t ch : c.drawn) EXPECT_NE(f.face->GlyphIndex(ch), 0) << static_cast<int>(ch);
    // A family with TrueType faces of its own keeps them.
    EXPECT_EQ(OpenFont("Noto Sans", false, false).face->family_name(), "Noto Sans");
  }
}

TEST(FontFace, GlyphsAdvancesMetricsAndReverseMapMatchFontTools) {
  const std::u16string probe = u"Zettelon \u00DC\u20AC\u00DF";
  for (const auto& [family, bold] : std::vector<std::pair<const char*, bool>>{
           {"Arial", false}, {"Arial", true}, {"Times New Roman", false},
           {"Courier New", false}, {"Tahoma", false}}) {
    const auto face = OpenFont(family, bold, false).face;
    SCOPED_TRACE(face->path());
    const FontToolsView ft = ReadWithFontTools(face->path(), probe);
    ASSERT_EQ(face->num_glyphs(), ft.num_glyphs);
    ASSERT_EQ(face->metrics().units_per_em, ft.upem);
    ASSERT_EQ(ft.advances.size(), static_cast<std::size_t>(ft.num_glyphs));

    // Character map and shaping give the same glyphs (none of these fonts
    // forms a ligature from the probe), with the hmtx advances.
    const std::vector<zetfonts::TextRun> runs = zetfonts::ItemizeText(probe, false);
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<zetfonts::ShapedGlyph> shaped = face->ShapeRun(probe, runs[0]);
    ASSERT_EQ(shaped.size(), probe.size());
    for (std::size_t i = 0; i < probe.size(); ++i) {
      EXPECT_EQ(face->GlyphIndex(probe[i]), ft.text_glyphs[i]) << i;
      EXPECT_EQ(shaped[i].glyph, ft.text_glyphs[i]) << i;
      EXPECT_EQ(shaped[i].advance, ft.advances[ft.text_glyphs[i]] * 1000 / ft.upem) << i;
      EXPECT_EQ(shaped[i].cluster, static_cast<int>(i));
      EXPECT_EQ(shaped[i].cluster_length, 1);
    }
    // Every glyph's advance (DejaVu Sans has glyphs past numberOfHMetrics).
    for (int g = 0; g < ft.num_glyphs; ++g) {
      ASSERT_EQ(face->GlyphAdvance(static_cast<std::uint16_t>(g)), ft.advances[g] * 1000 / ft.upem)
          << "glyph " << g;
    }
    EXPECT_EQ(face->GlyphAdvance(static_cast<std::uint16_t>(ft.num_glyphs)), 0);
    // The reverse map, glyph by glyph.
    for (int g = 0; g < ft.num_glyphs; ++g) {
      const auto c = face->CharacterOfGlyph(static_cast<std::uint16_t>(g));
      const auto it = ft.reverse.find(g);
      if (it == ft.reverse.end()) {
        ASSERT_FALSE(c.has_value()) << "glyph " << g;
      } else {
        ASSERT_TRUE(c.has_value()) << "glyph " << g;
        ASSERT_EQ(static_cast<int>(*c), it->second) << "glyph " << g;
      }
    }
    const zetfonts::OutlineMetrics& m = face->metrics();
    EXPECT_EQ(m.ascent, ft.metrics.at("typo_ascent"));
    EXPECT_EQ(m.descent, ft.metrics.at("typo_descent"));
    EXPECT_EQ(m.win_ascent, ft.metrics.at("win_ascent"));
    EXPECT_EQ(m.win_descent, ft.metrics.at("win_descent"));
    EXPECT_EQ(m.internal_leading, m.win_ascent + m.win_descent - 1000);
    EXPECT_EQ(m.weight, ft.metrics.at("weight"));
    EXPECT_EQ(m.avg_char_width, ft.metrics.at("avg_width"));
    EXPECT_EQ(m.max_char_width, ft.metrics.at("max_width"));
    EXPECT_EQ(m.cap_height, ft.metrics.at("cap_height"));
    EXPECT_DOUBLE_EQ(m.italic_angle, ft.metrics.at("italic_angle"));
    EXPECT_EQ(m.font_box_left, ft.metrics.at("box_left"));
    EXPECT_EQ(m.font_box_bottom, ft.metrics.at("box_bottom"));
    EXPECT_EQ(m.font_box_right, ft.metrics.at("box_right"));
    EXPECT_EQ(m.font_box_top, ft.metrics.at("box_top"));
  }
}

TEST(FontFace, ItalicAngleIsInDegrees) {
  const auto face = OpenFont("Arial", false, true).face;
  const FontToolsView ft = ReadWithFontTools(face->path(), u"A");
  EXPECT_EQ(face->metrics().italic_angle, ft.metrics.at("italic_angle"));
  EXPECT_LT(face->metrics().italic_angle, -5);
  EXPECT_GT(face->metrics().italic_angle, -30);
  EXPECT_TRUE(face->is_italic());
}

TEST(FontFace, PlacedGlyphIndicesKeepTheirAdvances) {
  const auto face = OpenFont("Arial", false, false).face;
  const std::u16string glyphs = {face->GlyphIndex(U'W'), face->GlyphIndex(U'i'), 0xFFF0};
  const std::vector<zetfonts::ShapedGlyph> placed = face->PlaceGlyphs(glyphs);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].advance, face->GlyphAdvance(glyphs[0]));
  EXPECT_GT(placed[0].advance, placed[1].advance);
  EXPECT_EQ(placed[2].advance, 0);  // an index the font does not have
  EXPECT_EQ(placed[2].glyph, 0xFFF0);
}

// Graphemes (where character spacing goes) end where Unicode's rules
// (UAX #29, in the ICU of node's Intl.Segmenter) end them, between glyphs
// of different clusters of HarfBuzz (hb-shape): a letter with its marks,
// spacing ones too (Thai and Lao SARA AM), a conjunct joined by a virama
// where the script's graphemes hold it (Devanagari, Malayalam; not
// Tamil), a ligature's letters, a syllable whose glyphs the shaper
// reordered, an emoji sequence and a flag stay one.
TEST(FontFace, GraphemesEndWhereUnicodesRulesEndThem) {
  struct Case {
    const char* family;
    std::u16string text;
    bool rtl;
  };
  const Case cases[] = {
      {"Noto Sans Thai", u"\u0E01\u0E38\u0E49\u0E07 \u0E19\u0E49\u0E33 \u0E01\u0E33\u0E44\u0E23 \u0E17\u0E33", false},
      {"Noto Sans Lao", u"\u0E99\u0EC9\u0EB3 \u0E81\u0EB3", false},
      {"Noto Sans Khmer", u"\u1781\u17D2\u1798\u17C2\u179A \u1797\u17B6\u179F\u17B6", false},
      {"Noto Sans Myanmar", u"\u1019\u103C\u1014\u103A\u1019\u102C", false},
      {"Noto Sans Devanagari",
       u"\u0928\u093F \u0915\u0930\u094D\u092E \u0938\u094D\u0924 \u0915\u094D\u0937\u0947 \u0939\u093F\u0928\u094D\u0926\u0940",
       false},
      {"Noto Sans Malayalam", u"\u0D38\u0D4D\u0D24\u0D4D\u0D30\u0D40 \u0D15\u0D4D\u0D15", false},
      {"Noto Sans Tamil", u"\u0BB8\u0BCD\u0BB0\u0BC0 \u0B95\u0BCA", false},
      {"Noto Serif Tibetan", u"\u0F56\u0F40\u0FB2\u0F0B\u0F64\u0F72\u0F66\u0F0B\u0F56\u0F51\u0F7A", false},
      {"Noto Sans Hebrew", u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0", true},
      {"Noto Sans Arabic", u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C \u0644\u0627", true},
      {"Liberation Sans", u"Tie\u0302\u0301ng o\u031B\u0303\u0323 office", false},
      // Characters the face lacks: a flag of two regional indicators, one of
      // tags, a family joined by zero width joiners, a skin tone.
      {"Liberation Sans", u"a\U0001F1E9\U0001F1EAb\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074"
                          u"\U000E007Fc\U0001F468\u200D\U0001F469\u200D\U0001F467d\U0001F44D\U0001F3FD", false},
      // Hangul syllables written as jamo that the face cannot compose (it
      // lacks their vowels, and the middle one has no precomposed form):
      // leading consonant, vowel and trailing consonant are one syllable.
      {"Droid Sans Fallback", u"\u1112\u1161\u11AB \u1100\u119E\u11A8 \u1100\u1161", false},
  };
  std::vector<std::pair<std::string, std::string>> oracle_lines;
  for (const Case& c : cases) oracle_lines.emplace_back(OpenFont(c.family, false, false).face->path(), zet::WideToUtf8(c.text));
  const std::vector<std::vector<bool>> spaced_lines = zettest::SpacedBetweenGraphemes(oracle_lines);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.family);
    const auto face = OpenFont(c.family, false, false).face;
    const std::vector<zettest::PlacedGlyph> placed = zettest::HarfBuzzPlacement(face->path(), zet::WideToUtf8(c.text));
    const std::vector<zetfonts::ShapedGlyph> shaped = face->ShapeText(c.text, c.rtl);
    const std::vector<bool>& spaced = spaced_lines[n];
    ASSERT_EQ(shaped.size(), placed.size());
    ASSERT_EQ(spaced.size(), placed.size());
    std::string expected, got;
    for (std::size_t k = 0; k < shaped.size(); ++k) {
      const bool ends = k + 1 == placed.size() || spaced[k + 1];
      expected += std::to_string(placed[k].glyph) + (ends ? " | " : " ");
      got += std::to_string(shaped[k].glyph) + (shaped[k].ends_grapheme ? " | " : " ");
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(FontFace, DamagedFontDataIsAFontError) {
  const std::string good = zettest::ReadFile(OpenFont("Arial", false, false).face->path());
  for (const std::string& bad : {std::string(), std::string("not a font at all"),
                                 good.substr(0, 12), good.substr(0, 200)}) {
    EXPECT_THROW(FontFace::FromBytes(std::make_shared<std::string>(bad), 0), zetfonts::FontError);
  }
  EXPECT_THROW(FontFace::FromBytes(std::make_shared<std::string>(good), 1), zetfonts::FontError);
  EXPECT_THROW(FontFace::Load("/nonexistent/font.ttf", 0), zetfonts::FontError);
}

}  // namespace
