// The text that readers nobody here wrote find in a PDF file: poppler
// (pdftotext, as Evince and Okular read), Debian's pdf.js and the pinned
// pdf.js of today's browsers (pdfjs-dist from npm, which Firefox ships),
// with the helpers of the tests that compare it with what was written.
#pragma once

#include <string>
#include <vector>

#include "pdf/pdf_export.h"
#include "platform/report/report_page.h"
#include "tests/support/test_util.h"

namespace zetpdf_test {

enum class TextReader { Poppler, DebianPdfJs, CurrentPdfJs };
const char* ReaderName(TextReader reader);

// The folder of the pinned pdfjs-dist package (tests/pdf/tools/pdfjs,
// installed by scripts/install-deps with npm), or "" where it is missing:
// a machine that could not reach the npm registry reads without it.
std::string CurrentPdfJsDir();

// Runs a program that must succeed, and returns what it printed.
std::string Tool(const std::vector<std::string>& argv);

// The text `reader` finds on each page of `file`, one string per page,
// lines top first (the reader's own order of lines for poppler; for pdf.js
// each baseline's items in the order it gives them, tests/pdf/tools/pdfjs_text.js).
std::vector<std::string> ReadPages(TextReader reader, const std::string& file);

// The lines of `text` in NFC, without empty lines, the direction marks and
// embeddings readers put around right-to-left text, and MuPDF's note on
// colour management (Python's unicodedata).
std::string Nfc(const zettest::TempDir& dir, const std::string& text);
// The same for many texts in one run.
std::vector<std::string> NfcEach(const zettest::TempDir& dir, const std::vector<std::string>& texts);

// A memo of one line of `text` in `font` at `size` points, its top left
// corner at (40, y).
zetreport::TrpxMemoView& AddTextMemo(zetreport::TrpxReportPage& page, long double y, long double width,
                                     long double height, const char* font, int size, const std::u16string& text);

// What the PDF/A rule script (tests/pdf/tools/check_pdfa.py) finds wrong
// with `file`, or "".
std::string CheckPdfA(const std::string& file);

// Exports `report` as PDF/A-2b into `file`, which the PDF/A rule script
// must find clean.
void WritePdfA(zetreport::TrpxReport& report, const std::string& file);

}  // namespace zetpdf_test
