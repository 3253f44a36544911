/*
 * Cuts the middle out of a path that is too long for a caption.
 */
#include "framework/short_path.h"

#include <algorithm>

namespace zetfw {

WideString ShortPath(std::u16string_view path, int max_length) {
  const int length = static_cast<int>(path.size());
  if (max_length <= 4 || length < max_length) return WideString(path);
  const int cut = length + 6 - max_length;
  if (cut <= 0) return WideString(path);
  WideString head = WideString(path.substr(0, 2)) + u"/.../";
  // With a maximum of 5, cut is length + 1; without the min, substr would throw out_of_range.
  std::u16string_view rest = path.substr(static_cast<size_t>(std::min(cut, length)));
  size_t slash = rest.find(u'/');
  if (slash != std::u16string_view::npos) rest.remove_prefix(slash + 1);
  return head + WideString(rest);
}

}  // namespace zetfw
