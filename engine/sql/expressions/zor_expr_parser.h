// TZORExprParser: the grammar of the engine's expressions, read by
// recursive descent from the SQL lexer's tokens.
//
// Alternatives are tried in a fixed order from a saved token position; one
// that does not match restores the position and lets the next one try.
// Memos keep that polynomial where it would otherwise be exponential in the
// nesting depth: a value expression or date-time arithmetic that failed at
// a position fails there again at once, and a value primary that gave a
// constant (a string in parentheses, which the numeric alternative rejects
// and the string alternatives take) gives a copy of it again without being
// parsed again. A value primary that the numeric alternative read alone
// before "||" (or before a "+" that no number follows) is held for the
// string alternative, which starts with the same primary, so
// "((s || 'a') || 'a')" reads each level once, not twice. A parenthesis is
// read again as a date-time arithmetic only when a token within it could
// start a date-time primary, and no text read past its ")" makes the
// parenthesis alone too short a value. A date-time primary (TODATE(...), a
// clock value) is read once for the date-time arithmetic, the string
// expression and the value expression that all start with it, so
// TODATE(TOSTRING(...)) nested n deep reads each token a bounded number of
// times, not 2^n. A predicate parses its left operand once and then looks
// at the operator that follows.
//
// Trees stay shallow whatever the length of the text: AND, OR, "+" and
// "||" chains become one node holding every operand, and nesting
// (parentheses, every function's arguments, CASE, and each "*" or "/" of a
// term, which nest left to right) is bounded: a condition nested deeper than
// kMaxExprNesting raises 40204 "Expression nested too deeply at line %d,
// column %d". Each level also counts in the lexer's nesting of the whole
// statement (TZORLexer::EnterNesting), which the parsers of its nested
// queries share: past kMaxStatementNesting levels in all the same error.
// So parsing, binding, evaluating and freeing a tree, which recurse over
// its depth, never put the stack at risk.
//
// Errors are EZORException with the parser's codes; messages name the
// offending token and end with "at line %d, column %d" (the current token;
// past the end of the command, the last token's position and an empty
// text). Column references bind to the parser's record source as they are
// read, so an unknown column raises 30115 at once.
//
// Functions of the string, date-time, system and BLOB families are parsed
// by their own units through the hooks declared at the end of this header.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "engine/core/base/zor_error_codes.h"
#include "engine/sql/expressions/zor_expr_node.h"
#include "engine/sql/expressions/zor_expr_node_subquery.h"
#include "engine/sql/lexer/zor_sql_lexer.h"
#include "platform/text/format.h"

namespace zor {

class TZORRecordSource;
class TZORExprParser;
class TZORExprNodeArithmetic;

inline constexpr int32_t kMaxExprNesting = 256;

// One level of nesting, counted for the guard's lifetime: a production that
// reads a nested expression (a function's arguments, a parenthesis) holds
// one while it does. Past the bound the constructor raises 40204 and counts
// nothing.
class TZORNestingGuard {
 public:
  explicit TZORNestingGuard(TZORExprParser& parser);
  ~TZORNestingGuard();
  TZORNestingGuard(const TZORNestingGuard&) = delete;
  TZORNestingGuard& operator=(const TZORNestingGuard&) = delete;

 private:
  TZORExprParser& parser_;
};

class TZORExprParser {
 public:
  // Reads from the lexer's current command, starting at its current token.
  // Column nodes bind to `cursor` (may be null: unbound until assigned).
  TZORExprParser(TZORLexer& lexer, TZORRecordSource* cursor, bool case_insensitive, bool partial_key);

  // --- Productions (null: no match, position restored) -----------------------
  TZORExprNodePtr SearchCondition();
  TZORExprNodePtr ValueExpression();
  TZORExprNodePtr NumericValueExpression();
  TZORExprNodePtr StringValueExpression();
  TZORExprNodePtr PredicateOperand();
  TZORExprNodePtr DateTimePrimary();
  // A query as a row of values (UPDATE ... SET (a, b) = ...), in any
  // number of "(" (EnclosedSubquery); null when no SELECT follows the
  // current token's "(".
  TZORExprNodePtr RowSubquery();

  // --- Tokens ------------------------------------------------------------------
  const TToken& Token() const { return token_; }
  // One token forward (the end of the command gives tktNone, empty text).
  void Next();
  int32_t Position() const { return lexer_.GetCurrentTokenNo(); }
  void Restore(int32_t position);
  bool AtEnd() const { return token_.TokenType == tktNone; }
  bool IsKeyword(TReservedWord word) const { return IsReservedWord(token_, word); }
  // An operator or punctuation token with exactly this text.
  bool IsSymbol(std::string_view text) const;

  // --- Errors ------------------------------------------------------------------
  // The entry's text gets the arguments, then the current token's line and
  // column.
  [[noreturn]] void Raise(const ZORError& error, std::initializer_list<zet::FormatArg> args = {});
  // For entries worded "Token '%s' expected, but '%s' found at line %d,
  // column %d": the expected text, then the current token.
  [[noreturn]] void RaiseTokenExpected(const ZORError& error, std::string_view expected);
  // For entries worded "... expected after '%s', but the SQL command ends
  // at line %d, column %d": the tokens from `from` to the end.
  [[noreturn]] void RaiseEndAfter(const ZORError& error, int32_t from);
  // For entries worded "Argument expected for function '%s' at line %d,
  // column %d".
  [[noreturn]] void RaiseArgumentExpected(const ZORError& error, std::string_view function);

  TZORRecordSource* Cursor() const { return cursor_; }
  TZORLexer& Lexer() const { return lexer_; }
  bool CaseInsensitive() const { return case_insensitive_; }

 private:
  friend class TZORNestingGuard;
  struct Held {
    int32_t start = -1;
    int32_t end = -1;
    TZORExprNodePtr node;
    // The node is a date-time primary and nothing more.
    bool date_time_alone = false;
  };

  TZORExprNodePtr BooleanTerm();
  TZORExprNodePtr BooleanFactor();
  TZORExprNodePtr BooleanTest();
  TZORExprNodePtr BooleanPrimary();
  TZORExprNodePtr Predicate();
  TZORExprNodePtr DateTimeArithmetic(Held* string_expression);
  // For the "(" at token `open`: whether a token before its ")" could
  // start a date-time primary (a date-time function's word or a
  // parameter); true when no ")" closes it. Without one no date-time
  // arithmetic stands in the parentheses.
  bool MayHoldDateTime(int32_t open);
  // `node`, a sum read from token `start` up to here, with its text.
  TZORExprNodePtr Sum(std::unique_ptr<TZORExprNodeArithmetic> node, int32_t start) const;
  TZORExprNodePtr Term();
  TZORExprNodePtr Factor();
  TZORExprNodePtr NumericPrimary();
  TZORExprNodePtr ValuePrimary();
  TZORExprNodePtr ParseValuePrimary();
  // Whether the last value primary read started at `start` and ends here:
  // what was read from `start` is that primary alone.
  bool IsLastValuePrimary(int32_t start) const;
  // Keeps `primary`, read from `start` up to here, for the next alternative
  // that reads a value primary at `start`.
  void Hold(TZORExprNodePtr primary, int32_t start);
  TZORExprNodePtr StringPrimary();
  // The "||" (or "+") chain that `first`, just read, starts; `first` alone
  // when no chain follows.
  TZORExprNodePtr ConcatenationAfter(TZORExprNodePtr first);
  // What follows a "||" or "+" of a chain: a string primary or NULL, a
  // number behind its sign, or text behind a "+"; null when none stands
  // there.
  TZORExprNodePtr ConcatenationOperand();
  TZORExprNodePtr NumericLiteral();
  TZORExprNodePtr StringLiteral();
  TZORExprNodePtr DateTimeLiteral();
  TZORExprNodePtr ColumnReference();
  TZORExprNodePtr Aggregate();
  TZORExprNodePtr Coalesce();
  TZORExprNodePtr Case();
  TZORExprNodePtr Cast();
  TZORExprNodePtr MathFunction();
  TZORExprNodePtr LogicalConstant();
  TZORExprNodePtr NullLiteral();
  // "(" followed by SELECT (IN's query).
  bool AtSubquery() const;
  // The number of "(" from the current token to a SELECT (0 on SELECT
  // itself); -1 when no SELECT follows them.
  int32_t OpenedBeforeSelect() const;
  // How many of the next tokens, up to `most`, are ")".
  int32_t ClosedAhead(int32_t most) const;
  // The subquery whose SELECT follows `opened` "(" from here, used as `use`
  // says (zor_expr_node_subquery.h); the lexer is left after the query.
  TZORExprNodePtr Subquery(TZORSubqueryUse use, TZORExprNodePtr tested, TZORDataOperator compare,
                           bool must_have_one_row, int32_t opened);
  // A row or scalar subquery: the query in as many "(" as stand before its
  // SELECT, none included, each closed by a ")" after it; null when no
  // SELECT follows. When fewer ")" follow, the parentheses hold more than
  // the query ("((SELECT ...) + 1)"): `must_close` raises 42405, else the
  // position is restored and null returned for another alternative.
  TZORExprNodePtr EnclosedSubquery(TZORSubqueryUse use, TZORExprNodePtr tested, TZORDataOperator compare,
                                   bool must_have_one_row, bool must_close);
  TZORExprNodePtr BuildComparison(TZORDataOperator op, TZORExprNodePtr left, TZORExprNodePtr right);
  TZORExprNodePtr BuildLike(bool negated, TZORExprNodePtr value, TZORExprNodePtr pattern, bool has_escape,
                            std::string escape);
  void ExpectRightParenthesis(const ZORError& error);
  void Enter();
  void Leave();
  void Reload();

  TZORLexer& lexer_;
  TToken token_;
  TToken last_token_;  // for positions past the end
  TZORRecordSource* cursor_;
  bool case_insensitive_;
  bool partial_key_;
  int32_t depth_ = 0;
  Held held_operand_;
  Held held_primary_;
  std::pair<int32_t, int32_t> last_value_primary_{-1, -1};  // where it started and ended
  std::set<int32_t> failed_value_expressions_;
  std::set<int32_t> failed_date_time_arithmetic_;
  // Parentheses looked into by MayHoldDateTime: each "(", its ")" (the
  // command's end when none), and the answer.
  std::map<int32_t, std::pair<int32_t, bool>> date_time_within_;
  // Value primaries that gave a constant: where they ended, and the value.
  std::map<int32_t, std::pair<int32_t, std::unique_ptr<TZORVariant>>> constant_primaries_;
};

// --- Hooks of the function units --------------------------------------------
// Each looks at the parser's current token; when it starts one of its
// functions it parses the whole call (raising that function's parse errors)
// and returns the node, else returns null without moving.
// UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, TOSTRING.
TZORExprNodePtr ParseStringFunction(TZORExprParser& parser);
// POS (POSITION), EXTRACT, LENGTH: the numeric functions of strings and
// dates.
TZORExprNodePtr ParseStringNumericFunction(TZORExprParser& parser);
// SYSDATE, NOW, CURRENT_TIMESTAMP, CURRENT_TIME, CURRENT_DATE, TODATE.
TZORExprNodePtr ParseDateTimeFunction(TZORExprParser& parser);
// Whether `token` is the word of one of those functions.
bool StartsDateTimeFunction(const TToken& token);
// LASTAUTOINC, ROWNUM.
TZORExprNodePtr ParseSystemFunction(TZORExprParser& parser);
// MIMETOBIN.
TZORExprNodePtr ParseBlobFunction(TZORExprParser& parser);
// The doCONCAT node over the string primaries of one chain, in order.
TZORExprNodePtr MakeConcatNode(std::vector<TZORExprNodePtr> operands);

}  // namespace zor
