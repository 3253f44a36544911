// The file dialog seam: choosing a file to open or a file name to save
// under (see seam.h for the family).
//
// Filters are written the class library's way, pairs of a description and
// patterns separated by "|" ("Textdatei (*.txt)|*.txt|alle Dateien
// (*.*)|*.*"; several patterns of one entry separated by ";"), and the
// chosen entry is counted from 1. A name typed without an extension gets
// the extension of the chosen filter entry when that names one, else the
// default extension.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/seam.h"

namespace zetgui {

struct FileDialogRequest {
  enum class Kind : uint8_t { kOpen, kSave };
  Kind kind = Kind::kOpen;
  std::u16string title;        // empty: the platform's caption
  std::u16string filter;       // class library form, see above
  int filter_index = 1;        // preselected entry, from 1
  std::u16string default_ext;  // without "."
  std::u16string file_name;    // preset name (may hold a folder)
  bool must_exist = false;     // open: only existing files
  bool overwrite_prompt = false;
};

struct FileDialogResult {
  bool accepted = false;
  std::u16string file_name;  // full path when accepted
  int filter_index = 1;      // the entry chosen last, from 1
};

// One entry of a filter text.
struct FileFilterEntry {
  std::u16string description;
  std::vector<std::u16string> patterns;  // "*.txt", "*.*"
};
std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter);
// The extension (without ".") of the entry's first pattern, when it names a
// concrete one ("*.csv" gives "csv"; "*.*" and "*" give "").
std::u16string FilterExtension(std::u16string_view filter, int index);

class FileDialogSeam {
 public:
  virtual ~FileDialogSeam() = default;
  virtual FileDialogResult Execute(const FileDialogRequest& request) = 0;

  static std::shared_ptr<FileDialogSeam> MakeHeadless();
};

inline std::shared_ptr<FileDialogSeam> FileDialogs() { return Installed<FileDialogSeam>::Get(); }

}  // namespace zetgui
