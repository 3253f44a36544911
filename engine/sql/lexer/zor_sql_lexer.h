// TZORLexer: an SQL script cut into commands and tokens, once, before
// anything is parsed.
//
// Every statement parser and the expression parser read tokens from one
// shared lexer through a position (current command, current token of that
// command). Internal statements that the engine builds for itself are fed
// token by token through AddCommand and AddToken instead of from text.
//
// Parameters are substituted while tokenizing: ":name" (also ":"name"",
// ":'name'", ":[name]") is looked up by name in the parameter list, and each
// "?" takes the next parameter by position (counted over the whole script,
// first one 0). The token keeps its own copy of the value, owned by the
// lexer, so later changes of the list never reach a parsed script. With
// substitution off (a column's DEFAULT text) such words stay plain words.
//
// Keywords come from the engine's one reserved-word list
// (engine/core/zor_reserved_words.h); a bracketed or back-quoted name is
// never a keyword.
//
// Positions: lines and columns count from 1. LF starts a new line at column
// 1, CR counts nothing, every other character (TAB too) one column; the
// same inside strings and comments.
//
// Errors (EZORException, all raised by the constructor, which then leaves
// nothing behind):
//   30062 "Invalid numeric symbol '%s' at line %d, column %d"
//   30358 "Value for parameter '%s' not found"
//   30059 "Missing symbol ')' at line %d, column %d"      (the last "(" left open)
//   30060 "Unexpected symbol ')' found at line %d, column %d" (the last ")")
//   30061 "Unterminated string at line %d, column %d"     (the opening quote)
// A "?" beyond the parameter list raises the list's 40021 "List index out of
// bounds (%d)".
//
// A lexer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text/zor_reserved_words.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORSubqueryRunner;

// The deepest one statement may nest: the levels of all the parsers that
// read it together (see TZORLexer::EnterNesting). Parsing, and everything
// that recurses over the parsed statement afterwards (building its
// operators, running its nested queries), goes about as deep, so the bound
// keeps all of it within the stack, also in the sanitizer build, whose
// frames are several times larger (there it takes about 6 MB of the 8 MB
// stack). A nested query takes three levels, so about 500 queries nest in
// one another; a chain of set operations or joins has up to 1,500 links.
inline constexpr int32_t kMaxStatementNesting = 1500;

enum TTokenType : uint8_t {
  tktNone,              // no token (past the end of a command)
  tktString,            // a word, operator or other unquoted run
  tktQuotedString,      // text in single or double quotes
  tktBracketedString,   // text in square brackets
  tktInt,               // a number without "." or exponent
  tktFloat,             // a number with "." or "E"
  tktReservedWord,
  tktParameter,
  tktLeftParenthesis,
  tktRightParenthesis,
  tktComma,
  tktDot,
};
inline constexpr int kTokenTypeCount = tktDot + 1;

// "tktNone" ... "tktDot".
std::string_view TokenTypeName(TTokenType type);

// A set of token types: what a parser accepts next.
class TTokenTypes {
 public:
  constexpr TTokenTypes() = default;
  constexpr TTokenTypes(std::initializer_list<TTokenType> types) {
    for (TTokenType t : types) bits_ = static_cast<uint16_t>(bits_ | (1u << t));
  }
  constexpr bool Contains(TTokenType type) const { return type < kTokenTypeCount && (bits_ >> type) & 1u; }

 private:
  uint16_t bits_ = 0;
};

// One token, copied by value. ParamValue points at the lexer's own copy of
// a parameter's value (tktParameter only) and lives as long as the lexer.
struct TToken {
  TTokenType TokenType = tktNone;
  TReservedWord ReservedWord = rwNone;  // the keyword of a tktReservedWord
  // Quoted and bracketed strings without their enclosing characters; a
  // parameter's name ("Param1" ... for "?").
  std::string Text;
  TZORVariant* ParamValue = nullptr;
  int32_t LineNum = 0;    // of the first character, from 1
  int32_t ColumnNum = 0;  // of the first character, from 1
  // A back-quoted name (a tktString): a word whatever its characters, never
  // a keyword or an operator.
  bool BackQuoted = false;
};

// True when the token is a keyword and either that keyword or, for rwNone,
// any keyword at all.
bool IsReservedWord(const TToken& token, TReservedWord word);
// True for the operator `text` ("+", "||", "<=" ...) as written: a
// tktString of that text that is not back-quoted.
bool IsSymbolToken(const TToken& token, std::string_view text);
// True for an operator of expressions as written ("+", "-", "*", "/", "||"
// or a comparison), whole and not back-quoted.
bool IsOperatorToken(const TToken& token);
// True for a name as written: a quoted or bracketed string, or any other
// tktString that is no operator (IsOperatorToken). Every word the lexer
// reads is one (`#nr`, `$x`, a back-quoted "-"); "||" or "=" is not.
bool IsNameToken(const TToken& token);

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t CurrentTokenNo = 0;
  int32_t NumTokens() const { return static_cast<int32_t>(Tokens.size()); }
};

class TZORLexer {
 public:
  // Tokenizes the whole script. `params` may be null (then any parameter is
  // an error unless no_params is set); it is read only here and not kept.
  TZORLexer(std::string_view sql, bool no_params, const TZORSQLParams* params);
  ~TZORLexer();
  TZORLexer(const TZORLexer&) = delete;
  TZORLexer& operator=(const TZORLexer&) = delete;

  const std::string& SQL() const { return sql_; }
  int32_t NumCommands() const { return static_cast<int32_t>(commands_.size()); }
  const TSQLCommand& Command(int32_t index) const { return commands_.at(static_cast<size_t>(index)); }
  // -1 until the first GetNextCommand.
  int32_t CurrentCommandNo() const { return current_command_; }

  // Moves to the next command; true while there is one.
  bool GetNextCommand();
  // The current token of the current command; past the end (or without a
  // current command) the token's type is tktNone and the answer false.
  bool GetCurrentToken(TToken& token) const;
  // The token after the current one, without moving; tktNone with an empty
  // text and false when there is none.
  bool LookNextToken(TToken& token) const;
  // LookNextToken, then one step forward (also past the end).
  bool GetNextToken(TToken& token);
  // The steps GetNextToken has taken over the lexer's life: the tokens the
  // parsers read, each as often as it was read (again after a backtrack).
  int64_t TokenSteps() const { return token_steps_; }
  int32_t GetCurrentTokenNo() const;
  // Moves to token `token_no` and reads it like GetCurrentToken.
  bool SetCurrentTokenNo(int32_t token_no, TToken& token);
  // Moves to token `token_no`; true when it is a token of the command.
  bool SetCurrentTokenNo(int32_t token_no);
  // Steps forward until the current token's type is in `types`; false when
  // the command ends first.
  bool GetNextSpecifiedToken(TToken& token, TTokenTypes types);

  // Reads every parameter's value again from `params`, as tokenizing read
  // it (by its name, or by the position of its "?"), into the token's own
  // copy: the same text runs again with other values without being
  // tokenized again. Raises as tokenizing does (30358, or the list's own
  // error for a "?" beyond it); tokens added by AddToken are not read.
  void RebindParameters(const TZORSQLParams* params);

  // Appends an empty command and makes it current.
  void AddCommand();
  // Appends a copy of `token` to the current command (a parameter value is
  // copied too, so the lexer owns it) and makes it the current token.
  void AddToken(const TToken& token);

  // The statement layer's runner of nested queries (zor_subquery.h), not
  // owned; null where the lexer reads no statement (a filter, a DEFAULT
  // text): expressions read from it then have no subqueries.
  TZORSubqueryRunner* SubqueryRunner = nullptr;

  // --- Nesting ---------------------------------------------------------------
  // Every parser that reads this lexer (a statement's, an expression's, a
  // nested query's) counts here the levels it is inside, so that one bound
  // holds for a whole statement however its levels are split among
  // parsers, each of which starts again from nothing. EnterNesting counts a
  // level, or answers false and counts nothing when kMaxStatementNesting
  // levels are open; each level counted is left once (LeaveNesting).
  bool EnterNesting();
  void LeaveNesting();
  int32_t Nesting() const { return nesting_; }

  // --- Nested queries ----------------------------------------------------------
  // What the runner of nested queries learnt about the query that starts at
  // token `token_no` of the current command, kept for as long as the
  // lexer: where the query ends once it parsed (EndTokenNo, -1 before), and
  // whether it binds on its own, without an outer row (SelfContained: -1
  // not asked yet, 0 no, 1 yes). Parsing depends on the tokens alone, and
  // they do not change (a token added to the command forgets its notes), so
  // a statement parsed again steps over its nested queries instead of
  // parsing them again.
  struct TNestedQueryNote {
    int32_t EndTokenNo = -1;
    int8_t SelfContained = -1;
  };
  TNestedQueryNote& NestedQueryNote(int32_t token_no);

  // Tokens `first` .. `end` - 1 of the current command as text for a
  // message that names an expression: words and operators as read, text in
  // quotes, blanks between tokens but not inside parentheses or before a
  // function's "(", and at most kMessageTextLength characters (a longer
  // text ends in "...").
  std::string TokensText(int32_t first, int32_t end) const;
  static constexpr size_t kMessageTextLength = 60;

  // A dump for debugging: the commands and their tokens' texts and, with
  // `details`, each token's type, keyword, line and column. The first flag
  // changes nothing.
  std::string Test(bool all, bool details) const;

 private:
  class Tokenizer;
  TSQLCommand* Current();
  const TSQLCommand* Current() const;
  TZORVariant* KeepValue(const TZORVariant& value);

  // Where a parameter token's value came from: the parameter of that name,
  // or, with a position of 0 or more, the one at the position of its "?".
  struct Binding {
    TZORVariant* value;  // the token's own copy
    std::string name;
    int32_t position;
  };
  // The value bound to `binding` from `params`; raises as tokenizing does.
  static const TZORVariant& BoundValue(const Binding& binding, const TZORSQLParams* params);

  std::string sql_;
  std::vector<TSQLCommand> commands_;
  int32_t current_command_ = -1;
  std::vector<std::unique_ptr<TZORVariant>> param_values_;
  std::vector<Binding> bindings_;
  int64_t token_steps_ = 0;
  int32_t nesting_ = 0;  // 0 .. kMaxStatementNesting
  std::map<std::pair<int32_t, int32_t>, TNestedQueryNote> nested_query_notes_;  // by command and token
};

}  // namespace zor
