/*
 * Walks two inputs side by side and tells which of them holds the next result row. First and Next
 * share Seek, which stops at the first such row; Next steps only the input shown last, as the
 * other's row is still to be judged. UNION ALL compares nothing and so needs no order.
 */
#include "engine/sql/relational/zor_set_walk.h"

namespace zor {

TZORSetWalk::TZORSetWalk(TZORUnionType union_type, bool all, TZORJoinInput& left, TZORJoinInput& right,
                         int32_t pair_count)
    : union_type_(union_type), all_(all), left_(left), right_(right), pair_count_(pair_count) {}

int TZORSetWalk::CompareRows() {
  for (int32_t i = 0; i < pair_count_; ++i) {
    switch (CompareInputKeys(left_, right_, i, left_value_, right_value_, err::kSqlSetOperationCompareFailed)) {
      case cmprEqual: case cmprBothNull: continue;
      case cmprLower: case cmprLeftNull: return -1;
      case cmprGreater: case cmprRightNull: return 1;
    }
  }
  return 0;
}

void TZORSetWalk::First() {
  left_.First();
  right_.First();
  eof_ = false;
  Seek();
}

void TZORSetWalk::Next() {
  if (eof_) return;
  if (show_left_) left_.Next();
  else right_.Next();
  Seek();
}

void TZORSetWalk::Seek() {
  const bool union_all = union_type_ == autUnion && all_;
  while (true) {
    if (union_all || union_type_ == autUnion) {
      if (left_.Eof() && right_.Eof()) break;
      if (left_.Eof()) {
        show_left_ = false;
        return;
      }
      if (union_all || right_.Eof()) {
        show_left_ = true;
        return;
      }
      const int c = CompareRows();
      if (c == 0) {
        // Left 1, 2 and right 2, 2, 3 give 1, 2, 3: both right 2s are skipped while the left 2
        // waits.
        right_.Next();  // the left row stands for it
        continue;
      }
      show_left_ = c < 0;
      return;
    }
    if (left_.Eof()) break;
    show_left_ = true;
    if (right_.Eof()) {
      if (union_type_ == autExcept) return;
      break;
    }
    const int c = CompareRows();
    if (c > 0) {
      right_.Next();
    } else if (c < 0) {
      // The right input is sorted, so no equal row can follow: EXCEPT gives the left row out,
      // INTERSECT passes over it.
      if (union_type_ == autExcept) return;
      left_.Next();
    } else {
      // The right row stays: equal left rows that follow meet it too.
      if (union_type_ == autIntersect) return;
      left_.Next();
    }
  }
  eof_ = true;
}

}  // namespace zor
