// The print seam: the print dialog, the printer set-up dialog and the
// system's currently selected printer (see seam.h for the family).
//
// A print job names the printer, the copies and the pages; the dialogs fill
// it in from the user's choice. A print dialog may also send the job into a
// PDF file instead of a printer ("Print to File"); the job then names that
// file, and whatever prints the job writes it there. Which device a job
// really prints on is the Qt side's business (platform/report/qt); this
// interface only asks.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/seam.h"

namespace zetgui {

struct PrintJob {
  std::u16string printer;  // empty: the system's selected printer
  int copies = 1;
  int from_page = 0;       // 1-based; 0 for both: every page
  int to_page = 0;
  std::u16string output_file;  // non-empty: print into this PDF file, not on `printer`
};

class PrintSeam {
 public:
  virtual ~PrintSeam() = default;
  // The print dialog for a document of `page_count` pages, starting from
  // `job`; true and the changed job when the user prints.
  virtual bool PrintDialog(PrintJob& job, int page_count) = 0;
  // The printer set-up dialog; true when the user chose (`printer` changed).
  virtual bool PrinterSetupDialog(std::u16string& printer) = 0;
  // The system's currently selected printer; empty when there is none.
  virtual std::u16string SelectedPrinter() = 0;

  static std::shared_ptr<PrintSeam> MakeHeadless();
};

inline std::shared_ptr<PrintSeam> Printing() { return Installed<PrintSeam>::Get(); }

}  // namespace zetgui
