/*
 * Shows Qt's modal file and print dialogs and a small printer chooser, and reads and writes the
 * clipboard, for callers that use UTF-16 strings and plain request structures. Each dialog is
 * filled from the request, run, and read back only after it was accepted, so a cancelled print or
 * printer dialog leaves the caller's job or name as it was. Both file dialogs share one filter
 * conversion, whose list order ties Qt's filter texts to the caller's filter numbers, which start
 * at 1.
 */
#include "platform/gui/qt/qt_dialog_seams.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

namespace {

// A modal dialog comes first, so that a new dialog opened from it stacks above it. The result is
// null when the application has no active window, and the dialog then opens without a parent.
QWidget* Owner() {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  return owner;
}

}  // namespace

QStringList QtNameFilters(std::u16string_view filter) {
  const QStringList parts = ToQString(filter).split(QChar(u'|'));
  const QRegularExpression separators(QStringLiteral("[;, ]+"));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QStringList patterns = parts[i + 1].split(separators, Qt::SkipEmptyParts);
    const QString group = QStringLiteral("(") + patterns.join(QChar(u' ')) + QStringLiteral(")");
    // Qt reads a filter's patterns from its last parenthesised group,
    // separated by blanks. A description that names the patterns already
    // keeps them there (once, in Qt's form); any other gets them appended.
    const qsizetype open = description.lastIndexOf(QChar(u'('));
    if (description.endsWith(QChar(u')')) && open >= 0) {
      QStringList named = description.mid(open + 1, description.size() - open - 2).split(separators, Qt::SkipEmptyParts);
      QStringList wanted = patterns;
      // Sorting makes the order of the patterns irrelevant: "Text (*.csv, *.txt)" with
      // "*.txt;*.csv" counts as named already and becomes "Text (*.txt *.csv)". "Text (old)" with
      // "*.txt" does not match and becomes "Text (old) (*.txt)".
      named.sort();
      wanted.sort();
      if (!wanted.isEmpty() && named == wanted) {
        filters << description.left(open) + group;
        continue;
      }
    }
    filters << description + QStringLiteral(" ") + group;
  }
  return filters;
}

SaveDialogResult QtFileDialogSeam::SaveDialog(const SaveDialogRequest& request) {
  QFileDialog dialog(Owner(), ToQString(request.title), ToQString(request.initial_dir));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwrite_prompt);
  const QStringList filters = QtNameFilters(request.filter);
  dialog.setNameFilters(filters);
  // The number counts from 1; one outside the list leaves the dialog's own choice of filter.
  if (request.filter_index >= 1 && request.filter_index <= filters.size()) {
    dialog.selectNameFilter(filters[request.filter_index - 1]);
  }
  if (!request.file_name.empty()) dialog.selectFile(ToQString(request.file_name));
  SaveDialogResult result;
  result.filter_index = request.filter_index;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.accepted = true;
  result.file_name = FromQString(dialog.selectedFiles().front());
  // indexOf gives -1 for a filter text that is not in the list, which becomes 0 here; the
  // requested number is then returned instead.
  result.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (result.filter_index < 1) result.filter_index = request.filter_index;
  return result;
}

FileDialogResult QtFileDialogSeam::OpenDialog(const OpenDialogRequest& request) {
  QFileDialog dialog(Owner(), ToQString(request.title), ToQString(request.initial_dir));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = QtNameFilters(request.filter);
  dialog.setNameFilters(filters);
  if (request.filter_index >= 1 && request.filter_index <= filters.size()) {
    dialog.selectNameFilter(filters[request.filter_index - 1]);
  }
  if (!request.file_name.empty()) dialog.selectFile(ToQString(request.file_name));
  FileDialogResult result;
  result.filter_index = request.filter_index;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.accepted = true;
  result.file_name = FromQString(dialog.selectedFiles().front());
  result.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (result.filter_index < 1) result.filter_index = request.filter_index;
  return result;
}

bool QtPrintSeam::PrintDialog(PrintJob& job, int page_count) {
  // Declared before the dialog, which keeps a pointer to it and so must be destroyed first.
  QPrinter printer(QPrinter::HighResolution);
  if (!job.printer.empty()) printer.setPrinterName(ToQString(job.printer));
  if (!job.output_file.empty()) printer.setOutputFileName(ToQString(job.output_file));
  printer.setCopyCount(job.copies < 1 ? 1 : job.copies);
  // 0 and 0 set no page limit in QPrinter, so the dialog starts with the whole document.
  printer.setFromTo(0, 0);
  QPrintDialog dialog(&printer, Owner());
  dialog.setMinMax(1, page_count < 1 ? 1 : page_count);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return false;
  job.printer = FromQString(printer.printerName());
  // "Print to File": the dialog set the PDF file on its printer, which the
  // job's own device must learn from the job.
  job.output_file = printer.outputFormat() == QPrinter::PdfFormat ? FromQString(printer.outputFileName())
                                                                   : std::u16string();
  job.copies = printer.copyCount();
  // Choosing pages 3 to 5 stores 3 and 5; a choice other than a page range stores 0 and 0, which
  // also clears a range the job held before.
  if (printer.printRange() == QPrinter::PageRange) {
    job.from_page = printer.fromPage();
    job.to_page = printer.toPage();
  } else {
    job.from_page = job.to_page = 0;
  }
  return true;
}

bool QtPrintSeam::PrinterSetupDialog(std::u16string& printer) {
  // The set-up dialog chooses the printer the program prints on.
  QDialog dialog(Owner());
  dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Drucker:"), &dialog));
  auto* choice = new QComboBox(&dialog);
  choice->addItems(QPrinterInfo::availablePrinterNames());
  // An empty name preselects the system's default printer. A name that is not installed is not
  // found, and the box stays on its first entry.
  const int current = choice->findText(ToQString(printer.empty() ? SelectedPrinter() : printer));
  if (current >= 0) choice->setCurrentIndex(current);
  layout->addWidget(choice);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Without installed printers the box has no current entry, so even OK returns false and the name
  // stays unchanged.
  if (dialog.exec() != QDialog::Accepted || choice->currentIndex() < 0) return false;
  printer = FromQString(choice->currentText());
  return true;
}

// Gives an empty string when the clipboard holds no text.
std::u16string QtClipboardSeam::GetText() { return FromQString(QGuiApplication::clipboard()->text()); }

void QtClipboardSeam::SetText(std::u16string_view text) { QGuiApplication::clipboard()->setText(ToQString(text)); }

std::u16string QtPrintSeam::SelectedPrinter() {
  return FromQString(QPrinterInfo::defaultPrinterName());
}

}  // namespace zetgui
