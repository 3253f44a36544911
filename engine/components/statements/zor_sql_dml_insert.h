// TZORSQLInsert: INSERT INTO [MEMORY] [databasefile.]table [PASSWORD pw]
// [(column {, column})] followed by VALUES (value {, value}) {, (...)} or
// by a query, optionally in parentheses.
//
// One mapping rule for every source: the k-th value of a row goes to the
// k-th column of the column list, or, without a list, to the table's k-th
// column. A row must have exactly as many values as there are columns to
// fill: with a list this is checked while parsing (20259, at the row), and
// against the table's columns or a query's result when the statement runs
// (a VALUES row without a value for a column raises 30356 "Parameter Value
// undefined" for the first such column; more values than columns, or a
// query's result of another width, 42400). A value is stored as its
// expression gives it, NULL included.
//
// VALUES rows are posted one by one, each through the table component's
// own locking; a failing row is cancelled and the error propagates (rows
// before it stay). A query's rows are copied inside one batch under the
// table lock (zor_sql_dml_target.h): a failing row cancels the batch, so a
// disk table outside a transaction is left exactly as it was.
//
// RowsAffected counts the posted rows.
//
// Inside a transaction the VALUES form takes the table an earlier INSERT
// into it left open, and leaves its own open for the next one
// (zor_sql_dml_target.h); a run that fails closes its table.
#pragma once

#include <memory>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {

class TZORSQLDMLTarget;
class TZORSQLUnion;

class TZORSQLInsert : public TZORSQLCommand {
 public:
  TZORSQLInsert(TZORLexer& lex, TZORSQLQueryContext& query);
  ~TZORSQLInsert() override;
  void Parse() override;
  void ExecSQL() override;

  TZORSQLTableRef Table;
  std::vector<zet::AnsiString> FieldNames;
  std::vector<std::vector<std::unique_ptr<TZORSQLExpression>>> FieldValues;
  std::unique_ptr<TZORSQLUnion> InternalSelecter;

 private:
  void ParseTableName();
  void ParseValues();
  void ParseSelect(bool in_parentheses);
  void InsertValues(TZORSQLDMLTarget& target);
};

}  // namespace zor
