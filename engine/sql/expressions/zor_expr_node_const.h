// TZORExprNodeConst: a constant of an expression (a literal, a parameter
// value, a Locate key).
//
// The constant is the node's own `Value`, set once by whoever builds the
// node; evaluation returns it unchanged. Its declared type is the first
// declared type of the value's storage type.
#pragma once

#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORExprNodeConst : public TZORExprNode {
 public:
  TZORExprNodeConst() : TZORExprNode(true, false) {}

  TZORVariant* GetDataValue() override { return &Value; }
  TZORAdvancedFieldType GetDataType() override;
  // A non-NULL text's length in bytes (two per character for wide text);
  // 0 otherwise.
  int32_t GetDataSize() override;
  bool CanBeAssigned(TZORAO*, TZORAO*, TZORRecordSource*, bool) override { return true; }

  // A text equal to its upper- (lower-) case form; false for other values.
  bool IsUpperCase() const;
  bool IsLowerCase() const;
  // A LIKE pattern that is a prefix test: a text of at least two characters
  // whose only "%" is its last character and which holds no "_".
  bool IsLikePatternEqualToPartialComparePattern() const;
  // Drops the last character of the text (the "%" or "*" of a prefix).
  void TruncateForPartialCompare();
};

}  // namespace zor
