/*
 * Evaluates a cast by copying the operand's value, converting that copy in place and, for a text
 * target, cutting it to a limit. Explicit casts and the ones built by Unifying share the class;
 * unifying_ marks the latter and switches the cutting off. GetDataSize predicts the length of the
 * result from the size expression or the operand's declared type.
 */
#include "engine/sql/expressions/zor_expr_node_cast.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

TZORExprNodeCast::TZORExprNodeCast(TZORExprNodePtr node, TZORAdvancedFieldType cast_type,
                                   TZORExprNodePtr cast_size_node)
    : TZORExprNode(doCAST, std::move(node), true, false), FCastType(cast_type) {
  if (cast_size_node) {
    // The pointer must be taken before the move empties cast_size_node; Children owns the node and
    // the operand stays child 0.
    LCastSizeNode = cast_size_node.get();
    AddChild(std::move(cast_size_node));
  }
}

TZORExprNodePtr TZORExprNodeCast::Unifying(TZORExprNodePtr node, TZORAdvancedFieldType cast_type) {
  const TZORBaseFieldType base = AdvancedToBaseFieldType(cast_type);
  if (base == bftClob) cast_type = aftString;
  if (base == bftWideClob) cast_type = aftWideString;
  // Tested after the text BLOB types were replaced, so a MEMO operand is still wrapped when a MEMO
  // is asked for, while an aftString operand comes back as it is.
  if (node->GetDataType() == cast_type) return node;
  auto cast = std::make_unique<TZORExprNodeCast>(std::move(node), cast_type, nullptr);
  cast->unifying_ = true;
  return cast;
}

TZORVariant* TZORExprNodeCast::GetDataValue() {
  // A copy is needed because Cast works in place: a linked value would change the operand too, and
  // a constant returns its own Value.
  Value.Assign(*Child(0)->GetDataValue(), true);
  Value.Cast(AdvancedToBaseFieldType(FCastType));
  if (IsStringAdvancedFieldType(FCastType) && !Value.IsNull() && !unifying_) {
    // A negative size counts as 0. With size 4, 'abcdef' becomes 'abcd'.
    const int32_t max_length = std::max(0, LCastSizeNode != nullptr ? LCastSizeNode->GetDataValue()->AsInteger() : 4096);
    if (Value.IsWideStringDataType()) {
      const zet::WideString text = Value.AsWideString();
      if (text.size() > static_cast<size_t>(max_length)) Value.SetAsWideString(text.substr(0, static_cast<size_t>(max_length)));
    } else {
      const zet::AnsiString text = Value.AsAnsiString();
      if (text.size() > static_cast<size_t>(max_length)) Value.SetAsAnsiString(text.substr(0, static_cast<size_t>(max_length)));
    }
  }
  return &Value;
}

int32_t TZORExprNodeCast::GetDataSize() {
  if (LCastSizeNode != nullptr) return LCastSizeNode->GetDataValue()->AsInteger();
  if (!IsStringAdvancedFieldType(FCastType)) return 0;
  const TZORAdvancedFieldType operand = Child(0)->GetDataType();
  switch (operand) {
    case aftChar: case aftString: case aftWideChar: case aftWideString:
    case aftBytes: case aftVarBytes: case aftBlob: case aftGraphic:
      return Child(0)->GetDataSize();
    // The integer sizes fit the longest decimal text, sign included: -128 takes 4 characters,
    // -32768 takes 6 and -2147483648 takes 11.
    case aftShortint: case aftAutoIncShortint: return 4;
    case aftSmallint: case aftAutoIncSmallint: return 6;
    case aftInteger: case aftAutoInc: case aftAutoIncInteger: return 11;
    case aftLargeint: case aftAutoIncLargeint: return 20;
    case aftByte: case aftAutoIncByte: return 3;
    case aftWord: case aftAutoIncWord: return 5;
    case aftCardinal: case aftAutoIncCardinal: return 10;
    case aftSingle: case aftDouble: case aftExtended: return 26;
    case aftBoolean: return 5;
    case aftCurrency: return 21;
    case aftDate: case aftTime: case aftDateTime: case aftTimeStamp: return 26;
    case aftMemo: case aftFormattedMemo: case aftWideMemo: return unifying_ ? kSizeOfValues : 4096;
    case aftGuid: return 38;
    default:
      throw EZORException(err::kSqlCastUnsupportedType, {AdvancedFieldTypeToSqlName(operand)});
  }
}

}  // namespace zor
