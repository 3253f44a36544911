// TZORLocalSQLProcessor: runs the SQL text of a query as a script of
// statements.
//
// The whole text is tokenized once (parameters substituted from
// SQLParams); then each command is parsed into its statement only after the
// one before it has run, so that a script may create a table and use it in
// its next statement. RowsAffected sums the rows of all statements of the
// run. The run stops at the first error; what ran before it keeps its
// effects (there is no implicit transaction), and a statement that failed
// to parse has changed nothing.
//
// Every failure of a run reaches the caller as an EZORException. The
// statements work through data sets and database components, whose
// refusals are the data-set framework's exceptions; these are raised again
// with the framework's text as 43206 (a record write the cursor refused: a
// duplicate key, "Ruveduzu Engine Error # -8 ...", a locked record, -12;
// EZORRecordWriteError, with the cursor's code as a field) or 43207 (any
// other: "Field '%s' must have a value", "Database file '%s' does not
// exist"). A write refused because another connection holds the table is
// the statement's "Table is locked" (20223) instead, as for every change
// statement (zor_sql_dml_target.h). The framework's silent abort stays
// what it is.
//
// The first words of a command choose the statement (ParseStatement). When
// the last statement is a query, OpenQuery hands over its result cursor
// (a script whose last statement is a SELECT INTO, which makes a table and
// returns no rows, is refused by OpenQuery with 42204 before any of its
// statements runs) and ReadOnly tells whether the result may be edited: every query
// statement of the script is asked for a live result when RequestLive is
// set (zor_sql_live_result.h). The lexer stays on the last command, whose
// live result may run its subqueries again while it is shown.
//
// Only the last statement of a run survives it; the lexer and that
// statement are freed with the next run or the processor. When that was
// the script's only statement and an INSERT that can run again with new
// parameter values (TZORSQLInsert::CanRunAgain), the next run of the same
// text reads the parameters into the kept lexer and runs the kept
// statement, instead of tokenizing and parsing the text again: what a
// program that repeats one prepared INSERT per row pays for the text is
// paid once. Any failure of such a run drops what was kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/sql/expressions/zor_subquery.h"

namespace zor {

// Parses the lexer's current command into its statement, chosen by its
// first words; nothing is executed. A statement must use its command's
// tokens to the end: a token left over raises 20260 (RaiseIfTokensLeft).
std::unique_ptr<TZORSQLCommand> ParseStatement(TZORLexer& lex, TZORSQLQueryContext& query);

class TZORLocalSQLProcessor : public TZORSQLProcessor {
 public:
  // `query` (not owned) outlives the processor.
  explicit TZORLocalSQLProcessor(TZORSQLQueryContext& query) : query_(query) {}
  ~TZORLocalSQLProcessor() override;

  void PrepareStatement(std::string_view sql_text) override {
    sql_text_ = std::string(sql_text);
    runs_again_ = false;
  }
  std::unique_ptr<TZORCursor> OpenQuery() override;
  void ExecuteQuery() override;

  const std::string& SqlText() const { return sql_text_; }

 private:
  TZORSQLQueryContext& query_;
  std::string sql_text_;
  std::unique_ptr<TZORLexer> lex_;
  // Runs the queries nested in the statements' expressions.
  std::unique_ptr<TZORSubqueryRunner> subqueries_;
  std::unique_ptr<TZORSQLCommand> statement_;
  // statement_ is the text's only statement and can run again.
  bool runs_again_ = false;

  // Runs the kept statement with the current parameters; false when there
  // is none or it cannot take them (the text is then run anew).
  bool RunAgain();
  // A run of the script, for its result or not, its failures made the
  // engine's.
  std::unique_ptr<TZORCursor> Run(bool with_result);
  // The run, before its failures are made the engine's.
  std::unique_ptr<TZORCursor> RunScript(bool with_result);
  // Whether the last command of the script tokenized in lex_ is a SELECT
  // INTO: a query whose own INTO names a table.
  bool LastCommandMakesATable();
};

// Installs, over the SQL layer's services, a set that also makes the
// statement processor of a query component (NewSQLProcessor). EngineInit
// calls it after the SQL layer's installation; calling it again changes
// nothing. Raises 40024 when no SQL services are installed.
void InstallSQLProcessorServices();

}  // namespace zor
