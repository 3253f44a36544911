// One page with a view of every kind, exported as PDF 1.7 with and without
// protection and as PDF/A-2b, checked by qpdf, MuPDF, poppler and the PDF/A
// rule script. (What the page looks like is compared with a QPainter
// drawing of it in tests/pdf/qt.)
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "pdf/pdf_export.h"
#include "tests/pdf/support/every_view_page.h"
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

TEST(PdfEveryView, ValidInEveryForm) {
  TrpxReport report;
  const EveryViewPage page = AddEveryViewPage(report);
  AddEveryViewPage(report);  // a second page: pictures are not written again
  struct Form {
    const char* name;
    TPDFStandard standard;
    const char* password;
  };
  const Form forms[] = {{"pdf17", psNone, ""},
                        {"pdf17-protected", psNone, "geheim"},
                        {"pdfa2b", psPDFA_2b, ""}};
  zettest::TempDir dir;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    TrpxPDFExport pdf;
    pdf.SetPDFStandard(f.standard);
    pdf.SetEmbeddedFonts(true);
    pdf.SetTransparency(true);
    pdf.SetBackground(true);
    pdf.SetUserPassword(f.password);
    pdf.SetTitle(u"Alle Ansichten");
    const std::filesystem::path file = dir / (std::string(f.name) + ".pdf");
    pdf.SetFileName(file.string());
    ASSERT_TRUE(ExportReport(report, pdf));
    std::vector<std::string> pw;
    if (*f.password != '\0') pw = {f.password};

    // qpdf: exit 0 means no error and no warning.
    std::vector<std::string> check = {"qpdf", "--check", file.string()};
    if (!pw.empty()) check.insert(check.begin() + 1, "--password=" + pw[0]);
    const zettest::CommandResult q = zettest::RunCommand(check);
    EXPECT_EQ(q.exit_code, 0) << q.output;

    // MuPDF draws both pages without a word on standard error.
    std::vector<std::string> draw = {"mutool", "draw", "-q", "-o", (dir / "m%d.png").string()};
    if (!pw.empty()) draw.insert(draw.end(), {"-p", pw[0]});
    draw.push_back(file.string());
    const zettest::CommandResult m = zettest::RunCommand(draw);
    EXPECT_EQ(m.exit_code, 0);
    // Debian's MuPDF is built without colour management and says so once,
    // whatever the file; anything else is a complaint about the file.
    std::string complaints = m.output;
    const std::string no_icc = "warning: ICC support is not available\n";
    if (complaints.starts_with(no_icc)) complaints.erase(0, no_icc.size());
    EXPECT_EQ(complaints, "");

    // Each picture once in the document, in its colour space; the PNG with
    // its soft mask.
    std::vector<std::string> list = {"pdfimages", "-list"};
    if (!pw.empty()) list.insert(list.end(), {"-upw", pw[0]});
    list.push_back(file.string());
    const zettest::CommandResult images = zettest::RunCommand(list);
    ASSERT_EQ(images.exit_code, 0) << images.output;
    std::istringstream rows(images.output);
    std::string line;
    std::getline(rows, line);
    std::getline(rows, line);
    std::set<std::string> objects;
    std::vector<std::string> kinds;
    while (std::getline(rows, line)) {
      std::istringstream cells(line);
      std::string pg, num, type, w, h, color, comp, bpc, enc, interp, object;
      cells >> pg >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object;
      objects.insert(object);
      if (pg == "1") kinds.push_back(type + " " + color + " " + enc);
    }
    EXPECT_EQ(objects.size(), static_cast<std::size_t>(page.pictures)) << images.output;
    EXPECT_EQ(kinds, (std::vector<std::string>{"image gray jpeg", "image rgb jpeg", "image rgb jpeg",
                                               "smask gray image", "image rgb jpeg", "image rgb jpeg"}))
        << images.output;

    // Every memo's text can be read back.
    std::vector<std::string> text = {"pdftotext", "-f", "1", "-l", "1"};
    if (!pw.empty()) text.insert(text.end(), {"-upw", pw[0]});
    text.insert(text.end(), {file.string(), "-"});
    const zettest::CommandResult t = zettest::RunCommand(text);
    ASSERT_EQ(t.exit_code, 0) << t.output;
    for (const std::string& memo : page.memo_texts) {
      std::istringstream words(memo);
      for (std::string word; words >> word;) EXPECT_NE(t.output.find(word), std::string::npos) << word;
    }

    if (f.standard != psNone) {
      const zettest::CommandResult rules = zettest::RunCommand(
          {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file.string()});
      EXPECT_EQ(rules.exit_code, 0) << rules.output;
    }
    const std::string bytes = zettest::ReadFile(file);
    EXPECT_EQ(Count(bytes, "/Encrypt "), *f.password != '\0' && f.standard == psNone ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zetpdf
