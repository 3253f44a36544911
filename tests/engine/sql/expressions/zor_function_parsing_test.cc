// The string and date-time functions as the expression parser reads them:
// the example calls evaluate to their known results, and every parse error
// carries its code and the position of the token found instead.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expressions/zor_expr_parser.h"
#include "engine/sql/lexer/zor_sql_lexer.h"
#include "platform/text/format_settings.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

// Parse drives the lexer and parser for the texts that must succeed and hands back the node tree,
// which the tests then evaluate. Texts that must fail go through a lexer and parser of their own
// in Errors, which shares only the format settings with this path. A node from Parse is read
// before the next Parse call, because that call replaces the lexer the node was built from.
class FunctionParsing : public ::testing::Test {
 protected:
  // The value expression of `text`; the whole text must be read.
  TZORExprNodePtr Parse(std::string_view text) {
    // The text arrives as a view; the callers pass string literals, so its characters outlive both
    // the lexer and the nodes.
    lexer_ = std::make_unique<TZORLexer>(text, true, nullptr);
    // The lexer is moved to its command before the parser is built on it; Errors keeps the same
    // order.
    EXPECT_TRUE(lexer_->GetNextCommand());
    TZORExprParser parser(*lexer_, nullptr, true, false);
    TZORExprNodePtr node = parser.ValueExpression();
    // ValueExpression returns once it has a complete expression, so without this check a text read
    // only in part could still give the expected value. The check is not fatal: the node is
    // returned either way, and the message names the token where reading stopped.
    EXPECT_TRUE(parser.AtEnd()) << text << " stops at " << parser.Token().Text;
    return node;
  }

  std::unique_ptr<TZORLexer> lexer_;
  // gtest builds a new fixture for each test, so these settings are in place before a test body
  // runs. The 'MON YY' case needs them: "Mar 21" holds an English month name.
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

TEST_F(FunctionParsing, ExamplesEvaluate) {
  // Values are compared as text so that one table can hold strings, numbers and dates. In
  // SUBSTRING('abc' FROM 0 FOR 2) the start below 1 uses up part of the length: positions 0 and 1
  // are asked for, only 1 exists, and "a" is left. LENGTH(12345) counts the digits of the number's
  // text, giving 5.
  const struct {
    const char* text;
    const char* value;  // as text; "" for NULL
  } cases[] = {
      {"'ab' || TRIM('  ') || 'c'", "abc"},
      {"'ab' || NULL || 'c'", "abc"},
      {"NULL || NULL", ""},
      {"POS(NULL, 'abc')", "0"},
      {"'Total: ' + 5", "Total: 5"},
      {"LENGTH(NULL)", "0"},
      {"LENGTH(12345)", "5"},
      {"POS('b', 'abc')", "2"},
      {"POS('b' IN 'abc')", "2"},
      {"POSITION('x', 'abc')", "0"},
      {"SUBSTRING('abcdef', 3)", "cdef"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd"},
      {"SUBSTRING('abc', 5, 2)", ""},
      {"SUBSTRING('abc' FROM 0 FOR 2)", "a"},
      {"TRIM('   ')", ""},
      {"upper(lower('MiXed'))", "MIXED"},
      {"LTRIM('  x ') || RTRIM(' y  ')", "x  y"},
      {"TOSTRING(TODATE('2021-03-04', 'YYYY-MM-DD'), 'DD.MM.YYYY')", "04.03.2021"},
      {"TOSTRING(DATE '2021-03-04' FROM 'MON YY')", "Mar 21"},
      {"TOSTRING(NULL, 'YYYY')", ""},
      {"EXTRACT(MONTH FROM DATE '2021-03-04')", "3"},
      {"EXTRACT(HOUR FROM DATE '2021-03-04')", "0"},
      {"EXTRACT(MINUTE FROM TIMESTAMP '2021-03-04 10:42:00')", "42"},
  };
  for (const auto& c : cases) {
    TZORExprNodePtr node = Parse(c.text);
    // Fatal, because the next line dereferences the node; a wrong value only fails its own row and
    // the loop goes on.
    ASSERT_TRUE(node) << c.text;
    EXPECT_EQ(node->GetDataValue()->AsAnsiString(), c.value) << c.text;
  }
  // A text comparison with "" cannot tell NULL from an empty text, so here the NULL itself is
  // checked.
  TZORExprNodePtr year = Parse("EXTRACT(YEAR FROM NULL)");
  ASSERT_TRUE(year);
  EXPECT_TRUE(year->GetDataValue()->IsNull());

  // The clock's value differs from run to run, so only its presence is tested. These names are
  // read without parentheses.
  for (const char* clock : {"SYSDATE", "NOW", "CURRENT_TIMESTAMP", "CURRENT_DATE", "CURRENT_TIME"}) {
    TZORExprNodePtr node = Parse(clock);
    ASSERT_TRUE(node) << clock;
    EXPECT_FALSE(node->GetDataValue()->IsNull()) << clock;
  }
  // The type is checked apart from the value: a format with only hours and minutes makes TODATE
  // give a time. The temporary node lives until the end of the statement, long enough for the
  // call.
  EXPECT_EQ(Parse("CURRENT_DATE")->GetDataType(), aftDate);
  EXPECT_EQ(Parse("TODATE('10:30', 'HH24:NN')")->GetDataType(), aftTime);
}

TEST_F(FunctionParsing, Errors) {
  // Columns count from 1 and point at the start of the token found. In "UPPER 'a'" the name takes
  // columns 1 to 5 and the space 6, so the error is at 7: the opening quote counts, though the
  // message shows the text without its quotes.
  const struct {
    const char* text;
    int32_t code;
    const char* message;
  } cases[] = {
      {"UPPER 'a'", 30090, "Token '(' expected, but 'a' found at line 1, column 7"},
      {"LOWER('a' 'b')", 30091, "Token ')' expected, but 'b' found at line 1, column 11"},
      {"TRIM()", 30092, "String argument expected for function 'TRIM', but ')' found at line 1, column 6"},
      {"LENGTH 1", 30083, "Token '(' expected, but '1' found at line 1, column 8"},
      {"LENGTH(1 2)", 30084, "Token ')' expected, but '2' found at line 1, column 10"},
      {"LENGTH()", 30085, "Argument expected for function 'LENGTH' at line 1, column 8"},
      {"POS 'a'", 30078, "Token '(' expected, but 'a' found at line 1, column 5"},
      {"POS(,'a')", 30079, "Argument expected for function 'POS' at line 1, column 5"},
      {"POS('a' FROM 'b')", 30080, "Token ',' or 'IN' expected, but 'FROM' found at line 1, column 9"},
      {"POS('a',)", 30081, "Argument expected for function 'POS' at line 1, column 9"},
      {"POS('a','b' 'c')", 30082, "Token ')' expected, but 'c' found at line 1, column 13"},
      {"SUBSTRING 'a'", 30098, "Token '(' expected, but 'a' found at line 1, column 11"},
      {"SUBSTRING(,1)", 30099, "Argument expected for function 'SUBSTRING' at line 1, column 11"},
      {"SUBSTRING('a' 1)", 30100, "Token ',' or 'from' expected, but '1' found at line 1, column 15"},
      {"SUBSTRING('a',)", 30101, "Argument expected for function 'SUBSTRING' at line 1, column 15"},
      {"SUBSTRING('a',1 2)", 30103, "Token ')' or ',' or 'FOR' expected, but '2' found at line 1, column 17"},
      {"SUBSTRING('a',1,2 3)", 30104, "Token ')' expected, but '3' found at line 1, column 19"},
      {"TOSTRING 1", 30093, "Token '(' expected, but '1' found at line 1, column 10"},
      {"TOSTRING(,'YYYY')", 30094, "Argument expected for function 'TOSTRING' at line 1, column 10"},
      {"TOSTRING(1 'YYYY')", 30095, "Token ',' expected, but 'YYYY' found at line 1, column 12"},
      {"TOSTRING(1, YYYY)", 30096, "Const DateFormat string expected, but 'YYYY' found at line 1, column 13"},
      {"TOSTRING(1, 'YYYY' 2)", 30097, "Token ')' expected, but '2' found at line 1, column 20"},
      {"TODATE 'x'", 30105, "Token '(' expected, but 'x' found at line 1, column 8"},
      {"TODATE(,'YYYY')", 30107, "Argument expected for function 'ToDate' at line 1, column 8"},
      {"TODATE('x' 'YYYY')", 30108, "Token ',' expected, but 'YYYY' found at line 1, column 12"},
      {"TODATE('x', 1)", 30109, "Const DateFormat string expected, but '1' found at line 1, column 13"},
      {"TODATE('x', 'YYYY' 2)", 30106, "Token ')' expected, but '2' found at line 1, column 20"},
      {"EXTRACT YEAR", 20277, "Token '(' expected, but 'YEAR' found at line 1, column 9"},
      {"EXTRACT(x FROM 1)", 20278,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'x' found at line 1, column 9"},
      {"EXTRACT(WEEK FROM 1)", 20278,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, column 9"},
      {"EXTRACT(DATE FROM 1)", 20279,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'DATE' found at line 1, column 9"},
      {"EXTRACT(YEAR IN 1)", 20280, "Token 'FROM' expected, but 'IN' found at line 1, column 14"},
      {"EXTRACT(YEAR FROM)", 20281, "Argument expected for function 'EXTRACT (... FROM ...)' at line 1, column 18"},
      {"EXTRACT(YEAR FROM DATE '2021-03-04' 1)", 20282, "Token ')' expected, but '1' found at line 1, column 37"},
  };
  for (const auto& c : cases) {
    // Raised hands back the exception that the lambda throws. The lexer and parser are local to
    // the lambda and gone by the time the checks run, so these use only the exception's own code
    // and message.
    const EZORException e = Raised([&] {
      TZORLexer lexer(c.text, true, nullptr);
      lexer.GetNextCommand();
      TZORExprParser parser(lexer, nullptr, true, false);
      parser.ValueExpression();
    });
    // The code is checked as well as the wording because two errors can read alike: EXTRACT(WEEK
    // ...) gives 20278 and EXTRACT(DATE ...) gives 20279 with the same sentence apart from the
    // token.
    EXPECT_EQ(e.NativeError(), c.code) << c.text << ": " << e.Message();
    // The table leaves out the ending that the exception's message carries, so it is added here
    // from the code, as in "column 7 - Native error: 30090".
    EXPECT_EQ(e.Message(), std::string(c.message) + " - Native error: " + std::to_string(c.code)) << c.text;
  }
}

}  // namespace
