/*
 * Deletes rows by letting a SELECT do the parsing and the searching. Parse rewrites the command's
 * tokens into a second lexer and parses a SELECT from it; ExecSQL takes the table and the search
 * condition from that SELECT, collects bookmarks of the matching rows, then deletes them in one
 * batch. Parse must have succeeded before ExecSQL, which uses InternalSelecter without a null
 * test.
 */
#include "engine/components/statements/zor_sql_dml_delete.h"

#include "engine/components/statements/zor_sql_dml_target.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"

namespace zor {

TZORSQLTableRef SingleTableOf(const TZORSQLSelect& select, std::string_view statement) {
  const bool aggregated = std::any_of(select.SelectList.begin(), select.SelectList.end(),
                                      [](const TZORSelectListItem& item) {
                                        return item.ValueExpr != nullptr && item.ValueExpr->IsAggregated();
                                      });
  // The size test comes first, so that FromTables[0] is not touched when the list is empty.
  if (select.FromTables.size() != 1 || select.FromTables[0]->TableType != attTable ||
      select.GroupByFields.ItemCount() > 0 || select.HavingCondition != nullptr || aggregated ||
      !select.IntoTable.empty())
    throw EZORException(err::kSqlDmlNotOneTable, {std::string(statement)});
  const TZORTableReference& from = *select.FromTables[0];
  TZORSQLTableRef ref;
  ref.DatabaseFileName = from.DatabaseName;
  ref.TableName = from.TableName;
  ref.Alias = from.Pseudonym;
  ref.Password = from.Password;
  ref.InMemory = from.InMemory;
  return ref;
}

TZORSQLDelete::TZORSQLDelete(TZORLexer& lex, TZORSQLQueryContext& query) : TZORSQLCommand(lex, query) {}

TZORSQLDelete::~TZORSQLDelete() = default;

void TZORSQLDelete::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlDeleteUnreadable, {0, 0});
  // DELETE FROM t WHERE c reads as SELECT * FROM t WHERE c.
  FSelectLexer = std::make_unique<TZORLexer>("", true, nullptr);
  FSelectLexer->SubqueryRunner = LLex.SubqueryRunner;
  FSelectLexer->AddCommand();
  TToken select;
  select.TokenType = tktReservedWord;
  select.ReservedWord = rwSELECT;
  select.Text = "SELECT";
  // The two made-up tokens take DELETE's position, so an error at either points into the user's
  // text.
  select.LineNum = Token.LineNum;
  select.ColumnNum = Token.ColumnNum;
  FSelectLexer->AddToken(select);
  TToken all = select;
  all.TokenType = tktString;
  all.ReservedWord = rwNone;
  all.Text = "*";
  FSelectLexer->AddToken(all);
  while (NextToken()) FSelectLexer->AddToken(Token);
  // Parsing has to start at the added SELECT. `DELETE FROM t` has by now become four tokens:
  // SELECT, *, FROM, t.
  FSelectLexer->SetCurrentTokenNo(0);
  // The SELECT keeps a reference to FSelectLexer, which is declared before it and so is destroyed
  // after it.
  InternalSelecter = NewCommand<TZORSQLSelect>(*FSelectLexer, LQuery);
  RaiseIfTokensLeft(*FSelectLexer);
  // Called for its checks alone; the result is dropped and built again in ExecSQL.
  SingleTableOf(*InternalSelecter, "DELETE");
}

void TZORSQLDelete::ExecSQL() {
  RowsAffected = 0;
  TZORSQLDMLTarget target(LQuery, SingleTableOf(*InternalSelecter, "DELETE"));
  TZORTable& table = target.Table();
  const bool locking = !target.InTransaction();
  if (locking) target.LockForChange(retry::kSqlChangeTableLock, true);
  try {
    // The rows are collected before the first delete, so deleting cannot disturb the scan that
    // finds them.
    const std::vector<zetdb::TBookmark> rows = target.FindRows(InternalSelecter->SearchCondition.get(), nullptr);
    target.RunBatch([&] {
      for (const zetdb::TBookmark& row : rows) {
        table.GotoBookmark(row);
        table.Delete();
        ++RowsAffected;
      }
    });
  } catch (...) {
    // The count may have grown before the failure, and the cancelled batch deleted nothing.
    RowsAffected = 0;
    target.Unlock();
    throw;
  }
  target.Unlock();
}

}  // namespace zor
