// Views the PDF writer has no drawing of its own for, through the view
// rasterizer the program installs: a memo whose template allows HTML tags
// and a view of a kind the writer does not know come out as pictures
// (pdfimages lists them), the memo's text as ink where the memo stands
// (poppler renders the page), bold where its tags say so. Without the
// rasterizer neither is a picture.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "pdf/pdf_export.h"
#include "platform/report/qt/qt_view_rasterizer.h"
#include "platform/report/report_engine.h"
#include "platform/report/view_rasterizer.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

void EnsureApp() {
  if (QGuiApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "zettest";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// A view of a kind the report layer does not have: a green box.
class TrpxGaugeView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxGaugeView"; }
};

// A page of 800 x 800 report pixels with one memo: "Fett" in bold, then
// plain text, as HTML.
constexpr const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Html">
<page width="211.667" height="211.667" left-margin="0" right-margin="0" top-margin="0" bottom-margin="0">
<page-header height="400">
<memo left="40" top="40" width="400" height="60" font="Arial" font-size="20" html-tags="true">&lt;b&gt;Fett&lt;/b&gt; und normal</memo>
<memo left="40" top="140" width="400" height="60" font="Arial" font-size="20">&lt;b&gt;Fett&lt;/b&gt; als Text</memo>
</page-header>
</page>
</report>
)";

int Images(const std::filesystem::path& file) {
  const zettest::CommandResult r = zettest::RunCommand({"pdfimages", "-list", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  int n = 0;
  std::istringstream in(r.output);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) n += line.find(" image ") != std::string::npos;
  return n;
}

// The dark pixels in report pixels [x0, x1) x [y0, y1) of a page rendered
// at 96 dpi.
int Ink(const Raster& r, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += r.At(x, y).r < 128;
  }
  return n;
}

TEST(RasterFallback, HtmlMemosAndUnknownViewsBecomePictures) {
  EnsureApp();
  TrpxTemplateReport report;
  report.LoadFromStream(kTemplate, "Html");
  ASSERT_TRUE(report.PrepareReport());
  auto& gauge = report.PreparedPages.Page(0).Add<TrpxGaugeView>();
  gauge.ZorLeft = 500;
  gauge.ZorTop = 40;
  gauge.Width = 100;
  gauge.Height = 100;
  gauge.Fill.Brush.BackColor = RGB(0, 160, 0);
  gauge.Frame.Typ = {ftLeft, ftRight, ftTop, ftBottom};
  zettest::TempDir dir;
  const auto export_to = [&](const std::string& name) {
    const std::filesystem::path file = dir / name;
    TrpxPDFExport pdf;
    pdf.SetFileName(file.string());
    EXPECT_TRUE(ExportReport(report, pdf));
    const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file.string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    return file;
  };

  const std::shared_ptr<const TrpxViewRasterizer> before = InstallViewRasterizer(nullptr);
  EXPECT_EQ(Images(export_to("without.pdf")), 0);

  InstallQtViewRasterizer();
  const std::filesystem::path file = export_to("with.pdf");
  EXPECT_EQ(Images(file), 2);
  std::string errors;
  const Raster page = Render(Renderer::Poppler, file, 96, &errors);
  ASSERT_GT(page.width, 0) << errors;
  // The HTML memo's text stands in its first line, its tags read as HTML:
  // "Fett und normal" ends where the plain memo below, which shows its
  // tags as text and is no picture, still has text.
  EXPECT_GT(Ink(page, 40, 40, 260, 80), 200);
  EXPECT_EQ(Ink(page, 260, 40, 440, 100), 0);
  EXPECT_GT(Ink(page, 260, 140, 440, 180), 50);
  // The gauge is its green box.
  const Raster::Pixel middle = page.At(550, 90);
  EXPECT_LE(Raster::Distance(middle, {0, 160, 0}), 12) << middle;
  InstallViewRasterizer(before);
}

}  // namespace
}  // namespace zetpdf
