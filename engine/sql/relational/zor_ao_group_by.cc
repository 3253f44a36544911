/*
 * Groups rows by sorting the child and walking the sorted result. Execute drops the walk of an
 * earlier run, and InternalFirst sorts, puts two row inputs over the same child and builds a new
 * walk on them. InternalNext and the end test only ask that walk, so InternalFirst has to run
 * before either.
 */
#include "engine/sql/relational/zor_ao_group_by.h"

#include <utility>

#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/relational/zor_ao_row_input.h"

namespace zor {

TZORAOGroupBy::TZORAOGroupBy(std::unique_ptr<TZORAOOperator> child, std::vector<int32_t> group_fields)
    : TZORAOOperator(std::move(child), nullptr), group_fields_(std::move(group_fields)) {
  MirrorLinks(*left_);
}

TZORAOGroupBy::~TZORAOGroupBy() = default;

void TZORAOGroupBy::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  TZORAOOperator::Execute(parent_query_ao, parent_cursor);
  walk_.reset();
  rows_input_.reset();
  ahead_input_.reset();
}

void TZORAOGroupBy::InternalFirst() {
  std::vector<TZORAOSortKey> keys;
  for (int32_t field_no : group_fields_) keys.push_back({field_no, false});
  // Without grouping columns the child keeps its order, and the walk gets a column count of 0.
  if (!keys.empty()) left_->SortRows(keys);
  rows_input_ = std::make_unique<TZORAORowInput>(*left_, group_fields_, true);
  ahead_input_ = std::make_unique<TZORAORowInput>(*left_, group_fields_, false);
  std::vector<TZORSQLExpression*> aggregates;
  for (const TZORFieldLink& link : links_)
    if (link.Expr != nullptr && link.IsAggregate) aggregates.push_back(link.Expr);
  if (filter_ != nullptr) aggregates.push_back(filter_.get());
  // The callbacks hold their own copy of the pointer list, as the local vector is gone once
  // InternalFirst returns.
  walk_ = std::make_unique<TZORGroupWalk>(
      *rows_input_, *ahead_input_, static_cast<int32_t>(group_fields_.size()),
      [aggregates] {
        for (TZORSQLExpression* expr : aggregates) expr->Init();
      },
      [aggregates] {
        for (TZORSQLExpression* expr : aggregates) expr->Accumulate();
      });
  walk_->First();
}

void TZORAOGroupBy::InternalNext() { walk_->Next(); }

}  // namespace zor
