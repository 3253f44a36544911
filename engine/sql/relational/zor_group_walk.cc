/*
 * Turns sorted rows into groups with two cursors that First sets one row apart. ReadGroup moves
 * both together until the leading one meets a different key or its end, and Next steps both over
 * that border into the next group.
 */
#include "engine/sql/relational/zor_group_walk.h"

#include <utility>

namespace zor {

TZORGroupWalk::TZORGroupWalk(TZORJoinInput& rows, TZORJoinInput& ahead, int32_t group_count,
                             std::function<void()> start, std::function<void()> take)
    : rows_(rows), ahead_(ahead), group_count_(group_count), start_(std::move(start)), take_(std::move(take)) {}

bool TZORGroupWalk::SameGroup() {
  for (int32_t i = 0; i < group_count_; ++i) {
    const TZORCompareResult r = CompareInputKeys(rows_, ahead_, i, value_, ahead_value_, err::kSqlGroupByCompareFailed);
    if (r != cmprEqual && r != cmprBothNull) return false;
  }
  return true;
}

void TZORGroupWalk::ReadGroup() {
  if (start_) start_();
  if (take_) take_();
  // For keys 1, 1, 2 this moves once: `rows` stops on the second 1 and `ahead` on the 2, which is
  // where Next expects them.
  while (!ahead_.Eof() && SameGroup()) {
    rows_.Next();
    ahead_.Next();
    if (take_) take_();
  }
}

void TZORGroupWalk::First() {
  rows_.First();
  ahead_.First();
  if (group_count_ == 0) {
    // One group of every row, also of none.
    eof_ = false;
    if (start_) start_();
    for (; !rows_.Eof(); rows_.Next())
      if (take_) take_();
    rows_.First();
    return;
  }
  eof_ = rows_.Eof();
  if (eof_) return;
  ahead_.Next();
  ReadGroup();
}

void TZORGroupWalk::Next() {
  if (eof_) return;
  if (group_count_ == 0) {
    eof_ = true;
    return;
  }
  rows_.Next();
  if (rows_.Eof()) {
    eof_ = true;
    return;
  }
  ahead_.Next();
  ReadGroup();
}

}  // namespace zor
