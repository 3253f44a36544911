// Placeholders for the function units' parser hooks (zor_expr_parser.h):
// until those units provide the real ones, no such function is recognised
// and a concatenation chain does not parse. The unit that implements a hook
// removes it here.
#include "engine/sql/expressions/zor_expr_parser.h"

namespace zor {

TZORExprNodePtr ParseSystemFunction(TZORExprParser&) { return nullptr; }
TZORExprNodePtr ParseBlobFunction(TZORExprParser&) { return nullptr; }

}  // namespace zor
