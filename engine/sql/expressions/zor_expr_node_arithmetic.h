// TZORExprNodeArithmetic: + - * / and the numeric functions.
//
// doADD holds the two or more terms of one additive chain (a - b is
// doADD(a, doSUB(b))); doSUB holds one child and negates it; doMUL and
// doDIV hold two. The value type does the arithmetic (result types, NULL
// propagation, text concatenation by "+"); integer sums, products and
// negations that leave their type raise the integer-overflow error
// (zor_checked_arithmetic.h) instead of wrapping. 32- and 64-bit integers
// and doubles, the everyday operands, are computed by the node itself with
// the value type's result types and errors, into the node's result storage
// (zor_expr_result.h), so a record's evaluation allocates nothing.
//
// A sum that is a date or a date-time outside the calendar (0001-01-01 ..
// 9999-12-31) raises 43201 "Invalid date-time value for field '%s'" with
// the sum's text, wherever it stands: no such day can be compared, stored
// or shown.
//
// Functions read their argument as a double (NULL raises 30016 "Value is
// Null"), except ABS and SQR, which keep the argument's type and NULL.
// CEIL, FLOOR, SIGN and one-argument ROUND give 32-bit integers; a result
// beyond that range raises the integer-overflow error. ROUND with digits
// (and a mode) gives a double (zor_decimal_rounding.h).
#pragma once

#include <string>

#include "engine/sql/expressions/zor_decimal_rounding.h"
#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_result.h"

namespace zor {

// ROUND's mode argument: the position of a rounding-mode word (HALFEVEN ..
// RNDUP) in the reserved-word table.
TRoundingMode RoundingModeOfReservedWord(int32_t word);

class TZORExprNodeArithmetic : public TZORExprNode {
 public:
  using TZORExprNode::TZORExprNode;

  TZORVariant* GetDataValue() override;
  TZORAdvancedFieldType GetDataType() override;

  // doADD: the sum as written, for messages.
  std::string SourceText;

 private:
  double ArgumentAsDouble(int32_t child);
  void SetDouble(double value);
  void SetInteger(int32_t value);
  void EvaluateRound();
  // 43201 for a date or date-time `Value` that is no day of the calendar.
  void RefuseDayOutsideCalendar() const;
  // doADD, doMUL, doDIV ('+', '*', '/'): the first child's value combined
  // with each further child's in turn. Numbers of the common kinds are
  // computed directly into the node's result storage; from the first
  // operand that is anything else the value type goes on.
  void EvaluateChain(char op);
  // Value op= operand through the value type (checked for '+' and '*').
  void Apply(char op, const TZORVariant& operand);

  TZORNodeResult result_;
};

}  // namespace zor
