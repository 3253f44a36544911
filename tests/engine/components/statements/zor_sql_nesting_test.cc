// Statements nested deeply: queries in conditions, in select lists and in
// FROM, queries and table references in parentheses, and the long chains
// of set operations and joins that build trees as deep as they are long.
//
// All the parsers that read one statement count its nesting together (the
// lexer's), so past kMaxStatementNesting levels a statement ends in an
// engine error (43200, or 40204 where an expression's parser meets the
// bound) instead of the stack's end, and everything up to the bound parses
// and runs; in the sanitizer build, whose frames are larger, too. Work
// grows with the text: however deep the nesting, the parsers read each
// token a bounded number of times (the lexer counts their steps).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_subquery_runner.h"
#include "engine/sql/expressions/zor_expr_parser.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

// The text of `levels` queries nested in one another, each the same way.
struct Nesting {
  const char* name;
  std::function<std::string(int levels)> text;
};

std::string Repeat(const std::string& part, int times) {
  std::string text;
  text.reserve(part.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

std::string Around(const std::string& open, const std::string& inner, const std::string& close, int levels) {
  return Repeat(open, levels) + inner + Repeat(close, levels);
}

const Nesting kNestings[] = {
    {"IN", [](int n) { return Around("SELECT x FROM t1 WHERE x IN (", "SELECT x FROM t1", ")", n); }},
    {"EXISTS", [](int n) { return Around("SELECT x FROM t1 WHERE EXISTS (", "SELECT x FROM t1", ")", n); }},
    {"scalar", [](int n) { return Around("SELECT x FROM t1 WHERE x = (", "SELECT x FROM t1", ")", n); }},
    {"select list", [](int n) { return Around("SELECT (", "SELECT x FROM t1", ") FROM t1", n); }},
    {"derived table",
     [](int n) { return "SELECT x FROM " + Around("(SELECT * FROM ", "t1", ") AS x", n); }},
    {"query in parentheses", [](int n) { return Around("(", "SELECT x FROM t1", ")", n); }},
    {"table in parentheses", [](int n) { return "SELECT x FROM " + Around("(", "t1", ")", n); }},
    {"UNION", [](int n) { return "SELECT x FROM t1" + Repeat(" UNION SELECT x FROM t1", n); }},
    {"INTERSECT", [](int n) { return "SELECT x FROM t1" + Repeat(" INTERSECT SELECT x FROM t1", n); }},
};

class NestingTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    Run("CREATE TABLE t1 (x INTEGER)");
    Run("INSERT INTO t1 VALUES (1)");
  }

  struct Outcome {
    int32_t code = 0;                // of the engine error; 0 when it ran
    std::vector<std::string> rows;   // the first column of the result
    int64_t steps = 0;               // tokens the parsers read
    int32_t tokens = 0;              // of the statement
    int32_t nesting_left = 0;        // levels still counted afterwards
  };

  // Parses and runs `sql` as the processor does, on a lexer of its own.
  Outcome Execute(const std::string& sql) {
    zor::TZORLexer lex(sql, false, nullptr);
    zor::TZORSQLSubqueryRunner runner(query_);
    lex.SubqueryRunner = &runner;
    lex.GetNextCommand();
    Outcome outcome;
    outcome.code = FailureOf([&] {
                     std::unique_ptr<zor::TZORSQLCommand> statement = zor::ParseStatement(lex, query_);
                     statement->ExecSQL();
                     std::unique_ptr<zor::TZORCursor> cursor =
                         dynamic_cast<zor::TZORSQLCursorCommand&>(*statement).TakeResultCursor();
                     cursor->InternalInitFieldDefs();
                     cursor->UseOwnRecordBuffers();
                     cursor->InternalFirst();
                     zor::TZORVariant value;
                     while (cursor->GetRecordBuffer(zor::grmNext) == zor::grrOK) {
                       cursor->GetFieldContents(value, 0);
                       outcome.rows.push_back(value.IsNull() ? "~" : std::string(value.AsAnsiString()));
                     }
                   }).code;
    outcome.steps = lex.TokenSteps();
    outcome.tokens = lex.Command(0).NumTokens();
    outcome.nesting_left = lex.Nesting();
    return outcome;
  }
};

TEST_F(NestingTest, PastTheBoundAStatementEndsInAnEngineError) {
  const auto too_deep = [](int32_t code) { return code == 43200 || code == 40204; };
  for (const Nesting& nesting : kNestings) {
    for (int levels : {5000, 10000}) {
      SCOPED_TRACE(std::string(nesting.name) + " x " + std::to_string(levels));
      const Outcome outcome = Execute(nesting.text(levels));
      EXPECT_TRUE(too_deep(outcome.code)) << outcome.code;
      EXPECT_EQ(outcome.nesting_left, 0);
    }
  }
  // Chains of joins and FROM items are as deep as they are long.
  for (const char* link : {" JOIN t1 a ON a.x = t1.x", ", t1 a"}) {
    SCOPED_TRACE(link);
    const Outcome outcome = Execute("SELECT t1.x FROM t1" + Repeat(link, 5000));
    EXPECT_TRUE(too_deep(outcome.code)) << outcome.code;
    EXPECT_EQ(outcome.nesting_left, 0);
  }
}

TEST_F(NestingTest, UpToTheBoundAStatementRuns) {
  // A nested query takes three levels of the count (its query expression,
  // its SELECT, and the parenthesis or expression that holds it); a link
  // of a chain takes one.
  const int query_levels = zor::kMaxStatementNesting / 3 - 2;
  const int chain_links = zor::kMaxStatementNesting - 10;
  for (const Nesting& nesting : kNestings) {
    const std::string name = nesting.name;
    const bool chain = name == "UNION" || name == "INTERSECT" || name.find("parentheses") != std::string::npos;
    const int levels = chain ? chain_links : query_levels;
    SCOPED_TRACE(name + " x " + std::to_string(levels));
    const Outcome outcome = Execute(nesting.text(levels));
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.rows, std::vector<std::string>{"1"});
    EXPECT_EQ(outcome.nesting_left, 0);
  }
}

// Every way an expression nests inside itself: each function the grammar
// knows around its own kind (the functions of one argument at that
// argument, the others at the one that takes an expression), CASE, CAST,
// COALESCE, arithmetic, concatenation and parentheses; LIKE's pattern and
// NOT in a condition. (LASTAUTOINC, ROWNUM and MIMETOBIN take no
// expression, so nothing nests in them.) `value` is what the nesting gives
// over the row (x 1, s 'Ab', d 2019-03-04); null where it is refused
// whatever the depth (an aggregate inside an aggregate) or depends on the
// machine's clock.
struct ExpressionNesting {
  const char* open;
  const char* inner;
  const char* close;
  const char* value;
};

const ExpressionNesting kExpressionNestings[] = {
    {"UPPER(", "s", ")", "AB"},
    {"LOWER(", "s", ")", "ab"},
    {"TRIM(", "s", ")", "Ab"},
    {"LTRIM(", "s", ")", "Ab"},
    {"RTRIM(", "s", ")", "Ab"},
    {"SUBSTRING(", "s", ", 1)", "Ab"},
    {"TOSTRING(", "d", ", 'YYYY-MM-DD')", "2019-03-04"},
    {"TODATE(", "'2019-03-04'", ", 'YYYY-MM-DD')", nullptr},  // TODATE reads text only
    {"POS('1', ", "x", ")", "1"},
    {"LENGTH(", "x", ")", "1"},
    {"EXTRACT(DAY FROM ", "d", ")", "4"},
    {"ABS(", "x", ")", "1"},
    {"ACOS(", "x", ")", nullptr},
    {"ASIN(", "x", ")", nullptr},
    {"ATAN(", "x", ")", nullptr},
    {"CEIL(", "x", ")", "1"},
    {"COS(", "x", ")", nullptr},
    {"EXP(", "x", ")", nullptr},
    {"FLOOR(", "x", ")", "1"},
    {"LOG(", "x", ")", nullptr},
    {"SIGN(", "x", ")", "1"},
    {"SIN(", "x", ")", nullptr},
    {"SQR(", "x", ")", "1"},
    {"SQRT(", "x", ")", "1"},
    {"RAND(", "x", ")", nullptr},
    {"POWER(", "x", ", 2)", "1"},
    {"ROUND(", "x", ", 2)", "1"},
    {"SUM(", "x", ")", nullptr},
    {"COUNT(", "x", ")", nullptr},
    {"MAX(", "x", ")", nullptr},
    {"COALESCE(", "x", ")", "1"},
    {"CASE WHEN TRUE THEN ", "x", " END", "1"},
    {"CASE WHEN x = ", "x", " THEN 1 END", "1"},
    {"CASE x WHEN 1 THEN ", "x", " END", "1"},
    {"CASE ", "x", " WHEN 1 THEN 1 END", "1"},
    {"CAST(", "x", " AS INTEGER)", "1"},
    {"(", "x", ")", "1"},
    {"-(", "x", ")", nullptr},
    {"(1 * ", "x", ")", "1"},
    {"(0 + ", "x", ")", "1"},
    {"s || (", "s", ")", nullptr},
    {"(", "d + 1", ")", "03/05/2019"},
};

class ExpressionNestingTest : public NestingTest {
 protected:
  void SetUp() override {
    NestingTest::SetUp();
    Run("CREATE TABLE t2 (x INTEGER, s VARCHAR(10), d DATE)");
    Run("INSERT INTO t2 VALUES (1, 'Ab', '2019-03-04')");
  }
  // The expression nested `levels` deep, in a select list and in a
  // condition, and the pattern of a LIKE and a NOT in a condition.
  static std::vector<std::string> Statements(const ExpressionNesting& n, int levels) {
    const std::string e = Around(n.open, n.inner, n.close, levels);
    return {"SELECT " + e + " FROM t2", "SELECT x FROM t2 WHERE " + e + " IS NOT NULL"};
  }
  static std::vector<std::string> Conditions(int levels) {
    return {"SELECT x FROM t2 WHERE UPPER(s) LIKE " + Around("UPPER(", "s", ")", levels),
            "SELECT x FROM t2 WHERE " + Around("NOT (", "x = 1", ")", 2 * (levels / 2))};
  }
};

TEST_F(ExpressionNestingTest, PastTheBoundEveryWayAnExpressionNestsEndsInAnEngineError) {
  const auto too_deep = [](int32_t code) { return code == 43200 || code == 40204; };
  for (int levels : {zor::kMaxExprNesting + 1, 5000}) {
    std::vector<std::string> statements = Conditions(levels);
    for (const ExpressionNesting& n : kExpressionNestings)
      for (const std::string& sql : Statements(n, levels)) statements.push_back(sql);
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql.substr(0, 60) + " x " + std::to_string(levels));
      const Outcome outcome = Execute(sql);
      EXPECT_TRUE(too_deep(outcome.code)) << outcome.code;
      EXPECT_EQ(outcome.nesting_left, 0);
    }
  }
}

TEST_F(ExpressionNestingTest, UpToTheBoundEveryWayAnExpressionNestsRuns) {
  // Each level takes at most three of the bound (a function, its argument's
  // value expression, and a condition or parenthesis around it).
  const int levels = zor::kMaxExprNesting / 3 - 2;
  for (const ExpressionNesting& n : kExpressionNestings) {
    if (n.value == nullptr) continue;
    const std::vector<std::string> statements = Statements(n, levels);
    SCOPED_TRACE(statements[0].substr(0, 60));
    const Outcome value = Execute(statements[0]);
    EXPECT_EQ(value.code, 0);
    EXPECT_EQ(value.rows, std::vector<std::string>{n.value});
    const Outcome condition = Execute(statements[1]);
    EXPECT_EQ(condition.code, 0);
    EXPECT_EQ(condition.rows, std::vector<std::string>{"1"});
  }
  for (const std::string& sql : Conditions(levels)) {
    SCOPED_TRACE(sql.substr(0, 60));
    const Outcome outcome = Execute(sql);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.rows, std::vector<std::string>{"1"});
  }
}

// Parsing a statement again parses its nested queries again; running each
// nested query parses it and builds its operators: without care the query
// n levels down is read once for every level above it (and again for
// each of their runs). Here every token is read at most a few times, the
// same few at every depth.
TEST_F(NestingTest, EachTokenIsReadAFewTimesWhateverTheDepth) {
  for (const Nesting& nesting : kNestings) {
    if (std::string(nesting.name) != "IN" && std::string(nesting.name) != "scalar" &&
        std::string(nesting.name) != "select list")
      continue;
    for (int levels : {25, 100, 400}) {
      SCOPED_TRACE(std::string(nesting.name) + " x " + std::to_string(levels));
      const Outcome outcome = Execute(nesting.text(levels));
      ASSERT_EQ(outcome.code, 0);
      EXPECT_LE(outcome.steps, 4 * int64_t{outcome.tokens});
    }
  }
}

// The functions that turn a date into text and text into a date, nested in
// one another: a date-time primary starts a date-time arithmetic, a string
// expression and a value expression at once, and is read once for all
// three, so the work grows with the text, not twice over for each pair.
TEST_F(ExpressionNestingTest, DateAndTextConversionsNestedReadEachTokenAFewTimes) {
  const ExpressionNesting pairs[] = {
      {"TODATE(TOSTRING(", "d", ", 'YYYY-MM-DD'), 'YYYY-MM-DD')", "03/04/2019"},
      {"TOSTRING(TODATE(", "'2019-03-04'", ", 'YYYY-MM-DD'), 'YYYY-MM-DD')", "2019-03-04"},
      {"TODATE(UPPER(TOSTRING(", "d", ", 'YYYY-MM-DD')), 'YYYY-MM-DD')", "03/04/2019"},
      {"TODATE(CAST(TOSTRING(", "d", ", 'YYYY-MM-DD') AS VARCHAR(10)), 'YYYY-MM-DD')", "03/04/2019"},
      {"CAST(TODATE(TOSTRING(", "d", ", 'YYYY-MM-DD'), 'YYYY-MM-DD') AS DATE)", "03/04/2019"},
      {"TODATE((TOSTRING(", "d", ", 'YYYY-MM-DD')), 'YYYY-MM-DD')", "03/04/2019"},
      {"EXTRACT(DAY FROM TODATE(TOSTRING(", "d", ", 'YYYY-MM-DD'), 'YYYY-MM-DD'))", "4"},
  };
  for (const ExpressionNesting& pair : pairs) {
    // 40 pairs are about as many as the nesting bound lets through.
    for (int levels : {10, 40}) {
      const std::string e = Around(pair.open, pair.inner, pair.close, levels);
      SCOPED_TRACE(std::string(pair.open) + " x " + std::to_string(levels));
      const Outcome value = Execute("SELECT " + e + " FROM t2");
      ASSERT_EQ(value.code, 0);
      EXPECT_EQ(value.rows, std::vector<std::string>{pair.value});
      ASSERT_LE(value.steps, 4 * int64_t{value.tokens});
      const Outcome condition = Execute("SELECT x FROM t2 WHERE " + e + " IS NOT NULL");
      ASSERT_EQ(condition.code, 0);
      EXPECT_EQ(condition.rows, std::vector<std::string>{"1"});
      ASSERT_LE(condition.steps, 4 * int64_t{condition.tokens});
    }
  }
}

// Every binary operator nested in itself, left and right, in parentheses
// and as a chain without them; the functions, CASE and CAST of the table
// above; and the queries nested in queries: the parsers read each token a
// few times, whatever the shape and however deep, up to the bound. (Before,
// "((s || 'a') || 'a')" was read twice over at each level: once as a
// number, which "||" refused, and again as text.)
TEST_F(ExpressionNestingTest, EveryShapeParsesInStepsLinearInItsTokens) {
  struct Shape {
    std::string name;
    std::function<std::string(int levels)> sql;
    bool runs = true;  // false: refused at any depth, parsed all the same
  };
  using Text = std::function<std::string(int levels)>;
  std::vector<Shape> shapes;
  const auto value = [](Text e) -> Text {
    return [e](int n) { return "SELECT " + e(n) + " FROM t2 WHERE " + e(n) + " IS NOT NULL"; };
  };
  const auto condition = [](Text c) -> Text { return [c](int n) { return "SELECT x FROM t2 WHERE " + c(n); }; };
  struct Operator {
    std::string op, left, right;
    bool is_condition;
  };
  std::vector<Operator> operators = {
      {"+", "x", "1", false}, {"-", "x", "1", false},   {"*", "x", "1", false},   {"/", "x", "1", false},
      {"||", "s", "'a'", false}, {"+", "s", "'a'", false}, {"AND", "x = 1", "x > 0", true},
      {"OR", "x = 1", "x > 0", true},
  };
  for (const char* comparison : {"=", "<>", "<", ">", "<=", ">="})
    operators.push_back({comparison, "x", "x", true});
  for (const Operator& o : operators) {
    const std::string op = " " + o.op + " ";
    Text left, right, chain;
    if (o.is_condition && o.op != "AND" && o.op != "OR") {
      // A comparison does not take a comparison: its operands nest.
      left = [o, op](int n) { return Around("(", o.left, " + 1)", n) + op + Around("(", o.right, ")", n); };
      right = [o, op](int n) { return Around("(", o.left, ")", n) + op + Around("(1 + ", o.right, ")", n); };
      chain = [o, op](int n) { return o.left + Repeat(" + 1", n) + op + o.right + Repeat(" - 1", n); };
    } else {
      left = [o, op](int n) { return Around("(", o.left, op + o.right + ")", n); };
      right = [o, op](int n) { return Around(o.right + op + "(", o.left, ")", n); };
      chain = [o, op](int n) { return o.left + Repeat(op + o.right, n); };
    }
    const auto in = [&](Text t) { return o.is_condition ? condition(t) : value(t); };
    shapes.push_back({"(a " + o.op + " b) " + o.op + " b", in(left)});
    shapes.push_back({"b " + o.op + " (b " + o.op + " a)", in(right)});
    shapes.push_back({"a " + o.op + " b " + o.op + " b", in(chain)});
  }
  shapes.push_back({"LIKE ((p || '') || '')", condition([](int n) { return "s LIKE " + Around("(", "'A%'", " || '')", n); })});
  shapes.push_back({"NOT (NOT (...))", condition([](int n) { return Around("NOT (", "x = 1", ")", 2 * (n / 2)); })});
  // A parenthesis as the operand of "||", nested in itself through
  // parentheses, COALESCE, CASE and CAST, over a column and over date-time
  // functions (whose parentheses may hold a date-time arithmetic).
  const std::pair<const char*, const char*> operands[] = {
      {"((", ") || 'a')"}, {"COALESCE((", ") || 'a', s)"}, {"CASE WHEN x = 1 THEN (", ") || 'a' END"},
      {"CAST((", ") || 'a' AS VARCHAR(300))"}};
  for (const char* bottom : {"s", "CURRENT_DATE", "(TODATE('2019-03-04', 'YYYY-MM-DD') + 1)"})
    for (const auto& [open, close] : operands)
      shapes.push_back({std::string(open) + bottom + close, value([open, bottom, close](int n) {
                          return Around(open, bottom, close, n);
                        })});
  for (const ExpressionNesting& e : kExpressionNestings)
    shapes.push_back({std::string(e.open) + "..." + e.close,
                      value([e](int n) { return Around(e.open, e.inner, e.close, n); }), e.value != nullptr});
  for (const Nesting& nesting : kNestings) shapes.push_back({nesting.name, nesting.text});
  // Each level takes at most three of the expression's bound.
  for (const Shape& shape : shapes) {
    for (int levels : {8, 20, zor::kMaxExprNesting / 3 - 2}) {
      SCOPED_TRACE(shape.name + " x " + std::to_string(levels));
      const Outcome outcome = Execute(shape.sql(levels));
      if (shape.runs) {
        EXPECT_EQ(outcome.code, 0);
      }
      // Ascending depths: an exponential shape stops here, early.
      ASSERT_LE(outcome.steps, 4 * int64_t{outcome.tokens});
    }
  }
}

// A date-time arithmetic in parentheses is an operand of "||" as any value
// in parentheses is: the text goes on past its ")" (it was refused, or
// read as the arithmetic alone).
TEST_F(ExpressionNestingTest, ADateTimeArithmeticInParenthesesIsAnOperandOfConcatenation) {
  const std::string day = "TODATE('2019-03-04', 'YYYY-MM-DD')";
  const std::pair<std::string, std::string> cases[] = {
      {"(" + day + " + 1) || 'x'", "(d + 1) || 'x'"},
      {"((" + day + " + 1) || 'x')", "((d + 1) || 'x')"},
      {"(((" + day + " - 1)) || 'x') || 'y'", "(((d - 1)) || 'x') || 'y'"},
      {"(" + day + " + 1) + 'x'", "(d + 1) || 'x'"},
  };
  for (const auto& [sql, same] : cases) {
    SCOPED_TRACE(sql);
    const Outcome outcome = Execute("SELECT " + sql + " FROM t2 WHERE " + sql + " IS NOT NULL");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.rows, Execute("SELECT " + same + " FROM t2").rows);
    EXPECT_EQ(outcome.rows.size(), 1u);
  }
}

}  // namespace
}  // namespace sqltest
