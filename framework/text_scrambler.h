// The keyed text scrambler of the report templates: stored templates are
// scrambled with the fixed key, so the key and the rule never change.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The fixed key of the report templates.
inline constexpr std::u16string_view kTemplateKey = u"4mx\u00F6KW!r%_pd&";
// Scrambles a text with a key; applied twice with the same key it gives the
// text back. Characters below 32 are kept, the others have their five lowest
// bits changed. Throws std::invalid_argument for an empty key.
WideString CodeStr(std::u16string_view text, std::u16string_view key);

}  // namespace zetfw
