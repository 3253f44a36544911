// TZORExprNodeCast: CAST(operand AS type [(size)]), also put in by CASE and
// COALESCE to give their branches one type.
//
// The operand's value is copied and converted to the storage type of the
// target (the value type's conversion and its errors). A text target of
// CAST keeps at most `size` characters, 4096 without a size. The CAST that
// CASE, COALESCE and "||" put in (Unifying) never shortens a text: a MEMO
// through them keeps its whole text, and the result is as long as its
// values.
#pragma once

#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORExprNodeCast : public TZORExprNode {
 public:
  // Children: `node`, then `cast_size_node` when given.
  TZORExprNodeCast(TZORExprNodePtr node, TZORAdvancedFieldType cast_type, TZORExprNodePtr cast_size_node);
  // The CAST that gives the operands of CASE, COALESCE and "||" one type.
  // For a text BLOB (MEMO, WIDEMEMO) it casts to text of the same width:
  // the values are text either way, the node it serves keeps the BLOB's
  // type, and a value read as text needs no BLOB made of it. `node` itself
  // when it has that type already.
  static TZORExprNodePtr Unifying(TZORExprNodePtr node, TZORAdvancedFieldType cast_type);

  TZORVariant* GetDataValue() override;
  TZORAdvancedFieldType GetDataType() override { return FCastType; }
  // The size expression's value; else, for a text target, a size by the
  // operand's type (30466 "Unsupported data type '%s'" when it has none;
  // a unifying CAST of a text BLOB: kSizeOfValues); else 0.
  int32_t GetDataSize() override;

  TZORAdvancedFieldType FCastType;
  TZORExprNode* LCastSizeNode = nullptr;  // a child, or null

 private:
  bool unifying_ = false;  // never shortens a text; has no size node
};

}  // namespace zor
