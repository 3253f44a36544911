/*
 * Places an item in the list in memory, cuts the list and rewrites the whole file from it.
 */
#include "framework/mru_list.h"

#include <fstream>

#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

void MruAdd(std::u16string_view item, std::vector<WideString>& list, std::u16string_view file,
            int max_count, int position) {
  if (item.empty()) return;
  const WideString key = zet::WideLowerCase(item);
  int index = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    // Items that differ only in case count as the same.
    if (zet::WideLowerCase(list[i]) == key) {
      index = static_cast<int>(i);
      break;
    }
  }
  // This return also skips the cut and the save. An item already on top passes on, so the list is
  // still cut and written.
  if (index > 0 && position != 0) return;
  if (position == 0) {
    if (index >= 0) list.erase(list.begin() + index);
    // The new spelling replaces the old: adding "ABC" over "Abc" leaves "ABC".
    list.insert(list.begin(), WideString(item));
  } else if (index < 0) {
    if (position < 0 || static_cast<size_t>(position) >= list.size()) {
      list.push_back(WideString(item));
    } else {
      list.insert(list.begin() + position, WideString(item));
    }
  }
  if (max_count > 0) {
    while (list.size() > static_cast<size_t>(max_count)) list.pop_back();
  }
  if (file.empty()) return;
  WideString text;
  for (const WideString& line : list) {
    text += line;
    text += u'\n';
  }
  const std::string bytes = zet::WideToUtf8(text);
  // Binary mode keeps "\n" from becoming CR LF on Windows.
  std::ofstream out(zet::WideToUtf8(FullFile(file)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, so that a failure while flushing is reported too.
  out.close();
  if (!out) ErrBox(GetTxt(u"e_save_file", u"Datei kann nicht gesichert werden!"));
}

}  // namespace zetfw
