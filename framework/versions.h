// Version texts of the program's files and of the system.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The version of a file, "major.minor.release.build". Executables carry no
// version resource here: the program file answers what the program declared
// (SetProgramVersion), other files give an empty text.
WideString FileVersion(std::u16string_view file);
// The kernel's version, "major.minor" and with `with_build` ".patch".
WideString OSVersion(bool with_build);

}  // namespace zetfw
