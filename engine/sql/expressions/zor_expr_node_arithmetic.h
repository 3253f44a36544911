// TZORExprNodeArithmetic: + - * / and the numeric functions.
//
// doADD holds the two or more terms of one additive chain (a - b is
// doADD(a, doSUB(b))); doSUB holds one child and negates it; doMUL and
// doDIV hold two. The value type does the arithmetic (result types, NULL
// propagation, text concatenation by "+"); integer sums, products and
// negations that leave their type raise the integer-overflow error
// (zor_checked_arithmetic.h) instead of wrapping.
//
// Functions read their argument as a double (NULL raises 30016 "Value is
// Null"), except ABS and SQR, which keep the argument's type and NULL.
// CEIL, FLOOR, SIGN and one-argument ROUND give 32-bit integers; a result
// beyond that range raises the integer-overflow error. ROUND with digits
// (and a mode) gives a double (zor_decimal_rounding.h).
#pragma once

#include "engine/sql/expressions/zor_decimal_rounding.h"
#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

// ROUND's mode argument: the position of a rounding-mode word (HALFEVEN ..
// RNDUP) in the reserved-word table.
TRoundingMode RoundingModeOfReservedWord(int32_t word);

class TZORExprNodeArithmetic : public TZORExprNode {
 public:
  using TZORExprNode::TZORExprNode;

  TZORVariant* GetDataValue() override;
  TZORAdvancedFieldType GetDataType() override;

 private:
  double ArgumentAsDouble(int32_t child);
  void SetDouble(double value);
  void SetInteger(int32_t value);
  void EvaluateRound();
};

}  // namespace zor
