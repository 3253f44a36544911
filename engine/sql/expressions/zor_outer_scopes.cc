/*
 * Resolves column names against a chain of outer rows and issues the chain's own numbers for the
 * columns found. A lookup walks scopes_ in the order they were added; the first scope with a match
 * has its columns entered in columns_, and their indexes go back to the caller. The getters turn
 * such an index back into a bound field node for a record, or into the operator's own field
 * number. Scopes have to be added before the lookups that should see them, and a number means
 * something only to the chain that issued it.
 */
#include "engine/sql/expressions/zor_outer_scopes.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_expr_node_field.h"

namespace zor {

TZOROuterScopes::TZOROuterScopes() = default;
TZOROuterScopes::~TZOROuterScopes() = default;

void TZOROuterScopes::AddAO(TZORAO* ao) {
  if (ao != nullptr) scopes_.push_back({ao, nullptr});
}

void TZOROuterScopes::AddRow(TZORRecordSource* row) {
  if (row != nullptr) scopes_.push_back({nullptr, row});
}

// The same scope and field number give the same index again, so repeated references share one
// column. With columns_ holding (0,3) and (1,3), asking for (1,3) returns 1, and asking for (1,5)
// appends an entry and returns 2. Entries are not removed or reordered, which keeps issued numbers
// valid.
int32_t TZOROuterScopes::NumberOf(size_t scope, int32_t field_no, std::string_view field_name) {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].scope == scope && columns_[i].field_no == field_no) return static_cast<int32_t>(i);
  Column column;
  column.scope = scope;
  column.field_no = field_no;
  // Only a record's column gets a node; the getters take a null node to mean an operator's column.
  if (TZORRecordSource* row = scopes_[scope].row) {
    // The node reads the record's column as any column of a cursor is
    // read; binding takes the record's buffer (and marks the row used).
    column.node = std::make_unique<TZORExprNodeField>(nullptr, field_name, "");
    column.node->AssignCursor(row, nullptr, nullptr);
  }
  columns_.push_back(std::move(column));
  return static_cast<int32_t>(columns_.size() - 1);
}

bool TZOROuterScopes::FieldExists(std::string_view field_name, std::string_view table_name, bool unhide,
                                  std::vector<int32_t>& field_numbers, bool unhide_children_only,
                                  bool scan_only_visible_fields, TZORQualifierMatch qualifier_match) {
  for (size_t s = 0; s < scopes_.size(); ++s) {
    // Collected per scope, because field_numbers may already hold entries of the caller's and
    // cannot show whether this scope matched.
    std::vector<int32_t> found;
    if (TZORAO* ao = scopes_[s].ao) {
      ao->FieldExists(field_name, table_name, unhide, found, unhide_children_only, scan_only_visible_fields,
                      qualifier_match);
    } else if (table_name.empty() || scopes_[s].row->AnswersTo(table_name, qualifier_match)) {
      // An unbound node serves just to look the name up in the record's columns. The hiding and
      // visibility flags apply to operator scopes alone.
      const TZORExprNodeField probe(nullptr, field_name, "");
      int32_t field_no = -1;
      if (probe.FindInCursor(scopes_[s].row, field_no)) found.push_back(field_no);
    }
    if (found.empty()) continue;
    for (int32_t field_no : found) field_numbers.push_back(NumberOf(s, field_no, field_name));
    used_ = true;
    return true;
  }
  return false;
}

TZOROuterScopes::Column& TZOROuterScopes::ColumnOf(int32_t field_no) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (field_no < 0 || static_cast<size_t>(field_no) >= columns_.size())
    throw EZORException(err::kSqlOperatorInvalidFieldNumber, {field_no, static_cast<int32_t>(columns_.size())});
  return columns_[static_cast<size_t>(field_no)];
}

bool TZOROuterScopes::IsGroupBy() const {
  // Only the innermost scope counts: a record in front gives false even when a grouping operator
  // lies further out.
  return !scopes_.empty() && scopes_.front().ao != nullptr && scopes_.front().ao->IsGroupBy();
}

std::string TZOROuterScopes::GetFieldNameByColumnNo(int32_t field_no) {
  Column& column = ColumnOf(field_no);
  if (column.node != nullptr) return column.node->FFieldName;
  return scopes_[column.scope].ao->GetFieldNameByColumnNo(column.field_no);
}

TZORAdvancedFieldType TZOROuterScopes::GetFieldType(int32_t field_no) {
  Column& column = ColumnOf(field_no);
  if (column.node != nullptr) return column.node->GetDataType();
  return scopes_[column.scope].ao->GetFieldType(column.field_no);
}

int32_t TZOROuterScopes::GetFieldSize(int32_t field_no) {
  Column& column = ColumnOf(field_no);
  if (column.node != nullptr) return column.node->GetDataSize();
  return scopes_[column.scope].ao->GetFieldSize(column.field_no);
}

int32_t TZOROuterScopes::GetFieldPrecision(int32_t field_no) {
  Column& column = ColumnOf(field_no);
  if (column.node != nullptr) return column.node->GetPrecision();
  return scopes_[column.scope].ao->GetFieldPrecision(column.field_no);
}

void TZOROuterScopes::GetFieldValue(TZORVariant& value, int32_t field_no, bool copy, bool access_to_hidden) {
  Column& column = ColumnOf(field_no);
  if (column.node == nullptr) {
    scopes_[column.scope].ao->GetFieldValue(value, column.field_no, copy, access_to_hidden);
    return;
  }
  // The node's value links the record's bytes; a copy outlives the record.
  value.Assign(*column.node->GetDataValue(), copy);
}

}  // namespace zor
