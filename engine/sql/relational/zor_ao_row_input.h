// TZORAORowInput: a materialised operator's rows as an input of the join,
// set and group walks.
//
// The key columns are link numbers of the operator, in the order of the
// walk's pairs. A driving input moves the operator's current row with it,
// so that the parent's links read the row the walk stands on; a second
// input over the same rows (the group walk's look-ahead) keeps a position
// of its own. Bookmarks are row positions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sql/relational/zor_ao_operator.h"
#include "engine/sql/relational/zor_join_walk.h"

namespace zor {

class TZORAORowInput : public TZORJoinInput {
 public:
  TZORAORowInput(TZORAOOperator& ao, std::vector<int32_t> key_columns, bool drives)
      : ao_(ao), key_columns_(std::move(key_columns)), drives_(drives) {}

  void First() override { Move(0); }
  void Next() override { Move(position_ + 1); }
  bool Eof() override { return position_ >= static_cast<size_t>(ao_.RecordCount()); }
  void GetKeyValue(int32_t pair_no, TZORVariant& value) override {
    ao_.RowValue(position_, key_columns_[static_cast<size_t>(pair_no)]).CopyTo(value);
  }
  TZORJoinBookmark GetBookmark() override {
    TZORJoinBookmark mark(sizeof(uint64_t));
    const uint64_t position = position_;
    std::memcpy(mark.data(), &position, sizeof position);
    return mark;
  }
  std::string KeyName(int32_t pair_no) const override {
    const TZORFieldLink& link = ao_.Link(key_columns_[static_cast<size_t>(pair_no)]);
    return link.ColumnName.empty() ? link.FieldName : link.ColumnName;
  }
  void GotoBookmark(const TZORJoinBookmark& bookmark) override {
    uint64_t position = 0;
    if (bookmark.size() == sizeof position) std::memcpy(&position, bookmark.data(), sizeof position);
    Move(static_cast<size_t>(position));
  }

 private:
  void Move(size_t position) {
    position_ = position;
    if (drives_) ao_.SetPosition(position);
  }

  TZORAOOperator& ao_;
  std::vector<int32_t> key_columns_;
  bool drives_;
  size_t position_ = 0;
};

}  // namespace zor
