// The Qt providers of the file dialog, print and clipboard seams: QFileDialog
// for the open and save dialogs; QPrintDialog, a printer choice and
// QPrinterInfo for printing; the application's QClipboard.
// Dialogs are modal and owned by the active window; they must be shown on
// the GUI thread with a QApplication running. The program's start-up
// installs them with the others (app/desktop_services.h).
#pragma once

#include <QStringList>

#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/print_seam.h"

namespace zetgui {

class QtFileDialogSeam : public FileDialogSeam {
 public:
  SaveDialogResult SaveDialog(const SaveDialogRequest& request) override;
  FileDialogResult OpenDialog(const OpenDialogRequest& request) override;
};

class QtPrintSeam : public PrintSeam {
 public:
  bool PrintDialog(PrintJob& job, int page_count) override;
  bool PrinterSetupDialog(std::u16string& printer) override;
  std::u16string SelectedPrinter() override;
};

class QtClipboardSeam : public ClipboardSeam {
 public:
  std::u16string GetText() override;
  void SetText(std::u16string_view text) override;
};

// The Qt name filters of a class-library filter text, in order: a
// description that names its patterns keeps them once ("Text (*.txt)|*.txt"
// stays "Text (*.txt)", "HTML (*.htm,*.html)|*.htm;*.html" becomes
// "HTML (*.htm *.html)"); any other gets them appended ("Backup|*.cds;*.tab"
// becomes "Backup (*.cds *.tab)").
QStringList QtNameFilters(std::u16string_view filter);

}  // namespace zetgui
