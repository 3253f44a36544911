/*
 * Keeps an ordered list of lines and reports changes through one callback. Edits check their index
 * before touching the list and finish in Changed, which either fires OnChange at once or, inside
 * an update block, only sets a flag that the outermost EndUpdate turns into one call. Text and
 * SetText convert between the list and a single string.
 */
#include "platform/dataset/string_list.h"

#include <string>

#include "platform/dataset/db_error.h"

namespace zetdb {

const zet::AnsiString& TStrings::Strings(int index) const {
  CheckIndex(index, false);
  return lines_[static_cast<size_t>(index)];
}

// With end_allowed the index may equal Count(), which is a valid place to insert but not a line to
// read, replace or delete.
void TStrings::CheckIndex(int index, bool end_allowed) const {
  if (index < 0 || index > Count() || (index == Count() && !end_allowed)) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TStrings::Add(const zet::AnsiString& line) { Insert(Count(), line); }

void TStrings::Insert(int index, const zet::AnsiString& line) {
  CheckIndex(index, true);
  lines_.insert(lines_.begin() + index, line);
  Changed();
}

void TStrings::Put(int index, const zet::AnsiString& line) {
  CheckIndex(index, false);
  lines_[static_cast<size_t>(index)] = line;
  Changed();
}

void TStrings::Delete(int index) {
  CheckIndex(index, false);
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list changes nothing and so stays silent, unlike SetText, which notifies
  // even when the lines come out the same.
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  lines_ = source.lines_;
  Changed();
}

zet::AnsiString TStrings::Text() const {
  zet::AnsiString text;
  for (const zet::AnsiString& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

zet::AnsiString TStrings::JoinedText() const {
  zet::AnsiString text = Text();
  if (!text.empty()) text.pop_back();
  return text;
}

void TStrings::SetText(std::string_view text) {
  // Built aside and moved in at the end, so text may safely view one of this list's own lines.
  std::vector<zet::AnsiString> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // Steps over "\r\n" as one break: "a\r\nb\n" gives "a" and "b", and the loop ends there
    // because nothing follows the last break.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  lines_ = std::move(lines);
  Changed();
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going
  // negative.
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && changed_while_updating_) {
    // Reset before the call, so a handler that opens its own update block starts with a clean
    // flag.
    changed_while_updating_ = false;
    if (OnChange) OnChange(this);
  }
}

void TStrings::Changed() {
  if (update_count_ > 0) {
    changed_while_updating_ = true;
  } else if (OnChange) {
    OnChange(this);
  }
}

}  // namespace zetdb
