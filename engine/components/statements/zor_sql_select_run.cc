// Running a SELECT over one table.
//
// The table's cursor is read from the first record to the last; WHERE and
// the select list's expressions are bound to that cursor and evaluated for
// each record, and the kept rows are held as values until all are read.
// DISTINCT keeps the first of equal rows; ORDER BY then sorts them
// (stably, NULL lowest, so that equal keys keep the table's order); TOP n,
// m keeps n rows from the m-th; and they are written into a new table of the
// process's TEMP database. The result cursor owns that table: it is deleted
// when the cursor is freed, so a result never outlives the data set that
// shows it.
//
// Result columns: a column keeps its declared type and size (an
// autoincrement type becomes its plain integer type, since the result's
// values are copies); an expression takes the type, size and precision its
// tree reports. A column is named by its alias, else by its own name; an
// expression without an alias gets a unique name.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

bool SameName(std::string_view a, std::string_view b) { return zet::AnsiUpperCase(a) == zet::AnsiUpperCase(b); }

TZORAdvancedFieldType PlainType(TZORAdvancedFieldType type) {
  switch (type) {
    case aftAutoInc:
    case aftAutoIncInteger:
      return aftInteger;
    case aftAutoIncShortint:
      return aftShortint;
    case aftAutoIncSmallint:
      return aftSmallint;
    case aftAutoIncLargeint:
      return aftLargeint;
    case aftAutoIncByte:
      return aftByte;
    case aftAutoIncWord:
      return aftWord;
    case aftAutoIncCardinal:
      return aftCardinal;
    default:
      return type;
  }
}

// The connection a result cursor reads through; a base of the cursor
// listed before it, so that it outlives the cursor's own closing.
struct TZORResultSessionHolder {
  std::unique_ptr<TZORLocalSession> session;
};

// A read-only cursor over a result table in the TEMP database; the table
// and the connection to the TEMP database belong to it.
class TZORSQLResultCursor : private TZORResultSessionHolder, public TZORLocalCursor {
 public:
  TZORSQLResultCursor(std::unique_ptr<TZORLocalSession> temp_session, std::string table_name)
      : TZORResultSessionHolder{std::move(temp_session)} {
    Session = session.get();
    TableName = std::move(table_name);
    ReadOnly = true;
    Temporary = true;
  }
  ~TZORSQLResultCursor() override {
    try {
      if (IsOpen) CloseTable();
      DeleteTable();
    } catch (...) {  // a result table left behind is freed with the process
    }
  }
};

std::unique_ptr<TZORLocalSession> ConnectTemp() {
  auto session = std::make_unique<TZORLocalSession>();
  session->DatabaseName = "TEMP";
  session->SetConnected(true);
  return session;
}

// One result column: a column of the source (by its visible number) or an
// expression of the select list.
struct ResultColumn {
  zet::AnsiString Name;
  int32_t SourceField = -1;
  TZORSQLExpression* Expression = nullptr;  // owned by the select list
};

// With one table there is one scope: its alias or, failing that, its own
// name qualifies its columns.
bool QualifierMatches(const std::string& qualifier, const TZORTableReference& table) {
  if (qualifier.empty()) return true;
  return SameName(qualifier, table.Pseudonym) || SameName(qualifier, table.TableName);
}

}  // namespace

void TZORSQLSelect::ExecSQL() {
  RowsAffected = 0;
  result_cursor_.reset();
  const bool grouping = GroupByFields.ItemCount() > 0 ||
                        std::any_of(SelectList.begin(), SelectList.end(), [](const TZORSelectListItem& item) {
                          return item.ValueExpr != nullptr && item.ValueExpr->IsAggregated();
                        });
  if (FromTables.size() != 1 || FromTables[0]->TableType != attTable || (HavingCondition != nullptr && !grouping) ||
      !IntoTable.empty()) {
    TZORSQLCursorCommand::ExecSQL();
  }
  const TZORTableReference& from = *FromTables[0];

  TZORSQLTableRef ref;
  ref.DatabaseFileName = from.DatabaseName;
  ref.TableName = from.TableName;
  ref.Password = from.Password;
  ref.InMemory = from.InMemory || LQuery.InMemory();
  TZORSQLTableAccess access(LQuery, ref, ref.InMemory);
  std::unique_ptr<TZORLocalCursor> source = access.OpenReadCursor();
  source->UseOwnRecordBuffers();
  source->SQLAlias = from.Pseudonym;
  const TZORFieldDefs& visible = source->VisibleFieldDefs;

  TZORAdvFieldDefs source_defs;
  EngineDefsToAdvFieldDefs(source->VisibleFieldDefs, source->FieldDefs, source->ConstraintDefs, source_defs);

  // The result's columns and their definitions.
  std::vector<ResultColumn> columns;
  TZORAdvFieldDefs result_defs;
  const auto add_source_column = [&](int32_t field_no, const zet::AnsiString& name) {
    const TZORAdvFieldDef& def = source_defs.Defs(field_no);
    TZORAdvFieldDef& added = result_defs.AddFieldDef();
    added.Name = name;
    added.DataType = PlainType(def.DataType);
    added.Size = def.Size;
    added.BLOBCompressionAlgorithm = def.BLOBCompressionAlgorithm;
    added.BLOBCompressionMode = def.BLOBCompressionMode;
    added.BLOBBlockSize = def.BLOBBlockSize;
    columns.push_back({name, field_no, nullptr});
  };
  if (AllFields)
    for (int32_t i = 0; i < visible.Count(); ++i) add_source_column(i, visible.GetDef(i)->Name);
  for (TZORSelectListItem& item : SelectList) {
    if (item.AllFields) {
      if (!QualifierMatches(item.TableName, from))
        throw EZORException(err::kSqlFieldNotFoundInOperator, {item.TableName + ".*"});
      for (int32_t i = 0; i < visible.Count(); ++i) add_source_column(i, visible.GetDef(i)->Name);
      continue;
    }
    if (!item.IsExpression) {
      const int32_t field_no = visible.GetDefNumberByName(item.FieldName);
      if (field_no < 0 || !QualifierMatches(item.TableName, from))
        throw EZORException(err::kSqlFieldNotFoundInOperator, {item.FieldName});
      add_source_column(field_no, item.Pseudonym.empty() ? zet::AnsiString(visible.GetDef(field_no)->Name)
                                                         : zet::AnsiString(item.Pseudonym));
      continue;
    }
    TZORSQLExpression& expr = *item.ValueExpr;
    expr.AssignCursorWithOuterRow(source.get(), OuterRow);
    const zet::AnsiString name = item.Pseudonym.empty() ? MakeUniqueName("Expr") : zet::AnsiString(item.Pseudonym);
    TZORAdvancedFieldType type = PlainType(expr.GetDataType());
    int32_t size = expr.GetDataSize();
    if (type == aftUnknown) {  // NULL alone: a text column that stays empty
      type = aftString;
      size = 1;
    }
    TZORAdvFieldDef& added = result_defs.AddFieldDef();
    added.Name = name;
    added.DataType = type;
    added.Size = IsStringAdvancedFieldType(type) || IsBytesAdvancedFieldType(type) ? std::max(size, 1) : 0;
    columns.push_back({name, -1, &expr});
  }

  // ORDER BY: each specification becomes a result column.
  struct SortKey {
    size_t Column;
    bool Descending;
  };
  std::vector<SortKey> sort_keys;
  std::vector<int32_t> hidden_fields;
  for (const TZORSortSpecification& spec : OrderBySpecs) {
    constexpr size_t kNone = SIZE_MAX;
    size_t found = kNone;
    int number = 0;
    const char* end = spec.ColumnName.data() + spec.ColumnName.size();
    const bool by_position = spec.TableName.empty() && !spec.ColumnName.empty() &&
                             std::from_chars(spec.ColumnName.data(), end, number).ptr == end;
    if (by_position) {
      if (number >= 1 && static_cast<size_t>(number) <= columns.size()) found = static_cast<size_t>(number - 1);
    } else if (QualifierMatches(spec.TableName, from)) {
      for (size_t c = 0; c < columns.size() && found == kNone; ++c)
        if (SameName(columns[c].Name, spec.ColumnName)) found = c;
      // A column of the table under a name the result does not show.
      for (size_t c = 0; c < columns.size() && found == kNone; ++c)
        if (columns[c].SourceField >= 0 && SameName(visible.GetDef(columns[c].SourceField)->Name, spec.ColumnName))
          found = c;
      if (found == kNone) {
        // A column the result leaves out: read for sorting only, behind
        // the result's columns.
        const int32_t field_no = visible.GetDefNumberByName(spec.ColumnName);
        if (field_no >= 0) {
          found = columns.size() + hidden_fields.size();
          hidden_fields.push_back(field_no);
        }
      }
    }
    if (found == kNone) throw EZORException(err::kSqlOrderByColumnNotFound, {spec.ColumnName});
    sort_keys.push_back({found, spec.Descending});
  }

  // GROUP BY: the grouping columns of the table; every column of the
  // result must be one of them, every expression usable with them.
  std::vector<int32_t> group_fields;
  if (grouping) {
    std::string group_names;
    for (int32_t i = 0; i < GroupByFields.ItemCount(); ++i) {
      const TZORSelectListItem& g = GroupByFields.Items[static_cast<size_t>(i)];
      int32_t field_no = QualifierMatches(g.TableName, from) ? visible.GetDefNumberByName(g.FieldName) : -1;
      if (field_no < 0 && g.TableName.empty()) {
        // A select-list alias of a column.
        for (const ResultColumn& column : columns)
          if (column.SourceField >= 0 && SameName(column.Name, g.FieldName)) field_no = column.SourceField;
      }
      if (field_no < 0)
        throw EZORException(err::kSqlGroupByInvalidField, {g.TableName, g.FieldName, i, 0});
      group_fields.push_back(field_no);
      group_names += (group_names.empty() ? "" : ";") + std::string(visible.GetDef(field_no)->Name);
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      const ResultColumn& column = columns[c];
      if (column.Expression != nullptr) {
        if (!column.Expression->CanBeUsedInGroupBy(group_names))
          throw EZORException(err::kSqlGroupByExpressionNotUsable, {column.Name, column.Name});
      } else if (std::find(group_fields.begin(), group_fields.end(), column.SourceField) == group_fields.end()) {
        const std::string name = visible.GetDef(column.SourceField)->Name;
        throw EZORException(err::kSqlGroupByFieldNotGrouped,
                            {from.TableName, name, static_cast<int32_t>(c), name});
      }
    }
    for (int32_t field_no : hidden_fields)
      if (std::find(group_fields.begin(), group_fields.end(), field_no) == group_fields.end()) {
        const std::string name = visible.GetDef(field_no)->Name;
        throw EZORException(err::kSqlGroupByFieldNotGrouped, {from.TableName, name, field_no, name});
      }
    if (HavingCondition != nullptr) HavingCondition->AssignCursorWithOuterRow(source.get(), OuterRow);
  }

  if (SearchCondition != nullptr) SearchCondition->AssignCursorWithOuterRow(source.get(), OuterRow);

  // The rows, read in the table's order.
  std::vector<std::vector<TZORVariant>> rows;
  // With grouping: each kept record (a copy of its buffer) and its
  // grouping values.
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::vector<TZORVariant>> group_keys;
  source->InternalFirst();
  while (source->GetRecordBuffer(grmNext) == grrOK) {
    if (SearchCondition != nullptr) {
      SearchCondition->AssignCursorBuffer(source->CurrentRecordBuffer, false);
      if (!SearchCondition->GetResult()) continue;
    }
    if (grouping) {
      records.emplace_back(source->CurrentRecordBuffer, source->CurrentRecordBuffer + source->RecordBufferSize());
      std::vector<TZORVariant>& keys = group_keys.emplace_back(group_fields.size());
      for (size_t g = 0; g < group_fields.size(); ++g) source->GetFieldValue(keys[g], group_fields[g], false);
      continue;
    }
    // With DISTINCT a last value holds the row's number.
    std::vector<TZORVariant>& row = rows.emplace_back(columns.size() + hidden_fields.size() + (Distinct ? 1 : 0));
    for (size_t h = 0; h < hidden_fields.size(); ++h)
      source->GetFieldValue(row[columns.size() + h], hidden_fields[h], false);
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].Expression == nullptr) {
        source->GetFieldValue(row[c], columns[c].SourceField, false);
      } else {
        columns[c].Expression->AssignCursorBuffer(source->CurrentRecordBuffer, false);
        row[c].Assign(*columns[c].Expression->GetValue(true));
      }
    }
  }
  if (grouping) {
    // Records of one group next to each other (in the table's order within
    // a group); NULL keys form one group. Without GROUP BY all records are
    // one group, also when there are none.
    std::vector<size_t> order(records.size());
    for (size_t r = 0; r < order.size(); ++r) order[r] = r;
    const auto equal_keys = [&](size_t a, size_t b) {
      for (size_t g = 0; g < group_fields.size(); ++g) {
        const TZORCompareResult cmp = group_keys[a][g].Compare(group_keys[b][g], false, false, false);
        if (cmp != cmprEqual && cmp != cmprBothNull) return false;
      }
      return true;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      for (size_t g = 0; g < group_fields.size(); ++g) {
        const TZORCompareResult cmp = group_keys[a][g].Compare(group_keys[b][g], false, false, false);
        if (cmp == cmprEqual || cmp == cmprBothNull) continue;
        return cmp == cmprLower || cmp == cmprLeftNull;
      }
      return false;
    });
    std::vector<TZORSQLExpression*> expressions;
    for (const ResultColumn& column : columns)
      if (column.Expression != nullptr) expressions.push_back(column.Expression);
    if (HavingCondition != nullptr) expressions.push_back(HavingCondition.get());
    std::vector<uint8_t> empty_record(static_cast<size_t>(source->RecordBufferSize()));
    size_t begin = 0;
    do {
      size_t end = begin;
      while (end < order.size() && (end == begin || equal_keys(order[begin], order[end]))) ++end;
      for (TZORSQLExpression* expr : expressions) expr->Init();
      for (size_t r = begin; r < end; ++r)
        for (TZORSQLExpression* expr : expressions) {
          expr->AssignCursorBuffer(records[order[r]].data(), false);
          expr->Accumulate();
        }
      // The group's own values are read from its first record.
      uint8_t* first = begin < end ? records[order[begin]].data() : empty_record.data();
      for (TZORSQLExpression* expr : expressions) expr->AssignCursorBuffer(first, false);
      if (HavingCondition != nullptr && !HavingCondition->GetResult()) {
        begin = end;
        continue;
      }
      std::vector<TZORVariant>& row = rows.emplace_back(columns.size() + hidden_fields.size() + (Distinct ? 1 : 0));
      const auto read = [&](TZORVariant& value, int32_t field_no) {
        if (begin == end) return;  // no records: the columns stay NULL
        std::copy(records[order[begin]].begin(), records[order[begin]].end(), source->CurrentRecordBuffer);
        source->GetFieldValue(value, field_no, false);
      };
      for (size_t h = 0; h < hidden_fields.size(); ++h) read(row[columns.size() + h], hidden_fields[h]);
      for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].Expression == nullptr)
          read(row[c], columns[c].SourceField);
        else
          row[c].Assign(*columns[c].Expression->GetValue(true));
      }
      begin = end;
    } while (begin < order.size());
  }
  source->CloseTable();

  // Rows in the order of `keys`, NULL lowest; stable, so ties keep the
  // order they had.
  const auto sort_rows = [](std::vector<std::vector<TZORVariant>>& list, const std::vector<SortKey>& keys) {
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      for (const SortKey& key : keys) {
        const TZORCompareResult r = a[key.Column].Compare(b[key.Column], false, false, false);
        if (r == cmprEqual || r == cmprBothNull) continue;
        const bool lower = r == cmprLower || r == cmprLeftNull;
        return key.Descending ? !lower : lower;
      }
      return false;
    });
  };

  if (Distinct && !rows.empty()) {
    // The first of each group of rows equal in every result column (NULL
    // equal to NULL) stays, in the table's order. The rows are tagged with
    // their number so that the sort by all columns can be undone.
    std::vector<SortKey> all;
    for (size_t c = 0; c < columns.size(); ++c) all.push_back({c, false});
    const size_t tag = rows[0].size() - 1;
    for (size_t r = 0; r < rows.size(); ++r) rows[r][tag].SetAsInt64(static_cast<int64_t>(r));
    sort_rows(rows, all);
    std::vector<std::vector<TZORVariant>> kept;
    for (size_t r = 0; r < rows.size(); ++r) {
      bool same = !kept.empty();
      for (size_t c = 0; same && c < columns.size(); ++c) {
        const TZORCompareResult cmp = rows[r][c].Compare(kept.back()[c], false, false, false);
        same = cmp == cmprEqual || cmp == cmprBothNull;
      }
      if (!same) kept.push_back(std::move(rows[r]));
    }
    sort_rows(kept, {{tag, false}});
    rows = std::move(kept);
  }

  if (!sort_keys.empty()) sort_rows(rows, sort_keys);

  // TOP n [, m]: n rows from the m-th (counted from 1).
  if (TopRowCount >= 0) {
    const size_t first = FirstRowNo > 1 ? static_cast<size_t>(FirstRowNo - 1) : 0;
    const size_t begin = std::min(first, rows.size());
    const size_t stop = std::min(rows.size(), begin + static_cast<size_t>(TopRowCount));
    rows = std::vector<std::vector<TZORVariant>>(std::make_move_iterator(rows.begin() + begin),
                                                 std::make_move_iterator(rows.begin() + stop));
  }

  // The result table.
  const zet::AnsiString result_name = MakeUniqueName("TEMPORARY_TABLE_");
  auto cursor = std::make_unique<TZORSQLResultCursor>(ConnectTemp(), result_name);
  {
    zetdb::TFieldDefs framework(nullptr);
    AdvFieldDefsToFieldDefs(result_defs, framework);
    TZORFieldDefs engine_fields;
    TZORIndexDefs engine_indexes;
    TZORConstraintDefs constraints;
    AdvFieldDefsToEngineDefs(result_defs, engine_fields, engine_indexes, false, constraints);
    cursor->CreateTable(engine_fields, engine_indexes, constraints);
  }
  {
    TZORLocalCursor writer;
    writer.Session = cursor->Session;
    writer.TableName = result_name;
    writer.Exclusive = true;
    writer.Temporary = true;
    writer.OpenTableByFieldDefs({}, {}, {});
    writer.InternalInitFieldDefs();
    writer.UseOwnRecordBuffers();
    uint8_t* buffer = writer.CurrentRecordBuffer;
    int32_t written = 0;
    for (const std::vector<TZORVariant>& row : rows) {
      writer.InternalInitRecord(buffer, true);
      StorePageItemID(buffer + writer.BookmarkOffset(), {-1, 0xFFFF});
      buffer[writer.BookmarkOffset() + kPageItemIDSize] = 3;
      for (size_t c = 0; c < columns.size(); ++c) writer.SetFieldValue(row[c], static_cast<int32_t>(c), false, buffer);
      writer.InternalPost(true);
      if (writer.ErrorCode != TZORCursorError::Ok)
        throw EZORException(err::kSqlCopyTableRecordFailed,
                            {written + 1, result_name, NativeCode(writer.ErrorCode)});
      ++written;
    }
    writer.CloseTable();
  }
  cursor->OpenTableByFieldDefs({}, {}, {});
  result_cursor_ = std::move(cursor);
}

void TZORSQLUnion::ExecSQL() {
  RowsAffected = 0;
  result_cursor_.reset();
  if (FRootNode == nullptr || FRootNode->NodeType != qetSelect) TZORSQLCursorCommand::ExecSQL();
  TZORSQLSelect& select = *FRootNode->SelectCommand;
  // The command's ORDER BY orders the SELECT's rows.
  if (!OrderBySpecs.empty()) select.OrderBySpecs = OrderBySpecs;
  select.OuterRow = OuterRow;
  select.ExecSQL();
  result_cursor_ = select.TakeResultCursor();
}

}  // namespace zor
