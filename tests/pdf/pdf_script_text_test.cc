// Text in the world's scripts through memo views into PDF/A-2b, judged by
// tools nobody here wrote: poppler (pdftotext) and MuPDF (mutool draw) must
// read each line back as written (compared in NFC by Python's unicodedata),
// the check script compares every /W entry with the embedded program's own
// advances (fontTools), and each line is drawn exactly as wide as HarfBuzz's
// own command-line shaper (hb-shape) measures the text, so no glyph
// overlaps the next and no space disappears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "pdf/pdf_export.h"
#include "platform/fonts/font_cache.h"
#include "platform/text/codepage.h"
#include "tests/pdf/font_test_util.h"
#include "tests/pdf/support/page_test_util.h"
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
  std::vector<ScriptLine> lines;
};

// Each line a memo of its own, one after the other in one document.
const ScriptCase kCases[] = {
    // Spacing vowel signs that the font's glyph classes call marks, vowels
    // drawn on both sides of their consonant, a conjunct.
    {"tamil", "Noto Sans Tamil", false, {{u"\u0B95\u0BCA \u0B95\u0BCB \u0B95\u0BCC \u0BB8\u0BCD\u0BB0\u0BC0", false}}},
    // SARA AM, split by the shaper around the tone mark; then a NIKHAHIT of
    // its own, whose glyph SARA AM borrowed.
    {"thai", "Noto Sans Thai", false, {{u"\u0E19\u0E49\u0E33 \u0E17\u0E35\u0E48\u0E19\u0E35\u0E48", false}, {u"\u0E01\u0E4D", true}}},
    // A vowel sign drawn before its consonant, a reph drawn after the
    // syllable, a vowel sign alone (the shaper adds a dotted circle).
    {"devanagari", "Noto Sans Devanagari", false, {{u"\u0928\u093F \u0915\u0930\u094D\u092E", false}, {u"\u093F \u0915\u093F", false}}},
    // Parentheses mirrored in right-to-left text, then the same glyphs
    // left to right, then Latin beside right-to-left text and a ligature
    // (lam with alef) that readers read from the right. (Poppler misplaces
    // neutral characters between a left-to-right word and right-to-left
    // text after it, whatever the file says, so the Latin word ends the
    // line.)
    {"hebrew", "DejaVu Sans", true, {{u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 12", false}, {u"f(x) = 1", true}, {u"\u05E1\u05DB\u05D5\u05DD (\u05E9\u05D7) Zettelon", false}}},
    {"arabic", "DejaVu Sans", true, {{u"\u0645\u0631\u062D\u0628\u0627 (\u0628\u0643) 34", false}, {u"g(y) = 2", true}, {u"\u0645\u0628\u0644\u063A (\u0644\u0627) Zettelon", false}}},
    // Points and harakat that a right-to-left run draws before their
    // letters, in faces that place them with offsets: they add no width.
    {"hebrew points", "Noto Sans Hebrew", true, {{u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA", false}}},
    {"arabic harakat", "Noto Sans Arabic", true, {{u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C \u0639\u064E\u0644\u064E\u064A\u0652\u0643\u064F\u0645\u0652", false}}},
    // Stacked marks, then one of them on another letter, then the letter
    // whose glyph the first one drew.
    {"marks", "DejaVu Sans", false, {{u"o\u031B\u0303\u0323 x", true}, {u"q\u0303 \u1EE3", true}}},
    {"vietnamese", "Liberation Sans", false, {{u"Ti\u1EBFng Vi\u1EC7t c\u1EE7a ch\u00FAng t\u00F4i", true}, {u"Tie\u0302\u0301ng Vie\u0323\u0302t", true}}},
};

std::string Tool(const std::vector<std::string>& argv) {
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.output;
  return r.output;
}

// The lines of `text` in NFC, without empty lines, the direction marks and
// embeddings readers put around right-to-left text, and MuPDF's note on
// colour management.
std::string Nfc(const zettest::TempDir& dir, const std::string& text) {
  const std::string script = R"PY(
import sys, unicodedata
for line in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    line = "".join(c for c in line if c not in "\f\u200e\u200f\u202a\u202b\u202c\u202d\u202e").strip()
    if line and not line.startswith("warning: ICC support"):
        print(unicodedata.normalize("NFC", line))
)PY";
  const std::filesystem::path input = dir / "nfc.txt";
  zettest::WriteFile(input, text);
  return Tool({zettest::Python3(), "-c", script, input.string()});
}

// Each text line MuPDF finds (by baseline, top first) as the width from its
// leftmost glyph's origin to the end of its rightmost glyph's advance, in
// points, with the size it is drawn at.
struct DrawnLine {
  double width, size;
};
std::vector<DrawnLine> DrawnLines(const std::string& file) {
  const std::string xml = Tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file});
  std::map<long, std::pair<double, double>> extents;  // baseline -> leftmost, rightmost
  std::map<long, double> sizes;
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
    const long base = std::lround(std::stod(m[3]) * 10);
    auto [it, fresh] = extents.try_emplace(base, std::stod(m[1]), std::stod(m[2]));
    it->second.first = std::min(it->second.first, std::stod(m[1]));
    it->second.second = std::max(it->second.second, std::stod(m[2]));
    sizes[base] = size;
  }
  std::vector<DrawnLine> out;
  for (const auto& [base, extent] : extents) out.push_back({extent.second - extent.first, sizes[base]});
  return out;
}

// The advance of `text` as HarfBuzz's command-line shaper measures it in
// `font_file` (kerning off, as the program shapes), in thousandths of an
// em, and the number of glyphs.
std::pair<double, int> ShapedAdvance(const std::string& font_file, const std::u16string& text) {
  const std::string out = Tool({"hb-shape", "--features=-kern", "--font-size=1000", "--no-glyph-names",
                                "--no-clusters", font_file, zet::WideToUtf8(text)});
  double total = 0;
  int glyphs = 0;
  const std::regex advance(R"re(\+(-?[0-9]+))re");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), advance); it != std::sregex_iterator(); ++it) {
    total += std::stod((*it)[1]);
    ++glyphs;
  }
  return {total, glyphs};
}

TEST(PdfScriptText, LinesReadBackInOrderAndAreDrawnAsWideAsShaped) {
  zettest::TempDir dir;
  for (const ScriptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    long double y = 40;
    std::string written, mupdf_written;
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
    }
    TrpxPDFExport pdf;
    pdf.SetPDFStandard(psPDFA_2b);
    const std::string file = (dir / (std::string(c.name) + ".pdf")).string();
    zettest::WriteFile(file, ExportPages(pdf, report).pdf);
    Tool({"qpdf", "--check", file});

    // PDF/A, the widths included.
    const zettest::CommandResult check = zettest::RunCommand(
        {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
    EXPECT_EQ(check.exit_code, 0) << check.output;

    EXPECT_EQ(Nfc(dir, Tool({"pdftotext", file, "-"})), Nfc(dir, written));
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
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const auto [advance, glyphs] = ShapedAdvance(font_file, c.lines[i].text);
      // Within the rounding of each advance to thousandths of an em.
      EXPECT_NEAR(drawn[i].width, advance * drawn[i].size / 1000, (glyphs + 1) * drawn[i].size / 1000)
          << zet::WideToUtf8(c.lines[i].text);
    }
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
