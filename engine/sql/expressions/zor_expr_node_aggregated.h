// TZORExprNodeAggregated: COUNT(*), COUNT, SUM, AVG, MIN and MAX.
//
// The grouping operator drives an aggregate: Init before a group, then
// Accumulate once per row (the child is evaluated on that row), then
// GetDataValue for the group's result; SetCountAll gives COUNT(*) a row
// count known without reading the rows. NULL arguments are skipped (except
// by COUNT(*)); SUM, AVG, MIN and MAX of no values are NULL, COUNT is 0.
//
// SUM of integers accumulates in the 64-bit integer type it reports and
// raises the integer-overflow error rather than wrap; AVG sums in double.
// MIN and MAX compare ignoring case. With DISTINCT (COUNT(DISTINCT x),
// COUNT DISTINCT (x), and the same for SUM and AVG) a value equal to one
// already accumulated in the group is skipped; equality is the engine's
// comparison of values, case included.
#pragma once

#include <memory>
#include <set>

#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

class TZORExprNodeAggregated : public TZORExprNode {
 public:
  // COUNT(*): no child.
  explicit TZORExprNodeAggregated(TZORDataOperator op);
  TZORExprNodeAggregated(TZORDataOperator op, bool distinct, TZORExprNodePtr node);

  TZORVariant* GetDataValue() override;
  bool IsAggregated() override { return true; }
  bool IsAggregatedCountAll() override { return Operator == doCOUNTALL; }
  void Init() override;
  void Accumulate() override;
  void SetCountAll(int32_t record_count) override { count = record_count; }
  TZORAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  // Only on a grouping operator, with no parent cursor for the argument.
  bool CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                     bool for_having_clause) override;
  bool CanBeUsedInGroupBy(std::string_view) override { return true; }

  int64_t count = 0;
  bool distinct = false;
  TZORVariant AvgSum;

 private:
  struct Less {
    bool operator()(const std::unique_ptr<TZORVariant>& a, const std::unique_ptr<TZORVariant>& b) const;
  };
  // True when `v` was not seen in this group yet (and remembers it).
  bool FirstOccurrence(const TZORVariant& v);

  std::set<std::unique_ptr<TZORVariant>, Less> seen_;
};

}  // namespace zor
