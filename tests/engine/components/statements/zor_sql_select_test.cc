// SELECT and its set operations in parsed form: the select list, INTO,
// FROM with joins and subqueries, the clauses, the grouping of UNION,
// EXCEPT and INTERSECT and where their ORDER BY belongs; and each parse
// error with its code, line and column.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_select.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

using namespace zor;

// Parses one statement and hands the command to the caller. The lexer is created here but stays
// owned by the static list, so it is still there when the returned command is inspected, and also
// after a parse that fails.
std::unique_ptr<TZORSQLUnion> ParseQuery(const std::string& sql, TestQuery& query) {
  // Holding the lexers by unique_ptr keeps their addresses fixed when the vector grows. Storing
  // them by value would move them and break the pointers from earlier statements. Nothing is
  // removed, so the list grows by one with each call.
  static std::vector<std::unique_ptr<TZORLexer>> lexers;  // the statements keep pointers into them
  lexers.push_back(std::make_unique<TZORLexer>(sql, true, nullptr));
  // The lexer has to stand on the first token before the command starts to parse.
  lexers.back()->GetNextCommand();
  return NewCommand<TZORSQLUnion>(*lexers.back(), query);
}

// Renders a select item as table, name, marker and alias. The duplicate flag only shows on an item
// that is also an expression; an expression without a field name comes out as just "(expr)".
std::string Names(const TZORSelectListItem& item) {
  std::string s = item.TableName.empty() ? "" : item.TableName + ".";
  s += item.AllFields ? "*" : item.FieldName;
  if (item.IsExpression) s += item.IsDuplicatedField ? "(dup)" : "(expr)";
  if (!item.Pseudonym.empty()) s += " AS " + item.Pseudonym;
  return s;
}

// Renders a FROM entry recursively, with brackets around each join so that the nesting can be
// compared as text. Conditions and passwords appear only as present or absent, and the alias of a
// joined table is left out, so the w in "(t JOIN u ON t.k = u.k) w" does not show in the expected
// text.
std::string Tree(const TZORTableReference& ref) {
  switch (ref.TableType) {
    case attSubQuery: return "(subquery)" + (ref.Pseudonym.empty() ? "" : " " + ref.Pseudonym);
    case attJoinedTable: {
      // Indexed by JoinType, so the order here must follow the values of that enumeration.
      static const char* const kinds[] = {"CROSS", "INNER", "LEFT", "RIGHT", "FULL"};
      std::string s = "[" + Tree(*ref.LeftTable) + " " + (ref.NaturalJoin ? "NATURAL " : "") + kinds[ref.JoinType] +
                      " " + Tree(*ref.RightTable);
      if (ref.SearchCondition) s += " ON";
      for (const auto& name : ref.UsingFields) s += " USING " + name;
      return s + "]";
    }
    default:
      return (ref.DatabaseName.empty() ? "" : ref.DatabaseName + ".") + ref.TableName +
             (ref.Pseudonym.empty() ? "" : " " + ref.Pseudonym) + (ref.InMemory ? " (memory)" : "") +
             (ref.Password.empty() ? "" : " pw");
  }
}

// Renders the operator tree with parentheses around each operation, which makes the grouping
// visible. A SELECT is named by its first FROM table only, so that entry must be a plain table.
std::string Shape(const TZORQueryExprNode& node) {
  // Indexed by NodeType. A SELECT node returns before the lookup; the empty entry keeps the
  // operators at 1 to 3.
  static const char* const ops[] = {"", "UNION", "EXCEPT", "INTERSECT"};
  if (node.NodeType == qetSelect) {
    std::string s = node.SelectCommand->FromTables.front()->TableName;
    // No expected shape contains this mark, so a test fails if an ORDER BY stays with a single
    // SELECT instead of moving to the command.
    if (!node.SelectCommand->OrderBySpecs.empty()) s += " ordered";
    return s;
  }
  return "(" + Shape(*node.Left) + " " + ops[node.NodeType] + (node.All ? " ALL" : "") + " " + Shape(*node.Right) +
         ")";
}

TEST(SqlSelect, SelectListItems) {
  TestQuery query;
  // A repeated field becomes an expression with a numbered alias. The comparison ignores case but
  // the alias keeps the item's own spelling: Price, Price, price gives Price, Price_1, price_2.
  struct Case {
    const char* sql;
    std::vector<std::string> items;
  } cases[] = {
      {"SELECT t.* FROM t", {"t.*"}},
      {"SELECT Price, Price, price FROM t", {"Price", "Price(dup) AS Price_1", "price(dup) AS price_2"}},
      {"SELECT a AS x, b y, a + 1, c [z z] FROM t", {"a AS x", "b AS y", "(expr)", "c AS z z"}},
      {"SELECT a, Price_1, a FROM t", {"a", "Price_1", "a(dup) AS a_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto q = ParseQuery(c.sql, query);
    const TZORSQLSelect& s = *q->FRootNode->SelectCommand;
    std::vector<std::string> got;
    for (const auto& item : s.SelectList) got.push_back(Names(item));
    EXPECT_EQ(got, c.items);
  }
  // The first TOP number is the row count, the second the first row. A bare * sets the flag on the
  // SELECT itself, whereas t.* is a list item with its own flag.
  auto all = ParseQuery("SELECT DISTINCT TOP 5, 10 * FROM t", query);
  const TZORSQLSelect& s = *all->FRootNode->SelectCommand;
  EXPECT_TRUE(s.AllFields);
  EXPECT_TRUE(s.Distinct);
  EXPECT_EQ(s.TopRowCount, 5);
  EXPECT_EQ(s.FirstRowNo, 10);
}

TEST(SqlSelect, FromJoinsIntoAndClauses) {
  TestQuery query;
  // Joins without parentheses nest to the left, so the second join takes the first one as its left
  // table.
  struct Case {
    const char* sql;
    std::string from;
  } cases[] = {
      {"SELECT a FROM t x", "t x"},
      {"SELECT a FROM a LEFT OUTER JOIN b ON a.id = b.id JOIN c USING (k)", "[[a LEFT b ON] INNER c USING k]"},
      {"SELECT a FROM a NATURAL FULL JOIN b CROSS JOIN c", "[[a NATURAL FULL b] CROSS c]"},
      {"SELECT a FROM MEMORY \"other.vt2\".t AS u PASSWORD 'geheim'", "other.vt2.t u (memory) pw"},
      {"SELECT a FROM (SELECT b FROM u) v", "(subquery) v"},
      {"SELECT a FROM (t JOIN u ON t.k = u.k) w", "[t INNER u ON]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto q = ParseQuery(c.sql, query);
    EXPECT_EQ(Tree(*q->FRootNode->SelectCommand->FromTables.front()), c.from);
  }
  auto q = ParseQuery(
      "SELECT a INTO MEMORY IMMEDIATE r FROM t, u WHERE a > 1 GROUP BY t.a, b HAVING COUNT(*) > 1 "
      "ORDER BY 2 DESC, t.a",
      query);
  const TZORSQLSelect& s = *q->FRootNode->SelectCommand;
  EXPECT_EQ(q->IntoTable, "r");
  EXPECT_TRUE(q->IntoMemory);
  EXPECT_TRUE(q->IntoImmediate);
  EXPECT_EQ(s.FromTables.size(), 2u);
  ASSERT_NE(s.SearchCondition, nullptr);
  ASSERT_NE(s.HavingCondition, nullptr);
  // ASSERT rather than EXPECT, because the following lines index the items and must not run with
  // fewer than two.
  ASSERT_EQ(s.GroupByFields.ItemCount(), 2);
  EXPECT_EQ(s.GroupByFields.Items[0].TableName, "t");
  EXPECT_EQ(s.GroupByFields.Items[1].FieldName, "b");
  ASSERT_EQ(s.OrderBySpecs.size(), 2u);
  // An ordering by position is kept as text in the column name, not as a number.
  EXPECT_EQ(s.OrderBySpecs[0].ColumnName, "2");
  EXPECT_TRUE(s.OrderBySpecs[0].Descending);
  EXPECT_EQ(s.OrderBySpecs[1].TableName, "t");
  EXPECT_TRUE(q->OrderBySpecs.empty());  // a single SELECT keeps its own
}

// INTERSECT binds tighter; equal ranks group from the left; the ORDER BY
// after the last SELECT orders the whole result, also behind an INTERSECT.
TEST(SqlSelect, SetOperationsGroupAndTakeTheLastOrderBy) {
  TestQuery query;
  struct Case {
    const char* sql;
    std::string shape;
    size_t order_by;  // of the command
  } cases[] = {
      {"SELECT a FROM a UNION SELECT a FROM b INTERSECT SELECT a FROM c", "(a UNION (b INTERSECT c))", 0},
      {"SELECT a FROM a EXCEPT SELECT a FROM b UNION ALL SELECT a FROM c", "((a EXCEPT b) UNION ALL c)", 0},
      {"SELECT a FROM a MINUS SELECT a FROM b", "(a EXCEPT b)", 0},
      {"SELECT a FROM a UNION SELECT a FROM b ORDER BY a", "(a UNION b)", 1},
      {"SELECT a FROM a UNION SELECT a FROM b INTERSECT SELECT a FROM c ORDER BY a", "(a UNION (b INTERSECT c))", 1},
      {"(SELECT a FROM a UNION SELECT a FROM b) ORDER BY a, b", "(a UNION b)", 2},
      {"SELECT a FROM a INTERSECT (SELECT a FROM b UNION SELECT a FROM c)", "(a INTERSECT (b UNION c))", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto q = ParseQuery(c.sql, query);
    // The shape covers grouping and ORDER BY left on a SELECT; the count below confirms that the
    // terms arrived at the command, as with two for "ORDER BY a, b".
    EXPECT_EQ(Shape(*q->FRootNode), c.shape);
    EXPECT_EQ(q->OrderBySpecs.size(), c.order_by);
  }
  auto corresponding = ParseQuery("SELECT a FROM a UNION CORRESPONDING BY (a, b) SELECT a FROM b", query);
  EXPECT_TRUE(corresponding->FRootNode->Corresponding);
  EXPECT_EQ(corresponding->FRootNode->CorrespondingFields, (std::vector<zet::AnsiString>{"a", "b"}));
}

// Lines and columns count from 1. The column is where the offending token starts: in "SELECT TOP x
// a FROM t" the x is at 12. If the text ends too early, it is the last token, so "SELECT a" gives
// 8.
struct ParseErrorCase {
  const char* sql;
  int32_t code;
  int32_t line;
  int32_t column;
};

TEST(SqlSelect, ParseErrorsNameCodeLineAndColumn) {
  TestQuery query;
  // First and later list entries can have different codes, as 30180 and 30181 for FROM. A GROUP BY
  // expression is reported at its start, not at the operator: "a + 1" gives 26, the column of a.
  // INTO within a UNION gives 20272 without a position, hence 0, 0.
  const ParseErrorCase cases[] = {
      {"SELECT TOP x a FROM t", 30158, 1, 12},
      {"SELECT TOP 5, x a FROM t", 30159, 1, 15},
      {"SELECT a AS 5 FROM t", 30162, 1, 13},
      {"SELECT a INTO 5 FROM t", 30165, 1, 15},
      {"SELECT a INTO d., FROM t", 30166, 1, 17},
      {"SELECT a", 30184, 1, 8},
      {"SELECT a t", 30184, 1, 10},
      {"SELECT a FROM 5", 30180, 1, 15},
      {"SELECT a FROM t, 5", 30181, 1, 18},
      {"SELECT a FROM t JOIN u USING k", 30167, 1, 30},
      {"SELECT a FROM t CROSS u", 30168, 1, 23},
      {"SELECT a FROM t NATURAL u", 30169, 1, 25},
      {"SELECT a FROM t INNER u", 30170, 1, 23},
      {"SELECT a FROM t LEFT u", 30171, 1, 22},
      {"SELECT a FROM t RIGHT u", 30172, 1, 23},
      {"SELECT a FROM t FULL u", 30173, 1, 22},
      {"SELECT a FROM t LEFT OUTER u", 30174, 1, 28},
      {"SELECT a FROM t LEFT OUTER ON", 30175, 1, 28},
      {"SELECT a FROM t JOIN 5", 30176, 1, 22},
      {"SELECT a FROM t PASSWORD geheim", 30178, 1, 26},
      {"SELECT a FROM (5)", 30179, 1, 16},
      {"SELECT a FROM t GROUP a", 30185, 1, 23},
      {"SELECT a FROM t GROUP BY a + 1", 10409, 1, 26},
      {"SELECT a FROM t GROUP BY a, b + 1", 10411, 1, 29},
      {"SELECT a FROM t GROUP BY a, 5", 10410, 1, 29},
      {"SELECT a FROM t ORDER a", 30188, 1, 23},
      {"SELECT a FROM t ORDER BY (a)", 30187, 1, 26},
      {"SELECT a FROM t ORDER BY t.,", 30186, 1, 28},
      {"SELECT a FROM t ORDER BY a, ,", 30189, 1, 29},
      {"SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM u", 30193, 1, 40},
      {"(INSERT INTO t VALUES (1))", 30194, 1, 2},
      {"SELECT a FROM t UNION SELECT a INTO r FROM u", 20272, 0, 0},
      {"SELECT FROM t", 30160, 1, 8},
      {"SELECT a INTO r FROM t UNION SELECT a FROM u", 20272, 0, 0},
  };
  for (const ParseErrorCase& c : cases) {
    const Failure f = FailureOf([&] { ParseQuery(c.sql, query); });
    EXPECT_EQ(f.code, c.code) << c.sql << ": " << f.message;
    EXPECT_EQ(f.line, c.line) << c.sql << ": " << f.message;
    EXPECT_EQ(f.column, c.column) << c.sql << ": " << f.message;
  }
}

}  // namespace
}  // namespace sqltest
