// The settings file format and its safe update.
//
// A settings file is a text of section lines ("[name]") followed by
// key=value lines. Section names and keys match without regard to case and
// to the blanks around them; values lose the blanks around them when read.
// Lines the program does not understand (comments, blank lines) are kept as
// they are. Files are read as UTF-8 when valid, else as Windows-1252, with
// CR LF or LF line ends; they are written as UTF-8 with the line ends they
// had (LF for a new file).
//
// Several instances of the program may change one file at the same moment.
// UpdateIniFile therefore changes a file only under a lock on the file,
// re-reads it under that lock, applies the one change and writes the result
// to a temporary file beside it that is then renamed over it. Readers never
// lock: they see the old or the new file, never a half-written one, and no
// writer loses another's key. A settings file reached through a symbolic link
// is updated at the link's target.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view bytes);
  std::string Serialize() const;

  std::optional<WideString> Get(std::u16string_view section, std::u16string_view key) const;
  // Sets the value, adding the section and key when missing. A line break in
  // the value would end the line early and is written as a blank. Returns
  // true when the document changed. Throws std::invalid_argument for a
  // section or key that cannot be written (a line break, "]" in a section,
  // "=" in a key, a key beginning with "[").
  bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Removes the key; true when it was there.
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  // Removes the section and, with `with_children`, every section whose name
  // begins with the name and "\"; true when anything was removed.
  bool DeleteSection(std::u16string_view section, bool with_children);
  bool HasSection(std::u16string_view section) const;

  const std::vector<WideString>& lines() const { return lines_; }

 private:
  // Index of the section line, or npos.
  size_t FindSection(std::u16string_view section) const;
  // End of the section that starts at `header` (the next section line).
  size_t SectionEnd(size_t header) const;
  size_t FindKey(size_t header, std::u16string_view key) const;

  std::vector<WideString> lines_;
  bool crlf_ = false;
};

// A value as Set stores it and Get gives it back: line breaks made blanks,
// blanks around it removed.
WideString IniValueAsStored(std::u16string_view value);

// The value of the key, or nothing when the file, the section or the key is
// missing or the file cannot be read.
std::optional<WideString> ReadIniValue(const std::string& path, std::u16string_view section,
                                       std::u16string_view key);

// Runs `change` on the file's current content under the file's lock and,
// when it returns true, writes the result (see the top of this file). A
// missing file counts as empty and is created only when something is
// written. Returns what `change` returned. Throws zet::OsError when the file
// cannot be locked, read or written, std::invalid_argument from Set.
bool UpdateIniFile(const std::string& path, const std::function<bool(IniDocument&)>& change);

}  // namespace zetfw
