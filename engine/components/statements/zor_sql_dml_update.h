// TZORSQLUpdate: UPDATE table SET column = value {, column = value}
// [WHERE condition], or SET (column {, column}) = (row subquery). A row
// subquery with fewer columns than the list names raises 30359 "Value is
// Null" (no value at all, as opposed to a NULL); surplus columns are not
// used.
//
// The table is read as UPDATE [MEMORY] [databasefile.]table [alias]
// [PASSWORD pw]; a column may be qualified by the table's name. WHERE and
// what follows it are read as the conditions of an internal SELECT * FROM
// the table, built as tokens of a lexer of the statement's own.
//
// Running changes the table's own records, never a copy. The rows to
// change are found first, by a scan cursor of their own, and every new
// value is computed from the row as it was before the statement (so
// SET a = b, b = a swaps); only then are the rows edited, each through its
// bookmark. A row that the change moves forward in the index the search
// walks is therefore changed once.
//
// Outside a transaction a round takes the table lock (ltRW in one-try
// requests, then one try of ltXIRW), finds the rows and applies the change
// in one batch; a failure cancels the batch (the table is as it was), the
// locks are given back and, after 100 ms, the next round starts, up to 15
// rounds, the last one's error propagating. RowsAffected counts the rows of
// the round that finished, each row once. Inside a transaction there is
// one round without table locks.
#pragma once

#include <memory>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace zor {

class TZORSQLSelect;

class TZORSQLUpdate : public TZORSQLCommand {
 public:
  TZORSQLUpdate(TZORLexer& lex, TZORSQLQueryContext& query);
  ~TZORSQLUpdate() override;
  void Parse() override;
  void ExecSQL() override;

  TZORSQLTableRef Table;
  std::vector<zet::AnsiString> FieldNames;
  std::vector<std::unique_ptr<TZORSQLExpression>> FieldValues;
  bool IsFieldValuesSubquery = false;
  std::unique_ptr<TZORSQLExpression> FieldValuesSubqueryExpr;
  std::unique_ptr<TZORLexer> FSelectLexer;
  std::unique_ptr<TZORSQLSelect> InternalSelecter;

 private:
  // A column of the assignment list, on the current token; leaves the
  // lexer after it.
  zet::AnsiString ReadColumn();
  void BuildInternalSelect();
};

}  // namespace zor
