#include "platform/gui/file_dialog_seam.h"

#include <cstdio>

#include "platform/text/codepage.h"

namespace zetgui {

namespace {

// Without windows nobody can choose a file: the dialog counts as cancelled.
class HeadlessFileDialogSeam : public FileDialogSeam {
 public:
  FileDialogResult Execute(const FileDialogRequest& request) override {
    const std::string line = "file dialog: " + zet::WideToUtf8(request.title) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return FileDialogResult{false, {}, request.filter_index};
  }
};

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return std::u16string(s);
}

}  // namespace

std::shared_ptr<FileDialogSeam> FileDialogSeam::MakeHeadless() { return std::make_shared<HeadlessFileDialogSeam>(); }

std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  size_t pos = 0;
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
    std::u16string_view pats = parts[i + 1];
    size_t p = 0;
    while (p <= pats.size()) {
      size_t e = pats.find(u';', p);
      if (e == std::u16string_view::npos) e = pats.size();
      std::u16string one = Trim(pats.substr(p, e - p));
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
  const size_t dot = first.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  std::u16string ext = first.substr(dot + 1);
  if (ext.empty() || ext.find_first_of(u"*?") != std::u16string::npos) return {};
  return ext;
}

}  // namespace zetgui
