#include "engine/sql/relational/zor_ao_operator.h"

#include <algorithm>
#include <numeric>
#include <utility>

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
  switch (a.Compare(b, false, false, false)) {
    case cmprEqual:
    case cmprBothNull:
      return 0;
    case cmprLower:
    case cmprLeftNull:
      return -1;
    default:
      return 1;
  }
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
int32_t TZORAOOperator::GetFieldSize(int32_t field_no) { return Link(field_no).FieldSize; }
int32_t TZORAOOperator::GetFieldPrecision(int32_t field_no) { return Link(field_no).FieldPrecision; }

void TZORAOOperator::GetFieldValue(TZORVariant& value, int32_t field_no, bool, bool) {
  Link(field_no);
  if (materialized_) {
    value.Assign(RowValue(position_, field_no));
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

const TZORVariant& TZORAOOperator::RowValue(size_t row, int32_t field_no) const {
  if (row >= rows_.size()) return null_;
  return rows_[row][static_cast<size_t>(field_no)];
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
  link.FieldSize = expr->GetDataSize();
  link.FieldPrecision = expr->GetPrecision();
  if (link.FieldType == aftUnknown) {  // NULL alone: a text column that stays empty
    link.FieldType = aftString;
    link.FieldSize = 1;
  } else if (IsStringAdvancedFieldType(link.FieldType) || IsBytesAdvancedFieldType(link.FieldType)) {
    link.FieldSize = std::max(link.FieldSize, 1);
  } else {
    link.FieldSize = 0;
  }
  links_.push_back(std::move(link));
  return FieldCount() - 1;
}

void CopyColumnShape(const TZORFieldLink& from, TZORFieldLink& to) {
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
    if (child != nullptr) std::vector<std::vector<TZORVariant>>().swap(child->rows_);
}

void TZORAOOperator::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  if (left_ != nullptr) left_->Execute(parent_query_ao, parent_cursor);
  if (right_ != nullptr) right_->Execute(parent_query_ao, parent_cursor);
  if (filter_ != nullptr) filter_->AssignAO(this, parent_query_ao, parent_cursor);
  rows_.clear();
  position_ = 0;
  materialized_ = false;
  for (InternalFirst(); !InternalEof(); InternalNext()) {
    BeforeFilter();
    if (filter_ != nullptr && !filter_->GetResult()) continue;
    std::vector<TZORVariant>& row = rows_.emplace_back(links_.size());
    for (int32_t i = 0; i < FieldCount(); ++i) ReadLinkValue(row[static_cast<size_t>(i)], i);
  }
  materialized_ = true;
  if (Distinct) ApplyDistinct();
  if (!OrderBy.empty()) SortRows(OrderBy);
  FreeChildren();
  position_ = 0;
}

namespace {

// Sorts by keys that are all integers or NULL (the usual grouping and join
// keys) in the order the general comparison gives: the keys are read once
// into one array and row numbers sorted by it, instead of every comparison
// reaching two rows' values through their own blocks and the general
// comparison of two values. False, with the rows untouched, when a key is
// of another type.
bool SortByIntegerKeys(std::vector<std::vector<TZORVariant>>& rows, const std::vector<TZORAOSortKey>& keys) {
  const size_t count = rows.size();
  const size_t width = keys.size();
  std::vector<int64_t> values(count * width);
  std::vector<uint8_t> nulls(count * width);
  try {
    for (size_t r = 0; r < count; ++r) {
      for (size_t k = 0; k < width; ++k) {
        const TZORVariant& value = rows[r][static_cast<size_t>(keys[k].FieldNo)];
        const size_t at = r * width + k;
        if (value.IsNull()) {
          nulls[at] = 1;
        } else if (!IntegerOrderValue(value.pData(), value.DataSize(), value.DataType(), values[at])) {
          return false;
        }
      }
    }
  } catch (const EZORException&) {
    return false;  // the general comparison meets the same value and tells
  }
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < width; ++k) {
      const size_t ia = a * width + k, ib = b * width + k;
      int c;
      if (nulls[ia] != 0 || nulls[ib] != 0)
        c = nulls[ia] == nulls[ib] ? 0 : (nulls[ia] != 0 ? -1 : 1);  // NULL below every value
      else
        c = values[ia] < values[ib] ? -1 : (values[ia] > values[ib] ? 1 : 0);
      if (c != 0) return keys[k].Descending ? c > 0 : c < 0;
    }
    return false;
  });
  // The rows' values stay where they are; only the rows' own vectors move.
  std::vector<std::vector<TZORVariant>> sorted;
  sorted.reserve(count);
  for (size_t r : order) sorted.push_back(std::move(rows[r]));
  rows.swap(sorted);
  return true;
}

}  // namespace

void TZORAOOperator::SortRows(const std::vector<TZORAOSortKey>& keys) {
  if (SortByIntegerKeys(rows_, keys)) return;
  std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
    for (const TZORAOSortKey& key : keys) {
      const int c = CompareSQLValues(a[static_cast<size_t>(key.FieldNo)], b[static_cast<size_t>(key.FieldNo)]);
      if (c != 0) return key.Descending ? c > 0 : c < 0;
    }
    return false;
  });
}

void TZORAOOperator::ApplyDistinct() {
  // The first of each run of equal rows in an order by every result
  // column stays; sorting row numbers keeps the rows' own order.
  const std::vector<int32_t> columns = ResultColumns();
  const auto compare = [&](size_t a, size_t b) {
    for (int32_t c : columns) {
      const int r = CompareSQLValues(rows_[a][static_cast<size_t>(c)], rows_[b][static_cast<size_t>(c)]);
      if (r != 0) return r;
    }
    return 0;
  };
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
  std::vector<bool> keep(rows_.size(), false);
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || compare(order[i - 1], order[i]) != 0) keep[order[i]] = true;
  std::vector<std::vector<TZORVariant>> kept;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (keep[r]) kept.push_back(std::move(rows_[r]));
  rows_ = std::move(kept);
}

}  // namespace zor
