/*
 * Moves a shared lexer for the statement parsers and turns unexpected tokens into errors that
 * carry a position. The parsers look at Token, a copy that goes stale when something else moves
 * the lexer, so CurrentToken has to refresh it after a nested parse. Table references and name
 * lists start on the current token and end on the first one after them, which lets such reads
 * follow each other. The nesting helpers count their levels in the lexer itself, so statements
 * parsed from one lexer add to the same depth.
 */
#include "engine/components/statements/zor_sql_command.h"

#include "engine/core/base/zor_except.h"

namespace zor {

TZORSQLCommand::TZORSQLCommand(TZORLexer& lex, TZORSQLQueryContext& query) : LLex(lex), LQuery(query) {
  CurrentToken();
}

bool TZORSQLCommand::CurrentToken() {
  const bool found = LLex.GetCurrentToken(Token);
  // A failed read leaves last_read_ alone, because NextToken falls back on it for a position.
  if (found) last_read_ = Token;
  return found;
}

bool TZORSQLCommand::NextToken() {
  const bool found = LLex.GetNextToken(Token);
  if (found) {
    last_read_ = Token;
  } else {
    // Past the end the token keeps the position of the last one read, so
    // an error there points at where the command stopped.
    Token.LineNum = last_read_.LineNum;
    Token.ColumnNum = last_read_.ColumnNum;
  }
  return found;
}

void TZORSQLCommand::ExpectNextToken(TTokenTypes types, const ZORError& error) {
  ExpectNextToken(types, error, err::kSqlCommandUnexpectedEnd);
}

void TZORSQLCommand::ExpectNextToken(TTokenTypes types, const ZORError& error, const ZORError& at_end) {
  // NextToken has already put the last read position into Token, so at_end is reported where the
  // command broke off.
  if (!NextToken()) RaiseAtPosition(at_end);
  if (!types.Contains(Token.TokenType) && !(types.Contains(tktNone))) {
    // An empty set accepts every token; TTokenTypes has no emptiness test,
    // so callers pass {tktNone} for "any".
    RaiseAtToken(error);
  }
}

void TZORSQLCommand::RaiseAtToken(const ZORError& error) const {
  throw EZORException(error, {Token.Text, Token.LineNum, Token.ColumnNum});
}

void TZORSQLCommand::RaiseExpected(const ZORError& error, std::string_view expected) const {
  throw EZORException(error, {std::string(expected), Token.Text, Token.LineNum, Token.ColumnNum});
}

void TZORSQLCommand::RaiseAtPosition(const ZORError& error) const {
  throw EZORException(error, {Token.LineNum, Token.ColumnNum});
}

zet::AnsiString TZORSQLCommand::NameOf(const TToken& token) {
  // A parameter without a value, or with NULL, gives an empty name here and no error.
  if (token.TokenType == tktParameter)
    return token.ParamValue == nullptr || token.ParamValue->IsNull() ? zet::AnsiString()
                                                                     : token.ParamValue->AsAnsiString();
  return token.Text;
}

namespace {

// Counts a level of the lexer's nesting, or raises 43200 at the current
// token (past the end, at the last one) counting nothing.
void EnterQueryNesting(TZORLexer& lex) {
  if (lex.EnterNesting()) return;
  TToken at;
  if (!lex.GetCurrentToken(at)) {
    const int32_t command = lex.CurrentCommandNo();
    // Calling back() on an empty list is undefined, hence the range and count tests; when they
    // fail, the error carries the position of a default token.
    if (command >= 0 && command < lex.NumCommands() && lex.Command(command).NumTokens() > 0)
      at = lex.Command(command).Tokens.back();
  }
  throw EZORException(err::kSqlQueryNestedTooDeeply, {at.LineNum, at.ColumnNum});
}

}  // namespace

// If this raises, the destructor does not run, so LeaveNesting is not called for a level that was
// not counted.
TZORQueryNestingGuard::TZORQueryNestingGuard(TZORLexer& lex) : lex_(lex) { EnterQueryNesting(lex_); }

void TZORQueryNestingLevels::Add() {
  EnterQueryNesting(lex_);
  // Raised after the level is entered, so the destructor gives back just the levels that were
  // really taken.
  ++count_;
}

void RaiseIfTokensLeft(TZORLexer& lex) {
  TToken left;
  if (lex.GetCurrentToken(left))
    throw EZORException(err::kSqlEndOfCommandExpected, {left.Text, left.LineNum, left.ColumnNum});
}

namespace {
constexpr TTokenTypes kTableNameTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                       tktParameter};
}  // namespace

void TZORSQLCommand::ReadTableName(TZORSQLTableRef& ref) {
  ref = {};
  if (!CurrentToken() || !kTableNameTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlTableNameExpected);
  if (IsWord(rwMEMORY)) {
    ref.InMemory = true;
    IntoMemory = true;
    if (!NextToken() || !kTableNameTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlTableNameAfterMemoryExpected);
  }
  ref.TableName = NameOf(Token);
  NextToken();
  if (Token.TokenType == tktDot) {
    // The dot is what shows that the first name was a database file: `db.t` first puts db into
    // TableName, then moves it here and reads t.
    ref.DatabaseFileName = ref.TableName;
    if (!NextToken() || !kTableNameTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlTableNameExpected);
    ref.TableName = NameOf(Token);
    NextToken();
  }
  // The alias comes before PASSWORD. In `t PASSWORD 'x'` no alias is read, since a bare keyword is
  // not among the kinds CheckPseudonym takes.
  CheckPseudonym(ref);
  if (IsWord(rwPASSWORD)) {
    if (!NextToken() || (Token.TokenType != tktQuotedString && Token.TokenType != tktParameter))
      RaiseAtToken(err::kSqlTablePasswordExpected);
    ref.Password = NameOf(Token);
    NextToken();
  }
}

void TZORSQLCommand::CheckPseudonym(TZORSQLTableRef& ref) {
  if (Token.TokenType == tktNone) return;
  // An operator is no name: `FROM t - WHERE ...` is refused after the table.
  const auto is_name = [this](TTokenTypes types) {
    return types.Contains(Token.TokenType) && (Token.TokenType != tktString || IsNameToken(Token));
  };
  if (IsWord(rwAS)) {
    if (!NextToken() || !is_name({tktString, tktQuotedString, tktBracketedString, tktParameter}))
      RaiseAtToken(err::kSqlTablePseudonymExpected);
  } else if (!is_name({tktString, tktBracketedString, tktParameter})) {
    // Without AS a quoted string is no alias. The token stays current, for the caller to judge.
    return;
  }
  ref.Alias = NameOf(Token);
  NextToken();
}

void TZORSQLCommand::ReadFieldNameList(std::vector<zet::AnsiString>& names) {
  CurrentToken();
  if (!kNameTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlFieldNameListNameExpected);
  for (;;) {
    // Names are appended, so entries already in the vector stay. Text will do because kNameTokens
    // leaves parameters out.
    names.push_back(Token.Text);
    NextToken();
    if (Token.TokenType != tktComma) return;
    if (!NextToken() || !kNameTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlFieldNameListUnexpectedToken);
  }
}

}  // namespace zor
