// Queries nested in expressions, and the system and BLOB functions, run
// through the query component. Where SQLite has the same rule its answer
// is the expectation (the committed oracle script): IN and NOT IN over a
// query follow SQL's three-valued logic there as here, and x = ANY and
// x <> ALL are checked against SQLite's IN and NOT IN, which SQL defines
// them to be. The quantified comparisons SQLite lacks otherwise, and the
// places where this dialect differs, have expectations written out:
//   - a NULL element of an IN list never matches, so 2 NOT IN (1, NULL)
//     holds (SQLite: NULL);
//   - op ANY is FALSE and op ALL TRUE over no rows;
//   - a scalar subquery that is a whole operand of a predicate must give
//     one row (20249 without rows, 20247 with several); used as a value
//     anywhere else it gives its first row's value, as in SQLite.
#include <algorithm>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

const char* const kSetup[] = {
    "CREATE TABLE t (id INTEGER, x INTEGER)",
    "INSERT INTO t VALUES (1, 1), (2, 2), (3, 3), (4, NULL), (5, 5)",
    "CREATE TABLE u (y INTEGER, k INTEGER)",
    "INSERT INTO u VALUES (1, 1), (3, 1), (NULL, 2), (7, 3)",
    "CREATE TABLE e (z INTEGER)",
};

class SubqueryTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    for (const char* sql : kSetup) Run(sql);
  }

  std::vector<std::string> Rows(const std::string& sql) { return QueryLines("Belege", sql); }

  // SQLite's answers to `queries` over the same tables (and the ones
  // `setup` makes).
  static std::vector<std::vector<std::string>> Oracle(const std::vector<std::string>& queries,
                                                      const std::vector<std::string>& setup = {}) {
    std::vector<std::string> all(std::begin(kSetup), std::end(kSetup));
    all.insert(all.end(), setup.begin(), setup.end());
    return SQLiteAnswers(all, queries);
  }
};

TEST_F(SubqueryTest, AgreeWithSQLiteWhereTheRulesAreTheSame) {
  const std::vector<std::string> queries = {
      "SELECT id FROM t WHERE x IN (SELECT y FROM u) ORDER BY id",
      "SELECT id FROM t WHERE x NOT IN (SELECT y FROM u WHERE y IS NOT NULL) ORDER BY id",
      "SELECT id FROM t WHERE id IN (SELECT k FROM u WHERE u.y > t.x) ORDER BY id",
      "SELECT id FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.id) ORDER BY id",
      "SELECT id FROM t WHERE NOT EXISTS (SELECT * FROM u WHERE k = id) ORDER BY id",
      "SELECT id FROM t WHERE EXISTS (SELECT * FROM e) ORDER BY id",
      "SELECT id FROM t WHERE x = (SELECT MIN(y) FROM u) ORDER BY id",
      "SELECT id FROM t WHERE x - 1 = (SELECT COUNT(*) FROM u WHERE u.k = t.id) ORDER BY id",
      "SELECT id FROM t WHERE x < (SELECT MAX(y) FROM u) - 3 ORDER BY id",
      "SELECT id, (SELECT MAX(y) FROM u WHERE u.k = t.id) FROM t ORDER BY id",
      "SELECT id, (SELECT y FROM u WHERE y > 100) FROM t ORDER BY id",
      "SELECT id FROM t a WHERE EXISTS (SELECT * FROM t WHERE t.x = a.id + 1) ORDER BY id",
      "SELECT k, COUNT(*) FROM u GROUP BY k HAVING COUNT(*) > (SELECT COUNT(*) FROM e) ORDER BY k",
      // HAVING correlated with the group's column.
      "SELECT k, COUNT(*) FROM u GROUP BY k HAVING COUNT(*) >= (SELECT COUNT(*) FROM t WHERE t.x = u.k) ORDER BY k",
      "SELECT k FROM u GROUP BY k HAVING EXISTS (SELECT * FROM t WHERE t.id = u.k + 1) ORDER BY k",
  };
  const auto expected = Oracle(queries);
  for (size_t q = 0; q < queries.size(); ++q) EXPECT_EQ(Rows(queries[q]), expected[q]) << queries[q];
}

// A correlated subquery's outer column binds by its qualifier to the table
// it names among the outer query's joined tables, never to another table
// that has a column of that name. Here b.k and a.k differ on every row.
TEST_F(SubqueryTest, OuterColumnsOfJoinsBindByTheirQualifier) {
  Run("CREATE TABLE a (id INTEGER, k INTEGER)");
  Run("CREATE TABLE b (id INTEGER, k INTEGER)");
  Run("CREATE TABLE c (id INTEGER, k INTEGER)");
  Run("INSERT INTO a VALUES (1, 10), (2, 20)");
  Run("INSERT INTO b VALUES (1, 20), (2, 10)");
  Run("INSERT INTO c VALUES (7, 20)");
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT a.id FROM a JOIN b ON a.id = b.id WHERE EXISTS (SELECT c.id FROM c WHERE c.k = b.k)", {"1"}},
      {"SELECT a.id FROM a, b WHERE a.id = b.id AND EXISTS (SELECT c.id FROM c WHERE c.k = b.k)", {"1"}},
      {"SELECT a.id FROM a JOIN b ON a.id = b.id WHERE a.k IN (SELECT c.k FROM c WHERE c.k <> b.k)", {"2"}},
      // A table joined to itself behind aliases: y.k is the right side's.
      {"SELECT x.id, y.id FROM a x JOIN a y ON x.k < y.k WHERE EXISTS (SELECT * FROM c WHERE c.k = y.k)", {"1\t2"}},
      {"SELECT x.id, y.id FROM a x JOIN a y ON x.k > y.k WHERE EXISTS (SELECT * FROM c WHERE c.k = y.k)", {}},
      // The same in the ON of a left join, and from UPDATE's scan.
      {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.id = b.id AND EXISTS (SELECT * FROM c WHERE c.k = b.k) "
       "ORDER BY a.id",
       {"1\t1", "2\t~"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(c.sql), c.rows) << c.sql;
  EXPECT_EQ(Run("UPDATE b SET k = 0 WHERE EXISTS (SELECT * FROM c WHERE c.k = b.k)"), 1);
  EXPECT_EQ(Rows("SELECT id, k FROM b ORDER BY id"), (std::vector<std::string>{"1\t0", "2\t10"}));
}

TEST_F(SubqueryTest, QuantifiedComparisonsAndNulls) {
  struct Case {
    const char* where;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"x > ALL (SELECT z FROM e)", {"1", "2", "3", "4", "5"}},  // nothing fails
      {"x > ANY (SELECT z FROM e)", {}},
      {"x >= ALL (SELECT y FROM u WHERE y < 5)", {"3", "5"}},
      {"x > ANY (SELECT y FROM u)", {"2", "3", "5"}},
      {"x = SOME (SELECT y FROM u)", {"1", "3"}},
      {"x <> ALL (SELECT y FROM u WHERE y IS NOT NULL)", {"2", "5"}},
      {"x < ALL (SELECT y FROM u)", {}},
      {"x < ALL (SELECT y FROM u WHERE y > 1 OR y IS NULL)", {}},  // 1, 2: open; 3, 5: fail
      {"NOT (x < ALL (SELECT y FROM u WHERE y > 1 OR y IS NULL))", {"3", "5"}},
      {"5 > ALL (SELECT y FROM u WHERE y < 4)", {"1", "2", "3", "4", "5"}},
      {"5 > ALL (SELECT y FROM u WHERE y <> 3)", {}},
      {"x IN (SELECT y FROM u) IS UNKNOWN", {"2", "4", "5"}},
      {"x <> ALL (SELECT y FROM u) IS UNKNOWN", {"2", "4", "5"}},
      // Beside them the two-valued rules that stay: the NULL literal
      // compared with a column, a NULL element of a list.
      {"x = NULL", {"4"}},
      {"x <> NULL", {"1", "2", "3", "5"}},
      {"x NOT IN (1, NULL)", {"2", "3", "5"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(std::string("SELECT id FROM t WHERE ") + c.where + " ORDER BY id"), c.ids) << c.where;
}

// IN, NOT IN, = ANY and <> ALL over a query: one three-valued rule, SQL's.
// Each form meets a value (NULLs among them) and rows with and without a
// NULL, no rows, and a correlated query that has rows for some outer rows
// only; each row's answer (TRUE, FALSE or NULL) must be SQLite's, where
// = ANY is IN and <> ALL is NOT IN.
TEST_F(SubqueryTest, InNotInAnyAndAllFollowOneRuleOfNull) {
  const std::string values[] = {"x", "NULL", "2"};
  const std::string rows[] = {
      "SELECT y FROM u",                      // a NULL among the rows
      "SELECT y FROM u WHERE y IS NOT NULL",  // no NULL
      "SELECT z FROM e",                      // no rows
      "SELECT y FROM u WHERE u.k = t.id",     // rows for ids 1 to 3 only
      "SELECT y FROM u WHERE u.k = t.id + 1",  // the NULL row for id 1 only
  };
  struct Form {
    const char* ours;
    const char* theirs;
  };
  const Form forms[] = {{"IN", "IN"}, {"NOT IN", "NOT IN"}, {"= ANY", "IN"}, {"= SOME", "IN"}, {"<> ALL", "NOT IN"}};
  std::vector<std::string> ours, theirs;
  for (const std::string& value : values)
    for (const std::string& query : rows)
      for (const Form& form : forms) {
        const auto truth = [&](const char* op) {
          const std::string c = value + " " + op + " (" + query + ")";
          return "SELECT id, CASE WHEN " + c + " THEN 'T' WHEN NOT (" + c + ") THEN 'F' ELSE 'U' END FROM t ORDER BY id";
        };
        ours.push_back(truth(form.ours));
        theirs.push_back(truth(form.theirs));
      }
  const auto expected = Oracle(theirs);
  for (size_t q = 0; q < ours.size(); ++q) EXPECT_EQ(Rows(ours[q]), expected[q]) << ours[q];
}

// A column of a query any number of levels out binds in a nested query,
// to the nearest query that has it: EXISTS, NOT EXISTS, IN, NOT IN and a
// scalar subquery, each nested 2 and 3 deep, and mixed 2 to 4 deep, in
// WHERE and in the select list, naming the outermost row, and the
// outermost and a middle one together. A table's own name is the query's
// that has the table without an alias, however many queries in between
// carry it behind one.
TEST_F(SubqueryTest, OuterReferencesResolveAtAnyDepth) {
  const std::vector<std::string> setup = {
      "CREATE TABLE t1 (id INTEGER, k INTEGER)",
      "INSERT INTO t1 VALUES (1, 1), (2, 0), (3, 1), (4, NULL)",
  };
  for (const std::string& sql : setup) Run(sql);
  // The condition of level `level` around `inner` (the next level's).
  const auto level = [](const std::string& shape, int l, const std::string& inner) {
    const std::string u = "u" + std::to_string(l), up = "u" + std::to_string(l - 1);
    const std::string from = " FROM t1 " + u + " WHERE " + inner;
    if (shape == "EXISTS") return "EXISTS (SELECT *" + from + ")";
    if (shape == "NOT EXISTS") return "NOT EXISTS (SELECT *" + from + ")";
    if (shape == "IN") return up + ".id IN (SELECT " + u + ".id" + from + ")";
    if (shape == "NOT IN") return up + ".id NOT IN (SELECT " + u + ".id" + from + ")";
    return up + ".id - 1 <= (SELECT COUNT(*)" + from + ")";  // scalar
  };
  const std::string shapes[] = {"EXISTS", "NOT EXISTS", "IN", "NOT IN", "scalar"};
  std::vector<std::string> queries;
  for (int depth = 2; depth <= 4; ++depth) {
    const std::string last = "u" + std::to_string(depth), middle = "u" + std::to_string(depth / 2);
    const std::string innermost[] = {
        last + ".id = u0.id AND " + last + ".k = 1",
        last + ".k = u0.k AND " + last + ".id > " + middle + ".id",
    };
    for (const std::string& deepest : innermost) {
      std::vector<std::vector<std::string>> nestings;
      // Four levels of one shape cost a run per combination of four rows
      // each; the mixed nesting stands for them.
      if (depth < 4)
        for (const std::string& shape : shapes) nestings.push_back(std::vector<std::string>(depth, shape));
      std::vector<std::string> mixed;
      for (int l = 0; l < depth; ++l) mixed.push_back(shapes[static_cast<size_t>(l + depth) % std::size(shapes)]);
      nestings.push_back(mixed);
      for (const std::vector<std::string>& nesting : nestings) {
        std::string condition = deepest;
        for (int l = depth; l >= 1; --l) condition = level(nesting[static_cast<size_t>(l - 1)], l, condition);
        queries.push_back("SELECT id FROM t1 u0 WHERE " + condition + " ORDER BY id");
        // The same one level down, as a scalar subquery of the select list.
        std::string inner = deepest;
        for (int l = depth; l >= 2; --l) inner = level(nesting[static_cast<size_t>(l - 1)], l, inner);
        queries.push_back("SELECT id, (SELECT COUNT(*) FROM t1 u1 WHERE " + inner + ") FROM t1 u0 ORDER BY id");
      }
    }
  }
  const char* const by_name[] = {
      "SELECT id FROM t1 WHERE EXISTS (SELECT * FROM t1 u1 WHERE EXISTS "
      "(SELECT * FROM t1 u2 WHERE u2.id = t1.id AND u2.k = 1)) ORDER BY id",
      "SELECT id FROM t1 WHERE id IN (SELECT u1.id FROM t1 u1 WHERE EXISTS (SELECT * FROM t1 u2 "
      "WHERE EXISTS (SELECT * FROM t1 u3 WHERE u3.id = t1.id + 1 AND u3.k = u2.k))) ORDER BY id",
      "SELECT id, (SELECT COUNT(*) FROM t1 u1 WHERE EXISTS "
      "(SELECT * FROM t1 u2 WHERE u2.id = t1.id AND u2.k = 1)) FROM t1 ORDER BY id",
      "SELECT id FROM t1 u0 WHERE EXISTS (SELECT * FROM t1 WHERE t1.k = 0 AND EXISTS "
      "(SELECT * FROM t1 u2 WHERE u2.id = t1.id + u0.id - 1)) ORDER BY id",
  };
  queries.insert(queries.end(), std::begin(by_name), std::end(by_name));
  const auto expected = Oracle(queries, setup);
  for (size_t q = 0; q < queries.size(); ++q) EXPECT_EQ(Rows(queries[q]), expected[q]) << queries[q];
}

TEST_F(SubqueryTest, ScalarSubqueriesGiveOneValue) {
  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case cases[] = {
      {"SELECT id FROM t WHERE x = (SELECT y FROM u WHERE y > 100)", 20249},
      {"SELECT id FROM t WHERE x = (SELECT y FROM u)", 20247},
      {"SELECT id, (SELECT y FROM u) FROM t", 0},
      {"SELECT id FROM t WHERE x IN (SELECT y, k FROM u)", 20246},
      // EXISTS opens its query with any number of "(", none included, and
      // must close it with as many.
      {"SELECT id FROM t WHERE EXISTS x", 42406},
      {"SELECT id FROM t WHERE EXISTS (x = 1)", 42406},
      {"SELECT id FROM t WHERE EXISTS SELECT", 30160},
      {"SELECT id FROM t WHERE EXISTS ((SELECT y FROM u) AND (x = 1))", 30492},
      {"SELECT id FROM t WHERE EXISTS ((SELECT y FROM u)) AND (x = 1)", 0},
      {"SELECT id FROM t WHERE x IN (SELECT nirgends FROM u)", 10305},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf([&] { Rows(c.sql); }).code, c.code) << c.sql;
}

// A scalar query with 0, 1 or 2 rows: as a value (select list, an IN
// list's element, a part of an operand, COALESCE, CASE) it gives its first
// row, or NULL, as SQLite does; as a predicate's whole operand it must give
// one row.
TEST_F(SubqueryTest, AScalarQueryUsedAsAValueTakesItsFirstRow) {
  const char* const subqueries[] = {
      "SELECT y FROM u WHERE y > 100",              // no row
      "SELECT y FROM u WHERE y = 3",                // one row
      "SELECT y FROM u WHERE k = 1",                // two rows: 1 first
      "SELECT y FROM u WHERE k = 1 ORDER BY y DESC",  // two rows: 3 first
  };
  const char* const values[] = {
      "SELECT id, (%s) FROM t ORDER BY id",
      "SELECT id, (%s) + x FROM t ORDER BY id",
      "SELECT id, COALESCE((%s), -1) FROM t ORDER BY id",
      "SELECT id, CASE WHEN x > 2 THEN (%s) END FROM t ORDER BY id",
      "SELECT id FROM t WHERE x IN ((%s)) ORDER BY id",
      "SELECT id FROM t WHERE x IN (5, (%s)) ORDER BY id",
      "SELECT id FROM t WHERE x = (%s) + 0 ORDER BY id",
  };
  const char* const operands[] = {
      "SELECT id FROM t WHERE x = (%s) ORDER BY id",
      "SELECT id FROM t WHERE (%s) < x ORDER BY id",
      "SELECT id FROM t WHERE x BETWEEN (%s) AND 9 ORDER BY id",
  };
  const auto fill = [](const char* form, const char* subquery) {
    std::string sql = form;
    return sql.replace(sql.find("%s"), 2, subquery);
  };
  std::vector<std::string> queries;
  for (const char* form : values)
    for (const char* subquery : subqueries) queries.push_back(fill(form, subquery));
  for (const char* form : operands) queries.push_back(fill(form, subqueries[1]));
  const auto expected = Oracle(queries);
  for (size_t q = 0; q < queries.size(); ++q) EXPECT_EQ(Rows(queries[q]), expected[q]) << queries[q];
  for (const char* form : operands) {
    EXPECT_EQ(FailureOf([&] { Rows(fill(form, subqueries[0])); }).code, 20249) << form;
    EXPECT_EQ(FailureOf([&] { Rows(fill(form, subqueries[2])); }).code, 20247) << form;
  }
}

// However many "(" open an EXISTS query, none included, it is the same
// query; without them it reaches to the end of the condition.
TEST_F(SubqueryTest, ExistsTakesItsQueryInAnyNumberOfParentheses) {
  const char* const conditions[] = {
      "EXISTS %s SELECT * FROM u WHERE u.k = t.id %s",
      "NOT EXISTS %s SELECT k FROM u WHERE k = id AND y > 1 %s",
      "x > 1 AND EXISTS %s SELECT y FROM u WHERE u.k = t.id %s",
  };
  for (const char* condition : conditions) {
    const auto where = [&](const std::string& open, const std::string& close) {
      std::string text = condition;
      text.replace(text.find("%s"), 2, open);
      text.replace(text.find("%s"), 2, close);
      return "SELECT id FROM t WHERE " + text;
    };
    const std::vector<std::string> expected = Oracle({where("(", ")") + " ORDER BY id"})[0];
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"", ""}, {"(((", ")))"}}) {
      SCOPED_TRACE(where(open, close));
      // Without parentheses the query would take an ORDER BY as its own.
      std::vector<std::string> rows = Rows(where(open, close));
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, expected);
    }
  }
  EXPECT_EQ(Run("DELETE FROM t WHERE EXISTS SELECT * FROM u WHERE u.k = t.id"), 3);
  EXPECT_EQ(Rows("SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"4", "5"}));
}

TEST_F(SubqueryTest, UpdateAndDeleteWithSubqueries) {
  EXPECT_EQ(Run("UPDATE t SET x = (SELECT MAX(y) FROM u WHERE u.k = t.id) WHERE id < 4"), 3);
  EXPECT_EQ(Rows("SELECT id, x FROM t ORDER BY id"),
            (std::vector<std::string>{"1\t3", "2\t~", "3\t7", "4\t~", "5\t5"}));
  EXPECT_EQ(Run("UPDATE t SET (x, id) = (SELECT y + 100, k FROM u WHERE u.y = t.x) WHERE x IS NOT NULL"), 3);
  EXPECT_EQ(Rows("SELECT id, x FROM t ORDER BY x, id"),
            (std::vector<std::string>{"~\t~", "2\t~", "4\t~", "1\t103", "3\t107"}));
  EXPECT_EQ(Run("DELETE FROM t WHERE id IN (SELECT k FROM u) OR id IS NULL"), 4);
  EXPECT_EQ(Rows("SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"4"}));
  EXPECT_EQ(Run("INSERT INTO t SELECT k, y FROM u WHERE y > (SELECT MIN(y) FROM u)"), 2);
  EXPECT_EQ(Rows("SELECT id, x FROM t ORDER BY id"), (std::vector<std::string>{"1\t3", "3\t7", "4\t~"}));
}

TEST_F(SubqueryTest, SystemAndBlobFunctions) {
  EXPECT_EQ(Rows("SELECT ROWNUM, id FROM t WHERE id > 2 ORDER BY id"),
            (std::vector<std::string>{"1\t3", "2\t4", "3\t5"}));
  Run("CREATE TABLE n (nr AUTOINC, s VARCHAR(5), b BLOB)");
  Run("INSERT INTO n (s) VALUES ('a'), ('b')");
  EXPECT_EQ(Rows("SELECT nr, LASTAUTOINC(n, nr) FROM n WHERE s = 'b'"), (std::vector<std::string>{"2\t2"}));
  EXPECT_EQ(FailureOf([&] { Rows("SELECT LASTAUTOINC(n, nirgends) FROM n"); }).code, 30337);
  EXPECT_EQ(FailureOf([&] { Rows("SELECT LASTAUTOINC n FROM n"); }).code, 30086);
  EXPECT_EQ(FailureOf([&] { Rows("SELECT LASTAUTOINC(n nr) FROM n"); }).code, 30334);
  // MIMETOBIN: the decoded bytes, as many as there are.
  ASSERT_EQ(Run("INSERT INTO n (s, b) VALUES ('m', MIMETOBIN('QUJD'))"), 1);
  {
    zor::TZORTable table;
    table.SetDatabaseName("Belege");
    table.SetTableName("n");
    table.Open();
    ASSERT_TRUE(table.Locate("s", std::string("m"), 0));
    EXPECT_EQ(table.FieldByName("b")->AsString(), "ABC");
  }
  // In a select list it is a BLOB column of the result, as a BLOB column
  // of a table is.
  {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL("SELECT MIMETOBIN('QUJD') AS m, b FROM n WHERE s = 'm'");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_TRUE(query.Fields()[0]->IsBlob());
    EXPECT_EQ(query.Fields()[0]->AsString(), "ABC");
    EXPECT_EQ(query.Fields()[1]->AsString(), "ABC");
  }
  EXPECT_EQ(FailureOf([&] { Rows("SELECT MIMETOBIN(QUJD) FROM n"); }).code, 30480);
  EXPECT_EQ(FailureOf([&] { Rows("SELECT MIMETOBIN 'QUJD' FROM n"); }).code, 30479);
}

// A row or scalar subquery takes its query in any number of "(", none
// included, as EXISTS does, wherever such a query stands: a comparison's
// operand, ANY, SOME and ALL, the select list, arithmetic, BETWEEN, a
// function's argument, CASE, an IN list, INSERT's VALUES, UPDATE's SET of
// one value and of a row. However many there are, the rows are the ones
// one "(" gives (which SQLite gives where it has the form). Without any
// the query reaches as far as its own grammar does, so it stands only
// where nothing follows that the query would read as its own.
TEST_F(SubqueryTest, ARowOrScalarSubqueryTakesAnyNumberOfParentheses) {
  struct Place {
    const char* sql;  // %s opens the query, %s closes it
    bool bare;        // may stand without parentheses
    bool sqlite;      // SQLite has the form
  };
  const Place places[] = {
      {"SELECT id FROM t WHERE x = %sSELECT y FROM u WHERE k = 3%s", true, true},
      {"SELECT id FROM t WHERE x <= %sSELECT MAX(y) FROM u WHERE k < 2%s", true, true},
      {"SELECT id FROM t WHERE %sSELECT MIN(y) FROM u%s = x", false, true},
      {"SELECT id FROM t WHERE x - 1 = %sSELECT COUNT(*) FROM u WHERE u.k = t.id%s", true, true},
      {"SELECT id FROM t WHERE x = 2 * %sSELECT MIN(y) FROM u%s + 1", false, true},
      {"SELECT id, %sSELECT MAX(y) FROM u WHERE u.k = t.id%s FROM t", true, true},
      {"SELECT id FROM t WHERE x = ANY %sSELECT y FROM u%s", true, false},
      {"SELECT id FROM t WHERE x > SOME %sSELECT y FROM u WHERE k > 1%s", true, false},
      {"SELECT id FROM t WHERE x <> ALL %sSELECT y FROM u WHERE y IS NOT NULL%s", true, false},
      {"SELECT id FROM t WHERE x <> ALL %sSELECT y FROM u WHERE y IS NOT NULL%s AND id > 1", false, false},
      {"SELECT id FROM t WHERE x BETWEEN %sSELECT MIN(y) FROM u%s AND 3", true, true},
      {"SELECT id, COALESCE(%sSELECT MAX(y) FROM u WHERE u.k = t.id%s, 0) FROM t", true, true},
      {"SELECT id, CASE WHEN id > 2 THEN %sSELECT MIN(y) FROM u%s ELSE x END FROM t", true, true},
      {"SELECT id FROM t WHERE x IN (1, %sSELECT MAX(y) FROM u WHERE k = 1%s)", true, true},
      {"INSERT INTO t VALUES (9, %sSELECT MAX(y) FROM u%s)", true, true},
      {"UPDATE t SET x = %sSELECT MAX(y) FROM u WHERE u.k = t.id%s", true, true},
      {"UPDATE t SET (x, id) = %sSELECT y + 10, k FROM u WHERE y = 3%s", true, false},
      {"UPDATE t SET (x, id) = %sSELECT y, k FROM u WHERE u.y = t.x%s WHERE id > 1", false, false},
  };
  const auto with = [](const char* sql, int parentheses) {
    std::string text = sql;
    text.replace(text.find("%s"), 2, std::string(static_cast<size_t>(parentheses), '('));
    text.replace(text.find("%s"), 2, std::string(static_cast<size_t>(parentheses), ')'));
    return text;
  };
  // The rows a statement leaves or gives, on the tables as they were.
  const auto rows = [&](const std::string& sql) {
    std::vector<std::string> result;
    if (sql.rfind("SELECT", 0) != 0) {
      Run(sql);
      result = Rows("SELECT id, x FROM t ORDER BY id");
      Run("DROP TABLE t");
      Run(kSetup[0]);
      Run(kSetup[1]);
    } else {
      result = Rows(sql);
    }
    std::sort(result.begin(), result.end());
    return result;
  };
  std::vector<std::string> theirs;
  for (const Place& place : places)
    if (place.sqlite && std::string(place.sql).rfind("SELECT", 0) == 0) theirs.push_back(with(place.sql, 1));
  const auto sqlite = Oracle(theirs);
  size_t answer = 0;
  for (const Place& place : places) {
    const std::vector<std::string> one = rows(with(place.sql, 1));
    if (place.sqlite && std::string(place.sql).rfind("SELECT", 0) == 0) {
      std::vector<std::string> expected = sqlite[answer++];
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(one, expected) << with(place.sql, 1);
    }
    for (int parentheses = place.bare ? 0 : 2; parentheses <= 3; ++parentheses) {
      const std::string sql = with(place.sql, parentheses);
      SCOPED_TRACE(sql);
      std::vector<std::string> got;
      const Failure failure = FailureOf([&] { got = rows(sql); });
      EXPECT_EQ(failure.code, 0) << failure.message;
      EXPECT_EQ(got, one);
    }
  }
  // The parentheses hold the query and nothing more where nothing else
  // could stand in them.
  EXPECT_EQ(RunFails("UPDATE t SET (x, id) = ((SELECT y, k FROM u) + 1)").code, 42405);
  EXPECT_EQ(RunFails("SELECT id FROM t WHERE x = ANY ((SELECT y FROM u) + 1)").code, 42405);
  EXPECT_EQ(Rows("SELECT id FROM t WHERE x = ((SELECT MIN(y) FROM u) + 1) ORDER BY id"),
            std::vector<std::string>{"2"});
}

// A condition the command ends in the middle of says what is missing
// where it ends, instead of naming the predicate's word as a token too
// many.
TEST_F(SubqueryTest, AConditionCutShortSaysWhatIsMissing) {
  struct Case {
    const char* where;
    int32_t code;
    const char* text;  // in the message; empty: the code alone
  };
  const Case cases[] = {
      {"x BETWEEN 1", 42407, "Expression expected after 'BETWEEN 1', but the SQL command ends at line 1, column 34"},
      {"x NOT BETWEEN 1 AND", 42407, "after 'NOT BETWEEN 1 AND'"},
      {"x =", 42407, "Expression expected after '=', but the SQL command ends at line 1, column 26"},
      {"x IN", 42407, "after 'IN'"},
      {"x NOT LIKE", 42407, "after 'NOT LIKE'"},
      {"x NOT", 42407, "after 'NOT'"},
      {"x = ANY", 42408, "Query expected after '= ANY', but the SQL command ends"},
      {"EXISTS", 42408, "Query expected after 'EXISTS', but the SQL command ends at line 1, column 24"},
      {"NOT EXISTS", 42408, "after 'EXISTS'"},
      {"EXISTS x", 42406, "Token '(SELECT' expected, but 'x' found"},
      // The lexer finds the "(" left open before any statement reads it.
      {"EXISTS ((SELECT * FROM u) ORDER BY id", 30059, "Missing symbol ')' at line 1, column 31"},
      {"x IN (1, 2", 30059, "Missing symbol ')' at line 1, column 29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Failure failure = FailureOf([&] { Rows(std::string("SELECT id FROM t WHERE ") + c.where); });
    EXPECT_EQ(failure.code, c.code) << failure.message;
    EXPECT_NE(failure.message.find(c.text), std::string::npos) << failure.message;
  }
}

}  // namespace
}  // namespace sqltest
