#include "platform/gui/print_seam.h"

namespace zetgui {

namespace {

// Without windows nobody is asked: dialogs count as cancelled, and there is
// no selected printer.
class HeadlessPrintSeam : public PrintSeam {
 public:
  bool PrintDialog(PrintJob&, int) override { return false; }
  bool PrinterSetupDialog(std::u16string&) override { return false; }
  std::u16string SelectedPrinter() override { return {}; }
};

}  // namespace

std::shared_ptr<PrintSeam> PrintSeam::MakeHeadless() { return std::make_shared<HeadlessPrintSeam>(); }

}  // namespace zetgui
