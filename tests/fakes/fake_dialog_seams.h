// Scriptable file dialog and clipboard providers for tests: the file dialog
// answers from a queue (a request that finds it empty counts as cancelled)
// and records every request; the clipboard is a text the test can read and
// preset.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"

namespace zetgui {

class FakeFileDialogSeam : public FileDialogSeam {
 public:
  // Queues the choice of `file` (filter entry `filter_index`, from 1).
  void Choose(std::u16string file, int filter_index = 1);
  void Cancel();

  std::vector<FileDialogRequest> requests() const;
  size_t pending() const;

  FileDialogResult Execute(const FileDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::deque<FileDialogResult> answers_;
  std::vector<FileDialogRequest> requests_;
};

class FakeClipboardSeam : public ClipboardSeam {
 public:
  std::u16string GetText() override;
  void SetText(std::u16string_view text) override;

 private:
  std::mutex mutex_;
  std::u16string text_;
};

}  // namespace zetgui
