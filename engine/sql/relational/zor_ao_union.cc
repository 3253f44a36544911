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

// The kinds of number a column may hold, by storage type: whole numbers
// (signed or not, of so many bits), floats and currency.
struct NumberKind {
  enum Family { kNone, kWhole, kFloat, kCurrency } family = kNone;
  bool is_signed = false;
  int bits = 0;  // whole numbers: 8 .. 64; floats: 32, 64, 80
};

NumberKind KindOf(TZORBaseFieldType type) {
  switch (type) {
    case bftSignedInt8: return {NumberKind::kWhole, true, 8};
    case bftSignedInt16: return {NumberKind::kWhole, true, 16};
    case bftSignedInt32: return {NumberKind::kWhole, true, 32};
    case bftSignedInt64: return {NumberKind::kWhole, true, 64};
    case bftUnsignedInt8: return {NumberKind::kWhole, false, 8};
    case bftUnsignedInt16: return {NumberKind::kWhole, false, 16};
    case bftUnsignedInt32: return {NumberKind::kWhole, false, 32};
    case bftSingle: return {NumberKind::kFloat, true, 32};
    case bftDouble: return {NumberKind::kFloat, true, 64};
    case bftExtended: return {NumberKind::kFloat, true, 80};
    case bftCurrency: return {NumberKind::kCurrency, true, 64};
    default: return {};
  }
}

TZORBaseFieldType WholeType(bool is_signed, int bits) {
  if (!is_signed) return bits <= 8 ? bftUnsignedInt8 : bits <= 16 ? bftUnsignedInt16 : bftUnsignedInt32;
  return bits <= 8 ? bftSignedInt8 : bits <= 16 ? bftSignedInt16 : bits <= 32 ? bftSignedInt32 : bftSignedInt64;
}

TZORBaseFieldType FloatType(int bits) { return bits <= 32 ? bftSingle : bits <= 64 ? bftDouble : bftExtended; }

// The storage type of a column that takes the numbers of both sides: one
// whose range holds every value of either, so that none wraps. Whole
// numbers beside whole numbers: the wider, a signed type twice as wide
// beside an unsigned one as wide. Beside a float: that float, a DOUBLE
// where a SINGLE's 24 bits do not hold the whole numbers exactly (a
// LARGEINT's past 2^53 are rounded, as arithmetic rounds them). CURRENCY
// (a double) beside whole numbers stays CURRENCY, beside a float is the
// wider of DOUBLE and that float. bftUnknown unless both are numbers.
TZORBaseFieldType WiderNumberType(TZORBaseFieldType left, TZORBaseFieldType right) {
  NumberKind a = KindOf(left), b = KindOf(right);
  if (a.family == NumberKind::kNone || b.family == NumberKind::kNone) return bftUnknown;
  if (a.family > b.family) std::swap(a, b);  // whole before float before currency
  if (a.family == NumberKind::kWhole && b.family == NumberKind::kWhole) {
    if (a.is_signed == b.is_signed) return WholeType(a.is_signed, std::max(a.bits, b.bits));
    const NumberKind& s = a.is_signed ? a : b;
    const NumberKind& u = a.is_signed ? b : a;
    return WholeType(true, s.bits > u.bits ? s.bits : 2 * u.bits);
  }
  if (a.family == NumberKind::kWhole && b.family == NumberKind::kFloat)  // a float's 24 or 53 bits
    return FloatType(std::max(b.bits, a.bits <= 16 ? 32 : 64));
  if (a.family == NumberKind::kFloat && b.family == NumberKind::kFloat) return FloatType(std::max(a.bits, b.bits));
  if (a.family == NumberKind::kFloat) return FloatType(std::max(a.bits, 64));  // beside currency
  return bftCurrency;  // currency beside whole numbers or currency
}

// WiderNumberType for declared types: the left one, else the right one,
// where its storage type is the wider one.
TZORAdvancedFieldType WiderNumberAdvancedType(TZORAdvancedFieldType left, TZORAdvancedFieldType right) {
  const TZORBaseFieldType wider = WiderNumberType(AdvancedToBaseFieldType(left), AdvancedToBaseFieldType(right));
  if (wider == bftUnknown) return aftUnknown;
  if (AdvancedToBaseFieldType(left) == wider) return left;
  if (AdvancedToBaseFieldType(right) == wider) return right;
  return BaseToAdvancedFieldType(wider);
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
    // Numbers beside numbers: of the type that holds both, so that no
    // value is cut to the narrower side's type.
    if (!l.NullAlone && !r.NullAlone) {
      const TZORAdvancedFieldType number_type = WiderNumberAdvancedType(l.FieldType, r.FieldType);
      if (number_type != aftUnknown) link.FieldType = number_type;
    }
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

