// The Qt providers of the file dialog and clipboard seams: QFileDialog
// (Qt's own widget dialog, so it behaves alike on every desktop and under
// the offscreen platform) and the application's QClipboard.
#pragma once

#include <QStringList>

#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"

namespace zetgui {

class QtFileDialogSeam : public FileDialogSeam {
 public:
  FileDialogResult Execute(const FileDialogRequest& request) override;
};

class QtClipboardSeam : public ClipboardSeam {
 public:
  std::u16string GetText() override;
  void SetText(std::u16string_view text) override;
};

// A class library filter text as Qt's name filters: "Text (*.txt)|*.txt"
// becomes "Text (*.txt) (*.txt)" (Qt reads the patterns from the last
// parentheses), patterns separated by blanks.
QStringList QtNameFilters(std::u16string_view filter);

}  // namespace zetgui
