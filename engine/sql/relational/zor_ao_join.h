// TZORAOJoin: a join of two subtrees (cross, inner, left, right and full
// outer), run as a merge join over its children's rows sorted on the join
// columns (TZORJoinWalk).
//
// Its links are every column of the left child, then every column of the
// right one. The pairs of equal columns come from USING, NATURAL, the
// equalities of ON and, for an inner or cross join, the equalities between
// the two sides that the WHERE splitting left on the join itself; what
// else ON says is the join condition, checked for each pair of rows with
// both sides present. Conditions of WHERE on the join are its filter,
// checked on the joined (NULL-extended) rows. A cross join with pairs is an
// inner join.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/sql/relational/zor_ao_operator.h"
#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

class TZORAORowInput;

class TZORAOJoin : public TZORAOOperator {
 public:
  TZORAOJoin(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right, TZORJoinType join_type);
  ~TZORAOJoin() override;

  TZORJoinType JoinType() const { return join_type_; }
  bool IsOuterJoin() const override {
    return join_type_ == ajtLeftOuter || join_type_ == ajtRightOuter || join_type_ == ajtFullOuter;
  }
  // A pair of equal columns, as link numbers of the left and the right
  // child. Both stay columns of the join (USING and NATURAL included), so
  // an unmatched row of an outer join shows its own key beside the NULLs.
  void AddPair(int32_t left_field_no, int32_t right_field_no);
  // NATURAL: each column of the right child is paired with the first
  // column of the left one of the same name. The names are the children's
  // own (a join's repeated names carry "_1"), so a join in a child offers
  // each name once.
  void PairSameNames();
  // USING: the first column of each side named `name`; 10331 when the left
  // side has none, else 10332 when the right side has none.
  void AddUsingPair(const std::string& name, int32_t item_no);
  // Resolves a pair of column references (of either side, in either order):
  // 10331 (first) or 10332 (second) when a name does not find exactly one
  // column, 10334 when both are on one side.
  void AddPairByNames(const std::string& table1, const std::string& name1, const std::string& table2,
                      const std::string& name2, int32_t item_no);
  void SetJoinCondition(std::unique_ptr<TZORSQLExpression> condition);
  void Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  bool LeftNull() const override { return !in_condition_ && walk_ != nullptr && walk_->LeftNull(); }
  bool RightNull() const override { return !in_condition_ && walk_ != nullptr && walk_->RightNull(); }

 private:
  TZORJoinType join_type_;
  std::vector<std::pair<int32_t, int32_t>> pairs_;
  std::unique_ptr<TZORSQLExpression> condition_;
  std::unique_ptr<TZORAORowInput> left_input_, right_input_;
  std::unique_ptr<TZORJoinWalk> walk_;
  bool in_condition_ = false;
};

}  // namespace zor
