// Unique names for the engine's temporary objects: a prefix followed by a
// new GUID, so that names made by different sessions and processes never
// meet ("TEMPORARY_INDEX_{...}", "TEMP_DB{...}", "Expr{...}").
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zor {

// `prefix` + "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex).
zet::AnsiString MakeUniqueName(std::string_view prefix);

}  // namespace zor
