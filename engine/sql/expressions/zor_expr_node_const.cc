/*
 * Answers questions about a constant from the value stored in the node: its type, its size, its
 * letter case and whether it is a simple prefix pattern. TruncateForPartialCompare changes that
 * stored value, so it belongs after the pattern test and must run once; a second call would drop a
 * real character.
 */
#include "engine/sql/expressions/zor_expr_node_const.h"

#include "engine/core/text/zor_wide_case.h"
#include "platform/text/case_map.h"

namespace zor {

TZORAdvancedFieldType TZORExprNodeConst::GetDataType() { return BaseToAdvancedFieldType(Value.DataType()); }

int32_t TZORExprNodeConst::GetDataSize() {
  if (Value.IsNull() || !Value.IsStringDataType()) return 0;
  const int32_t length = Value.StrLen();
  return Value.IsWideStringDataType() ? length * 2 : length;
}

// A text without letters, such as '123', equals both of its case forms, so this and IsLowerCase
// are both true for it.
bool TZORExprNodeConst::IsUpperCase() const {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const zet::WideString text = Value.AsWideString();
    return FastWideUpperCase(text) == text;
  }
  const zet::AnsiString text = Value.AsAnsiString();
  return zet::AnsiUpperCase(text) == text;
}

bool TZORExprNodeConst::IsLowerCase() const {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const zet::WideString text = Value.AsWideString();
    return FastWideLowerCase(text) == text;
  }
  const zet::AnsiString text = Value.AsAnsiString();
  return zet::AnsiLowerCase(text) == text;
}

bool TZORExprNodeConst::IsLikePatternEqualToPartialComparePattern() const {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  const zet::WideString text = Value.AsWideString();
  if (text.size() < 2) return false;
  // find gives the first "%", so a match at the end rules out earlier ones: 'ab%' gives 2, the
  // last position, but 'a%b%' gives 1 instead of 3.
  return text.find(u'%') == text.size() - 1 && text.find(u'_') == zet::WideString::npos;
}

void TZORExprNodeConst::TruncateForPartialCompare() {
  if (Value.IsNull() || !Value.IsStringDataType()) return;
  if (Value.IsWideStringDataType()) {
    zet::WideString text = Value.AsWideString();
    if (!text.empty()) text.pop_back();
    Value.SetAsWideString(text);  // an emptied text becomes NULL
  } else {
    zet::AnsiString text = Value.AsAnsiString();
    if (!text.empty()) text.pop_back();
    Value.SetAsAnsiString(text);
  }
}

}  // namespace zor
