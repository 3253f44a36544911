#include "engine/sql/relational/zor_ao_union.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/sql/relational/zor_ao_row_input.h"

namespace zor {

namespace {

std::string ResultName(const TZORFieldLink& link) { return link.DisplayName.empty() ? link.FieldName : link.DisplayName; }

// A column of text or of a text BLOB.
bool IsTextual(const TZORFieldLink& link) {
  const TZORBaseFieldType base = AdvancedToBaseFieldType(link.FieldType);
  return IsStringBaseFieldType(base) || base == bftClob || base == bftWideClob;
}

}  // namespace

TZORAOUnion::TZORAOUnion(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right,
                         TZORUnionType union_type, bool all, bool corresponding, const std::vector<std::string>& names)
    : TZORAOOperator(std::move(left), std::move(right)), union_type_(union_type), all_(all) {
  const std::vector<int32_t> left_columns = left_->ResultColumns();
  const std::vector<int32_t> right_columns = right_->ResultColumns();
  const auto find = [](TZORAOOperator& side, const std::vector<int32_t>& columns, const std::string& name) {
    for (int32_t c : columns)
      if (SameSQLName(ResultName(side.Link(c)), name)) return c;
    return -1;
  };
  if (!names.empty()) {
    for (const std::string& name : names) {
      const int32_t l = find(*left_, left_columns, name), r = find(*right_, right_columns, name);
      if (l >= 0 && r >= 0) {
        left_fields_.push_back(l);
        right_fields_.push_back(r);
      }
    }
  } else {
    for (size_t i = 0; i < left_columns.size(); ++i) {
      const int32_t r = corresponding ? find(*right_, right_columns, ResultName(left_->Link(left_columns[i])))
                        : i < right_columns.size() ? right_columns[i]
                                                   : -1;
      if (r < 0) continue;
      left_fields_.push_back(left_columns[i]);
      right_fields_.push_back(r);
    }
  }
  if (left_fields_.empty()) throw EZORException(err::kSqlSetOperationNoColumns, {0});
  for (size_t i = 0; i < left_fields_.size(); ++i) {
    const TZORFieldLink& l = left_->Link(left_fields_[i]);
    const TZORFieldLink& r = right_->Link(right_fields_[i]);
    TZORFieldLink link;
    link.FieldName = ResultName(l);
    link.ColumnName = link.FieldName;
    CopyColumnTitle(l, link);
    // Text beside text is of the type that holds both: a MEMO beside
    // VARCHAR a MEMO, wide text beside single-byte text wide text. A NULL
    // alone adds no value of its own and takes the other side's shape;
    // otherwise the left side's shape holds.
    const bool text_pair = !l.NullAlone && !r.NullAlone && IsTextual(l) && IsTextual(r);
    const TZORAdvancedFieldType text_type =
        text_pair ? GetTextResultAdvancedType(l.FieldType, r.FieldType) : aftUnknown;
    const bool text_blob = text_pair && IsBlobAdvancedFieldType(text_type);
    const bool right_shape = l.NullAlone || (text_blob && !IsBlobAdvancedFieldType(l.FieldType));
    CopyColumnShape(right_shape ? r : l, link);
    link.NullAlone = l.NullAlone && r.NullAlone;
    if (text_pair) link.FieldType = text_type;
    if (!text_blob && l.NullAlone == r.NullAlone) {
      // A text column takes the right side's values as text too: as long
      // as the longer declared text, or as its values when a side's length
      // is declared nowhere (an expression, a number turned into text).
      const bool both_declared = !SizedByValues(l) && !SizedByValues(r) && IsStringAdvancedFieldType(r.FieldType);
      const bool text = IsStringAdvancedFieldType(link.FieldType);
      link.FieldSize = text && !both_declared ? 0 : std::max(l.FieldSize, r.FieldSize);
    }
    link.FieldNo = static_cast<int32_t>(i);
    links_.push_back(std::move(link));
  }
  MakeFieldNamesUnique();
  Distinct = !all_;
}

TZORAOUnion::~TZORAOUnion() = default;

void TZORAOUnion::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  TZORAOOperator::Execute(parent_query_ao, parent_cursor);
  walk_.reset();
  left_input_.reset();
  right_input_.reset();
}

void TZORAOUnion::InternalFirst() {
  if (!(union_type_ == autUnion && all_)) {
    std::vector<TZORAOSortKey> left_keys, right_keys;
    for (size_t i = 0; i < left_fields_.size(); ++i) {
      left_keys.push_back({left_fields_[i], false});
      right_keys.push_back({right_fields_[i], false});
    }
    left_->SortRows(left_keys);
    right_->SortRows(right_keys);
  }
  left_input_ = std::make_unique<TZORAORowInput>(*left_, left_fields_, true);
  right_input_ = std::make_unique<TZORAORowInput>(*right_, right_fields_, true);
  walk_ = std::make_unique<TZORSetWalk>(union_type_, all_, *left_input_, *right_input_,
                                        static_cast<int32_t>(left_fields_.size()));
  walk_->First();
}

void TZORAOUnion::ReadLinkValue(TZORVariant& value, int32_t field_no) {
  const size_t i = static_cast<size_t>(links_[static_cast<size_t>(field_no)].FieldNo);
  if (walk_->ShowLeft())
    left_->GetFieldValue(value, left_fields_[i], true, true);
  else
    right_->GetFieldValue(value, right_fields_[i], true, true);
}

}  // namespace zor

