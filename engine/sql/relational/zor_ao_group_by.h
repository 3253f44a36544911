// TZORAOGroupBy: GROUP BY, and aggregates without it (all rows one group,
// exactly one row also over none).
//
// It shows every column of its child and takes the select list's
// expressions and HAVING (its filter). The child's rows are sorted on the
// grouping columns (stably, so a group keeps the child's order) and walked
// by TZORGroupWalk: each group starts the aggregates of the expressions and
// of HAVING (Init) and hands them its rows (Accumulate); the group's row
// shows the plain columns of its last row (NULL without rows) and the
// aggregates' values. NULL grouping values form one group.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/relational/zor_ao_operator.h"
#include "engine/sql/relational/zor_group_walk.h"

namespace zor {

class TZORAORowInput;

class TZORAOGroupBy : public TZORAOOperator {
 public:
  // `group_fields`: link numbers of the child (the same numbers here).
  TZORAOGroupBy(std::unique_ptr<TZORAOOperator> child, std::vector<int32_t> group_fields);
  ~TZORAOGroupBy() override;

  bool IsGroupBy() const override { return true; }
  const std::vector<int32_t>& GroupFields() const { return group_fields_; }
  void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return walk_->Eof(); }

 private:
  std::vector<int32_t> group_fields_;
  std::unique_ptr<TZORAORowInput> rows_input_, ahead_input_;
  std::unique_ptr<TZORGroupWalk> walk_;
};

}  // namespace zor
