#include "engine/sql/relational/zor_ao_table.h"

#include <utility>

#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {

TZORAOTable::TZORAOTable(std::string table_name, std::string table_alias, std::unique_ptr<TZORCursor> cursor,
                         const std::vector<TZORAOColumn>& columns)
    : TZORAOOperator(nullptr, nullptr),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)),
      cursor_(std::move(cursor)) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const TZORAOColumn& column = columns[i];
    TZORFieldLink link;
    link.FieldName = column.Name;
    link.ColumnName = column.Name;
    link.TableName = table_name_;
    link.TableAlias = table_alias_;
    link.FieldType = column.FieldType;
    link.FieldSize = column.FieldSize;
    link.BLOBCompressionAlgorithm = column.BLOBCompressionAlgorithm;
    link.BLOBCompressionMode = column.BLOBCompressionMode;
    link.BLOBBlockSize = column.BLOBBlockSize;
    link.FieldNo = static_cast<int32_t>(i);
    links_.push_back(std::move(link));
  }
}

TZORAOTable::~TZORAOTable() {
  if (cursor_ != nullptr) cursor_->SetSQLFilter(nullptr, nullptr, nullptr);
}

void TZORAOTable::Execute(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  // The cursor evaluates the filter itself (and plans index scans for it);
  // the operator's own rows are then exactly the ones kept.
  // It stays the leaf's, so that the tree can run again (a correlated
  // subquery runs once for each outer row).
  if (filter_ != nullptr) cursor_filter_ = std::move(filter_);
  // The outer row of a nested query (when there is one) binds the
  // filter's correlated columns.
  if (cursor_filter_ != nullptr) {
    cursor_->SQLFilterExpression = cursor_filter_.get();
    cursor_filter_->AssignCursorWithOuterRow(cursor_.get(), parent_cursor, parent_query_ao);
  }
  TZORAOOperator::Execute(parent_query_ao, parent_cursor);
  cursor_->SetSQLFilter(nullptr, nullptr, nullptr);
}

void TZORAOTable::SetResultFields(const std::vector<TZORSelectListItem>& items) const {
  for (const TZORSelectListItem& item : items)
    if (!item.TableName.empty() && !SameSQLName(item.TableName, table_name_) &&
        !SameSQLName(item.TableName, table_alias_))
      throw EZORException(err::kSqlInvalidTableInReference, {table_name_, table_alias_, item.TableName});
}

bool TZORAOTable::TransferIndexToParentIfNeeded(std::vector<TZORAOSortKey>& order_by) {
  if (cursor_ == nullptr) throw EZORException(err::kSqlTableOperatorNoCursor);
  if (OrderBy.empty() || !cursor_->IndexName().empty()) return false;
  std::vector<zet::AnsiString> fields, directions, cases;
  for (const TZORAOSortKey& key : OrderBy) {
    fields.push_back(Link(key.FieldNo).ColumnName);
    directions.push_back(key.Descending ? "DESC" : "ASC");
    cases.push_back("CASE");
  }
  if (cursor_->IndexExists(fields, directions, cases)) return false;
  order_by = std::move(OrderBy);
  OrderBy.clear();
  return true;
}

void TZORAOTable::InternalFirst() {
  cursor_->InternalFirst();
  InternalNext();
}

void TZORAOTable::InternalNext() { eof_ = cursor_->GetRecordBuffer(grmNext) != grrOK; }

void TZORAOTable::ReadLinkValue(TZORVariant& value, int32_t field_no) {
  // A BLOB column's value is its contents, not its reference in the
  // record (which means nothing outside this table).
  cursor_->GetFieldContents(value, links_[static_cast<size_t>(field_no)].FieldNo);
}

}  // namespace zor
