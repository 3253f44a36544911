/*
 * Joins two operators by sorting both on paired columns and letting a TZORJoinWalk run over them.
 * The pairs hold a left and a right link number; they come from the pairing methods and, in
 * Execute, from equalities taken out of the filter, while further tests gather in condition_. All
 * of them must be in place before InternalFirst, which turns them into sort keys, row inputs and
 * the walk that InternalNext and InternalEof then use.
 */
#include "engine/sql/relational/zor_ao_join.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/relational/zor_ao_row_input.h"

#include <functional>

namespace zor {

TZORAOJoin::TZORAOJoin(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right,
                       TZORJoinType join_type)
    : TZORAOOperator(std::move(left), std::move(right)), join_type_(join_type) {
  MirrorLinks(*left_);
  MirrorLinks(*right_);
  MakeFieldNamesUnique();
}

TZORAOJoin::~TZORAOJoin() = default;

void TZORAOJoin::AddPair(int32_t left_field_no, int32_t right_field_no) {
  pairs_.emplace_back(left_field_no, right_field_no);
}

// A right column is paired with the first left column of its name only: left (id, id) and right
// (id) give the single pair (0, 0). Links without a column name take no part.
void TZORAOJoin::PairSameNames() {
  for (int32_t r = 0; r < right_->FieldCount(); ++r) {
    const TZORFieldLink& right = right_->Link(r);
    if (right.ColumnName.empty()) continue;
    for (int32_t l = 0; l < left_->FieldCount(); ++l) {
      const TZORFieldLink& left = left_->Link(l);
      if (left.ColumnName.empty() || !SameSQLName(left.FieldName, right.FieldName)) continue;
      AddPair(l, r);
      break;
    }
  }
}

// A name that occurs more than once on a side takes its first column there, whereas AddPairByNames
// raises an error for it. item_no serves the error message only.
void TZORAOJoin::AddUsingPair(const std::string& name, int32_t item_no) {
  std::vector<int32_t> left_numbers, right_numbers;
  left_->FieldExists(name, "", false, left_numbers, false, false);
  right_->FieldExists(name, "", false, right_numbers, false, false);
  if (left_numbers.empty()) throw EZORException(err::kSqlJoinInvalidField, {"", name, item_no, 0});
  if (right_numbers.empty()) throw EZORException(err::kSqlJoinInvalidFieldSecond, {"", name, item_no, 0});
  AddPair(left_numbers.front(), right_numbers.front());
}

void TZORAOJoin::AddPairByNames(const std::string& table1, const std::string& name1, const std::string& table2,
                                const std::string& name2, int32_t item_no) {
  // Which side a reference belongs to: its one column there.
  const auto resolve = [&](const std::string& table, const std::string& name, const ZORError& error, bool& on_left) {
    // A qualifier names an alias (or a table without one) before a table's
    // own name behind an alias: in "b JOIN b AS c", b.k is the first b's.
    std::vector<int32_t> left_numbers, right_numbers;
    // Both sides are searched in the same pass, so an alias found on one side ends the search
    // before the other side can match by its table name.
    for (TZORQualifierMatch match : {TZORQualifierMatch::kAliasFirst, TZORQualifierMatch::kAliasOrName}) {
      left_->FieldExists(name, table, false, left_numbers, false, false, match);
      right_->FieldExists(name, table, false, right_numbers, false, false, match);
      if (!left_numbers.empty() || !right_numbers.empty()) break;
    }
    // No match and several matches raise the same error, with the number found as its last
    // argument: an unqualified k present once on each side gives 1 + 1 = 2.
    if (left_numbers.size() + right_numbers.size() != 1)
      throw EZORException(error, {table, name, item_no, static_cast<int32_t>(left_numbers.size() + right_numbers.size())});
    on_left = !left_numbers.empty();
    return on_left ? left_numbers[0] : right_numbers[0];
  };
  bool first_left = false, second_left = false;
  const int32_t first = resolve(table1, name1, err::kSqlJoinInvalidField, first_left);
  const int32_t second = resolve(table2, name2, err::kSqlJoinInvalidFieldSecond, second_left);
  if (first_left == second_left)
    throw EZORException(err::kSqlJoinFieldsSameTable, {name1, name2, first, second});
  // A pair is stored left column first, however the equality was written: with a on the left, "b.k
  // = a.k" gives the same pair as "a.k = b.k".
  if (first_left)
    AddPair(first, second);
  else
    AddPair(second, first);
}

// Takes over the first condition given; the nodes of later ones are moved into it. A null or empty
// condition changes nothing.
void TZORAOJoin::SetJoinCondition(std::unique_ptr<TZORSQLExpression> condition) {
  if (condition == nullptr || condition->IsEmpty()) return;
  if (condition_ == nullptr) {
    condition_ = std::move(condition);
    return;
  }
  condition_->AddAndMoveNodesFromExpression(*condition);
}

void TZORAOJoin::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  // WHERE's equalities between the sides of an inner or cross join are
  // join columns: the walk then merges instead of pairing every row.
  if ((join_type_ == ajtInner || join_type_ == ajtCross) && filter_ != nullptr) {
    // The two lists run in parallel: entry i of both makes one equality. Outer joins are left out
    // because WHERE would drop their unmatched rows, while a join column would keep them.
    TZORFields list1, list2;
    const int32_t count = filter_->ExtractJoinConditions(left_.get(), right_.get(), list1, list2);
    for (int32_t i = 0; i < count; ++i) {
      const TZORSelectListItem& a = list1.Items[static_cast<size_t>(i)];
      const TZORSelectListItem& b = list2.Items[static_cast<size_t>(i)];
      AddPairByNames(a.TableName, a.FieldName, b.TableName, b.FieldName, i);
    }
    if (filter_->IsEmpty()) filter_.reset();
  }
  // This has to follow the extraction above, which may have given a cross join its first pairs.
  if (join_type_ == ajtCross && (!pairs_.empty() || condition_ != nullptr)) join_type_ = ajtInner;
  if (condition_ != nullptr) condition_->AssignAO(this, parent_query_ao, parent_cursor);
  TZORAOOperator::Execute(parent_query_ao, parent_cursor);
  // The walk goes before the inputs it was built on.
  walk_.reset();
  left_input_.reset();
  right_input_.reset();
}

void TZORAOJoin::InternalFirst() {
  // The children have run: sort each on its join columns.
  std::vector<TZORAOSortKey> left_keys, right_keys;
  std::vector<int32_t> left_columns, right_columns;
  for (const auto& [l, r] : pairs_) {
    left_keys.push_back({l, false});
    right_keys.push_back({r, false});
    left_columns.push_back(l);
    right_columns.push_back(r);
  }
  // Both key lists follow the order of the pairs, so equal rows line up in the merge: pairs (2, 0)
  // and (1, 3) sort the left side on 2, 1 and the right on 0, 3. Without pairs neither side needs
  // an order.
  if (!pairs_.empty()) {
    left_->SortRows(left_keys);
    right_->SortRows(right_keys);
  }
  left_input_ = std::make_unique<TZORAORowInput>(*left_, left_columns, true);
  right_input_ = std::make_unique<TZORAORowInput>(*right_, right_columns, true);
  // Stays an empty function when the join has no condition.
  std::function<bool()> condition;
  if (condition_ != nullptr)
    condition = [this] {
      in_condition_ = true;
      const bool holds = condition_->GetResult();
      in_condition_ = false;
      return holds;
    };
  walk_ = std::make_unique<TZORJoinWalk>(join_type_, *left_input_, *right_input_,
                                         static_cast<int32_t>(pairs_.size()), std::move(condition));
  walk_->First();
}

void TZORAOJoin::InternalNext() {
  walk_->Next();
}

bool TZORAOJoin::InternalEof() { return walk_->Eof(); }

}  // namespace zor
