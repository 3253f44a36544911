// Word wrap at soft hyphens: the layout the preview, the printer and every
// export break memo lines by.
#include "platform/report/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fonts/font_face.h"
#include "platform/text/codepage.h"
#include "tests/support/spaced_texts.h"
#include "tests/support/test_util.h"

namespace zetreport {
namespace {

// A line as text with its soft hyphens left out (they show nothing).
std::u16string Shown(const std::u16string& line) {
  std::u16string out;
  for (char16_t c : line) {
    if (c != u'\u00AD') out += c;
  }
  return out;
}

TEST(TextLayout, WordWrapBreaksAtSoftHyphensFirstAndShowsTheHyphenThere) {
  TrpxFont font;
  font.Name = "Arial";
  font.Size = 10;
  const TrpxFontMetrics metrics = MeasureFont(font);
  auto width_of = [&](std::u16string_view s) { return TextWidth(metrics, s); };
  struct Case {
    std::u16string text;
    long double width;  // pixels
    bool word_break;
    std::vector<std::u16string> lines;  // as shown
  };
  const std::u16string word = u"Rechnungs\u00ADbetrags\u00ADbest\u00E4tigung";
  const Case cases[] = {
      // The longest part that fits with its hyphen.
      {word, width_of(u"Rechnungsbetrags-") + 1, false, {u"Rechnungsbetrags-", u"best\u00E4tigung"}},
      {word, width_of(u"Rechnungsbetrags-") - 1, false, {u"Rechnungs-", u"betragsbest\u00E4tigung"}},
      // After other words on the line, before the word moves on whole; and
      // before the word is cut between characters.
      {u"Der " + word, width_of(u"Der Rechnungs-") + 1, false, {u"Der Rechnungs-", u"betrags-", u"best\u00E4tigung"}},
      {word, width_of(u"Rechnungs-") + 1, true, {u"Rechnungs-", u"betrags-", u"best\u00E4tigung"}},
      // A word that fits shows no hyphen.
      {u"Zah\u00ADlung erhalten", width_of(u"Zahlung erhalten") + 1, false, {u"Zahlung erhalten"}},
      // No part fits: the word moves on, or stands alone, as without.
      {u"Ab Rechnungs\u00ADbetrag", width_of(u"Rech") , false, {u"Ab", u"Rechnungsbetrag"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    const TrpxTextLayout layout = LayoutText(font, {c.text}, c.width, true, c.word_break, 0, 0);
    std::vector<std::u16string> shown;
    for (const TrpxTextLine& line : layout.Lines) shown.push_back(Shown(line.Text));
    EXPECT_EQ(shown, c.lines);
    // A line broken at a soft hyphen fits with its hyphen.
    for (const TrpxTextLine& line : layout.Lines) {
      if (line.Text.ends_with(u'-')) {
        EXPECT_LE(line.Width, c.width);
      }
    }
  }
}

// The metrics of `family` at `size` points.
TrpxFontMetrics Measured(const char* family, int size) {
  TrpxFont font;
  font.Name = family;
  font.Size = size;
  return MeasureFont(font);
}

// The glyph indices HarfBuzz's own shaper (hb-shape) gives `text` in the
// font file, in its output order.
std::vector<int> HbGlyphs(const std::string& font_file, std::u16string_view text) {
  const zettest::CommandResult r =
      zettest::RunCommand({"hb-shape", "--no-glyph-names", "--no-positions", "--no-clusters", font_file,
                           zet::WideToUtf8(std::u16string(text))});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<int> glyphs;
  std::string item;
  for (char c : r.output) {
    if (c >= '0' && c <= '9') {
      item += c;
    } else if (!item.empty()) {
      glyphs.push_back(std::stoi(item));
      item.clear();
    }
  }
  return glyphs;
}

// With WordBreak a word wider than the line is cut between clusters of
// characters: no line begins with a vowel sign that lost its consonant,
// which HarfBuzz's shaper would draw on a dotted circle.
TEST(TextLayout, WordBreakCutsBetweenClustersOfCharacters) {
  struct Case {
    const char* font;
    std::u16string word;
    std::u16string fits;  // what a line may hold: a cluster and a consonant without its vowel sign
  };
  const Case cases[] = {
      {"Noto Sans Devanagari", u"\u0915\u093F\u0915\u093F\u0915\u094D\u0937\u093F\u0928\u093F\u0915\u093F",
       u"\u0915\u093F\u0915"},
      {"Noto Sans Bengali", u"\u0995\u09CB\u0995\u09CB\u0995\u09CD\u09B7\u0995\u09CB", u"\u0995\u09CB\u0995"},
      {"Noto Sans Tamil", u"\u0B95\u0BCA\u0B95\u0BCA\u0B95\u0BCA\u0B95\u0BCA", u"\u0B95\u0BCA\u0B95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TrpxFont font;
    font.Name = c.font;
    font.Size = 10;
    const TrpxFontMetrics metrics = MeasureFont(font);
    ASSERT_TRUE(metrics.face);
    const std::string file = metrics.face->path();
    const std::vector<int> circle = HbGlyphs(file, u"\u25CC");
    ASSERT_EQ(circle.size(), 1u);
    const TrpxTextLayout layout = LayoutText(font, {c.word}, TextWidth(metrics, c.fits) + 0.5L, true, true, 0, 0);
    ASSERT_GT(layout.Lines.size(), 1u);
    std::u16string joined;
    for (const TrpxTextLine& line : layout.Lines) {
      joined += line.Text;
      const std::vector<int> glyphs = HbGlyphs(file, line.Text);
      EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), circle[0]), 0) << zet::WideToUtf8(line.Text);
    }
    EXPECT_EQ(joined, c.word);
  }
}

// The preview draws character spacing between graphemes as Unicode's
// rules cut the text (zettest::SpacedBetweenGraphemes), never between a
// letter and its marks, spacing or not, nor inside a conjunct, with
// spacings wider and narrower than nothing: each glyph stands within a
// pixel at 300 dpi of HarfBuzz's place (hb-shape) plus the spacing of the
// graphemes before it, and the layout measures the line as wide as it is
// drawn.
TEST(TextLayout, CharacterSpacingGoesBetweenGraphemes) {
  const long double pixel = 96.0L / 300;
  std::vector<std::pair<std::string, std::string>> oracle_lines;
  for (const zettest::SpacedText& c : zettest::SpacedTexts()) {
    const TrpxFontMetrics metrics = Measured(c.font, 12);
    ASSERT_TRUE(metrics.face);
    oracle_lines.emplace_back(metrics.face->path(), zet::WideToUtf8(c.text));
  }
  const std::vector<std::vector<bool>> spaced_lines = zettest::SpacedBetweenGraphemes(oracle_lines);
  for (std::size_t n = 0; n < zettest::SpacedTexts().size(); ++n) {
    const zettest::SpacedText& c = zettest::SpacedTexts()[n];
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    const TrpxFontMetrics metrics = Measured(c.font, 12);
    const std::vector<zettest::PlacedGlyph> placed =
        zettest::HarfBuzzPlacement(metrics.face->path(), zet::WideToUtf8(c.text));
    const std::vector<bool>& spaced = spaced_lines[n];
    ASSERT_EQ(spaced.size(), placed.size());
    for (const long double spacing : {1.0L, 2.0L, -0.5L}) {
      SCOPED_TRACE(static_cast<double>(spacing));
      long double advance = 0;
      const std::vector<TrpxLineGlyph> drawn = PlaceLineGlyphs(metrics, c.text, spacing, 0, c.rtl, &advance);
      ASSERT_EQ(drawn.size(), placed.size());
      const long double em = metrics.em / 1000;
      for (std::size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(drawn[k].Glyph, placed[k].glyph) << k;
        EXPECT_NEAR(static_cast<double>(drawn[k].Y), placed[k].y_offset * em, pixel) << k;
        if (k == 0) continue;
        long double step = (placed[k - 1].advance + placed[k].x_offset - placed[k - 1].x_offset) * em;
        if (spaced[k]) step += spacing;
        EXPECT_NEAR(static_cast<double>(drawn[k].X - drawn[k - 1].X), static_cast<double>(step), pixel) << k;
      }
      EXPECT_NEAR(static_cast<double>(TextWidth(metrics, c.text, spacing, c.rtl)), static_cast<double>(advance), 1e-9);
      // A laid-out line is as wide as it is seen, without the spacing after
      // its last grapheme: right-aligned lines end at the edge.
      TrpxFont font;
      font.Name = c.font;
      font.Size = 12;
      const TrpxTextLayout layout = LayoutText(font, {c.text}, 10000, false, false, spacing, 0, 0, c.rtl);
      ASSERT_EQ(layout.Lines.size(), 1u);
      EXPECT_NEAR(static_cast<double>(layout.Lines[0].Width), static_cast<double>(advance - spacing), 1e-9);
    }
  }
}

}  // namespace
}  // namespace zetreport
