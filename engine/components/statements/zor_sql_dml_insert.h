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
//
// Running again: a VALUES form whose items are each one parameter or one
// literal, with no parameter anywhere else in the command, means the same
// after its lexer read the parameters again (TZORLexer::RebindParameters),
// as long as every parameter kept its type and stayed NULL or not NULL:
// parsing it anew would give the same statement with the new values. A
// parameter item's value is therefore read from its token when the
// statement runs (the value the parse took from it, until the lexer reads
// the parameters again). CanRunAgain says whether that holds; the
// statement processor then runs the kept statement instead of tokenizing
// and parsing the text again.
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
  bool CanRunAgain() const;

  TZORSQLTableRef Table;
  std::vector<zet::AnsiString> FieldNames;
  std::vector<std::vector<std::unique_ptr<TZORSQLExpression>>> FieldValues;
  std::unique_ptr<TZORSQLUnion> InternalSelecter;

 private:
  void ParseTableName();
  void ParseValues();
  void ParseSelect(bool in_parentheses);
  void InsertValues(TZORSQLDMLTarget& target);

  // A VALUES item that is one parameter: the lexer's copy of its value,
  // and its type and null flag when parsed.
  struct ParameterItem {
    const TZORVariant* value = nullptr;
    TZORBaseFieldType type = bftUnknown;
    bool null = true;
  };
  // Per VALUES item, parallel to FieldValues; `value` null for the others.
  std::vector<std::vector<ParameterItem>> parameter_items_;
  // Every item is one parameter or one literal, and no parameter is
  // anywhere else.
  bool runs_again_ = false;
};

}  // namespace zor
