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

class TZORExprNodeField;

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

  // --- Index scans and joins (zor_index_scan_nodes.cc) ----------------------
  // A column compared with a constant by =, <, >, <= or >= serves an index
  // whose column it is (Algorithms of the filter splitting). A constant
  // that the column's type cannot hold unchanged (2.5 against an integer
  // column, a time against a date) serves no index, since its key would
  // select other rows than the comparison does.
  bool CanUseIndex(int32_t index_column_no, TZORSearchCondition condition_search_operator,
                   const TZORIndexDef& index_def, int32_t session_id) override;
  // 20055 "Pointer is nil" without column or constant, 20054 for a column
  // bound to no cursor, 20057 "Invalid index for search" for an index
  // without columns. The node is registered with the condition (so that
  // the scan takes it out of its expression) only when the scan returns
  // exactly the rows for which it holds: a three-valued comparison is
  // false for a NULL column, yet NULL keys lie inside the range of < and
  // <= (ascending) and > and >= (descending), and every key is outside a
  // NULL key's three-valued comparison; such a node stays and is
  // evaluated on the rows the scan returns.
  void AddAsIndexScanCondition(TZORScanSearchConditionArray& conditions, const TZORIndexDef& index_def,
                               TZORExpression* expression) override;
  void ExtendIndexScanCondition(TZORScanSearchCondition& condition, const TZORIndexDef& index_def,
                                TZORExpression* expression) override;
  // Plain columns on both sides, "=", each found exactly once in the two
  // operators together and in different ones. A column found more than
  // once raises 10404 (first operand) or 10405 (second) "Ambiguous field
  // reference to '%s'".
  bool IsJoinCondition(TZORAO* ao1, TZORAO* ao2) override;

  // The column (the one under UPPER or LOWER too, which makes the
  // comparison case-insensitive) and the constant; both null when there is
  // no such pair or UPPER/LOWER meets a constant of the other case.
  void GetFieldAndConstNodes(TZORExprNodeField*& field_node, TZORExprNode*& const_node);

  bool F3ValueLogic = true;
  TZORQuantifier FQuantifier = qUNDEFINED;

 private:
  TZORNodeResult result_;
};

// Whether a comparison result satisfies `op` (doEQ .. doLE); 30117 for
// other operators.
bool ComparisonHolds(TZORDataOperator op, TZORCompareResult cmp, bool three_valued);

// The operator seen from the other side: a > b is b < a ("=" and "<>"
// stay); doUNDEFINED for every operator that is no comparison.
TZORDataOperator MirrorDataOperator(TZORDataOperator op);
// The operator that holds exactly where `op` fails for two values that are
// not NULL: = and <>, > and <=, < and >= exchanged; doUNDEFINED for any
// other operator.
TZORDataOperator NegateDataOperator(TZORDataOperator op);

// The column node under UPPER or LOWER, or the node itself as a column
// node (null when it is neither).
TZORExprNodeField* GetFieldNode(TZORExprNode* node);

}  // namespace zor
