/*
 * Evaluates arithmetic operators and numeric functions into the node's Value. Each operator has a
 * short path for common numbers, which works on TZORNumber and stores through result_, or converts
 * its argument to double; operands that don't fit the short path of + - * /, ABS or SQR go to the
 * value type's own arithmetic. GetDataType must agree with the type GetDataValue stores, so a
 * change to one usually needs a change to the other.
 */
#include "engine/sql/expressions/zor_expr_node_arithmetic.h"

#include <cmath>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_reserved_words.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/sql/expressions/zor_checked_arithmetic.h"
#include "engine/sql/expressions/zor_expr_result.h"
#include "platform/os/random.h"

namespace zor {

TRoundingMode RoundingModeOfReservedWord(int32_t word) {
  // The mode is found by offset: the word two places after rwHALFEVEN gives the mode two places
  // after rmHalfEven. Both lists must therefore keep the same order.
  if (word >= rwHALFEVEN && word <= rwRNDUP) return static_cast<TRoundingMode>(rmHalfEven + (word - rwHALFEVEN));
  // Any other word is accepted by the parser; ROUND then rounds as it does
  // without a mode.
  return rmHalfEven;
}

double TZORExprNodeArithmetic::ArgumentAsDouble(int32_t child) { return DoubleOf(*Child(child)->GetDataValue()); }

void TZORExprNodeArithmetic::SetDouble(double value) {
  TZORNumber number;
  number.type = bftDouble;
  number.real = value;
  result_.SetNumber(Value, number);
}

void TZORExprNodeArithmetic::SetInteger(int32_t value) { result_.SetInt32(Value, value); }

void TZORExprNodeArithmetic::Apply(char op, const TZORVariant& operand) {
  switch (op) {
    case '+': CheckedAdd(Value, operand); break;
    case '*': CheckedMul(Value, operand); break;
    default: Value.Division(operand); break;
  }
}

// Folds from left to right, holding the total outside Value while the operands are common numbers.
// For 1 + 2 + x + 4 with x of another kind, total reaches 3, moves into Value, and x and 4 are
// then applied through the value type.
void TZORExprNodeArithmetic::EvaluateChain(char op) {
  const TZORVariant* first = Child(0)->GetDataValue();
  TZORNumber total;
  // When the first operand is no common number (a text, a date or NULL, say), the whole chain runs
  // through the value type.
  if (!NumberOf(*first, total)) {
    Value.Assign(*first, true);
    for (int32_t i = 1; i < ChildCount(); ++i) Apply(op, *Child(i)->GetDataValue());
    return;
  }
  for (int32_t i = 1; i < ChildCount(); ++i) {
    const TZORVariant* operand = Child(i)->GetDataValue();
    TZORNumber number, result;
    // Two common numbers can still leave the short path here, when NumberOperation declines the
    // pair; total is then unchanged and still holds the result up to the previous operand.
    if (NumberOf(*operand, number) && NumberOperation(total, number, op, result)) {
      total = result;
      continue;
    }
    // The value type goes on from the total so far (and raises what it
    // raises for this operand).
    Value.Clear(total.type);
    if (total.type == bftDouble) Value.SetAsDouble(total.real);
    else if (total.type == bftSignedInt64) Value.SetAsInt64(total.integer);
    else Value.SetAsInteger(static_cast<int32_t>(total.integer));
    Apply(op, *operand);
    // The increment comes first because operand i has just been applied; starting at i would count
    // it twice.
    for (++i; i < ChildCount(); ++i) Apply(op, *Child(i)->GetDataValue());
    return;
  }
  result_.SetNumber(Value, total);
}

void TZORExprNodeArithmetic::EvaluateRound() {
  const double value = ArgumentAsDouble(0);
  // With one argument the result is a 32-bit integer: half-even takes 2.5 to 2 and 3.5 to 4, and
  // the range check follows the rounding.
  if (ChildCount() == 1) {
    const long double r = RoundDoubleToDecimalDigits(0, rmHalfEven, value);
    SetInteger(CheckedToInt32(std::nearbyint(r)));
    return;
  }
  const int32_t digits = Child(1)->GetDataValue()->AsInteger();
  const TRoundingMode mode =
      ChildCount() >= 3 ? RoundingModeOfReservedWord(Child(2)->GetDataValue()->AsInteger()) : rmHalfEven;
  SetDouble(static_cast<double>(RoundDoubleToDecimalDigits(digits, mode, value)));
}

void TZORExprNodeArithmetic::RefuseDayOutsideCalendar() const {
  // A NULL sum has no day to check and stays NULL.
  if (Value.IsNull()) return;
  const TZORBaseFieldType type = Value.DataType();
  if (type != bftDate && type != bftDateTime) return;
  const int32_t day = type == bftDate ? Value.AsZORDate() : Value.AsZORDateTime().Date;
  if (!IsCalendarDay(day)) throw EZORException(err::kDataSetSetFieldValueDateOutOfRange, {SourceText});
}

TZORVariant* TZORExprNodeArithmetic::GetDataValue() {
  switch (Operator) {
    case doADD:
      EvaluateChain('+');
      // Checking sums alone also covers differences, since a - b arrives as doADD(a, doSUB(b)).
      // Adding 1 to the date 9999-12-31 ends here with the error.
      RefuseDayOutsideCalendar();
      break;
    case doMUL: EvaluateChain('*'); break;
    case doDIV: EvaluateChain('/'); break;
    // A single operand is negated: 7 - 2 evaluates this node to -2, and the enclosing doADD then
    // gives 5.
    case doSUB: {
      const TZORVariant* operand = Child(0)->GetDataValue();
      TZORNumber number;
      if (NumberOf(*operand, number)) {
        result_.SetNumber(Value, NegatedNumber(number));
      } else {
        Value.Assign(*operand, true);
        CheckedNegate(Value);
      }
      break;
    }
    case doABS: {
      const TZORVariant* operand = Child(0)->GetDataValue();
      TZORNumber number;
      if (NumberOf(*operand, number)) {
        const bool negative = number.type == bftDouble ? number.real < 0 : number.integer < 0;
        result_.SetNumber(Value, negative ? NegatedNumber(number) : number);
        break;
      }
      Value.Assign(*operand, true);
      // NULL skips the comparison with zero and remains the result.
      if (!Value.IsNull()) {
        TZORVariant zero(bftSignedInt32);
        zero.SetAsInteger(0);
        if (Value.Compare(zero, true, true, false) == cmprLower) CheckedNegate(Value);
      }
      break;
    }
    case doACOS: SetDouble(std::acos(ArgumentAsDouble(0))); break;
    case doASIN: SetDouble(std::asin(ArgumentAsDouble(0))); break;
    case doATAN: SetDouble(std::atan(ArgumentAsDouble(0))); break;
    case doCEIL: SetInteger(CheckedToInt32(std::ceil(ArgumentAsDouble(0)))); break;
    case doFLOOR: SetInteger(CheckedToInt32(std::floor(ArgumentAsDouble(0)))); break;
    case doCOS: SetDouble(std::cos(ArgumentAsDouble(0))); break;
    case doSIN: SetDouble(std::sin(ArgumentAsDouble(0))); break;
    case doEXP: SetDouble(std::exp(ArgumentAsDouble(0))); break;
    case doLOG: SetDouble(std::log(ArgumentAsDouble(0))); break;
    case doPOWER: {
      const double base = ArgumentAsDouble(0);
      SetDouble(std::pow(base, ArgumentAsDouble(1)));
      break;
    }
    case doRAND: {
      const int32_t limit = Child(0)->GetDataValue()->AsInteger();
      // A limit of zero or less must be answered before the cast, as -1 would become a huge
      // unsigned number.
      SetInteger(limit <= 0 ? 0 : static_cast<int32_t>(zet::ProcessRandom().Below(static_cast<uint64_t>(limit))));
      break;
    }
    case doROUND: EvaluateRound(); break;
    case doSIGN: {
      const double v = ArgumentAsDouble(0);
      SetInteger(v < 0 ? -1 : v > 0 ? 1 : 0);
      break;
    }
    case doSQR: {
      const TZORVariant* v = Child(0)->GetDataValue();
      TZORNumber number, square;
      if (NumberOf(*v, number) && NumberOperation(number, number, '*', square)) {
        result_.SetNumber(Value, square);
        break;
      }
      Value.Assign(*v, true);
      // CheckedMul writes Value while reading its operand, so the second factor sits in a separate
      // variant.
      TZORVariant operand;
      operand.Assign(*v, true);
      CheckedMul(Value, operand);
      break;
    }
    case doSQRT: SetDouble(std::sqrt(ArgumentAsDouble(0))); break;
    default:
      throw EZORException(err::kSqlArithmeticUnknownOperator, {DataOperatorToText(Operator)});
  }
  return &Value;
}

TZORAdvancedFieldType TZORExprNodeArithmetic::GetDataType() {
  switch (Operator) {
    case doABS:
    case doSQR: return Child(0)->GetDataType();
    case doCEIL:
    case doFLOOR:
    case doRAND:
    case doSIGN: return aftInteger;
    // The number of arguments picks the type here just as it picks the branch in EvaluateRound.
    case doROUND: return ChildCount() == 1 ? aftInteger : aftDouble;
    case doADD:
    case doSUB:
    case doMUL:
    case doDIV: return TZORExprNode::GetDataType();
    default: return aftDouble;
  }
}

}  // namespace zor
