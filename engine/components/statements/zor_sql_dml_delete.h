// TZORSQLDelete: DELETE followed by what a SELECT accepts after its select
// list: DELETE FROM table [WHERE condition].
//
// The command is read as SELECT * FROM ...: its tokens are copied into a
// lexer of the statement's own with DELETE replaced by SELECT *, and that
// SELECT is parsed, so FROM and the conditions have the SELECT's grammar
// and errors (DELETE t raises 30184, FROM missing). Only a SELECT over one
// table can name rows to delete; joins and grouping raise 42402.
//
// Running deletes the table's own records: the rows are found first by a
// scan cursor of their own, then deleted through their bookmarks in one
// batch under the table lock (outside a transaction), which a failure
// cancels, so the table is then as it was. RowsAffected counts the deleted
// rows.
#pragma once

#include <memory>

#include "engine/components/statements/zor_sql_command.h"

namespace zor {

class TZORSQLSelect;

class TZORSQLDelete : public TZORSQLCommand {
 public:
  TZORSQLDelete(TZORLexer& lex, TZORSQLQueryContext& query);
  ~TZORSQLDelete() override;
  void Parse() override;
  void ExecSQL() override;

  std::unique_ptr<TZORLexer> FSelectLexer;
  std::unique_ptr<TZORSQLSelect> InternalSelecter;
};

// The table a parsed one-table SELECT reads, as a statement names it;
// 42402 (with `statement`) for anything but one table without grouping.
TZORSQLTableRef SingleTableOf(const TZORSQLSelect& select, std::string_view statement);

}  // namespace zor
