// Paths shortened for window captions.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The path shortened for a caption of at most `max_length` characters: the
// first two characters, "/.../", and the tail from a folder boundary. Paths
// shorter than the maximum, and any path when the maximum is 4 or less,
// stay as they are.
WideString ShortPath(std::u16string_view path, int max_length);

}  // namespace zetfw
