// Documents with text written through the PDF fonts, read back by poppler
// (pdffonts, pdftotext), qpdf and MuPDF; the embedded font programs judged
// by fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <tuple>

#include "platform/text/codepage.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/pdf_writers.h"
#include "platform/fonts/font_cache.h"
#include "platform/report/report_page.h"
#include "tests/pdf/font_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using zetreport::fsBold;
using zetreport::fsItalic;

const std::u16string kText = u"Betrag erhalten f\u00FCr: M\u00FCller & S\u00F6hne, 1'234.50 \u20AC";

std::string Oracle(const std::vector<std::string>& argv, int expected_exit = 0) {
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, expected_exit) << argv[0] << ": " << r.output;
  return r.output;
}

struct Line {
  zetreport::TrpxFont font;
  std::u16string text;
};

// One page: each line in its font, 30 points apart, then Finish.
std::string WriteDocument(TrpxPDFExport& pdf, const std::vector<std::vector<Line>>& pages) {
  zetreport::TrpxMemoryStream out;
  pdf.SetStream(&out);
  EXPECT_TRUE(pdf.Start());
  zetreport::TrpxReportPage page;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    pdf.StartPage(page, static_cast<int>(p));
    int y = 780;
    for (const Line& line : pages[p]) {
      TPDFObjectsHelper& poh = pdf.ObjectsHelper();
      TrpxPDFFont& font = poh.PageFonts(poh.GetObjFontNumber(line.font));
      const TRemapedString r = font.SoftRemapString(line.text, false, pdf.IsPDFA(), false);
      std::string ops = "BT\r\n" + font.Name + " 12 Tf\r\n";
      std::string head, bold;
      if (ItalicSimulation(line.font, head)) {
        ops += head + " 40 " + std::to_string(y) + " Tm\r\n";
      } else {
        ops += "40 " + std::to_string(y) + " Td\r\n";
      }
      const bool simulated_bold = BoldSimulation(line.font, bold);
      if (simulated_bold) ops += bold + "\r\n";
      ops += "<" + UnicodeToHex(r.Data) + "> Tj\r\nET\r\n";
      if (simulated_bold) ops += "0 Tr\r\n";
      PdfWriteRaw(pdf.PageContent(), ops);
      y -= 30;
    }
    pdf.FinishPage(page, static_cast<int>(p));
  }
  pdf.Finish();
  return out.TakeBytes();
}

zetreport::TrpxFont Font(const char* name, zetreport::TFontStyles style = {}) {
  zetreport::TrpxFont f;
  f.Name = name;
  f.Style = style;
  return f;
}

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The rows of pdffonts (name, type, encoding, emb, sub, uni, object,
// generation as one), cut at the columns its rule line of dashes marks.
std::vector<std::vector<std::string>> FontRows(const std::string& pdffonts) {
  std::vector<std::string> lines;
  std::istringstream in(pdffonts);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::vector<std::string>> rows;
  if (lines.size() < 2) return rows;
  std::vector<std::pair<std::size_t, std::size_t>> columns;
  const std::string& rule = lines[1];
  for (std::size_t at = rule.find('-'); at != std::string::npos;) {
    const std::size_t end = std::min(rule.find(' ', at), rule.size());
    columns.emplace_back(at, end - at);
    at = rule.find('-', end);
  }
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string> row;
    for (const auto& [start, width] : columns) {
      std::string cell = start < lines[i].size() ? lines[i].substr(start, width) : "";
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  return rows;
}

// pdftotext's lines without the empty ones.
std::string TextLines(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line != "\f") out += line + "\n";
  }
  return out;
}

TEST(PdfFontDocument, ArialPlainAndBoldAreEmbeddedCidFontsWithUnicodeMaps) {
  zettest::TempDir dir;
  for (bool compressed : {true, false}) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    TrpxPDFExport pdf;
    pdf.SetEmbeddedFonts(true);
    pdf.SetCompressed(compressed);
    const std::string bytes =
        WriteDocument(pdf, {{{Font("Arial"), kText}, {Font("Arial", {fsBold}), kText}}});
    const std::string file = (dir / "fonts.pdf").string();
    zettest::WriteFile(file, bytes);

    Oracle({"qpdf", "--check", file});
    const auto rows = FontRows(Oracle({"pdffonts", file}));
    ASSERT_EQ(rows.size(), 2u) << Oracle({"pdffonts", file});
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 7u);
      EXPECT_EQ(row[1], "CID TrueType");
      EXPECT_EQ(row[2], "Identity-H");
      EXPECT_EQ(row[3], "yes");  // embedded
      EXPECT_EQ(row[4], "yes");  // as a subset
      EXPECT_EQ(row[5], "yes");  // with a Unicode map
    }
    // Subsets carry a tag of six capitals, each its own.
    EXPECT_TRUE(std::regex_match(rows[0][0], std::regex("[A-Z]{6}\\+Liberation Sans"))) << rows[0][0];
    EXPECT_TRUE(std::regex_match(rows[1][0], std::regex("[A-Z]{6}\\+Liberation Sans,Bold"))) << rows[1][0];
    EXPECT_NE(rows[0][0].substr(0, 6), rows[1][0].substr(0, 6));
    const std::string utf8 =
        "Betrag erhalten f\xC3\xBCr: M\xC3\xBCller & S\xC3\xB6hne, 1'234.50 \xE2\x82\xAC";
    EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), utf8 + "\n" + utf8 + "\n");
    // MuPDF draws the page without complaint.
    const zettest::CommandResult draw =
        zettest::RunCommand({"mutool", "draw", "-q", "-o", (dir / "p.png").string(), file});
    EXPECT_EQ(draw.exit_code, 0) << draw.output;
    std::istringstream complaints(draw.output);
    for (std::string line; std::getline(complaints, line);) {
      // Whether this MuPDF build manages colours is none of the fonts' business.
      if (line.find("ICC support") == std::string::npos) ADD_FAILURE() << "mutool: " << line;
    }
  }
}

// A CMap section may hold 100 mappings at most; a large alphabet takes several
// sections and still reads back whole.
TEST(PdfFontDocument, LargeAlphabetsSplitTheUnicodeMap) {
  std::u16string text;
  for (char16_t c = u'!'; c <= u'~'; ++c) text += c;        // 94 ASCII glyphs
  for (char16_t c = u'\u00C0'; c <= u'\u00FF'; ++c) text += c;  // 64 accented letters
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetCompressed(false);
  // Forty characters a line keep every run on the page.
  std::vector<Line> lines;
  std::string expected;
  for (size_t at = 0; at < text.size(); at += 40) {
    lines.push_back({Font("Arial"), text.substr(at, 40)});
    expected += zet::WideToUtf8(text.substr(at, 40)) + "\n";
  }
  const std::string b = WriteDocument(pdf, {lines});
  size_t sections = 0;
  for (size_t at = b.find(" beginbfchar\r\n"); at != std::string::npos;
       at = b.find(" beginbfchar\r\n", at + 1)) {
    const size_t line = b.rfind('\n', at) + 1;
    EXPECT_LE(std::stoi(b.substr(line, at - line)), 100);
    ++sections;
  }
  EXPECT_GE(sections, 2u);
  zettest::TempDir dir;
  const std::string file = (dir / "alphabet.pdf").string();
  zettest::WriteFile(file, b);
  Oracle({"qpdf", "--check", file});
  EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), expected);
}

// A reader finds the text behind ligatures and characters outside the BMP,
// and a character the font lacks reads as U+FFFD instead of as some other
// character that happened to need glyph 0 first.
TEST(PdfFontDocument, LigaturesSupplementaryAndMissingCharactersReadBack) {
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetCompressed(false);
  const std::string b = WriteDocument(
      pdf, {{{Font("DejaVu Sans"), u"office \U0001D538"}, {Font("Arial"), u"A\tB\u0001\u4E2D!"}}});
  EXPECT_NE(b.find("<13B4> <006600660069>\r\n"), std::string::npos);
  EXPECT_NE(b.find("> <D835DD38>\r\n"), std::string::npos);
  EXPECT_NE(b.find("<0000> <FFFD>\r\n"), std::string::npos);
  EXPECT_EQ(b.find("> <0009>"), std::string::npos);
  EXPECT_EQ(b.find("> <0001>"), std::string::npos);
  zettest::TempDir dir;
  const std::string file = (dir / "clusters.pdf").string();
  zettest::WriteFile(file, b);
  Oracle({"qpdf", "--check", file});
  EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})),
            "office \xF0\x9D\x94\xB8\nAB\xEF\xBF\xBD!\n");
}

// MuPDF's text of the document, its lines without the empty ones.
std::string MuPdfText(const std::string& file) {
  std::string out;
  std::istringstream in(TextLines(Oracle({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file})));
  for (std::string line; std::getline(in, line);) {
    // Whether this MuPDF build manages colours is none of the text's business.
    if (!line.starts_with("warning: ICC support")) out += line + "\n";
  }
  return out;
}

// The words pdftotext finds with their boxes, "word xMin xMax" a line.
std::vector<std::string> Words(const std::string& file) {
  const std::string html = Oracle({"pdftotext", "-bbox", file, "-"});
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[3].str() + " " + (*it)[1].str() + " " + (*it)[2].str());
  }
  return out;
}

// Invisible characters (the soft hyphen of the text columns' code page,
// zero width space and non-joiner, the left-to-right mark, a variation
// selector) draw nothing and take no room, and never lend their text to the
// space: whichever line comes first, the space reads as a space and the
// word reads whole.
TEST(PdfFontDocument, InvisibleCharactersTakeNoGlyphAndNoRoom) {
  const char16_t kInvisible[] = {u'\u00AD', u'\u200B', u'\u200C', u'\u200E', u'\uFE0F'};
  zettest::TempDir dir;
  const std::string file = (dir / "invisible.pdf").string();
  for (const char16_t c : kInvisible) {
    for (const bool word_first : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c) << (word_first ? " first" : " second"));
      const std::u16string word = std::u16string(u"Zeilen") + c + u"umbruch";
      std::vector<Line> lines = {{Font("Liberation Serif"), word},
                                 {Font("Liberation Serif"), u"zwei Worte hier"}};
      std::string expected = "Zeilenumbruch\nzwei Worte hier\n";
      if (!word_first) {
        std::swap(lines[0], lines[1]);
        expected = "zwei Worte hier\nZeilenumbruch\n";
      }
      // The same word without the invisible character, for its width.
      lines.push_back({Font("Liberation Serif"), u"Zeilenumbruch"});
      expected += "Zeilenumbruch\n";
      TrpxPDFExport pdf;
      pdf.SetEmbeddedFonts(true);
      zettest::WriteFile(file, WriteDocument(pdf, {lines}));
      Oracle({"qpdf", "--check", file});
      EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), expected);
      EXPECT_EQ(MuPdfText(file), expected);
      std::vector<std::string> boxes;
      for (const std::string& w : Words(file)) {
        if (w.starts_with("Zeilen")) boxes.push_back(w);
      }
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0], boxes[1]);  // both lines start at the same x
    }
  }
}

// `text` without the direction controls that readers put around
// right-to-left text.
std::u16string WithoutDirectionControls(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (!(c >= 0x202A && c <= 0x202E) && c != 0x200E && c != 0x200F) out += c;
  }
  return out;
}

// The characters of each line, sorted, without direction controls: what
// was written, whatever order a reader gives right-to-left text and its
// marks in.
std::vector<std::u16string> SortedCharacters(const std::string& lines) {
  std::vector<std::u16string> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::u16string chars = WithoutDirectionControls(zet::Utf8ToWide(line));
    std::sort(chars.begin(), chars.end());
    out.push_back(chars);
  }
  return out;
}

// Each combining mark reads as itself, whatever order the shaper draws the
// marks of a letter in ("x" with acute and dot below is drawn dot first;
// shin with shin dot and qamats, qamats first), so the marks of a later
// line read right too. A glyph the shaper made of a letter and a mark, or
// of two marks, stands for both, in whichever order they were written:
// shadda with fatha, shin with the shin dot written after the qamats
// (Arial draws the qamats on its own), bet with dagesh.
TEST(PdfFontDocument, CombiningMarksReadAsTheirOwnCharacters) {
  zettest::TempDir dir;
  const std::string file = (dir / "marks.pdf").string();
  // Shalom, the shin's dot written before its qamats; then bet with qamats.
  const std::u16string shalom = u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD";
  const std::u16string bet = u"\u05D1\u05B8";
  // Fatha written before shadda first: the joined glyph's map entry is
  // taken where it is first drawn.
  const std::u16string joined[] = {u"\u0645\u064E\u0651\u062F", u"\u0645\u0651\u064E\u062F",
                                   u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05D1\u05B8\u05BC"};
  const zetfonts::FontFace& arabic = *zetfonts::OpenFont("Noto Sans Arabic", false, false).face;
  const zetfonts::FontFace& arial = *zetfonts::OpenFont("Arial", false, false).face;
  ASSERT_NE(arabic.GlyphIndex(U'\uFC60'), 0);  // the glyph of shadda with fatha
  ASSERT_NE(arial.GlyphIndex(U'\uFB2A'), 0);   // of shin with shin dot
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetCompressed(false);
  zettest::WriteFile(file, WriteDocument(pdf, {{{Font("Liberation Serif"), u"x\u0301\u0323 zwei"},
                                                {Font("Liberation Serif"), u"q\u0301 allein"},
                                                {Font("Liberation Serif"), shalom},
                                                {Font("Liberation Serif"), bet},
                                                {Font("Noto Sans Arabic"), joined[0]},
                                                {Font("Noto Sans Arabic"), joined[1]},
                                                {Font("Arial"), joined[2]}}}));
  Oracle({"qpdf", "--check", file});
  // Both joined glyphs are drawn.
  const std::string pdf_bytes = zettest::ReadFile(file);
  for (const std::uint16_t glyph : {arabic.GlyphIndex(U'\uFC60'), arial.GlyphIndex(U'\uFB2A')}) {
    EXPECT_NE(pdf_bytes.find(UnicodeToHex(std::u16string(1, static_cast<char16_t>(glyph)))), std::string::npos);
  }
  // Each joined glyph's own entry in the Unicode map (what a reader that
  // ignores the words' ActualText reads) holds all it was made of, in the
  // order readers take right-to-left text in.
  auto unicode_entry = [&](std::uint16_t glyph) {
    const std::string key = "<" + UnicodeToHex(std::u16string(1, static_cast<char16_t>(glyph))) + "> <";
    const std::size_t at = pdf_bytes.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + key.size();
    return pdf_bytes.substr(start, pdf_bytes.find('>', start) - start);
  };
  for (const auto& [glyph, one, other] : {std::tuple{arabic.GlyphIndex(U'\uFC60'), "0651", "064E"},
                                          std::tuple{arial.GlyphIndex(U'\uFB2A'), "05E9", "05C1"}}) {
    const std::string entry = unicode_entry(glyph);
    EXPECT_TRUE(entry == std::string(one) + other || entry == std::string(other) + one) << entry;
  }
  for (const std::string& text : {TextLines(Oracle({"pdftotext", file, "-"})), MuPdfText(file)}) {
    // The marks of a letter in canonical order, as the shaper draws them:
    // canonically the text written.
    EXPECT_TRUE(WithoutDirectionControls(zet::Utf8ToWide(text)).starts_with(u"x\u0323\u0301 zwei\nq\u0301 allein\n"))
        << text;
    const std::vector<std::u16string> lines = SortedCharacters(text);
    ASSERT_EQ(lines.size(), 7u) << text;
    EXPECT_EQ(lines[2], SortedCharacters(zet::WideToUtf8(shalom))[0]) << text;
    EXPECT_EQ(lines[3], SortedCharacters(zet::WideToUtf8(bet))[0]) << text;
    for (std::size_t i = 0; i < 3; ++i) {
      std::u16string written = SortedCharacters(zet::WideToUtf8(joined[i]))[0];
      std::erase(written, u' ');
      std::u16string read = lines[4 + i];
      std::erase(read, u' ');
      EXPECT_EQ(read, written) << text;
    }
  }
}

// A letter joined into a glyph with a letter before it, with marks of
// that letter between them in the text (lam with fatha, then alef, drawn
// as the lam-alef glyph; lam, lam, shadda, fatha, superscript alef, then
// heh, drawn as one glyph of the three letters), reads in that glyph's own
// entry of the Unicode map, not in a mark's: a reader that passes over
// the words' ActualText (MuPDF) reads every character written.
TEST(PdfFontDocument, ALetterJoinedAfterMarksReadsInItsGlyph) {
  struct Case {
    const char* font;
    std::u16string text;
  };
  const Case cases[] = {
      {"Noto Sans Arabic", u"\u0633\u064E\u0644\u064E\u0627\u0645\u064C"},
      {"Noto Naskh Arabic", u"\u0671\u0644\u0644\u0651\u064E\u0670\u0647\u0650"},
      {"DejaVu Sans", u"\u0644\u064E\u0627 \u0628\u0650\u0644\u064F\u0627"},
  };
  zettest::TempDir dir;
  const std::string file = (dir / "joined.pdf").string();
  std::vector<Line> lines;
  for (const Case& c : cases) lines.push_back({Font(c.font), c.text});
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetCompressed(false);
  zettest::WriteFile(file, WriteDocument(pdf, {lines}));
  Oracle({"qpdf", "--check", file});
  for (const std::string& text : {TextLines(Oracle({"pdftotext", file, "-"})), MuPdfText(file)}) {
    const std::vector<std::u16string> read = SortedCharacters(text);
    ASSERT_EQ(read.size(), std::size(cases)) << text;
    for (std::size_t i = 0; i < read.size(); ++i) {
      std::u16string written = SortedCharacters(zet::WideToUtf8(cases[i].text))[0], got = read[i];
      std::erase(written, u' ');
      std::erase(got, u' ');
      EXPECT_EQ(zet::WideToUtf8(got), zet::WideToUtf8(written)) << cases[i].font << "\n" << text;
    }
  }
}

std::string CheckPdfA(const std::string& file) {
  const zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
  return std::to_string(r.exit_code) + " " + r.output;
}

// The face the font layer draws `family` with, as warnings name it: its
// family in quotes and its style.
std::string FaceFor(const std::string& family) {
  const zetfonts::FontFace& face = *zetfonts::OpenFont(family, false, false).face;
  return "\"" + face.family_name() + "\" (" + face.style_name() + ")";
}

// A character the face lacks: PDF/A text never shows glyph 0, so there
// it is drawn as the face's U+FFFD, or left out when the face has none (the
// face's zero width space keeps its place, standing for U+FFFD where a
// reader passes over the text its group is told); other documents show the
// face's box for missing characters. Either way
// one warning per font and character names the face that lacks it, with
// the font asked for where the face stands in for another family (a
// Windows family's stand-in; a family without outlines to embed). The
// rule script finds a glyph 0 put back into PDF/A text.
TEST(PdfFontDocument, AMissingCharacterIsToldWithTheFaceThatLacksIt) {
  struct Case {
    const char* font;
    bool pdfa;
    std::u16string text;
    std::string poppler, mupdf;  // what they read (poppler's spaces by the gaps)
    std::string warning;
  };
  const Case cases[] = {
      {"Liberation Serif", true, u"a \U0001F600 b", "a \xEF\xBF\xBD b", "a \xEF\xBF\xBD b",
       "The face \"Liberation Serif\" (Regular) has no glyph for U+1F600; the PDF/A document leaves it out."},
      {"DejaVu Sans", true, u"a \u4E2D b", "a \xEF\xBF\xBD b", "a \xEF\xBF\xBD b",
       "The face \"DejaVu Sans\" (Book) has no glyph for U+4E2D; the PDF/A document shows U+FFFD instead."},
      // (This stand-in has no zero width space either: the character is gone.)
      {"Noto Color Emoji", true, u"\u2605 \U0001F468 \u2665", "\u2605 \u2665", "\u2605  \u2665",
       "The face " + FaceFor("Noto Color Emoji") + ", drawn for the font \"Noto Color Emoji\", has no glyph for "
       "U+1F468; the PDF/A document leaves it out."},
      {"Arial", false, u"a \u4E2D b", "a \xEF\xBF\xBD b", "a \xEF\xBF\xBD b",
       "The face \"Liberation Sans\" (Regular), drawn for the font \"Arial\", has no glyph for U+4E2D; the "
       "document shows the face's box for missing characters there."},
  };
  // Colour emoji come as bitmaps only: another face stands in.
  ASSERT_EQ(FaceFor("Noto Color Emoji").find("Emoji"), std::string::npos);
  zettest::TempDir dir;
  const std::string file = (dir / "lacking.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    zetpdf_test::WarningRecorder warnings;
    TrpxPDFExport pdf;
    if (c.pdfa) pdf.SetPDFStandard(psPDFA_2b);
    pdf.SetEmbeddedFonts(true);
    pdf.SetCompressed(false);
    // Twice: one warning per character.
    std::string b = WriteDocument(pdf, {{{Font(c.font), c.text}, {Font(c.font), c.text}}});
    zettest::WriteFile(file, b);
    Oracle({"qpdf", "--check", file});
    EXPECT_EQ(TextLines(Oracle({"pdftotext", "-raw", file, "-"})), c.poppler + "\n" + c.poppler + "\n");
    EXPECT_EQ(MuPdfText(file), c.mupdf + "\n" + c.mupdf + "\n");
    EXPECT_EQ(warnings.texts(), std::vector<std::string>{c.warning});
    if (!c.pdfa) continue;
    EXPECT_EQ(CheckPdfA(file), "0 ");

    // Glyph 0 put in place of the text's first glyph.
    const std::size_t shown = b.find("> Tj\r\n");
    ASSERT_NE(shown, std::string::npos);
    b.replace(b.rfind('<', shown) + 1, 4, "0000");
    zettest::WriteFile(file, b);
    EXPECT_TRUE(CheckPdfA(file).starts_with("1 glyphs: ")) << CheckPdfA(file);
  }
}

TEST(PdfFontDocument, FontObjectsSpelledOut) {
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetCompressed(false);
  const std::string b =
      WriteDocument(pdf, {{{Font("Arial", {fsItalic}), u"Hi q\u0301"}}, {{Font("Arial"), u"x"}}});
  // The italic face: its angle in degrees, its cap height (1409 of 2048).
  // Named as a subset, the same name in the descriptor and both fonts.
  std::smatch tagged;
  ASSERT_TRUE(std::regex_search(b, tagged, std::regex("/FontName /([A-Z]{6}\\+)Liberation#20Sans,Italic\r\n/Flags 32\r\n/FontBBox \\[")));
  const std::string tag = tagged[1].str();
  EXPECT_EQ(Count(b, "/BaseFont /" + tag + "Liberation#20Sans,Italic\r\n"), 2u);
  EXPECT_NE(b.find("/ItalicAngle -12\r\n"), std::string::npos);
  EXPECT_NE(b.find("/CapHeight 688\r\n"), std::string::npos);
  EXPECT_NE(b.find("/StemV 88\r\n"), std::string::npos);  // (400 / 65)^2 = 37.9 -> 38, + 50
  EXPECT_NE(b.find("/MaxWidth "), std::string::npos);  // the descriptor key readers know
  EXPECT_EQ(b.find("/MxWidth"), std::string::npos);
  // One ordering in the CMap's system info, one in the CIDFont's.
  EXPECT_EQ(Count(b, "/Ordering (UCS)"), 2u);
  EXPECT_EQ(Count(b, "/Ordering (Identity)"), 2u);
  EXPECT_NE(b.find("<< /Registry (Adobe)\r\n/Ordering (UCS)\r\n/Supplement 0\r\n>> def\r\n"
                   "/CMapName /" + tag + "Liberation#20Sans+Italic def\r\n"),
            std::string::npos);
  EXPECT_NE(b.find("5 beginbfchar\r\n"), std::string::npos);  // H i space q U+0301
  EXPECT_NE(b.find("> <0301>\r\n"), std::string::npos);
  // The combining accent draws without advance.
  {
    // H, i, space and q with their widths, then the accent with none.
    const std::size_t w = b.find("/W [ ");
    ASSERT_NE(w, std::string::npos);
    const std::string array = b.substr(w, b.find("]\r\n", w) + 3 - w);
    EXPECT_EQ(Count(array, "] "), 5u) << array;
    EXPECT_EQ(Count(array, " [0] "), 1u) << array;
    EXPECT_NE(array.find(" [0] ]\r\n"), std::string::npos) << array;
  }
  EXPECT_NE(b.find("/Length1 "), std::string::npos);
  EXPECT_EQ(Count(b, "/FontFile2 "), 2u);
  // The font first used on page 2 is listed from page 2 on only.
  EXPECT_EQ(Count(b, "/Font << /F0 "), 2u);
  EXPECT_EQ(Count(b, "/Font << /F0 3 0 R /F1 "), 1u);
  EXPECT_EQ(Count(b, "/Subtype /Type0\r\n"), 2u);

  zettest::TempDir dir;
  zettest::WriteFile(dir / "spelled.pdf", b);
  Oracle({"qpdf", "--check", (dir / "spelled.pdf").string()});

  // The embedded program of the italic font, taken out of the PDF, passes
  // fontTools with its checksums.
  const std::size_t ff = b.find("/FontFile2 ");
  ASSERT_NE(ff, std::string::npos);
  const std::string object = b.substr(ff + 11, b.find(' ', ff + 11) - (ff + 11));
  const zettest::CommandResult program =
      zettest::RunCommand({"qpdf", "--show-object=" + object, "--filtered-stream-data",
                           (dir / "spelled.pdf").string()});
  ASSERT_EQ(program.exit_code, 0);
  zettest::WriteFile(dir / "embedded.ttf", program.output);
  Oracle({zettest::Python3(), "-c",
       "import sys\nfrom fontTools.ttLib import TTFont\n"
       "f = TTFont(sys.argv[1], checkChecksums=2)\nf.ensureDecompiled()\n",
       (dir / "embedded.ttf").string()});
}

TEST(PdfFontDocument, ProtectedPdfAAndUnembeddedDocuments) {
  zettest::TempDir dir;
  const std::string utf8 =
      "Betrag erhalten f\xC3\xBCr: M\xC3\xBCller & S\xC3\xB6hne, 1'234.50 \xE2\x82\xAC";
  {
    // Protected: the font program and the map are encrypted like any stream.
    TrpxPDFExport pdf;
    pdf.SetOwnerPassword("owner");
    const std::string file = (dir / "protected.pdf").string();
    zettest::WriteFile(file, WriteDocument(pdf, {{{Font("Tahoma", {fsItalic}), kText}}}));
    Oracle({"qpdf", "--check", file});
    EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), utf8 + "\n");
    const auto rows = FontRows(Oracle({"pdffonts", file}));
    ASSERT_EQ(rows.size(), 1u);
    // The slant is simulated: no "Italic".
    EXPECT_TRUE(std::regex_match(rows[0][0], std::regex("[A-Z]{6}\\+DejaVu Sans"))) << rows[0][0];
    EXPECT_EQ(rows[0][3], "yes");
  }
  {
    TrpxPDFExport pdf;
    pdf.SetPdfA(true);
    const std::string file = (dir / "pdfa.pdf").string();
    zettest::WriteFile(file, WriteDocument(pdf, {{{Font("Arial Black", {fsBold}), kText},
                                                  {Font("Courier New"), kText},
                                                  {Font("Times New Roman", {fsBold, fsItalic}), kText}}}));
    Oracle({"qpdf", "--check", file});
    EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), utf8 + "\n" + utf8 + "\n" + utf8 + "\n");
    for (const auto& row : FontRows(Oracle({"pdffonts", file}))) EXPECT_EQ(row[3], "yes");
  }
  {
    TrpxPDFExport pdf;  // fonts not embedded
    const std::string file = (dir / "plain.pdf").string();
    const std::string b = WriteDocument(pdf, {{{Font("Arial"), kText}}});
    zettest::WriteFile(file, b);
    EXPECT_EQ(b.find("/FontFile2"), std::string::npos);
    Oracle({"qpdf", "--check", file});
    EXPECT_EQ(TextLines(Oracle({"pdftotext", file, "-"})), utf8 + "\n");
  }
}

}  // namespace
}  // namespace zetpdf
