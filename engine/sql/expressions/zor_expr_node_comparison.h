// TZORExprNodeComparison: =, <>, <, >, <=, >= between two operands.
//
// A comparison never yields NULL. Three-valued (F3ValueLogic): any NULL
// operand makes it FALSE. Two-valued: NULL is below every value and equal
// to NULL, so x = NULL holds exactly for NULL x. The parser decides which
// mode a comparison gets (a column against a text or NULL constant is
// two-valued).
//
// A quantified comparison (ALL, ANY) tests a subquery's rows; its second
// child is a subquery node, which the query layer provides.
#pragma once

#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_result.h"

namespace zor {

enum TZORQuantifier : uint8_t { qUNDEFINED, qALL, qANY };

class TZORExprNodeComparison : public TZORExprNode {
 public:
  TZORExprNodeComparison(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                         bool true_false_null_logic, bool case_insensitive, bool partial_key);
  TZORExprNodeComparison(TZORDataOperator op, TZORQuantifier quantifier, TZORExprNodePtr node1,
                         TZORExprNodePtr node2, bool true_false_null_logic, bool case_insensitive,
                         bool partial_key);

  // Casts a wide text constant to single-byte text when it is compared with
  // a single-byte text column (the last of each among the children), so the
  // comparison need not widen every record's value. Children are not
  // visited.
  void PrepareConstants() override;
  TZORVariant* GetDataValue() override;

  bool F3ValueLogic = true;
  TZORQuantifier FQuantifier = qUNDEFINED;

 private:
  TZORNodeResult result_;
};

// Whether a comparison result satisfies `op` (doEQ .. doLE); 30117 for
// other operators.
bool ComparisonHolds(TZORDataOperator op, TZORCompareResult cmp, bool three_valued);

}  // namespace zor
