/*
 * Turns the three transaction statements into calls on the query's database component. Each Parse
 * walks the tokens once and checks the keywords in order; ExecSQL then makes the matching call.
 * COMMIT carries one piece of state from the first step to the second, the flush flag. The
 * database is looked up when the statement runs, so parsing needs none.
 */
#include "engine/components/statements/zor_sql_transaction.h"

#include "engine/components/zor_database.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

// Raises when the query has no database, so the callers can use the reference without a check of
// their own.
TZORDatabase& DatabaseOf(TZORSQLQueryContext& query) {
  TZORDatabase* database = query.Database();
  if (database == nullptr) throw EZORException(err::kSqlQueryNoDatabase);
  return *database;
}

}  // namespace

void TZORSQLStartTransaction::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlStartTransactionBlank);
  if (!IsWord(rwSTART)) RaiseExpected(err::kSqlStartTransactionStart, "START");
  if (!NextToken()) RaiseAtPosition(err::kSqlStartTransactionEnd);
  if (!IsWord(rwTRANSACTION)) RaiseExpected(err::kSqlStartTransactionKeyword, "TRANSACTION");
  if (NextToken() && IsWord(rwWORK)) NextToken();  // a WORK after it changes nothing
}

void TZORSQLStartTransaction::ExecSQL() { DatabaseOf(LQuery).StartTransaction(); }

void TZORSQLCommit::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlCommitBlank);
  if (!IsWord(rwCOMMIT)) RaiseExpected(err::kSqlCommitKeyword, "COMMIT");
  while (NextToken())
    if (IsWord(rwFLUSH)) FFlush = true;
}

void TZORSQLCommit::ExecSQL() { DatabaseOf(LQuery).Commit(FFlush); }

void TZORSQLRollback::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlRollbackBlank);
  if (!IsWord(rwROLLBACK)) RaiseExpected(err::kSqlRollbackKeyword, "ROLLBACK");
  if (NextToken() && IsWord(rwWORK)) NextToken();  // a WORK after it changes nothing
}

void TZORSQLRollback::ExecSQL() { DatabaseOf(LQuery).Rollback(); }

}  // namespace zor
