// Column name lists written as one text, names separated by ";" (Locate
// keys, GROUP BY columns, the operator tree's column lists).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zor {

// The items of `text`, each trimmed of blanks and control characters at
// both ends and upper-cased; empty items are kept, except that a text
// ending in ";" has no empty last item.
std::vector<std::string> SplitFieldNameList(std::string_view text);

}  // namespace zor
