// Looking up statement parameters by name.
//
// The parameter list itself (TZORSQLParams, TZORSQLParam) belongs to the
// engine's core, which fills it for a query component; the SQL layer finds
// ":name" parameters in it here.
#pragma once

#include <string_view>

#include "engine/core/services/zor_sql_services.h"

namespace zor {

// The first parameter whose name equals `name` ignoring case (both sides
// upper-cased in the ANSI code page), or null.
TZORSQLParam* GetParamByName(const TZORSQLParams& params, std::string_view name);

}  // namespace zor
