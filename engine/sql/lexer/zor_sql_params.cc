// Parameter look-up by name: a linear search, as parameter lists are short
// and a name may occur more than once (the first one wins).
#include "engine/sql/lexer/zor_sql_params.h"

#include "platform/text/case_map.h"

namespace zor {

TZORSQLParam* GetParamByName(const TZORSQLParams& params, std::string_view name) {
  const zet::AnsiString wanted = zet::AnsiUpperCase(name);
  for (int32_t i = 0; i < params.Count(); ++i) {
    TZORSQLParam& param = params[i];
    if (zet::AnsiUpperCase(param.Name) == wanted) return &param;
  }
  return nullptr;
}

}  // namespace zor
