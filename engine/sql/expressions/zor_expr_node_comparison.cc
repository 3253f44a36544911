/*
 * Evaluates both children, has the left value compare itself with the right one and turns the
 * outcome into a truth value through ComparisonHolds. F3ValueLogic goes into both steps and must
 * be the same in each, since "<>" reads the outcome differently in the two modes. PrepareConstants
 * may narrow a constant beforehand, which changes the node's stored value and so what later
 * evaluations compare with.
 */
#include "engine/sql/expressions/zor_expr_node_comparison.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"

namespace zor {

TZORExprNodeComparison::TZORExprNodeComparison(TZORDataOperator op, TZORExprNodePtr node1, TZORExprNodePtr node2,
                                               bool true_false_null_logic, bool case_insensitive,
                                               bool partial_key)
    : TZORExprNode(op, std::move(node1), std::move(node2), case_insensitive, partial_key),
      F3ValueLogic(true_false_null_logic) {
  Value.Clear(bftLogical);
}

TZORExprNodeComparison::TZORExprNodeComparison(TZORDataOperator op, TZORQuantifier quantifier,
                                               TZORExprNodePtr node1, TZORExprNodePtr node2,
                                               bool true_false_null_logic, bool case_insensitive,
                                               bool partial_key)
    : TZORExprNodeComparison(op, std::move(node1), std::move(node2), true_false_null_logic, case_insensitive,
                             partial_key) {
  // With a quantifier other than qUNDEFINED, GetDataValue raises an error before it evaluates
  // either child.
  FQuantifier = quantifier;
}

void TZORExprNodeComparison::PrepareConstants() {
  TZORExprNodeField* field = nullptr;
  TZORExprNodeConst* constant = nullptr;
  for (auto& child : Children) {
    if (TZORExprNodeField* f = AsFieldNode(child.get())) field = f;
    if (TZORExprNodeConst* c = AsConstNode(child.get())) constant = c;
  }
  if (field == nullptr || constant == nullptr || field->FFieldType == aftUnknown) return;
  // A wide column keeps its wide constant, because single-byte text could lose characters that the
  // column can hold.
  if (IsStringAdvancedFieldType(field->FFieldType) && !IsWideStringAdvancedFieldType(field->FFieldType) &&
      constant->Value.IsWideStringDataType())
    constant->Value.Cast(bftVarchar);
}

bool ComparisonHolds(TZORDataOperator op, TZORCompareResult cmp, bool three_valued) {
  switch (op) {
    case doEQ: return cmp == cmprEqual;
    // With a NULL operand the three-valued outcome is neither lower, equal nor greater, so testing
    // only for "not equal" would make NULL <> 5 TRUE. Two-valued, NULL is below 5 and the same
    // comparison holds.
    case doNE: return three_valued ? (cmp == cmprLower || cmp == cmprGreater) : cmp != cmprEqual;
    case doGT: return cmp == cmprGreater;
    case doLT: return cmp == cmprLower;
    case doGE: return cmp == cmprEqual || cmp == cmprGreater;
    case doLE: return cmp == cmprEqual || cmp == cmprLower;
    default:
      throw EZORException(err::kSqlComparisonUnknownOperator, {DataOperatorToText(op)});
  }
}

// Not a replacement for NOT where NULL can occur: for a NULL x, three-valued x < 5 and x >= 5 are
// both FALSE, whereas NOT (x < 5) is TRUE.
TZORDataOperator NegateDataOperator(TZORDataOperator op) {
  switch (op) {
    case doEQ: return doNE;
    case doNE: return doEQ;
    case doGT: return doLE;
    case doLE: return doGT;
    case doLT: return doGE;
    case doGE: return doLT;
    default: return doUNDEFINED;
  }
}

TZORVariant* TZORExprNodeComparison::GetDataValue() {
  if (FQuantifier != qUNDEFINED)  // needs the query layer's subquery node
    throw EZORException(err::kSqlComparisonUnknownOperator, {DataOperatorToText(Operator)});
  const TZORVariant* left = Child(0)->GetDataValue();
  const TZORVariant* right = Child(1)->GetDataValue();
  // The result is seen from the left operand: 3 against 5 gives cmprLower, which satisfies doLT,
  // doLE and doNE.
  const TZORCompareResult cmp = left->Compare(*right, F3ValueLogic, FCaseInsensitive, FPartialKey);
  result_.SetTruth(Value, ComparisonHolds(Operator, cmp, F3ValueLogic) ? 1 : 0);
  return &Value;
}

}  // namespace zor
