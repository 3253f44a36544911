// What the HTML and XML exports share: the comment line that names the
// program, its version and the time of the export.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// "<!-- " title " / " version " / " date and time " -->" (the user's
// format); a "--" inside, which would end an XML comment early, is broken
// up.
WideString ExportCommentLine();

}  // namespace zetfw
