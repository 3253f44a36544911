// The expression grammar. Rule order and error codes are those the engine's
// statements and stored filters rely on; see the header for the memos that
// keep backtracking linear.
#include "engine/sql/expressions/zor_expr_parser.h"

#include <charconv>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/text/zor_iso_date_time.h"
#include "engine/sql/expressions/zor_expr_node_aggregated.h"
#include "engine/sql/expressions/zor_expr_node_arithmetic.h"
#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_expr_node_case.h"
#include "engine/sql/expressions/zor_expr_node_cast.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_expr_node_subquery.h"

namespace zor {

// Parses the lexer's tokens by recursive descent into a tree of expression nodes. Conditions go
// down from SearchCondition through OR, AND, NOT, IS and predicates to operands; values go from
// ValueExpression through numeric, date-time and string alternatives to ValuePrimary. A rule that
// does not match usually returns null and its caller restores the position for the next
// alternative, while a rule past its deciding word raises an error. token_ must mirror the lexer's
// position, so moves end in Reload. Memos keyed by token position, and nodes held back, spare
// repeated reading.
TZORNestingGuard::TZORNestingGuard(TZORExprParser& parser) : parser_(parser) { parser_.Enter(); }
// Runs on a return and on a throw alike, which keeps depth_ and the lexer's count balanced. When
// Enter throws, the guard was never fully constructed, so this does not run and no uncounted level
// is taken off.
TZORNestingGuard::~TZORNestingGuard() { parser_.Leave(); }

namespace {

// Nodes built by the parser other than comparisons and LIKE: case ignored,
// no partial key.
constexpr bool kCI = true;
constexpr bool kPK = false;

// Literals and parameters become constant nodes here; BuildComparison, BuildLike, NumericPrimary
// and ValuePrimary later find them with AsConstNode and treat them apart from other operands.
TZORExprNodePtr MakeConst(const TZORVariant& value) {
  auto node = std::make_unique<TZORExprNodeConst>();
  node->Value.Assign(value, true);
  return node;
}

// Judges by the first character alone, so `<=` and `||` count as operators. Empty text counts too,
// which keeps ColumnReference from taking an empty token for a column name.
bool IsOperatorText(std::string_view text) {
  if (text.empty()) return true;
  switch (text.front()) {
    case '+': case '-': case '*': case '/': case '=': case '<': case '>': case '|': case ':': case '?':
      return true;
    default:
      return false;
  }
}

// Writes `op` only when it returns true, so a caller's initial doUNDEFINED survives a miss. A
// back-quoted `=` is a name and is refused first.
bool IsComparisonOperator(const TToken& token, TZORDataOperator& op) {
  if (token.TokenType != tktString || token.BackQuoted) return false;
  const std::string& t = token.Text;
  if (t == "=") op = doEQ;
  else if (t == "<>") op = doNE;
  else if (t == "<") op = doLT;
  else if (t == ">") op = doGT;
  else if (t == "<=") op = doLE;
  else if (t == ">=") op = doGE;
  else return false;
  return true;
}

// One entry per function of exactly one numeric argument; `name` serves only the error raised when
// that argument is missing. POWER and ROUND take more arguments and are read separately in
// MathFunction.
struct MathFunction {
  TReservedWord word;
  TZORDataOperator op;
  const char* name;
};
constexpr MathFunction kOneArgument[] = {
    {rwABS, doABS, "ABS"},       {rwACOS, doACOS, "ACOS"}, {rwASIN, doASIN, "ASIN"},    {rwATAN, doATAN, "ATAN"},
    {rwCEIL, doCEIL, "CEIL"},    {rwCOS, doCOS, "COS"},    {rwEXP, doEXP, "EXP"},       {rwFLOOR, doFLOOR, "FLOOR"},
    {rwLOG, doLOG, "LOG"},       {rwRAND, doRAND, "RAND"}, {rwSIGN, doSIGN, "SIGN"},    {rwSIN, doSIN, "SIN"},
    {rwSQR, doSQR, "SQR"},       {rwSQRT, doSQRT, "SQRT"},
};

}  // namespace

TZORExprParser::TZORExprParser(TZORLexer& lexer, TZORRecordSource* cursor, bool case_insensitive, bool partial_key)
    : lexer_(lexer), cursor_(cursor), case_insensitive_(case_insensitive), partial_key_(partial_key) {
  // The parser begins wherever the lexer stands; without this, token_ would be empty until the
  // first Next.
  Reload();
}

// --- Tokens -------------------------------------------------------------------

void TZORExprParser::Reload() {
  // Past the last token there is nothing to copy, so token_ becomes an empty one that matches no
  // word or symbol. It still gets the line and column of the command's last token, so that an
  // error raised at the end points there.
  if (lexer_.GetCurrentToken(token_)) return;
  token_ = TToken{};
  const int32_t command = lexer_.CurrentCommandNo();
  if (command >= 0 && command < lexer_.NumCommands() && lexer_.Command(command).NumTokens() > 0) {
    const TToken& last = lexer_.Command(command).Tokens.back();
    token_.LineNum = last.LineNum;
    token_.ColumnNum = last.ColumnNum;
  }
}

void TZORExprParser::Next() {
  TToken ignored;
  // The token handed back is not used: Reload fetches the new current one, and also covers the
  // step past the end of the command.
  lexer_.GetNextToken(ignored);
  Reload();
}

// Undoes reading only. Nodes already built, held nodes and the memos are untouched, which is what
// lets an alternative pick up work done before the position was set back.
void TZORExprParser::Restore(int32_t position) {
  lexer_.SetCurrentTokenNo(position);
  Reload();
}

// Demands exactly one "(" before SELECT. `IN ((SELECT ...))` therefore goes to the list form of
// IN, where the inner `(SELECT ...)` is read as one scalar element.
bool TZORExprParser::AtSubquery() const { return OpenedBeforeSelect() == 1; }

// Looks ahead without moving the lexer and gives the number of "(" before SELECT: 0 for `SELECT`,
// 2 for `((SELECT`, and -1 when something else follows the parentheses, as in `(a`. Callers must
// treat 0 as a match and test for a negative result.
int32_t TZORExprParser::OpenedBeforeSelect() const {
  const int32_t command = lexer_.CurrentCommandNo();
  if (command < 0 || command >= lexer_.NumCommands()) return -1;
  const std::vector<TToken>& tokens = lexer_.Command(command).Tokens;
  const int32_t count = static_cast<int32_t>(tokens.size());
  int32_t i = Position();
  if (i < 0) return -1;
  while (i < count && tokens[static_cast<size_t>(i)].TokenType == tktLeftParenthesis) ++i;
  if (i >= count || !IsReservedWord(tokens[static_cast<size_t>(i)], rwSELECT)) return -1;
  return i - Position();
}

// Counts the ")" that stand in a row from the current token, stopping at `most`. With `most` at 2,
// `) + 1)` gives 1, because the "+" breaks the run.
int32_t TZORExprParser::ClosedAhead(int32_t most) const {
  const std::vector<TToken>& tokens = lexer_.Command(lexer_.CurrentCommandNo()).Tokens;
  int32_t closed = 0;
  for (size_t i = static_cast<size_t>(Position()); closed < most && i < tokens.size(); ++i, ++closed)
    if (tokens[i].TokenType != tktRightParenthesis) break;
  return closed;
}

TZORExprNodePtr TZORExprParser::Subquery(TZORSubqueryUse use, TZORExprNodePtr tested, TZORDataOperator compare,
                                         bool must_have_one_row, int32_t opened) {
  // The query itself starts on SELECT and ends before the first ")" that
  // is not its own.
  for (int32_t i = 0; i < opened; ++i) Next();
  auto node = std::make_unique<TZORExprNodeSubquery>(lexer_, use, std::move(tested), compare, must_have_one_row,
                                                     case_insensitive_);
  // The node's constructor moved the lexer past the query on its own, so token_ still shows SELECT
  // until it is reloaded.
  Reload();
  return node;
}

// Reads a query with its surrounding parentheses, or returns null unmoved when no SELECT follows
// them. `must_close` tells whether a missing ")" is an error or only means that the parentheses
// belong to a longer expression. `tested` is gone once the query is read, so the callers that pass
// one also pass `must_close` as true.
TZORExprNodePtr TZORExprParser::EnclosedSubquery(TZORSubqueryUse use, TZORExprNodePtr tested,
                                                 TZORDataOperator compare, bool must_have_one_row, bool must_close) {
  const int32_t start = Position();
  int32_t opened = OpenedBeforeSelect();
  if (opened < 0) return nullptr;
  TZORExprNodePtr node = Subquery(use, std::move(tested), compare, must_have_one_row, opened);
  // For `((SELECT a FROM t) + 1)` two were opened but only one closes right after the query, so 1
  // < 2 and the node is dropped. ParseValuePrimary then reads the outer "(" as a plain parenthesis
  // and comes back here for the inner query.
  if (!must_close && ClosedAhead(opened) < opened) {
    // The parentheses hold more than the query ("((SELECT ...) + 1)"):
    // another alternative reads them.
    Restore(start);
    return nullptr;
  }
  for (; opened > 0; --opened) ExpectRightParenthesis(err::kSqlParserSubqueryRightParen);
  return node;
}

TZORExprNodePtr TZORExprParser::RowSubquery() {
  return EnclosedSubquery(TZORSubqueryUse::kRow, nullptr, doUNDEFINED, false, true);
}

// Symbols reach the parser under several token types, so the type is tested before the text. A
// quoted string or a number never matches, even when its text equals the symbol.
bool TZORExprParser::IsSymbol(std::string_view text) const {
  switch (token_.TokenType) {
    case tktString:
      return IsSymbolToken(token_, text);  // a back-quoted name is none
    case tktLeftParenthesis: case tktRightParenthesis: case tktComma: case tktDot:
      return token_.Text == text;
    default:
      return false;
  }
}

// Adds the current token's line and column after the caller's arguments, so messages expect them
// last and callers must not pass them. They describe token_ as it stands, so a caller that wants
// another place must restore to it first.
void TZORExprParser::Raise(const ZORError& error, std::initializer_list<zet::FormatArg> args) {
  std::vector<zet::FormatArg> all(args);
  all.emplace_back(token_.LineNum);
  all.emplace_back(token_.ColumnNum);
  throw EZORException(error, std::span<const zet::FormatArg>(all));
}

void TZORExprParser::RaiseTokenExpected(const ZORError& error, std::string_view expected) {
  Raise(error, {expected, token_.Text});
}

// Quotes the statement's text from token `from` to the current position, so the message shows the
// fragment that lacks its continuation, such as the dangling operator.
void TZORExprParser::RaiseEndAfter(const ZORError& error, int32_t from) {
  Raise(error, {lexer_.TokensText(from, Position())});
}

void TZORExprParser::RaiseArgumentExpected(const ZORError& error, std::string_view function) {
  Raise(error, {function});
}

void TZORExprParser::Enter() {
  // Refused, the level is not counted: the guards being unwound leave
  // exactly the levels they entered, here and in the lexer, whose count
  // the statement's other parsers go on using.
  if (depth_ >= kMaxExprNesting || !lexer_.EnterNesting()) Raise(err::kSqlParserNestedTooDeeply);
  ++depth_;
}

// Must run exactly once for each Enter that returned; TZORNestingGuard and the Unwind struct in
// Term see to that.
void TZORExprParser::Leave() {
  --depth_;
  lexer_.LeaveNesting();
}

void TZORExprParser::ExpectRightParenthesis(const ZORError& error) {
  if (token_.TokenType != tktRightParenthesis) RaiseTokenExpected(error, ")");
  Next();
}

// --- Search conditions ------------------------------------------------------------

TZORExprNodePtr TZORExprParser::SearchCondition() {
  TZORNestingGuard guard(*this);
  TZORExprNodePtr first = BooleanTerm();
  // A lone term is handed back as it is, so a condition without OR gets no extra node. A null
  // first term is passed on for the caller to try something else.
  if (!first || !IsKeyword(rwOR)) return first;
  // One OR node holds every term of the chain, as AND does: evaluated in
  // order it gives what the left-nested pairs give, and a chain of any
  // length stays two levels deep.
  auto node = std::make_unique<TZORExprNodeBoolean>(doOR, std::move(first), kCI, kPK);
  while (IsKeyword(rwOR)) {
    Next();
    TZORExprNodePtr term = BooleanTerm();
    // After OR there is no way back: a missing term is an error here, while a missing first term
    // above is only a null result.
    if (!term) Raise(err::kSqlParserBooleanTermExpected, {token_.Text});
    node->AddChild(std::move(term));
  }
  return node;
}

// Sits below SearchCondition, so AND binds tighter than OR: `a OR b AND c` gives OR(a, AND(b, c)).
// Like OR, a chain of AND shares one node.
TZORExprNodePtr TZORExprParser::BooleanTerm() {
  TZORExprNodePtr first = BooleanFactor();
  if (!first || !IsKeyword(rwAND)) return first;
  auto node = std::make_unique<TZORExprNodeBoolean>(doAND, std::move(first), kCI, kPK);
  while (IsKeyword(rwAND)) {
    Next();
    TZORExprNodePtr factor = BooleanFactor();
    if (!factor) Raise(err::kSqlParserBooleanFactorExpected, {token_.Text});
    node->AddChild(std::move(factor));
  }
  return node;
}

// Takes at most one NOT, which covers the whole test after it: `NOT a IS TRUE` negates `a IS
// TRUE`. When nothing follows, the position goes back before the NOT, so it is not lost.
TZORExprNodePtr TZORExprParser::BooleanFactor() {
  const int32_t start = Position();
  const bool negated = IsKeyword(rwNOT);
  if (negated) Next();
  TZORExprNodePtr test = BooleanTest();
  if (!test) {
    Restore(start);
    return nullptr;
  }
  if (negated) return std::make_unique<TZORExprNodeBoolean>(doNOT, std::move(test), kCI, kPK);
  return test;
}

// Handles IS with a truth value. `x IS NULL` does not get this far, because Predicate consumes it;
// Predicate gives up on `x IS TRUE`, and the bare operand arrives here with IS still unread.
TZORExprNodePtr TZORExprParser::BooleanTest() {
  TZORExprNodePtr primary = BooleanPrimary();
  if (!primary || !IsKeyword(rwIS)) return primary;
  Next();
  const bool negated = IsKeyword(rwNOT);
  if (negated) Next();
  if (IsKeyword(rwTRUE) || IsKeyword(rwFALSE)) {
    // IS TRUE and IS NOT FALSE leave the primary as it is.
    const bool is_true = IsKeyword(rwTRUE);
    Next();
    // IS NOT TRUE (true, true) and IS FALSE (false, false) are the two cases where the flags
    // agree, and both negate. IS TRUE and IS NOT FALSE differ in the flags and pass through.
    if (is_true == negated) return std::make_unique<TZORExprNodeBoolean>(doNOT, std::move(primary), kCI, kPK);
    return primary;
  }
  if (IsKeyword(rwUNKNOWN)) {
    Next();
    // UNKNOWN is the truth value of a NULL condition, so this becomes an ordinary NULL test on the
    // primary.
    return std::make_unique<TZORExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(primary), kCI, kPK);
  }
  RaiseTokenExpected(err::kSqlParserTruthValueExpected, "TRUE, FALSE or UNKNOWN");
}

// Tries three readings in order: a predicate, a condition in parentheses, and a lone operand used
// as a truth value. `(a + 1) > 2` shows why the predicate goes first: its "(" opens a value, not a
// condition.
TZORExprNodePtr TZORExprParser::BooleanPrimary() {
  const int32_t start = Position();
  if (TZORExprNodePtr predicate = Predicate()) return predicate;
  // An operand the predicate read without finding its operator serves the
  // third alternative, unless the parenthesised condition matches.
  Held operand = std::move(held_operand_);
  held_operand_ = Held{};
  if (token_.TokenType == tktLeftParenthesis) {
    Next();
    if (TZORExprNodePtr condition = SearchCondition()) {
      // The closing parenthesis is checked: a condition followed by anything
      // else is a mistyped filter, not a shorter one.
      if (token_.TokenType != tktRightParenthesis) RaiseTokenExpected(err::kSqlParserConditionRightParen, ")");
      Next();
      return condition;
    }
    // The "(" was already consumed, so the position must go back before the operand alternatives
    // start from it.
    Restore(start);
  }
  // For a bare column such as `active` the predicate found no operator; its node is reused and the
  // position set to its end, which saves a second reading. The start is compared so that a node
  // read elsewhere is not used.
  if (operand.node && operand.start == start) {
    Restore(operand.end);
    return std::move(operand.node);
  }
  TZORExprNodePtr truth = PredicateOperand();
  if (!truth) Restore(start);
  return truth;
}

// Reads an operand and then the operator that makes it a predicate. Without an operator it returns
// null at the start position, but leaves the operand in held_operand_ for BooleanPrimary.
// Constants and EXISTS come first, as they need no operand.
TZORExprNodePtr TZORExprParser::Predicate() {
  const int32_t start = Position();
  // Cleared on entry so that a null result without a held node means that no operand was found at
  // all.
  held_operand_ = Held{};
  if (TZORExprNodePtr constant = LogicalConstant()) return constant;
  if (IsKeyword(rwEXISTS)) {
    const int32_t exists_at = Position();
    Next();
    // Any number of "(" may open the query, none included; as many ")"
    // must close it.
    int32_t opened = OpenedBeforeSelect();
    if (opened < 0) {
      if (AtEnd()) RaiseEndAfter(err::kSqlParserQueryExpectedAtEnd, exists_at);
      RaiseTokenExpected(err::kSqlParserExistsSubqueryExpected, "(SELECT");
    }
    TZORExprNodePtr node = Subquery(TZORSubqueryUse::kExists, nullptr, doUNDEFINED, false, opened);
    for (; opened > 0; --opened) {
      if (token_.TokenType != tktRightParenthesis) Raise(err::kSqlParserExistsRightParen);
      Next();
    }
    return node;
  }

  TZORExprNodePtr operand = PredicateOperand();
  if (!operand) {
    Restore(start);
    return nullptr;
  }
  const int32_t after_operand = Position();
  // Shared exit for an operand that has no usable operator. It moves `operand` away, so it may run
  // only while this method still owns that node, and only as the last step.
  auto fail = [&]() -> TZORExprNodePtr {
    held_operand_.start = start;
    held_operand_.end = after_operand;
    held_operand_.node = std::move(operand);
    Restore(start);
    return nullptr;
  };

  TZORDataOperator op = doUNDEFINED;
  if (IsComparisonOperator(token_, op)) {
    Next();
    // Quantified comparisons: op ALL | ANY | SOME (subquery).
    if (IsKeyword(rwALL) || IsKeyword(rwANY) || IsKeyword(rwSOME)) {
      // SOME shares kAny with ANY, as the two words mean the same.
      const TZORSubqueryUse use = IsKeyword(rwALL) ? TZORSubqueryUse::kAll : TZORSubqueryUse::kAny;
      Next();
      if (OpenedBeforeSelect() < 0) {
        // At the end of the command no other reading can help, so the error is raised here;
        // otherwise the operand is held and the operator is left unread for the caller.
        if (AtEnd()) RaiseEndAfter(err::kSqlParserQueryExpectedAtEnd, after_operand);
        return fail();
      }
      return EnclosedSubquery(use, std::move(operand), op, false, true);
    }
    TZORExprNodePtr right = PredicateOperand();
    if (!right) {
      if (AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, after_operand);
      return fail();
    }
    return BuildComparison(op, std::move(operand), std::move(right));
  }
  if (IsKeyword(rwIS)) {
    Next();
    const bool negated = IsKeyword(rwNOT);
    if (negated) Next();
    // For `a IS TRUE` this steps back before `a` and holds its node, so BooleanPrimary can return
    // it and BooleanTest can read the IS.
    if (!IsKeyword(rwNULL)) return fail();  // IS TRUE ... is the Boolean test's
    Next();
    return std::make_unique<TZORExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(operand), kCI, kPK);
  }
  const bool negated = IsKeyword(rwNOT);
  // From here on NOT belongs to NOT LIKE, NOT BETWEEN or NOT IN. If none of these words follows,
  // the last line of this method raises at the end of the command or gives the operand back.
  if (negated) Next();
  // A command that ends after the predicate's word (or within its list)
  // lacks what follows it, whatever alternative would read the operand.
  const auto end_or_fail = [&]() -> TZORExprNodePtr {
    if (AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, after_operand);
    return fail();
  };
  if (IsKeyword(rwLIKE)) {
    Next();
    TZORExprNodePtr pattern = PredicateOperand();
    if (!pattern) return end_or_fail();
    bool has_escape = false;
    std::string escape;
    if (IsKeyword(rwESCAPE)) {
      Next();
      has_escape = true;
      // The escape may be a literal or a parameter; for a parameter the bound value is used, since
      // the token's own text is not that value.
      if (token_.TokenType == tktParameter && token_.ParamValue != nullptr) {
        escape = token_.ParamValue->AsAnsiString();
      } else {
        escape = token_.Text;
      }
      // Exactly one byte is required, so an empty escape is refused as well as a longer one.
      if (escape.size() != 1) Raise(err::kSqlParserEscapeLength);
      Next();
    }
    return BuildLike(negated, std::move(operand), std::move(pattern), has_escape, std::move(escape));
  }
  if (IsKeyword(rwBETWEEN)) {
    Next();
    TZORExprNodePtr low = PredicateOperand();
    // This AND belongs to BETWEEN and is consumed here. PredicateOperand stops before it, so in `x
    // BETWEEN 1 AND 5 AND y` the first AND separates the bounds and the second is left for
    // BooleanTerm.
    if (!low || !IsKeyword(rwAND)) return end_or_fail();
    Next();
    TZORExprNodePtr high = PredicateOperand();
    if (!high) return end_or_fail();
    return std::make_unique<TZORExprNodeBoolean>(negated ? doNOTBETWEEN : doBETWEEN, std::move(operand),
                                                 std::move(low), std::move(high), kCI, kPK);
  }
  if (IsKeyword(rwIN)) {
    Next();
    if (AtSubquery())
      return EnclosedSubquery(negated ? TZORSubqueryUse::kNotIn : TZORSubqueryUse::kIn, std::move(operand), doEQ,
                              false, true);
    if (token_.TokenType != tktLeftParenthesis) return end_or_fail();
    Next();
    // The tested operand is child 0 and the list elements follow it, so the node needs at least
    // that child before any element is added.
    auto node = std::make_unique<TZORExprNodeBoolean>(negated ? doNOTIN : doIN, std::move(operand), kCI, kPK);
    // The loop ends only at ")". `IN ()` thus builds a node with no elements, and commas are
    // skipped when present, not demanded.
    while (token_.TokenType != tktRightParenthesis) {
      TZORExprNodePtr element = ValueExpression();
      if (!element) {
        // The node took the operand over, so it is taken back before failing; otherwise `fail`
        // would hold an empty pointer and the operand would have to be read again.
        operand = node->ReleaseChild(0);
        return end_or_fail();
      }
      node->AddChild(std::move(element));
      if (token_.TokenType == tktComma) Next();
    }
    Next();
    return node;
  }
  return negated ? end_or_fail() : fail();
}

TZORExprNodePtr TZORExprParser::LogicalConstant() {
  if (IsKeyword(rwTRUE) || IsKeyword(rwFALSE)) {
    TZORVariant value(bftLogical);
    // The word is looked at again here, so this has to come before Next replaces token_.
    value.SetAsBoolean(IsKeyword(rwTRUE));
    Next();
    return MakeConst(value);
  }
  // A NULL parameter is left out even when its type is logical; NullLiteral reads it and keeps the
  // type.
  if (token_.TokenType == tktParameter && token_.ParamValue != nullptr && !token_.ParamValue->IsNull() &&
      token_.ParamValue->DataType() == bftLogical) {
    TZORExprNodePtr node = MakeConst(*token_.ParamValue);
    Next();
    return node;
  }
  return nullptr;
}

// Chooses the node for `left op right`, in order: shorten a text constant ending in `*`, turn some
// NULL comparisons into IS NULL tests, then decide between two- and three-valued logic. The order
// matters, since each step looks at the constants as the one before left them.
TZORExprNodePtr TZORExprParser::BuildComparison(TZORDataOperator op, TZORExprNodePtr left, TZORExprNodePtr right) {
  bool partial = false;
  if (partial_key_) {
    for (TZORExprNode* side : {left.get(), right.get()}) {
      TZORExprNodeConst* c = AsConstNode(side);
      if (c == nullptr || c->Value.IsNull() || !c->Value.IsStringDataType()) continue;
      const zet::WideString text = c->Value.AsWideString();
      // With partial keys on, a constant such as 'Sm*' asks for a match on its beginning. Either
      // side may hold it, and one such side marks the whole comparison as partial.
      if (!text.empty() && text.back() == u'*') {
        c->TruncateForPartialCompare();
        partial = true;
      }
    }
  }
  TZORExprNodeField* left_field = AsFieldNode(left.get());
  TZORExprNodeField* right_field = AsFieldNode(right.get());
  TZORExprNodeConst* left_const = AsConstNode(left.get());
  TZORExprNodeConst* right_const = AsConstNode(right.get());
  // True for a NULL that carries a text or date-time type. The word NULL is made as an integer
  // constant by NullLiteral, so it does not count here and goes on to the comparison below.
  auto typed_null = [](TZORExprNodeConst* c) {
    if (c == nullptr || !c->Value.IsNull()) return false;
    return c->Value.IsStringDataType() || c->Value.IsDateTimeDataType();
  };
  if (op == doEQ || op == doNE) {
    TZORExprNodePtr* field = nullptr;
    // An empty literal is a NULL string, so `name = ''` becomes `name IS NULL` and `name <> ''`
    // becomes `name IS NOT NULL`. This works with the column on either side, and the constant's
    // node is dropped.
    if (left_field != nullptr && typed_null(right_const)) field = &left;
    if (right_field != nullptr && typed_null(left_const)) field = &right;
    if (field != nullptr)
      return std::make_unique<TZORExprNodeBoolean>(op == doEQ ? doISNULL : doISNOTNULL, std::move(*field), kCI, kPK);
  }
  // A column against the NULL literal (or a text or date constant)
  // compares two-valued: x = NULL holds exactly for the rows whose x is
  // NULL, the engine's established way for a filter to ask for them, where
  // SQL's rule would leave it unknown for every row. Kept as it is.
  auto two_valued_const = [](TZORExprNodeConst* c) {
    return c != nullptr && (c->Value.IsNull() || c->Value.IsStringDataType() || c->Value.IsDateTimeDataType());
  };
  bool three_valued = true;
  if ((left_field != nullptr && two_valued_const(right_const)) || (right_field != nullptr && two_valued_const(left_const)))
    three_valued = false;
  // Only constants carry values while parsing: a text constant against any
  // other operand compares two-valued.
  const TZORVariant& lv = left->Value;
  const TZORVariant& rv = right->Value;
  // Operands such as a function call still have a NULL Value at this point, so `UPPER(a) = 'X'`
  // lands here and compares two-valued.
  if ((lv.IsStringDataType() && rv.IsNull()) || (rv.IsStringDataType() && lv.IsNull())) three_valued = false;
  return std::make_unique<TZORExprNodeComparison>(op, std::move(left), std::move(right), three_valued,
                                                  case_insensitive_, partial);
}

// A constant pattern that equals a partial comparison becomes an equality on the shortened text,
// with NOT LIKE as inequality. Any other pattern gets a LIKE node with the value as child 0 and
// the pattern as child 1.
TZORExprNodePtr TZORExprParser::BuildLike(bool negated, TZORExprNodePtr value, TZORExprNodePtr pattern,
                                          bool has_escape, std::string escape) {
  TZORExprNodeConst* c = AsConstNode(pattern.get());
  // An ESCAPE clause rules the shortcut out, because it can change what the pattern's characters
  // mean.
  if (!has_escape && c != nullptr && c->IsLikePatternEqualToPartialComparePattern()) {
    c->TruncateForPartialCompare();
    return std::make_unique<TZORExprNodeComparison>(negated ? doNE : doEQ, std::move(value), std::move(pattern), false,
                                                    case_insensitive_, true);
  }
  auto node = std::make_unique<TZORExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, case_insensitive_, kPK,
                                                    std::move(escape));
  node->AddChild(std::move(value));
  node->AddChild(std::move(pattern));
  return node;
}

// --- Values -------------------------------------------------------------------------

TZORExprNodePtr TZORExprParser::PredicateOperand() {
  if (TZORExprNodePtr null = NullLiteral()) return null;
  // A scalar subquery that is a whole operand must give its one row.
  const int32_t start = Position();
  if (TZORExprNodePtr node = EnclosedSubquery(TZORSubqueryUse::kScalar, nullptr, doUNDEFINED, true, false)) {
    TZORDataOperator op = doUNDEFINED;
    // What follows shows whether the query is the whole operand. `(SELECT a FROM t) = 3` keeps the
    // node; in `(SELECT a FROM t) + 1 > 3` the "+" sends it back, and ParseValuePrimary reads the
    // query again without the one-row rule.
    if (AtEnd() || IsComparisonOperator(token_, op) || token_.TokenType == tktRightParenthesis ||
        token_.TokenType == tktComma || token_.TokenType == tktReservedWord)
      return node;
    Restore(start);  // part of a longer value expression
  }
  return ValueExpression();
}

// Gives a constant with no value but with a type, because BuildComparison tells a typed NULL from
// the plain one. A parameter keeps its own type; the word NULL, or a parameter of unknown type,
// gets the 32-bit integer type.
TZORExprNodePtr TZORExprParser::NullLiteral() {
  if (IsKeyword(rwNULL)) {
    Next();
    return MakeConst(TZORVariant(bftSignedInt32));
  }
  if (token_.TokenType == tktParameter && token_.ParamValue != nullptr && token_.ParamValue->IsNull()) {
    const TZORBaseFieldType type = token_.ParamValue->DataType();
    Next();
    return MakeConst(TZORVariant(type != bftUnknown ? type : bftSignedInt32));
  }
  return nullptr;
}

// Tries numeric, date-time arithmetic, date-time and string readings, and the remaining forms
// last. Each attempt starts from `start`, hence the Restore between them. Work of a failed attempt
// is carried over through held_primary_ and `string_expression`.
TZORExprNodePtr TZORExprParser::ValueExpression() {
  const int32_t start = Position();
  // A start position that failed once fails at once the next time, before a nesting level is
  // taken. The memo holds positions only, so it relies on the parser staying with one command's
  // tokens.
  if (failed_value_expressions_.count(start) != 0) return nullptr;
  TZORNestingGuard guard(*this);
  if (TZORExprNodePtr numeric = NumericValueExpression()) {
    // With "||" next, the numeric reading stopped too early: in `a || 'x'` it saw only `a`. That
    // node is held, and ValuePrimary hands it out again when the string reading starts at the same
    // token.
    if (!IsSymbol("||")) return numeric;
    // A value primary alone before "||" is the string expression's first
    // operand as well.
    if (IsLastValuePrimary(start)) Hold(std::move(numeric), start);
  }
  Restore(start);
  Held string_expression;
  if (TZORExprNodePtr arithmetic = DateTimeArithmetic(&string_expression)) return arithmetic;
  Restore(start);
  // A date-time primary alone is read already: reading it again here would
  // double the work at every level of TODATE(TOSTRING(...)).
  if (string_expression.node && string_expression.date_time_alone) {
    Restore(string_expression.end);
    return std::move(string_expression.node);
  }
  if (TZORExprNodePtr date_time = DateTimePrimary()) return date_time;
  Restore(start);
  if (string_expression.node) {
    Restore(string_expression.end);
    return std::move(string_expression.node);
  }
  if (TZORExprNodePtr text = StringValueExpression()) return text;
  Restore(start);
  if (TZORExprNodePtr constant = LogicalConstant()) return constant;
  if (TZORExprNodePtr null = NullLiteral()) return null;
  if (TZORExprNodePtr blob = ParseBlobFunction(*this)) return blob;
  Restore(start);
  // Recorded only after every alternative has failed, since an entry blocks each later attempt at
  // this position.
  failed_value_expressions_.insert(start);
  return nullptr;
}

// Reads a date-time plus or minus a value, or a text minus a date-time, possibly inside
// parentheses. When neither is there it returns null at `start`, but passes the string expression
// it met to the caller, if one is asked for.
TZORExprNodePtr TZORExprParser::DateTimeArithmetic(Held* string_expression) {
  const int32_t start = Position();
  // Failed before: only its string expression is still wanted by the caller.
  const bool failed_before = failed_date_time_arithmetic_.count(start) != 0;
  // With the failure known and nobody wanting the string expression, nothing is left to read.
  if (failed_before && string_expression == nullptr) return nullptr;
  // A date-time primary is read once here. Where one stands, no other
  // string primary does (nothing else reads a date-time function's word or
  // a date-time parameter), so it is also the first operand of the string
  // expression, and, alone, the caller's next alternative.
  TZORExprNodePtr date_time = DateTimePrimary();
  const bool date_time_read = date_time != nullptr;
  const int32_t date_time_end = Position();
  if (date_time && !failed_before && (IsSymbol("-") || IsSymbol("+"))) {
    const bool minus = IsSymbol("-");
    Next();
    if (TZORExprNodePtr value = ValueExpression()) {
      // Subtraction is stored as an addition of a negated term: `CURRENT_DATE - 1` gives ADD(date,
      // SUB(1)), the same shape NumericValueExpression builds.
      TZORExprNodePtr term = std::make_unique<TZORExprNodeArithmetic>(minus ? doSUB : doADD, std::move(value), kCI, kPK);
      return Sum(std::make_unique<TZORExprNodeArithmetic>(doADD, std::move(date_time), std::move(term), kCI, kPK),
                 start);
    }
  }
  TZORExprNodePtr text;
  if (date_time_read) {
    // The value after the sign may have been tried and failed, so the position returns to the end
    // of the date-time before a concatenation is looked for.
    Restore(date_time_end);
    text = ConcatenationAfter(std::move(date_time));
  } else {
    Restore(start);
    text = StringValueExpression();
  }
  // Without text this equals `start`, which makes the later test against the closing parenthesis
  // pass.
  const int32_t text_end = text ? Position() : start;
  if (text) {
    const int32_t end = text_end;
    if (!failed_before && IsSymbol("-")) {
      Next();
      if (TZORExprNodePtr subtrahend = DateTimePrimary()) {
        TZORExprNodePtr negated = std::make_unique<TZORExprNodeArithmetic>(doSUB, std::move(subtrahend), kCI, kPK);
        return Sum(std::make_unique<TZORExprNodeArithmetic>(doADD, std::move(text), std::move(negated), kCI, kPK),
                   start);
      }
    }
    if (string_expression != nullptr) {
      string_expression->start = start;
      string_expression->end = end;
      // True when the string reading ended where the date-time primary ended, that is, when no
      // concatenation was attached. ValueExpression then uses the node directly.
      string_expression->date_time_alone = date_time_read && end == date_time_end;
      string_expression->node = std::move(text);
    }
  }
  Restore(start);
  if (failed_before) return nullptr;
  // A parenthesis is read again as a date-time arithmetic only where that
  // can stand and be the whole value: a token in it could start a date-time
  // primary, and no text read on past its ")" (which the arithmetic alone
  // would leave unread, as in "(CURRENT_DATE + 1) || 'x'"). Reading every
  // parenthesis again would read n nested ones n times over.
  if (token_.TokenType == tktLeftParenthesis && MayHoldDateTime(start) &&
      text_end <= date_time_within_[start].first + 1) {
    Next();
    TZORNestingGuard guard(*this);
    if (TZORExprNodePtr inner = DateTimeArithmetic(nullptr)) {
      if (token_.TokenType != tktRightParenthesis) RaiseTokenExpected(err::kSqlParserDateArithmeticRightParen, ")");
      Next();
      return inner;
    }
  }
  Restore(start);
  failed_date_time_arithmetic_.insert(start);
  return nullptr;
}

// Tells whether a date-time could start somewhere inside the parenthesis at `open`. Each entry of
// date_time_within_ maps a "(" to the index of its ")" and this answer. For `(a + (CURRENT_DATE))`
// from index 0, the inner entry is 3 to {5, true} and the outer 0 to {6, true}.
bool TZORExprParser::MayHoldDateTime(int32_t open) {
  const auto known = date_time_within_.find(open);
  if (known != date_time_within_.end()) return known->second.second;
  const std::vector<TToken>& tokens = lexer_.Command(lexer_.CurrentCommandNo()).Tokens;
  // One pass answers for every parenthesis inside as well, and steps over
  // one answered before: the passes together read each token once.
  struct Open {
    int32_t at;
    bool date_time;
  };
  // A stack of parentheses not yet closed; the scan ends when the first one pushed, `open` itself,
  // is popped.
  std::vector<Open> open_parentheses{{open, false}};
  const int32_t count = static_cast<int32_t>(tokens.size());
  for (int32_t i = open + 1; i < count && !open_parentheses.empty(); ++i) {
    const TToken& token = tokens[static_cast<size_t>(i)];
    const auto inner = date_time_within_.find(i);
    if (inner != date_time_within_.end()) {
      open_parentheses.back().date_time |= inner->second.second;
      // Jumps to the known closing parenthesis, and the loop's increment then steps past it, so it
      // does not pop the enclosing entry.
      i = inner->second.first;
    } else if (token.TokenType == tktLeftParenthesis) {
      open_parentheses.push_back({i, false});
    } else if (token.TokenType == tktRightParenthesis) {
      const Open closed = open_parentheses.back();
      open_parentheses.pop_back();
      date_time_within_[closed.at] = {i, closed.date_time};
      // A date-time inside an inner parenthesis counts for the one around it too.
      if (!open_parentheses.empty()) open_parentheses.back().date_time |= closed.date_time;
    } else if (token.TokenType == tktParameter || StartsDateTimeFunction(token)) {
      open_parentheses.back().date_time = true;
    }
  }
  // A parenthesis that never closes gets the token count as its end and a yes, so the normal
  // reading goes ahead and reports the error.
  for (const Open& unclosed : open_parentheses) date_time_within_[unclosed.at] = {count, true};
  return date_time_within_[open].second;
}

// Builds one flat addition for a chain of "+" and "-", with subtracted terms wrapped in a
// one-child SUB: `a - b + c` gives ADD(a, SUB(b), c). On a null result the position may lie past
// the operator, so the caller has to restore it.
TZORExprNodePtr TZORExprParser::NumericValueExpression() {
  const int32_t start = Position();
  TZORExprNodePtr first = Term();
  if (!first || !(IsSymbol("+") || IsSymbol("-"))) return first;
  const int32_t first_end = Position();
  // Asked now, because reading the next term overwrites last_value_primary_.
  const bool first_is_primary = IsLastValuePrimary(start);
  auto node = std::make_unique<TZORExprNodeArithmetic>(doADD, std::move(first), kCI, kPK);
  while (IsSymbol("+") || IsSymbol("-")) {
    const bool minus = IsSymbol("-");
    const int32_t operator_at = Position();
    Next();
    TZORExprNodePtr term = Term();
    if (!term) {
      // No alternative reads past an operator the command ends after.
      if (AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, operator_at);
      // "+" followed by no number: a concatenation, which starts with the
      // same first operand when that is a value primary alone.
      if (first_is_primary) {
        // Hold takes the current position as the primary's end, so the position must first return
        // to the end of the first operand. In `a + 'x'` the text is no number, and `a` is kept for
        // the concatenation.
        Restore(first_end);
        Hold(node->ReleaseChild(0), start);
      }
      return nullptr;
    }
    if (minus) term = std::make_unique<TZORExprNodeArithmetic>(doSUB, std::move(term), kCI, kPK);
    node->AddChild(std::move(term));
  }
  return Sum(std::move(node), start);
}

// Keeps the statement's own text of the sum, from `start` to the current position, on the node. It
// must be called right after the last operand is read, before any other token is consumed.
TZORExprNodePtr TZORExprParser::Sum(std::unique_ptr<TZORExprNodeArithmetic> node, int32_t start) const {
  node->SourceText = lexer_.TokensText(start, Position());
  return node;
}

// Reads "*" and "/" from left to right: `a * b / c` gives DIV(MUL(a, b), c), which counts as two
// levels of nesting.
TZORExprNodePtr TZORExprParser::Term() {
  TZORExprNodePtr node = Factor();
  // Every "*" or "/" nests the tree one level deeper (left-nested pairs),
  // so each counts as a level of nesting while the term is read.
  int32_t levels = 0;
  struct Unwind {
    TZORExprParser& parser;
    int32_t& levels;
    // Gives back the counted levels on any way out: the normal return, the null return, and an
    // error thrown by Factor.
    ~Unwind() {
      for (; levels > 0; --levels) parser.Leave();
    }
  } unwind{*this, levels};
  while (node && (IsSymbol("*") || IsSymbol("/"))) {
    // Comes before the count is raised, so when it throws, Unwind returns only the levels that
    // were really entered.
    Enter();
    ++levels;
    const TZORDataOperator op = IsSymbol("*") ? doMUL : doDIV;
    const int32_t operator_at = Position();
    Next();
    TZORExprNodePtr factor = Factor();
    if (!factor) {
      if (AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, operator_at);
      return nullptr;
    }
    node = std::make_unique<TZORExprNodeArithmetic>(op, std::move(node), std::move(factor), kCI, kPK);
  }
  return node;
}

// Takes one optional sign; "-" becomes a one-child SUB node and "+" leaves no trace. On failure
// the sign may stay consumed, which is why ConcatenationOperand restores the position itself.
TZORExprNodePtr TZORExprParser::Factor() {
  const bool minus = IsSymbol("-");
  const int32_t sign_at = Position();
  const bool has_sign = minus || IsSymbol("+");
  if (has_sign) Next();
  TZORExprNodePtr primary = NumericPrimary();
  if (!primary) {
    if (has_sign && AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, sign_at);
    return nullptr;
  }
  if (minus) return std::make_unique<TZORExprNodeArithmetic>(doSUB, std::move(primary), kCI, kPK);
  return primary;
}

TZORExprNodePtr TZORExprParser::NumericPrimary() {
  const int32_t start = Position();
  if (TZORExprNodePtr value = ValuePrimary()) {
    TZORExprNodeConst* c = AsConstNode(value.get());
    // Only constants can be ruled out by type at this point. A column or a subquery passes as
    // numeric, because its type is not checked while parsing.
    if (c == nullptr || c->Value.IsNumericDataType()) return value;
    // A text or date constant is for the later alternatives (which find it
    // in the memo of constant primaries).
    Restore(start);
    return nullptr;
  }
  Restore(start);
  if (TZORExprNodePtr node = ParseStringNumericFunction(*this)) return node;
  if (TZORExprNodePtr node = ParseSystemFunction(*this)) return node;
  return MathFunction();
}

// Reads the functions with numeric arguments. The function's word commits the parser: a missing
// parenthesis or argument raises an error. Each branch takes a nesting level, since the arguments
// are read by NumericValueExpression, which takes none itself.
TZORExprNodePtr TZORExprParser::MathFunction() {
  for (const auto& f : kOneArgument) {
    if (!IsKeyword(f.word)) continue;
    TZORNestingGuard guard(*this);
    Next();
    if (token_.TokenType != tktLeftParenthesis) RaiseTokenExpected(err::kSqlParserMathFunctionLeftParen, "(");
    Next();
    TZORExprNodePtr argument = NumericValueExpression();
    if (!argument) RaiseArgumentExpected(err::kSqlParserMathFunctionArgument, f.name);
    ExpectRightParenthesis(err::kSqlParserMathFunctionRightParen);
    return std::make_unique<TZORExprNodeArithmetic>(f.op, std::move(argument), kCI, kPK);
  }
  if (IsKeyword(rwPOWER)) {
    TZORNestingGuard guard(*this);
    Next();
    if (token_.TokenType != tktLeftParenthesis) RaiseTokenExpected(err::kSqlParserPowerLeftParen, "(");
    Next();
    TZORExprNodePtr base = NumericValueExpression();
    if (!base) RaiseArgumentExpected(err::kSqlParserPowerBase, "POWER");
    if (token_.TokenType != tktComma) Raise(err::kSqlParserPowerComma);
    Next();
    TZORExprNodePtr exponent = NumericValueExpression();
    if (!exponent) RaiseArgumentExpected(err::kSqlParserPowerExponent, "POWER");
    ExpectRightParenthesis(err::kSqlParserPowerRightParen);
    return std::make_unique<TZORExprNodeArithmetic>(doPOWER, std::move(base), std::move(exponent), kCI, kPK);
  }
  if (IsKeyword(rwROUND)) {
    TZORNestingGuard guard(*this);
    Next();
    if (token_.TokenType != tktLeftParenthesis) RaiseTokenExpected(err::kSqlParserRoundLeftParen, "(");
    Next();
    TZORExprNodePtr value = NumericValueExpression();
    if (!value) RaiseArgumentExpected(err::kSqlParserRoundValue, "ROUND");
    // ROUND's children are positional: value, digits, mode. The digits may be left out, but the
    // mode can be given only after digits, so child 2 is always the mode.
    auto node = std::make_unique<TZORExprNodeArithmetic>(doROUND, std::move(value), kCI, kPK);
    if (token_.TokenType == tktComma) {
      Next();
      TZORExprNodePtr digits = NumericValueExpression();
      if (!digits) RaiseArgumentExpected(err::kSqlParserRoundDigits, "ROUND");
      node->AddChild(std::move(digits));
      if (token_.TokenType == tktComma) {
        Next();
        if (token_.TokenType != tktReservedWord) RaiseArgumentExpected(err::kSqlParserRoundMode, "ROUND");
        TZORVariant mode(bftSignedInt32);
        // The mode is passed on as the number of its reserved word, in an integer constant. Which
        // words are valid is not checked here; any reserved word gets through.
        mode.SetAsInteger(token_.ReservedWord);
        Next();
        node->AddChild(MakeConst(mode));
      }
    }
    ExpectRightParenthesis(err::kSqlParserRoundRightParen);
    return node;
  }
  return nullptr;
}

// Serves a primary from one of three places: the memo of constants, the held node, or a fresh
// parse. A constant is rebuilt from its stored value as often as needed, while a held node is
// moved out and can serve only once.
TZORExprNodePtr TZORExprParser::ValuePrimary() {
  const int32_t start = Position();
  TZORExprNodePtr node;
  auto known = constant_primaries_.find(start);
  if (known != constant_primaries_.end()) {
    Restore(known->second.first);
    node = MakeConst(*known->second.second);
  } else if (held_primary_.node && held_primary_.start == start) {
    Restore(held_primary_.end);
    node = std::move(held_primary_.node);
    // Reset so that a later visit to this position parses again instead of finding an entry whose
    // node is gone.
    held_primary_ = Held{};
  } else {
    node = ParseValuePrimary();
    if (TZORExprNodeConst* c = AsConstNode(node.get())) {
      auto value = std::make_unique<TZORVariant>();
      value->Assign(c->Value, true);
      // A constant in parentheses is remembered as well: for `(5)` the entry sits at the "(" and
      // its end lies after the ")".
      constant_primaries_[start] = {Position(), std::move(value)};
    }
  }
  // Set after any inner primaries, so for `(a + b)` it covers the whole parenthesis and not just
  // `b`.
  if (node) last_value_primary_ = {start, Position()};
  return node;
}

// Tells whether everything read since `start` was one value primary. After `-a` it is false,
// because the primary starts after the sign; after `a * b` it is false, because the last primary
// is `b`.
bool TZORExprParser::IsLastValuePrimary(int32_t start) const {
  return last_value_primary_.first == start && last_value_primary_.second == Position();
}

// Needs the position to stand at the end of `primary`. There is one slot, so holding another node
// discards the one before it.
void TZORExprParser::Hold(TZORExprNodePtr primary, int32_t start) {
  held_primary_.start = start;
  held_primary_.end = Position();
  held_primary_.node = std::move(primary);
}

TZORExprNodePtr TZORExprParser::ParseValuePrimary() {
  const int32_t start = Position();
  if (TZORExprNodePtr node = NumericLiteral()) return node;
  if (TZORExprNodePtr node = StringLiteral()) return node;
  if (TZORExprNodePtr node = DateTimeLiteral()) return node;
  // Stands before the functions below; it refuses a name followed by "(", so calls are left to the
  // later alternatives.
  if (TZORExprNodePtr node = ColumnReference()) return node;
  if (TZORExprNodePtr node = Aggregate()) return node;
  if (TZORExprNodePtr node = Coalesce()) return node;
  if (TZORExprNodePtr node = Case()) return node;
  if (TZORExprNodePtr node = EnclosedSubquery(TZORSubqueryUse::kScalar, nullptr, doUNDEFINED, false, false))
    return node;
  if (token_.TokenType == tktLeftParenthesis) {
    Next();
    TZORExprNodePtr inner = ValueExpression();
    // Anything other than ")" after the value means that the parenthesis is no plain value; the
    // position goes back so that another rule can read it.
    if (inner && token_.TokenType == tktRightParenthesis) {
      Next();
      return inner;
    }
    Restore(start);
  }
  return Cast();
}

TZORExprNodePtr TZORExprParser::NumericLiteral() {
  if (token_.TokenType == tktParameter && token_.ParamValue != nullptr && !token_.ParamValue->IsNull() &&
      token_.ParamValue->IsNumericDataType()) {
    TZORExprNodePtr node = MakeConst(*token_.ParamValue);
    Next();
    return node;
  }
  if (token_.TokenType != tktInt && token_.TokenType != tktFloat) return nullptr;
  // Refers into token_, so it must not be used after Next, which replaces the token.
  const std::string& text = token_.Text;
  TZORVariant value;
  int64_t integer = 0;
  const bool whole = token_.TokenType == tktInt && text.find_first_of(".eE") == std::string::npos;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
  // The whole text has to be consumed without overflow. 9223372036854775808 is one past the 64-bit
  // range, so it fails here and is read as a double below.
  if (whole && error == std::errc() && end == text.data() + text.size()) {
    if (integer < INT32_MAX) {
      value.Clear(bftSignedInt32);
      value.SetAsInteger(static_cast<int32_t>(integer));
    } else {
      value.Clear(bftSignedInt64);
      value.SetAsInt64(integer);
    }
  } else {
    // Decimals, exponents, and integers beyond 64 bits read as doubles.
    double number = 0;
    auto [fend, ferror] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ferror == std::errc::invalid_argument || fend != text.data() + text.size())
      Raise(err::kSqlInvalidNumber, {text});
    value.Clear(bftDouble);
    value.SetAsDouble(number);
  }
  Next();
  return MakeConst(value);
}

TZORExprNodePtr TZORExprParser::StringLiteral() {
  const TZORVariant* param = token_.TokenType == tktParameter ? token_.ParamValue : nullptr;
  // BLOB parameters are accepted here too, so they become constants like text does.
  if (param != nullptr && !param->IsNull() && (param->IsStringDataType() || param->IsBlobDataType())) {
    TZORExprNodePtr node = MakeConst(*param);
    Next();
    return node;
  }
  if (token_.TokenType != tktQuotedString) return nullptr;
  // The token is single-byte text already, so the wide form always reduces;
  // an empty text is a NULL string.
  TZORVariant value(bftVarchar);
  value.SetAsAnsiString(token_.Text);
  Next();
  return MakeConst(value);
}

// Reads DATE, TIME or TIMESTAMP followed by a quoted text. The word commits the parser: anything
// but a quoted text after it is an error, and so is a text that does not parse.
TZORExprNodePtr TZORExprParser::DateTimeLiteral() {
  struct Kind {
    TReservedWord word;
    TZORBaseFieldType type;
    bool (*parse)(std::string_view, zet::TDateTime&);
    const char* mask;
    ZORError not_quoted, not_parsed;
  };
  static const Kind kinds[] = {
      {rwDATE, bftDate, ParseIsoDate, "YYYY-MM-DD", err::kSqlParserDateLiteralNotQuoted,
       err::kSqlParserDateLiteralInvalid},
      {rwTIME, bftTime, ParseIsoTime, "HH:MM:SS", err::kSqlParserTimeLiteralNotQuoted,
       err::kSqlParserTimeLiteralInvalid},
      {rwTIMESTAMP, bftDateTime, ParseIsoDateTime, "YYYY-MM-DD HH:MM:SS", err::kSqlParserTimestampLiteralNotQuoted,
       err::kSqlParserTimestampLiteralInvalid},
  };
  for (const Kind& kind : kinds) {
    if (!IsKeyword(kind.word)) continue;
    Next();
    if (token_.TokenType != tktQuotedString) Raise(kind.not_quoted, {token_.Text});
    zet::TDateTime moment = 0;
    bool parsed = false;
    try {
      parsed = kind.parse(token_.Text, moment);
    } catch (const EConvertError&) {  // an impossible date such as month 13
      parsed = false;
    }
    // The mask stands in the message as what was expected, next to the text that was found.
    if (!parsed) RaiseTokenExpected(kind.not_parsed, kind.mask);
    TZORVariant value(kind.type);
    if (kind.type == bftDate) value.SetAsTDate(moment);
    else if (kind.type == bftTime) value.SetAsTTime(moment);
    else value.SetAsTDateTime(moment);
    Next();
    return MakeConst(value);
  }
  return nullptr;
}

// Reads `column` or `table.column`. After the dot the next token's text is taken as the column
// whatever its type, so a reserved word can serve as a column name there.
TZORExprNodePtr TZORExprParser::ColumnReference() {
  // A back-quoted name is one whatever its characters (`-`, `+/-`).
  const bool word = (token_.TokenType == tktString && token_.ReservedWord == rwNone &&
                     (token_.BackQuoted || !IsOperatorText(token_.Text))) ||
                    token_.TokenType == tktBracketedString;
  if (!word) return nullptr;
  const int32_t start = Position();
  std::string table;
  std::string column = token_.Text;
  Next();
  if (token_.TokenType == tktDot) {
    Next();
    if (AtEnd()) {
      Restore(start);
      return nullptr;
    }
    table = std::move(column);
    column = token_.Text;
    Next();
  }
  // Known only after the name is read, so the position goes back and the function rules see the
  // name again.
  if (token_.TokenType == tktLeftParenthesis) {  // a function call
    Restore(start);
    return nullptr;
  }
  return std::make_unique<TZORExprNodeField>(cursor_, column, table);
}

TZORExprNodePtr TZORExprParser::Aggregate() {
  struct Word {
    TReservedWord word;
    TZORDataOperator op;
    const char* name;
  };
  static const Word words[] = {{rwCOUNT, doCOUNT, "COUNT"}, {rwAVG, doAVG, "AVG"}, {rwMAX, doMAX, "MAX"},
                               {rwMIN, doMIN, "MIN"},       {rwSUM, doSUM, "SUM"}};
  for (const Word& w : words) {
    if (!IsKeyword(w.word)) continue;
    TZORNestingGuard guard(*this);
    Next();
    if (w.op == doCOUNT && token_.TokenType == tktLeftParenthesis) {
      TToken next;
      // Peeks one token past the "(", so `COUNT(*)` is recognised before anything is consumed. The
      // two steps below then skip the "(" and the "*".
      lexer_.LookNextToken(next);
      if (next.TokenType == tktString && next.Text == "*") {
        Next();
        Next();
        ExpectRightParenthesis(err::kSqlParserCountStarRightParen);
        return std::make_unique<TZORExprNodeAggregated>(doCOUNTALL);
      }
    }
    bool distinct = IsKeyword(rwDISTINCT);
    if (distinct) Next();
    if (token_.TokenType != tktLeftParenthesis) RaiseTokenExpected(err::kSqlParserAggregateLeftParen, "(");
    Next();
    // DISTINCT inside the parentheses means the same as before them.
    if (!distinct && IsKeyword(rwDISTINCT)) {
      distinct = true;
      Next();
    }
    TZORExprNodePtr argument = ValueExpression();
    if (!argument) RaiseArgumentExpected(err::kSqlParserFunctionArgument, w.name);
    ExpectRightParenthesis(err::kSqlParserAggregateRightParen);
    return std::make_unique<TZORExprNodeAggregated>(w.op, distinct, std::move(argument));
  }
  return nullptr;
}

// Loops until ")", so each pass must consume something: a comma or an argument. `COALESCE(a,,b)`
// gives two arguments, and `COALESCE(,)` gives none and is refused after the loop.
TZORExprNodePtr TZORExprParser::Coalesce() {
  if (!IsKeyword(rwCOALESCE)) return nullptr;
  TZORNestingGuard guard(*this);
  Next();
  if (token_.TokenType != tktLeftParenthesis) RaiseTokenExpected(err::kSqlParserCoalesceLeftParen, "(");
  Next();
  std::vector<TZORExprNodePtr> arguments;
  while (token_.TokenType != tktRightParenthesis) {
    if (token_.TokenType == tktComma) {  // commas are optional; empty places add nothing
      Next();
      continue;
    }
    TZORExprNodePtr argument = ValueExpression();
    // A token that starts no value would stop the parse here for good.
    if (!argument) RaiseTokenExpected(err::kSqlParserCoalesceArgumentExpected, ")");
    arguments.push_back(std::move(argument));
  }
  if (arguments.empty()) Raise(err::kSqlParserCoalesceNoArguments);
  Next();
  return TZORExprNodeCase::CreateCoalesce(std::move(arguments));
}

// A WHEN directly after CASE selects the searched form, whose branches hold conditions; otherwise
// an input value is read and each WHEN holds a value to match it.
TZORExprNodePtr TZORExprParser::Case() {
  if (!IsKeyword(rwCASE)) return nullptr;
  TZORNestingGuard guard(*this);
  Next();
  auto expected = [&](const ZORError& error) { Raise(error, {token_.Text}); };
  std::unique_ptr<TZORExprNodeCase> node;
  if (IsKeyword(rwWHEN)) {
    node = TZORExprNodeCase::CreateSearchedCase();
    while (IsKeyword(rwWHEN)) {
      Next();
      TZORExprNodePtr condition = SearchCondition();
      if (!condition) expected(err::kSqlParserSearchedCaseConditionExpected);
      if (!IsKeyword(rwTHEN)) RaiseTokenExpected(err::kSqlParserSearchedCaseThenExpected, "THEN");
      Next();
      TZORExprNodePtr result = ValueExpression();
      if (!result) expected(err::kSqlParserSearchedCaseResultExpected);
      // Condition and result are added together, after both were read, so the two lists in the
      // node keep matching positions.
      node->AddWhenExpression(std::move(condition));
      node->AddResultExpression(std::move(result));
    }
    if (IsKeyword(rwELSE)) {
      Next();
      TZORExprNodePtr result = ValueExpression();
      if (!result) expected(err::kSqlParserSearchedCaseElseExpected);
      node->SetElseResultExpression(std::move(result));
    }
    if (!IsKeyword(rwEND)) RaiseTokenExpected(err::kSqlParserSearchedCaseEndExpected, "END");
    Next();
    return node;
  }
  const int32_t after_case = Position();
  TZORExprNodePtr input = ValueExpression();
  if (!input || !(IsKeyword(rwWHEN) || IsKeyword(rwTHEN))) {
    // A condition where the input value would stand, followed by THEN, is a
    // searched CASE that lacks its WHEN. (A value followed by THEN is a
    // simple CASE that lacks it, below.)
    const int32_t after_input = Position();
    Restore(after_case);
    bool condition_then = false;
    try {
      condition_then = SearchCondition() != nullptr && IsKeyword(rwTHEN);
    } catch (const EZORException&) {
      // No condition either: the error of the simple CASE stands.
    }
    Restore(after_case);
    // Raised after the position went back, so the message names the token right after CASE. For
    // `CASE a > 1 THEN 'x' END` that is `a`, where the WHEN belongs.
    if (condition_then) RaiseTokenExpected(err::kSqlParserSearchedCaseWhenExpected, "WHEN");
    // Returns to where the input value ended, so the errors below name the token that stands in
    // place of WHEN.
    Restore(after_input);
  }
  if (!input) expected(err::kSqlParserCaseInputExpected);
  node = TZORExprNodeCase::CreateSimpleCase(std::move(input));
  if (!IsKeyword(rwWHEN)) RaiseTokenExpected(err::kSqlParserCaseWhenExpected, "WHEN");
  while (IsKeyword(rwWHEN)) {
    Next();
    TZORExprNodePtr value = ValueExpression();
    if (!value) expected(err::kSqlParserCaseWhenExpressionExpected);
    if (!IsKeyword(rwTHEN)) RaiseTokenExpected(err::kSqlParserCaseThenExpected, "THEN");
    Next();
    TZORExprNodePtr result = ValueExpression();
    if (!result) expected(err::kSqlParserCaseWhenExpressionExpected);
    node->AddWhenExpression(std::move(value));
    node->AddResultExpression(std::move(result));
  }
  if (IsKeyword(rwELSE)) {
    Next();
    TZORExprNodePtr result = ValueExpression();
    if (!result) expected(err::kSqlParserCaseElseExpected);
    node->SetElseResultExpression(std::move(result));
  }
  if (!IsKeyword(rwEND)) RaiseTokenExpected(err::kSqlParserCaseEndExpected, "END");
  Next();
  return node;
}

TZORExprNodePtr TZORExprParser::Cast() {
  if (!IsKeyword(rwCAST)) return nullptr;
  const int32_t start = Position();
  TZORNestingGuard guard(*this);
  Next();
  // CAST without a parenthesis is not refused but given back unread, so the caller can treat the
  // word otherwise.
  if (token_.TokenType != tktLeftParenthesis) {
    Restore(start);
    return nullptr;
  }
  Next();
  TZORExprNodePtr operand = NullLiteral();
  if (!operand) operand = ValueExpression();
  if (!operand) {
    Restore(start);
    return nullptr;
  }
  // AS and a comma are both accepted between the operand and the type, and neither is demanded.
  if (IsKeyword(rwAS) || token_.TokenType == tktComma) Next();
  const std::string type_name = token_.Text;
  // At the end of the command there is no type name to look up, so the type stays unknown and the
  // test below raises.
  const TZORAdvancedFieldType type = AtEnd() ? aftUnknown : SqlNameToAdvancedFieldType(type_name);
  if (!IsComparableAdvancedFieldType(type))
    throw EZORException(err::kSqlParserCastInvalidType,
                        {type == aftUnknown ? std::string_view(type_name) : AdvancedFieldTypeToSqlName(type)});
  Next();
  TZORExprNodePtr size;
  if (token_.TokenType == tktLeftParenthesis) {
    Next();
    // The result may be null: empty parentheses after the type name pass, and the node is then
    // made without a size.
    size = NumericValueExpression();
    ExpectRightParenthesis(err::kSqlParserCastSizeRightParen);
  }
  ExpectRightParenthesis(err::kSqlParserCastRightParen);
  return std::make_unique<TZORExprNodeCast>(std::move(operand), type, std::move(size));
}

// Reads a string operand and any concatenation after it. A single operand comes back unwrapped, so
// the result can be any value primary, not only text.
TZORExprNodePtr TZORExprParser::StringValueExpression() {
  TZORExprNodePtr first = StringPrimary();
  if (!first) {
    // The NULL literal is no string primary, yet 'ab' || NULL || 'c' is
    // 'abc' and NULL || NULL is NULL: it stands in a "||" chain (only
    // there: NULL + 1 stays arithmetic).
    const int32_t start = Position();
    first = NullLiteral();
    if (!first) return nullptr;
    if (!IsSymbol("||")) {
      Restore(start);
      return nullptr;
    }
  }
  return ConcatenationAfter(std::move(first));
}

// Collects the whole chain into one node: `a || b || c` gives three operands side by side. It
// takes an operand already read, which lets DateTimeArithmetic pass its date-time primary without
// a second reading.
TZORExprNodePtr TZORExprParser::ConcatenationAfter(TZORExprNodePtr first) {
  if (!(IsSymbol("||") || IsSymbol("+"))) return first;
  std::vector<TZORExprNodePtr> operands;
  operands.push_back(std::move(first));
  while (IsSymbol("||") || IsSymbol("+")) {
    const int32_t before_operator = Position();
    Next();
    TZORExprNodePtr next = ConcatenationOperand();
    if (!next) {
      // An operator without its operand is no part of the chain: `x ||` at
      // the end of the command lacks what follows, and elsewhere the
      // operator is left to the reader after the expression, which refuses
      // it, instead of being dropped with the text it stood for.
      if (AtEnd()) RaiseEndAfter(err::kSqlParserExpressionExpectedAtEnd, before_operator);
      Restore(before_operator);
      break;
    }
    operands.push_back(std::move(next));
  }
  // Only one operand is left when the first operator had nothing usable after it; that operand is
  // returned and the operator stays unread.
  if (operands.size() == 1) return std::move(operands.front());
  return MakeConcatNode(std::move(operands));
}

// A signed operand has to be handled here, since StringPrimary takes no sign. Returns null with
// the position before the sign when nothing fits.
TZORExprNodePtr TZORExprParser::ConcatenationOperand() {
  if (TZORExprNodePtr next = StringPrimary()) return next;
  if (TZORExprNodePtr null = NullLiteral()) return null;
  if (!(IsSymbol("+") || IsSymbol("-"))) return nullptr;
  // A sign before the operand: `s || -k` joins the negated number, and a
  // "+" stands before text as well (`s || +'x'`).
  const int32_t sign_at = Position();
  if (TZORExprNodePtr factor = Factor()) return factor;
  Restore(sign_at);
  if (IsSymbol("+")) {
    Next();
    if (TZORExprNodePtr next = StringPrimary()) return next;
    if (TZORExprNodePtr null = NullLiteral()) return null;
  }
  Restore(sign_at);
  return nullptr;
}

// Takes any value primary, text and date constants included, which NumericPrimary turns down.
// Functions come after it because they are no value primaries.
TZORExprNodePtr TZORExprParser::StringPrimary() {
  if (TZORExprNodePtr value = ValuePrimary()) return value;
  if (TZORExprNodePtr function = ParseStringFunction(*this)) return function;
  return DateTimePrimary();
}

// Covers date-time functions and parameters that hold a date-time. Literals such as DATE
// '2020-01-31' are read by ValuePrimary instead.
TZORExprNodePtr TZORExprParser::DateTimePrimary() {
  if (TZORExprNodePtr function = ParseDateTimeFunction(*this)) return function;
  const TZORVariant* param = token_.TokenType == tktParameter ? token_.ParamValue : nullptr;
  if (param != nullptr && !param->IsNull() && param->IsDateTimeDataType()) {
    TZORExprNodePtr node = MakeConst(*param);
    Next();
    return node;
  }
  return nullptr;
}

}  // namespace zor
