#include "engine/components/statements/zor_sql_processor.h"

#include <vector>

#include "engine/components/statements/zor_ddl_alter.h"
#include "engine/components/statements/zor_ddl_index.h"
#include "engine/components/statements/zor_ddl_table.h"
#include "engine/components/statements/zor_sql_dml_delete.h"
#include "engine/components/statements/zor_sql_dml_insert.h"
#include "engine/components/statements/zor_sql_dml_update.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_subquery_runner.h"
#include "engine/components/statements/zor_sql_transaction.h"
#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_query.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/db_error.h"
#include "engine/core/cursor/zor_cursor.h"

namespace zor {

namespace {

// The SQL layer's services, with the processor of a query added.
class TZORProcessorServices : public TZORSQLServices {
 public:
  std::unique_ptr<TZORExpression> NewExpression() override { return base->NewExpression(); }
  bool IsDefaultValueExpression(const TZORVariant& value) override { return base->IsDefaultValueExpression(value); }
  std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery& query) override {
    return std::make_unique<TZORLocalSQLProcessor>(query.SQLContext());
  }

  TZORSQLServices* base = nullptr;  // not owned
};

}  // namespace

void InstallSQLProcessorServices() {
  static TZORProcessorServices services;
  TZORSQLServices& installed = SQLServices();
  if (&installed == &services) return;
  services.base = &installed;
  InstallSQLServices(&services);
}

TZORLocalSQLProcessor::~TZORLocalSQLProcessor() = default;

void TZORLocalSQLProcessor::ExecuteQuery() { Run(false); }

std::unique_ptr<TZORCursor> TZORLocalSQLProcessor::OpenQuery() { return Run(true); }

bool TZORLocalSQLProcessor::RunAgain() {
  auto* insert = dynamic_cast<TZORSQLInsert*>(statement_.get());
  if (!runs_again_ || insert == nullptr || lex_ == nullptr) return false;
  runs_again_ = false;  // until this run has succeeded
  lex_->RebindParameters(&SQLParams);
  if (!insert->CanRunAgain()) return false;
  insert->ExecSQL();
  RowsAffected += insert->RowsAffected;
  runs_again_ = true;
  return true;
}

std::unique_ptr<TZORCursor> TZORLocalSQLProcessor::Run(bool with_result) {
  // The statements work through data sets and database components, whose
  // refusals are the data-set framework's exceptions (a record write's
  // engine error, a field that must have a value, a database file that does
  // not exist): the caller of a statement gets the engine's exception, with
  // the text the framework gave, less the code that text ended in (a
  // refused key's 30319): the message names one code, the exception's.
  try {
    return RunScript(with_result);
  } catch (const EZOREngineError& e) {
    throw EZORRecordWriteError(e);
  } catch (const zetdb::EAbort&) {
    throw;  // the silent stop of an event handler stays silent
  } catch (const zetdb::Exception& e) {
    throw EZORException(err::kSqlComponentFailed, {std::string(WithoutNativeErrorEnding(e.what()))});
  }
}

bool TZORLocalSQLProcessor::LastCommandMakesATable() {
  // Told by the tokens, not by a parse: a query may parse only at its turn
  // (LASTAUTOINC opens a table an earlier statement makes). A query's own
  // INTO stands within the "(" before its first SELECT and no other; one
  // in a nested query is refused when the query is parsed.
  const std::vector<TToken>& tokens = lex_->Command(lex_->NumCommands() - 1).Tokens;
  size_t opened = 0;
  while (opened < tokens.size() && tokens[opened].TokenType == tktLeftParenthesis) ++opened;
  if (opened == tokens.size() || !IsReservedWord(tokens[opened], rwSELECT)) return false;
  size_t depth = opened;
  for (size_t i = opened; i < tokens.size(); ++i) {
    if (tokens[i].TokenType == tktLeftParenthesis) {
      ++depth;
    } else if (tokens[i].TokenType == tktRightParenthesis) {
      if (depth == 0) return false;
      --depth;
    } else if (depth == opened && IsReservedWord(tokens[i], rwINTO)) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<TZORCursor> TZORLocalSQLProcessor::RunScript(bool with_result) {
  RowsAffected = 0;
  if (RunAgain()) return nullptr;
  runs_again_ = false;
  statement_.reset();
  lex_.reset();
  lex_ = std::make_unique<TZORLexer>(sql_text_, false, &SQLParams);
  if (subqueries_ == nullptr) subqueries_ = std::make_unique<TZORSQLSubqueryRunner>(query_);
  lex_->SubqueryRunner = subqueries_.get();
  if (lex_->NumCommands() == 0) throw EZORException(err::kSqlProcessorBlankScript);
  // A script whose last statement makes a table (SELECT INTO) has no rows
  // to open: refused before any of its statements runs, so nothing is
  // made or changed by a call that fails.
  if (with_result && LastCommandMakesATable()) throw EZORException(err::kQueryNoResultSet);
  // The lexer stays on the last command after the run: a live result's
  // filter runs that command's subqueries again whenever it reads rows.
  for (int32_t i = 0; i < lex_->NumCommands(); ++i) {
    lex_->GetNextCommand();
    statement_.reset();
    statement_ = ParseStatement(*lex_, query_);
    if (auto* query = dynamic_cast<TZORSQLCursorCommand*>(statement_.get())) query->RequestLive = RequestLive;
    statement_->ExecSQL();
    RowsAffected += statement_->RowsAffected;
  }
  if (auto* insert = dynamic_cast<TZORSQLInsert*>(statement_.get()))
    runs_again_ = lex_->NumCommands() == 1 && insert->CanRunAgain();
  // The last statement's result, when it is a query, is the script's.
  if (auto* query = dynamic_cast<TZORSQLCursorCommand*>(statement_.get())) {
    std::unique_ptr<TZORCursor> cursor = query->TakeResultCursor();
    if (cursor != nullptr) ReadOnly = cursor->ReadOnly;
    return cursor;
  }
  return nullptr;
}

namespace {

// The statement the command's first words choose, parsed.
std::unique_ptr<TZORSQLCommand> ParseByFirstWords(TZORLexer& lex, TZORSQLQueryContext& query) {
  TToken first;
  if (!lex.GetCurrentToken(first)) throw EZORException(err::kSqlProcessorBlankCommand);
  if (first.TokenType == tktLeftParenthesis) return NewCommand<TZORSQLUnion>(lex, query);
  if (first.TokenType != tktReservedWord) {
    throw EZORException(err::kSqlDispatchNotKeyword, {first.Text, first.LineNum, first.ColumnNum});
  }
  // The word after CREATE, DROP, ALTER or RENAME; the lexer moves onto it.
  const auto object_word = [&](const ZORError& at_end, const ZORError& not_keyword) {
    TToken word;
    if (!lex.GetNextToken(word)) throw EZORException(at_end, {first.LineNum, first.ColumnNum});
    if (word.TokenType != tktReservedWord)
      throw EZORException(not_keyword, {word.Text, word.LineNum, word.ColumnNum});
    return word;
  };
  const auto unknown_object = [](const ZORError& error, const TToken& word) {
    return EZORException(error, {word.Text, word.LineNum, word.ColumnNum});
  };
  switch (first.ReservedWord) {
    case rwSELECT:
      return NewCommand<TZORSQLUnion>(lex, query);
    case rwINSERT:
      return NewCommand<TZORSQLInsert>(lex, query);
    case rwUPDATE:
      return NewCommand<TZORSQLUpdate>(lex, query);
    case rwDELETE:
      return NewCommand<TZORSQLDelete>(lex, query);
    case rwCREATE: {
      const TToken word = object_word(err::kSqlDispatchCreateEnd, err::kSqlDispatchCreateObjectType);
      if (word.ReservedWord == rwTABLE) return NewCommand<TZORDDLCreateTable>(lex, query);
      if (word.ReservedWord == rwUNIQUE || word.ReservedWord == rwINDEX)
        return NewCommand<TZORDDLCreateIndex>(lex, query);
      throw unknown_object(err::kSqlDispatchCreateObjectType, word);
    }
    case rwDROP: {
      const TToken word = object_word(err::kSqlDispatchDropEnd, err::kSqlDispatchDropObjectType);
      if (word.ReservedWord == rwTABLE) return NewCommand<TZORDDLDropTable>(lex, query);
      if (word.ReservedWord == rwINDEX) return NewCommand<TZORDDLDropIndex>(lex, query);
      throw unknown_object(err::kSqlDispatchDropObjectType, word);
    }
    case rwALTER: {
      const TToken word = object_word(err::kSqlDispatchAlterEnd, err::kSqlDispatchAlterObjectType);
      if (word.ReservedWord == rwTABLE) return NewCommand<TZORDDLAlterTable>(lex, query);
      throw unknown_object(err::kSqlDispatchAlterObjectType, word);
    }
    case rwRENAME: {
      TToken word;
      if (!lex.LookNextToken(word))
        throw EZORException(err::kSqlDispatchRenameEnd, {first.LineNum, first.ColumnNum});
      // The statement starts on the word before the table: TABLE, or RENAME.
      if (IsReservedWord(word, rwTABLE)) lex.GetNextToken(word);
      return NewCommand<TZORDDLRenameTable>(lex, query);
    }
    case rwTRUNCATE:
      return NewCommand<TZORDDLTruncateTable>(lex, query);
    case rwSTART:
      return NewCommand<TZORSQLStartTransaction>(lex, query);
    case rwCOMMIT:
      return NewCommand<TZORSQLCommit>(lex, query);
    case rwROLLBACK:
      return NewCommand<TZORSQLRollback>(lex, query);
    default:
      throw EZORException(err::kSqlDispatchUnknownKeyword, {first.Text, first.LineNum, first.ColumnNum});
  }
}

}  // namespace

std::unique_ptr<TZORSQLCommand> ParseStatement(TZORLexer& lex, TZORSQLQueryContext& query) {
  std::unique_ptr<TZORSQLCommand> statement = ParseByFirstWords(lex, query);
  RaiseIfTokensLeft(lex);
  return statement;
}

}  // namespace zor
