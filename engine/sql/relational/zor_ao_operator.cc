#include "engine/sql/relational/zor_ao_operator.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_compare.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "platform/text/case_map.h"

namespace zor {

bool SameSQLName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && zet::AnsiUpperCase(a) == zet::AnsiUpperCase(b);
}

int CompareSQLValues(const TZORVariant& a, const TZORVariant& b) {
  return CompareResultSign(a.Compare(b, false, false, false));
}

TZORAOOperator::TZORAOOperator(std::unique_ptr<TZORAOOperator> left, std::unique_ptr<TZORAOOperator> right)
    : left_(std::move(left)), right_(std::move(right)) {}

TZORAOOperator::~TZORAOOperator() = default;

const TZORFieldLink& TZORAOOperator::Link(int32_t field_no) const {
  if (field_no < 0 || field_no >= FieldCount())
    throw EZORException(err::kSqlOperatorInvalidFieldNumber, {field_no, FieldCount()});
  return links_[static_cast<size_t>(field_no)];
}

TZORFieldLink& TZORAOOperator::Link(int32_t field_no) {
  return const_cast<TZORFieldLink&>(static_cast<const TZORAOOperator&>(*this).Link(field_no));
}

bool TZORAOOperator::FieldExists(std::string_view field_name, std::string_view table_name, bool,
                                 std::vector<int32_t>& field_numbers, bool, bool,
                                 TZORQualifierMatch qualifier_match) {
  const auto qualifies = [&](const TZORFieldLink& link) {
    if (table_name.empty()) return true;
    if (!link.TableAlias.empty() && SameSQLName(link.TableAlias, table_name)) return true;
    if (link.TableName.empty() || !SameSQLName(link.TableName, table_name)) return false;
    return qualifier_match == TZORQualifierMatch::kAliasOrName || link.TableAlias.empty();
  };
  const bool all = field_name == "*";
  bool found = false;
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TZORFieldLink& link = links_[static_cast<size_t>(i)];
    if (!qualifies(link)) continue;
    if (all) {
      if (link.Expr != nullptr || link.ColumnName.empty()) continue;
    } else {
      const bool by_column = !link.ColumnName.empty() && SameSQLName(link.ColumnName, field_name);
      // A result's own name (an alias) counts only unqualified.
      const bool by_display = table_name.empty() && !link.DisplayName.empty() &&
                              SameSQLName(link.DisplayName, field_name);
      if (!by_column && !by_display) continue;
    }
    field_numbers.push_back(i);
    found = true;
  }
  return found;
}

std::string TZORAOOperator::GetFieldNameByColumnNo(int32_t field_no) { return Link(field_no).FieldName; }
TZORAdvancedFieldType TZORAOOperator::GetFieldType(int32_t field_no) { return Link(field_no).FieldType; }
int32_t TZORAOOperator::GetFieldSize(int32_t field_no) {
  const TZORFieldLink& link = Link(field_no);
  return SizedByValues(link) ? kSizeOfValues : link.FieldSize;
}
int32_t TZORAOOperator::GetFieldPrecision(int32_t field_no) { return Link(field_no).FieldPrecision; }

void TZORAOOperator::GetFieldValue(TZORVariant& value, int32_t field_no, bool, bool) {
  Link(field_no);
  if (materialized_) {
    RowValue(position_, field_no).CopyTo(value);
    return;
  }
  ReadLinkValue(value, field_no);
}

void TZORAOOperator::ReadLinkValue(TZORVariant& value, int32_t field_no) {
  const TZORFieldLink& link = links_[static_cast<size_t>(field_no)];
  if (link.Expr != nullptr) {
    value.Assign(*link.Expr->GetValue(true));
    return;
  }
  if (link.AO == nullptr) throw EZORException(err::kSqlFieldNoSource);
  if ((link.AO == left_.get() && LeftNull()) || (link.AO == right_.get() && RightNull())) {
    value.Clear(bftUnknown);
    return;
  }
  link.AO->GetFieldValue(value, link.FieldNo, true, true);
}

const TZORAOValue& TZORAOOperator::RowValue(size_t row, int32_t field_no) const {
  static const TZORAOValue kNull = TZORAOValue::Null();
  if (row >= rows_.Count()) return kNull;
  return rows_.Row(row)[static_cast<size_t>(field_no)];
}

void TZORAOOperator::SetFilter(std::unique_ptr<TZORSQLExpression> filter) {
  if (filter == nullptr || filter->IsEmpty()) return;
  if (filter_ == nullptr || filter_->IsEmpty()) {
    filter_ = std::move(filter);
    return;
  }
  filter_->AddAndMoveNodesFromExpression(*filter);
}

int32_t TZORAOOperator::AddExpressionLink(TZORSQLExpression* expr, std::unique_ptr<TZORSQLExpression> owned,
                                          std::string name, TZORAO* parent_query_ao,
                                          TZORRecordSource* parent_cursor) {
  if (owned != nullptr) {
    expr = owned.get();
    owned_expressions_.push_back(std::move(owned));
  }
  // Bound before the link exists, so that it cannot refer to itself.
  expr->AssignAO(this, parent_query_ao, parent_cursor);
  TZORFieldLink link;
  link.FieldName = name;
  link.DisplayName = std::move(name);
  link.Expr = expr;
  link.IsAggregate = expr->IsAggregated();
  link.FieldType = expr->GetDataType();
  // Asked also for what it does on the way: CASE, COALESCE and || give
  // their operands one type there.
  link.FieldSize = expr->GetDataSize();
  link.FieldPrecision = expr->GetPrecision();
  link.NullAlone = IsNullConstant(expr->Root());
  if (link.FieldType == aftUnknown) {  // NULL alone: a text column that stays empty
    link.FieldType = aftString;
    link.FieldSize = 1;
  } else if (IsStringAdvancedFieldType(link.FieldType)) {
    // Text is as long as its expression declares, so that a table SELECT
    // INTO makes takes what the expression's operands may hold; as long as
    // its values (0: SizedByValues) when it declares no length (UPPER of a
    // MEMO). The result's columns take a length beyond any text field's
    // from their values (ResultDefs).
    link.FieldSize = link.FieldSize == kSizeOfValues ? 0 : std::max(link.FieldSize, 1);
  } else if (IsBytesAdvancedFieldType(link.FieldType)) {
    link.FieldSize = std::max(link.FieldSize, 1);
  } else {
    link.FieldSize = 0;
  }
  links_.push_back(std::move(link));
  return FieldCount() - 1;
}

bool SizedByValues(const TZORFieldLink& link) {
  return IsStringAdvancedFieldType(link.FieldType) && link.FieldSize == 0;
}

std::string MessageName(const TZORFieldLink& link) {
  if (link.Expr != nullptr && !link.Expr->SourceText.empty()) return link.Expr->SourceText;
  if (!link.Title.empty()) return link.Title;
  return link.DisplayName.empty() ? link.FieldName : link.DisplayName;
}

void CopyColumnTitle(const TZORFieldLink& from, TZORFieldLink& to) {
  const std::string name = MessageName(from);
  if (name != (from.DisplayName.empty() ? from.FieldName : from.DisplayName)) to.Title = name;
}

void CopyColumnShape(const TZORFieldLink& from, TZORFieldLink& to) {
  to.NullAlone = from.NullAlone;
  to.FieldType = from.FieldType;
  to.FieldSize = from.FieldSize;
  to.FieldPrecision = from.FieldPrecision;
  to.BLOBCompressionAlgorithm = from.BLOBCompressionAlgorithm;
  to.BLOBCompressionMode = from.BLOBCompressionMode;
  to.BLOBBlockSize = from.BLOBBlockSize;
}

int32_t TZORAOOperator::AddColumnCopy(int32_t field_no) {
  // Everything but the name the result shows: the copy gets a name of its own.
  TZORFieldLink link = Link(field_no);
  link.DisplayName.clear();
  links_.push_back(std::move(link));
  MakeFieldNamesUnique();
  return FieldCount() - 1;
}

std::vector<int32_t> TZORAOOperator::ResultColumns() const {
  if (!ResultOrder.empty()) return ResultOrder;
  std::vector<int32_t> all(links_.size());
  std::iota(all.begin(), all.end(), 0);
  return all;
}

std::unique_ptr<TZORSQLExpression> TZORAOOperator::TakeFilter() { return std::move(filter_); }

TZORFieldLink TZORAOOperator::LinkTo(TZORAOOperator& child, int32_t field_no) {
  const TZORFieldLink& from = child.Link(field_no);
  TZORFieldLink link;
  link.FieldName = from.FieldName;
  link.ColumnName = from.ColumnName;
  link.TableName = from.TableName;
  link.TableAlias = from.TableAlias;
  CopyColumnTitle(from, link);
  CopyColumnShape(from, link);
  link.AO = &child;
  link.FieldNo = field_no;
  return link;
}

void TZORAOOperator::MirrorLinks(TZORAOOperator& child) {
  for (int32_t i = 0; i < child.FieldCount(); ++i) links_.push_back(LinkTo(child, i));
}

void TZORAOOperator::MakeFieldNamesUnique() {
  for (size_t i = 1; i < links_.size(); ++i) {
    bool first_retry = true;
    for (;;) {
      bool clash = false;
      for (size_t j = 0; j < i && !clash; ++j) clash = SameSQLName(links_[j].FieldName, links_[i].FieldName);
      if (!clash) break;
      links_[i].FieldName += first_retry ? "_1" : "2";
      first_retry = false;
    }
  }
}

void TZORAOOperator::FreeChildren() {
  for (TZORAOOperator* child : {left_.get(), right_.get()})
    if (child != nullptr) child->rows_.Reset(0);
}

void TZORAOOperator::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  if (left_ != nullptr) left_->Execute(parent_query_ao, parent_cursor);
  if (right_ != nullptr) right_->Execute(parent_query_ao, parent_cursor);
  if (filter_ != nullptr) filter_->AssignAO(this, parent_query_ao, parent_cursor);
  rows_.Reset(links_.size());
  position_ = 0;
  materialized_ = false;
  if (row_values_.size() != links_.size()) std::vector<TZORVariant>(links_.size()).swap(row_values_);
  for (InternalFirst(); !InternalEof(); InternalNext()) {
    BeforeFilter();
    if (filter_ != nullptr && !filter_->GetResult()) continue;
    for (int32_t i = 0; i < FieldCount(); ++i) ReadLinkValue(row_values_[static_cast<size_t>(i)], i);
    rows_.Append(row_values_.data());
  }
  materialized_ = true;
  if (Distinct) ApplyDistinct();
  if (!OrderBy.empty()) SortRows(OrderBy);
  FreeChildren();
  position_ = 0;
}

namespace {

// The order of two rows by `keys` (a negative, zero or positive number).
int CompareRows(const TZORAOValue* a, const TZORAOValue* b, const std::vector<TZORAOSortKey>& keys) {
  for (const TZORAOSortKey& key : keys) {
    const int c = CompareAOValues(a[static_cast<size_t>(key.FieldNo)], b[static_cast<size_t>(key.FieldNo)]);
    if (c != 0) return key.Descending ? -c : c;
  }
  return 0;
}

// The sorts below number rows in 32 bits; a store of more rows (some 64
// GB of slots) takes the general comparison.
constexpr size_t kMaxRadixRows = UINT32_MAX;

// The bits of an integer key whose unsigned order is the key's order: the
// sign bit flipped, every bit inverted for a descending key. False when the
// value is not an integer.
bool KeyBits(const TZORAOValue& value, bool descending, uint64_t& bits) {
  int64_t number = 0;
  if (!IntegerOrderValue(value.Data(), value.Size(), value.Type(), number)) return false;
  bits = static_cast<uint64_t>(number) ^ (uint64_t{1} << 63);
  if (descending) bits = ~bits;
  return true;
}

// Up to kWidth integer keys of one row with the row's number. Each key is
// held as its KeyBits, beside a digit that puts NULL below every value
// (above, descending).
template <size_t kWidth>
struct IntegerKeys {
  uint64_t bits[kWidth];
  uint32_t row;
  uint8_t not_null[kWidth];  // 0 or 1, inverted for a descending key
};

// One integer key whose values lie within 2^32 - 1 of each other (grouping
// and join keys mostly do), as its distance from the lowest, NULL folded in
// below (above, descending): half the memory of IntegerKeys<1>.
struct NarrowKey {
  uint32_t key;
  uint32_t row;
};

// One pass of a least-significant-digit radix sort: a stable counting
// sort of `from` into `to` by the byte `digit` gives. False, with nothing
// moved, when every entry has the same byte (the pass would change
// nothing).
template <class Entry, class Digit>
bool RadixPass(const std::vector<Entry>& from, std::vector<Entry>& to, Digit digit) {
  size_t counts[256] = {};
  for (const Entry& e : from) ++counts[digit(e)];
  for (size_t c : counts)
    if (c == from.size()) return false;
  size_t start = 0;
  for (size_t& c : counts) start += std::exchange(c, start);
  for (const Entry& e : from) to[counts[digit(e)]++] = e;
  return true;
}

// The rows in the order of the sorted entries.
template <class Entry>
void ReorderBy(TZORAORows& rows, std::vector<Entry>& entries) {
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].row;
  std::vector<Entry>().swap(entries);
  rows.Reorder(std::move(order));
}

// SortByIntegerKeys for one key whose values are narrow (NarrowKey): false,
// with the rows untouched, when they are not. A key of no more distinct
// values than there are rows (a grouping key mostly) is sorted by counting
// its values, which needs no entries at all: the row numbers go straight
// to their places.
bool SortByNarrowKey(TZORAORows& rows, const TZORAOSortKey& key) {
  const size_t count = rows.Count();
  const size_t column = static_cast<size_t>(key.FieldNo);
  uint64_t low = UINT64_MAX, high = 0;
  for (size_t r = 0; r < count; ++r) {
    const TZORAOValue& value = rows.Row(r)[column];
    uint64_t bits = 0;
    if (value.IsNull()) continue;
    if (!KeyBits(value, key.Descending, bits)) return false;
    low = std::min(low, bits);
    high = std::max(high, bits);
  }
  if (low > high) low = high = 0;  // no value but NULL
  // Values from 0 to high - low, and one more for NULL.
  if (high - low >= UINT32_MAX) return false;
  const uint32_t null_key = key.Descending ? static_cast<uint32_t>(high - low + 1) : 0;
  const uint32_t shift = key.Descending ? 0 : 1;
  const auto key_of = [&](size_t r) {
    const TZORAOValue& value = rows.Row(r)[column];
    uint64_t bits = 0;
    // Every value that is not NULL is an integer: the pass above saw it.
    if (value.IsNull() || !KeyBits(value, key.Descending, bits)) return null_key;
    return static_cast<uint32_t>(bits - low) + shift;
  };
  const size_t keys = static_cast<size_t>(high - low) + 2;
  if (keys <= count) {
    std::vector<size_t> starts(keys + 1, 0);
    for (size_t r = 0; r < count; ++r) ++starts[key_of(r) + 1];
    for (size_t k = 1; k <= keys; ++k) starts[k] += starts[k - 1];
    std::vector<size_t> order(count);
    for (size_t r = 0; r < count; ++r) order[starts[key_of(r)]++] = r;
    rows.Reorder(std::move(order));
    return true;
  }
  std::vector<NarrowKey> entries(count);
  for (size_t r = 0; r < count; ++r) entries[r] = {key_of(r), static_cast<uint32_t>(r)};
  {
    std::vector<NarrowKey> other(count);
    for (int byte = 0; byte < 4; ++byte) {
      const auto digit = [byte](const NarrowKey& e) { return static_cast<uint8_t>(e.key >> (8 * byte)); };
      if (RadixPass(entries, other, digit)) entries.swap(other);
    }
  }
  ReorderBy(rows, entries);
  return true;
}

// Sorts rows whose keys are all integers or NULL (the usual grouping and
// join keys) in the order the general comparison gives, stably: the keys
// are read in the order the rows lie, into entries beside the row's
// number, and the entries are radix-sorted by their bytes from the last
// key's lowest byte to the first key's NULL digit, skipping the bytes in
// which all rows agree (the high bytes of small numbers). No comparison
// reaches back into the rows. False, with the rows untouched, when a key
// is of another type.
template <size_t kWidth>
bool SortByIntegerKeys(TZORAORows& rows, const std::vector<TZORAOSortKey>& keys) {
  const size_t count = rows.Count();
  if (count > kMaxRadixRows) return false;
  try {
    if (kWidth == 1 && SortByNarrowKey(rows, keys[0])) return true;
    std::vector<IntegerKeys<kWidth>> entries(count);
    for (size_t r = 0; r < count; ++r) {
      const TZORAOValue* row = rows.Row(r);
      IntegerKeys<kWidth>& entry = entries[r];
      entry.row = static_cast<uint32_t>(r);
      for (size_t k = 0; k < kWidth; ++k) {
        const TZORAOValue& value = row[static_cast<size_t>(keys[k].FieldNo)];
        const bool null = value.IsNull();
        entry.bits[k] = 0;  // all NULLs of a key alike: their order stays
        if (!null && !KeyBits(value, keys[k].Descending, entry.bits[k])) return false;
        entry.not_null[k] = static_cast<uint8_t>(null == keys[k].Descending ? 1 : 0);
      }
    }
    std::vector<IntegerKeys<kWidth>> other(count);
    for (size_t k = kWidth; k-- > 0;) {
      for (int byte = 0; byte < 8; ++byte) {
        const auto digit = [k, byte](const IntegerKeys<kWidth>& e) {
          return static_cast<uint8_t>(e.bits[k] >> (8 * byte));
        };
        if (RadixPass(entries, other, digit)) entries.swap(other);
      }
      if (RadixPass(entries, other, [k](const IntegerKeys<kWidth>& e) { return e.not_null[k]; })) entries.swap(other);
    }
    std::vector<IntegerKeys<kWidth>>().swap(other);
    ReorderBy(rows, entries);
  } catch (const EZORException&) {
    return false;  // the general comparison meets the same value and tells
  }
  return true;
}

bool SortByIntegerKeys(TZORAORows& rows, const std::vector<TZORAOSortKey>& keys) {
  switch (keys.size()) {
    case 1: return SortByIntegerKeys<1>(rows, keys);
    case 2: return SortByIntegerKeys<2>(rows, keys);
    case 3: return SortByIntegerKeys<3>(rows, keys);
    case 4: return SortByIntegerKeys<4>(rows, keys);
    default: return false;
  }
}

}  // namespace

void TZORAOOperator::SortRows(const std::vector<TZORAOSortKey>& keys) {
  if (!SortByIntegerKeys(rows_, keys)) {
    std::vector<size_t> order(rows_.Count());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return CompareRows(rows_.Row(a), rows_.Row(b), keys) < 0; });
    rows_.Reorder(std::move(order));
  }
  rows_.Compact();
}

void TZORAOOperator::ApplyDistinct() {
  // The first of each run of equal rows in an order by every result
  // column stays; sorting row numbers keeps the rows' own order.
  std::vector<TZORAOSortKey> keys;
  for (int32_t c : ResultColumns()) keys.push_back({c, false});
  const auto compare = [&](size_t a, size_t b) { return CompareRows(rows_.Row(a), rows_.Row(b), keys); };
  std::vector<size_t> order(rows_.Count());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
  std::vector<bool> keep(rows_.Count(), false);
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || compare(order[i - 1], order[i]) != 0) keep[order[i]] = true;
  std::vector<size_t> kept;
  for (size_t r = 0; r < keep.size(); ++r)
    if (keep[r]) kept.push_back(r);
  rows_.Reorder(std::move(kept));
}

}  // namespace zor
