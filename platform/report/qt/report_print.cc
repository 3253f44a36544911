/*
 * Carries a print job from its page range to finished sheets. PrintPreparedPages settles the
 * range, takes a device from MakePrinter and draws page after page on it, setting each page's
 * layout before its sheet begins. MakePrinter asks the installed factory, or DefaultPrinter when
 * there is none. The factory is shared by the whole process, and one mutex guards its exchange and
 * its copying.
 */
#include "platform/report/qt/report_print.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

#include <algorithm>
#include <mutex>

#include "platform/gui/qt/qt_text.h"
#include "platform/report/qt/report_painter.h"

namespace zetreport {

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}
TrpxPrinterFactory& Factory() {
  static TrpxPrinterFactory factory;
  return factory;
}

std::unique_ptr<QPrinter> DefaultPrinter(const zetgui::PrintJob& job) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!job.printer.empty()) printer->setPrinterName(zetgui::ToQString(job.printer));
  if (!job.output_file.empty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(zetgui::ToQString(job.output_file));
  }
  return printer;
}

QPageLayout LayoutOf(const TrpxReportPage& page) {
  const double w = static_cast<double>(page.PaperWidth), h = static_cast<double>(page.PaperHeight);
  // QPageSize wants the upright size and the orientation turns it, so the shorter side goes first:
  // paper of 297 by 210 becomes 210 by 297, landscape.
  const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                       QPageSize::FuzzyMatch);
  return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

TrpxPrinterFactory SetPrinterFactory(TrpxPrinterFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  TrpxPrinterFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

std::unique_ptr<QPrinter> MakePrinter(const zetgui::PrintJob& job) {
  TrpxPrinterFactory factory;
  {
    // Only the copy is made under the lock. The factory runs after it is released, so it may
    // itself call SetPrinterFactory without a deadlock.
    std::lock_guard<std::mutex> lock(FactoryMutex());
    factory = Factory();
  }
  return factory ? factory(job) : DefaultPrinter(job);
}

bool PrintPreparedPages(const TrpxPreparedPages& pages, const zetgui::PrintJob& job, const QString& title) {
  if (pages.Count() == 0) return false;
  int from = job.from_page, to = job.to_page;
  if (from <= 0 && to <= 0) {
    from = 1;
    to = pages.Count();
  }
  from = std::clamp(from, 1, pages.Count());
  // With 10 pages, 3 to 0 prints 3 to 10, 8 to 20 prints 8 to 10, and 5 to 2 prints page 5 alone.
  to = std::clamp(to <= 0 ? pages.Count() : to, from, pages.Count());
  std::unique_ptr<QPrinter> printer = MakePrinter(job);
  if (!printer) return false;
  const int copies = std::max(1, job.copies);
  printer->setDocName(title);
  printer->setFullPage(true);
  printer->setCopyCount(copies);
  const int rounds = printer->supportsMultipleCopies() ? 1 : copies;
  // The first sheet starts with begin, not newPage, so its layout has to be set before that.
  printer->setPageLayout(LayoutOf(pages.Page(from - 1)));
  QPainter painter;
  if (!painter.begin(printer.get())) return false;
  bool first = true;
  for (int round = 0; round < rounds; ++round) {
    for (int n = from; n <= to; ++n) {
      const TrpxReportPage& page = pages.Page(n - 1);
      if (!first) {
        printer->setPageLayout(LayoutOf(page));
        printer->newPage();
      }
      first = false;
      painter.save();
      // Report pixels are 1/96 inch, so a 1200 dpi device scales by 12.5. The save and restore
      // around it keep the scale from multiplying page by page.
      const double scale = printer->resolution() / 96.0;
      painter.scale(scale, scale);
      PaintPage(painter, page, TrpxPaintTarget::kPrint);
      painter.restore();
    }
  }
  return painter.end();
}

}  // namespace zetreport
