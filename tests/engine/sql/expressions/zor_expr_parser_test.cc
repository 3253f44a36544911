// The expression parser: trees of the documented examples, the error codes
// with their positions, and filters evaluated over rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/core/base/zor_error_codes.h"
#include "engine/zor_engine_init.h"
#include "engine/sql/expressions/zor_expr_parser.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "tests/engine/sql/expr_tree_dump.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Dump;
using sqltest::Raised;

class ParserTest : public ::testing::Test {
 protected:
  // Row 0 is 1, 2, 3, TRUE, 'Müller', 2.5; row 1 is 2, NULL, 1, NULL, 'mia', NULL; row 2 has b = 2
  // and NULL everywhere else. The expected row lists in the tests below depend on exactly these
  // values, so a change here alters many results at once.
  ParserTest()
      : table_({{"A", aftInteger, 0}, {"B", aftInteger, 0}, {"C", aftInteger, 0}, {"X", aftBoolean, 0},
                {"NAME", aftString, 20}, {"F", aftDouble, 0}}) {
    auto one = sqltest::Int(1), two = sqltest::Int(2), three = sqltest::Int(3);
    // The ü is the single byte FC, so each letter of the name is one character of the column's
    // text.
    auto muller = sqltest::Str("M\xFCller"), mia = sqltest::Str("mia");
    TZORVariant yes(bftLogical);
    yes.SetAsBoolean(true);
    auto f = sqltest::Dbl(2.5);
    table_.AddRow({one.get(), two.get(), three.get(), &yes, muller.get(), f.get()});
    table_.AddRow({two.get(), nullptr, one.get(), nullptr, mia.get(), nullptr});
    table_.AddRow({nullptr, two.get(), nullptr, nullptr, nullptr, nullptr});
  }

  // Parses the text as a filter on the table and returns the dumped tree without evaluating it.
  // Parse errors pass through to the caller, which is what the error tests rely on.
  std::string Filter(std::string_view text, bool partial_key = false) {
    TZORSQLExpression e;
    e.ParseForFilter(&table_, text, false, partial_key);
    return Dump(e.Root());
  }
  // A value expression on its own (no cursor).
  std::string Value(std::string_view text) {
    TZORLexer lexer(text, true, nullptr);
    // The lexer has to be moved to its first command before the parser can take tokens from it.
    lexer.GetNextCommand();
    TZORSQLExpression e;
    e.ParseForValueExpression(lexer);
    return Dump(e.Root());
  }
  // Rows (numbers from 0) for which the filter holds.
  std::string Rows(std::string_view text) {
    // The filter is parsed once and then bound to one row after another, so every call also checks
    // that the tree can be reused.
    TZORSQLExpression e;
    e.ParseForFilter(&table_, text, false, false);
    std::string rows;
    for (size_t r = 0; r < table_.RowCount(); ++r) {
      e.AssignCursorBuffer(table_.Row(r), false);
      // The row numbers are strung together without separators: "02" means rows 0 and 2, and an
      // empty string means none. This is unambiguous while the table has at most ten rows. A
      // condition that ends in NULL counts as not holding.
      if (e.GetResult()) rows += std::to_string(r);
    }
    return rows;
  }
  sqltest::MemoryTable table_;
};

// Chains of one operator become a single node, and a parenthesised AND is merged into the AND
// around it, with its terms placed after the others. Comparisons with a string or NULL literal
// dump as EQ2, those between columns and numbers as EQ, and a trailing p marks a comparison of
// leading characters. IS TRUE and its relatives leave no node of their own.
TEST_F(ParserTest, TreesOfTheDocumentedExamples) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      {"a = 1 OR b = 2 OR c = 3", "OR(EQ(a,1),EQ(b,2),EQ(c,3))"},
      {"a = 1 AND b = 2 OR c = 3 OR a = 2 AND c = 1", "OR(AND(EQ(a,1),EQ(b,2)),EQ(c,3),AND(EQ(a,2),EQ(c,1)))"},
      {"a = 1 AND b = 2 AND c = 3", "AND(EQ(a,1),EQ(b,2),EQ(c,3))"},
      {"(a = 1 AND b = 2) AND c = 3", "AND(EQ(c,3),EQ(a,1),EQ(b,2))"},
      {"x IS NOT TRUE", "NOT(x)"},
      {"x IS FALSE", "NOT(x)"},
      {"x IS NOT FALSE", "x"},
      {"x IS UNKNOWN", "ISNULL(x)"},
      {"x IS NOT UNKNOWN", "ISNOTNULL(x)"},
      {"NOT a > 1", "NOT(GT(a,1))"},
      {"a IS NOT NULL", "ISNOTNULL(a)"},
      {"a BETWEEN 1 AND c", "BETWEEN(a,1,c)"},
      {"a NOT IN (1 2 3)", "NOTIN(a,1,2,3)"},
      {"a IN (1, 2, NULL)", "IN(a,1,2,NULL)"},
      {"name LIKE 'ab%'", "EQ2p(name,'ab')"},
      {"name NOT LIKE 'ab%'", "NE2p(name,'ab')"},
      {"name LIKE 'a_%'", "LIKE(name,'a_%')"},
      {"name LIKE 'a!%' ESCAPE '!'", "LIKE(name,'a!%')"},
      {"name = ''", "ISNULL(name)"},
      {"name <> ''", "ISNOTNULL(name)"},
      {"name = 'x'", "EQ2(name,'x')"},
      {"a = NULL", "EQ2(a,NULL)"},
      {"a = b", "EQ(a,b)"},
      {"'x' < name", "LT2('x',name)"},
      {"t.a = 2", "EQ(t.a,2)"},
      {"[a] = 2", "EQ(a,2)"},
      {"a = -b * 2", "EQ(a,MUL(SUB(b),2))"},
      {"TRUE", "TRUE"},
      {"(a) = 1", "EQ(a,1)"},
      {"((((a = 1))))", "EQ(a,1)"},
      {"a = 1 AND (b = 2 OR NOT (c = 3))", "AND(EQ(a,1),OR(EQ(b,2),NOT(EQ(c,3))))"},
      {"a = CASE WHEN b = 1 THEN 2 ELSE 3 END", "EQ(a,UNDEFINED(EQ(b,1),2,3))"},
      {"COALESCE(a b) = 1", "EQ(UNDEFINED(a,b),1)"},
      {"CAST(a AS VARCHAR(3)) = '1'", "EQ2(CAST(a,3),'1')"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.text), c.tree) << c.text;
  // Partial keys: 'Mül*' compares the first three characters.
  EXPECT_EQ(Filter("name = 'M\xFCl*'", true), "EQ2p(name,'M\xFCl')");
  // Without partial keys the star is an ordinary character. Rows parses that way, so the filter
  // below finds nothing although row 0 holds 'Müller'.
  EXPECT_EQ(Filter("name = 'M\xFCl*'", false), "EQ2(name,'M\xFCl*')");
  EXPECT_EQ(Rows("name = 'M\xFCl*'"), "");
}

TEST_F(ParserTest, ValueExpressions) {
  // A subtraction is stored as the addition of a negated term, so a run of + and - fits into one
  // ADD node and its order cannot change the result.
  EXPECT_EQ(Value("1 - 2 - 3"), "ADD(1,SUB(2),SUB(3))");
  // Products keep their order by nesting to the left, because a division may not be swapped with
  // its neighbours.
  EXPECT_EQ(Value("2 * 3 / 4"), "DIV(MUL(2,3),4)");
  EXPECT_EQ(Value("-(1 + 2)"), "SUB(ADD(1,2))");
  EXPECT_EQ(Value("ROUND(2.345, 2, HALFUP)"), "ROUND(2.345,2,287)");
  EXPECT_EQ(Value("POWER(2, SQRT(4))"), "POWER(2,SQRT(4))");
  EXPECT_EQ(Value("COUNT(*)"), "COUNTALL()");
  // DISTINCT may stand before or inside the parentheses, and both spellings must lead to the same
  // tree.
  EXPECT_EQ(Value("COUNT DISTINCT (x)"), "COUNT DISTINCT(x)");
  EXPECT_EQ(Value("COUNT(DISTINCT x)"), "COUNT DISTINCT(x)");
  EXPECT_EQ(Value("SUM(a * 2)"), "SUM(MUL(a,2))");
  // The children of a simple CASE are the compared operand followed by pairs of value and result.
  // The searched form has no leading operand, and an ELSE comes last.
  EXPECT_EQ(Value("CASE a WHEN 1 THEN 'one' WHEN 2 THEN 'two' END"), "UNDEFINED(a,1,'one',2,'two')");
  EXPECT_EQ(Value("CAST(NULL AS INTEGER)"), "CAST(NULL)");
  // Both are string concatenations.
  EXPECT_EQ(Value("1 || 'a'"), "CONCAT(1,'a')");
  EXPECT_EQ(Value("1 + 'a'"), "CONCAT(1,'a')");
  EXPECT_EQ(Value("SYSDATE - 1"), "ADD(SYSDATE(),SUB(1))");
  // Literals: 2147483646 is a 32-bit constant, 2147483647 a 64-bit one.
  for (auto [text, type] : {std::pair{"2147483646", bftSignedInt32}, {"2147483647", bftSignedInt64},
                            {"1.5", bftDouble}, {"1E3", bftDouble}, {"'x'", bftVarchar}, {"DATE '2019-03-04'", bftDate},
                            {"TIMESTAMP '2019-03-04 10:11:12'", bftDateTime},
                            {"99999999999999999999", bftDouble}}) {
    // Each literal is parsed alone and its type read from the evaluated value. The twenty-digit
    // number exceeds the 64-bit range, which ends near 9.2E18, and so becomes a double.
    TZORLexer lexer(text, true, nullptr);
    lexer.GetNextCommand();
    TZORSQLExpression e;
    e.ParseForValueExpression(lexer);
    // The assertion ends the test when no tree was built, before the next line asks for its value.
    ASSERT_NE(e.Root(), nullptr) << text;
    EXPECT_EQ(e.GetValue(true)->DataType(), type) << text;
  }
  TZORLexer lexer("1 - 2 - 3", true, nullptr);
  lexer.GetNextCommand();
  TZORSQLExpression e;
  e.ParseForValueExpression(lexer);
  // The terms add up as 1 + (-2) + (-3) = -4. Grouping from the right would give 1 - (2 - 3) = 2.
  EXPECT_EQ(e.GetValue(true)->AsInteger(), -4);
}

TEST_F(ParserTest, ErrorCodesWithPositions) {
  struct Case {
    const char* text;
    int32_t code;
    // Line and column count from 1, and a line of 0 means that the position is not checked. The
    // position is that of the offending token or, when the text ends too early, of the last token
    // read: "a = 1 AND" reports column 7, where AND begins.
    int32_t line, column;
  } cases[] = {
      {"", 30119, 0, 0},
      {"a = 1 AND", 30069, 1, 7},
      {"a = 1 OR ", 30070, 1, 7},
      {"a IS FOO", 30067, 1, 6},
      {"name LIKE 'a' ESCAPE 'ab'", 20294, 1, 22},
      {"a = DATE 5", 20283, 1, 10},
      {"a = DATE '2019-13-45'", 20284, 1, 10},
      {"a = TIME 'x'", 20286, 1, 10},
      {"a = TIMESTAMP 1", 20287, 1, 15},
      {"a = ABS 5", 20261, 1, 9},
      {"a = ABS()", 20262, 1, 9},
      {"a = ABS(1 2)", 20263, 1, 11},
      {"a = POWER(2 3)", 20267, 1, 13},
      {"a = POWER(2, )", 20268, 1, 14},
      {"a = ROUND(1, 2, 3)", 30505, 1, 17},
      {"a = ROUND 1", 30502, 1, 11},
      {"a = SUM a", 30074, 1, 9},
      {"a = SUM()", 30102, 1, 9},
      {"a = COUNT(* 1)", 30073, 1, 13},
      {"a = COALESCE()", 20276, 1, 14},
      {"a = COALESCE(1 =)", zor::err::kSqlParserCoalesceArgumentExpected.Code, 1, 16},
      {"a = CASE WHEN b = 1 THEN 2", 30478, 1, 26},
      {"a = CASE b THEN 2 END", 30468, 1, 12},
      {"a = CASE b > 1 THEN 2 END", 30473, 1, 10},  // a condition: the searched CASE's WHEN
      {"a = CASE NOT x THEN 2 END", 30473, 1, 10},
      {"a = CASE b > 1 2 END", 30468, 1, 12},
      {"a = CASE WHEN THEN 2 END", 30474, 1, 15},
      {"a = CAST(b AS BLOB)", 30077, 0, 0},
      {"a = CAST(b AS INTEGER", 30059, 1, 9},  // the lexer's
      {"a = 1 = 2", zor::err::kSqlExpressionUnexpectedSymbol.Code, 1, 7},
      {"a = 1 b = 2", zor::err::kSqlExpressionUnexpectedSymbol.Code, 1, 7},
      {"a = 1; b = 2", zor::err::kSqlExpressionUnexpectedSymbol.Code, 1, 8},
      {"(a = 1 b)", zor::err::kSqlParserConditionRightParen.Code, 1, 8},
      {"(a = 1 AND b = 2 c = 3)", zor::err::kSqlParserConditionRightParen.Code, 1, 18},
      {"nope = 1", 30115, 0, 0},
      {"= 1", 30066, 1, 1},
  };
  for (const Case& c : cases) {
    // Parsing alone must raise, since Filter evaluates nothing. The message of each check names
    // the text, so a failing row can be found in the table.
    const EZORException e = Raised([&] { Filter(c.text); });
    EXPECT_EQ(e.NativeError(), c.code) << c.text << ": " << e.what();
    if (c.line > 0) {
      // The position is looked for inside the message, so the wording around it may change without
      // breaking the test.
      const std::string position = "at line " + std::to_string(c.line) + ", column " + std::to_string(c.column);
      EXPECT_NE(e.Message().find(position), std::string::npos) << c.text << ": " << e.what();
    }
  }
  // Positions count lines from 1.
  const EZORException e = Raised([&] { Filter("a = 1\n  AND\n  b = 2 c"); });
  EXPECT_EQ(e.NativeError(), zor::err::kSqlExpressionUnexpectedSymbol.Code);
  EXPECT_NE(e.Message().find("'c' found at line 3, column 9"), std::string::npos) << e.what();
}

TEST_F(ParserTest, DeepNestingEndsInAnErrorNotAStackOverflow) {
  struct Case {
    // The text is built as the prefix, 20000 copies of open, the inner term and as many closings.
    // The prefix puts the nesting where a value is expected, and an empty one where a condition
    // is.
    const char* prefix;
    const char* open;
    const char* inner;
  } cases[] = {{"", "(", "a = 1"},     {"", "NOT (", "a = 1"},      {"a = ", "(", "1"},
               {"a = ", "ABS(", "1"},  {"a = ", "-(", "1"},         {"a = ", "COALESCE(", "1"},
               {"name = ", "(", "'x'"}, {"a = ", "CASE WHEN TRUE THEN (", "1"}};
  for (const Case& c : cases) {
    std::string text = c.prefix, close;
    for (int i = 0; i < 20000; ++i) {
      text += c.open;
      // A CASE level needs END after its parenthesis. All levels of a text close alike, so
      // appending the closings in this order is correct.
      close += std::string(c.open).rfind("CASE", 0) == 0 ? ") END" : ")";
    }
    text += c.inner + close;
    // The code is checked, not just the failure: the texts are well formed, so any other error
    // would mean that the depth limit was not what stopped the parser.
    EXPECT_EQ(Raised([&] { Filter(text); }).NativeError(), zor::err::kSqlParserNestedTooDeeply.Code) << c.open;
  }
  // Moderate nesting parses, in polynomial time: 100 levels of a string in
  // parentheses would take 2^100 steps with plain backtracking.
  std::string text = "name = " + std::string(100, '(') + "'mia'" + std::string(100, ')');
  // The parentheses leave no trace in the tree, whether they enclose a value or, as below, a whole
  // condition.
  EXPECT_EQ(Filter(text), "EQ2(name,'mia')");
  std::string condition = std::string(100, '(') + "a = 1" + std::string(100, ')');
  EXPECT_EQ(Filter(condition), "EQ(a,1)");
}

TEST_F(ParserTest, LongChainsParseAndEvaluate) {
  // An OR or AND chain of any length is one node: parsing, evaluating and
  // freeing it recurse no deeper than for two terms. The default length
  // overflowed the stack when OR was built in pairs; ZET_LONG_CONDITION_TERMS
  // sets another (1000000 for the full run).
  int64_t terms = 30000;
  // An environment value replaces the default without a check. The last expectation of this test
  // needs a number of terms well above the 200 factors that must still parse.
  if (const char* text = std::getenv("ZET_LONG_CONDITION_TERMS")) terms = std::atoll(text);
  auto chain = [&](const char* term, const char* op, const char* last) {
    std::string text;
    // The space is reserved up front because a full run builds a text of many megabytes. The 16
    // extra characters leave room for the last term.
    text.reserve(static_cast<size_t>(terms) * (std::strlen(term) + std::strlen(op)) + 16);
    // This writes one term fewer than asked for, each followed by the operator, and the last term
    // completes the count.
    for (int64_t i = 1; i < terms; ++i) (text += term) += op;
    return text + last;
  };
  // No row has a = 9, so the result hangs on the very last term and the whole chain has to be
  // evaluated to reach it.
  EXPECT_EQ(Rows(chain("a = 9", " OR ", "a = 2")), "1");
  // Row 1 fails at the last term because its b is NULL, and row 2 at the first, since a NULL a is
  // not different from 9.
  EXPECT_EQ(Rows(chain("a <> 9", " AND ", "b = 2")), "0");
  // Here each OR term is an AND of its own, and the last one is a negated group. Row 2 passes
  // because a = 2 is FALSE for its NULL a, not NULL, so NOT turns the group TRUE.
  EXPECT_EQ(Rows(chain("a = 9 AND b = 2", " OR ", "NOT (a = 2 OR b = 9)")), "02");
  // "*" and "/" nest left to right: a long product counts as deep nesting.
  auto product = [](int factors) {
    std::string text = "a";
    // Multiplying and dividing by 1 in turn keeps the value at a, so the filter means a = 2
    // however long the product is.
    for (int i = 1; i < factors; ++i) text += i % 2 ? " * 1" : " / 1";
    return text + " = 2";
  };
  EXPECT_EQ(Rows(product(200)), "1");
  // The cap keeps the count within int and the text at a bounded size when the environment asks
  // for more terms.
  EXPECT_EQ(Raised([&] { Filter(product(static_cast<int>(std::min<int64_t>(terms, 1000000)))); }).NativeError(),
            zor::err::kSqlParserNestedTooDeeply.Code);
}

// Expected rows follow from the fixture's values. For example, c * 2 = 6 holds for c = 3 in row 0
// and c - 1 = 0 for c = 1 in row 1, hence "01". In the line with ROUND and CEIL, 2.5 becomes 2 and
// 3, so ROUND without a mode does not round this half up.
TEST_F(ParserTest, FiltersOverRows) {
  struct Case {
    const char* text;
    const char* rows;
  } cases[] = {
      {"a = 1", "0"},
      {"a <> 1", "1"},            // three-valued: NULL a is not different
      {"a = NULL", "2"},          // two-valued with the NULL literal
      {"a <> NULL", "01"},
      {"NOT (a = 1)", "12"},      // comparisons are never NULL
      {"b = 2 OR a = 2", "012"},
      {"a IN (2, NULL)", "1"},
      {"NOT a IN (2, NULL)", "0"},  // NULL a IN ... is NULL
      {"a BETWEEN 1 AND 2", "01"},
      {"name = ''", "2"},         // '' is NULL: two-valued, matches NULL
      {"name LIKE '%'", "012"},   // a NULL value matches as the empty text
      {"name LIKE 'm%'", "1"},    // case counts in this filter
      {"name LIKE 'M_ller'", "0"},
      {"x", "0"},
      {"x IS UNKNOWN", "12"},
      {"f > 2", "0"},
      {"a + b = 3", "0"},
      {"f IS NOT NULL AND ROUND(f) = 2 AND CEIL(f) = 3", "0"},  // AND stops before ROUND(NULL)
      {"c * 2 = 6 OR c - 1 = 0", "01"},
      // A column's length is its text's, not its declared size (20).
      {"LENGTH(name) = 3", "1"},
      {"LENGTH(name || '') = 6", "0"},
      {"LENGTH(name) = 0", "2"},
      // A searched CASE takes a NULL condition as not TRUE (b is NULL in row 1).
      {"CASE WHEN b IN (4, 7) THEN 1 ELSE 2 END = 2", "012"},
      {"CASE WHEN b NOT IN (4, 7) THEN 1 ELSE 2 END = 1", "02"},
      {"CASE WHEN b BETWEEN 1 AND 3 THEN 1 END = 1", "02"},
      {"CASE WHEN CASE WHEN b = 2 THEN TRUE END THEN 1 ELSE 2 END = 2", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(c.text), c.rows) << c.text;
}

TEST_F(ParserTest, OverflowInAFilterRaises) {
  TZORSQLExpression e;
  // Row 0 has a = 1, so the product is 10000000000, beyond the 32-bit limit of 2147483647. It has
  // to raise instead of wrapping to some number that could pass the filter.
  e.ParseForFilter(&table_, "a * 100000 * 100000 > 0", false, false);
  e.AssignCursorBuffer(table_.Row(0), false);
  try {
    e.GetResult();
    // Reached when no exception came. An exception of another type is not caught below and fails
    // the test as well.
    ADD_FAILURE() << "the product wrapped";
  } catch (const zor::EIntOverflow& error) {
    EXPECT_STREQ(error.what(), "Integer overflow - Native error: 40206");
  }
}

TEST_F(ParserTest, LocateAndAnyRecordMatch) {
  TZORSQLExpression e;
  auto two = sqltest::Int(2);
  auto mia = sqltest::Str("MIA");
  // The keys stand in the order of the names in the field list, a first and name second.
  const TZORVariant* keys[] = {two.get(), mia.get()};
  e.ParseForLocate(&table_, "a; name", keys, true, false);
  // The names appear in upper case because they come from the field list, while a filter's tree
  // keeps the spelling of its text.
  EXPECT_EQ(Dump(e.Root()), "AND(EQ2(A,2),EQ2(NAME,'MIA'))");
  e.AssignCursorBuffer(table_.Row(1), false);
  // Row 1 holds 2 and 'mia'. The key 'MIA' still finds it, so this locate ignores case.
  EXPECT_TRUE(e.GetResult());
  // Two fields with one key are refused, so a locate cannot silently compare fewer columns than it
  // names.
  EXPECT_EQ(Raised([&] { e.ParseForLocate(&table_, "a;b", std::span(keys, 1), false, false); }).NativeError(), 30112);
  TZORVariant three(bftSignedInt32);
  three.SetAsInteger(3);
  // The same object is parsed again, right after a failed parse, and the new condition C >= 3 has
  // to replace the old tree. Row 0 with c = 3 meets it, row 1 with c = 1 does not.
  e.ParseForIsAnyRecordMatchCondition(&table_, "C", doGE, three);
  e.AssignCursorBuffer(table_.Row(0), false);
  EXPECT_TRUE(e.GetResult());
  e.AssignCursorBuffer(table_.Row(1), false);
  EXPECT_FALSE(e.GetResult());
  // An expression that was never parsed reports itself as empty, and asking it for a result raises
  // instead of counting as TRUE.
  TZORSQLExpression empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(Raised([&] { empty.GetResult(); }).NativeError(), 30110);
}

TEST(SQLServices, DefaultValueExpressionsAndInstallation) {
  auto text = [](const char* s) { return sqltest::Str(s); };
  // A text counts as an expression when it parses completely, needs no column and evaluates to
  // something other than itself: "1+1" gives 2, while "123" gives 123 again and is a plain value.
  EXPECT_FALSE(SQLIsDefaultValueExpression(*text("123")));   // evaluates to the same text
  EXPECT_FALSE(SQLIsDefaultValueExpression(*text("abc")));   // a column reference
  EXPECT_FALSE(SQLIsDefaultValueExpression(*text("1 + 1 x")));  // something left over
  EXPECT_FALSE(SQLIsDefaultValueExpression(*text("1; 2")));
  EXPECT_TRUE(SQLIsDefaultValueExpression(*text("1+1")));
  EXPECT_TRUE(SQLIsDefaultValueExpression(*text("ROUND(2.5)")));
  EXPECT_TRUE(SQLIsDefaultValueExpression(*text("SYSDATE")));
  // The calls above use the SQL function directly. From here on the test goes through the
  // installed services, so the engine is initialised first and the pointer asserted before it is
  // used.
  EngineInit();
  ASSERT_NE(InstalledSQLServices(), nullptr);
  EXPECT_TRUE(IsDefaultValueExpression(*text("2*3")));
  // The factory returns the general expression type, so parsing and evaluating are checked through
  // that interface and not through TZORSQLExpression.
  std::unique_ptr<TZORExpression> expression = NewExpression();
  EXPECT_TRUE(expression->ParseForDefaultValueExpression("1+2"));
  EXPECT_EQ(expression->GetValue(true)->AsInteger(), 3);
}

}  // namespace
