// Most-recently-used lists (recent files, recent searches), kept in memory
// and saved one item a line.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// Adds `item` to a most-recently-used list: position 0 puts it (new or
// moved) on top, a negative position appends a new item, a positive one
// inserts a new item there; an item already below the top is left alone
// unless the position is 0. Then the list is cut to `max_count` (0: no
// limit) and, with a file name, saved to FullFile(file); a failed save is
// reported with "Datei kann nicht gesichert werden!".
void MruAdd(std::u16string_view item, std::vector<WideString>& list, std::u16string_view file,
            int max_count, int position);

}  // namespace zetfw
