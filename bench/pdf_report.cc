// bench-libs: zetpdf Qt6::Gui
// A 100-page report (text, a logo picture and a frame on every page) as the
// PDF writer exports it, beside the same pages drawn by Qt's QPdfWriter.
// bench/pdf_report_compare.py adds cairo (through python3-cairo) and prints
// the ratios of time and file size.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "pdf/pdf_export.h"
#include "pdf/picture_codecs.h"
#include "platform/report/export_filter.h"

namespace {

using namespace zetreport;

// Both benchmarks loop over these two counts and multiply their item count by kPages, so a change
// here keeps the two documents alike and the rates comparable.
constexpr int kPages = 100;
constexpr int kLines = 25;

// The logo: a red disc fading out at its rim, on nothing (200 x 100, alpha),
// as PNG (written by Qt).
std::string LogoPng() {
  QImage image(200, 100, QImage::Format_ARGB32);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const int dx = x - 100, dy = y - 50, d = dx * dx + dy * dy;
      // d is the squared distance from the centre, so no root is needed. Up to radius 40 (d below
      // 1600) the disc is opaque, and from radius 50 (d 2500) on it is clear. Between them alpha
      // falls evenly in d: 1600 gives 255, 2050 gives 127.
      const int a = d < 1600 ? 255 : (d < 2500 ? 255 * (2500 - d) / 900 : 0);
      image.setPixel(x, y, qRgba(200, 30, 90 + x / 4, a));
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

std::u16string Line(int page, int line) {
  const std::string s = "Zettelon Nr. " + std::to_string(1000 + page) + ", Zeile " + std::to_string(line) +
                        ": Betrag erhalten von M\xC3\xBCller & S\xC3\xB6hne";
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Turns the two-byte UTF-8 sequences led by C3 into one UTF-16 unit: C3 BC becomes C0 + 3C =
    // FC. Every other byte is taken as a character of its own, so the text above may hold only
    // ASCII and C3 sequences.
    if (c == 0xC3) {
      out.push_back(static_cast<char16_t>(0xC0 + (static_cast<unsigned char>(s[++i]) & 0x3F)));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void BM_ZettelonReport(benchmark::State& state) {
  TrpxReport report;
  const std::string logo = LogoPng();
  // The pages are built once, before the timed loop, so a run measures the export alone.
  for (int p = 0; p < kPages; ++p) {
    TrpxReportPage& page = report.PreparedPages.AddPage();
    auto& frame = page.Add<TrpxShapeView>();
    frame.ZorLeft = 40;
    frame.ZorTop = 40;
    frame.Width = 714;
    frame.Height = 1040;
    auto& picture = page.Add<TrpxPictureView>();
    picture.ZorLeft = 560;
    picture.ZorTop = 60;
    picture.Width = 150;
    picture.Height = 75;
    picture.Picture.Kind = gkPng;
    picture.Picture.Data = logo;
    picture.Picture.PngTransparency = ptmPartial;
    picture.Transparent = true;
    for (int i = 0; i < kLines; ++i) {
      auto& memo = page.Add<TrpxMemoView>();
      memo.ZorLeft = 60;
      // Tops run from 160 to 880 in steps of 30. The last memo ends at 904, well inside the frame,
      // whose lower edge is at 1080.
      memo.ZorTop = 160 + 30 * i;
      memo.Width = 650;
      memo.Height = 24;
      memo.Memo = {Line(p, i)};
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Stream and exporter are new in each run, so bytes is the size of one whole document and not
    // a sum over the runs.
    TrpxMemoryStream out;
    zetpdf::TrpxPDFExport pdf;
    pdf.SetStream(&out);
    pdf.SetEmbeddedFonts(true);
    pdf.SetTransparency(true);
    ExportReport(report, pdf);
    bytes = out.Bytes().size();
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ZettelonReport)->Unit(benchmark::kMillisecond);

void BM_QtPdfWriterReport(benchmark::State& state) {
  // Made on the first call and never deleted. argc and argv are static because Qt keeps referring
  // to them for as long as the application object lives.
  static QGuiApplication* app = [] {
    // The 0 leaves a platform already set in the environment as it is.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  const std::string png = LogoPng();
  // Decoded once, outside the timing: the painter gets a finished image, whereas the report's
  // picture holds the PNG bytes.
  const QImage logo = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(96);  // one unit per report pixel
    QPainter painter(&writer);
    QFont font("Arial");
    font.setPointSizeF(10);
    painter.setFont(font);
    for (int p = 0; p < kPages; ++p) {
      // The writer begins with a page already open, so a call for page 0 would leave a blank sheet
      // in front.
      if (p > 0) writer.newPage();
      painter.setPen(QPen(Qt::black, 1));
      painter.drawRect(QRectF(40, 40, 714, 1040));
      painter.drawImage(QRectF(560, 60, 150, 75), logo);
      for (int i = 0; i < kLines; ++i) {
        // drawText places the baseline, not the top edge, hence the 15 added to the memo's top.
        painter.drawText(QPointF(62, 160 + 30 * i + 15), QString::fromStdU16String(Line(p, i)));
      }
    }
    // Ending the painter completes the PDF in the buffer, so the size is read only after it.
    painter.end();
    bytes = static_cast<std::size_t>(buffer.size());
    benchmark::DoNotOptimize(buffer.data().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_QtPdfWriterReport)->Unit(benchmark::kMillisecond);

}  // namespace
