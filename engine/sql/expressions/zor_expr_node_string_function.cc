// The string functions. Single-byte text arguments are read in place and
// the result is built in the node's result storage (zor_expr_result.h);
// other arguments are copied and read as text through the value type. The
// result keeps the kind (single-byte or wide) of its argument. Positions and
// lengths are computed in 64 bits and clamped to the text, so no argument
// can reach outside it.
#include "engine/sql/expressions/zor_expr_node_string_function.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_wide_case.h"
#include "engine/sql/expressions/zor_expr_node_cast.h"
#include "engine/sql/expressions/zor_expr_result.h"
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

// The text without the characters at or below the blank at the chosen
// ends.
template <class C>
std::basic_string_view<C> Trimmed(std::basic_string_view<C> text, bool left, bool right) {
  using Unit = std::make_unsigned_t<C>;
  auto blank = [](C c) { return static_cast<Unit>(c) <= 0x20; };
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

bool TZORExprNodeStringFunction::ConcatenateAnsi() {
  // Only when every operand is a non-empty single-byte text: then the
  // result is their characters in order, of bftChar when all are bftChar,
  // else bftVarchar, as the value type's text common type gives it.
  std::string& text = result_.Text();
  text.clear();
  operands_.clear();
  TZORBaseFieldType type = bftChar;
  for (int32_t i = 0; i < ChildCount(); ++i) {
    const TZORVariant* operand = Child(i)->GetDataValue();
    operands_.push_back(operand);
    std::string_view part;
    if (!AnsiTextOf(*operand, part) || part.empty()) return false;
    if (operand->DataType() != bftChar) type = bftVarchar;
    text.append(part);
  }
  result_.SetText(Value, type);
  return true;
}

TZORVariant* TZORExprNodeStringFunction::GetDataValue() {
  switch (Operator) {
    case doCONCAT: {
      if (ConcatenateAnsi()) break;
      // The value type concatenates from the start: the operands evaluated
      // so far are taken as they are, the rest evaluated in turn.
      TZORVariant operand;
      for (int32_t i = 0; i < ChildCount(); ++i) {
        const TZORVariant* value =
            static_cast<size_t>(i) < operands_.size() ? operands_[static_cast<size_t>(i)] : Child(i)->GetDataValue();
        if (i == 0) {
          CopyAsText(*value, Value);
          continue;
        }
        // Every operand is read as text, so "+" in a text chain appends.
        CopyAsText(*value, operand);
        Value.Add(operand);
      }
      break;
    }
    case doUPPER:
    case doLOWER:
    case doTRIM:
    case doLTRIM:
    case doRTRIM: {
      const TZORVariant* argument = Child(0)->GetDataValue();
      const bool left = Operator != doRTRIM, right = Operator != doLTRIM;
      std::string_view view;
      if (AnsiTextOf(*argument, view)) {
        std::string& text = result_.Text();
        if (Operator == doUPPER || Operator == doLOWER) {
          text.assign(view);
          if (Operator == doUPPER) zet::AnsiUpperInPlace(text);
          else zet::AnsiLowerInPlace(text);
        } else {
          text.assign(Trimmed(view, left, right));
        }
        result_.SetText(Value, AnsiTextTypeOf(argument->DataType()));
        break;
      }
      CopyAsText(*argument, Value);
      if (Value.IsNull()) break;
      if (Value.IsWideStringDataType()) {
        const zet::WideString text = Value.AsWideString();
        if (Operator == doUPPER) Value.SetAsWideString(FastWideUpperCase(text));
        else if (Operator == doLOWER) Value.SetAsWideString(FastWideLowerCase(text));
        else Value.SetAsWideString(Trimmed(std::u16string_view(text), left, right));
      } else {
        const zet::AnsiString text = Value.AsAnsiString();
        if (Operator == doUPPER) Value.SetAsAnsiString(zet::AnsiUpperCase(text));
        else if (Operator == doLOWER) Value.SetAsAnsiString(zet::AnsiLowerCase(text));
        else Value.SetAsAnsiString(Trimmed(std::string_view(text), left, right));
      }
      break;
    }
    case doLENGTH: {
      // A text's length follows from its size (StrLen); other values are
      // read as text first.
      const TZORVariant* argument = Child(0)->GetDataValue();
      int32_t length = 0;
      if (argument->IsStringDataType()) {
        length = argument->IsNull() ? 0 : argument->StrLen();
      } else {
        TZORVariant text;
        CopyAsText(*argument, text);
        length = text.IsNull() ? 0 : text.StrLen();
      }
      result_.SetInt32(Value, length);
      break;
    }
    case doPOS: {
      const TZORVariant* needle_value = Child(0)->GetDataValue();
      const TZORVariant* haystack_value = Child(1)->GetDataValue();
      size_t found = std::string::npos;
      std::string_view needle_view, haystack_view;
      if (AnsiTextOf(*needle_value, needle_view) && AnsiTextOf(*haystack_value, haystack_view)) {
        found = haystack_view.find(needle_view);
      } else {
        TZORVariant needle, haystack;
        CopyAsText(*needle_value, needle);
        CopyAsText(*haystack_value, haystack);
        if (!needle.IsNull() && !haystack.IsNull()) {
          if (needle.IsWideStringDataType() || haystack.IsWideStringDataType()) {
            found = haystack.AsWideString().find(needle.AsWideString());
          } else {
            found = haystack.AsAnsiString().find(needle.AsAnsiString());
          }
        }
      }
      result_.SetInt32(Value, found == std::string::npos ? 0 : static_cast<int32_t>(found + 1));
      break;
    }
    case doSUBSTRING: {
      const int64_t start = Int32Of(*Child(1)->GetDataValue());  // NULL raises 30016
      const bool to_end = ChildCount() < 3;
      const int64_t length = to_end ? 0 : Int32Of(*Child(2)->GetDataValue());
      const TZORVariant* argument = Child(0)->GetDataValue();
      std::string_view view;
      if (AnsiTextOf(*argument, view)) {
        const Range r = SubstringRange(start, length, to_end, view.size());
        result_.Text().assign(view.substr(r.first, r.last - r.first));
        result_.SetText(Value, AnsiTextTypeOf(argument->DataType()));
        break;
      }
      CopyAsText(*argument, Value);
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
  // Of a text its own type, of a MEMO or WIDEMEMO too (its text's length
  // is declared nowhere, and may pass what a record holds); of any other
  // value that value's type, as it always was.
  if (IsTrimOrCase(Operator) || Operator == doSUBSTRING) return Child(0)->GetDataType();
  return TZORExprNode::GetDataType();
}

int32_t TZORExprNodeStringFunction::GetDataSize() {
  if (Operator == doCONCAT) {
    const TZORAdvancedFieldType type = GetDataType();
    for (TZORExprNodePtr& child : Children) {
      if (child->Operator == doCAST || child->GetDataType() == type) continue;
      TZORExprNodePtr operand = std::move(child);
      child = TZORExprNodeCast::Unifying(std::move(operand), type);
    }
    int64_t size = 0;
    for (const TZORExprNodePtr& child : Children) {
      const int32_t part = child->GetDataSize();
      if (part == kSizeOfValues) return kSizeOfValues;
      size += part;
    }
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  }
  if (!IsTrimOrCase(Operator) && Operator != doSUBSTRING) return 0;
  // A CLOB's text has no declared length: the values tell it.
  const TZORBaseFieldType argument = AdvancedToBaseFieldType(Child(0)->GetDataType());
  if (argument == bftClob || argument == bftWideClob) return kSizeOfValues;
  const int32_t size = Child(0)->GetDataSize();
  if (Operator != doSUBSTRING || size != 0 || !IsStringAdvancedFieldType(GetDataType())) return size;
  if (ChildCount() > 2) return Child(2)->GetDataValue()->AsInteger();
  return 4096;
}

}  // namespace zor
