// TZORJoinWalk: the rows of a join of two inputs, each sorted on its join
// columns, produced one at a time for the join operator to copy into its
// result.
//
// The walk reads its inputs through TZORJoinInput (position, key values,
// bookmarks) and asks `condition` about the current pair of rows; it owns
// neither. Its current row is the two inputs' current rows, one of them
// NULL-extended when LeftNull() or RightNull() says so: the caller reads the
// columns from the inputs and treats a NULL side's columns as NULL.
//
// Keys. Each input is sorted on its key columns in the order of the pairs,
// NULL below every value, by the engine's key order (the order of its
// indexes). Two rows' keys are compared pair by pair with the engine's value
// comparison: numbers of different types compare as numbers, text by the
// collation of the indexes, so the walk's order is the inputs' order. A key
// with a NULL column never matches anything (a NULL equals nothing), yet
// still has its place in the order, so the walk steps past it instead of
// waiting for a partner; an outer join gives such a row out NULL-extended.
//
// Rows, for N pairs (N = 0: every row of one side meets every row of the
// other, a cross join or a join by condition only):
//  - inner, left and right outer: for each row of the driving side (the
//    left; the right for a right outer join), every row of the other side
//    with an equal key for which the condition holds, in the other side's
//    order; a driving row of an outer join without such a partner once with
//    the other side NULL. The other side is rewound to the start of the run
//    of equal keys for each driving row, so a run is visited once per
//    driving row of that key.
//  - full outer: both sides in key order; in a run of equal keys each left
//    row comes with every right row of the run for which the condition
//    holds, or alone (right side NULL) when there is none, and then each
//    right row of the run that met no left row comes alone (left side
//    NULL); a row with a lower key than the other side's, or a NULL in its
//    key, comes out alone.
// The condition is evaluated with both sides present.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

enum TZORJoinType : uint8_t { ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter };

using TZORJoinBookmark = std::vector<uint8_t>;

// One input of a join: its rows in key order.
class TZORJoinInput {
 public:
  virtual ~TZORJoinInput() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // The current row's value of key column `pair_no`.
  virtual void GetKeyValue(int32_t pair_no, TZORVariant& value) = 0;
  virtual TZORJoinBookmark GetBookmark() = 0;
  virtual void GotoBookmark(const TZORJoinBookmark& bookmark) = 0;
  // The name of key column `pair_no`, for messages.
  virtual std::string KeyName(int32_t /*pair_no*/) const { return {}; }
};

// The engine's order of the two inputs' values of key pair `pair_no`
// (read into `left_value` and `right_value`), NULL as a value of its own
// (TZORVariant::Compare without three-valued logic). Values that cannot be
// compared (a text that is no number against a number) raise `error`:
// "Cannot compare values for fields: %s, %s. Error: %s" with both
// columns' names and the reason.
TZORCompareResult CompareInputKeys(TZORJoinInput& left, TZORJoinInput& right, int32_t pair_no,
                                   TZORVariant& left_value, TZORVariant& right_value, const ZORError& error);

class TZORJoinWalk {
 public:
  // `condition` may be empty (always true). The inputs must outlive the
  // walk.
  TZORJoinWalk(TZORJoinType join_type, TZORJoinInput& left, TZORJoinInput& right, int32_t pair_count,
               std::function<bool()> condition);

  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool LeftNull() const { return left_null_; }
  bool RightNull() const { return right_null_; }

 private:
  enum class Run : uint8_t { kNone, kPairs, kRightAlone };
  // Negative, zero or positive as the left key is below, equal to or above
  // the right key (NULL below every value); `has_null` whether either key
  // holds a NULL.
  int CompareKeys(bool& has_null);
  bool KeyHasNull(TZORJoinInput& input);
  // Whether the input's current key equals the run's key.
  bool InRun(TZORJoinInput& input);
  bool ConditionHolds();
  void Emit(bool left_null, bool right_null);
  // Advance to the next row of the join, from the state the last one left.
  void StepDriven();
  void StepFull();

  const TZORJoinType join_type_;
  TZORJoinInput& left_;
  TZORJoinInput& right_;
  const int32_t pair_count_;
  std::function<bool()> condition_;
  TZORJoinInput& drive_;
  TZORJoinInput& inner_;
  const bool outer_;  // a driving row without partner still comes out

  bool eof_ = true;
  bool left_null_ = false, right_null_ = false;
  TZORVariant left_key_, right_key_;

  // Inner, left and right outer.
  bool row_started_ = false;  // the driving row's partners are being sought
  bool drive_key_null_ = false;
  bool advance_inner_ = false, advance_drive_ = false;
  bool have_run_start_ = false;
  TZORJoinBookmark run_start_;
  int64_t links_ = 0;  // partners of the current driving row

  // Full outer: within a run of equal keys.
  Run run_ = Run::kNone;
  std::vector<std::unique_ptr<TZORVariant>> run_key_;
  TZORJoinBookmark right_run_start_;
  std::vector<bool> right_matched_;  // by position in the right run
  size_t right_index_ = 0;
  bool left_row_matched_ = false;
  bool advance_left_ = false, advance_right_ = false;
};

}  // namespace zor
