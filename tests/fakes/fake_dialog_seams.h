// Scriptable providers of the file dialog and print seams for tests: they
// record every request and answer from a queue the test fills (an empty
// queue answers as a cancelled dialog).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/print_seam.h"

namespace zetgui {

class FakeFileDialogSeam : public FileDialogSeam {
 public:
  // The next save dialog is confirmed with this name and filter index.
  void AnswerSave(std::u16string file_name, int filter_index);
  // The next save dialog is cancelled.
  void CancelSave();

  std::vector<SaveDialogRequest> requests() const;
  SaveDialogResult SaveDialog(const SaveDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::deque<SaveDialogResult> answers_;
  std::vector<SaveDialogRequest> requests_;
};

class FakePrintSeam : public PrintSeam {
 public:
  // The printer SelectedPrinter answers.
  void SetSelectedPrinter(std::u16string name);
  // The next print dialog prints with this job; without an answer it is
  // cancelled.
  void AnswerPrint(PrintJob job);
  // The next set-up dialog chooses this printer.
  void AnswerSetup(std::u16string printer);

  int print_dialogs() const;
  int setup_dialogs() const;
  // The page counts the print dialogs were shown for.
  std::vector<int> dialog_page_counts() const;

  bool PrintDialog(PrintJob& job, int page_count) override;
  bool PrinterSetupDialog(std::u16string& printer) override;
  std::u16string SelectedPrinter() override;

 private:
  mutable std::mutex mutex_;
  std::u16string selected_;
  std::deque<PrintJob> print_answers_;
  std::deque<std::u16string> setup_answers_;
  std::vector<int> page_counts_;
  int setup_dialogs_ = 0;
};

}  // namespace zetgui
