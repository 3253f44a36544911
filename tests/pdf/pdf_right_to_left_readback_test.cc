// Right-to-left lines read back by three readers nobody here wrote:
// poppler (pdftotext, as Evince and Okular read), Debian's pdf.js and the
// pdf.js of today's browsers (the pinned pdfjs-dist). Copy and find in a
// viewer work from what these readers give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <regex>

#include "pdf/pdf_export.h"
#include "platform/text/codepage.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/pdf/support/text_readers.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

constexpr TextReader kReaders[] = {TextReader::Poppler, TextReader::DebianPdfJs, TextReader::CurrentPdfJs};

// Where a line stands: on a page of its own, or below a left-to-right line
// (as on a receipt), which makes the page's text mostly left to right.
enum Placement { kAlone, kBelowLeftToRight };
// How it is written: a plain memo, or a memo in PDF/A-2b.
enum Road { kMemo, kPdfA };
enum Shape {
  kLine,     // one line in a wide memo
  kWrapped,  // a paragraph the memo wraps into lines
  kTurned,   // one line in a memo turned a quarter
};
constexpr const char* kAbove = "Zettelon 4711 Betrag";

struct Line {
  const char* font;
  std::u16string text;
  // The readers (p: pdftotext, d: Debian's pdf.js, c: pdfjs-dist) that
  // read the line back as written, alone on its page and below a
  // left-to-right line alike, on the memo's road and in PDF/A.
  const char* readers;
  // The readers that find every character of the line (blanks aside), if
  // not in order.
  const char* finds = "pdc";
  Shape shape = kLine;
  bool rtl = true;  // a right-to-left paragraph
};

// Pointed and cantillated Hebrew, vocalised and Quranic Arabic, lam-alef
// and the Allah ligature, Syriac, Persian with non-joiners, Urdu in
// Nastaliq and Naskh, the end of an ayah before its number, right-to-left
// text with digits, parentheses and Latin, separators and signs of numbers
// between its words, a right-to-left name in a left-to-right line, a
// wrapped paragraph and a turned memo.
const Line kLines[] = {
    {"Noto Sans Hebrew", u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05D0", "pc"},
    {"DejaVu Sans", u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05E2\u05D5\u05B9\u05DC\u05B8\u05DD", "pdc"},
    {"Noto Serif Hebrew",
     u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0 "
     u"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD",
     "pc"},
    {"Noto Naskh Arabic", u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u0651\u064E\u0647\u0650", "p"},
    {"Noto Naskh Arabic",
     u"\u0630\u064E\u0670\u0644\u0650\u0643\u064E \u0671\u0644\u0652\u0643\u0650\u062A\u064E\u0670\u0628\u064F "
     u"\u0644\u064E\u0627 \u0631\u064E\u064A\u0652\u0628\u064E \u06DB \u0641\u0650\u064A\u0647\u0650",
     "p"},
    {"Noto Sans Arabic", u"\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647", "pd"},
    {"Noto Sans Arabic", u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", "pd"},
    {"Noto Naskh Arabic", u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647", "pd"},
    {"Noto Sans Syriac", u"\u0710\u0720\u0717\u0710 \u072B\u0720\u0721\u0710", "pdc"},
    // pdf.js loses the non-joiners, which draw no glyph.
    {"Noto Sans Arabic", u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \u0646\u0627\u0645\u0647\u200C\u0647\u0627", "p", "p"},
    // pdf.js reads glyphs that stand for nothing (the dots Nastaliq draws
    // apart from their letter) by their glyph numbers.
    {"Noto Nastaliq Urdu", u"\u0622\u067E \u06A9\u06CC \u0631\u0633\u06CC\u062F", "p", "p"},
    {"Noto Naskh Arabic", u"\u0622\u067E \u06A9\u06CC \u0631\u0633\u06CC\u062F", "pdc"},
    // The end of an ayah before its number, drawn around it: Noto Naskh
    // draws the digits over its glyph, and pdf.js passes over the mark;
    // DejaVu Sans lacks it (the box, U+FFFD in PDF/A).
    {"Noto Naskh Arabic", u"\u0645\u064E\u0670\u0644\u0650\u0643\u0650 \u06DD\u0661\u0662", "p", "p"},
    {"DejaVu Sans", u"\u0645\u064E\u0670\u0644\u0650\u0643\u0650 \u06DD\u0661\u0662", "p", "p"},
    {"DejaVu Sans", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 123", "pdc"},
    {"DejaVu Sans", u"\u05DE\u05D7\u05D9\u05E8 45 \u05E9\u05E7\u05DC\u05D9\u05DD \u05D1\u05DC\u05D1\u05D3", "pdc"},
    {"DejaVu Sans", u"\u05DE\u05D7\u05D9\u05E8 (\u05DC\u05D9\u05D7\u05D9\u05D3\u05D4) 45 \u05E9\u05E7\u05DC\u05D9\u05DD", "p"},
    {"DejaVu Sans", u"\u0627\u0644\u0645\u0628\u0644\u063A \u0664\u0667\u0661\u0661 \u062F\u064A\u0646\u0627\u0631 \u0641\u0642\u0637", "pdc"},
    {"DejaVu Sans", u"\u05D4\u05D7\u05E9\u05D1\u05D5\u05E0\u05D9\u05EA \u05E9\u05DC Zettelon \u05E0\u05E9\u05DC\u05D7\u05D4", "pdc"},
    {"DejaVu Sans", u"\u0641\u0627\u062A\u0648\u0631\u0629 \u0627\u0644\u0625\u064A\u062C\u0627\u0631 \u0645\u0646 Zettelon", "pd"},
    {"DejaVu Sans",
     u"\u0641\u0627\u062A\u0648\u0631\u0629 Zettelon \u0631\u0642\u0645 4711 \u0644\u0644\u0639\u0645\u064A\u0644", "pdc"},
    {"DejaVu Sans", u"Zahlung von \u05E9\u05DC\u05D5\u05DD \u05DB\u05D4\u05DF erhalten", "pdc", "pdc", kLine, false},
    // Comma, full stop, colon, slash, minus, percent and currency signs,
    // the Arabic comma: poppler takes them for parts of numbers.
    {"DejaVu Sans",
     u"\u05E9\u05DC\u05D5\u05DD, \u05E2\u05D5\u05DC\u05DD. \u05DB\u05DF/\u05DC\u05D0: \u05D8\u05D5\u05D1- "
     u"\u05D0\u05D7\u05D5\u05D6% \u05E9\u05E7\u05DC\u20AA \u05E1\u05D5\u05E3",
     "pdc"},
    {"Noto Sans Arabic", u"\u0634\u0643\u0631\u0627\u060C \u0645\u0639 \u0627\u0644\u0633\u0644\u0627\u0645\u0629: \u0646\u0639\u0645", "pd"},
    {"DejaVu Sans",
     u"\u05D4\u05D7\u05E9\u05D1\u05D5\u05E0\u05D9\u05EA \u05E0\u05E9\u05DC\u05D7\u05D4 \u05DC\u05DC\u05E7\u05D5\u05D7 "
     u"\u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9 \u05D5\u05EA\u05E9\u05D5\u05DC\u05DD \u05EA\u05D5\u05DA 30 \u05D9\u05D5\u05DD "
     u"\u05DE\u05D9\u05D5\u05DD \u05E7\u05D1\u05DC\u05EA\u05D4",
     "pdc", "pdc", kWrapped},
    {"DejaVu Sans", u"\u0627\u0644\u0645\u0628\u0644\u063A \u0627\u0644\u0645\u0633\u062A\u062D\u0642 \u0661\u0662\u0663 \u062F\u064A\u0646\u0627\u0631",
     "pdc", "pdc", kTurned},
};

// Adds a page holding `line` where `placement` puts it.
void AddLinePage(TrpxReport& report, const Line& line, Placement placement) {
  TrpxReportPage& page = AddSquarePage(report);
  if (placement == kBelowLeftToRight) AddTextMemo(page, 40, 700, 40, "DejaVu Sans", 14, zet::Utf8ToWide(kAbove));
  TrpxMemoView& memo = AddTextMemo(page, 100, 700, 40, line.font, 14, line.text);
  memo.RTLReading = line.rtl;
  if (line.shape == kWrapped) {
    memo.Width = 260;
    memo.Height = 200;
    memo.WordWrap = true;
  } else if (line.shape == kTurned) {
    memo.Width = 50;
    memo.Height = 600;
    memo.Rotation = 90;
  }
}

// The text as a reader should give it: a wrapped paragraph's words in
// order, whatever lines they fall on.
std::string Flowing(const std::string& text) { return std::regex_replace(text, std::regex("[ \n]+"), " "); }

// The characters of a text, blanks and ends of lines aside, in any order.
std::u16string Characters(const std::string& text) {
  std::u16string units = zet::Utf8ToWide(text);
  std::erase_if(units, [](char16_t u) { return u == u' ' || u == u'\n'; });
  std::sort(units.begin(), units.end());
  return units;
}

// Every line of the table reads back as written (in NFC, direction marks
// aside) in the readers the table names, alone on its page and below a
// left-to-right line, on the memo's road and in PDF/A; the counts of lines
// each reader reads are printed. Poppler reads every line, wherever it
// stands: /ActualText tells each line that holds right-to-left text whole,
// in the form the page's direction needs (reader_order.h). pdf.js reads
// the glyphs' own entries, one text item per line, and turns each item
// around by its own characters; where it does not read a line, the cause
// is one its items cannot avoid: a blank where a point stands away from
// the pen (Noto Sans Hebrew, Noto Serif Hebrew, Naskh harakat), an entry
// of several characters it does not turn (today's pdf.js: the lam-alef and
// Allah ligatures), a mirrored parenthesis read as its glyph, the
// invisible non-joiner, a character the face lacks (the end of an ayah in
// DejaVu Sans), glyphs that stand for nothing (Nastaliq).
TEST(PdfRightToLeftReadback, LinesReadBackInEveryReader) {
  const std::string current_pdfjs = CurrentPdfJsDir();
  if (current_pdfjs.empty()) {
    std::cout << "*** pdfjs-dist is not installed (scripts/install-deps installs it with npm): this test reads "
                 "with pdftotext and Debian's pdf.js only ***\n";
  }
  zettest::TempDir dir;
  std::vector<std::string> written;
  for (const Line& line : kLines) written.push_back(zet::WideToUtf8(line.text) + "\n");
  written = NfcEach(dir, written);
  for (const Placement placement : {kAlone, kBelowLeftToRight}) {
    for (const Road road : {kMemo, kPdfA}) {
      const std::string where = std::string(placement == kAlone ? "alone" : "below a left-to-right line") +
                                (road == kMemo ? ", memo" : ", PDF/A");
      SCOPED_TRACE(where);
      TrpxReport report;
      for (const Line& line : kLines) AddLinePage(report, line, placement);
      const std::string file = (dir / "right-to-left.pdf").string();
      if (road == kPdfA) {
        WritePdfA(report, file);
      } else {
        TrpxPDFExport pdf;
        zettest::WriteFile(file, ExportPages(pdf, report).pdf);
      }
      const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file});
      EXPECT_EQ(check.exit_code, 0) << check.output;
      std::cout << where << ":";
      for (std::size_t r = 0; r < std::size(kReaders); ++r) {
        const TextReader reader = kReaders[r];
        if (reader == TextReader::CurrentPdfJs && current_pdfjs.empty()) continue;
        SCOPED_TRACE(ReaderName(reader));
        const std::vector<std::string> pages = NfcEach(dir, ReadPages(reader, file));
        ASSERT_GE(pages.size(), std::size(kLines));
        int right = 0;
        for (std::size_t n = 0; n < std::size(kLines); ++n) {
          const Line& line = kLines[n];
          std::string expected = written[n], read = pages[n];
          if (placement == kBelowLeftToRight) expected = std::string(kAbove) + "\n" + expected;
          if (line.shape == kWrapped) {
            expected = Flowing(expected);
            read = Flowing(read);
          }
          right += read == expected;

          if (std::strchr(line.readers, "pdc"[r]) != nullptr) {
            EXPECT_EQ(read, expected) << "line " << n;
          } else if (std::strchr(line.finds, "pdc"[r]) != nullptr) {
            EXPECT_EQ(Characters(read), Characters(expected)) << "line " << n << ": " << read;
          }
        }
        std::cout << " " << ReaderName(reader) << " " << right << " of " << std::size(kLines) << ";";
      }
      std::cout << "\n";
    }
  }
  if (current_pdfjs.empty() && !HasFailure()) GTEST_SKIP() << "pdfjs-dist is not installed: its reading was skipped";
}

// Poppler reads lines that hold right-to-left text, and left-to-right
// lines beside them, as written whatever their page's direction and
// whatever stands at their ends: a page of its own, one mostly left to
// right (a German line above) and one mostly right to left (a long Hebrew
// line above). The lines: numbers first or last, signs of numbers,
// brackets and points at either end, Latin in a right-to-left paragraph
// and Hebrew in a left-to-right one, a character beyond the Basic
// Multilingual Plane, a non-joiner, direction marks in the text itself;
// left-to-right lines without right-to-left text that end in a point or a
// bracket, which such a reader would turn around on a right-to-left page.
TEST(PdfRightToLeftReadback, LinesReadInPopplerOnPagesOfEitherDirection) {
  struct Case {
    std::u16string text;
    bool rtl;
  };
  const Case cases[] = {
      {u"2024 \u05E9\u05E0\u05D4", true},
      {u"\u05E1\u05DA \u05D4\u05DB\u05DC: -17.50 \u20AA", true},
      {u"(\u05E9\u05DC\u05D5\u05DD) \u05E2\u05D5\u05DC\u05DD.", true},
      {u"\u05E9\u05DC\u05D5\u05DD \"Zettelon 4711\" \u05E2\u05D5\u05DC\u05DD!", true},
      {u"\u201E\u05E9\u05DC\u05D5\u05DD\u201C Nr. 17 (Kopie)", false},
      {u"Betrag: \u0661\u0662\u0663 \u062F\u064A\u0646\u0627\u0631.", false},
      {u"\u05D0\u05D1\u05D2 \U0001F600 \u05D3\u05D4\u05D5", true},
      {u"\u0646\u0627\u0645\u0647\u200C\u0647\u0627 \u200F12\u200F \u0631\u0648\u0632", true},
      {u"Hans Meier!", false},
      {u"Zettelon (Kopie)", false},
      {u"(!!!)", false},
  };
  const std::u16string german = u"Zettelon Nr. 4711 vom 15. Dezember, Betrag und Mehrwertsteuer";
  const std::u16string hebrew =
      u"\u05D4\u05D7\u05E9\u05D1\u05D5\u05E0\u05D9\u05EA \u05E0\u05E9\u05DC\u05D7\u05D4 \u05DC\u05DC\u05E7\u05D5\u05D7 "
      u"\u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9 \u05D5\u05EA\u05E9\u05D5\u05DC\u05DD \u05D1\u05E7\u05E8\u05D5\u05D1 "
      u"\u05DE\u05D0\u05D5\u05D3 \u05DC\u05DB\u05DC \u05D4\u05DC\u05E7\u05D5\u05D7\u05D5\u05EA";
  zettest::TempDir dir;
  std::vector<std::string> expected;
  TrpxReport report;
  for (const std::u16string* above : {static_cast<const std::u16string*>(nullptr), &german, &hebrew}) {
    for (const Case& c : cases) {
      TrpxReportPage& page = AddSquarePage(report);
      std::u16string written;
      if (above != nullptr) {
        AddTextMemo(page, 40, 760, 40, "DejaVu Sans", 12, *above).RTLReading = above == &hebrew;
        written = *above + u"\n";
      }
      AddTextMemo(page, 100, 700, 40, "DejaVu Sans", 14, c.text).RTLReading = c.rtl;
      // Direction marks in the text are not read back.
      for (char16_t u : c.text) {
        if (u != u'\u200F') written += u;
      }
      expected.push_back(zet::WideToUtf8(written) + "\n");
    }
  }
  const std::string file = (dir / "either-direction.pdf").string();
  TrpxPDFExport pdf;
  zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  expected = NfcEach(dir, expected);
  const std::vector<std::string> pages = NfcEach(dir, ReadPages(TextReader::Poppler, file));
  ASSERT_GE(pages.size(), expected.size());
  for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(pages[n], expected[n]) << "page " << n + 1;
}

}  // namespace
}  // namespace zetpdf
