// A one-line text form of an expression tree for tests: OP(child, ...),
// column names as written, constants as their text ('text', NULL).
#pragma once

#include <string>

#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_node_aggregated.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"

namespace sqltest {

// The enumerator's numeric value is the index, so the names must stand in the order
// TZORDataOperator declares its operators. An operator added to the enum needs its name at the
// same position here, or the names after it shift.
inline std::string OperatorName(zor::TZORDataOperator op) {
  static const char* const names[] = {
      "UNDEFINED", "EQ", "NE", "GT", "LT", "GE", "LE", "NOT", "AND", "OR", "IN", "NOTIN", "EXISTS", "BETWEEN",
      "NOTBETWEEN", "LIKE", "NOTLIKE", "ISNULL", "ISNOTNULL", "TRUE", "FALSE", "ADD", "SUB", "MUL", "DIV",
      "CONCAT", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "LENGTH", "POS", "SUBSTRING", "SUM", "AVG", "MIN",
      "MAX", "COUNT", "COUNTALL", "SYSDATE", "CURRENT_DATE", "CURRENT_TIME", "TODATE", "TOSTRING", "EXTRACT",
      "CAST", "LASTAUTOINC", "MIMETOBIN", "ROWNUM", "ABS", "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP",
      "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT"};
  return names[op];
}

// Recursive: field and constant nodes are leaves and return before Operator is read, other nodes
// print their operator and then their children. A missing node gives "null", which stays distinct
// from "NULL" for a NULL constant.
inline std::string Dump(zor::TZORExprNode* node) {
  if (node == nullptr) return "null";
  if (auto* field = zor::AsFieldNode(node))
    return field->FTableName.empty() ? field->FFieldName : field->FTableName + "." + field->FFieldName;
  if (auto* c = zor::AsConstNode(node)) {
    if (c->Value.IsNull()) return "NULL";
    if (c->Value.IsStringDataType()) return "'" + c->Value.AsAnsiString() + "'";
    if (c->Value.DataType() == zor::bftLogical) return c->Value.AsBoolean() ? "TRUE" : "FALSE";
    return c->Value.AsAnsiString();
  }
  std::string text = OperatorName(node->Operator);
  if (auto* cmp = dynamic_cast<zor::TZORExprNodeComparison*>(node)) {
    // The suffixes come in a fixed order: a two-valued, partial-key doEQ of column X and 'a' reads
    // EQ2p(X,'a').
    if (!cmp->F3ValueLogic) text += "2";  // two-valued
    if (cmp->FPartialKey) text += "p";
  }
  if (auto* agg = dynamic_cast<zor::TZORExprNodeAggregated*>(node); agg != nullptr && agg->distinct)
    text += " DISTINCT";
  text += "(";
  // The comma goes before each child but the first; without children the parentheses stay, as in
  // COUNTALL().
  for (int32_t i = 0; i < node->ChildCount(); ++i) text += (i ? "," : "") + Dump(node->Child(i));
  return text + ")";
}

}  // namespace sqltest
