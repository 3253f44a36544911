// Printing prepared report pages through Qt Print Support.
//
// A print job (platform/gui/print_seam.h) names the printer, the copies
// and the page range; each printed page gets the paper size and
// orientation of its report page and is drawn edge to edge (the views'
// positions already hold the margins) with the painter of
// report_painter.h. When the device cannot make copies itself, the pages
// are sent as often as copies are asked for.
//
// The device a job prints on comes from the printer factory: by default a
// high-resolution QPrinter for the job's printer, or for its PDF file when
// the print dialog sent it to one; tests install a factory that prints into
// a PDF file of their own.
#pragma once

#include <QPrinter>

#include <functional>
#include <memory>

#include "platform/gui/print_seam.h"
#include "platform/report/report_page.h"

namespace zetreport {

using TrpxPrinterFactory = std::function<std::unique_ptr<QPrinter>(const zetgui::PrintJob& job)>;

// Installs a factory (an empty one restores the default); returns the
// previous one.
TrpxPrinterFactory SetPrinterFactory(TrpxPrinterFactory factory);

// The device for a job, from the installed factory (the letterhead editor
// prints its text on it too); null when the factory makes none.
std::unique_ptr<QPrinter> MakePrinter(const zetgui::PrintJob& job);

// Prints the job's pages of `pages` as the document `title`. False when
// there is nothing to print or the printer cannot be opened.
bool PrintPreparedPages(const TrpxPreparedPages& pages, const zetgui::PrintJob& job, const QString& title);

}  // namespace zetreport
