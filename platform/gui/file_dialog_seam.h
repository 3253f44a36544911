// The file dialog seam: the open and the save dialog, behind one interface
// (see seam.h for the family).
//
// A request carries what a file dialog is given: the
// filter text ("PDF Dokument (*.pdf)|*.pdf|Text (*.txt)|*.txt", pairs of a
// description and patterns separated by "|", several patterns of one entry
// separated by ";"), the 1-based index of the chosen filter, the proposed
// file name and, for saving, whether an existing file is to be confirmed
// before it is overwritten. The answer is the chosen name (UTF-16, an
// absolute path) and the filter index the user ended on. The dialog adds
// no extension itself: a name typed without one comes back without one,
// and a caller that has a default extension applies it
// (WithDefaultExtension).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The open dialog offers existing files only, unless the caller lets a new
// name be typed (must_exist false).
struct OpenDialogRequest {
  std::u16string title;
  std::u16string filter;
  int filter_index = 1;
  std::u16string file_name;
  std::u16string initial_dir;
  bool must_exist = true;
};

struct FileDialogResult {
  bool accepted = false;
  std::u16string file_name;
  int filter_index = 1;
};
using SaveDialogResult = FileDialogResult;

class FileDialogSeam {
 public:
  virtual ~FileDialogSeam() = default;
  virtual SaveDialogResult SaveDialog(const SaveDialogRequest& request) = 0;
  virtual FileDialogResult OpenDialog(const OpenDialogRequest& request) = 0;

  static std::shared_ptr<FileDialogSeam> MakeHeadless();
};

inline std::shared_ptr<FileDialogSeam> FileDialogs() { return Installed<FileDialogSeam>::Get(); }

// One entry of a filter text.
struct FileFilterEntry {
  std::u16string description;
  std::vector<std::u16string> patterns;  // "*.txt", "*.*"
};
std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter);
// The extension (without ".") of the entry's first pattern, when it names a
// concrete one ("*.csv" gives "csv"; "*.*" and "*" give "").
std::u16string FilterExtension(std::u16string_view filter, int index);
// A name without extension gets the chosen entry's extension, else the
// default one (without "."), so a file saved as "Liste" under the CSV
// filter becomes "Liste.csv"; other names stay as they are.
std::u16string WithDefaultExtension(std::u16string_view file_name, std::u16string_view filter, int index,
                                    std::u16string_view default_ext);

}  // namespace zetgui
