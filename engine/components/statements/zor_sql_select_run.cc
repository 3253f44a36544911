// Building a query's operator tree and running it.
//
// FROM becomes a left-deep tree: a leaf per table (its cursor opened shared
// through the statement's table access), a projection over a derived table,
// a join per JOIN (its ON equalities and USING or NATURAL columns as join
// columns, the rest as its condition) and a cross join per comma. WHERE
// is then split over the tree (each part to the lowest operator that can
// evaluate it; a table's parts become its cursor's filter and so its index
// scans). An unqualified name that two tables of the scope carry is the
// left one's (its first column in link order), wherever it is written: the
// splitting, which tries the left side first, hands it there too. Only in
// an equality of two columns across a join, in WHERE as in ON, is such a
// name refused (10404, 10405): it would join a table with itself. A
// subquery's part goes to an operator whose columns hold every outer
// column the subquery names (TZORSubqueryRunner::CanBind).
// On top sits the grouping operator (GROUP BY, aggregates or HAVING) or a
// projection; it takes the select list, HAVING, DISTINCT and ORDER BY, and
// a TOP operator above it cuts the ordered rows. A computed item grouped by
// its alias is computed by a projection below the grouping. A condition
// that binds nowhere is "not applicable" (30144 for WHERE, 20244 for
// HAVING); a select-list name no column answers to raises 10305 (10341
// under grouping; 30327 when the one table of the query is qualified by
// another name), an ORDER BY position outside the result 20243.
// The root's rows are written into a new table of the process's TEMP
// database (a BLOB column's contents through a BLOB stream). The result
// cursor owns that table: it is deleted when the cursor is freed, so a
// result never outlives the data set that shows it.
// A query asked for live that reads one table as it is skips all that: its
// result is a cursor on the table (zor_sql_live_result.h).
//
// Result columns: a column keeps its declared type and size (an
// autoincrement type becomes its plain integer type, since the result's
// values are copies); an expression takes the type, size and precision its
// tree reports (text made of a MEMO is a MEMO). A text column whose length
// is declared nowhere, or declared longer than a text field holds (a CAST
// to VARCHAR(40000), thirty VARCHAR(1200) joined), is as wide as its
// longest value. A column is named by
// its alias, else by its own name; an expression without an alias gets a
// unique name.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/statements/zor_sql_live_result.h"
#include "engine/components/statements/zor_sql_query_locks.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/containers/zor_unique_name.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/relational/zor_ao_group_by.h"
#include "engine/sql/relational/zor_ao_join.h"
#include "engine/sql/relational/zor_ao_table.h"
#include "engine/sql/relational/zor_ao_table_expr.h"
#include "engine/sql/relational/zor_ao_top_row_count.h"
#include "engine/sql/relational/zor_ao_union.h"
#include "platform/dataset/field_string.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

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
  std::string FieldTitle(int32_t field_no) const override {
    const size_t i = static_cast<size_t>(field_no);
    return i < Titles.size() ? Titles[i] : TZORLocalCursor::FieldTitle(field_no);
  }

  // The result columns' names in messages, in column order.
  std::vector<std::string> Titles;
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

std::string ResultName(const TZORFieldLink& link) { return link.DisplayName.empty() ? link.FieldName : link.DisplayName; }

// Appends the columns of `ao` a reference names: a qualifier names an alias
// (or a table without one) before a table's own name behind an alias, so in
// "t JOIN t AS u" the name t is the unaliased side's.
void FieldsNamed(TZORAO& ao, std::string_view name, std::string_view table, std::vector<int32_t>& numbers) {
  for (TZORQualifierMatch match : {TZORQualifierMatch::kAliasFirst, TZORQualifierMatch::kAliasOrName}) {
    ao.FieldExists(name, table, false, numbers, false, false, match);
    if (!numbers.empty() || table.empty()) return;
  }
}

// Marks every column of a condition that the FROM tree has under its
// qualifier as an alias (or as the name of a table without one) as a
// column of this query's own scope (TZORExprNodeField::FOwnScope), so that
// pushing the condition's parts down can bind it neither to the outer
// query's row nor to another table an operator below holds alone. An
// unqualified name two tables carry also takes the first (left) one's
// qualifier: in "FROM a, b WHERE b.k < k", k is a's. A name found only as
// a table's own name behind an alias is left to the scope-by-scope lookup
// (an outer table of that name goes first); so is a name the tree does not
// have. Subqueries are not entered (their names are looked up when they
// run).
void BindToOwnScope(TZORExprNode* node, TZORAOOperator& tree) {
  if (node == nullptr) return;
  if (TZORExprNodeField* field = AsFieldNode(node)) {
    std::vector<int32_t> numbers;
    tree.FieldExists(field->FFieldName, field->FTableName, false, numbers, false, false,
                     TZORQualifierMatch::kAliasFirst);
    if (!numbers.empty()) {
      field->FOwnScope = true;
      if (field->FTableName.empty() && numbers.size() > 1) {
        const TZORFieldLink& first = tree.Link(numbers.front());
        field->FTableName = first.TableAlias.empty() ? first.TableName : first.TableAlias;
      }
    }
  }
  for (int32_t i = 0; i < node->ChildCount(); ++i) BindToOwnScope(node->Child(i), tree);
}

// A WHERE equality of two columns that lie on the two sides of a join is
// an equi-join condition, as it is in ON: a column named there without a
// qualifier that both sides carry raises 10404 (the first operand) or
// 10405 (the second), instead of binding to the left side as other uses of
// such a name do (BindToOwnScope), which would compare a table with
// itself. Every join of the FROM tree is asked, outer ones too; the tree's
// derived tables are scopes of their own and are not entered.
void RefuseAmbiguousJoinColumns(TZORExprNode* condition, TZORAOOperator& ao) {
  auto* join = dynamic_cast<TZORAOJoin*>(&ao);
  if (condition == nullptr || join == nullptr) return;
  if (condition->Operator == doAND) {
    for (int32_t i = 0; i < condition->ChildCount(); ++i) condition->Child(i)->IsJoinCondition(join->Left(), join->Right());
  } else {
    condition->IsJoinCondition(join->Left(), join->Right());
  }
  RefuseAmbiguousJoinColumns(condition, *join->Left());
  RefuseAmbiguousJoinColumns(condition, *join->Right());
}

// Binds a condition no operator below `ao` took to `ao` and the outer
// query's row: `not_applicable` when it names a column neither has.
void BindLeftover(TZORSQLExpression& condition, TZORAOOperator& ao, TZORAO* parent_query_ao,
                  TZORRecordSource* parent_cursor, const ZORError& not_applicable) {
  try {
    condition.AssignAO(&ao, parent_query_ao, parent_cursor);
  } catch (const EZORException& e) {
    if (e.NativeError() != err::kSqlFieldNotFoundInOperator.Code) throw;
    throw EZORException(not_applicable);
  }
}

// A sort specification as a column of `top`: a position of the result
// (20243 for 0 or one beyond the result), a result column's name, or any
// column the operator can reach (for a grouping operator only a grouping
// column). 30195 when there is none.
std::vector<TZORAOSortKey> ResolveOrderBy(TZORAOOperator& top, const std::vector<TZORSortSpecification>& specs) {
  std::vector<TZORAOSortKey> keys;
  const std::vector<int32_t> result = top.ResultColumns();
  for (const TZORSortSpecification& spec : specs) {
    int32_t found = -1;
    int32_t number = 0;
    const char* end = spec.ColumnName.data() + spec.ColumnName.size();
    const auto [parsed_end, parse_error] = std::from_chars(spec.ColumnName.data(), end, number);
    const bool by_position = spec.TableName.empty() && !spec.ColumnName.empty() && parsed_end == end;
    // A number too large for an integer is beyond every result.
    if (by_position && parse_error == std::errc::result_out_of_range) number = INT32_MAX;
    if (by_position) {
      if (number < 1 || static_cast<size_t>(number) > result.size())
        throw EZORException(err::kSqlOrderByInvalidFieldNumber, {number});
      found = result[static_cast<size_t>(number - 1)];
    } else {
      if (spec.TableName.empty())
        for (int32_t c : result)
          if (found < 0 && SameSQLName(ResultName(top.Link(c)), spec.ColumnName)) found = c;
      if (found < 0) {
        std::vector<int32_t> numbers;
        FieldsNamed(top, spec.ColumnName, spec.TableName, numbers);
        for (int32_t c : numbers)
          if (found < 0 && top.Link(c).Expr == nullptr) found = c;
        if (found >= 0 && top.IsGroupBy()) {
          const auto& group = static_cast<TZORAOGroupBy&>(top).GroupFields();
          const TZORFieldLink& link = top.Link(found);
          if (std::find(group.begin(), group.end(), link.FieldNo) == group.end())
            throw EZORException(err::kSqlGroupByFieldNotGrouped,
                                {link.TableName, link.ColumnName, found, link.ColumnName});
        }
      }
    }
    if (found < 0) throw EZORException(err::kSqlOrderByColumnNotFound, {spec.ColumnName});
    keys.push_back({found, spec.Descending});
  }
  return keys;
}

// The characters of the longest value of a text column of the root's
// rows (at least 1), as the column's type holds them.
int32_t LongestText(TZORAOOperator& root, int32_t field_no) {
  const TZORBaseFieldType type = AdvancedToBaseFieldType(root.Link(field_no).FieldType);
  int32_t longest = 1;
  TZORVariant value;
  for (root.First(); !root.Eof(); root.Next()) {
    root.GetFieldValue(value, field_no, true, false);
    if (value.IsNull()) continue;
    if (value.DataType() != type) value.Cast(type);
    if (!value.IsNull()) longest = std::max(longest, value.StrLen());
  }
  return longest;
}

// The definitions of the root's result columns: the result's names (a
// repeated name gets "_1", then further digits on the name as it stands),
// plain integer types for autoincrement ones (the values are copies), and
// a text column whose length no declaration tells, or whose declared length
// no text field holds, as wide as its longest value: only a value that long
// is refused (43203).
void ResultDefs(TZORAOOperator& root, TZORAdvFieldDefs& result_defs) {
  std::vector<std::string> names;
  for (int32_t c : root.ResultColumns()) {
    const TZORFieldLink& link = root.Link(c);
    std::string name = ResultName(link);
    for (bool first = true;; first = false) {
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameSQLName(n, name); }))
        break;
      name += first ? "_1" : "2";
    }
    names.push_back(name);
    TZORAdvFieldDef& added = result_defs.AddFieldDef();
    added.Name = name;
    added.DataType = PlainType(link.FieldType);
    const bool by_values = SizedByValues(link) || (IsStringAdvancedFieldType(link.FieldType) &&
                                                   link.FieldSize > zetdb::kMaxStringSize);
    added.Size = by_values ? LongestText(root, c) : link.FieldSize;
    added.BLOBCompressionAlgorithm = static_cast<TCompressionAlgorithm>(link.BLOBCompressionAlgorithm);
    added.BLOBCompressionMode = link.BLOBCompressionMode;
    if (link.BLOBBlockSize > 0) added.BLOBBlockSize = link.BLOBBlockSize;
  }
}

// Appends the root's rows to the table open in `writer`; their count. A
// record the table refuses raises 42900.
int32_t FillTable(TZORAOOperator& root, TZORLocalCursor& writer) {
  const std::vector<int32_t> columns = root.ResultColumns();
  writer.InternalInitFieldDefs();
  writer.UseOwnRecordBuffers();
  uint8_t* buffer = writer.CurrentRecordBuffer;
  int32_t written = 0;
  TZORVariant value;
  for (root.First(); !root.Eof(); root.Next()) {
    writer.InternalInitRecord(buffer, true);
    StorePageItemID(buffer + writer.BookmarkOffset(), {-1, 0xFFFF});
    buffer[writer.BookmarkOffset() + kPageItemIDSize] = 3;
    for (size_t c = 0; c < columns.size(); ++c) {
      root.GetFieldValue(value, columns[c], true, false);
      const int32_t field_no = static_cast<int32_t>(c);
      // A computed date beyond the calendar is refused here, with its
      // column's name, as a write of a statement is: stored, it would fail
      // every read of the result.
      RefuseDateOutsideCalendar(*writer.VisibleFieldDefs.GetDef(field_no), value, MessageName(root.Link(columns[c])));
      if (value.IsNull() || !IsBlobBaseFieldType(writer.VisibleFieldDefs.GetDef(field_no)->BaseFieldType())) {
        writer.SetFieldValue(value, field_no, false, buffer);
        continue;
      }
      // A BLOB column takes its contents whole, in the column's own form.
      writer.WriteBlobBytes(field_no, value.BlobBytesFor(writer.VisibleFieldDefs.GetDef(field_no)->BaseFieldType()));
    }
    writer.InternalPost(true);
    if (writer.ErrorCode != TZORCursorError::Ok)
      throw EZORException(err::kSqlResultRecordWriteFailed,
                          {written + 1, writer.TableName, NativeCode(writer.ErrorCode)});
    ++written;
  }
  return written;
}

// The root's rows in a new TEMP table, read through the returned cursor.
std::unique_ptr<TZORCursor> WriteResult(TZORAOOperator& root) {
  TZORAdvFieldDefs result_defs;
  ResultDefs(root, result_defs);
  const zet::AnsiString result_name = MakeUniqueName("TEMPORARY_TABLE_");
  auto cursor = std::make_unique<TZORSQLResultCursor>(ConnectTemp(), result_name);
  for (int32_t c : root.ResultColumns()) cursor->Titles.push_back(MessageName(root.Link(c)));
  {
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
    FillTable(root, writer);
    writer.CloseTable();
  }
  cursor->OpenTableByFieldDefs({}, {}, {});
  return cursor;
}

// Every table leaf's cursor of a tree.
void CollectTableCursors(TZORAOOperator* ao, std::vector<TZORCursor*>& cursors) {
  if (ao == nullptr) return;
  if (auto* table = dynamic_cast<TZORAOTable*>(ao)) cursors.push_back(&table->Cursor());
  CollectTableCursors(ao->Left(), cursors);
  CollectTableCursors(ao->Right(), cursors);
}

// Runs a built tree under its tables' locks.
void ExecuteLocked(TZORAOOperator& root, TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  std::vector<TZORCursor*> cursors;
  CollectTableCursors(&root, cursors);
  TZORSQLQueryLocks locks(std::move(cursors));
  locks.Take();
  root.Execute(parent_query_ao, parent_cursor);
  locks.Release();
}

}  // namespace

std::unique_ptr<TZORAOOperator> TZORSQLSelect::BuildReference(TZORTableReference& ref, TZORAO* parent_query_ao,
                                                              TZORRecordSource* parent_cursor) {
  switch (ref.TableType) {
    case attTable: {
      TZORSQLTableRef table;
      table.DatabaseFileName = ref.DatabaseName;
      table.TableName = ref.TableName;
      table.Password = ref.Password;
      table.InMemory = ref.InMemory || LQuery.InMemory();
      std::unique_ptr<TZORSQLTableAccess> access;
      std::unique_ptr<TZORLocalCursor> cursor;
      try {
        access = std::make_unique<TZORSQLTableAccess>(LQuery, table, table.InMemory);
        cursor = access->OpenReadCursor();
      } catch (const EZORException& e) {
        throw EZORException(err::kSqlTableOpenFailed, {ref.TableName, table.InMemory ? 1 : 0, e.Text()});
      }
      table_accesses_.push_back(std::move(access));
      cursor->UseOwnRecordBuffers();
      // A nested query's columns qualified by this name bind here, not to
      // the outer row.
      cursor->SQLAlias = ref.Pseudonym;
      TZORAdvFieldDefs defs;
      EngineDefsToAdvFieldDefs(cursor->VisibleFieldDefs, cursor->FieldDefs, cursor->ConstraintDefs, defs);
      std::vector<TZORAOColumn> columns;
      for (int32_t i = 0; i < defs.Count(); ++i) {
        const TZORAdvFieldDef& def = defs.Defs(i);
        columns.push_back({cursor->VisibleFieldDefs.GetDef(i)->Name, def.DataType, def.Size,
                           static_cast<uint8_t>(def.BLOBCompressionAlgorithm), def.BLOBCompressionMode,
                           def.BLOBBlockSize});
      }
      return std::make_unique<TZORAOTable>(ref.TableName, ref.Pseudonym, std::move(cursor), columns);
    }
    case attSubQuery:
      return std::make_unique<TZORAOTableExpr>(ref.SubQuery->BuildAOTree(parent_query_ao, parent_cursor),
                                               ref.Pseudonym);
    case attJoinedTable:
      break;
  }
  std::unique_ptr<TZORAOOperator> left = BuildReference(*ref.LeftTable, parent_query_ao, parent_cursor);
  std::unique_ptr<TZORAOOperator> right = BuildReference(*ref.RightTable, parent_query_ao, parent_cursor);
  TZORAOOperator* left_ao = left.get();
  TZORAOOperator* right_ao = right.get();
  auto join = std::make_unique<TZORAOJoin>(std::move(left), std::move(right), ref.JoinType);
  if (ref.NaturalJoin) join->PairSameNames();
  for (size_t i = 0; i < ref.UsingFields.size(); ++i) join->AddUsingPair(ref.UsingFields[i], static_cast<int32_t>(i));
  if (ref.SearchCondition != nullptr) {
    TZORFields list1, list2;
    const int32_t count = ref.SearchCondition->ExtractJoinConditions(left_ao, right_ao, list1, list2);
    for (int32_t i = 0; i < count; ++i) {
      const TZORSelectListItem& a = list1.Items[static_cast<size_t>(i)];
      const TZORSelectListItem& b = list2.Items[static_cast<size_t>(i)];
      join->AddPairByNames(a.TableName, a.FieldName, b.TableName, b.FieldName, i);
    }
    // What is left must be about the two sides (or an outer query).
    try {
      ref.SearchCondition->AssignAO(join.get(), parent_query_ao, parent_cursor);
    } catch (const EZORException& e) {
      if (e.NativeError() != err::kSqlFieldNotFoundInOperator.Code) throw;
      throw EZORException(err::kSqlJoinConditionNotApplicable);
    }
    join->SetJoinCondition(std::move(ref.SearchCondition));
  }
  return join;
}

std::unique_ptr<TZORAOOperator> TZORSQLSelect::BuildAOTree(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  if (FromTables.empty()) TZORSQLCursorCommand::ExecSQL();
  std::unique_ptr<TZORAOOperator> tree = BuildReference(*FromTables[0], parent_query_ao, parent_cursor);
  // A query of one table checks its select list's qualifiers there.
  const TZORAOTable* single_table = FromTables.size() == 1 ? dynamic_cast<TZORAOTable*>(tree.get()) : nullptr;
  for (size_t i = 1; i < FromTables.size(); ++i)
    tree = std::make_unique<TZORAOJoin>(std::move(tree), BuildReference(*FromTables[i], parent_query_ao, parent_cursor),
                                        ajtCross);
  if (SearchCondition != nullptr && !SearchCondition->IsEmpty()) {
    RefuseAmbiguousJoinColumns(SearchCondition->Root(), *tree);
    BindToOwnScope(SearchCondition->Root(), *tree);
    SearchCondition->ApplyFilterParts(tree.get(), parent_query_ao, parent_cursor, true, false);
    // What no operator took is checked on the whole tree (and the outer
    // query's row); what binds there is the tree's filter.
    if (!SearchCondition->IsEmpty()) {
      BindLeftover(*SearchCondition, *tree, parent_query_ao, parent_cursor, err::kSqlSearchConditionNotApplicable);
      tree->SetFilter(std::move(SearchCondition));
    }
  }

  const bool grouping = GroupByFields.ItemCount() > 0 || HavingCondition != nullptr ||
                        std::any_of(SelectList.begin(), SelectList.end(), [](const TZORSelectListItem& item) {
                          return item.ValueExpr != nullptr && item.ValueExpr->IsAggregated();
                        });
  std::unique_ptr<TZORAOOperator> top;
  std::vector<int32_t> group_fields;
  if (grouping) {
    // A computed item grouped by its alias is computed below the grouping
    // (a projection over FROM) and becomes a column of that name there.
    TZORAOOperator* computed = nullptr;
    const auto compute_below = [&](TZORSelectListItem& item) {
      if (computed == nullptr) {
        tree = std::make_unique<TZORAOTableExpr>(std::move(tree));
        computed = tree.get();
      }
      const int32_t field_no =
          computed->AddExpressionLink(item.ValueExpr.get(), nullptr, item.Pseudonym, parent_query_ao, parent_cursor);
      computed->Link(field_no).ColumnName = item.Pseudonym;
      item.IsExpression = false;
      item.FieldName = item.Pseudonym;
      item.TableName.clear();
    };
    for (int32_t i = 0; i < GroupByFields.ItemCount(); ++i) {
      const TZORSelectListItem& g = GroupByFields.Items[static_cast<size_t>(i)];
      std::vector<int32_t> numbers;
      FieldsNamed(*tree, g.FieldName, g.TableName, numbers);
      if (numbers.empty() && g.TableName.empty()) {
        // A select-list alias: of a column, or of a computed item.
        for (TZORSelectListItem& item : SelectList) {
          if (item.AllFields || !SameSQLName(item.Pseudonym, g.FieldName)) continue;
          if (item.IsExpression && !item.IsDuplicatedField && !item.ValueExpr->IsAggregated()) compute_below(item);
          if (!item.IsExpression) FieldsNamed(*tree, item.FieldName, item.TableName, numbers);
          break;
        }
      }
      if (numbers.empty()) throw EZORException(err::kSqlGroupByInvalidField, {g.TableName, g.FieldName, i, 0});
      // A name two tables carry groups by the first.
      group_fields.push_back(numbers.front());
    }
    top = std::make_unique<TZORAOGroupBy>(std::move(tree), group_fields);
  } else {
    top = std::make_unique<TZORAOTableExpr>(std::move(tree));
  }

  // The select list.
  std::vector<int32_t>& order = top->ResultOrder;
  // A name no column answers to: 10341 under grouping, 10305 otherwise;
  // before that, a query of one table refuses a qualifier that is neither
  // the table's name nor its alias (30327).
  if (!grouping && single_table != nullptr) single_table->SetResultFields(SelectList);
  const auto not_found = [&](const std::string& table_name, const std::string& field_name) {
    if (grouping) return EZORException(err::kSqlGroupBySelectFieldNotFound, {field_name, table_name});
    return EZORException(err::kSqlSelectFieldNotFound,
                         {table_name.empty() ? field_name : table_name + "." + field_name});
  };
  const auto add_all = [&](const std::string& table_name) {
    std::vector<int32_t> numbers;
    FieldsNamed(*top, "*", table_name, numbers);
    if (numbers.empty()) throw not_found(table_name, "*");
    order.insert(order.end(), numbers.begin(), numbers.end());
  };
  if (AllFields) add_all("");
  for (TZORSelectListItem& item : SelectList) {
    if (item.AllFields) {
      add_all(item.TableName);
      continue;
    }
    if (!item.IsExpression) {
      std::vector<int32_t> numbers, columns;
      FieldsNamed(*top, item.FieldName, item.TableName, numbers);
      for (int32_t n : numbers)
        if (top->Link(n).Expr == nullptr) columns.push_back(n);
      if (columns.empty()) throw not_found(item.TableName, item.FieldName);
      // A column's own name goes before an earlier item's alias of that
      // name ("SELECT id AS a, a" shows the column a); among columns, a name
      // two tables carry shows the first.
      std::stable_partition(columns.begin(), columns.end(),
                            [&](int32_t n) { return SameSQLName(top->Link(n).ColumnName, item.FieldName); });
      int32_t field_no = columns.front();
      TZORFieldLink& link = top->Link(field_no);
      const std::string name = item.Pseudonym.empty() ? link.ColumnName : item.Pseudonym;
      if (!link.DisplayName.empty() || std::find(order.begin(), order.end(), field_no) != order.end()) {
        // The same column once more (under another name): a column of its own.
        field_no = top->AddColumnCopy(field_no);
      }
      top->Link(field_no).DisplayName = name;
      order.push_back(field_no);
      continue;
    }
    const std::string name = item.Pseudonym.empty() ? std::string(MakeUniqueName("Expr")) : item.Pseudonym;
    order.push_back(top->AddExpressionLink(item.ValueExpr.get(), nullptr, name, parent_query_ao, parent_cursor));
  }

  if (grouping) {
    std::string group_names;
    for (int32_t field_no : group_fields)
      group_names += (group_names.empty() ? "" : ";") + top->Link(field_no).ColumnName;
    for (size_t i = 0; i < order.size(); ++i) {
      const TZORFieldLink& link = top->Link(order[i]);
      if (link.Expr != nullptr) {
        if (!link.Expr->CanBeUsedInGroupBy(group_names))
          throw EZORException(err::kSqlGroupByExpressionNotUsable, {link.FieldName, ResultName(link)});
      } else if (std::find(group_fields.begin(), group_fields.end(), link.FieldNo) == group_fields.end()) {
        throw EZORException(err::kSqlGroupByFieldNotGrouped,
                            {link.TableName, link.ColumnName, static_cast<int32_t>(i), link.ColumnName});
      }
    }
    if (HavingCondition != nullptr) {
      BindLeftover(*HavingCondition, *top, parent_query_ao, parent_cursor, err::kSqlHavingConditionNotApplicable);
      top->SetFilter(std::move(HavingCondition));
    }
  }
  top->Distinct = Distinct;
  top->OrderBy = ResolveOrderBy(*top, OrderBySpecs);
  if (TopRowCount >= 0) return std::make_unique<TZORAOSQLTopRowCount>(std::move(top), FirstRowNo, TopRowCount);
  return top;
}

void TZORSQLSelect::ExecSQL() {
  RowsAffected = 0;
  result_cursor_.reset();
  {
    std::unique_ptr<TZORAOOperator> root = BuildAOTree(OuterAO, OuterRow);
    // Asked for live, a query of one table is answered by the table: the
    // tree is freed unrun and the table stays open through the result.
    if (RequestLive && IntoTable.empty() && table_accesses_.size() == 1) {
      result_cursor_ = OpenLiveResult(*root, table_accesses_.front());
      if (result_cursor_ != nullptr) {
        root.reset();
        table_accesses_.clear();
        return;
      }
    }
    ExecuteLocked(*root, OuterAO, OuterRow);
    if (IntoTable.empty()) {
      result_cursor_ = WriteResult(*root);
    } else {
      // SELECT INTO: a new table of the result's columns, in the named
      // database (MEMORY with INTO MEMORY), holding the result's rows.
      TZORSQLTableRef target;
      target.DatabaseFileName = IntoDatabase;
      target.TableName = IntoTable;
      target.InMemory = IntoMemory || LQuery.InMemory();
      TZORSQLTableAccess access(LQuery, target, target.InMemory);
      if (access.Exists()) throw EZORException(err::kSqlCreateTableExists, {IntoTable});
      TZORAdvFieldDefs defs;
      ResultDefs(*root, defs);
      // A table no data set could open is not made: a text column holds
      // what a text field holds.
      const std::vector<int32_t> columns = root->ResultColumns();
      for (int32_t i = 0; i < defs.Count(); ++i)
        RefuseTextLongerThanAField(AdvancedFieldTypeToDataType(defs.Defs(i).DataType), defs.Defs(i).Size,
                                   MessageName(root->Link(columns[static_cast<size_t>(i)])));
      access.CreateTable(defs, TZORAdvIndexDefs());
      std::unique_ptr<TZORLocalCursor> writer = access.OpenReadCursor();
      // Like every query, SELECT INTO changes no rows of the tables it
      // reads: RowsAffected stays 0.
      try {
        FillTable(*root, *writer);
      } catch (const EZORException& e) {
        throw EZORException(err::kSqlSelectIntoCopyFailed, {e.Text()});
      }
      writer->CloseTable();
    }
  }
  table_accesses_.clear();
}

std::unique_ptr<TZORAOOperator> TZORSQLUnion::BuildAOTree(TZORAO* parent_query_ao, TZORRecordSource* parent_cursor) {
  if (FRootNode == nullptr) TZORSQLCursorCommand::ExecSQL();
  if (FRootNode->NodeType == qetSelect) {
    // The command's ORDER BY orders the SELECT's rows.
    if (!OrderBySpecs.empty()) FRootNode->SelectCommand->OrderBySpecs = OrderBySpecs;
    return FRootNode->SelectCommand->BuildAOTree(parent_query_ao, parent_cursor);
  }
  const auto build = [&](const auto& self, TZORQueryExprNode& node) -> std::unique_ptr<TZORAOOperator> {
    if (node.NodeType == qetSelect) return node.SelectCommand->BuildAOTree(parent_query_ao, parent_cursor);
    std::unique_ptr<TZORAOOperator> left = self(self, *node.Left);
    std::unique_ptr<TZORAOOperator> right = self(self, *node.Right);
    const TZORUnionType type = node.NodeType == qetExcept      ? autExcept
                               : node.NodeType == qetIntersect ? autIntersect
                                                               : autUnion;
    std::vector<std::string> names(node.CorrespondingFields.begin(), node.CorrespondingFields.end());
    return std::make_unique<TZORAOUnion>(std::move(left), std::move(right), type, node.All, node.Corresponding,
                                         names);
  };
  std::unique_ptr<TZORAOOperator> root = build(build, *FRootNode);
  root->OrderBy = ResolveOrderBy(*root, OrderBySpecs);
  return root;
}

void TZORSQLUnion::ExecSQL() {
  RowsAffected = 0;
  result_cursor_.reset();
  if (FRootNode != nullptr && FRootNode->NodeType == qetSelect &&
      (RequestLive || !FRootNode->SelectCommand->IntoTable.empty())) {
    TZORSQLSelect& select = *FRootNode->SelectCommand;
    if (!OrderBySpecs.empty()) select.OrderBySpecs = OrderBySpecs;
    select.OuterRow = OuterRow;
    select.OuterAO = OuterAO;
    select.RequestLive = RequestLive;
    select.ExecSQL();
    RowsAffected = select.RowsAffected;
    result_cursor_ = select.TakeResultCursor();
    return;
  }
  std::unique_ptr<TZORAOOperator> root = BuildAOTree(OuterAO, OuterRow);
  ExecuteLocked(*root, OuterAO, OuterRow);
  declared_sizes_.clear();
  for (int32_t c : root->ResultColumns()) declared_sizes_.push_back(root->GetFieldSize(c));
  result_cursor_ = WriteResult(*root);
}

}  // namespace zor
