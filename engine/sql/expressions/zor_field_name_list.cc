/*
 * Cuts a semicolon-separated name list into trimmed, upper-cased items in one left-to-right pass.
 */
#include "engine/sql/expressions/zor_field_name_list.h"

#include "platform/text/case_map.h"

namespace zor {

std::vector<std::string> SplitFieldNameList(std::string_view text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(pos, end - pos);
    while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
    while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
    items.push_back(zet::AnsiUpperCase(item));
    // Steps past the separator: for "a;b;" this reaches 4, the text's size, and the loop ends with
    // two items.
    pos = end + 1;
  }
  return items;
}

}  // namespace zor
