// TZORSetWalk: the rows of UNION [ALL], INTERSECT and EXCEPT over two
// inputs, produced one at a time for the set operation to copy into its
// result.
//
// The inputs are read through TZORJoinInput: their "key" is the row's paired
// columns, in the order of the pairs. Except for UNION ALL, each input is
// sorted on them by the engine's key order (NULL below every value). Rows
// are compared pair by pair with the engine's value comparison, two NULLs
// counting as equal (in a set operation NULL is a value like any other),
// numbers of different types as numbers.
//
// The current row is the current row of the left input when ShowLeft(),
// else of the right one. Rows, with ALL semantics; the caller makes them
// distinct (its DISTINCT result) where the statement has no ALL:
//  - UNION ALL: every left row, then every right row;
//  - UNION: both inputs merged in order, a right row equal to the current
//    left row left out;
//  - INTERSECT: each left row for which an equal right row exists;
//  - EXCEPT: each left row for which none exists.
#pragma once

#include <cstdint>

#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

enum TZORUnionType : uint8_t { autUnion, autIntersect, autExcept };

class TZORSetWalk {
 public:
  // The inputs must outlive the walk.
  TZORSetWalk(TZORUnionType union_type, bool all, TZORJoinInput& left, TZORJoinInput& right, int32_t pair_count);

  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool ShowLeft() const { return show_left_; }

 private:
  // Negative, zero or positive as the left row is below, equal to or above
  // the right one.
  int CompareRows();
  // Moves to the next row that comes out, starting where the inputs stand.
  void Seek();

  const TZORUnionType union_type_;
  const bool all_;
  TZORJoinInput& left_;
  TZORJoinInput& right_;
  const int32_t pair_count_;
  bool eof_ = true;
  bool show_left_ = true;
  TZORVariant left_value_, right_value_;
};

}  // namespace zor
