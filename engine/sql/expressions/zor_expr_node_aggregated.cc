/*
 * Keeps running state for one aggregate over the rows of a group. Init empties the state,
 * Accumulate folds in one row's argument, and GetDataValue derives the result without using the
 * state up. SUM, MIN and MAX hold their running result in Value itself, while AVG keeps its sum in
 * AvgSum beside count. Without Init before a new group, the previous group's totals and remembered
 * DISTINCT values would carry over.
 */
#include "engine/sql/expressions/zor_expr_node_aggregated.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_checked_arithmetic.h"

namespace zor {

TZORExprNodeAggregated::TZORExprNodeAggregated(TZORDataOperator op) : TZORExprNode(op, true, false) {}

TZORExprNodeAggregated::TZORExprNodeAggregated(TZORDataOperator op, bool distinct_values, TZORExprNodePtr node)
    : TZORExprNode(op, std::move(node), true, false), distinct(distinct_values) {}

bool TZORExprNodeAggregated::Less::operator()(const std::unique_ptr<TZORVariant>& a,
                                              const std::unique_ptr<TZORVariant>& b) const {
  // The set takes two values as equal when neither compares lower than the other. The flags differ
  // from the case-ignoring ones MIN and MAX pass, so DISTINCT keeps 'a' and 'A' apart.
  return a->Compare(*b, false, false, false) == cmprLower;
}

bool TZORExprNodeAggregated::FirstOccurrence(const TZORVariant& v) {
  auto copy = std::make_unique<TZORVariant>();
  // The set needs a variant of its own, because the argument's Value is overwritten when the next
  // row is evaluated.
  copy->Assign(v, true);
  return seen_.insert(std::move(copy)).second;
}

void TZORExprNodeAggregated::Init() {
  count = 0;
  Value.Clear(bftUnknown);
  AvgSum.Clear(bftUnknown);
  seen_.clear();
}

void TZORExprNodeAggregated::Accumulate() {
  if (Operator == doCOUNTALL) {
    ++count;
    return;
  }
  if (ChildCount() == 0) throw EZORException(err::kSqlAggregateUnknownOperator, {DataOperatorToText(Operator)});
  const TZORVariant* v = Child(0)->GetDataValue();
  // MIN and MAX are left out since a repeated value can't change them, so nothing is remembered
  // for them.
  if (distinct && !v->IsNull() && (Operator == doSUM || Operator == doAVG || Operator == doCOUNT) &&
      !FirstOccurrence(*v))
    return;
  switch (Operator) {
    case doSUM:
      if (v->IsNull()) break;
      if (!v->IsNumericDataType()) throw EZORException(err::kSqlSumNonNumeric, {"SUM"});
      if (Value.IsNull()) {
        Value.Assign(*v, true);
        // Widening before the first addition lets 2000000000 + 2000000000 give 4000000000, which
        // 32 bits can't hold, and agrees with the aftLargeint of GetDataType.
        if (IsIntegerBaseFieldType(Value.DataType())) Value.Cast(bftSignedInt64);
      } else {
        CheckedAdd(Value, *v);
      }
      break;
    case doAVG:
      if (v->IsNull()) break;
      if (!v->IsNumericDataType()) throw EZORException(err::kSqlAvgNonNumeric, {"AVG"});
      if (AvgSum.IsNull()) {
        AvgSum.Assign(*v, true);
        AvgSum.Cast(bftDouble);
      } else {
        AvgSum.Add(*v);
      }
      // NULL rows have left by now, so 1, 2 and NULL average to 3 / 2 = 1.5.
      ++count;
      break;
    case doMIN:
      // A NULL Value means nothing was found yet, so the row is taken without comparing; a later
      // NULL can't replace a found minimum.
      if (Value.IsNull() || (!v->IsNull() && v->Compare(Value, true, true, false) == cmprLower)) Value.Assign(*v, true);
      break;
    case doMAX:
      if (Value.IsNull() || (!v->IsNull() && v->Compare(Value, true, true, false) == cmprGreater))
        Value.Assign(*v, true);
      break;
    case doCOUNT:
      if (!v->IsNull()) ++count;
      break;
    default:
      throw EZORException(err::kSqlAggregateUnknownOperator, {DataOperatorToText(Operator)});
  }
}

TZORVariant* TZORExprNodeAggregated::GetDataValue() {
  switch (Operator) {
    case doAVG:
      Value.Clear(bftDouble);
      if (!AvgSum.IsNull() && count > 0) Value.SetAsDouble(AvgSum.AsDouble() / static_cast<double>(count));
      break;
    case doCOUNT:
    case doCOUNTALL:
      Value.Clear(bftSignedInt32);
      // The counter is 64-bit but the reported type is 32-bit, hence the checked conversion.
      Value.SetAsInteger(CheckedToInt32(static_cast<long double>(count)));
      break;
    default: break;
  }
  return &Value;
}

TZORAdvancedFieldType TZORExprNodeAggregated::GetDataType() {
  switch (Operator) {
    case doSUM: {
      const TZORAdvancedFieldType type = Child(0)->GetDataType();
      return type == aftSingle || type == aftDouble || type == aftExtended || type == aftCurrency ? type
                                                                                                  : aftLargeint;
    }
    case doAVG: return aftDouble;
    case doMIN:
    case doMAX: return Child(0)->GetDataType();
    default: return aftInteger;
  }
}

int32_t TZORExprNodeAggregated::GetDataSize() {
  if ((Operator == doMIN || Operator == doMAX) && ChildCount() > 0) return Child(0)->GetDataSize();
  return TZORExprNode::GetDataSize();
}

bool TZORExprNodeAggregated::CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource*,
                                           bool for_having_clause) {
  return ao != nullptr && ao->IsGroupBy() &&
         TZORExprNode::CanBeAssigned(ao, parent_query_ao, nullptr, for_having_clause);
}

}  // namespace zor
