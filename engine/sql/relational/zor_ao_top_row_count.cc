/*
 * Limits a child's rows by position alone: InternalFirst jumps the child to the first row wanted,
 * InternalNext moves it on and counts, and InternalEof tests that count.
 */
#include "engine/sql/relational/zor_ao_top_row_count.h"

#include <utility>

namespace zor {

TZORAOSQLTopRowCount::TZORAOSQLTopRowCount(std::unique_ptr<TZORAOOperator> child, int64_t first_row_no,
                                           int64_t top_row_count)
    : TZORAOOperator(std::move(child), nullptr),
      first_row_no_(first_row_no < 1 ? 1 : first_row_no),
      top_row_count_(top_row_count) {
  for (int32_t field_no : left_->ResultColumns()) {
    TZORFieldLink link = LinkTo(*left_, field_no);
    link.DisplayName = left_->Link(field_no).DisplayName;
    if (!link.DisplayName.empty()) link.FieldName = link.DisplayName;
    links_.push_back(std::move(link));
  }
  MakeFieldNamesUnique();
}

void TZORAOSQLTopRowCount::InternalFirst() {
  // The child is materialised (children run first): go to the m-th row.
  const int64_t rows = left_->RecordCount();
  // Row numbers count from 1, positions from 0: first row 3 gives position 2. When the child has
  // fewer rows, the position is its row count: first row 5 of 3 rows gives 3.
  left_->SetPosition(static_cast<size_t>(first_row_no_ - 1 < rows ? first_row_no_ - 1 : rows));
  passed_ = 0;
}

void TZORAOSQLTopRowCount::InternalNext() {
  left_->Next();
  ++passed_;
}

bool TZORAOSQLTopRowCount::InternalEof() {
  return left_->Eof() || (top_row_count_ >= 0 && passed_ >= top_row_count_);
}

}  // namespace zor
