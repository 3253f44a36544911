// Laying rich text out: advances and line heights against the fonts' own
// tables (fontTools), line breaking, tabs, alignment and spacing.
#include "platform/richtext/rich_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "platform/text/codepage.h"
#include "tests/support/test_util.h"

namespace zetrichtext {
namespace {

// fontTools' view of Liberation Sans: units per em, Windows ascent and
// descent, the horizontal header's line gap, and the advance of each
// character of `text`.
struct FontTable {
  // The fields stay at zero when the script's output cannot be read, which is why the first test
  // asserts a positive upem before it divides by it. They are doubles so that scaling to pixels
  // does not cut fractions.
  double upem = 0, ascent = 0, descent = 0, gap = 0;
  // In font units, one entry for each code point of the text. The index matches a fragment's own
  // advances only while every character is a single UTF-16 unit.
  std::vector<double> advances;
};

// Runs a Python script that finds the font file through fc-match and prints two lines: the four
// metrics, then the advances. The text goes in as its own argument, so nothing in it needs quoting
// inside the script.
FontTable LiberationSans(const std::string& text_utf8) {
  const zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import subprocess, sys\nfrom fontTools.ttLib import TTFont\n"
       "f=TTFont(subprocess.check_output(['fc-match','-f','%{file}','Liberation Sans:style=Regular']).decode())\n"
       "cmap=f.getBestCmap(); hmtx=f['hmtx']\n"
       "print(f['head'].unitsPerEm, f['OS/2'].usWinAscent, f['OS/2'].usWinDescent, f['hhea'].lineGap)\n"
       "print(' '.join(str(hmtx[cmap[ord(c)]][0]) for c in sys.argv[1]))",
       text_utf8});
  FontTable t;
  std::istringstream in(r.output);
  in >> t.upem >> t.ascent >> t.descent >> t.gap;
  // Reads until extraction fails, so the advances have to be the last thing the script prints.
  for (double a; in >> a;) t.advances.push_back(a);
  return t;
}

// Builds a document of one paragraph with one run. The size is in points and goes to the run and
// to the paragraph mark alike, so that both ask for the same line height; the font family stays at
// its default.
RichDocument Text(const std::u16string& text, double size = 12, RichAlign align = RichAlign::kLeft) {
  RichDocument doc;
  RichParagraph p;
  p.align = align;
  RichInline in;
  in.text = text;
  in.format.size = size;
  p.items.push_back(in);
  p.mark_format.size = size;
  doc.paragraphs.push_back(p);
  return doc;
}

// The right edge of a line in pixels. It takes the last fragment as the rightmost one and needs a
// line with at least one fragment, since back() on an empty vector is undefined.
double LineEnd(const RichLine& line) {
  const RichFragment& f = line.fragments.back();
  return f.x + f.width;
}

TEST(RichLayout, AdvancesAndHeightsFromTheFont) {
  const FontTable t = LiberationSans("Zettelon Nr. 1");
  ASSERT_GT(t.upem, 0);
  const RichLayout l = LayoutRichText(Text(u"Zettelon Nr. 1"), 1000);
  ASSERT_EQ(l.lines.size(), 1u);
  const RichFragment& f = l.lines[0].fragments.at(0);
  ASSERT_EQ(f.advances.size(), t.advances.size());
  // Font units times this factor give pixels: with 2048 units per em, an advance of 1024 becomes 8
  // pixels.
  const double px = 16 / t.upem;  // 12 points are 16 pixels
  for (std::size_t i = 0; i < t.advances.size(); ++i) EXPECT_NEAR(f.advances[i], t.advances[i] * px, 0.02) << i;
  // The baseline is measured from the top of the line and equals the ascent alone, so the line gap
  // that enters the height below has to lie under the text.
  EXPECT_NEAR(l.lines[0].baseline, t.ascent * px, 0.02);
  EXPECT_NEAR(l.lines[0].height, (t.ascent + t.descent + t.gap) * px, 0.05);
  EXPECT_NEAR(l.height, l.lines[0].height, 1e-9);
}

TEST(RichLayout, GreedyBreaksThatFit) {
  // Random words at random widths: every line fits (but for a word wider
  // than the line), and the next line's first word would not have fitted.
  const FontTable space = LiberationSans(" ");
  // The space is measured apart because the one a line breaks at appears in neither line's
  // fragments.
  const double space_px = space.advances.at(0) * 16 / space.upem;
  // A fixed seed gives the same words and widths in every run, as the standard defines the output
  // of mt19937, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc";
  for (int round = 0; round < 30; ++round) {
    std::u16string text;
    for (int w = 0; w < 40; ++w) {
      if (!text.empty()) text += u' ';
      const int n = 1 + static_cast<int>(rng() % 12);
      for (int k = 0; k < n; ++k) text += letters[rng() % letters.size()];
    }
    // Widths run from 150 to 549 pixels.
    const double width = 150 + rng() % 400;
    const RichLayout l = LayoutRichText(Text(text), width);
    std::u16string joined;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
      const RichLine& line = l.lines[i];
      ASSERT_FALSE(line.fragments.empty());
      std::u16string words;
      for (const RichFragment& f : line.fragments) words += f.text;
      // Only a line holding a space, and so more than one word, is held to the width; a line of
      // one word may be that one word too wide.
      if (words.find(u' ') != std::u16string::npos) {
        EXPECT_LE(LineEnd(line), width + 1e-6);
      }
      if (i + 1 < l.lines.size()) {
        // The first word of the next line, added after a space, overflows.
        const RichFragment& next = l.lines[i + 1].fragments.front();
        // When the next line is a single word, find returns npos and the std::min below stops at
        // the end of the text instead. The sum reads only the line's first fragment, which must
        // therefore hold the whole word.
        const std::size_t word_end = next.text.find(u' ');
        double w = 0;
        for (std::size_t k = 0; k < std::min(word_end, next.text.size()); ++k) w += next.advances[k];
        EXPECT_GT(LineEnd(line) + space_px + w, width) << "line " << i;
        // Puts back the space dropped at the break, so the comparison after the loop shows that no
        // character was lost, doubled or moved.
        joined += words + u' ';
      } else {
        joined += words;
      }
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(RichLayout, AWordWiderThanTheLineBreaksBetweenCharacters) {
  // The text has no space to break at. Unlike in the test above, the lines are joined with nothing
  // between them, because a break inside a word drops no character.
  const RichLayout l = LayoutRichText(Text(u"Donaudampfschifffahrtsgesellschaft"), 80);
  ASSERT_GT(l.lines.size(), 2u);
  std::u16string all;
  for (const RichLine& line : l.lines) {
    EXPECT_LE(LineEnd(line), 80 + 1e-6);
    all += line.fragments.at(0).text;
  }
  EXPECT_EQ(all, u"Donaudampfschifffahrtsgesellschaft");
}

TEST(RichLayout, Alignment) {
  const std::u16string text = u"Wir danken Ihnen f\u00fcr Ihren Auftrag und best\u00e4tigen den Empfang des Betrags.";
  for (RichAlign a : {RichAlign::kLeft, RichAlign::kRight, RichAlign::kCenter, RichAlign::kJustify}) {
    RichDocument doc = Text(text, 12, a);
    // The usable width becomes 300 - 20 = 280 pixels, the right edge that the cases below measure
    // from.
    doc.paragraphs[0].right_indent = 15;  // 20 pixels
    const RichLayout l = LayoutRichText(doc, 300);
    ASSERT_GT(l.lines.size(), 1u);
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
      const RichLine& line = l.lines[i];
      const double start = line.fragments.front().x, end = LineEnd(line);
      const bool last = i + 1 == l.lines.size();
      switch (a) {
        case RichAlign::kLeft: EXPECT_NEAR(start, 0, 1e-9); break;
        case RichAlign::kRight: EXPECT_NEAR(end, 280, 1e-6); break;
        case RichAlign::kCenter: EXPECT_NEAR(start, 280 - end, 1e-6); break;
        case RichAlign::kJustify:
          EXPECT_NEAR(start, 0, 1e-9);
          // The last line of a justified paragraph is not stretched to the edge, so only its start
          // is checked.
          if (!last) {
            EXPECT_NEAR(end, 280, 1e-6);
          }
          break;
      }
    }
  }
}

TEST(RichLayout, TabStops) {
  // Default stops every 36 points (48 pixels); a left stop at 150 points,
  // a right one at 300 points (400 pixels).
  RichDocument doc = Text(u"a\tb\tc\tright");
  // Positions are in points, so the left stop at 150 lies at 150 * 96 / 72 = 200 pixels. The tab
  // characters get no fragments of their own, which leaves four fragments for the four pieces of
  // text.
  doc.paragraphs[0].tabs = {{150, RichTabStop::Kind::kLeft}, {300, RichTabStop::Kind::kRight}};
  RichLayout l = LayoutRichText(doc, 600);
  ASSERT_EQ(l.lines.size(), 1u);
  const auto& f = l.lines[0].fragments;
  ASSERT_EQ(f.size(), 4u);
  EXPECT_NEAR(f[1].x, 200, 1e-6);
  EXPECT_NEAR(f[2].x, 400 - f[2].width, 1e-6);
  // 400 modulo 48 is 16, so the expected stop is 400 + 48 - 16 = 432, the ninth multiple of 48.
  EXPECT_NEAR(f[3].x, 400 + 48 - std::fmod(400.0, 48.0), 1e-6);  // past the stops: the next default one
  doc.paragraphs[0].tabs.clear();
  l = LayoutRichText(doc, 600);
  EXPECT_NEAR(l.lines[0].fragments[1].x, 48, 1e-6);
  EXPECT_NEAR(l.lines[0].fragments[2].x, 96, 1e-6);
}

TEST(RichLayout, ParagraphSpacingEmptyParagraphsAndBreaks) {
  const FontTable t = LiberationSans("x");
  const double line = (t.ascent + t.descent + t.gap) * 16 / t.upem;
  RichDocument doc = Text(u"one\u2028two");
  RichParagraph empty;
  // The empty paragraph keeps its default formats and still takes a whole line: the fourth line is
  // expected three line heights down, plus the space before it.
  doc.paragraphs.push_back(empty);
  doc.paragraphs.push_back(Text(u"three").paragraphs[0]);
  doc.paragraphs[2].space_before = 6;  // 8 pixels
  doc.paragraphs[2].space_after = 3;   // 4 pixels
  const RichLayout l = LayoutRichText(doc, 500);
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_NEAR(l.lines[1].top, line, 0.05);
  EXPECT_NEAR(l.lines[2].top, 2 * line, 0.1);
  EXPECT_NEAR(l.lines[3].top, 3 * line + 8, 0.15);
  // Four lines plus 8 pixels before and 4 after the last paragraph. The tolerances grow down the
  // page because small differences in line height add up.
  EXPECT_NEAR(l.height, 4 * line + 12, 0.2);
}

TEST(RichLayout, PicturesStandOnTheBaseline) {
  const FontTable t = LiberationSans("x");
  auto image = std::make_shared<RichImage>();
  // The image is a single pixel while the picture asks for 60 x 45 points, so the sizes checked
  // below can only come from the picture.
  image->width = image->height = 1;
  image->rgba = {0, 0, 0, 255};
  auto pic = std::make_shared<RichPicture>();
  pic->image = image;
  pic->width = 60;
  pic->height = 45;  // 80 x 60 pixels
  RichDocument doc = Text(u"Logo ");
  doc.paragraphs[0].items.push_back(RichInline{{}, {}, pic});
  const RichLayout l = LayoutRichText(doc, 500);
  ASSERT_EQ(l.lines.size(), 1u);
  // The picture is taller than the 12-point text beside it, so its 60 pixels set the distance from
  // the line's top to the baseline; the text adds only its descent below.
  EXPECT_NEAR(l.lines[0].baseline, 60, 1e-9);
  // No line gap below a line with a picture.
  EXPECT_NEAR(l.lines[0].height, 60 + t.descent * 16 / t.upem, 0.02);
  EXPECT_NEAR(l.lines[0].fragments.back().height, 60, 1e-9);
  EXPECT_NEAR(l.lines[0].fragments.back().width, 80, 1e-9);
}

}  // namespace
}  // namespace zetrichtext
