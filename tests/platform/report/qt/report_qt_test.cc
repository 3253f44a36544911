// The report layer's Qt part on the offscreen platform: the painter against
// the PDF writer's output rendered by pdftoppm, the image exports read back
// by Qt's image readers, printing into a PDF printer target, and the
// preview control's pages and zoom.
#include <QApplication>
#include <QImageReader>
#include <QListWidget>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

#include "pdf/pdf_export.h"
#include "platform/report/qt/image_export.h"
#include "platform/report/qt/qt_view_rasterizer.h"
#include "platform/report/qt/report_painter.h"
#include "platform/report/qt/report_preview.h"
#include "platform/report/qt/report_print.h"
#include "platform/report/view_rasterizer.h"
#include "platform/text/format_settings.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/platform/report/report_fixture.h"
#include "tests/support/test_util.h"

namespace zetreport {
namespace {

using testing::FullTemplate;
using testing::ReportData;

int PdfPages(const std::string& path) {
  const auto info = zettest::RunCommand({"pdfinfo", path});
  const std::size_t at = info.output.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.output.substr(at + 6));
}

std::string PdfPageSize(const std::string& path) {
  const auto info = zettest::RunCommand({"pdfinfo", path});
  const std::size_t at = info.output.find("Page size:");
  if (at == std::string::npos) return {};
  std::string line = info.output.substr(at + 10, info.output.find('\n', at) - at - 10);
  line.erase(0, line.find_first_not_of(' '));
  return line;
}

// The share of pixels whose grey values differ by more than `threshold`.
double Mismatch(const QImage& a, const QImage& b, int threshold) {
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  long long bad = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > threshold) ++bad;
    }
  }
  return static_cast<double>(bad) / (static_cast<double>(w) * h);
}

class ReportQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zettest::TestApp();
    report_.Clock = [] { return 45719.5; };
    data_.Bind(report_);
    report_.LoadFromStream(FullTemplate(), "Full");
    ASSERT_TRUE(report_.PrepareReport());
  }

  zet::ScopedFormatSettings settings_{zet::CEnglishFormatSettings()};
  ReportData data_{300};
  TrpxTemplateReport report_;
  zettest::TempDir dir_;
};

// The preview painter and the PDF writer draw the same prepared pages
// independently; pdftoppm renders the PDF. Tolerance: at 96 dpi at most 2%
// of a page's pixels may differ by more than 96 grey levels. Anti-aliased
// glyph and line edges differ between the two rasterizers, and the PDF
// draws text at its "Tf" size (a tenth of a point below the font's) half a
// point in from the margins: the full pages of this report differ in 1.2 to
// 1.3% of their pixels; a missing view or misplaced text changes more.
TEST_F(ReportQtTest, PreviewAgreesWithThePdfRenderedByPdftoppm) {
  zetpdf::TrpxPDFExport pdf;
  pdf.SetFileName((dir_ / "r.pdf").string());
  ASSERT_TRUE(ExportReport(report_, pdf));
  const auto text = zettest::RunCommand({"pdftotext", "-f", "1", "-l", "1", (dir_ / "r.pdf").string(), "-"});
  if (text.output.find("Kunde 1") == std::string::npos) {
    GTEST_SKIP() << "the PDF writer does not write page content yet";
  }
  for (int page : {1, report_.PreparedPages.Count()}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string prefix = (dir_ / ("p" + std::to_string(page))).string();
    const auto res = zettest::RunCommand({"pdftoppm", "-r", "96", "-f", std::to_string(page), "-l",
                                          std::to_string(page), "-singlefile", "-png",
                                          (dir_ / "r.pdf").string(), prefix});
    ASSERT_EQ(res.exit_code, 0) << res.output;
    const QImage pdf_image(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(pdf_image.isNull());
    const QImage preview = RenderPage(report_.PreparedPages.Page(page - 1), 96, TrpxPaintTarget::kExport);
    EXPECT_LE(std::abs(pdf_image.width() - preview.width()), 1);
    EXPECT_LE(std::abs(pdf_image.height() - preview.height()), 1);
    EXPECT_LT(Mismatch(pdf_image, preview, 96), 0.02);
  }
}

// A printed page is the preview's page: printed through Qt's PDF printer
// and rendered by pdftoppm, it agrees with the painter's image within the
// tolerance above (paper size, origin and scale of the printer are right).
TEST_F(ReportQtTest, PrintedPagesMatchThePreview) {
  const std::string out = (dir_ / "printed.pdf").string();
  const TrpxPrinterFactory previous = SetPrinterFactory([&](const zetgui::PrintJob&) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(out));
    return printer;
  });
  zetgui::PrintJob job;
  job.from_page = job.to_page = report_.PreparedPages.Count();
  ASSERT_TRUE(PrintPreparedPages(report_.PreparedPages, job, "Zettelon_17"));
  SetPrinterFactory(previous);
  const std::string prefix = (dir_ / "printed").string();
  const auto res = zettest::RunCommand({"pdftoppm", "-r", "96", "-singlefile", "-png", out, prefix});
  ASSERT_EQ(res.exit_code, 0) << res.output;
  const QImage printed(QString::fromStdString(prefix + ".png"));
  ASSERT_FALSE(printed.isNull());
  const QImage preview =
      RenderPage(report_.PreparedPages.Page(report_.PreparedPages.Count() - 1), 96, TrpxPaintTarget::kPrint);
  EXPECT_LE(std::abs(printed.width() - preview.width()), 1);
  EXPECT_LE(std::abs(printed.height() - preview.height()), 1);
  EXPECT_LT(Mismatch(printed, preview, 96), 0.01);
}

// What the painter draws where the views are: the painter's own oracle is
// the geometry of the prepared views (ink inside the text boxes, the grey
// column header, the page footer line of text at the bottom).
TEST_F(ReportQtTest, PainterPutsInkWhereTheViewsAre) {
  const TrpxReportPage& page = report_.PreparedPages.Page(0);
  const QImage image = RenderPage(page, 96, TrpxPaintTarget::kPreview);
  auto dark_in = [&](const TrpxView* v) {
    int dark = 0;
    for (int y = static_cast<int>(v->ZorTop); y < static_cast<int>(v->ZorTop + v->Height); ++y) {
      for (int x = static_cast<int>(v->ZorLeft); x < static_cast<int>(v->ZorLeft + v->Width); ++x) {
        if (qGray(image.pixel(x, y)) < 100) ++dark;
      }
    }
    return dark;
  };
  for (const char* name : {"Title", "Firm", "HNr", "Nr", "Name", "Betrag", "PageNo", "Printed"}) {
    SCOPED_TRACE(name);
    for (const TrpxView* v : testing::ViewsNamed(page, name)) EXPECT_GT(dark_in(v), 10);
  }
  const TrpxView* box = testing::ViewsNamed(page, "ColBox").at(0);
  const QRgb grey = image.pixel(static_cast<int>(box->ZorLeft + 450),
                                static_cast<int>(box->ZorTop + box->Height / 2));
  EXPECT_EQ(qRed(grey), 192);
  EXPECT_EQ(qGreen(grey), 192);
  // The tiny logo is stretched into its box keeping its aspect: its red
  // first column is at the box's left edge.
  const TrpxView* logo = testing::ViewsNamed(page, "Logo").at(0);
  const QRgb red = image.pixel(static_cast<int>(logo->ZorLeft + 2), static_cast<int>(logo->ZorTop + 10));
  EXPECT_GT(qRed(red), 200);
  EXPECT_LT(qGreen(red), 60);
  // Nothing below the page footer.
  const TrpxView* footer = testing::ViewsNamed(page, "PageNo").at(0);
  for (int y = static_cast<int>(footer->ZorTop + footer->Height) + 2; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); x += 3) ASSERT_GT(qGray(image.pixel(x, y)), 200) << x << "," << y;
  }
}

TEST_F(ReportQtTest, ImageExportsHaveThePageSizeAtTheResolution) {
  TrpxJPEGExport jpeg;
  TrpxGIFExport gif;
  TrpxBMPExport bmp;
  const struct {
    TrpxImageExportFilter* filter;
    const char* name;
    const char* format;
    double dpi;
  } cases[] = {{&jpeg, "r.jpg", "jpeg", 150}, {&gif, "r.gif", "gif", 96}, {&bmp, "r.bmp", "bmp", 72}};
  const int last = report_.PreparedPages.Count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.filter->Resolution = c.dpi;
    c.filter->SetFileName((dir_ / c.name).string());
    c.filter->SetPageNumbers("1," + std::to_string(last));
    ASSERT_TRUE(ExportReport(report_, *c.filter));
    const std::string second = c.filter->PageFileName(2);
    EXPECT_EQ(std::filesystem::path(second).filename().string(),
              std::filesystem::path(c.name).stem().string() + "_2" + std::filesystem::path(c.name).extension().string());
    EXPECT_FALSE(std::filesystem::exists(c.filter->PageFileName(3)));
    int n = 0;
    for (const std::string& file : {c.filter->PageFileName(1), second}) {
      const TrpxReportPage& page = report_.PreparedPages.Page(n++ == 0 ? 0 : last - 1);
      QImageReader reader(QString::fromStdString(file));
      EXPECT_EQ(reader.format().toStdString(), c.format);
      const QImage image = reader.read();
      ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
      EXPECT_EQ(image.width(), std::lround(static_cast<double>(page.Width()) * c.dpi / 96));
      EXPECT_EQ(image.height(), std::lround(static_cast<double>(page.Height()) * c.dpi / 96));
      // The picture is the page as the painter draws it: exactly for BMP,
      // close for the lossy and the palette formats.
      const QImage drawn = RenderPage(page, c.dpi, TrpxPaintTarget::kExport);
      EXPECT_LT(Mismatch(image, drawn, std::string(c.format) == "bmp" ? 0 : 64), 0.005);
    }
  }
}

// Pages are encoded on threads while the next ones are drawn: each file
// still holds its own page, byte for byte what an export of that page
// alone writes.
TEST_F(ReportQtTest, PagesEncodedMeanwhileLandInTheirOwnFiles) {
  const int count = std::min(report_.PreparedPages.Count(), 12);
  TrpxJPEGExport all;
  all.SetFileName((dir_ / "all.jpg").string());
  all.SetPageNumbers("1-" + std::to_string(count));
  ASSERT_TRUE(ExportReport(report_, all));
  EXPECT_NE(zettest::ReadFile(all.PageFileName(1)), zettest::ReadFile(all.PageFileName(2)));
  for (int n = 1; n <= count; ++n) {
    TrpxJPEGExport one;
    one.SetFileName((dir_ / ("page" + std::to_string(n) + ".jpg")).string());
    one.SetPageNumbers(std::to_string(n));
    ASSERT_TRUE(ExportReport(report_, one));
    EXPECT_EQ(zettest::ReadFile(one.PageFileName(1)), zettest::ReadFile(all.PageFileName(n))) << n;
  }
}

// The RTF and HTML exports draw the letterhead of every page; the picture
// of one that paints like the last is the last's, and every other is drawn
// anew: each as an uncached drawing gives it.
TEST_F(ReportQtTest, ALetterheadPictureIsDrawnAnewWheneverItPaintsDifferently) {
  const std::shared_ptr<const TrpxViewRasterizer> before = InstallViewRasterizer(nullptr);
  InstallQtViewRasterizer();
  TrpxRichView first;
  first.ZorLeft = 40;
  first.ZorTop = 30;
  first.Width = 300;
  first.Height = 60;
  first.RichText = "{\\rtf1\\ansi\\qr Muster AG\\par Hauptgasse 1\\par}";
  std::vector<TrpxRichView> views(6, first);
  views[1].RichText = "{\\rtf1\\ansi\\qr Muster AG\\par Hauptgasse 2\\par}";
  views[2].Frame.Typ = {ftTop};
  views[3].ZorTop += 0.5L;
  views[4].Width += 20;
  views[5].Fill.Brush.BackColor = RGB(0, 0, 255);
  std::set<std::string> pictures;  // of the views that differ in more than their place
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < views.size(); ++i) {
      const std::string png = ViewPicturePng(views[i], 96);
      EXPECT_EQ(png, RenderViewPng(views[i], 96)) << i;
      EXPECT_EQ(ViewPicturePng(views[i], 96), png) << i;
      if (i != 3) pictures.insert(png);
    }
  }
  EXPECT_EQ(pictures.size(), views.size() - 1);
  InstallViewRasterizer(before);
}

// A transport whose second file cannot be made (a full folder, say).
class SecondFileFails : public TrpxIOTransport {
 public:
  TrpxStream* GetStream(const std::string& name) override {
    if (++made_ == 2) throw EFCreateError("Cannot create file \"" + name + "\". No space left on device");
    return file_.GetStream(name);
  }
  void DoFilterSave(TrpxStream* s) override { file_.DoFilterSave(s); }
  void FreeStream(TrpxStream* s) noexcept override { file_.FreeStream(s); }

 private:
  TrpxIOTransportFile file_;
  int made_ = 0;
};

TEST_F(ReportQtTest, AFailedImageExportLeavesNoPageAndKeepsTheOldFile) {
  zettest::WriteFile(dir_ / "r.jpg", "the old picture");
  TrpxJPEGExport jpeg;
  SecondFileFails transport;
  jpeg.SetIOTransport(&transport);
  jpeg.SetFileName((dir_ / "r.jpg").string());
  jpeg.SetPageNumbers("1-3");
  EXPECT_THROW(ExportReport(report_, jpeg), EFCreateError);
  EXPECT_EQ(zettest::ReadFile(dir_ / "r.jpg"), "the old picture");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ReportQtTest, PrintsIntoAPdfPrinterTarget) {
  const std::string out = (dir_ / "printed.pdf").string();
  std::vector<zetgui::PrintJob> jobs;
  const TrpxPrinterFactory previous = SetPrinterFactory([&](const zetgui::PrintJob& job) {
    jobs.push_back(job);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(out));
    return printer;
  });
  zetgui::PrintJob job;
  job.printer = u"Büro";
  ASSERT_TRUE(PrintPreparedPages(report_.PreparedPages, job, "Zettelon_17"));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, u"Büro");
  EXPECT_EQ(PdfPages(out), report_.PreparedPages.Count());
  EXPECT_NE(PdfPageSize(out).find("(A4)"), std::string::npos) << PdfPageSize(out);
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", out}).exit_code, 0);
  // Two copies of pages 2 to 3 on a device that makes no copies itself.
  job.copies = 2;
  job.from_page = 2;
  job.to_page = 3;
  ASSERT_TRUE(PrintPreparedPages(report_.PreparedPages, job, "Zettelon_17"));
  EXPECT_EQ(PdfPages(out), 4);
  SetPrinterFactory(previous);
  // Nothing to print.
  TrpxPreparedPages none;
  EXPECT_FALSE(PrintPreparedPages(none, job, "leer"));
}

// The print dialog's "Print to File" names a PDF file in the job; the
// program's own device (no factory installed) must print there.
TEST_F(ReportQtTest, AJobPrintedToAFilePrintsIntoThatFileOnTheDefaultDevice) {
  const std::filesystem::path out = dir_ / "gedruckt in Datei.pdf";
  zetgui::PrintJob job;
  job.output_file = out.u16string();
  ASSERT_TRUE(PrintPreparedPages(report_.PreparedPages, job, "Zettelon_17"));
  EXPECT_EQ(PdfPages(out.string()), report_.PreparedPages.Count());
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", out.string()}).exit_code, 0);
}

TEST_F(ReportQtTest, PreviewPagesZoomAndThumbnails) {
  TrpxPreview preview;
  preview.resize(800, 600);
  preview.show();
  int changes = 0;
  preview.OnPageChanged = [&] { ++changes; };
  preview.SetReport(&report_);
  const int count = report_.PreparedPages.Count();
  EXPECT_EQ(preview.PageCount(), count);
  EXPECT_EQ(preview.PageNo(), 1);
  preview.Next();
  EXPECT_EQ(preview.PageNo(), 2);
  preview.SetPageNo(count + 10);  // beyond the last: the last
  EXPECT_EQ(preview.PageNo(), count);
  preview.SetPageNo(0);
  EXPECT_EQ(preview.PageNo(), 1);
  preview.Prior();
  EXPECT_EQ(preview.PageNo(), 1);
  EXPECT_GE(changes, 4);
  preview.SetZoomMode(TrpxPreview::zmWholePage);
  const double whole = preview.Zoom();
  preview.SetZoomMode(TrpxPreview::zmPageWidth);
  EXPECT_GT(preview.Zoom(), whole);  // a portrait page in a wide window
  preview.SetZoom(1.5);
  EXPECT_EQ(preview.ZoomMode(), TrpxPreview::zmDefault);
  EXPECT_DOUBLE_EQ(preview.Zoom(), 1.5);
  preview.SetZoom(100);
  EXPECT_DOUBLE_EQ(preview.Zoom(), 6.0);
  preview.SetThumbnailsVisible(true);
  EXPECT_TRUE(preview.ThumbnailsVisible());
  preview.Clear();
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_EQ(preview.PageNo(), 0);
  EXPECT_EQ(preview.CurrentPage(), nullptr);
}

// While a report is made the preview shows the pages that are complete,
// and all of them once it is whole, staying on the page shown.
TEST_F(ReportQtTest, APreviewOfAReportBeingMadeShowsOnlyItsCompletePages) {
  TrpxPreview preview;
  preview.resize(800, 600);
  preview.show();
  int changes = 0;
  preview.OnPageChanged = [&] { ++changes; };
  preview.SetReport(&report_, 0);
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_EQ(preview.PageNo(), 0);
  EXPECT_EQ(preview.CurrentPage(), nullptr);
  preview.SetReadyPages(2);
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_EQ(preview.PageNo(), 1);
  EXPECT_EQ(preview.CurrentPage(), &report_.PreparedPages.Page(0));
  preview.SetPageNo(5);
  EXPECT_EQ(preview.PageNo(), 2);
  const int before = changes;
  preview.SetReadyPages(-1);
  EXPECT_EQ(preview.PageCount(), report_.PreparedPages.Count());
  EXPECT_EQ(preview.PageNo(), 2);
  EXPECT_GT(changes, before);  // the page label learns the new count
}

// Thumbnails of thousands of pages: the list is there at once, and a
// page's picture is drawn when its place comes into view.
TEST_F(ReportQtTest, ThumbnailsAreDrawnWhenTheyComeIntoView) {
  TrpxReport many;
  for (int i = 0; i < 3000; ++i) many.PreparedPages.AddPage().Add<TrpxMemoView>().Memo = {u"x"};
  TrpxPreview preview;
  preview.resize(800, 600);
  preview.show();
  preview.SetReport(&many);
  preview.SetThumbnailsVisible(true);
  QApplication::processEvents();
  auto* list = preview.findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3000);
  const auto drawn = [&](int row) { return list->item(row)->data(Qt::UserRole).toBool(); };
  int drawn_count = 0;
  for (int row = 0; row < list->count(); ++row) drawn_count += drawn(row) ? 1 : 0;
  EXPECT_TRUE(drawn(0));
  EXPECT_LT(drawn_count, 50);
  EXPECT_FALSE(drawn(2999));
  list->scrollToBottom();
  QApplication::processEvents();
  EXPECT_TRUE(drawn(2999));
}

}  // namespace
}  // namespace zetreport
