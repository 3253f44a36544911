// The page with a view of every kind: the PDF as poppler (pdftoppm) and
// MuPDF (mutool draw) render it, beside the same page drawn by QPainter
// from the views themselves. The two drawings are made independently; they
// must agree within the tolerance below.
//
// Tolerance: both images are blurred over 3 x 3 pixels first (renderers
// put anti-aliased edges, thin lines and glyphs half a pixel apart); then a
// pixel agrees when the other image has, within one pixel of it, a pixel
// whose colour components all differ by at most 64. Within each view's
// box (grown by 4 pixels) at most 3% of the pixels may disagree, 8% in a
// view with text (two text layouts place lines and glyphs apart by a pixel
// or two), and at most 1% over the whole page. poppler and MuPDF must agree
// with each other within 0.5% of the page.
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf/pdf_export.h"
#include "platform/report/qt/report_painter.h"
#include "tests/pdf/qt/qt_page_painter.h"
#include "tests/pdf/support/every_view_page.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

void EnsureApp() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "zettest";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

Raster FromQImage(const QImage& image) {
  Raster r;
  r.width = image.width();
  r.height = image.height();
  r.rgb.reserve(static_cast<std::size_t>(r.width) * r.height * 3);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const QRgb c = image.pixel(x, y);
      r.rgb.insert(r.rgb.end(), {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                 static_cast<std::uint8_t>(qBlue(c))});
    }
  }
  return r;
}

// The raster with every pixel the mean of its 3 x 3 neighbourhood: lines and
// glyph edges that two renderers put half a pixel apart look alike.
Raster Blurred(const Raster& r) {
  Raster out = r;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const Raster::Pixel p = r.At(x + dx, y + dy);
          if (p.r < 0) continue;
          sum[0] += p.r;
          sum[1] += p.g;
          sum[2] += p.b;
          ++n;
        }
      }
      std::uint8_t* px = &out.rgb[(static_cast<std::size_t>(y) * r.width + x) * 3];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return out;
}

// Whether pixel (x, y) of `a` has a match within one pixel in `b`.
bool Agrees(const Raster& a, const Raster& b, int x, int y) {
  const Raster::Pixel p = a.At(x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const Raster::Pixel q = b.At(x + dx, y + dy);
      if (q.r >= 0 && Raster::Distance(p, q) <= 64) return true;
    }
  }
  return false;
}

// The share of pixels in the box that disagree either way.
double Disagreement(const Raster& a, const Raster& b, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min({x1, a.width, b.width});
  y1 = std::min({y1, a.height, b.height});
  long bad = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      ++all;
      if (!Agrees(a, b, x, y) || !Agrees(b, a, x, y)) ++bad;
    }
  }
  return all == 0 ? 0 : static_cast<double>(bad) / all;
}

TEST(PdfPageRendering, PdfMatchesTheQtDrawingOfThePage) {
  EnsureApp();
  TrpxReport report;
  const EveryViewPage every = AddEveryViewPage(report);
  QtStandIns stand_ins;
  stand_ins.metafile_picture = QImage::fromData(
      reinterpret_cast<const uchar*>(every.metafile_picture_png.data()),
      static_cast<int>(every.metafile_picture_png.size()));
  stand_ins.letterhead = every.letterhead;
  const TrpxReportPage& page = report.PreparedPages.Page(0);
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetTransparency(true);
  pdf.SetBackground(true);
  zettest::TempDir dir;
  const std::filesystem::path file = dir / "every.pdf";
  pdf.SetFileName(file.string());
  ASSERT_TRUE(ExportReport(report, pdf));

  const Raster qt = Blurred(FromQImage(PaintPageWithQt(page, true, stand_ins)));
  std::string errors;
  const Raster poppler = Blurred(Render(Renderer::Poppler, file, 96, &errors));
  ASSERT_GT(poppler.width, 0) << errors;
  const Raster mupdf = Blurred(Render(Renderer::MuPdf, file, 96, &errors));
  ASSERT_GT(mupdf.width, 0) << errors;
  ASSERT_EQ(poppler.width, qt.width);
  ASSERT_EQ(poppler.height, qt.height);
  if (const char* keep = std::getenv("ZET_KEEP_RENDERINGS")) {
    // For a look at the three images: the folder to put them in.
    PaintPageWithQt(page, true, stand_ins).save(QString::fromStdString(std::string(keep) + "/qt.png"));
    std::filesystem::copy_file(file, std::filesystem::path(keep) / "every.pdf",
                               std::filesystem::copy_options::overwrite_existing);
  }

  if (const char* keep = std::getenv("ZET_KEEP_RENDERINGS")) {
    // Where poppler and the Qt drawing disagree, in red over the drawing.
    QImage diff = PaintPageWithQt(page, true, stand_ins);
    for (int y = 0; y < qt.height; ++y) {
      for (int x = 0; x < qt.width; ++x) {
        if (!Agrees(poppler, qt, x, y) || !Agrees(qt, poppler, x, y)) diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
    diff.save(QString::fromStdString(std::string(keep) + "/diff.png"));
  }
  EXPECT_LE(Disagreement(poppler, mupdf, 0, 0, poppler.width, poppler.height), 0.005);
  for (const Raster* pdf_image : {&poppler, &mupdf}) {
    SCOPED_TRACE(pdf_image == &poppler ? "poppler" : "MuPDF");
    const double page_share = Disagreement(*pdf_image, qt, 0, 0, qt.width, qt.height);
    EXPECT_LE(page_share, 0.01);
    for (const auto& obj : page.Objects()) {
      const auto* view = dynamic_cast<const TrpxView*>(obj.get());
      const TrpxRect b = view->Bounds();
      const bool text = dynamic_cast<const TrpxCustomMemoView*>(view) != nullptr ||
                        dynamic_cast<const TrpxRichView*>(view) != nullptr;
      const double share = Disagreement(*pdf_image, qt, static_cast<int>(b.Left) - 4, static_cast<int>(b.Top) - 4,
                                        static_cast<int>(b.Right) + 5, static_cast<int>(b.Bottom) + 5);
      EXPECT_LE(share, text ? 0.08 : 0.03)
          << view->ClassName() << " at " << static_cast<double>(b.Left) << "," << static_cast<double>(b.Top);
      if (std::getenv("ZET_SHOW_SHARES")) {
        std::printf("%-20s %4.0f,%4.0f %.4f\n", view->ClassName().c_str(), static_cast<double>(b.Left),
                    static_cast<double>(b.Top), share);
      }
    }
    if (std::getenv("ZET_SHOW_SHARES")) std::printf("page %.4f\n", page_share);
  }
}

// The same page against the report layer's own painter (the preview's,
// the printer's and the image exports'), with the tolerance above. Its
// metafile pictures are not drawn by that painter: their views are left out.
TEST(PdfPageRendering, PdfMatchesThePreviewPainter) {
  EnsureApp();
  TrpxReport report;
  AddEveryViewPage(report);
  const TrpxReportPage& page = report.PreparedPages.Page(0);
  TrpxPDFExport pdf;
  pdf.SetEmbeddedFonts(true);
  pdf.SetTransparency(true);
  pdf.SetBackground(true);
  zettest::TempDir dir;
  const std::filesystem::path file = dir / "every.pdf";
  pdf.SetFileName(file.string());
  ASSERT_TRUE(ExportReport(report, pdf));
  const QImage painted = zetreport::RenderPage(page, 96, zetreport::TrpxPaintTarget::kExport);
  if (const char* keep = std::getenv("ZET_KEEP_RENDERINGS")) {
    painted.save(QString::fromStdString(std::string(keep) + "/preview.png"));
  }
  const Raster preview = Blurred(FromQImage(painted));
  std::string errors;
  const Raster poppler = Blurred(Render(Renderer::Poppler, file, 96, &errors));
  ASSERT_GT(poppler.width, 0) << errors;
  for (const auto& obj : page.Objects()) {
    const auto* view = dynamic_cast<const TrpxView*>(obj.get());
    const auto* picture = dynamic_cast<const TrpxPictureView*>(view);
    if (picture != nullptr && picture->Picture.Kind == gkMetafile) continue;
    const TrpxRect b = view->Bounds();
    const bool text = dynamic_cast<const TrpxCustomMemoView*>(view) != nullptr ||
                      dynamic_cast<const TrpxRichView*>(view) != nullptr;
    const double share = Disagreement(poppler, preview, static_cast<int>(b.Left) - 4, static_cast<int>(b.Top) - 4,
                                      static_cast<int>(b.Right) + 5, static_cast<int>(b.Bottom) + 5);
    EXPECT_LE(share, text ? 0.08 : 0.03)
        << view->ClassName() << " at " << static_cast<double>(b.Left) << "," << static_cast<double>(b.Top);
    if (std::getenv("ZET_SHOW_SHARES")) {
      std::printf("%-20s %4.0f,%4.0f %.4f\n", view->ClassName().c_str(), static_cast<double>(b.Left),
                  static_cast<double>(b.Top), share);
    }
  }
}

}  // namespace
}  // namespace zetpdf
