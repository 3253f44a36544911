// The file dialog seam: the save dialog, behind one interface (see seam.h
// for the family).
//
// A request carries what a save dialog is given: the
// filter text ("PDF Dokument (*.pdf)|*.pdf|Text (*.txt)|*.txt", pairs of a
// description and patterns separated by ";"), the 1-based index of the
// chosen filter, the proposed file name and whether an existing file is to
// be confirmed before it is overwritten. The answer is the chosen name
// (UTF-16, an absolute path) and the filter index the user ended on. The
// dialog adds no extension itself: a name typed without one comes back
// without one.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/seam.h"

namespace zetgui {

struct SaveDialogRequest {
  std::u16string title;
  std::u16string filter;
  int filter_index = 1;
  std::u16string file_name;    // proposed name, may include a folder
  std::u16string initial_dir;  // empty: the current folder
  bool overwrite_prompt = true;
};

struct SaveDialogResult {
  bool accepted = false;
  std::u16string file_name;
  int filter_index = 1;
};

class FileDialogSeam {
 public:
  virtual ~FileDialogSeam() = default;
  virtual SaveDialogResult SaveDialog(const SaveDialogRequest& request) = 0;

  static std::shared_ptr<FileDialogSeam> MakeHeadless();
};

inline std::shared_ptr<FileDialogSeam> FileDialogs() { return Installed<FileDialogSeam>::Get(); }

}  // namespace zetgui
