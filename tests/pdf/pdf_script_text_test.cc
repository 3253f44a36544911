// Text in the world's scripts through memo views into PDF/A-2b, judged by
// tools nobody here wrote: poppler (pdftotext) and MuPDF (mutool draw) must
// read each line back as written (compared in NFC by Python's unicodedata),
// the check script compares every /W entry with the embedded program's own
// advances (fontTools), and each line is drawn exactly as wide as HarfBuzz's
// own command-line shaper (hb-shape) measures the text, so no glyph
// overlaps the next and no space disappears. MuPDF's trace of where it
// draws each glyph (mutool trace) finds every glyph where HarfBuzz places
// it: marks over and under their letters, not at the pen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "pdf/pdf_export.h"
#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_text_operands.h"
#include "platform/fonts/font_cache.h"
#include "platform/report/text_layout.h"
#include "platform/text/codepage.h"
#include "tests/pdf/font_test_util.h"
#include "tests/pdf/support/emf_test_util.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/pdf/support/text_readers.h"
#include "tests/support/spaced_texts.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

struct ScriptLine {
  std::u16string text;
  // MuPDF reads the glyphs' own Unicode entries in drawing order and, in
  // the version the machines have, passes over /ActualText: it reads a line
  // back as written only where that needs no told text.
  bool mupdf_reads;
};

struct ScriptCase {
  const char* name;
  const char* font;
  bool rtl;  // right-to-left paragraphs
  // Each line is one run (one script, one direction), which HarfBuzz's
  // command-line shaper places as the program shapes it: every glyph is
  // checked against its place.
  bool one_run;
  std::vector<ScriptLine> lines;
};

// Each line a memo of its own, one after the other in one document.
const ScriptCase kCases[] = {
    // Spacing vowel signs that the font's glyph classes call marks, vowels
    // drawn on both sides of their consonant, a conjunct.
    {"tamil", "Noto Sans Tamil", false, true, {{u"\u0B95\u0BCA \u0B95\u0BCB \u0B95\u0BCC \u0BB8\u0BCD\u0BB0\u0BC0", false}}},
    // SARA AM, split by the shaper around the tone mark; then a NIKHAHIT of
    // its own, whose glyph SARA AM borrowed.
    {"thai", "Noto Sans Thai", false, true, {{u"\u0E19\u0E49\u0E33 \u0E17\u0E35\u0E48\u0E19\u0E35\u0E48", false}, {u"\u0E01\u0E4D", true}}},
    // A vowel sign drawn before its consonant, a reph drawn after the
    // syllable, a vowel sign alone (the shaper adds a dotted circle).
    {"devanagari", "Noto Sans Devanagari", false, true, {{u"\u0928\u093F \u0915\u0930\u094D\u092E", false}, {u"\u093F \u0915\u093F", false}}},
    // Parentheses mirrored in right-to-left text, then the same glyphs
    // left to right, then Latin beside right-to-left text and a ligature
    // (lam with alef) whose letters read in the text's order.
    {"hebrew", "DejaVu Sans", true, false, {{u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 12", false}, {u"f(x) = 1", true}, {u"\u05E1\u05DB\u05D5\u05DD (\u05E9\u05D7) Zettelon", false}}},
    {"arabic", "DejaVu Sans", true, false, {{u"\u0645\u0631\u062D\u0628\u0627 (\u0628\u0643) 34", false}, {u"g(y) = 2", true}, {u"\u0645\u0628\u0644\u063A (\u0644\u0627) Zettelon", false}}},
    // Points and harakat that a right-to-left run draws before their
    // letters, placed by the font over and under them (the shin dot on the
    // right of its letter: on the left it would read sin); shadda with
    // fatha drawn as one glyph, written in either order.
    {"hebrew points", "Noto Sans Hebrew", true, true, {{u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA", false}}},
    {"arabic harakat", "Noto Sans Arabic", true, true, {{u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C \u0639\u064E\u0644\u064E\u064A\u0652\u0643\u064F\u0645\u0652", false}, {u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064C \u0634\u064E\u062F\u064E\u0651", false}}},
    // A vowel sign drawn before its consonant, one under it.
    {"bengali", "Noto Sans Bengali", false, true, {{u"\u09AC\u09BE\u0982\u09B2\u09BE \u0995\u09BF \u0995\u09C1", false}}},
    // Vowel signs over and under their letters, letters stacked under
    // others.
    {"tibetan", "Noto Serif Tibetan", false, true, {{u"\u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42 \u0F56\u0F40\u0FB2\u0F0B\u0F64\u0F72\u0F66\u0F0B\u0F56\u0F51\u0F7A\u0F0B\u0F63\u0F7A\u0F42\u0F66\u0F0D", false}}},
    // A zero width joiner that makes the conjunct of "Sri" (the same
    // letters without it are another spelling), and non-joiners that keep
    // a Persian word's parts apart: invisible, but part of the text.
    {"sinhala", "Noto Sans Sinhala", false, true, {{u"\u0DC1\u0DCA\u200D\u0DBB\u0DD3 \u0DBD\u0D82\u0D9A\u0DCF", false}}},
    {"persian", "Noto Sans Arabic", true, true, {{u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \u0646\u0627\u0645\u0647\u200C\u0647\u0627", false}}},
    // Ideographic variation selectors asking for a variant of their
    // character that the face does not have: drawn as the character, read
    // back as written.
    {"variation selectors", "Droid Sans Fallback", false, true, {{u"\u845B\U000E0100\u57CE \u8FBB\U000E0101", false}}},
    // Stacked marks, then one of them on another letter, then the letter
    // whose glyph the first one drew.
    {"marks", "DejaVu Sans", false, true, {{u"o\u031B\u0303\u0323 x", true}, {u"q\u0303 \u1EE3", true}}},
    {"vietnamese", "Liberation Sans", false, true, {{u"Ti\u1EBFng Vi\u1EC7t c\u1EE7a ch\u00FAng t\u00F4i", true}, {u"Tie\u0302\u0301ng Vie\u0323\u0302t", true}}},
};

// Each text line MuPDF finds (by baseline, top first; the lines stand 45
// points apart, the marks of a line less than 20 from it) as the width
// from its leftmost glyph's origin to the end of its rightmost glyph's
// advance, in points, with the size it is drawn at.
struct DrawnLine {
  double width, size;
};
std::vector<DrawnLine> DrawnLines(const std::string& file) {
  const std::string xml = Tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file});
  struct Extent {
    double y, left, right, size;
  };
  std::vector<Extent> lines;  // by the first glyph met on each
  const std::regex font(R"re(<font name="[^"]*" size="([0-9.]+)">)re");
  const std::regex glyph(R"re(<char quad="([-0-9.]+) [-0-9.]+ ([-0-9.]+) [^"]*" x="[-0-9.]+" y="([-0-9.]+)")re");
  double size = 0;
  for (std::size_t at = 0; at < xml.size();) {
    const std::size_t end = xml.find('\n', at);
    const std::string line = xml.substr(at, end - at);
    at = end == std::string::npos ? xml.size() : end + 1;
    std::smatch m;
    if (std::regex_search(line, m, font)) size = std::stod(m[1]);
    if (!std::regex_search(line, m, glyph)) continue;
    const double y = std::stod(m[3]), left = std::stod(m[1]), right = std::stod(m[2]);
    auto it = std::find_if(lines.begin(), lines.end(), [&](const Extent& e) { return std::abs(e.y - y) < 20; });
    if (it == lines.end()) {
      lines.push_back({y, left, right, size});
    } else {
      it->left = std::min(it->left, left);
      it->right = std::max(it->right, right);
    }
  }
  std::sort(lines.begin(), lines.end(), [](const Extent& a, const Extent& b) { return a.y < b.y; });
  std::vector<DrawnLine> out;
  for (const Extent& e : lines) out.push_back({e.right - e.left, e.size});
  return out;
}

// The texts of the /ActualText spans of a page's content.
std::vector<std::u16string> ToldTexts(const std::string& content) {
  std::vector<std::u16string> out;
  const std::string key = "/ActualText <FEFF";
  for (std::size_t at = content.find(key); at != std::string::npos; at = content.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    const std::string hex = content.substr(start, content.find('>', start) - start);
    std::u16string text;
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
      text.push_back(static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16)));
    }
    out.push_back(text);
  }
  return out;
}

TEST(PdfScriptText, LinesReadBackInOrderAndAreDrawnAsWideAsShaped) {
  zettest::TempDir dir;
  for (const ScriptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    long double y = 40;
    std::string written, mupdf_written;
    std::vector<std::string> poppler_written;
    for (const ScriptLine& line : c.lines) {
      auto& memo = page.Add<TrpxMemoView>();
      memo.ZorLeft = 40;
      memo.ZorTop = y;
      memo.Width = 700;
      memo.Height = 40;
      memo.Font.Name = c.font;
      memo.Font.Size = 14;
      memo.RTLReading = c.rtl;
      memo.Memo = {line.text};
      y += 60;
      written += zet::WideToUtf8(line.text) + "\n";
      if (line.mupdf_reads) mupdf_written += zet::WideToUtf8(line.text) + "\n";
      poppler_written.push_back(Nfc(dir, zet::WideToUtf8(line.text)));
    }
    TrpxPDFExport pdf;
    pdf.SetPDFStandard(psPDFA_2b);
    const std::string file = (dir / (std::string(c.name) + ".pdf")).string();
    const Exported exported = ExportPages(pdf, report);
    zettest::WriteFile(file, exported.pdf);
    Tool({"qpdf", "--check", file});

    // PDF/A, the widths included.
    const zettest::CommandResult check = zettest::RunCommand(
        {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
    EXPECT_EQ(check.exit_code, 0) << check.output;

    std::istringstream poppler(Nfc(dir, Tool({"pdftotext", file, "-"})));
    for (const std::string& line : poppler_written) {
      std::string read;
      std::getline(poppler, read);
      EXPECT_EQ(read + "\n", line);
    }
    // Every told text is a stretch of a line in the text's order, or a
    // whole line that holds right-to-left text, its runs arranged as
    // poppler, which turns them around, needs them (direction marks aside,
    // the same characters).
    auto sorted = [](std::u16string text) {
      std::erase_if(text, [](char16_t u) { return u == u'\u200E' || u == u'\u200F'; });
      std::sort(text.begin(), text.end());
      return text;
    };
    for (const std::u16string& told : ToldTexts(exported.contents.at(0))) {
      const bool whole_line = std::any_of(c.lines.begin(), c.lines.end(),
                                          [&](const ScriptLine& line) { return sorted(line.text) == sorted(told); });
      EXPECT_TRUE(whole_line || written.find(zet::WideToUtf8(told)) != std::string::npos) << zet::WideToUtf8(told);
    }
    if (!mupdf_written.empty()) {
      const std::string mupdf = Nfc(dir, Tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file}));
      std::istringstream lines(Nfc(dir, mupdf_written));
      for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(("\n" + mupdf).find("\n" + line + "\n"), std::string::npos) << line << " in\n" << mupdf;
      }
    }

    const std::vector<DrawnLine> drawn = DrawnLines(file);
    ASSERT_EQ(drawn.size(), c.lines.size());
    const std::string font_file = zetfonts::OpenFont(c.font, false, false).face->path();
    const std::vector<TracedGlyph> traced = MuPdfGlyphs(file);
    std::size_t at = 0;  // the first traced glyph of the line
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const std::vector<PlacedGlyph> placed = HarfBuzzPlacement(font_file, c.lines[i].text);
      if (c.one_run) {
        // Every glyph, marks above all, within a pixel at 300 dpi of where
        // HarfBuzz puts it (so the line is as wide as shaped, too).
        const std::size_t end = std::min(traced.size(), at + placed.size());
        EXPECT_EQ(PlacementFault({traced.begin() + static_cast<std::ptrdiff_t>(at),
                                  traced.begin() + static_cast<std::ptrdiff_t>(end)},
                                 placed, 72.0 / 300),
                  "")
            << zet::WideToUtf8(c.lines[i].text);
      } else {
        // Runs of both directions: as wide as HarfBuzz measures the text,
        // within the rounding of each advance to thousandths of an em.
        double advance = 0;
        for (const PlacedGlyph& g : placed) advance += g.advance;
        EXPECT_NEAR(drawn[i].width, advance * drawn[i].size / 1000, (placed.size() + 1) * drawn[i].size / 1000)
            << zet::WideToUtf8(c.lines[i].text);
      }
      at += placed.size();
    }
  }
}

// Where the glyphs MuPDF traces in `file` stand otherwise than HarfBuzz
// places the words of `text`, each word shaped on its own (justified lines
// widen their spaces, lines break between words), or "" when every word
// is drawn with each glyph within a pixel at 300 dpi of its place. The
// glyphs are cut into words at the space's glyph and where the next glyph
// stands a text size or more across the line (the next line).
std::string WordPlacementFault(const std::string& file, const std::string& font_file, std::u16string_view text) {
  std::vector<std::vector<PlacedGlyph>> words;
  std::istringstream split(zet::WideToUtf8(text));
  for (std::string word; split >> word;) words.push_back(HarfBuzzPlacement(font_file, zet::Utf8ToWide(word)));
  const int space = HarfBuzzPlacement(font_file, u" ").at(0).glyph;
  std::vector<std::vector<TracedGlyph>> pieces(1);
  for (const TracedGlyph& g : MuPdfGlyphs(file)) {
    const std::vector<TracedGlyph>& piece = pieces.back();
    const double size = std::hypot(g.c, g.d);
    const bool next_line =
        !piece.empty() && std::abs((g.x - piece.back().x) * g.c + (g.y - piece.back().y) * g.d) / size >= size;
    if (g.glyph == space || next_line) pieces.emplace_back();
    if (g.glyph != space) pieces.back().push_back(g);
  }
  std::string fault;
  std::size_t found = 0;
  for (const std::vector<TracedGlyph>& piece : pieces) {
    if (piece.empty()) continue;
    const auto word = std::find_if(words.begin(), words.end(), [&](const std::vector<PlacedGlyph>& w) {
      return w.size() == piece.size() &&
             std::equal(w.begin(), w.end(), piece.begin(), [](const PlacedGlyph& a, const TracedGlyph& b) {
               return a.glyph == b.glyph;
             });
    });
    if (word == words.end()) {
      fault += "glyphs of no word:";
      for (const TracedGlyph& g : piece) fault += " " + std::to_string(g.glyph);
      fault += "; ";
      continue;
    }
    fault += PlacementFault(piece, *word, 72.0 / 300);
    ++found;
  }
  if (found != words.size()) fault += std::to_string(found) + " of " + std::to_string(words.size()) + " words drawn";
  return fault;
}

// Marks stand where the shaper puts them on every road text takes into a
// PDF: lines justified to both edges, rotated memos (drawn through text
// records), and metafile text, both as shaped and placed by the record's
// advances.
TEST(PdfScriptText, MarksStandWhereTheShaperPutsThemOnEveryRoad) {
  using namespace zetemf;
  const std::u16string hebrew =
      u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA "
      u"\u05D1\u05B8\u05BC\u05E8\u05B8\u05D0 \u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD "
      u"\u05D0\u05B5\u05EA \u05D4\u05B7\u05E9\u05B8\u05BC\u05C1\u05DE\u05B7\u05D9\u05B4\u05DD";
  const std::u16string tibetan = u"\u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42\u0F0B\u0F64\u0F7A\u0F66";
  const std::string hebrew_font = zetfonts::OpenFont("Noto Sans Hebrew", false, false).face->path();
  const std::string tibetan_font = zetfonts::OpenFont("Noto Serif Tibetan", false, false).face->path();
  zettest::TempDir dir;
  const std::string file = (dir / "road.pdf").string();
  auto memo_document = [&](const std::function<void(TrpxMemoView&)>& setup) {
    TrpxReport report;
    auto& memo = AddSquarePage(report).Add<TrpxMemoView>();
    memo.ZorLeft = 100;
    memo.ZorTop = 100;
    memo.Width = 300;
    memo.Height = 300;
    memo.Font.Name = "Noto Sans Hebrew";
    memo.Font.Size = 14;
    memo.RTLReading = true;
    memo.Memo = {hebrew};
    setup(memo);
    TrpxPDFExport pdf;
    pdf.SetPDFStandard(psPDFA_2b);
    zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  };
  {
    SCOPED_TRACE("justified");
    memo_document([](TrpxMemoView& memo) {
      memo.Width = 200;
      memo.WordWrap = true;
      memo.HAlign = zetreport::haBlock;
    });
    EXPECT_EQ(WordPlacementFault(file, hebrew_font, hebrew), "");
    EXPECT_NE(zettest::ReadFile(file).find("] TJ"), std::string::npos);
  }
  {
    SCOPED_TRACE("rotated");
    memo_document([](TrpxMemoView& memo) { memo.Rotation = 30; });
    EXPECT_EQ(WordPlacementFault(file, hebrew_font, hebrew), "");
  }
  // Metafile text with 1,000 logical units to the em (a font 20 pixels
  // high), so that Tibetan advances from HarfBuzz are the record's exactly;
  // Hebrew, right to left, is drawn as shaped.
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "metafile, as shaped" : "metafile, by the record's advances");
    const std::u16string& text = rtl ? hebrew : tibetan;
    std::vector<std::int32_t> dx;
    if (!rtl) {
      for (const PlacedGlyph& g : HarfBuzzPlacement(tibetan_font, tibetan)) dx.push_back(g.advance);
      ASSERT_EQ(dx.size(), text.size());  // a glyph for each character, in their order
      EXPECT_NE(std::count(dx.begin(), dx.end(), 0), 0);  // marks among them
    }
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Record(EMR_SetMapMode, {MM_ANISOTROPIC}).Record(EMR_SetWindowExtEx, {50, 50});
    b.Record(EMR_SetViewPortExtEx, {1, 1});
    b.Font(1, -1000, rtl ? u"Noto Sans Hebrew" : u"Noto Serif Tibetan").Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(TA_BASELINE)});
    b.TextOutW(1000, 10000, text, dx);
    zettest::WriteFile(file, EmfToDocument(b.Finish(), {0, 800, 432, 368}));
    EXPECT_EQ(WordPlacementFault(file, rtl ? hebrew_font : tibetan_font, text), "");
  }
}

// The glyph of the dotted circle U+25CC, which the shaper draws under a
// mark that has lost its letter.
int DottedCircle(const std::string& font_file) { return HarfBuzzPlacement(font_file, u"\u25CC").at(0).glyph; }

// Character spacing goes between graphemes as Unicode's rules cut the text
// (zettest::SpacedBetweenGraphemes), never between a letter and its marks
// (spacing ones too: Thai and Lao SARA AM) nor inside a conjunct
// (Devanagari, Malayalam): every line of the spaced table and every line
// of the table above that is one run, drawn at 12 points with CharSpacing
// 1, 2 and -0.5, has every glyph within a pixel at 300 dpi of where
// HarfBuzz puts it plus the spacing before each grapheme, and no dotted
// circle the shaper does not draw itself, on every road: a plain memo, a
// memo in PDF/A, a justified paragraph (each line twice, so that its first
// copy is justified) and a rotated memo, drawn through text records.
// Justified lines and text records widen their blanks to fill the line, so
// the steps after a blank are not compared there.
TEST(PdfScriptText, CharacterSpacingGoesBetweenGraphemes) {
  struct Line {
    const zettest::SpacedText* text;
    std::string font_file;
    std::vector<PlacedGlyph> placed;
    std::vector<bool> spaced;
    int space = -1, circle = -1;  // the glyphs of the blank and the dotted circle
  };
  std::vector<zettest::SpacedText> texts = zettest::SpacedTexts();
  for (const ScriptCase& c : kCases) {
    if (!c.one_run) continue;
    for (const ScriptLine& line : c.lines) texts.push_back({c.font, line.text, c.rtl});
  }
  std::vector<Line> lines;
  std::vector<std::pair<std::string, std::string>> oracle_lines;
  std::map<std::string, std::pair<int, int>> blank_and_circle;  // per font file
  for (const zettest::SpacedText& t : texts) {
    Line line{&t, zetfonts::OpenFont(t.font, false, false).face->path(), {}, {}};
    line.placed = HarfBuzzPlacement(line.font_file, t.text);
    auto [glyphs, fresh] = blank_and_circle.try_emplace(line.font_file);
    if (fresh) glyphs->second = {HarfBuzzPlacement(line.font_file, u" ").at(0).glyph, DottedCircle(line.font_file)};
    std::tie(line.space, line.circle) = glyphs->second;
    oracle_lines.emplace_back(line.font_file, zet::WideToUtf8(t.text));
    lines.push_back(std::move(line));
  }
  const std::vector<std::vector<bool>> spaced = zettest::SpacedBetweenGraphemes(oracle_lines);
  for (std::size_t n = 0; n < lines.size(); ++n) lines[n].spaced = spaced[n];
  enum Road { kMemo, kPdfA, kJustified, kRotated };
  zettest::TempDir dir;
  for (const Road road : {kMemo, kPdfA, kJustified, kRotated}) {
    for (const long double spacing : {1.0L, 2.0L, -0.5L}) {
      SCOPED_TRACE(std::string(road == kMemo ? "memo" : road == kPdfA ? "PDF/A" : road == kJustified ? "justified" : "rotated") +
                   ", CharSpacing " + std::to_string(static_cast<double>(spacing)));
      TrpxReport report;
      TrpxReportPage* page = nullptr;
      long double at_page = 0;  // down the page, or across it for rotated memos
      for (const Line& line : lines) {
        const zettest::SpacedText& t = *line.text;
        if (page == nullptr || at_page > 680) {
          page = &AddSquarePage(report);
          at_page = 40;
        }
        TrpxMemoView* memo = nullptr;
        if (road == kRotated) {
          memo = &AddTextMemo(*page, 40, 50, 700, t.font, 12, t.text);
          memo->ZorLeft = at_page;
          memo->Rotation = 90;
        } else {
          memo = &AddTextMemo(*page, at_page, 700, 50, t.font, 12, t.text);
        }
        if (road == kJustified) {
          // Room for one copy of the line, not for a blank and a word more.
          const TrpxFontMetrics metrics = MeasureFont(memo->Font);
          memo->Memo = {t.text + u" " + t.text};
          memo->Width = std::ceil(TextWidth(metrics, t.text, spacing, t.rtl)) + 2 * memo->GapX + 2;
          memo->Height = 80;
          memo->WordWrap = true;
          memo->HAlign = zetreport::haBlock;
          at_page += 30;
        }
        memo->CharSpacing = spacing;
        memo->RTLReading = t.rtl;
        at_page += 60;
      }
      const std::string file = (dir / "spaced.pdf").string();
      if (road == kPdfA) {
        WritePdfA(report, file);
      } else {
        TrpxPDFExport pdf;
        pdf.SetEmbeddedFonts(true);
        zettest::WriteFile(file, ExportPages(pdf, report).pdf);
      }
      const std::vector<TracedGlyph> traced = MuPdfGlyphs(file);
      std::size_t at = 0;
      for (const Line& line : lines) {
        SCOPED_TRACE(zet::WideToUtf8(line.text->text));
        for (int copy = 0; copy < (road == kJustified ? 2 : 1); ++copy) {
          const std::size_t end = std::min(traced.size(), at + line.placed.size());
          const std::vector<TracedGlyph> drawn(traced.begin() + static_cast<std::ptrdiff_t>(at),
                                               traced.begin() + static_cast<std::ptrdiff_t>(end));
          std::vector<int> stretched;
          if (road == kJustified || road == kRotated) stretched.push_back(line.space);
          EXPECT_EQ(PlacementFault(drawn, line.placed, 72.0 / 300, stretched, static_cast<double>(spacing * 0.75L),
                                   line.spaced),
                    "");
          // A dotted circle only where the shaper draws one (a vowel sign
          // without its consonant).
          auto circles = [&](const auto& glyphs) {
            return std::count_if(glyphs.begin(), glyphs.end(), [&](const auto& g) { return g.glyph == line.circle; });
          };
          EXPECT_EQ(circles(drawn), circles(line.placed));
          at = end;
        }
      }
      EXPECT_EQ(at, traced.size());
    }
  }
}

// A family on the ligature-free list ("Calibri", drawn here with another
// face) shapes each cluster of its text alone, with the text around it as
// context: a letter keeps its marks (no dotted circle where the text has
// none) and no ligature joins letters ("ffi" stays three glyphs), on the
// memo's road and a rotated memo's, in PDF/A; the text reads back.
TEST(PdfScriptText, ALigatureFreeFamilyShapesEachClusterAlone) {
  const std::vector<std::u16string> clusters = {u"C", u"a",       u"f", u"e\u0301", u" ", u"M", u"u\u0308", u"l", u"l",
                                                u"e", u"r",       u" ", u"o",       u"f", u"f", u"i",       u"c", u"e"};
  std::u16string text;
  for (const std::u16string& c : clusters) text += c;
  ASSERT_TRUE(IsLigaturelessFont("Calibri"));
  const std::string font_file = zetfonts::OpenFont("Calibri", false, false).face->path();
  // HarfBuzz's glyphs of each cluster alone, in the context of the others.
  std::vector<PlacedGlyph> placed;
  std::size_t from = 0;
  for (const std::u16string& c : clusters) {
    for (const PlacedGlyph& g : zettest::HarfBuzzPlacement(font_file, zet::WideToUtf8(c), zet::WideToUtf8(text.substr(0, from)),
                                                           zet::WideToUtf8(text.substr(from + c.size())))) {
      placed.push_back(g);
    }
    from += c.size();
  }
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  AddTextMemo(page, 40, 700, 40, "Calibri", 14, text);
  AddTextMemo(page, 100, 40, 600, "Calibri", 14, text).Rotation = 90;
  zettest::TempDir dir;
  const std::string file = (dir / "ligature-free.pdf").string();
  WritePdfA(report, file);
  const std::vector<TracedGlyph> traced = MuPdfGlyphs(file);
  ASSERT_EQ(traced.size(), 2 * placed.size());
  // (The rotated memo's road widens its spaces to the line's laid-out width.)
  const int space = HarfBuzzPlacement(font_file, u" ").at(0).glyph;
  for (const std::size_t first : {std::size_t{0}, placed.size()}) {
    const std::vector<TracedGlyph> drawn(traced.begin() + static_cast<std::ptrdiff_t>(first),
                                         traced.begin() + static_cast<std::ptrdiff_t>(first + placed.size()));
    EXPECT_EQ(PlacementFault(drawn, placed, 72.0 / 300, {space}), "");
  }
  const int circle = DottedCircle(font_file);
  EXPECT_TRUE(std::none_of(traced.begin(), traced.end(), [&](const TracedGlyph& g) { return g.glyph == circle; }));
  const std::string line = Nfc(dir, zet::WideToUtf8(text));
  EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), line + line);
}

// The words of a page (numbered from 1) as pdftotext -bbox finds them, in
// points from the page's top left.
struct BoxedWord {
  double x_min, y_min, x_max, y_max;
};
std::vector<BoxedWord> BoxedWords(const std::string& file, const std::string& page) {
  const std::string html = Tool({"pdftotext", "-bbox", "-f", page, "-l", page, file, "-"});
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)")re");
  std::vector<BoxedWord> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return out;
}

// Justified lines reach both edges of the memo whatever their glyphs are
// made of (letters composed with their marks, split vowels, conjuncts,
// stacks, a lam-alef in right-to-left text), each but a paragraph's last
// line ending within half a point of the right edge, and read back as
// written: poppler reads the left-to-right texts (in the content's order:
// a justified line of few blanks looks like columns to its layout
// analysis); pdf.js, which takes a
// right-to-left ligature's letters in the text's order, reads the Arabic.
TEST(PdfScriptText, JustifiedLinesReachTheRightEdgeWhateverTheirGlyphs) {
  struct Case {
    const char* font;
    std::u16string text;
    bool rtl;
  };
  const Case cases[] = {
      {"Liberation Sans",
       u"Tie\u0302\u0301ng Vie\u0323\u0302t co\u0301 nhie\u0302\u0300u da\u0302\u0301u thanh va\u0300 "
       u"nguye\u0302n a\u0302m ghe\u0301p ra\u0302\u0301t hay",
       false},
      {"Noto Sans Thai",
       u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E19\u0E49\u0E33 \u0E01\u0E38\u0E49\u0E07 "
       u"\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \u0E04\u0E23\u0E31\u0E1A "
       u"\u0E02\u0E2D\u0E1A\u0E04\u0E38\u0E13 \u0E21\u0E32\u0E01",
       false},
      {"Noto Sans Devanagari",
       u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u0930\u094D\u092E \u0939\u093F\u0928\u094D\u0926\u0940 "
       u"\u092D\u093E\u0937\u093E \u0915\u094D\u0937\u0947\u0924\u094D\u0930 \u0935\u093F\u0926\u094D\u092F\u093E"
       u"\u0932\u092F \u0927\u0928\u094D\u092F\u0935\u093E\u0926 \u0936\u094D\u0930\u0940 \u0915\u0943\u0937\u094D\u0923",
       false},
      {"Noto Serif Tibetan",
       u"\u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42 \u0F56\u0F40\u0FB2\u0F0B\u0F64\u0F72\u0F66\u0F0B\u0F56\u0F51"
       u"\u0F7A\u0F0B\u0F63\u0F7A\u0F42\u0F66\u0F0D \u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42 \u0F56\u0F40\u0FB2"
       u"\u0F0B\u0F64\u0F72\u0F66",
       false},
      {"Noto Sans",
       u"E\u0300 ka\u0301a\u0300a\u0301ro\u0300 o\u0323\u0300re\u0323\u0301 mi\u0301 ba\u0301wo\u0323\u0300 ni "
       u"o\u0323mo\u0323 o\u0323ba nla\u0301 o\u0323 s\u0323e\u0301 da\u0301ada\u0301a",
       false},
      {"Noto Sans Arabic",
       u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0647\u0630\u0627 \u0646\u0635 "
       u"\u0639\u0631\u0628\u064A \u0644\u0627 \u064A\u0646\u062A\u0647\u064A \u0641\u064A \u0633\u0637\u0631 "
       u"\u0648\u0627\u062D\u062F \u0628\u0644 \u064A\u0633\u062A\u0645\u0631 \u0627\u0644\u0649 \u0627\u0644\u0633"
       u"\u0637\u0631 \u0627\u0644\u062B\u0627\u0646\u064A",
       true},
  };
  // Each text a memo on a page of its own.
  TrpxReport report;
  for (const Case& c : cases) {
    auto& memo = AddTextMemo(AddSquarePage(report), 40, 300, 400, c.font, 14, c.text);
    memo.WordWrap = true;
    memo.HAlign = zetreport::haBlock;
    memo.RTLReading = c.rtl;
  }
  zettest::TempDir dir;
  const std::string file = (dir / "justified.pdf").string();
  WritePdfA(report, file);
  const TrpxMemoView memo;
  const double left = 0.75 * static_cast<double>(40 + memo.GapX);
  const double right = 0.75 * static_cast<double>(40 + 300 - memo.GapX);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.font);
    const std::string page = std::to_string(n + 1);
    // Each line's extent, by its words' tops.
    std::vector<BoxedWord> lines;
    for (const BoxedWord& w : BoxedWords(file, page)) {
      auto line = std::find_if(lines.begin(), lines.end(), [&](const BoxedWord& l) { return std::abs(l.y_min - w.y_min) < 1; });
      if (line == lines.end()) {
        lines.push_back(w);
      } else {
        line->x_min = std::min(line->x_min, w.x_min);
        line->x_max = std::max(line->x_max, w.x_max);
      }
    }
    std::sort(lines.begin(), lines.end(), [](const BoxedWord& a, const BoxedWord& b) { return a.y_min < b.y_min; });
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].x_min, left, 0.5) << "line " << i;
      EXPECT_NEAR(lines[i].x_max, right, 0.5) << "line " << i;
    }
    // The lines read back as the text, the breaks being blanks.
    std::string read =
        c.rtl ? Tool({"node", std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/pdfjs_text.js", file, page})
              : Tool({"pdftotext", "-raw", "-f", page, "-l", page, file, "-"});
    read = Nfc(dir, read);
    std::replace(read.begin(), read.end(), '\n', ' ');
    EXPECT_EQ(read, Nfc(dir, zet::WideToUtf8(c.text)).substr(0, read.size() - 1) + " ");
    EXPECT_EQ(read.size(), Nfc(dir, zet::WideToUtf8(c.text)).size());
  }
}

// A justified memo turned a quarter either way (drawn through text
// records) fills its lines as an unturned one does: each but a paragraph's
// last runs from one end of the turned box to the other within half a
// point, with character spacing too and in right-to-left text, as the
// preview draws it.
TEST(PdfScriptText, TurnedJustifiedLinesReachBothEndsOfTheirBox) {
  struct Case {
    std::u16string text;
    bool rtl;
    int angle;
    long double spacing;
  };
  const std::u16string german = u"Zettelon Betrag erhalten von Herrn M\u00FCller f\u00FCr die Miete des Monats Januar";
  const std::u16string hebrew =
      u"\u05D4\u05E7\u05D1\u05DC\u05D4 \u05E0\u05E9\u05DC\u05D7\u05D4 \u05DC\u05DC\u05E7\u05D5\u05D7 "
      u"\u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9 \u05D5\u05D4\u05EA\u05E9\u05DC\u05D5\u05DD "
      u"\u05D4\u05EA\u05E7\u05D1\u05DC \u05D1\u05DE\u05DC\u05D5\u05D0\u05D5 \u05D1\u05D7\u05E9\u05D1\u05D5\u05DF";
  const Case cases[] = {{german, false, 90, 0}, {german, false, 270, 1.5}, {hebrew, true, 90, 1.5}, {hebrew, true, 270, 0}};
  TrpxReport report;
  for (const Case& c : cases) {
    auto& memo = AddTextMemo(AddSquarePage(report), 40, 200, 300, "DejaVu Sans", 14, c.text);
    memo.WordWrap = true;
    memo.HAlign = zetreport::haBlock;
    memo.RTLReading = c.rtl;
    memo.Rotation = c.angle;
    memo.CharSpacing = c.spacing;
  }
  zettest::TempDir dir;
  const std::string file = (dir / "turned.pdf").string();
  TrpxPDFExport pdf;
  zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  const TrpxMemoView memo;
  const double top = 0.75 * static_cast<double>(40 + memo.GapX);
  const double bottom = 0.75 * static_cast<double>(40 + 300 - memo.GapX);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(std::to_string(cases[n].angle) + (cases[n].rtl ? " degrees, right-to-left" : " degrees"));
    // Each line's extent along the page, by its words' sides across it.
    std::vector<BoxedWord> lines;
    for (const BoxedWord& w : BoxedWords(file, std::to_string(n + 1))) {
      auto line = std::find_if(lines.begin(), lines.end(), [&](const BoxedWord& l) { return std::abs(l.x_min - w.x_min) < 1; });
      if (line == lines.end()) {
        lines.push_back(w);
      } else {
        line->y_min = std::min(line->y_min, w.y_min);
        line->y_max = std::max(line->y_max, w.y_max);
      }
    }
    // The paragraph's last line is the last across the turned box.
    std::sort(lines.begin(), lines.end(), [&](const BoxedWord& a, const BoxedWord& b) {
      return cases[n].angle == 90 ? a.x_min < b.x_min : a.x_min > b.x_min;
    });
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].y_min, top, 0.5) << "line " << i;
      EXPECT_NEAR(lines[i].y_max, bottom, 0.5) << "line " << i;
    }
  }
}

// A group with a glyph for a character the face lacks reads back as
// written, the invisible characters after it included (the tags of a
// subdivision flag, zero width joiners, a variation selector), where its
// glyph, the face's box or in PDF/A its U+FFFD, reads as U+FFFD, and where
// PDF/A leaves the character out for want of a U+FFFD: poppler takes the
// group's /ActualText. Where the face has no zero width space to carry the
// text of a group left without glyphs either, the group beside it tells it,
// at the start of a line too.
TEST(PdfScriptText, GroupsWithAMissingGlyphReadBackAsWritten) {
  const std::u16string text =
      u"Thai \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E20\u0E32\u0E29\u0E32 Flagge \U0001F1E9\U0001F1EA Schottland \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F "
      u"Familie \U0001F468\u200D\U0001F469\u200D\U0001F467 Daumen \U0001F44D\U0001F3FD Fahne \U0001F3F3\uFE0F";
  const std::u16string first = u"\U0001F600\U0001F44B Anfang";
  zettest::TempDir dir;
  // Liberation Sans has no U+FFFD (PDF/A leaves its missing characters
  // out); DejaVu Sans has one; Liberation Mono (drawn for "Courier New")
  // has neither a U+FFFD nor a zero width space.
  for (const auto& [font, pdfa] : {std::pair{"Liberation Sans", false}, std::pair{"DejaVu Sans", true},
                                   std::pair{"Liberation Sans", true}, std::pair{"Courier New", true}}) {
    SCOPED_TRACE(std::string(font) + (pdfa ? ", PDF/A" : ""));
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    AddTextMemo(page, 40, 700, 40, font, 12, text);
    AddTextMemo(page, 100, 700, 40, font, 12, first);
    zetpdf_test::WarningRecorder warnings;
    TrpxPDFExport pdf;
    if (pdfa) pdf.SetPDFStandard(psPDFA_2b);
    const std::string file = (dir / "missing.pdf").string();
    zettest::WriteFile(file, ExportPages(pdf, report).pdf);
    if (pdfa) {
      EXPECT_EQ(CheckPdfA(file), "");
    }
    EXPECT_FALSE(warnings.texts().empty());
    EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), Nfc(dir, zet::WideToUtf8(text + u"\n" + first)));
  }
}

// In PDF/A, a face with neither U+FFFD nor a zero width space (Noto Sans
// Hebrew, which has no digits or Latin letters) leaves the characters it
// lacks out and has the group drawn beside them tell them, also where that
// group is of the other direction: digits and a Latin word in a
// right-to-left line, digits after a Hebrew word in a left-to-right one,
// a number and the colon after it.
// Poppler reads every line back as written.
TEST(PdfScriptText, GroupsLeftOutBesideTextOfTheOtherDirectionReadBack) {
  struct Line {
    std::u16string text;
    bool rtl;
  };
  const Line lines[] = {
      {u"\u05D7\u05E9\u05D1\u05D5\u05E0\u05D9\u05EA \u05DE\u05E1\u05F3 17 \u2013 \u05E9\u05D5\u05DC\u05DD", true},
      {u"\u05E1\u05DB\u05D5\u05DD 250 \u05E9\u05E7\u05DC", true},
      {u"\u05E9\u05DC\u05D5\u05DD Zettelon \u05E2\u05D5\u05DC\u05DD", true},
      {u"\u05E9\u05DC\u05D5\u05DD 17", false},
      // A colon left out after a number and told with the blank after it.
      {u"\u05DE\u05E1\u05F3 2024/17: \u05E9\u05D5\u05DC\u05DD", true},
  };
  const char* font = "Noto Sans Hebrew";
  const zetfonts::ResolvedFont face = zetfonts::OpenFont(font, false, false);
  ASSERT_EQ(face.face->GlyphIndex(U'\uFFFD'), 0);
  ASSERT_EQ(face.face->GlyphIndex(U'\u200B'), 0);
  TrpxReport report;
  std::string written;
  for (const Line& line : lines) {
    AddTextMemo(AddSquarePage(report), 100, 700, 40, font, 14, line.text).RTLReading = line.rtl;
    written += zet::WideToUtf8(line.text) + "\n";
  }
  zettest::TempDir dir;
  const std::string file = (dir / "left-out.pdf").string();
  zetpdf_test::WarningRecorder warnings;  // one per character left out
  WritePdfA(report, file);
  EXPECT_FALSE(warnings.texts().empty());
  EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), Nfc(dir, written));
}

// A right-to-left ligature stands for its letters in the text's order
// (lam-alef for lam, then alef; the Allah ligature of a Naskh face for
// lam, lam, heh), as the map holds them and as pdf.js reads the line;
// poppler reads the line so too.
TEST(PdfScriptText, RightToLeftLigaturesReadInTheTextsOrder) {
  struct Case {
    const char* font;
    std::u16string text;
    std::u16string word;     // a word of it
    std::size_t first;       // of the letters of the word drawn as one glyph
    std::u16string letters;
  };
  const Case cases[] = {
      {"Noto Sans Arabic", u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0644\u0627 \u0643\u0644\u0627", u"\u0644\u0627", 0,
       u"\u0644\u0627"},
      {"Noto Naskh Arabic", u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647", u"\u0627\u0644\u0644\u0647", 1,
       u"\u0644\u0644\u0647"},
  };
  zettest::TempDir dir;
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  std::string written;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    AddTextMemo(page, 40 + 80 * static_cast<long double>(i), 700, 60, cases[i].font, 14, cases[i].text).RTLReading = true;
    written += zet::WideToUtf8(cases[i].text) + "\n";
  }
  const std::string file = (dir / "ligatures.pdf").string();
  WritePdfA(report, file);
  EXPECT_EQ(Tool({"node", std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/pdfjs_text.js", file}), written);
  // Poppler takes the ligatures' told texts, which it turns around.
  EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), Nfc(dir, written));
  const std::string bytes = zettest::ReadFile(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string font_file = zetfonts::OpenFont(c.font, false, false).face->path();
    // The glyph HarfBuzz draws for the letters.
    const std::vector<PlacedGlyph> word = HarfBuzzPlacement(font_file, c.word);
    const auto ligature = std::find_if(word.begin(), word.end(), [&](const PlacedGlyph& g) {
      return g.cluster == static_cast<int>(c.first);
    });
    ASSERT_NE(ligature, word.end());
    const std::string entry = "<" + UnicodeToHex(std::u16string(1, static_cast<char16_t>(ligature->glyph))) + "> <" +
                              UnicodeToHex(c.letters) + ">";
    EXPECT_NE(bytes.find(entry), std::string::npos) << entry;
  }
}

// A family the writer cannot embed (CFF outlines only) is drawn with a
// TrueType face that has its characters: the text reads back, and PDF/A
// needs to leave nothing out.
TEST(PdfScriptText, ACffOnlyFamilyIsDrawnWithAFaceThatHasItsCharacters) {
  zettest::TempDir dir;
  const std::u16string text = u"\u9818\u53CE\u66F8 \u3042\u308A\u304C\u3068\u3046";
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& memo = page.Add<TrpxMemoView>();
  memo.ZorLeft = 40;
  memo.ZorTop = 40;
  memo.Width = 700;
  memo.Height = 40;
  memo.Font.Name = "Noto Sans CJK JP";
  memo.Memo = {text};
  zetpdf_test::WarningRecorder warnings;
  TrpxPDFExport pdf;
  pdf.SetPDFStandard(psPDFA_2b);
  const std::string file = (dir / "cjk.pdf").string();
  zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  EXPECT_EQ(warnings.texts(), std::vector<std::string>{});
  const zettest::CommandResult check = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), zet::WideToUtf8(text) + "\n");
}

}  // namespace
}  // namespace zetpdf

