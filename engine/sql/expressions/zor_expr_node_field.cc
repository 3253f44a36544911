#include "engine/sql/expressions/zor_expr_node_field.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_field_name_list.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "platform/text/case_map.h"

namespace zor {

TZORExprNodeField::TZORExprNodeField(TZORRecordSource* cursor, std::string_view field_name,
                                     std::string_view table_name)
    : TZORExprNode(true, false), FTableName(table_name), FFieldName(field_name) {
  if (cursor != nullptr) AssignCursor(cursor, nullptr, nullptr);
}

bool TZORExprNodeField::FindInCursor(TZORRecordSource* cursor, int32_t& field_no) const {
  field_no = -1;
  if (cursor == nullptr) return false;
  const TZORFieldDefs& defs = cursor->FieldDefs();
  const TZORFieldDefs* visible = cursor->VisibleFieldDefs();
  for (const std::string* name : {&FFieldName, &FFieldNameInAO}) {
    if (name->empty()) continue;
    int32_t n = defs.GetDefNumberByName(*name);
    if (n < 0 && visible != nullptr) {
      const int32_t k = visible->GetDefNumberByName(*name);
      if (k >= 0) n = visible->GetDef(k)->FieldNoReference;
    }
    // A projection that points past the table's columns finds nothing.
    if (n >= 0 && n < defs.Count()) {
      field_no = n;
      return true;
    }
  }
  return false;
}

void TZORExprNodeField::AssignCursor(TZORRecordSource* cursor, TZORAO* parent_query_ao,
                                     TZORRecordSource* parent_cursor) {
  if (cursor == nullptr) throw EZORException(err::kSqlNoCursor);
  if (parent_query_ao != nullptr) LAO = nullptr;
  if (parent_cursor != nullptr) LCursor = nullptr;
  int32_t field_no = -1;
  if (FGetFromParent) {
    if (FindInCursor(parent_cursor, field_no)) {
      LCursor = parent_cursor;
    } else if (TryAssignAO(parent_query_ao, TZORQualifierMatch::kAliasFirst) ||
               TryAssignAO(parent_query_ao, TZORQualifierMatch::kAliasOrName)) {
      // Strictly first, as CanBeAssigned found it: the outer scopes may be a
      // chain (zor_outer_scopes.h) whose inner query carries the outer
      // table's name behind an alias.
      LAO = parent_query_ao;
    } else {
      return;
    }
  } else {
    LAO = nullptr;
    LCursor = nullptr;
    // A separate parent is the outer row of a nested query: a column found
    // only there, or qualified by the outer table's name or alias where the
    // own table does not answer to it, is the outer row's.
    const bool outer = parent_cursor != nullptr && parent_cursor != cursor;
    const bool named_outer = outer && !FTableName.empty() && !cursor->AnswersTo(FTableName) &&
                             parent_cursor->AnswersTo(FTableName);
    if (named_outer && FindInCursor(parent_cursor, field_no)) {
      LCursor = parent_cursor;
      FGetFromParent = true;
    } else if (FindInCursor(cursor, field_no)) {
      LCursor = cursor;
    } else if (FindInCursor(parent_cursor, field_no)) {
      LCursor = parent_cursor;
      FGetFromParent = outer;
    }
  }
  if (LAO == nullptr && LCursor == nullptr) throw EZORException(err::kSqlFieldNotFound, {FFieldName});
  if (LCursor != nullptr) {
    const TZORFieldDef* def = LCursor->FieldDefs().GetDef(field_no);
    const int64_t end = int64_t{def->MemoryOffset()} + def->MemoryDataSize();
    const int64_t bitmap = TZORFieldDefs::NullBitmapSize(LCursor->FieldDefs().Count());
    // A cursor whose buffers cannot hold the column is a broken cursor, not
    // a missing column; refuse it before any buffer is read.
    if (def->MemoryOffset() < bitmap || end > LCursor->RecordBufferSize())
      throw EZORException(err::kSqlFieldNotFound, {FFieldName});
    FFieldNo = field_no;
    FFieldOffsetInBuffer = def->MemoryOffset();
    FFieldType = def->AdvancedFieldType();
    FBaseFieldType = def->BaseFieldType();
    FFieldSize = def->MemoryDataSize();
    AssignCursorBuffer(LCursor->CurrentRecordBuffer(), FGetFromParent);
  }
}

void TZORExprNodeField::AssignCursorBuffer(uint8_t* buffer, bool apply_to_parent_query_fields) {
  if (apply_to_parent_query_fields == FGetFromParent) LRecordBuffer = buffer;
}

bool TZORExprNodeField::TryAssignAO(TZORAO* ao, TZORQualifierMatch qualifier_match) {
  if (ao == nullptr) return false;
  std::vector<int32_t> numbers;
  if (!ao->FieldExists(FFieldName, FTableName, !FScanOnlyVisibleFieldsInAO, numbers, true,
                       FScanOnlyVisibleFieldsInAO, qualifier_match) ||
      numbers.empty())
    return false;
  FFieldNo = numbers.front();
  FFieldNameInAO = ao->GetFieldNameByColumnNo(FFieldNo);
  FFieldOffsetInBuffer = 0;
  FFieldType = ao->GetFieldType(FFieldNo);
  FBaseFieldType = AdvancedToBaseFieldType(FFieldType);
  FFieldSize = ao->GetFieldSize(FFieldNo);
  FFieldPrecision = ao->GetFieldPrecision(FFieldNo);
  LAO = ao;
  return true;
}

bool TZORExprNodeField::FoundInOuterRow(TZORRecordSource* parent_cursor, TZORQualifierMatch match) const {
  const bool named = FTableName.empty() ? match == TZORQualifierMatch::kAliasFirst
                                        : parent_cursor != nullptr && parent_cursor->AnswersTo(FTableName, match);
  int32_t field_no = -1;
  return named && FindInCursor(parent_cursor, field_no);
}

void TZORExprNodeField::AssignAO(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  LCursor = nullptr;
  LRecordBuffer = nullptr;
  LAO = nullptr;
  // Scope by scope from the inner one, strictly first: a qualifier that
  // names an outer table must not bind to an inner table of that name
  // behind an alias (see CanBeAssigned).
  for (TZORQualifierMatch match : {TZORQualifierMatch::kAliasFirst, TZORQualifierMatch::kAliasOrName}) {
    if (FOwnScope && match != TZORQualifierMatch::kAliasFirst) continue;
    if (TryAssignAO(ao, match)) return;
    if (FOwnScope) continue;
    if (TryAssignAO(parent_query_ao, match)) return;
    // In "... FROM t WHERE EXISTS (SELECT * FROM t AS u JOIN t AS v ...
    // WHERE u.a + v.a = t.a)" t.a is the outer row's, not an inner
    // table's behind its alias.
    if (FoundInOuterRow(parent_cursor, match)) {
      FGetFromParent = true;
      break;
    }
  }
  if (FGetFromParent && parent_cursor != nullptr) AssignCursor(parent_cursor, parent_query_ao, parent_cursor);
  if (LAO == nullptr && LCursor == nullptr)
    throw EZORException(err::kSqlFieldNotFoundInOperator, {FTableName + "." + FFieldName});
}

bool TZORExprNodeField::CanBeAssigned(TZORAO* ao, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor,
                                      bool for_having_clause) {
  // A qualifier is matched scope by scope from the inner one, first against
  // aliases (and the names of tables without one), and only when no scope
  // matches so against a table's own name behind an alias: in
  //   ... FROM t1 WHERE x > (SELECT AVG(x) FROM t1 AS t2 WHERE t2.y = t1.y)
  // t1.y is the outer row's column, while a single-scope query that
  // qualifies by the table name (FROM t1 AS a WHERE t1.x = 1) still binds.
  FGetFromParent = false;
  std::vector<int32_t> numbers;
  auto unique_in = [&](TZORAO* scope, TZORQualifierMatch match) {
    numbers.clear();
    return scope != nullptr &&
           scope->FieldExists(FFieldName, FTableName, false, numbers, for_having_clause, false, match) &&
           numbers.size() == 1;
  };
  bool found = false;
  for (TZORQualifierMatch match : {TZORQualifierMatch::kAliasFirst, TZORQualifierMatch::kAliasOrName}) {
    if (FOwnScope && match != TZORQualifierMatch::kAliasFirst) continue;
    if (unique_in(ao, match)) {
      found = true;
      break;
    }
    if (FOwnScope) continue;
    if (unique_in(parent_query_ao, match)) {
      found = FGetFromParent = true;
      break;
    }
    if (FoundInOuterRow(parent_cursor, match)) {
      found = FGetFromParent = true;
      break;
    }
  }
  if (found) FScanOnlyVisibleFieldsInAO = for_having_clause;
  return found;
}

bool TZORExprNodeField::CanBeUsedInGroupBy(std::string_view group_by_fields) {
  const std::vector<std::string> items = SplitFieldNameList(group_by_fields);
  return std::find(items.begin(), items.end(), zet::AnsiUpperCase(FFieldName)) != items.end();
}

TZORAdvancedFieldType TZORExprNodeField::GetDataType() {
  TZORAdvancedFieldType type = aftUnknown;
  if (LCursor != nullptr) {
    type = FFieldType;
  } else if (LAO != nullptr && FFieldNo >= 0) {
    type = LAO->GetFieldType(FFieldNo);
  }
  if (type == aftUnknown) throw EZORException(err::kSqlFieldTypeUnknown);
  return type;
}

TZORVariant* TZORExprNodeField::GetDataValue() {
  if (LRecordBuffer == nullptr || LCursor == nullptr) {
    Value.Clear(bftUnknown);
    if (LAO == nullptr || FFieldNo < 0) throw EZORException(err::kSqlFieldNoSource);
    LAO->GetFieldValue(Value, FFieldNo, true, true);
    return &Value;
  }
  if (GetBitInBuffer(FFieldNo, LRecordBuffer)) {
    Value.Clear(FBaseFieldType);
    return &Value;
  }
  if (IsBlobBaseFieldType(FBaseFieldType)) {
    // The record holds a reference to the value; the value is its bytes.
    const std::string bytes = LCursor->ReadBlob(LRecordBuffer, FFieldNo);
    if (FBaseFieldType == bftBlob) {
      Value.Clear(bftBlob);
      if (!bytes.empty()) Value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
    } else if (FBaseFieldType == bftClob) {
      Value.Clear(bftVarchar);
      Value.SetAsAnsiString(bytes);
    } else {
      zet::WideString text(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
      Value.Clear(bftWideVarchar);
      Value.SetAsWideString(text);
    }
    return &Value;
  }
  const uint8_t* data = LRecordBuffer + FFieldOffsetInBuffer;
  // A cursor's filter reads each record into the same buffer: the value
  // may link these bytes already (a text's length may have changed, so
  // SetData measures it again).
  if (!IsStringBaseFieldType(FBaseFieldType) && !Value.IsNull() && Value.IsDataLinked() && Value.pData() == data &&
      Value.DataSize() == FFieldSize && Value.DataType() == FBaseFieldType)
    return &Value;
  Value.SetData(data, FFieldSize, FBaseFieldType, false);
  return &Value;
}

}  // namespace zor
