/*
 * Stands in for the file dialogs where there are no windows, and reads the filter text that goes
 * with them. WithDefaultExtension asks FilterExtension for the chosen entry's extension, which
 * looks it up in the entries ParseFileFilter splits out. These helpers keep no state and parse the
 * text anew on each call; an index outside the entries gives an empty extension.
 */
#include "platform/gui/file_dialog_seam.h"

namespace zetgui {

namespace {

// Without windows nobody chooses a file: the dialog counts as cancelled.
class HeadlessFileDialogSeam : public FileDialogSeam {
 public:
  SaveDialogResult SaveDialog(const SaveDialogRequest& request) override {
    SaveDialogResult result;
    result.filter_index = request.filter_index;
    return result;
  }
  FileDialogResult OpenDialog(const OpenDialogRequest& request) override {
    FileDialogResult result;
    result.filter_index = request.filter_index;
    return result;
  }
};

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return std::u16string(s);
}

}  // namespace

std::shared_ptr<FileDialogSeam> FileDialogSeam::MakeHeadless() {
  return std::make_shared<HeadlessFileDialogSeam>();
}

// Parts are paired in order, so "A|*.a; *.b|B" gives one entry with the patterns "*.a" and "*.b";
// the last part, "B", has no partner and is dropped.
std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  size_t pos = 0;
  // With <= a text ending in "|" still yields its empty last part; after the last part pos is
  // size() + 1, which ends the loop.
  while (pos <= filter.size()) {
    size_t end = filter.find(u'|', pos);
    if (end == std::u16string_view::npos) end = filter.size();
    parts.emplace_back(filter.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<FileFilterEntry> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilterEntry entry;
    entry.description = parts[i];
    std::u16string_view patterns = parts[i + 1];
    size_t p = 0;
    while (p <= patterns.size()) {
      size_t e = patterns.find(u';', p);
      if (e == std::u16string_view::npos) e = patterns.size();
      std::u16string one = Trim(patterns.substr(p, e - p));
      if (!one.empty()) entry.patterns.push_back(std::move(one));
      p = e + 1;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::u16string FilterExtension(std::u16string_view filter, int index) {
  const std::vector<FileFilterEntry> entries = ParseFileFilter(filter);
  if (index < 1 || index > static_cast<int>(entries.size())) return {};
  const FileFilterEntry& entry = entries[static_cast<size_t>(index - 1)];
  if (entry.patterns.empty()) return {};
  const std::u16string& first = entry.patterns.front();
  // The last dot decides: "*.tar.gz" gives "gz".
  const size_t dot = first.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  std::u16string ext = first.substr(dot + 1);
  if (ext.empty() || ext.find_first_of(u"*?") != std::u16string::npos) return {};
  return ext;
}

std::u16string WithDefaultExtension(std::u16string_view file_name, std::u16string_view filter, int index,
                                    std::u16string_view default_ext) {
  std::u16string name(file_name);
  const size_t slash = name.rfind(u'/');
  const size_t dot = name.rfind(u'.');
  // Only a dot behind the last "/" counts: "a.b/Liste" still gets an extension, while
  // "a/Liste.csv" and "Liste." are returned unchanged.
  if (name.empty() || (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))) return name;
  std::u16string ext = FilterExtension(filter, index);
  if (ext.empty()) ext = std::u16string(default_ext);
  if (!ext.empty()) name += u"." + ext;
  return name;
}

}  // namespace zetgui
