// Memo text: lines placed by alignment, wrapping, justification, spacing,
// decorations, simulated styles and rotation. Where the text lands is
// judged by poppler (pdftotext -bbox, pdftoppm), not by our own numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "pdf/pdf_export.h"
#include "platform/fonts/font_face.h"
#include "platform/fonts/text_itemizer.h"
#include "platform/report/text_layout.h"
#include "platform/text/codepage.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TrpxMemoView& AddMemo(TrpxReportPage& page, long double x, long double y, long double w,
                      long double h, std::vector<zet::WideString> text) {
  auto& memo = page.Add<TrpxMemoView>();
  memo.ZorLeft = x;
  memo.ZorTop = y;
  memo.Width = w;
  memo.Height = h;
  memo.Memo = std::move(text);
  return memo;
}

// A word as pdftotext -bbox reports it, in points from the top left.
struct Word {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

std::vector<Word> Words(const std::filesystem::path& file) {
  const zettest::CommandResult r = zettest::RunCommand({"pdftotext", "-bbox", file.string(), "-"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<Word> words;
  const std::string& out = r.output;
  auto attribute = [&](std::size_t at, const char* name) {
    const std::size_t v = out.find(std::string(name) + "=\"", at) + std::strlen(name) + 2;
    return std::stod(out.substr(v, out.find('"', v) - v));
  };
  for (std::size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
    const std::size_t text = out.find('>', at) + 1;
    words.push_back({out.substr(text, out.find("</word>", text) - text), attribute(at, "xMin"),
                     attribute(at, "yMin"), attribute(at, "xMax"), attribute(at, "yMax")});
  }
  return words;
}

std::filesystem::path WritePdf(const zettest::TempDir& dir, const std::string& name,
                               const std::string& bytes) {
  const std::filesystem::path file = dir / name;
  zettest::WriteFile(file, bytes);
  const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file.string()});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  return file;
}

TEST(PdfMemoText, OneLineMemoSpelledOut) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  AddMemo(page, 100, 100, 300, 20, {u"Zettelon"});
  TrpxPDFExport pdf;
  const std::string c = ExportPages(pdf, report).contents[0];
  // Clipped to the view; the first font of the document at 9.9 for 10 points;
  // x at the gap, 2 pixels in; the baseline a line height less 0.1 size
  // below the top gap.
  const std::string head =
      "q\r\nq\r\n75 510 225 15 re\r\nW\r\nn\r\nBT\r\n/F0 9.90 Tf\r\n[] 0 d\r\n0 0 0 rg\r\n76.50 ";
  ASSERT_TRUE(c.starts_with(head)) << c;
  const std::size_t td = c.find(" Td\r\n<");
  ASSERT_NE(td, std::string::npos) << c;
  const TrpxFontMetrics metrics = MeasureFont(TrpxFont{});
  EXPECT_NEAR(std::stod(c.substr(head.size(), td - head.size())),
              600 - 0.75 * (100 + 1 - 1 + metrics.Height()), 0.006);
  const std::size_t tj = c.find("> Tj\r\nET\r\nQ\r\nQ\r\n", td);
  EXPECT_EQ(tj, td + 6 + 8 * 4);  // eight glyphs
  EXPECT_TRUE(c.ends_with("> Tj\r\nET\r\nQ\r\nQ\r\n"));
}

TEST(PdfMemoText, AlignmentsPlaceTheTextInsideTheView) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  struct Case {
    TrpxHAlign h;
    TrpxVAlign v;
    const char16_t* text;
  };
  const Case cases[] = {{haLeft, vaTop, u"Links"},     {haRight, vaTop, u"Rechts"},
                        {haCenter, vaCenter, u"Mitte"}, {haLeft, vaBottom, u"Unten"},
                        {haRight, vaBottom, u"Ecke"}};
  for (int i = 0; i < 5; ++i) {
    auto& memo = AddMemo(page, 100, 40 + 120 * i, 400, 100, {cases[i].text});
    memo.HAlign = cases[i].h;
    memo.VAlign = cases[i].v;
    memo.Font.Size = 14;
  }
  TrpxPDFExport pdf;
  zettest::TempDir dir;
  const std::vector<Word> words = Words(WritePdf(dir, "align.pdf", ExportPages(pdf, report).pdf));
  ASSERT_EQ(words.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Word& w = words[static_cast<std::size_t>(i)];
    EXPECT_EQ(w.text, zet::WideToUtf8(cases[i].text));
    // The view in points: x 75..375 (gaps 1.5 inside), y from the top.
    const double top = 0.75 * (40 + 120 * i), bottom = top + 75;
    switch (cases[i].h) {
      case haLeft: EXPECT_NEAR(w.x_min, 76.5, 1.5); break;
      case haRight: EXPECT_NEAR(w.x_max, 373.5, 1.5); break;
      default: EXPECT_NEAR((w.x_min + w.x_max) / 2, 225, 1.5); break;
    }
    EXPECT_GE(w.y_min, top);
    EXPECT_LE(w.y_max, bottom + 2);  // the font's descent, not its ink
    switch (cases[i].v) {
      case vaTop: EXPECT_LT(w.y_min, top + 6); break;
      case vaBottom: EXPECT_GT(w.y_max, bottom - 6); break;
      default: EXPECT_NEAR((w.y_min + w.y_max) / 2, (top + bottom) / 2, 4); break;
    }
  }
}

TEST(PdfMemoText, WrappedJustifiedParagraphsFillTheirLines) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  // Soft hyphens show nothing: they neither read back nor widen a line.
  const zet::WideString paragraph =
      u"Der Betrag wurde bar erhalten und wird hiermit dankend quit\u00ADtiert, mit allen "
      u"Neben\u00ADkosten und ohne weitere Abz\u00FCge.";
  auto& memo = AddMemo(page, 100, 100, 300, 400, {paragraph, u"", u"Ende."});
  memo.HAlign = haBlock;
  memo.ParagraphGap = 20;
  TrpxPDFExport pdf;
  const Exported e = ExportPages(pdf, report);
  zettest::TempDir dir;
  const std::vector<Word> words = Words(WritePdf(dir, "block.pdf", e.pdf));
  // Lines by their top; every line of the paragraph but its last reaches
  // the right edge (75 + 225 - 1.5 points), the last one stops short.
  std::map<int, std::pair<double, double>> lines;  // top -> (x_min, x_max)
  std::string text;
  for (const Word& w : words) {
    auto [it, fresh] = lines.try_emplace(static_cast<int>(w.y_min), w.x_min, w.x_max);
    if (!fresh) it->second = {std::min(it->second.first, w.x_min), std::max(it->second.second, w.x_max)};
    text += w.text + " ";
  }
  EXPECT_EQ(text, zet::WideToUtf8(zetfonts::WithoutDefaultIgnorables(paragraph)) + " Ende. ");
  ASSERT_GE(lines.size(), 4u);
  std::vector<std::pair<double, double>> spans;
  for (const auto& [top, span] : lines) spans.push_back(span);
  EXPECT_NEAR(spans[0].first, 76.5 + 15, 1);  // the paragraph's indent
  for (std::size_t i = 1; i + 2 < spans.size(); ++i) EXPECT_NEAR(spans[i].first, 76.5, 1) << i;
  for (std::size_t i = 0; i + 2 < spans.size(); ++i) EXPECT_NEAR(spans[i].second, 298.5, 0.5) << i;
  EXPECT_LT(spans[spans.size() - 2].second, 290);  // last line of the paragraph
  // The empty line still takes its place: "Ende." is two lines below.
  const auto last = std::prev(lines.end()), before = std::prev(last);
  EXPECT_GT(last->first - before->first, 20);
  EXPECT_EQ(Count(e.contents[0], "] TJ\r\n"), spans.size() - 2);
}

// A justified line widens after the glyphs that draw its spaces, which in
// right-to-left text stand elsewhere in drawing order than in the text:
// the words stay whole (poppler reads each of them back) and every line but
// the paragraph's last reaches both edges.
TEST(PdfMemoText, JustifiedRightToLeftLinesWidenAtTheirSpaces) {
  struct Case {
    const char* font;
    zet::WideString paragraph;
  };
  const Case cases[] = {
      {"Arial",
       u"\u05D7\u05E9\u05D1\u05D5\u05DF \u05D4\u05EA\u05E9\u05DC\u05D5\u05DD \u05E9\u05DC "
       u"\u05D4\u05D7\u05D1\u05E8\u05D4 \u05D4\u05D2\u05D3\u05D5\u05DC\u05D4 \u05D1\u05E2\u05D9\u05E8 "
       u"\u05D4\u05E7\u05D8\u05E0\u05D4 \u05DC\u05D9\u05D3 \u05D4\u05D9\u05DD"},
      // Joined letters. (Poppler misplaces the blank between a Latin word or
      // a number and right-to-left text after it, whatever the file says, so
      // the lines hold right-to-left words only.)
      {"Tahoma",
       u"\u0641\u0627\u062A\u0648\u0631\u0629 \u0627\u0644\u0634\u0631\u0643\u0629 \u0641\u064A "
       u"\u0627\u0644\u0645\u062F\u064A\u0646\u0629 \u0627\u0644\u0635\u063A\u064A\u0631\u0629 "
       u"\u0642\u0631\u0628 \u0627\u0644\u0628\u062D\u0631 \u0645\u0639 \u0627\u0644\u0634\u0643\u0631"},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    const zet::WideString& paragraph = c.paragraph;
    SCOPED_TRACE(c.font);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    auto& memo = AddMemo(page, 100, 100, 150, 400, {paragraph});
    memo.Font.Name = c.font;
    memo.HAlign = haBlock;
    memo.WordWrap = true;
    memo.RTLReading = true;
    TrpxPDFExport pdf;
    const std::filesystem::path file = WritePdf(dir, "rtl.pdf", ExportPages(pdf, report).pdf);
    // The words as poppler reads the lines (in the text's order; without
    // the direction marks it puts around them).
    const zettest::CommandResult text = zettest::RunCommand({"pdftotext", file.string(), "-"});
    std::multiset<std::string> read, written;
    std::istringstream lines_read(text.output);
    for (std::string word; lines_read >> word;) {
      for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
        for (std::size_t at; (at = word.find(mark)) != std::string::npos;) word.erase(at, 3);
      }
      if (!word.empty()) read.insert(word);
    }
    std::istringstream split(zet::WideToUtf8(paragraph));
    for (std::string word; split >> word;) written.insert(word);
    EXPECT_EQ(read, written);
    std::map<int, std::pair<double, double>> lines;  // top -> (x_min, x_max)
    for (const Word& w : Words(file)) {
      auto [it, fresh] = lines.try_emplace(static_cast<int>(w.y_min), w.x_min, w.x_max);
      if (!fresh) it->second = {std::min(it->second.first, w.x_min), std::max(it->second.second, w.x_max)};
    }
    ASSERT_GE(lines.size(), 3u);
    for (auto it = lines.begin(); std::next(it) != lines.end(); ++it) {
      EXPECT_NEAR(it->second.first, 76.5, 1) << it->first;
      EXPECT_NEAR(it->second.second, 186, 1) << it->first;
    }
  }
}

// A wrapped memo breaks a long word at its soft hyphens and shows the
// hyphen there, and only there: poppler reads the lines back so.
TEST(PdfMemoText, WrappedLinesBreakAtSoftHyphensWithAHyphen) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  TrpxFont font;
  font.Name = "Arial";
  const long double room = TextWidth(MeasureFont(font), u"Der Rechnungs-") + 1;
  auto& memo = AddMemo(page, 100, 100, room + 4, 100,
                       {u"Der Rechnungs\u00ADbetrags\u00ADbest\u00E4tigung", u"Zah\u00ADlung"});
  memo.WordWrap = true;
  TrpxPDFExport pdf;
  zettest::TempDir dir;
  const std::filesystem::path file = WritePdf(dir, "hyphen.pdf", ExportPages(pdf, report).pdf);
  // Poppler's reading order joins hyphenated lines; its words keep them.
  std::string words;
  for (const Word& w : Words(file)) words += w.text + " ";
  EXPECT_EQ(words, "Der Rechnungs- betrags- best\xC3\xA4tigung Zahlung ");
}

// The hyphen ends the word broken in the word's own direction, also where
// the word is written against the paragraph's: poppler's words (each in
// the order its characters stand on the line) show it on the word's far
// side.
TEST(PdfMemoText, TheHyphenOfAWordWrittenAgainstTheParagraphEndsIt) {
  struct Case {
    bool rtl;
    zet::WideString text, first_part;
    std::string shown;  // poppler's word for the first part, left to right
  };
  const Case cases[] = {
      {true, u"\u05D0\u05D1 Rechnungs\u00ADbetrag", u"Rechnungs-", "Rechnungs-"},
      {false, u"\u05D7\u05E9\u05D1\u05D5\u05DF\u00AD\u05D4\u05EA\u05E9\u05DC\u05D5\u05DD",
       u"\u05D7\u05E9\u05D1\u05D5\u05DF-", "-\u05DF\u05D5\u05D1\u05E9\u05D7"},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    TrpxFont font;
    font.Name = "Arial";
    const long double room = TextWidth(MeasureFont(font), c.first_part) + 1;
    auto& memo = AddMemo(page, 100, 100, room + 4, 100, {c.text});
    memo.WordWrap = true;
    memo.RTLReading = c.rtl;
    TrpxPDFExport pdf;
    const std::filesystem::path file = WritePdf(dir, "direction.pdf", ExportPages(pdf, report).pdf);
    std::vector<std::string> words;
    for (const Word& w : Words(file)) {
      // Without the direction marks told with the text, which show nothing.
      std::u16string text = zet::Utf8ToWide(w.text);
      std::erase_if(text, [](char16_t u) { return u == u'\u200E' || u == u'\u200F'; });
      words.push_back(zet::WideToUtf8(text));
    }
    EXPECT_NE(std::find(words.begin(), words.end(), c.shown), words.end()) << ::testing::PrintToString(words);
  }
}

TEST(PdfMemoText, SpacingDecorationsAndSimulatedStyles) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& spaced = AddMemo(page, 100, 100, 300, 20, {u"abcde"});
  spaced.HAlign = haRight;
  spaced.CharSpacing = 2;
  auto& decorated = AddMemo(page, 100, 200, 300, 20, {u"unter und durch"});
  decorated.Font.Style = {fsUnderline, fsStrikeOut};
  decorated.Font.Color = RGB(255, 0, 0);
  auto& black = AddMemo(page, 100, 300, 300, 20, {u"Fett"});
  black.Font.Name = "Arial Black";
  black.Font.Style = {fsBold};
  auto& slanted = AddMemo(page, 100, 400, 300, 20, {u"Schr\u00E4g"});
  slanted.Font.Name = "Tahoma";
  slanted.Font.Style = {fsItalic};
  TrpxPDFExport pdf;
  const Exported e = ExportPages(pdf, report);
  const GraphicsStates s = SplitGraphicsStates(e.contents[0]);
  ASSERT_EQ(s.blocks, 4);
  // Right-aligned with spacing: the whole spacing once for the memo and
  // again in the line, and the line moved left by the spacing of four gaps.
  EXPECT_EQ(Count(s.top_level[0], "1.50 Tc\r\n"), 2u);
  {
    TrpxPDFExport plain;
    spaced.CharSpacing = 0;
    const std::string c = ExportPages(plain, report).contents[0];
    auto td_x = [](const std::string& text) {
      const std::size_t td = text.find(" Td\r\n");
      const std::size_t line = text.rfind('\n', td) + 1;
      return std::stod(text.substr(line, text.find(' ', line) - line));
    };
    EXPECT_NEAR(td_x(c) - td_x(s.top_level[0]), 4 * 1.5, 0.011);
  }
  // Underline 0.12 size below and strike-out 0.28 above the baseline,
  // 0.08 size wide, in the font colour.
  EXPECT_EQ(Count(s.top_level[1], "1.00 0.00 0.00 RG\r\n0.80 w\r\n"), 2u) << s.top_level[1];
  EXPECT_NE(s.top_level[2].find("2 Tr 0.29 w 0 0 0 RG\r\n"), std::string::npos) << s.top_level[2];
  EXPECT_NE(s.top_level[2].find("ET\r\n0 Tr\r\n"), std::string::npos);
  EXPECT_NE(s.top_level[3].find("Td\r\n1 0 0.25 1 76.5 "), std::string::npos) << s.top_level[3];

  zettest::TempDir dir;
  const std::vector<Word> words = Words(WritePdf(dir, "styles.pdf", e.pdf));
  std::string text;
  for (const Word& w : words) text += w.text + " ";
  EXPECT_EQ(text, "abcde unter und durch Fett Schr\xC3\xA4g ");
}

// Character spacing moves a right-aligned line's start, never its end, and
// a centred line's middle stays where it is, whatever the spacing's
// fraction (-0.5 pixels: -0.375 points, which "Tc" carries as -0.38; 0.3:
// 0.225): the line as MuPDF draws it (mutool trace, each glyph's origin and
// its advance in the face) ends, or centres, where the same line without
// spacing does, within 0.03 points. So on every road: a memo, in PDF/A
// with characters the face lacks (left out, their text carried by
// glyphs of no width), and rotated (drawn through text records).
TEST(PdfMemoText, FractionalSpacingKeepsAlignedLinesAtTheirEdge) {
  struct Line {
    const char* font;
    std::u16string text;
  };
  const Line lines[] = {
      {"Arial", u"Zettelon 4711 \u00FCber 1.234,56 EUR f\u00FCr Miete M\u00E4rz 2026 und Nebenkosten"},
      {"Arial", u"Summe \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 Zettelon 4711 Betrag \u0E20\u0E32\u0E29\u0E32"},
  };
  enum Road { kMemo, kPdfA, kRotated };
  zettest::TempDir dir;
  // Where the line begins and ends along its baseline, in points.
  auto extent = [&](const Line& line, Road road, TrpxHAlign align, long double spacing) {
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    auto& memo = road == kRotated ? AddMemo(page, 300, 40, 50, 700, {line.text})
                                  : AddMemo(page, 40, 300, 700, 50, {line.text});
    if (road == kRotated) memo.Rotation = 90;
    memo.Font.Name = line.font;
    memo.Font.Size = 12;
    memo.HAlign = align;
    memo.CharSpacing = spacing;
    TrpxPDFExport pdf;
    pdf.SetEmbeddedFonts(true);
    if (road == kPdfA) pdf.SetPDFStandard(psPDFA_2b);
    const std::filesystem::path file = WritePdf(dir, "aligned.pdf", ExportPages(pdf, report).pdf);
    const auto face = MeasureFont(memo.Font).face;
    double left = 1e9, right = -1e9;
    for (const TracedGlyph& g : MuPdfGlyphs(file)) {
      // Glyphs of no width carry text, not ink.
      if (face->GlyphAdvance(static_cast<std::uint16_t>(g.glyph)) == 0) continue;
      const auto [u, v] = g.PageBaseline();
      const double along = g.PageX() * u + g.PageY() * v;
      left = std::min(left, along);
      right = std::max(right, along + face->GlyphAdvance(static_cast<std::uint16_t>(g.glyph)) * std::hypot(g.a, g.b) / 1000);
    }
    return std::pair{left, right};
  };
  for (const Line& line : lines) {
    for (const Road road : {kMemo, kPdfA, kRotated}) {
      for (const TrpxHAlign align : {haRight, haCenter}) {
        SCOPED_TRACE(zet::WideToUtf8(line.text) + (road == kMemo ? ", memo" : road == kPdfA ? ", PDF/A" : ", rotated") +
                     (align == haRight ? ", right" : ", centred"));
        const auto [left0, right0] = extent(line, road, align, 0);
        for (const long double spacing : {-0.5L, 0.3L, 1.0L, 2.0L}) {
          SCOPED_TRACE(static_cast<double>(spacing));
          const auto [left, right] = extent(line, road, align, spacing);
          if (align == haRight) {
            EXPECT_NEAR(right, right0, 0.03);
          } else {
            EXPECT_NEAR(left + right, left0 + right0, 0.06);
          }
          // The spacing did widen the line.
          EXPECT_GT((right - left - right0 + left0) * static_cast<double>(spacing), 0);
        }
      }
    }
  }
}

// Rotated memos are drawn through text records: their text reads in the
// rotated direction and stays inside the view.
TEST(PdfMemoText, RotatedMemosStayInsideTheirViews) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  const int angles[] = {90, 180, 270, 30};
  for (int i = 0; i < 4; ++i) {
    auto& memo = AddMemo(page, 40 + 180 * i, 100, 120, 300, {u"Zettelon 42"});
    if (i == 3) memo.Height = 120;
    memo.Rotation = angles[i];
    memo.Font.Size = 12;
    memo.HAlign = haCenter;
    memo.VAlign = vaCenter;
  }
  auto& gaps = AddMemo(page, 100, 600, 300, 40, {u"Negativ"});
  gaps.GapX = -2;
  TrpxPDFExport pdf;
  const Exported e = ExportPages(pdf, report);
  EXPECT_NE(e.contents[0].find("0.0000 1.0000 -1.0000 0.0000 "), std::string::npos);
  EXPECT_NE(e.contents[0].find("-1.0000 0.0000 0.0000 -1.0000 "), std::string::npos);
  zettest::TempDir dir;
  const std::filesystem::path file = WritePdf(dir, "rotated.pdf", e.pdf);
  const zettest::CommandResult text = zettest::RunCommand({"pdftotext", "-raw", file.string(), "-"});
  // Words of rotated lines may come apart in the reading order; all are there.
  EXPECT_EQ(Count(text.output, "Zettelon"), 4u) << text.output;
  EXPECT_EQ(Count(text.output, "42"), 4u) << text.output;
  EXPECT_EQ(Count(text.output, "Negativ"), 1u) << text.output;

  std::string errors;
  const Raster r = Render(Renderer::Poppler, file, 72, &errors);
  ASSERT_GT(r.width, 0) << errors;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(angles[i]);
    const int x0 = static_cast<int>(0.75 * (40 + 180 * i)), y0 = 75;
    const int x1 = x0 + 90, y1 = y0 + (i == 3 ? 90 : 225);
    int inside = 0, near = 0;
    for (int y = y0 - 30; y < y1 + 30; ++y) {
      for (int x = x0 - 30; x < x1 + 30; ++x) {
        if (Raster::Distance(r.At(x, y), {255, 255, 255}) < 128) continue;
        (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : near)++;
      }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(near, 0);
    // Quarter turns read along the long side: the ink is taller than wide.
    if (angles[i] == 90 || angles[i] == 270) {
      int top = y1, bottom = y0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (Raster::Distance(r.At(x, y), {255, 255, 255}) >= 128) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
        }
      }
      EXPECT_GT(bottom - top, 50);
    }
  }
}

}  // namespace
}  // namespace zetpdf

namespace zetpdf {
namespace {

// What MuPDF draws for one memo (mutool trace), in the text's own frame:
// points as (along the baseline, up from it) in points from the first
// glyph's origin.
struct TextFrameDrawing {
  double angle = 0;  // of the baseline on the page, counterclockwise, in degrees
  double slant = 0;  // the glyphs' up direction leans this much along the baseline
  double size = 0;   // the text size drawn
  std::vector<std::pair<double, double>> filled, stroked;  // glyph origins
  std::vector<double> advances;                             // of the filled glyphs, in points
  struct Segment {
    double x0, y0, x1, y1, width;
  };
  std::vector<Segment> lines;  // stroked paths
};

// One drawing per filled text of page 1, with the stroked text and the
// stroked paths that follow it.
std::vector<TextFrameDrawing> TextFrameDrawings(const std::filesystem::path& file) {
  const zettest::CommandResult r = zettest::RunCommand({"mutool", "trace", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<TextFrameDrawing> out;
  double t[6] = {1, 0, 0, 1, 0, 0};  // the current element's transformation to the device (y down)
  double ox = 0, oy = 0, ux = 1, uy = 0;  // the first glyph's origin and the baseline, on the device
  enum { kNone, kFilled, kStroked, kPath } element = kNone;
  auto device = [&](double x, double y) { return std::pair{t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]}; };
  // In the frame: along the baseline, and up (on a device whose y runs
  // down, up is the baseline turned clockwise).
  auto frame = [&](std::pair<double, double> p) {
    const double dx = p.first - ox, dy = p.second - oy;
    return std::pair{dx * ux + dy * uy, dx * uy - dy * ux};
  };
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("</fill_text>") != std::string::npos || line.find("</stroke_text>") != std::string::npos ||
        line.find("</stroke_path>") != std::string::npos) {
      element = kNone;
      continue;
    }
    const bool filled = line.find("<fill_text ") != std::string::npos;
    const bool stroked = line.find("<stroke_text ") != std::string::npos;
    const bool path = line.find("<stroke_path ") != std::string::npos;
    if (filled || stroked || path) {
      std::istringstream(Attribute(line, "transform")) >> t[0] >> t[1] >> t[2] >> t[3] >> t[4] >> t[5];
      element = filled ? kFilled : stroked ? kStroked : kPath;
      if (filled) out.emplace_back();
      if (path && !out.empty()) {
        out.back().lines.push_back({0, 0, 0, 0, std::stod(Attribute(line, "linewidth")) *
                                                    std::sqrt(std::abs(t[0] * t[3] - t[1] * t[2]))});
      }
      continue;
    }
    if (out.empty() || element == kNone) continue;
    TextFrameDrawing& d = out.back();
    if (const std::string trm = Attribute(line, "trm"); !trm.empty() && element == kFilled) {
      double a, b, c, e;
      std::istringstream(trm) >> a >> b >> c >> e;
      const double bx = t[0] * a + t[2] * b, by = t[1] * a + t[3] * b;  // the baseline, one size long
      const double wx = t[0] * c + t[2] * e, wy = t[1] * c + t[3] * e;  // the glyphs' up direction
      d.size = std::hypot(bx, by);
      ux = bx / d.size;
      uy = by / d.size;
      d.angle = std::atan2(-uy, ux) * 180 / std::numbers::pi;
      if (d.angle < -0.5) d.angle += 360;
      d.slant = (wx * ux + wy * uy) / (wx * uy - wy * ux);
    }
    if (line.find("<g ") != std::string::npos && !Attribute(line, "x").empty()) {
      const auto p = device(std::stod(Attribute(line, "x")), std::stod(Attribute(line, "y")));
      if (element == kFilled) {
        if (d.filled.empty()) std::tie(ox, oy) = p;
        d.filled.push_back(frame(p));
        d.advances.push_back(std::stod(Attribute(line, "adv")) * d.size);
      } else if (element == kStroked) {
        d.stroked.push_back(frame(p));
      }
    }
    const bool move = line.find("<moveto ") != std::string::npos, to = line.find("<lineto ") != std::string::npos;
    if (element == kPath && (move || to) && !d.lines.empty()) {
      const auto [x, y] = frame(device(std::stod(Attribute(line, "x")), std::stod(Attribute(line, "y"))));
      (move ? d.lines.back().x0 : d.lines.back().x1) = x;
      (move ? d.lines.back().y0 : d.lines.back().y1) = y;
    }
  }
  return out;
}

// A memo turned by any angle draws its underline, strike-out and
// simulated bold and italic as the same memo unturned draws them through
// the same writer (text records: a memo with a negative gap), turned about
// the text's start: MuPDF's trace of each, taken in the text's own frame,
// is the unturned one's within 0.02 points, along a baseline at the memo's
// angle. The unturned one draws them as the report layer does: underline
// 0.175 text size below the baseline and 0.12 wide, strike-out 0.24 above
// and 0.06 wide, both as long as the text (as the report layer measures
// it, within a tenth of the size); the glyphs stroked as well as
// filled (bold), slanted by a quarter (italic).
TEST(PdfMemoText, TurnedMemosDrawTheirDecorationsAndSimulatedStylesTurned) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  const int angles[] = {0, 90, 180, 270, 30};
  for (int i = 0; i < 5; ++i) {
    auto& memo = AddMemo(page, 40 + 140 * i, 100, 120, 300, {u"Zettelon"});
    if (angles[i] == 0) {
      memo.GapX = -1;
      memo.Width = 130;
      memo.Height = 40;
    }
    memo.Rotation = angles[i];
    memo.Font.Name = "Arial Black";  // drawn with a face that has no bold or italic of its own
    memo.Font.Size = 14;
    memo.Font.Style = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    memo.Font.Color = RGB(200, 0, 0);
  }
  TrpxPDFExport pdf;
  const Exported e = ExportPages(pdf, report);
  zettest::TempDir dir;
  const std::filesystem::path file = WritePdf(dir, "turned-styles.pdf", e.pdf);
  const std::vector<TextFrameDrawing> drawn = TextFrameDrawings(file);
  ASSERT_EQ(drawn.size(), std::size(angles));

  const TextFrameDrawing& unturned = drawn[0];
  const double tf = unturned.size;
  ASSERT_GT(unturned.filled.size(), 1u);
  const double end = unturned.filled.back().first + unturned.advances.back();
  EXPECT_NEAR(unturned.slant, 0.25, 0.001);
  EXPECT_EQ(unturned.stroked, unturned.filled);
  ASSERT_EQ(unturned.lines.size(), 2u);
  const TextFrameDrawing::Segment& under = unturned.lines[0];
  const TextFrameDrawing::Segment& through = unturned.lines[1];
  EXPECT_NEAR(under.y0, -0.175 * tf, 0.01);
  EXPECT_NEAR(under.y1, -0.175 * tf, 0.01);
  EXPECT_NEAR(under.width, 0.12 * tf, 0.01);
  EXPECT_NEAR(through.y0, 0.24 * tf, 0.01);
  EXPECT_NEAR(through.y1, 0.24 * tf, 0.01);
  EXPECT_NEAR(through.width, 0.06 * tf, 0.01);
  for (const TextFrameDrawing::Segment& s : unturned.lines) {
    EXPECT_NEAR(s.x0, 0, 0.01);
    EXPECT_NEAR(s.x1, end, 0.1 * tf);
  }

  auto near = [](std::pair<double, double> a, std::pair<double, double> b) {
    return std::hypot(a.first - b.first, a.second - b.second) < 0.02;
  };
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    SCOPED_TRACE(angles[i]);
    const TextFrameDrawing& d = drawn[i];
    EXPECT_NEAR(d.angle, angles[i], 0.01);
    EXPECT_NEAR(d.size, tf, 0.001);
    EXPECT_NEAR(d.slant, unturned.slant, 0.001);
    ASSERT_EQ(d.filled.size(), unturned.filled.size());
    ASSERT_EQ(d.stroked.size(), unturned.stroked.size());
    ASSERT_EQ(d.lines.size(), unturned.lines.size());
    for (std::size_t k = 0; k < d.filled.size(); ++k) {
      EXPECT_TRUE(near(d.filled[k], unturned.filled[k])) << "glyph " << k;
      EXPECT_TRUE(near(d.stroked[k], unturned.stroked[k])) << "glyph " << k;
    }
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
      const TextFrameDrawing::Segment &s = d.lines[k], &u = unturned.lines[k];
      EXPECT_TRUE(near({s.x0, s.y0}, {u.x0, u.y0}) && near({s.x1, s.y1}, {u.x1, u.y1})) << "line " << k;
      EXPECT_NEAR(s.width, u.width, 0.01) << "line " << k;
    }
  }
}

}  // namespace
}  // namespace zetpdf
