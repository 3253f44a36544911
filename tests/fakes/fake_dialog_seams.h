// Scriptable providers of the file dialog, print and clipboard seams for
// tests: the dialogs record every request and answer from queues the test
// fills (an empty queue answers as a cancelled dialog); the clipboard is a
// text the test can read and preset.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/print_seam.h"

namespace zetgui {

class FakeFileDialogSeam : public FileDialogSeam {
 public:
  // The next save dialog is confirmed with this name and filter index.
  void AnswerSave(std::u16string file_name, int filter_index);
  // The next save dialog is cancelled.
  void CancelSave();

  // The next open dialog chooses this file (filter entry `filter_index`).
  void AnswerOpen(std::u16string file_name, int filter_index = 1);
  // The next open dialog is cancelled.
  void CancelOpen();

  std::vector<SaveDialogRequest> requests() const;
  std::vector<OpenDialogRequest> open_requests() const;
  SaveDialogResult SaveDialog(const SaveDialogRequest& request) override;
  FileDialogResult OpenDialog(const OpenDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::deque<SaveDialogResult> answers_;
  std::vector<SaveDialogRequest> requests_;
  std::deque<FileDialogResult> open_answers_;
  std::vector<OpenDialogRequest> open_requests_;
};

class FakeClipboardSeam : public ClipboardSeam {
 public:
  std::u16string GetText() override;
  void SetText(std::u16string_view text) override;

 private:
  std::mutex mutex_;
  std::u16string text_;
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
