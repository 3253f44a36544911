// TZORGroupWalk: the groups of GROUP BY over an input sorted on the
// grouping columns, one at a time, for the grouping operator to copy into
// its result.
//
// Two cursors walk the same sorted rows: `rows`, whose current row the
// operator shows (its grouping and other plain columns), and `ahead`, one
// row further, which tells where a group ends. Grouping values compare as
// in a set operation: two NULLs are equal (NULLs form one group), numbers of
// different types as numbers. The walk starts a group through `start` (the
// aggregates' Init) and hands it each row through `take` (Accumulate); when
// First or Next returns, `rows` stands on the group's last row and the
// aggregates hold the group's values.
//
// Without grouping columns (group_count 0) all rows are one group, and
// there is exactly one, also over no rows: `rows` is then back on the first
// row (at its end when there is none).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

class TZORGroupWalk {
 public:
  // The inputs must outlive the walk; both read the same rows in the same
  // order.
  TZORGroupWalk(TZORJoinInput& rows, TZORJoinInput& ahead, int32_t group_count, std::function<void()> start,
                std::function<void()> take);

  void First();
  void Next();
  bool Eof() const { return eof_; }

 private:
  bool SameGroup();
  void ReadGroup();

  TZORJoinInput& rows_;
  TZORJoinInput& ahead_;
  const int32_t group_count_;
  std::function<void()> start_, take_;
  bool eof_ = true;
  TZORVariant value_, ahead_value_;
};

}  // namespace zor
