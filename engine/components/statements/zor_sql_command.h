// TZORSQLCommand: the base of every SQL statement, and what the statements
// need of the query component that runs them.
//
// A statement exists only in parsed form: it is made through NewCommand,
// which constructs it and runs its Parse at once, reading tokens from the
// processor's lexer (zor_sql_lexer.h). Parse errors raise EZORException
// with the site's code and leave nothing behind: a statement that failed to
// parse has changed no table. ExecSQL then runs the parsed statement once.
//
// Parsing works on one shared lexer. The statement keeps a copy of the
// current token in Token; the helpers below move the lexer and refresh the
// copy, and every check that a token of some kind must follow reports the
// offending token's text, line and column.
//
// The query is reached through TZORSQLQueryContext so that the statements
// do not depend on the data set that owns them; the query component
// implements it. Its database may be missing: a statement that needs it
// raises 42201 then instead of reaching through a null pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/sql/lexer/zor_sql_lexer.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORCursor;
class TZORDatabase;

// What a statement reads of the query that runs it.
class TZORSQLQueryContext {
 public:
  virtual ~TZORSQLQueryContext() = default;
  // The query's database component (not owned), or null when none is set.
  virtual TZORDatabase* Database() const = 0;
  virtual zet::AnsiString SessionName() const = 0;
  virtual zet::AnsiString DatabaseName() const = 0;
  // The query works on in-memory tables.
  virtual bool InMemory() const = 0;
};

// A table as a statement names it: [MEMORY] [databasefile.]name [[AS]
// alias] [PASSWORD password].
struct TZORSQLTableRef {
  zet::AnsiString DatabaseFileName;  // empty: the query's own database
  zet::AnsiString TableName;
  zet::AnsiString Alias;
  zet::AnsiString Password;
  bool InMemory = false;
};

class TZORSQLCommand {
 public:
  // Starts on the lexer's current token.
  TZORSQLCommand(TZORLexer& lex, TZORSQLQueryContext& query);
  virtual ~TZORSQLCommand() = default;
  TZORSQLCommand(const TZORSQLCommand&) = delete;
  TZORSQLCommand& operator=(const TZORSQLCommand&) = delete;

  virtual void Parse() = 0;
  virtual void ExecSQL() = 0;
  // The result of a query statement; null for all others.
  virtual TZORCursor* GetResultCursor() { return nullptr; }

  int32_t RowsAffected = 0;
  bool IntoMemory = false;

 protected:
  // Copies the lexer's current token into Token; false past the end.
  bool CurrentToken();
  // Moves on and copies the new current token; false past the end.
  bool NextToken();
  // Moves on; past the end raises `at_end` (30161 when none is given) at
  // the last token read; when `types` is not empty and the new token's
  // type is not in it, raises `error` with the token's text, line, column.
  void ExpectNextToken(TTokenTypes types, const ZORError& error);
  void ExpectNextToken(TTokenTypes types, const ZORError& error, const ZORError& at_end);
  // Raises `error` for Token: its text, line and column.
  [[noreturn]] void RaiseAtToken(const ZORError& error) const;
  // Raises `error` for an expected word: the word, then Token's text,
  // line and column ("Token '%s' expected, but '%s' found ...").
  [[noreturn]] void RaiseExpected(const ZORError& error, std::string_view expected) const;
  // Raises `error` with the line and column of Token only.
  [[noreturn]] void RaiseAtPosition(const ZORError& error) const;

  // The current token is the keyword `word`.
  bool IsWord(TReservedWord word) const { return IsReservedWord(Token, word); }
  // The token's text as a name: a parameter gives its value as text.
  static zet::AnsiString NameOf(const TToken& token);

  // Reads a table reference starting on the current token and leaves the
  // lexer on the first token after it.
  void ReadTableName(TZORSQLTableRef& ref);
  // Reads names separated by commas starting on the current token; leaves
  // the lexer on the first token after the list.
  void ReadFieldNameList(std::vector<zet::AnsiString>& names);

  // Reads a table's alias, when one follows, into ref.Alias.
  void CheckPseudonym(TZORSQLTableRef& ref);

  TZORLexer& LLex;
  TToken Token;
  TZORSQLQueryContext& LQuery;

 private:
  TToken last_read_;  // the last token actually read, for end-of-command errors
};

// Raises 20260 "End of SQL command expected, but '%s' found at line %d,
// column %d" for the lexer's current token, when the command has one left:
// every statement must use its command's tokens up to the end.
void RaiseIfTokensLeft(TZORLexer& lex);

// One level of the statement's nesting (TZORLexer::EnterNesting) for the
// guard's life: a statement, a query in parentheses, a table reference in
// parentheses. Past the bound the constructor raises 43200 "Query nested
// too deeply at line %d, column %d" at the lexer's current token, and no
// level is counted.
class TZORQueryNestingGuard {
 public:
  explicit TZORQueryNestingGuard(TZORLexer& lex);
  ~TZORQueryNestingGuard() { lex_.LeaveNesting(); }
  TZORQueryNestingGuard(const TZORQueryNestingGuard&) = delete;
  TZORQueryNestingGuard& operator=(const TZORQueryNestingGuard&) = delete;

 private:
  TZORLexer& lex_;
};

// Levels of the statement's nesting held until the scope ends, one for
// each link of a chain that builds a left-deep tree: a set operation of a
// query expression, a join or a comma of FROM. The tree is as deep as the
// chain is long, and what is read after a link (an ON or WHERE condition
// and its nested queries) runs at the bottom of it. Add raises as
// TZORQueryNestingGuard does. `holder` points at the levels for their
// life, so that the parser's helpers can add to them.
class TZORQueryNestingLevels {
 public:
  TZORQueryNestingLevels(TZORLexer& lex, TZORQueryNestingLevels*& holder) : lex_(lex), holder_(holder) {
    holder_ = this;
  }
  ~TZORQueryNestingLevels() {
    holder_ = nullptr;
    for (; count_ > 0; --count_) lex_.LeaveNesting();
  }
  TZORQueryNestingLevels(const TZORQueryNestingLevels&) = delete;
  TZORQueryNestingLevels& operator=(const TZORQueryNestingLevels&) = delete;
  void Add();

 private:
  TZORLexer& lex_;
  TZORQueryNestingLevels*& holder_;
  int32_t count_ = 0;
};

// Constructs a statement and parses it: statements exist only parsed. A
// statement is a level of the nesting of the one it is part of (a query
// in FROM or in an expression).
template <class T, class... Args>
std::unique_ptr<T> NewCommand(TZORLexer& lex, TZORSQLQueryContext& query, Args&&... args) {
  auto command = std::make_unique<T>(lex, query, std::forward<Args>(args)...);
  TZORQueryNestingGuard level(lex);
  command->Parse();
  return command;
}

// Token kinds used by the grammars; kAnyToken accepts every token.
inline constexpr TTokenTypes kAnyToken{tktNone};
inline constexpr TTokenTypes kNameTokens{tktString, tktQuotedString, tktBracketedString};
inline constexpr TTokenTypes kNameOrKeywordTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord};

}  // namespace zor
