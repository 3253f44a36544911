/*
 * Parses queries into trees by recursive descent; nothing is run here. TZORSQLUnion reads the set
 * operations around whole SELECTs, TZORSQLSelect reads the clauses of one SELECT, and FROM items
 * become trees of TZORTableReference, which may hold a TZORSQLUnion again. The parse methods share
 * Token, the one token of lookahead: each is entered with Token on its first word and leaves it on
 * the first token it did not use. Expressions and nested commands move the lexer themselves, so
 * Sync must follow them before Token is looked at.
 */
#include "engine/components/statements/zor_sql_select.h"

#include <charconv>
#include <utility>

#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "platform/text/case_map.h"

namespace zor {
namespace {

// Reserved words are let in, so a keyword can serve as a table name where one of these is
// expected.
constexpr TTokenTypes kTableTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};
// What may begin a FROM item: a table name, or a parenthesis around a nested reference or query.
// SELECT itself passes as a reserved word.
constexpr TTokenTypes kFromTokens{tktString,      tktQuotedString, tktBracketedString,
                                  tktReservedWord, tktParameter,   tktLeftParenthesis};

// Names are compared without regard to case, by their upper-case forms.
bool SameText(std::string_view a, std::string_view b) { return zet::AnsiUpperCase(a) == zet::AnsiUpperCase(b); }

// A column named by the alias of a column item of the select list (and not
// qualified otherwise) becomes that column: SELECT a AS x ... WHERE x = 1
// reads a. A computed item's alias is never replaced.
void ReplacePseudonyms(TZORExprNode* node, const std::vector<TZORSelectListItem>& select_list) {
  if (node == nullptr) return;
  if (auto* field = dynamic_cast<TZORExprNodeField*>(node)) {
    for (const TZORSelectListItem& item : select_list) {
      // A repeated column is marked IsExpression by ParseSelectItem, so its alias is passed over
      // here like that of a computed item.
      if (item.IsExpression || item.AllFields || item.Pseudonym.empty() || !SameText(field->FFieldName, item.Pseudonym))
        continue;
      // A qualified name is replaced when its qualifier is the one written in the select list:
      // with `t.a AS x`, `t.x` becomes `t.a`, while with `a AS x` the name `t.x` stays as it is.
      if (!field->FTableName.empty() && !SameText(field->FTableName, item.TableName)) continue;
      field->FFieldName = item.FieldName;
      field->FTableName = item.TableName;
      // Stops at the first match, or the new name could be taken for another alias: in SELECT a AS
      // b, b AS a, the condition b = 1 must become a = 1 and not turn back into b = 1.
      return;
    }
  }
  for (int32_t i = 0; i < node->ChildCount(); ++i) ReplacePseudonyms(node->Child(i), select_list);
}

// The ON conditions of a FROM item's joins.
void ReplacePseudonymsInJoins(TZORTableReference& ref, const std::vector<TZORSelectListItem>& select_list) {
  // Walks the join tree down both sides. A query in FROM is not entered: its own Parse has already
  // replaced its aliases from its own select list.
  if (ref.SearchCondition != nullptr) ReplacePseudonyms(ref.SearchCondition->Root(), select_list);
  if (ref.LeftTable != nullptr) ReplacePseudonymsInJoins(*ref.LeftTable, select_list);
  if (ref.RightTable != nullptr) ReplacePseudonymsInJoins(*ref.RightTable, select_list);
}

}  // namespace

// --- Table references ------------------------------------------------------------

TZORTableReference::TZORTableReference() = default;
TZORTableReference::~TZORTableReference() = default;

// Turns this node into the join and moves what it held into a new left child, so the pointer the
// caller holds remains the root. Repeated calls therefore build a left-deep tree: a JOIN b JOIN c
// becomes ((a, b), c). An alias given to a parenthesised join moves down with that join.
void TZORTableReference::MakeJoin(std::unique_ptr<TZORTableReference> right, TZORJoinType join_type,
                                  std::unique_ptr<TZORSQLExpression> condition,
                                  std::vector<zet::AnsiString> using_fields, bool natural) {
  auto left = std::make_unique<TZORTableReference>();
  left->TableType = TableType;
  left->DatabaseName = std::move(DatabaseName);
  left->TableName = std::move(TableName);
  left->Pseudonym = std::move(Pseudonym);
  left->Password = std::move(Password);
  left->InMemory = InMemory;
  left->NaturalJoin = NaturalJoin;
  left->JoinType = JoinType;
  left->LeftTable = std::move(LeftTable);
  left->RightTable = std::move(RightTable);
  left->UsingFields = std::move(UsingFields);
  left->SearchCondition = std::move(SearchCondition);
  left->SubQuery = std::move(SubQuery);
  // A moved-from string has an unspecified value; without the clearing, the join could still carry
  // the name, alias or password of its left operand.
  DatabaseName.clear();
  TableName.clear();
  Pseudonym.clear();
  Password.clear();
  InMemory = false;
  TableType = attJoinedTable;
  JoinType = join_type;
  NaturalJoin = natural;
  LeftTable = std::move(left);
  RightTable = std::move(right);
  SearchCondition = std::move(condition);
  UsingFields = std::move(using_fields);
}

// --- Cursor commands ---------------------------------------------------------------

void TZORSQLCursorCommand::ExecSQL() { throw EZORException(err::kSqlStatementNotAvailable, {"SELECT"}); }

// Reads Token again from the lexer's position after an expression, a name list or a nested command
// has moved the lexer. At the end of the command the text is emptied, so that the last word does
// not linger in Token.
bool TZORSQLCursorCommand::Sync() {
  const bool found = CurrentToken();
  if (!found) Token.Text.clear();
  return found;
}

// Entered on ORDER by both TZORSQLSelect and TZORSQLUnion. It appends to OrderBySpecs in the
// written order, which is the order of significance, and leaves Token after the last item.
void TZORSQLCursorCommand::ParseOrderBy() {
  auto next = [&] {
    if (!NextToken()) Token.Text.clear();
  };
  next();
  if (!IsWord(rwBY)) RaiseExpected(err::kSqlOrderByByExpected, "BY");
  next();
  // An integer is accepted beside names, so `ORDER BY 2 DESC` parses; it goes into ColumnName like
  // a name, and what it refers to is not resolved here.
  if (!TTokenTypes{tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord, tktParameter}.Contains(
          Token.TokenType))
    RaiseAtToken(err::kSqlOrderByFieldExpected);
  for (;;) {
    TZORSortSpecification spec;
    spec.ColumnName = NameOf(Token);
    next();
    if (Token.TokenType == tktDot) {
      next();
      if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlOrderByColumnAfterDotExpected);
      // The dot shows that the name read first was the table's: `t.a` is first stored as column t,
      // then becomes table t, column a.
      spec.TableName = std::move(spec.ColumnName);
      spec.ColumnName = NameOf(Token);
      next();
    }
    if (IsWord(rwASC)) {
      next();
    } else if (IsWord(rwDESC)) {
      spec.Descending = true;
      next();
    }
    OrderBySpecs.push_back(std::move(spec));
    if (Token.TokenType != tktComma) return;
    next();
    if (!TTokenTypes{tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord}.Contains(
            Token.TokenType))
      RaiseAtToken(err::kSqlOrderByNextFieldUnexpected);
  }
}

// --- SELECT ------------------------------------------------------------------------

TZORSQLSelect::~TZORSQLSelect() = default;

// Reads the clauses in their fixed order, each one optional except the select list and FROM. A
// token that starts none of them ends the parse without an error: it may be a UNION or a closing
// parenthesis that belongs to the caller.
void TZORSQLSelect::Parse() {
  auto next = [&] {
    if (!NextToken()) Token.Text.clear();
  };
  // Must be set up before FROM is read, since ParseTableReference counts its joins through
  // join_levels_. Each further comma table and each JOIN of this SELECT adds a level.
  TZORQueryNestingLevels join_levels(LLex, join_levels_);
  if (!Sync()) throw EZORException(err::kSqlSelectBlankCommand);
  if (!IsWord(rwSELECT)) RaiseAtToken(err::kSqlSelectKeywordExpected);
  next();
  if (IsWord(rwALL)) {
    Distinct = false;
    next();
  } else if (IsWord(rwDISTINCT)) {
    Distinct = true;
    next();
  }
  if (IsWord(rwTOP)) {
    next();
    // TOP takes a count and, after a comma, the first row: `TOP 10, 21` sets TopRowCount to 10 and
    // FirstRowNo to 21.
    TopRowCount = ReadTopNumber(err::kSqlSelectTopCountExpected);
    if (Token.TokenType == tktComma) {
      next();
      FirstRowNo = ReadTopNumber(err::kSqlSelectTopFirstRowExpected);
    }
  }
  ParseSelectList();
  if (IsWord(rwINTO)) ParseInto();
  // `SELECT SELECT 1 FROM t`: the query in the select list took the FROM
  // and the command ends. Its SELECT is where the statement went wrong.
  if (Token.TokenType == tktNone && bare_query_)
    throw EZORException(err::kSqlSelectExpressionExpected,
                        {bare_query_->Text, bare_query_->LineNum, bare_query_->ColumnNum});
  if (!IsWord(rwFROM)) RaiseExpected(err::kSqlSelectFromExpected, "FROM");
  next();
  if (!kFromTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlSelectFromTableExpected);
  FromTables.push_back(ParseTableReference(err::kSqlSelectFromTableInvalid));
  while (Token.TokenType == tktComma) {
    // A comma adds a level just as a JOIN does, because each further table is one more operand to
    // combine.
    join_levels.Add();
    next();
    if (!kFromTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlSelectFromNextTableExpected);
    FromTables.push_back(ParseTableReference(err::kSqlSelectFromNextTableInvalid));
  }
  if (IsWord(rwWHERE)) {
    next();
    SearchCondition = ParseCondition();
  }
  if (IsWord(rwGROUP)) {
    next();
    if (!IsWord(rwBY)) RaiseExpected(err::kSqlSelectGroupByExpected, "BY");
    next();
    ParseGroupBy();
  }
  if (IsWord(rwHAVING)) {
    next();
    HavingCondition = ParseCondition();
  }
  // In a set operation the last SELECT, unless in parentheses, takes the ORDER BY meant for the
  // whole result; TZORSQLUnion::Parse moves it up afterwards.
  if (IsWord(rwORDER)) ParseOrderBy();
  // Select-list aliases in WHERE, HAVING and ON.
  if (!AllFields) {
    // `SELECT *` has no items and so no aliases to replace. GROUP BY and ORDER BY names are left
    // as written here.
    if (SearchCondition != nullptr) ReplacePseudonyms(SearchCondition->Root(), SelectList);
    if (HavingCondition != nullptr) ReplacePseudonyms(HavingCondition->Root(), SelectList);
    for (const auto& ref : FromTables) ReplacePseudonymsInJoins(*ref, SelectList);
  }
}

// Reads a literal or a parameter that is not NULL; anything else raises the caller's error. Token
// ends on the token after the number.
int32_t TZORSQLSelect::ReadTopNumber(const ZORError& error) {
  int64_t value = 0;
  if (Token.TokenType == tktInt) {
    const char* begin = Token.Text.data();
    const char* end = begin + Token.Text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole token must be the number and it must fit the 32-bit result: 2147483647 is
    // accepted, 2147483648 raises the error.
    if (ec != std::errc() || ptr != end || value > INT32_MAX) RaiseAtToken(error);
  } else if (Token.TokenType == tktParameter && Token.ParamValue != nullptr && !Token.ParamValue->IsNull()) {
    value = Token.ParamValue->AsInteger();
  } else {
    RaiseAtToken(error);
  }
  if (!NextToken()) Token.Text.clear();
  return static_cast<int32_t>(value);
}

void TZORSQLSelect::ParseSelectList() {
  // A lone star comes from the lexer as a tktString. It stands for the whole list: SelectList
  // stays empty, and in `*, a` the comma is left over, so Parse reports the missing FROM. A `t.*`
  // goes through ParseSelectItem instead.
  if (Token.TokenType == tktString && Token.Text == "*") {
    AllFields = true;
    if (!NextToken()) Token.Text.clear();
    return;
  }
  ParseSelectItem();
  while (Token.TokenType == tktComma) {
    if (!NextToken()) Token.Text.clear();
    ParseSelectItem();
  }
}

// Parses a value expression with its optional alias and sorts it into one of four kinds: a
// computed item, all columns of a table, a plain column, or a repeat of an earlier column.
void TZORSQLSelect::ParseSelectItem() {
  // Copied because Token has moved on by the time an empty expression is found, and the error must
  // point at where the item began.
  const TToken first = Token;
  if (first.TokenType == tktNone) RaiseAtToken(err::kSqlSelectExpressionExpected);
  auto expression = std::make_unique<TZORSQLExpression>();
  // The token numbers before and after the expression delimit its source text, which an unnamed
  // computed item keeps.
  const int32_t start = LLex.GetCurrentTokenNo();
  expression->ParseForValueExpression(LLex);
  const int32_t end = LLex.GetCurrentTokenNo();
  Sync();
  if (expression->IsEmpty())
    throw EZORException(err::kSqlSelectExpressionExpected, {first.Text, first.LineNum, first.ColumnNum});
  // Remembers the first item that begins with SELECT and no parenthesis. Such a query may take the
  // outer FROM as its own, and Parse then reports this token when the command ends too early.
  if (IsReservedWord(first, rwSELECT) && !bare_query_) bare_query_ = first;
  TZORSelectListItem item;
  // An operator after the expression is none of its name: `x ||` lacks
  // its operand.
  if (IsWord(rwAS)) {
    // After AS a name is required. Without AS a name token is still taken as the alias, as in
    // `Price p`, but any other token is left for the caller.
    if (!NextToken() || !IsNameToken(Token)) RaiseAtToken(err::kSqlSelectFieldPseudonymExpected);
    item.Pseudonym = Token.Text;
    if (!NextToken()) Token.Text.clear();
  } else if (IsNameToken(Token)) {
    item.Pseudonym = Token.Text;
    if (!NextToken()) Token.Text.clear();
  }
  if (!expression->IsField()) {
    if (item.Pseudonym.empty()) expression->SourceText = LLex.TokensText(start, end);
    item.IsExpression = true;
    item.ValueExpr = std::move(expression);
    SelectList.push_back(std::move(item));
    return;
  }
  std::string table_name, field_name;
  expression->GetFieldInfo(table_name, field_name);
  item.TableName = table_name;
  item.FieldName = field_name;
  // `t.*` is kept as one item with AllFields set; its columns are not listed here.
  if (field_name == "*") {
    item.AllFields = true;
    SelectList.push_back(std::move(item));
    return;
  }
  // Compares the names as they are written, so `Price` and `t.Price` do not count as the same
  // column. Earlier repeats are marked IsExpression and skipped, but the first occurrence still
  // matches.
  bool duplicated = false;
  for (const TZORSelectListItem& other : SelectList)
    if (!other.IsExpression && !other.AllFields && SameText(other.TableName, table_name) &&
        SameText(other.FieldName, field_name))
      duplicated = true;
  if (duplicated) {
    // The same column twice: the second is an expression with a name of
    // its own (Price, Price_1, Price_2, ...).
    item.IsExpression = true;
    // Tells a repeated column apart from a computed item, as both have IsExpression set.
    item.IsDuplicatedField = true;
    item.ValueExpr = std::move(expression);
    if (item.Pseudonym.empty()) {
      // Tries suffixes until one is free among the earlier items with the same table qualifier. In
      // `Price, Price, Price` the second gets Price_1; for the third Price_1 is taken as an alias,
      // so it gets Price_2. In `Price, Price_1, Price` the last gets Price_2 as well, because
      // Price_1 is a column. The list is finite, so the loop ends.
      for (int n = 1;; ++n) {
        const std::string candidate = field_name + "_" + std::to_string(n);
        bool taken = false;
        for (const TZORSelectListItem& other : SelectList)
          if (SameText(other.TableName, table_name) &&
              (SameText(other.FieldName, candidate) || SameText(other.Pseudonym, candidate)))
            taken = true;
        if (!taken) {
          item.Pseudonym = candidate;
          break;
        }
      }
    }
  }
  SelectList.push_back(std::move(item));
}

// Reads INTO [MEMORY [IMMEDIATE]] [database.]table. A filled IntoTable is what later marks the
// query as one that makes a table (HasInto).
void TZORSQLSelect::ParseInto() {
  auto next = [&] {
    if (!NextToken()) Token.Text.clear();
  };
  next();
  if (IsWord(rwMEMORY)) {
    IntoMemory = true;
    next();
    if (IsWord(rwIMMEDIATE)) {
      IntoImmediate = true;
      next();
    }
  }
  if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlSelectIntoTableNameExpected);
  // Whether this name is the table or its database is known only after the next token: a dot makes
  // it the database.
  const zet::AnsiString name = NameOf(Token);
  next();
  if (Token.TokenType != tktDot) {
    IntoTable = name;
    return;
  }
  next();
  if (!TTokenTypes{tktString, tktQuotedString, tktBracketedString, tktParameter}.Contains(Token.TokenType))
    RaiseAtToken(err::kSqlSelectIntoTableAfterDatabaseExpected);
  IntoDatabase = name;
  IntoTable = NameOf(Token);
  next();
}

// The expression parser starts at the lexer's position, so the caller must have moved past WHERE,
// HAVING or ON first.
std::unique_ptr<TZORSQLExpression> TZORSQLSelect::ParseCondition() {
  auto expression = std::make_unique<TZORSQLExpression>();
  expression->ParseForBooleanExpression(LLex);
  Sync();
  return expression;
}

void TZORSQLSelect::ParseGroupBy() {
  for (int i = 0;; ++i) {
    const TToken first = Token;
    TZORSQLExpression expression;
    if (first.TokenType != tktNone) expression.ParseForValueExpression(LLex);
    Sync();
    // Only plain columns can be grouped by: `GROUP BY a + b` is refused, as is an empty item. The
    // error differs for the first item and the later ones, and names the token where the item
    // began.
    if (expression.IsEmpty() || !expression.IsField())
      throw EZORException(i == 0 ? err::kSqlFieldRefListFirstNotField : err::kSqlFieldRefListNextNotField,
                          {first.Text, first.LineNum, first.ColumnNum});
    std::string table_name, field_name;
    expression.GetFieldInfo(table_name, field_name);
    GroupByFields.AppendField(table_name, field_name);
    if (Token.TokenType != tktComma) return;
    if (!NextToken()) Token.Text.clear();
    // Checked before the next round, so that a comma with nothing usable after it is reported at
    // the token found there.
    if (!kNameOrKeywordTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlFieldRefListUnexpectedToken);
  }
}

// Reads one FROM item with all joins that follow it. Each join wraps what has been read so far, so
// `a JOIN b LEFT JOIN c` becomes a left join whose left side is the join of a and b.
std::unique_ptr<TZORTableReference> TZORSQLSelect::ParseTableReference(const ZORError& unreadable) {
  auto next = [&] {
    if (!NextToken()) Token.Text.clear();
  };
  std::unique_ptr<TZORTableReference> ref = ParsePrimaryReference(unreadable);
  for (;;) {
    // The type stays inner for JOIN, INNER JOIN and NATURAL JOIN; the words below change it.
    TZORJoinType type = ajtInner;
    bool natural = false;
    if (IsWord(rwCROSS)) {
      type = ajtCross;
      ExpectNextToken({tktReservedWord}, err::kSqlSelectCrossUnexpected);
    } else {
      const bool starts = IsWord(rwNATURAL) || IsWord(rwINNER) || IsWord(rwLEFT) || IsWord(rwRIGHT) ||
                          IsWord(rwFULL) || IsWord(rwJOIN);
      // No join word follows: the comma, WHERE or other token is left to the caller.
      if (!starts) return ref;
      if (IsWord(rwNATURAL)) {
        natural = true;
        ExpectNextToken({tktReservedWord}, err::kSqlSelectNaturalUnexpected);
      }
      if (IsWord(rwINNER)) {
        ExpectNextToken({tktReservedWord}, err::kSqlSelectInnerUnexpected);
      } else if (IsWord(rwLEFT) || IsWord(rwRIGHT) || IsWord(rwFULL)) {
        // The type must be set before Token moves, since it is told by the current word and then
        // chooses the error for a bad word after it.
        type = IsWord(rwLEFT) ? ajtLeftOuter : IsWord(rwRIGHT) ? ajtRightOuter : ajtFullOuter;
        ExpectNextToken({tktReservedWord}, type == ajtLeftOuter    ? err::kSqlSelectLeftUnexpected
                                           : type == ajtRightOuter ? err::kSqlSelectRightUnexpected
                                                                   : err::kSqlSelectFullUnexpected);
        if (IsWord(rwOUTER)) ExpectNextToken({tktReservedWord}, err::kSqlSelectOuterUnexpected);
      }
    }
    if (!IsWord(rwJOIN)) RaiseExpected(err::kSqlSelectJoinExpected, "JOIN");
    join_levels_->Add();
    next();
    if (!kFromTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlSelectJoinTableExpected);
    // The right side is a single primary, not a full reference, which makes joins group to the
    // left. `a JOIN (b JOIN c ON ...) ON ...` needs its parentheses to group the other way.
    std::unique_ptr<TZORTableReference> right = ParsePrimaryReference(err::kSqlSelectJoinTableExpected);
    std::unique_ptr<TZORSQLExpression> condition;
    std::vector<zet::AnsiString> using_fields;
    // ON and USING exclude each other, and both may be absent; the join then has no condition and
    // no field names.
    if (IsWord(rwON)) {
      next();
      condition = ParseCondition();
    } else if (IsWord(rwUSING)) {
      next();
      if (Token.TokenType != tktLeftParenthesis) RaiseExpected(err::kSqlSelectUsingParenExpected, "(");
      next();
      ReadFieldNameList(using_fields);
      Sync();
      if (Token.TokenType == tktRightParenthesis) next();
    }
    ref->MakeJoin(std::move(right), type, std::move(condition), std::move(using_fields), natural);
  }
}

// Reads one operand of a join: a parenthesised reference, a query, or a named table with its
// optional database, alias and password.
std::unique_ptr<TZORTableReference> TZORSQLSelect::ParsePrimaryReference(const ZORError& unreadable) {
  auto next = [&] {
    if (!NextToken()) Token.Text.clear();
  };
  auto alias = [&](TZORTableReference& ref) {
    TZORSQLTableRef read;
    CheckPseudonym(read);
    // Assigned only when an alias was read: in `(t x)` nothing follows the parenthesis, and the
    // inner alias x must not be wiped out.
    if (!read.Alias.empty()) ref.Pseudonym = read.Alias;
  };
  if (Token.TokenType == tktLeftParenthesis) {
    // Parentheses recurse through ParseTableReference, so each open one counts as a nesting level
    // of the lexer.
    TZORQueryNestingGuard level(LLex);
    next();
    if (!kFromTokens.Contains(Token.TokenType)) RaiseAtToken(err::kSqlSelectNestedTableExpected);
    // `(SELECT a FROM t) x` also comes this way: the recursion finds SELECT and returns a query
    // reference, then x is read after the parenthesis and becomes its alias.
    std::unique_ptr<TZORTableReference> inner = ParseTableReference(err::kSqlSelectNestedTableExpected);
    if (Token.TokenType == tktRightParenthesis) next();
    alias(*inner);
    return inner;
  }
  auto ref = std::make_unique<TZORTableReference>();
  if (IsWord(rwSELECT)) {
    ref->TableType = attSubQuery;
    // Parsed as a TZORSQLUnion and not as a single SELECT, so that a query in FROM may contain set
    // operations.
    ref->SubQuery = NewCommand<TZORSQLUnion>(LLex, LQuery);
    Sync();
    alias(*ref);
    return ref;
  }
  if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(unreadable);
  // The query's own setting is the default; the word MEMORY turns it on for this table alone.
  ref->InMemory = LQuery.InMemory();
  if (IsWord(rwMEMORY)) {
    ref->InMemory = true;
    next();
    if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(unreadable);
  }
  zet::AnsiString name = NameOf(Token);
  if (Token.TokenType == tktParameter && name.size() > 1 && name.front() == '"') {
    // "database file".table in one parameter value.
    const size_t close = name.find('"', 1);
    if (close != zet::AnsiString::npos) {
      ref->DatabaseName = name.substr(1, close - 1);
      // With the value "a.db".t the closing quote is at 5: the database is a.db and the table
      // starts at 7, past quote and dot. The length test keeps substr in range when the value ends
      // at its closing quote.
      name = close + 2 <= name.size() ? name.substr(close + 2) : zet::AnsiString();
    }
  }
  next();
  if (Token.TokenType == tktDot) {
    next();
    if (!kTableTokens.Contains(Token.TokenType)) RaiseAtToken(unreadable);
    // As in ParseInto, the dot turns the name already read into the database, replacing one taken
    // from a parameter's value.
    ref->DatabaseName = name;
    name = NameOf(Token);
    next();
  }
  ref->TableName = name;
  alias(*ref);
  // The password comes after the alias and must be a quoted string or a parameter, not a bare
  // word.
  if (IsWord(rwPASSWORD)) {
    next();
    if (Token.TokenType != tktQuotedString && Token.TokenType != tktParameter)
      RaiseAtToken(err::kSqlSelectTablePasswordExpected);
    ref->Password = NameOf(Token);
    next();
  }
  return ref;
}

// --- Query expressions ---------------------------------------------------------------

TZORQueryExprNode::TZORQueryExprNode() = default;
TZORQueryExprNode::~TZORQueryExprNode() = default;

// Works like MakeJoin: this node becomes the operation and its former content the left child, so a
// UNION b UNION c becomes ((a, b), c) under the same root pointer. The moves leave SelectCommand
// null here.
void TZORQueryExprNode::AddNode(TZORQueryExprType type, std::unique_ptr<TZORQueryExprNode> right,
                                std::vector<zet::AnsiString> names, bool corresponding, bool all) {
  auto left = std::make_unique<TZORQueryExprNode>();
  left->NodeType = NodeType;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingFields = std::move(CorrespondingFields);
  left->SelectCommand = std::move(SelectCommand);
  NodeType = type;
  Left = std::move(left);
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  CorrespondingFields = std::move(names);
}

// Looks through the whole tree, so an INTO in any operand is found and not just one in the first
// SELECT.
bool TZORQueryExprNode::HasInto() const {
  if (NodeType == qetSelect) return SelectCommand != nullptr && !SelectCommand->IntoTable.empty();
  return (Left && Left->HasInto()) || (Right && Right->HasInto());
}

// Operands are attached on the right, so following Right leads to the SELECT written last. Gives
// null when the walk ends on an operation without a right operand.
TZORSQLSelect* TZORQueryExprNode::LastSelect() {
  TZORQueryExprNode* node = this;
  while (node->NodeType != qetSelect && node->Right) node = node->Right.get();
  return node->NodeType == qetSelect ? node->SelectCommand.get() : nullptr;
}

TZORSQLUnion::~TZORSQLUnion() = default;

// Parses the whole query expression, then settles what belongs to the result as a whole: the INTO
// target and the ORDER BY.
void TZORSQLUnion::Parse() {
  TZORQueryNestingLevels operation_levels(LLex, operation_levels_);
  if (!Sync()) throw EZORException(err::kSqlSelectBlankCommand);
  FRootNode = ParseQueryExpression();
  // Reached with ORDER when the last operand stood in parentheses, as in `(SELECT ...) ORDER BY
  // a`; otherwise that SELECT has already read the clause itself.
  if (IsWord(rwORDER)) ParseOrderBy();
  if (FRootNode->NodeType == qetSelect) {
    TZORSQLSelect& select = *FRootNode->SelectCommand;
    // A single SELECT passes its INTO target up, so that a caller can read it from the union. Its
    // ORDER BY stays with the SELECT.
    IntoTable = select.IntoTable;
    IntoDatabase = select.IntoDatabase;
    IntoMemory = select.IntoMemory;
    IntoImmediate = select.IntoImmediate;
    return;
  }
  // With more than one SELECT, an INTO in any of them is refused.
  if (FRootNode->HasInto()) throw EZORException(err::kSqlUnionSubselectInto);
  // The ORDER BY written after the last SELECT orders the whole result,
  // also when that SELECT is the right operand of an INTERSECT deeper down.
  if (OrderBySpecs.empty()) {
    // In `SELECT a FROM t UNION SELECT a FROM u ORDER BY a` the second SELECT has taken the
    // clause, and it is moved up from there. An ORDER BY read above takes precedence and leaves
    // the SELECT's own in place.
    TZORSQLSelect* last = FRootNode->LastSelect();
    if (last != nullptr && !last->OrderBySpecs.empty()) {
      OrderBySpecs = std::move(last->OrderBySpecs);
      // The operand must end up without a sort of its own, and a moved-from vector is not
      // guaranteed to be empty.
      last->OrderBySpecs.clear();
    }
  }
}

// The lower level of precedence: UNION, EXCEPT and MINUS group from left to right, and each
// operand is a term in which INTERSECT has already been bound. `a UNION b INTERSECT c` becomes a
// UNION (b INTERSECT c).
std::unique_ptr<TZORQueryExprNode> TZORSQLUnion::ParseQueryExpression() {
  std::unique_ptr<TZORQueryExprNode> node = ParseTerm();
  while (IsWord(rwUNION) || IsWord(rwEXCEPT) || IsWord(rwMINUS)) {
    // MINUS is another word for EXCEPT and gives the same node type.
    const TZORQueryExprType type = IsWord(rwUNION) ? qetUnion : qetExcept;
    operation_levels_->Add();
    if (!NextToken()) Token.Text.clear();
    bool all = false, corresponding = false;
    std::vector<zet::AnsiString> names;
    ParseOperationOptions(all, corresponding, names);
    node->AddNode(type, ParseTerm(), std::move(names), corresponding, all);
  }
  return node;
}

// The higher level of precedence: a chain of INTERSECT, also grouped from left to right.
std::unique_ptr<TZORQueryExprNode> TZORSQLUnion::ParseTerm() {
  std::unique_ptr<TZORQueryExprNode> node = ParsePrimary();
  while (IsWord(rwINTERSECT)) {
    operation_levels_->Add();
    if (!NextToken()) Token.Text.clear();
    bool all = false, corresponding = false;
    std::vector<zet::AnsiString> names;
    ParseOperationOptions(all, corresponding, names);
    node->AddNode(qetIntersect, ParsePrimary(), std::move(names), corresponding, all);
  }
  return node;
}

std::unique_ptr<TZORQueryExprNode> TZORSQLUnion::ParsePrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    // Each open parenthesis recurses into ParseQueryExpression and counts as a nesting level while
    // it is being read.
    TZORQueryNestingGuard level(LLex);
    if (!NextToken()) Token.Text.clear();
    std::unique_ptr<TZORQueryExprNode> node = ParseQueryExpression();
    if (Token.TokenType == tktRightParenthesis && !NextToken()) Token.Text.clear();
    return node;
  }
  if (!IsWord(rwSELECT)) RaiseExpected(err::kSqlUnionSelectExpected, "SELECT");
  auto node = std::make_unique<TZORQueryExprNode>();
  // The SELECT parses itself up to the first token it cannot use, such as UNION or a closing
  // parenthesis; Sync then brings Token to that place.
  node->SelectCommand = NewCommand<TZORSQLSelect>(LLex, LQuery);
  Sync();
  return node;
}

// Reads [ALL] [CORRESPONDING [BY (names)]] after the operation's word. The outputs are set only
// for what is written, so the caller passes them in as false and empty; CORRESPONDING without BY
// leaves names empty.
void TZORSQLUnion::ParseOperationOptions(bool& all, bool& corresponding, std::vector<zet::AnsiString>& names) {
  if (IsWord(rwALL)) {
    all = true;
    if (!NextToken()) Token.Text.clear();
  }
  if (!IsWord(rwCORRESPONDING)) return;
  corresponding = true;
  if (!NextToken()) Token.Text.clear();
  if (!IsWord(rwBY)) return;
  if (!NextToken()) Token.Text.clear();
  if (Token.TokenType != tktLeftParenthesis) RaiseExpected(err::kSqlUnionCorrespondingParenExpected, "(");
  if (!NextToken()) Token.Text.clear();
  ReadFieldNameList(names);
  Sync();
  if (Token.TokenType == tktRightParenthesis && !NextToken()) Token.Text.clear();
}

}  // namespace zor
