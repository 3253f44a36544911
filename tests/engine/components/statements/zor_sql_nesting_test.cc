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
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_subquery_runner.h"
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

}  // namespace
}  // namespace sqltest
