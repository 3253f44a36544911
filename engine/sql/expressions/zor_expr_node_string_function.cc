// The string functions. Each evaluation starts from copies of the
// children's values, read as text where needed, and writes the result into
// `Value` with the kind (single-byte or wide) of its argument. Positions and
// lengths are computed in 64 bits and clamped to the text, so no argument
// can reach outside it.
#include "engine/sql/expressions/zor_expr_node_string_function.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_wide_case.h"
#include "engine/sql/expressions/zor_expr_node_cast.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

// `source` copied into `target` as text: a wide CLOB as wide text, any
// other non-text value through the conversion to bftVarchar.
void CopyAsText(const TZORVariant& source, TZORVariant& target) {
  target.Assign(source, true);
  if (target.IsStringDataType()) return;
  target.Cast(target.DataType() == bftWideClob ? bftWideVarchar : bftVarchar);
}

template <class S>
S Trimmed(const S& text, bool left, bool right) {
  using Unit = std::make_unsigned_t<typename S::value_type>;
  auto blank = [](typename S::value_type c) { return static_cast<Unit>(c) <= 0x20; };
  size_t begin = 0, end = text.size();
  if (left) while (begin < end && blank(text[begin])) ++begin;
  if (right) while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Positions start .. start + length - 1 (from 1) that lie inside a text of
// `size` characters, as [first, last) offsets; empty when none do.
struct Range {
  size_t first = 0, last = 0;
};
Range SubstringRange(int64_t start, int64_t length, bool to_end, size_t size) {
  const int64_t n = static_cast<int64_t>(size);
  const int64_t first = std::clamp<int64_t>(start - 1, 0, n);
  const int64_t last = to_end ? n : std::clamp<int64_t>(start - 1 + length, 0, n);
  if (last <= first) return {};
  return {static_cast<size_t>(first), static_cast<size_t>(last)};
}

bool IsTrimOrCase(TZORDataOperator op) { return op >= doUPPER && op <= doRTRIM; }

}  // namespace

TZORVariant* TZORExprNodeStringFunction::GetDataValue() {
  switch (Operator) {
    case doCONCAT: {
      CopyAsText(*Child(0)->GetDataValue(), Value);
      TZORVariant operand;
      for (int32_t i = 1; i < ChildCount(); ++i) {
        // Every operand is read as text, so "+" in a text chain appends.
        CopyAsText(*Child(i)->GetDataValue(), operand);
        Value.Add(operand);
      }
      break;
    }
    case doUPPER:
    case doLOWER:
    case doTRIM:
    case doLTRIM:
    case doRTRIM: {
      CopyAsText(*Child(0)->GetDataValue(), Value);
      if (Value.IsNull()) break;
      const bool left = Operator != doRTRIM, right = Operator != doLTRIM;
      if (Value.IsWideStringDataType()) {
        const zet::WideString text = Value.AsWideString();
        if (Operator == doUPPER) Value.SetAsWideString(FastWideUpperCase(text));
        else if (Operator == doLOWER) Value.SetAsWideString(FastWideLowerCase(text));
        else Value.SetAsWideString(Trimmed(text, left, right));
      } else {
        const zet::AnsiString text = Value.AsAnsiString();
        if (Operator == doUPPER) Value.SetAsAnsiString(zet::AnsiUpperCase(text));
        else if (Operator == doLOWER) Value.SetAsAnsiString(zet::AnsiLowerCase(text));
        else Value.SetAsAnsiString(Trimmed(text, left, right));
      }
      break;
    }
    case doLENGTH: {
      TZORVariant text;
      CopyAsText(*Child(0)->GetDataValue(), text);
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(text.IsNull() ? 0 : text.StrLen());
      break;
    }
    case doPOS: {
      TZORVariant needle, haystack;
      CopyAsText(*Child(0)->GetDataValue(), needle);
      CopyAsText(*Child(1)->GetDataValue(), haystack);
      size_t found = std::string::npos;
      if (!needle.IsNull() && !haystack.IsNull()) {
        if (needle.IsWideStringDataType() || haystack.IsWideStringDataType()) {
          found = haystack.AsWideString().find(needle.AsWideString());
        } else {
          found = haystack.AsAnsiString().find(needle.AsAnsiString());
        }
      }
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(found == std::string::npos ? 0 : static_cast<int32_t>(found + 1));
      break;
    }
    case doSUBSTRING: {
      const int64_t start = Child(1)->GetDataValue()->AsInteger();  // NULL raises 30016
      const bool to_end = ChildCount() < 3;
      const int64_t length = to_end ? 0 : Child(2)->GetDataValue()->AsInteger();
      CopyAsText(*Child(0)->GetDataValue(), Value);
      if (Value.IsNull()) break;
      if (Value.IsWideStringDataType()) {
        const zet::WideString text = Value.AsWideString();
        const Range r = SubstringRange(start, length, to_end, text.size());
        Value.SetAsWideString(std::u16string_view(text).substr(r.first, r.last - r.first));
      } else {
        const zet::AnsiString text = Value.AsAnsiString();
        const Range r = SubstringRange(start, length, to_end, text.size());
        Value.SetAsAnsiString(std::string_view(text).substr(r.first, r.last - r.first));
      }
      break;
    }
    default:
      throw EZORException(err::kSqlStringFunctionUnknownOperator, {DataOperatorToText(Operator)});
  }
  return &Value;
}

TZORAdvancedFieldType TZORExprNodeStringFunction::GetDataType() {
  if (Operator == doLENGTH || Operator == doPOS) return aftInteger;
  if (IsTrimOrCase(Operator) || Operator == doSUBSTRING) {
    const TZORAdvancedFieldType type = Child(0)->GetDataType();
    if (IsStringAdvancedFieldType(type)) return type;
    const TZORBaseFieldType base = AdvancedToBaseFieldType(type);
    if (base == bftClob) return aftString;
    if (base == bftWideClob) return aftWideString;
    return type;
  }
  return TZORExprNode::GetDataType();
}

int32_t TZORExprNodeStringFunction::GetDataSize() {
  if (Operator == doCONCAT) {
    const TZORAdvancedFieldType type = GetDataType();
    for (TZORExprNodePtr& child : Children) {
      if (child->Operator == doCAST || child->GetDataType() == type) continue;
      TZORExprNodePtr operand = std::move(child);
      child = std::make_unique<TZORExprNodeCast>(std::move(operand), type, nullptr);
    }
    int64_t size = 0;
    for (const TZORExprNodePtr& child : Children) size += child->GetDataSize();
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  }
  if (IsTrimOrCase(Operator)) return Child(0)->GetDataSize();
  if (Operator == doSUBSTRING) {
    const int32_t size = Child(0)->GetDataSize();
    if (size != 0 || !IsStringAdvancedFieldType(GetDataType())) return size;
    if (ChildCount() > 2) return Child(2)->GetDataValue()->AsInteger();
    return 4096;
  }
  return 0;
}

}  // namespace zor
