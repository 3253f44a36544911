/*
 * Parses and runs one UPDATE. Parse collects the columns with either one expression each or a
 * single row subquery, then rebuilds the table reference and the WHERE as the tokens of an
 * internal SELECT. That SELECT is parsed but not run here: ExecSQL borrows its SearchCondition to
 * find rows, so Parse must have succeeded first. ExecSQL works in rounds that first gather
 * bookmarks and new values and then write them. Column k has the same index in FieldNames,
 * FieldValues and field_nos, and row r the same in rows and new_values.
 */
#include "engine/components/statements/zor_sql_dml_update.h"

#include "engine/components/statements/zor_sql_dml_delete.h"
#include "engine/components/statements/zor_sql_dml_target.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/case_map.h"

namespace zor {

namespace {

// Reserved words are let through because MEMORY, itself one, may stand before the table name.
constexpr TTokenTypes kTableTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};

// The built token borrows the position of a real one, so an error on it can still point into the
// user's statement.
TToken Keyword(TReservedWord word, const TToken& at) {
  TToken token;
  token.TokenType = tktReservedWord;
  token.ReservedWord = word;
  token.Text = std::string(ReservedWordText(word));
  token.LineNum = at.LineNum;
  token.ColumnNum = at.ColumnNum;
  return token;
}

TToken Word(TTokenType type, std::string text, const TToken& at) {
  TToken token;
  token.TokenType = type;
  token.Text = std::move(text);
  token.LineNum = at.LineNum;
  token.ColumnNum = at.ColumnNum;
  return token;
}

}  // namespace

TZORSQLUpdate::TZORSQLUpdate(TZORLexer& lex, TZORSQLQueryContext& query) : TZORSQLCommand(lex, query) {}

TZORSQLUpdate::~TZORSQLUpdate() = default;

// The first word is dropped only when a dot follows and it equals the table's name, ignoring case.
// For table Orders, orders.Qty gives Qty. After any other prefix the token stays on the dot, which
// the callers' checks for "=", "," or ")" refuse.
zet::AnsiString TZORSQLUpdate::ReadColumn() {
  zet::AnsiString column = Token.Text;
  NextToken();
  if (Token.TokenType == tktDot && zet::AnsiUpperCase(column) == zet::AnsiUpperCase(Table.TableName)) {
    NextToken();
    column = Token.Text;
    NextToken();
  }
  return column;
}

void TZORSQLUpdate::Parse() {
  if (!CurrentToken()) throw EZORException(err::kSqlUpdateBlank);
  if (!NextToken() || !kTableTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlUpdateTableNameExpected);
  ReadTableName(Table);
  if (!IsWord(rwSET)) RaiseExpected(err::kSqlUpdateSetExpected, "SET");
  NextToken();
  if (Token.TokenType == tktLeftParenthesis) {
    // The row form: (columns) = (row subquery).
    do {
      // Steps over the opening parenthesis on the first pass and over a comma on later ones.
      NextToken();
      FieldNames.push_back(ReadColumn());
    } while (Token.TokenType == tktComma);
    if (Token.TokenType != tktRightParenthesis) RaiseExpected(err::kSqlUpdateRowRightParen, ")");
    NextToken();
    if (!IsSymbolToken(Token, "=")) RaiseExpected(err::kSqlUpdateRowEquals, "=");
    NextToken();
    IsFieldValuesSubquery = true;
    FieldValuesSubqueryExpr = std::make_unique<TZORSQLExpression>();
    FieldValuesSubqueryExpr->ParseForRowSubqueryExpression(LLex);
    if (FieldValuesSubqueryExpr->IsEmpty()) {
      CurrentToken();
      RaiseExpected(err::kSqlUpdateRowEquals, "(SELECT");
    }
    // The expression advanced LLex itself, so Token is refreshed before BuildInternalSelect takes
    // its position from it.
    CurrentToken();
  } else {
    for (;;) {
      const zet::AnsiString column = ReadColumn();
      if (!IsSymbolToken(Token, "=")) RaiseExpected(err::kSqlUpdateEqualsExpected, "=");
      NextToken();
      auto value = std::make_unique<TZORSQLExpression>();
      value->ParseForValueExpression(LLex);
      if (value->IsEmpty()) {
        CurrentToken();
        throw EZORException(err::kSqlUpdateValueExpected, {column, Token.Text, Token.LineNum, Token.ColumnNum});
      }
      // Name and value are added together, only once the value has parsed, which keeps both lists
      // aligned.
      FieldNames.push_back(column);
      FieldValues.push_back(std::move(value));
      if (!CurrentToken() || IsWord(rwWHERE)) break;
      if (Token.TokenType != tktComma) RaiseExpected(err::kSqlUpdateCommaExpected, ",");
      if (!NextToken()) RaiseAtPosition(err::kSqlUpdateEndAfterComma);
    }
  }
  BuildInternalSelect();
}

// For example, UPDATE Orders o SET Qty = 1 WHERE Id = 5 becomes SELECT * FROM [Orders] [o] WHERE
// Id = 5.
void TZORSQLUpdate::BuildInternalSelect() {
  // SELECT * FROM [MEMORY] ["file" .] table [alias] [PASSWORD 'pw'] and the
  // command's tokens from WHERE to its end.
  const TToken at = Token;
  FSelectLexer = std::make_unique<TZORLexer>("", true, nullptr);
  // Subqueries inside the WHERE need the same runner as the statement's own lexer.
  FSelectLexer->SubqueryRunner = LLex.SubqueryRunner;
  FSelectLexer->AddCommand();
  FSelectLexer->AddToken(Keyword(rwSELECT, at));
  FSelectLexer->AddToken(Word(tktString, "*", at));
  FSelectLexer->AddToken(Keyword(rwFROM, at));
  if (Table.InMemory) FSelectLexer->AddToken(Keyword(rwMEMORY, at));
  if (!Table.DatabaseFileName.empty()) {
    FSelectLexer->AddToken(Word(tktQuotedString, Table.DatabaseFileName, at));
    FSelectLexer->AddToken(Word(tktDot, ".", at));
  }
  FSelectLexer->AddToken(Word(tktBracketedString, Table.TableName, at));
  if (!Table.Alias.empty()) FSelectLexer->AddToken(Word(tktBracketedString, Table.Alias, at));
  if (!Table.Password.empty()) {
    FSelectLexer->AddToken(Keyword(rwPASSWORD, at));
    FSelectLexer->AddToken(Word(tktQuotedString, Table.Password, at));
  }
  if (CurrentToken() && IsWord(rwWHERE)) {
    do {
      FSelectLexer->AddToken(Token);
    } while (NextToken());
  }
  FSelectLexer->SetCurrentTokenNo(0);
  InternalSelecter = NewCommand<TZORSQLSelect>(*FSelectLexer, LQuery);
  RaiseIfTokensLeft(*FSelectLexer);
  SingleTableOf(*InternalSelecter, "UPDATE");
}

void TZORSQLUpdate::ExecSQL() {
  RowsAffected = 0;
  TZORSQLDMLTarget target(LQuery, Table);
  std::vector<int32_t> field_nos;
  // Resolved before any lock or round, so an unknown column fails at once instead of being
  // retried.
  for (const zet::AnsiString& name : FieldNames) field_nos.push_back(target.FieldNo(name));
  TZORSQLExpression* where = InternalSelecter->SearchCondition.get();
  TZORTable& table = target.Table();

  const auto round = [&] {
    // The new values of every row, computed from the rows as they are.
    std::vector<std::vector<TZORVariant>> new_values;
    std::vector<zetdb::TBookmark> rows;
    {
      bool bound = false;
      rows = target.FindRows(where, [&](TZORLocalCursor& scan) {
        // Each round scans with a new cursor, so the expressions are bound again on its first row;
        // later rows only change the record buffer.
        if (!bound) {
          for (auto& value : FieldValues) value->AssignCursor(&scan, nullptr, nullptr);
          if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignCursor(&scan, nullptr, nullptr);
          bound = true;
        }
        std::vector<TZORVariant>& values = new_values.emplace_back(field_nos.size());
        if (IsFieldValuesSubquery) {
          FieldValuesSubqueryExpr->AssignCursorBuffer(scan.CurrentRecordBuffer, false);
          // The subquery may depend on the current row, so results from the previous row must not
          // carry over.
          FieldValuesSubqueryExpr->ResetSubqueryFieldValues();
          for (size_t k = 0; k < field_nos.size(); ++k) {
            // A column beyond the subquery's columns has no value at all.
            TZORVariant* value = FieldValuesSubqueryExpr->GetSubqueryFieldValue(static_cast<int32_t>(k));
            if (value == nullptr) throw EZORException(err::kSqlSetFieldValueNil);
            values[k].Assign(*value);
          }
          return;
        }
        for (size_t k = 0; k < field_nos.size(); ++k) {
          FieldValues[k]->AssignCursorBuffer(scan.CurrentRecordBuffer, false);
          values[k].Assign(*FieldValues[k]->GetValue(true));
        }
      });
    }
    RowsAffected = 0;
    // Writing starts only after all values are known. With SET a = b, b = a and a row a=1, b=2,
    // new_values holds {2, 1}; evaluating while writing would give b the new a, 2.
    target.RunBatch([&] {
      for (size_t r = 0; r < rows.size(); ++r) {
        table.GotoBookmark(rows[r]);
        table.Edit();
        for (size_t k = 0; k < field_nos.size(); ++k) table.SetFieldValue(new_values[r][k], field_nos[k], false);
        table.Post();
        ++RowsAffected;
      }
    });
  };

  if (target.InTransaction()) {
    round();
    return;
  }
  // LockForChange stands outside the try, so a refused table lock ends the statement without
  // another round. Any exception from a round leads to a retry until attempt reaches 15, which
  // rethrows; that makes at most 14 pauses, 1.4 seconds in total.
  for (int32_t attempt = 1;; ++attempt) {
    target.LockForChange(retry::kSqlChangeTableLock, true);
    try {
      round();
      target.Unlock();
      return;
    } catch (...) {
      // Unlocking comes before the pause so that other connections can use the table meanwhile.
      // The next round therefore has to find the rows and compute the values afresh.
      target.Unlock();
      RowsAffected = 0;
      if (attempt >= retry::kSqlUpdateRounds.TryCount) throw;
    }
    target.Pause(retry::kSqlUpdateRounds.DelayMs);
  }
}

}  // namespace zor
