// The type of a file by its first bytes, as the picture fields, the BLOB
// editors and the import ask for it.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The type word of data by its first bytes: "bmp", "jpg", "png", "wmf",
// "ico", "gif" (GIF89a only), "pdf", "exe", "rtf", "zor" (the engine's
// database file), "tdbd", "cds" (client data set), "mdb", "doc"; empty when
// no signature matches.
WideString FileType(std::string_view bytes);

}  // namespace zetfw
