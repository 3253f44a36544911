// Parameter look-up by name: a linear search, as parameter lists are short
// and a name may occur more than once (the first one wins).
#include "engine/sql/lexer/zor_sql_params.h"

#include "platform/text/case_map.h"

namespace zor {

namespace {

// The names compared byte by byte through the upper-case table: a prepared
// statement looks up each of its parameters on every run, and upper-cased
// copies of both sides would cost two strings a look-up.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (zet::AnsiCharUpper(a[i]) != zet::AnsiCharUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

TZORSQLParam* GetParamByName(const TZORSQLParams& params, std::string_view name) {
  for (int32_t i = 0; i < params.Count(); ++i) {
    TZORSQLParam& param = params[i];
    if (SameNameIgnoringCase(param.Name, name)) return &param;
  }
  return nullptr;
}

}  // namespace zor
