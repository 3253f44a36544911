/*
 * Merges two key-sorted inputs into join rows, one at a time. First and Next lead to StepFull for
 * a full outer join and to StepDriven for the other types, and each step leaves the inputs
 * standing on the row it gives out. The move past that row waits for the next step, so the caller
 * can read the columns in between. Bookmarks take an input back to the start of a run of equal
 * keys.
 */
#include "engine/sql/relational/zor_join_walk.h"

#include <utility>

#include "engine/core/base/zor_except.h"

namespace zor {

TZORCompareResult CompareInputKeys(TZORJoinInput& left, TZORJoinInput& right, int32_t pair_no,
                                   TZORVariant& left_value, TZORVariant& right_value, const ZORError& error) {
  left.GetKeyValue(pair_no, left_value);
  right.GetKeyValue(pair_no, right_value);
  try {
    return left_value.Compare(right_value, false, false, false);
  } catch (const EZORException& e) {
    throw EZORException(error, {left.KeyName(pair_no), right.KeyName(pair_no), e.Text()});
  }
}

TZORJoinWalk::TZORJoinWalk(TZORJoinType join_type, TZORJoinInput& left, TZORJoinInput& right, int32_t pair_count,
                           std::function<bool()> condition)
    : join_type_(join_type),
      left_(left),
      right_(right),
      pair_count_(pair_count),
      condition_(std::move(condition)),
      drive_(join_type == ajtRightOuter ? right : left),
      inner_(join_type == ajtRightOuter ? left : right),
      outer_(join_type == ajtLeftOuter || join_type == ajtRightOuter) {}

void TZORJoinWalk::First() {
  left_.First();
  right_.First();
  eof_ = false;
  left_null_ = right_null_ = false;
  row_started_ = drive_key_null_ = advance_inner_ = advance_drive_ = have_run_start_ = false;
  links_ = 0;
  run_ = Run::kNone;
  run_key_.clear();
  right_matched_.clear();
  right_index_ = 0;
  left_row_matched_ = advance_left_ = advance_right_ = false;
  if (join_type_ == ajtFullOuter) StepFull();
  else StepDriven();
}

void TZORJoinWalk::Next() {
  if (eof_) return;
  if (join_type_ == ajtFullOuter) StepFull();
  else StepDriven();
}

bool TZORJoinWalk::KeyHasNull(TZORJoinInput& input) {
  for (int32_t i = 0; i < pair_count_; ++i) {
    input.GetKeyValue(i, left_key_);
    if (left_key_.IsNull()) return true;
  }
  return false;
}

// The first pair that differs decides: (1, 5) against (1, 7) is -1. A result of 0 is a match only
// while `has_null` is false, so StepDriven tests both.
int TZORJoinWalk::CompareKeys(bool& has_null) {
  has_null = false;
  for (int32_t i = 0; i < pair_count_; ++i) {
    const TZORCompareResult r =
        CompareInputKeys(left_, right_, i, left_key_, right_key_, err::kSqlJoinCompareFailed);
    if (left_key_.IsNull() || right_key_.IsNull()) {
      has_null = true;
      if (r == cmprEqual) continue;  // both NULL: equal in the order, never a match
    }
    if (r == cmprLower) return -1;
    if (r == cmprGreater) return 1;
  }
  return 0;
}

// Compares with the copy in `run_key_`, not with the other input, because the left input may
// already have left the run while right rows are still tested. `left_key_` is only a scratch
// buffer here, also for the right input.
bool TZORJoinWalk::InRun(TZORJoinInput& input) {
  for (int32_t i = 0; i < pair_count_; ++i) {
    input.GetKeyValue(i, left_key_);
    if (left_key_.IsNull() || left_key_.Compare(*run_key_[static_cast<size_t>(i)], false, false, false) != cmprEqual)
      return false;
  }
  return true;
}

bool TZORJoinWalk::ConditionHolds() {
  // An earlier Emit may have left a NULL flag set, and the condition must see both rows as
  // present.
  left_null_ = right_null_ = false;
  return !condition_ || condition_();
}

void TZORJoinWalk::Emit(bool left_null, bool right_null) {
  left_null_ = left_null;
  right_null_ = right_null;
}

void TZORJoinWalk::StepDriven() {
  if (advance_inner_) {
    inner_.Next();
    advance_inner_ = false;
  }
  if (advance_drive_) {
    drive_.Next();
    advance_drive_ = false;
    row_started_ = false;
  }
  // CompareKeys puts the left key first, so when the left side drives the sign is turned: left 2
  // against right 5 is -1, but 1 as inner against driving key.
  const bool drive_is_left = &drive_ == &left_;
  // The inner key against the driving key.
  auto inner_vs_drive = [&](bool& has_null) { return drive_is_left ? -CompareKeys(has_null) : CompareKeys(has_null); };
  while (true) {
    if (drive_.Eof()) {
      eof_ = true;
      return;
    }
    if (!row_started_) {
      row_started_ = true;
      links_ = 0;
      drive_key_null_ = pair_count_ > 0 && KeyHasNull(drive_);
      if (pair_count_ == 0) {
        inner_.First();
      } else if (!drive_key_null_) {
        // Driving keys only grow, so the run of the last key is where the
        // partners of this one start at the earliest.
        if (have_run_start_) inner_.GotoBookmark(run_start_);
        // For left keys 2, 2, 5 and right keys 1, 2, 2, 7 the first 2 skips the 1 and bookmarks
        // the first right 2; the second 2 starts there again; 5 skips both and bookmarks the 7.
        bool has_null = false;
        while (!inner_.Eof() && inner_vs_drive(has_null) < 0) inner_.Next();
        // At the end of the inner input there is nothing to go back to: later driving keys are no
        // smaller, so the inner input stays at its end and they find no partner.
        have_run_start_ = !inner_.Eof();
        if (have_run_start_) run_start_ = inner_.GetBookmark();
      }
    }
    if (!drive_key_null_) {
      while (!inner_.Eof()) {
        if (pair_count_ > 0) {
          bool has_null = false;
          if (inner_vs_drive(has_null) != 0 || has_null) break;
        }
        if (ConditionHolds()) {
          ++links_;
          Emit(false, false);
          advance_inner_ = true;
          return;
        }
        inner_.Next();
      }
    }
    if (links_ == 0 && outer_) {
      Emit(!drive_is_left, drive_is_left);
      advance_drive_ = true;
      return;
    }
    drive_.Next();
    row_started_ = false;
  }
}

void TZORJoinWalk::StepFull() {
  if (advance_left_) {
    left_.Next();
    advance_left_ = false;
  }
  if (advance_right_) {
    right_.Next();
    ++right_index_;
    advance_right_ = false;
  }
  while (true) {
    switch (run_) {
      case Run::kNone: {
        if (left_.Eof() && right_.Eof()) {
          eof_ = true;
          return;
        }
        if (right_.Eof() || (!left_.Eof() && KeyHasNull(left_))) {
          Emit(false, true);
          advance_left_ = true;
          return;
        }
        if (left_.Eof() || KeyHasNull(right_)) {
          Emit(true, false);
          advance_right_ = true;
          return;
        }
        // Rows with a NULL in their key were given out alone above, so a result of 0 here is a
        // real match and `has_null` needs no test.
        bool has_null = false;
        const int c = CompareKeys(has_null);
        if (c < 0) {
          Emit(false, true);
          advance_left_ = true;
          return;
        }
        if (c > 0) {
          Emit(true, false);
          advance_right_ = true;
          return;
        }
        // A run of equal keys (without pairs, all rows are one run).
        run_key_.clear();
        for (int32_t i = 0; i < pair_count_; ++i) {
          run_key_.push_back(std::make_unique<TZORVariant>());
          left_.GetKeyValue(i, *run_key_.back());
        }
        right_run_start_ = right_.GetBookmark();
        right_matched_.clear();
        right_index_ = 0;
        left_row_matched_ = false;
        run_ = Run::kPairs;
        break;
      }
      // With left rows A, B and right rows X, Y of one key and a condition true only for A with X,
      // the output is A with X, B alone, then Y alone from the kRightAlone pass.
      case Run::kPairs: {
        while (!right_.Eof() && InRun(right_)) {
          if (right_matched_.size() <= right_index_) right_matched_.push_back(false);
          if (ConditionHolds()) {
            left_row_matched_ = true;
            right_matched_[right_index_] = true;
            Emit(false, false);
            advance_right_ = true;
            return;
          }
          right_.Next();
          ++right_index_;
        }
        if (!left_row_matched_) {
          left_row_matched_ = true;  // given out once, alone
          Emit(false, true);
          // No advance flag is set: the next step finds the right input still past the run and, as
          // `left_row_matched_` is now true, goes on to the next left row.
          return;
        }
        left_.Next();
        left_row_matched_ = false;
        right_.GotoBookmark(right_run_start_);
        right_index_ = 0;
        if (left_.Eof() || !InRun(left_)) run_ = Run::kRightAlone;
        break;
      }
      case Run::kRightAlone: {
        while (!right_.Eof() && InRun(right_)) {
          if (right_index_ >= right_matched_.size() || !right_matched_[right_index_]) {
            Emit(true, false);
            advance_right_ = true;
            return;
          }
          right_.Next();
          ++right_index_;
        }
        run_ = Run::kNone;
        break;
      }
    }
  }
}

}  // namespace zor
