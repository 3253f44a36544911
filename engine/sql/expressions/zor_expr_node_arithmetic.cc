#include "engine/sql/expressions/zor_expr_node_arithmetic.h"

#include <cmath>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_reserved_words.h"
#include "engine/sql/expressions/zor_checked_arithmetic.h"
#include "platform/os/random.h"

namespace zor {

TRoundingMode RoundingModeOfReservedWord(int32_t word) {
  if (word >= rwHALFEVEN && word <= rwRNDUP) return static_cast<TRoundingMode>(rmHalfEven + (word - rwHALFEVEN));
  // Any other word is accepted by the parser; ROUND then rounds as it does
  // without a mode.
  return rmHalfEven;
}

double TZORExprNodeArithmetic::ArgumentAsDouble(int32_t child) { return Child(child)->GetDataValue()->AsDouble(); }

void TZORExprNodeArithmetic::SetDouble(double value) {
  Value.Clear(bftDouble);
  Value.SetAsDouble(value);
}

void TZORExprNodeArithmetic::SetInteger(int32_t value) {
  Value.Clear(bftSignedInt32);
  Value.SetAsInteger(value);
}

void TZORExprNodeArithmetic::EvaluateRound() {
  const double value = ArgumentAsDouble(0);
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

TZORVariant* TZORExprNodeArithmetic::GetDataValue() {
  switch (Operator) {
    case doADD:
      Value.Assign(*Child(0)->GetDataValue(), true);
      for (int32_t i = 1; i < ChildCount(); ++i) CheckedAdd(Value, *Child(i)->GetDataValue());
      break;
    case doSUB:
      Value.Assign(*Child(0)->GetDataValue(), true);
      CheckedNegate(Value);
      break;
    case doMUL:
      Value.Assign(*Child(0)->GetDataValue(), true);
      for (int32_t i = 1; i < ChildCount(); ++i) CheckedMul(Value, *Child(i)->GetDataValue());
      break;
    case doDIV:
      Value.Assign(*Child(0)->GetDataValue(), true);
      for (int32_t i = 1; i < ChildCount(); ++i) Value.Division(*Child(i)->GetDataValue());
      break;
    case doABS: {
      Value.Assign(*Child(0)->GetDataValue(), true);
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
      Value.Assign(*v, true);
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
    case doROUND: return ChildCount() == 1 ? aftInteger : aftDouble;
    case doADD:
    case doSUB:
    case doMUL:
    case doDIV: return TZORExprNode::GetDataType();
    default: return aftDouble;
  }
}

}  // namespace zor
