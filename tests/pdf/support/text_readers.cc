/*
 * Runs outside programs on exported PDF files and brings what they print into a form tests can
 * compare. ReadPages starts the chosen reader through Tool and cuts its output into pages at form
 * feeds; NfcEach then evens out differences in Unicode form, direction marks and blank lines with
 * a Python script. AddTextMemo supplies text to export, and WritePdfA exports a report and hands
 * the file to CheckPdfA. A failed program is recorded as a test failure, yet the test continues
 * with whatever was printed.
 */
#include "tests/pdf/support/text_readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/pdf/support/page_test_util.h"

namespace zetpdf_test {

using namespace zetreport;

const char* ReaderName(TextReader reader) {
  switch (reader) {
    case TextReader::Poppler:
      return "pdftotext";
    case TextReader::DebianPdfJs:
      return "Debian's pdf.js";
    case TextReader::CurrentPdfJs:
      return "pdfjs-dist";
  }
  return "?";
}

// Looks for the legacy build itself, not just the folder, so a half-installed package counts as
// missing. Check for "" before choosing CurrentPdfJs, since ReadPages passes the result on
// unchecked.
std::string CurrentPdfJsDir() {
  const std::string dir = std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/pdfjs/node_modules/pdfjs-dist";
  return std::filesystem::exists(dir + "/legacy/build/pdf.mjs") ? dir : "";
}

std::string Tool(const std::vector<std::string>& argv) {
  const zettest::CommandResult r = zettest::RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.output;
  return r.output;
}

std::vector<std::string> ReadPages(TextReader reader, const std::string& file) {
  std::string text;
  const std::string script = std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/pdfjs_text.js";
  switch (reader) {
    case TextReader::Poppler:
      text = Tool({"pdftotext", file, "-"});
      break;
    case TextReader::DebianPdfJs:
      text = Tool({"node", script, file, "pages"});
      break;
    case TextReader::CurrentPdfJs:
      text = Tool({"node", script, "--pdfjs", CurrentPdfJsDir(), file, "pages"});
      break;
  }
  // Both end a page with a form feed.
  std::vector<std::string> out;
  std::istringstream in(text);
  // A form feed ends a page, so "a\fb\f" gives two pages, not three, and an empty page between two
  // feeds is kept as "".
  for (std::string page; std::getline(in, page, '\f');) out.push_back(page);
  return out;
}

std::vector<std::string> NfcEach(const zettest::TempDir& dir, const std::vector<std::string>& texts) {
  // The texts go in and come out separated by form feeds.
  const std::string script = R"PY(
import sys, unicodedata
out = []
for text in open(sys.argv[1], encoding="utf-8").read().split("\f"):
    lines = []
    for line in text.split("\n"):
        line = "".join(c for c in line if c not in "\u200e\u200f\u202a\u202b\u202c\u202d\u202e").strip()
        if line and not line.startswith("warning: ICC support"):
            lines.append(unicodedata.normalize("NFC", line) + "\n")
    out.append("".join(lines))
sys.stdout.write("\f".join(out))
)PY";
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += '\f';
    for (char c : texts[i]) {
      // A form feed inside a text would split it in two and shift every later result, so it is
      // dropped.
      if (c != '\f') joined += c;
    }
  }
  const std::filesystem::path input = dir / "nfc.txt";
  zettest::WriteFile(input, joined);
  std::vector<std::string> out;
  std::istringstream in(Tool({zettest::Python3(), "-c", script, input.string()}));
  for (std::string text; std::getline(in, text, '\f');) out.push_back(text);
  // getline yields nothing after a final separator: for two texts whose second is empty, the
  // output "a\n\f" reads back as one. Resizing restores the empty one and keeps results matched to
  // inputs by index, which also lets Nfc call front().
  out.resize(texts.size());
  return out;
}

std::string Nfc(const zettest::TempDir& dir, const std::string& text) { return NfcEach(dir, {text}).front(); }

TrpxMemoView& AddTextMemo(TrpxReportPage& page, long double y, long double width, long double height, const char* font,
                          int size, const std::u16string& text) {
  auto& memo = page.Add<TrpxMemoView>();
  memo.ZorLeft = 40;
  memo.ZorTop = y;
  memo.Width = width;
  memo.Height = height;
  memo.Font.Name = font;
  memo.Font.Size = size;
  memo.Memo = {text};
  return memo;
}

std::string CheckPdfA(const std::string& file) {
  const zettest::CommandResult check = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
  return check.exit_code == 0 ? "" : check.output;
}

void WritePdfA(TrpxReport& report, const std::string& file) {
  zetpdf::TrpxPDFExport pdf;
  pdf.SetPDFStandard(zetpdf::psPDFA_2b);
  zettest::WriteFile(file, ExportPages(pdf, report).pdf);
  EXPECT_EQ(CheckPdfA(file), "");
}

}  // namespace zetpdf_test
