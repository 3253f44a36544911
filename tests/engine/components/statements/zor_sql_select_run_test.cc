// SELECT run through the query component: a table with NULLs, duplicates
// and umlauts is queried both here and in SQLite (the committed oracle
// script), and the rows must agree; then the result's shape: read-only,
// column names, ORDER BY by position, the errors of ORDER BY, GROUP BY and
// joins, and the queries that are not run yet.
//
// Differences of the dialects kept out of the queries: a comparison with a
// NULL operand is FALSE here, not NULL, so NOT over one is guarded by IS
// NOT NULL on both sides; no division (the engine's integer division
// differs); no text ordering (code page against byte order), so every
// ORDER BY ends in the unique column id. Queries
// without ORDER BY are compared as sorted row lists.
#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "platform/text/base64.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "engine/sql/relational/zor_ao_table.h"
#include "engine/sql/relational/zor_ao_table_expr.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

struct Row {
  const char* id;
  const char* a;  // "~" is NULL
  const char* b;
  const char* s;
  const char* f;
};

// Text in Windows-1252, the engine's ANSI code page (\xFC is ü, \xE4 ä).
const Row kRows[] = {
    {"1", "3", "7", "M\xFCller", "1.5"},   {"2", "~", "2", "Anna", "~"},      {"3", "3", "~", "Zoe", "0.25"},
    {"4", "-2", "5", "\xC4rger", "-3"},   {"5", "10", "10", "~", "2.5"},     {"6", "3", "7", "M\xFCller", "1.5"},
    {"7", "0", "1", "Bernd", "100"},      {"8", "~", "~", "~", "~"},         {"9", "7", "3", "Mayer", "-0.5"},
    {"10", "5", "5", "Anna", "8"},
};

class SelectRunTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    Run("CREATE TABLE Posten (id INTEGER, a INTEGER, b INTEGER, s VARCHAR(20), f FLOAT)");
    zor::TZORTable table;
    table.SetDatabaseName("Belege");
    table.SetTableName("Posten");
    table.Open();
    for (const Row& row : kRows) {
      table.Append();
      const char* values[] = {row.id, row.a, row.b, row.s, row.f};
      for (int i = 0; i < 5; ++i)
        if (std::string(values[i]) != "~") table.Fields()[i]->SetAsString(values[i]);
      table.Post();
    }
    table.Close();
  }

  std::unique_ptr<zor::TZORQuery> Open(const std::string& sql) {
    auto query = std::make_unique<zor::TZORQuery>();
    query->SetDatabaseName("Belege");
    query->SetSQL(sql);
    query->Open();
    return query;
  }

  std::vector<std::string> Rows(const std::string& sql) { return QueryLines("Belege", sql); }

  // SQLite's rows of each query after `setup`, in order.
  static std::vector<std::vector<std::string>> SQLiteRows(const std::vector<std::string>& setup,
                                                          const std::vector<std::string>& queries) {
    return SQLiteAnswers(setup, queries);
  }

  // Each query (ours, then SQLite's text of it) gives here the rows SQLite
  // gives after `sqlite_setup`; as sorted lists when ours has no ORDER BY.
  void ExpectRowsOfSQLite(const std::vector<std::string>& sqlite_setup,
                          const std::vector<std::pair<std::string, std::string>>& queries) {
    std::vector<std::string> theirs;
    for (const auto& query : queries) theirs.push_back(query.second);
    const std::vector<std::vector<std::string>> answers = SQLiteRows(sqlite_setup, theirs);
    for (size_t q = 0; q < queries.size(); ++q) {
      const std::string& ours = queries[q].first;
      SCOPED_TRACE(ours);
      std::vector<std::string> expected = answers[q];
      std::vector<std::string> actual;
      const Failure failure = FailureOf([&] { actual = Rows(ours); });
      EXPECT_EQ(failure.code, 0) << failure.message;
      if (ours.find("ORDER BY") == std::string::npos) {
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
      }
      EXPECT_EQ(actual, expected);
    }
  }
};

TEST_F(SelectRunTest, RowsAgreeWithSQLite) {
  const std::vector<std::string> queries = {
      "SELECT * FROM Posten ORDER BY id",
      "SELECT id, a FROM Posten WHERE a > 2 ORDER BY a DESC, id",
      "SELECT id, a + b, b * 2, a - 3 FROM Posten ORDER BY id",
      "SELECT id, f * 2 FROM Posten WHERE f IS NOT NULL ORDER BY f, id",
      "SELECT s, id FROM Posten WHERE a IS NULL OR b IS NULL ORDER BY id",
      "SELECT id FROM Posten WHERE b BETWEEN 2 AND 7 AND a IS NOT NULL AND NOT (a = b)",
      "SELECT id, s FROM Posten WHERE s LIKE 'M%' ORDER BY id DESC",
      "SELECT id FROM Posten WHERE a IN (3, 5, 10) OR s = 'Anna'",
      "SELECT a, b FROM Posten ORDER BY b, a DESC, id",
      "SELECT id AS Nr, a AS Wert FROM Posten WHERE a <> 3 ORDER BY 2 DESC, 1",
      "SELECT id FROM Posten WHERE a > 100",
      "SELECT P.id, P.a FROM Posten P WHERE P.f < 2 ORDER BY P.id",
      "SELECT DISTINCT a FROM Posten",
      "SELECT DISTINCT a, s FROM Posten WHERE id > 1",
      "SELECT DISTINCT b - a FROM Posten ORDER BY 1 DESC",
      "SELECT a, COUNT(*), COUNT(b), SUM(b), MIN(b), MAX(b) FROM Posten GROUP BY a",
      "SELECT COUNT(*), SUM(a), AVG(b), COUNT(DISTINCT a) FROM Posten",
      "SELECT COUNT(*), SUM(a), MAX(f) FROM Posten WHERE a > 100",
      "SELECT a, SUM(b) AS t FROM Posten GROUP BY a HAVING COUNT(*) > 1 ORDER BY t DESC, a",
      "SELECT b, AVG(f), MIN(f) FROM Posten WHERE b IS NOT NULL GROUP BY b ORDER BY b",
      "SELECT a + 1, COUNT(*) * 2 FROM Posten GROUP BY a",
      "SELECT a, b, COUNT(*) FROM Posten GROUP BY a, b ORDER BY 3 DESC, a, b",
      // A table joined to itself behind an alias: its own name is the
      // unaliased side's.
      "SELECT Posten.id, q.id FROM Posten JOIN Posten q ON Posten.a = q.b ORDER BY 1, 2",
      // A text is as long as its text, wherever LENGTH meets it.
      "SELECT id, LENGTH(s), LENGTH(P.s || 'x') FROM Posten P WHERE s IS NOT NULL ORDER BY id",
      "SELECT LENGTH(s), COUNT(*) FROM Posten WHERE s IS NOT NULL GROUP BY s ORDER BY 1, 2",
      "SELECT DISTINCT LENGTH(CAST(s AS VARCHAR(30))) FROM Posten WHERE s IS NOT NULL",
      "SELECT P.id, LENGTH(Q.s) FROM Posten P JOIN Posten Q ON LENGTH(Q.s) = P.a AND Q.s IS NOT NULL ORDER BY 1, 2",
      // A column item is its own column, though an earlier item's alias
      // has its name.
      "SELECT id AS a, a FROM Posten ORDER BY 1",
      "SELECT id AS b, a AS s, b, s AS f, f FROM Posten ORDER BY 1",
      // Correlated subqueries whose outer columns lie in the right side of
      // a join, or behind an alias of a table joined to itself.
      "SELECT P.id, Q.id FROM Posten P JOIN Posten Q ON P.a = Q.b "
      "WHERE EXISTS (SELECT * FROM Posten R WHERE R.b = Q.a AND R.id > P.id) ORDER BY 1, 2",
      "SELECT P.id, Q.id FROM Posten P, Posten Q WHERE P.id = Q.a AND EXISTS (SELECT * FROM Posten R WHERE R.a = Q.b) "
      "ORDER BY 1, 2",
      "SELECT P.id FROM Posten P JOIN Posten Q ON P.id = Q.id + 1 WHERE Q.b IN (SELECT R.a FROM Posten R WHERE R.id < Q.id) "
      "ORDER BY 1",
      // A WHERE part that names both sides of a self-join goes to neither
      // side alone: the unaliased name is not the alias's table.
      "SELECT Posten.id, Q.id FROM Posten JOIN Posten Q ON Posten.id = Q.b WHERE Q.a < Posten.a ORDER BY 1, 2",
      // A subquery's table behind an alias does not answer to its name: that
      // is the outer table's.
      "SELECT id FROM Posten WHERE a > (SELECT MIN(Q.a) FROM Posten AS Q WHERE Q.b = Posten.b) ORDER BY 1",
      "SELECT id FROM Posten WHERE EXISTS (SELECT * FROM Posten AS Q JOIN Posten AS R ON Q.id = R.id "
      "WHERE Q.id + R.id = Posten.id) ORDER BY 1",
      // A subquery's unqualified name that only the right side of its own
      // join has is that side's, not the outer query's.
      "SELECT P.id FROM Posten P WHERE EXISTS (SELECT * FROM (SELECT id AS qid, b AS qb FROM Posten) Q "
      "JOIN (SELECT id AS rid, a FROM Posten) R ON Q.qid = R.rid WHERE Q.qb < a AND R.rid = P.b) ORDER BY 1",
  };
  // Queries SQLite reads otherwise: TOP n, m against LIMIT n OFFSET m - 1,
  // then the dialect's name rules against SQLite's words for the same.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"SELECT TOP 3 id FROM Posten ORDER BY a DESC, id", "SELECT id FROM Posten ORDER BY a DESC, id LIMIT 3"},
      {"SELECT TOP 2, 4 id, a FROM Posten ORDER BY id", "SELECT id, a FROM Posten ORDER BY id LIMIT 2 OFFSET 3"},
      {"SELECT TOP 0 id FROM Posten ORDER BY id", "SELECT id FROM Posten ORDER BY id LIMIT 0"},
      {"SELECT TOP 5, 9 id FROM Posten ORDER BY id", "SELECT id FROM Posten ORDER BY id LIMIT 5 OFFSET 8"},
      {"SELECT DISTINCT TOP 2 a FROM Posten ORDER BY a", "SELECT DISTINCT a FROM Posten ORDER BY a LIMIT 2"},
      // TOP inside a derived table cuts before the outer query filters and
      // orders; grouped rows are cut after their ORDER BY.
      {"SELECT x FROM (SELECT TOP 4 id AS x FROM Posten ORDER BY id DESC) d WHERE x > 7 ORDER BY x",
       "SELECT x FROM (SELECT id AS x FROM Posten ORDER BY id DESC LIMIT 4) d WHERE x > 7 ORDER BY x"},
      {"SELECT TOP 2 a, COUNT(*) AS n FROM Posten GROUP BY a ORDER BY n DESC, a",
       "SELECT a, COUNT(*) AS n FROM Posten GROUP BY a ORDER BY n DESC, a LIMIT 2"},
      // A column item's alias stands for its column in WHERE, HAVING and
      // ON; a computed item's alias names a grouping column.
      {"SELECT id, a AS x FROM Posten WHERE x > 3 ORDER BY id", "SELECT id, a FROM Posten WHERE a > 3 ORDER BY id"},
      {"SELECT P.id, P.a AS x FROM Posten P JOIN Posten Q ON x = Q.b ORDER BY 1, 2",
       "SELECT P.id, P.a FROM Posten P JOIN Posten Q ON P.a = Q.b ORDER BY 1, 2"},
      {"SELECT a AS x, COUNT(*) FROM Posten GROUP BY a HAVING x > 2 ORDER BY 1",
       "SELECT a, COUNT(*) FROM Posten GROUP BY a HAVING a > 2 ORDER BY 1"},
      {"SELECT b - a AS d, MAX(id) FROM Posten GROUP BY d ORDER BY 1",
       "SELECT b - a, MAX(id) FROM Posten GROUP BY b - a ORDER BY 1"},
      // A name two joined tables carry is the left one's.
      {"SELECT id, s FROM Posten P JOIN Posten Q ON P.a = Q.b WHERE b > 2 ORDER BY 1, 2",
       "SELECT P.id, P.s FROM Posten P JOIN Posten Q ON P.a = Q.b WHERE P.b > 2 ORDER BY 1, 2"},
      {"SELECT a, COUNT(*) FROM Posten P, Posten Q WHERE P.id = Q.b GROUP BY a ORDER BY 1",
       "SELECT P.a, COUNT(*) FROM Posten P, Posten Q WHERE P.id = Q.b GROUP BY P.a ORDER BY 1"},
      {"SELECT P.id, Q.id FROM Posten P JOIN Posten Q ON P.id = Q.a AND b > 2 ORDER BY 1, 2",
       "SELECT P.id, Q.id FROM Posten P JOIN Posten Q ON P.id = Q.a AND P.b > 2 ORDER BY 1, 2"},
      // Also in a WHERE part that names the right table's column beside it
      // (an equality of the two is ambiguous instead: see
      // AJoinEqualityWithANameOfBothSidesIsAmbiguous).
      {"SELECT P.id, Q.id FROM Posten P, Posten Q WHERE a < Q.b ORDER BY 1, 2",
       "SELECT P.id, Q.id FROM Posten P, Posten Q WHERE P.a < Q.b ORDER BY 1, 2"},
      {"SELECT Posten.id, Q.id FROM Posten JOIN Posten Q ON Posten.id = Q.b WHERE Q.a < a ORDER BY 1, 2",
       "SELECT Posten.id, Q.id FROM Posten JOIN Posten Q ON Posten.id = Q.b WHERE Q.a < Posten.a ORDER BY 1, 2"},
      {"SELECT P.id, Q.id FROM Posten P LEFT JOIN Posten Q ON P.id = Q.b WHERE Q.a < a OR Q.a IS NULL ORDER BY 1, 2",
       "SELECT P.id, Q.id FROM Posten P LEFT JOIN Posten Q ON P.id = Q.b WHERE Q.a < P.a OR Q.a IS NULL ORDER BY 1, 2"},
      // USING and NATURAL show both sides' columns, so a row an outer join
      // leaves unmatched shows its own key (Q's ids run from 8 to 17, or
      // from -2 to 7). SQLite shows the merged key under a qualifier, so
      // its side is written with ON.
      {"SELECT * FROM Posten P LEFT JOIN (SELECT id + 7 AS id, b FROM Posten) Q USING (id)",
       "SELECT P.*, Q.* FROM Posten P LEFT JOIN (SELECT id + 7 AS id, b FROM Posten) Q ON P.id = Q.id"},
      {"SELECT * FROM Posten P NATURAL LEFT JOIN (SELECT id + 7 AS id, b FROM Posten) Q",
       "SELECT P.*, Q.* FROM Posten P LEFT JOIN (SELECT id + 7 AS id, b FROM Posten) Q ON P.id = Q.id AND P.b = Q.b"},
      {"SELECT * FROM Posten P RIGHT JOIN (SELECT id + 7 AS id, b FROM Posten) Q USING (id)",
       "SELECT P.*, Q.* FROM Posten P RIGHT JOIN (SELECT id + 7 AS id, b FROM Posten) Q ON P.id = Q.id"},
      {"SELECT * FROM Posten P NATURAL RIGHT JOIN (SELECT id + 7 AS id, b FROM Posten) Q",
       "SELECT P.*, Q.* FROM Posten P RIGHT JOIN (SELECT id + 7 AS id, b FROM Posten) Q ON P.id = Q.id AND P.b = Q.b"},
      {"SELECT * FROM Posten P FULL JOIN (SELECT id - 3 AS id, b FROM Posten) Q USING (id)",
       "SELECT P.*, Q.* FROM Posten P FULL JOIN (SELECT id - 3 AS id, b FROM Posten) Q ON P.id = Q.id"},
      {"SELECT * FROM Posten P NATURAL FULL JOIN (SELECT id - 3 AS id, b FROM Posten) Q",
       "SELECT P.*, Q.* FROM Posten P FULL JOIN (SELECT id - 3 AS id, b FROM Posten) Q ON P.id = Q.id AND P.b = Q.b"},
  };
  std::vector<std::string> setup = {"CREATE TABLE Posten (id INTEGER, a INTEGER, b INTEGER, s VARCHAR(20), f FLOAT)"};
  for (const Row& row : kRows) {
    std::string insert = "INSERT INTO Posten VALUES (";
    const char* values[] = {row.id, row.a, row.b, row.s, row.f};
    for (int i = 0; i < 5; ++i) {
      const std::string v = values[i];
      insert += (i ? ", " : "") + (v == "~" ? "NULL" : i == 3 ? "'" + v + "'" : v);
    }
    setup.push_back(insert + ")");
  }
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::string& sql : queries) all.emplace_back(sql, sql);
  all.insert(all.end(), pairs.begin(), pairs.end());
  ExpectRowsOfSQLite(setup, all);
}

TEST_F(SelectRunTest, TheResultIsAReadOnlyTableOfItsOwnColumns) {
  auto query = Open("SELECT s AS Name, a, a * 2 FROM Posten WHERE id = 4");
  ASSERT_EQ(query->Fields().Count(), 3);
  EXPECT_EQ(query->Fields()[0]->FieldName(), "Name");
  EXPECT_EQ(query->Fields()[1]->FieldName(), "a");
  EXPECT_EQ(query->Fields()[2]->FieldName().rfind("Expr", 0), 0u) << query->Fields()[2]->FieldName();
  EXPECT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->Fields()[0]->AsString(), "\xC4rger");
  EXPECT_FALSE(query->CanModify());
  // A column shown three times gets three names (the parser numbers them).
  auto repeated = Open("SELECT a, a, a FROM Posten");
  ASSERT_EQ(repeated->Fields().Count(), 3);
  EXPECT_EQ(repeated->Fields()[1]->FieldName(), "a_1");
  EXPECT_EQ(repeated->Fields()[2]->FieldName(), "a_2");
  // One table is one scope: its own name still qualifies behind an alias.
  EXPECT_EQ(Rows("SELECT Posten.id FROM Posten P WHERE P.id = 4 ORDER BY Posten.id"), std::vector<std::string>{"4"});
  // The result lives in a TEMP table that goes with the closed query.
  const std::string result_table = query->Handle()->TableName;
  zor::TZORLocalSession temp;
  temp.DatabaseName = "TEMP";
  temp.SetConnected(true);
  EXPECT_TRUE(temp.TableExists(result_table));
  query->Close();
  EXPECT_FALSE(temp.TableExists(result_table));
  // Opened again, the query runs again and sees what changed.
  Run("DROP TABLE Posten");
  EXPECT_NE(FailureOf([&] { query->Open(); }).code, 0);
}

TEST_F(SelectRunTest, SelectIntoMakesATableOfTheResult) {
  // A query changes no rows of what it reads: RowsAffected stays 0.
  EXPECT_EQ(Run("SELECT id, a * 2 AS d, s INTO Kopie FROM Posten WHERE a > 2"), 0);
  EXPECT_EQ(Rows("SELECT id, d, s FROM Kopie ORDER BY id"),
            (std::vector<std::string>{"1\t6\tM\xFCller", "3\t6\tZoe", "5\t20\t~", "6\t6\tM\xFCller", "9\t14\tMayer",
                                      "10\t10\tAnna"}));
  // The target must be new.
  EXPECT_EQ(RunFails("SELECT id INTO Kopie FROM Posten").code, 30247);
}

// LENGTH of a text column is the length of its text (VARCHAR(20) holding
// "ab" here), wherever the value comes from; also those places where
// SQLite's answer would differ (MAX orders text by byte there).
TEST_F(SelectRunTest, TextValuesAreAsLongAsTheirText) {
  Run("CREATE TABLE w (id INTEGER, s VARCHAR(20))");
  Run("INSERT INTO w VALUES (1, 'ab')");
  for (const char* sql : {"SELECT LENGTH(w.s) FROM w", "SELECT LENGTH(s) FROM w WHERE id = 1",
                          "SELECT LENGTH(s) FROM w GROUP BY s", "SELECT DISTINCT LENGTH(s) FROM w",
                          "SELECT LENGTH(MAX(s)) FROM w", "SELECT LENGTH(s || '') FROM w",
                          "SELECT LENGTH(CAST(s AS VARCHAR(30))) FROM w", "SELECT LENGTH(UPPER(s)) FROM w",
                          "SELECT LENGTH(v.s) FROM w JOIN w v ON v.id = w.id",
                          "SELECT w.id + 1 FROM w JOIN w v ON LENGTH(v.s) = w.id + 1",
                          "SELECT LENGTH(d.t) FROM (SELECT s AS t FROM w) d"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Rows(sql), std::vector<std::string>{"2"});
  }
}

// A MEMO's text has no declared length: what UPPER, LOWER, the TRIMs and
// SUBSTRING make of it is a MEMO again, as long as the text they make, in
// a select list, a derived table, a set operation and grouping alike;
// SQLite gives the values.
TEST_F(SelectRunTest, TextFunctionsOfAMemoAreAsLongAsTheTextTheyMake) {
  std::string longer;
  for (int i = 0; i < 1500; ++i) longer += "xY";
  const std::vector<std::string> setup = {
      "CREATE TABLE c (id INTEGER, m MEMO, v VARCHAR(2))",
      "INSERT INTO c VALUES (1, 'abc', 'ab'), (2, '  Mixed Case  ', 'cd'), (3, '" + longer +
          "', 'ef'), (4, NULL, 'gh')",
  };
  for (const std::string& sql : setup) Run(sql);
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"SELECT id, UPPER(m), LOWER(m) FROM c ORDER BY id", "SELECT id, UPPER(m), LOWER(m) FROM c ORDER BY id"},
      {"SELECT id, TRIM(m), LTRIM(m), RTRIM(m) FROM c ORDER BY id",
       "SELECT id, TRIM(m), LTRIM(m), RTRIM(m) FROM c ORDER BY id"},
      {"SELECT id, SUBSTRING(m FROM 2 FOR 3), SUBSTRING(m, 2) FROM c ORDER BY id",
       "SELECT id, SUBSTR(m, 2, 3), SUBSTR(m, 2) FROM c ORDER BY id"},
      {"SELECT id, UPPER(m) || v, v || LOWER(m) FROM c WHERE m IS NOT NULL ORDER BY id",
       "SELECT id, UPPER(m) || v, v || LOWER(m) FROM c WHERE m IS NOT NULL ORDER BY id"},
      {"SELECT id, CASE WHEN id > 1 THEN UPPER(m) ELSE v END FROM c ORDER BY id",
       "SELECT id, CASE WHEN id > 1 THEN UPPER(m) ELSE v END FROM c ORDER BY id"},
      {"SELECT id, LOWER(u) FROM (SELECT id, UPPER(m) AS u FROM c) d ORDER BY id",
       "SELECT id, LOWER(u) FROM (SELECT id, UPPER(m) AS u FROM c) d ORDER BY id"},
      {"SELECT v FROM c UNION ALL SELECT UPPER(m) FROM c WHERE m IS NOT NULL",
       "SELECT v FROM c UNION ALL SELECT UPPER(m) FROM c WHERE m IS NOT NULL"},
      {"SELECT MAX(id), LENGTH(UPPER(m)) AS n FROM c WHERE m IS NOT NULL GROUP BY n ORDER BY n",
       "SELECT MAX(id), LENGTH(UPPER(m)) AS n FROM c WHERE m IS NOT NULL GROUP BY n ORDER BY n"},
  };
  ExpectRowsOfSQLite(setup, queries);
  EXPECT_EQ(Open("SELECT UPPER(m) FROM c WHERE id = 1")->Fields()[0]->DataType(), zetdb::ftMemo);
  // A text column's field is as wide as the longest text made.
  EXPECT_EQ(Open("SELECT UPPER(v) FROM c WHERE id = 1")->Fields()[0]->Size(), 2);
  EXPECT_EQ(Open("SELECT v || SUBSTRING(m FROM 1 FOR 3000) FROM c")->Fields()[0]->DataType(), zetdb::ftMemo);
}

// An equality of two columns across a join, with a name both sides carry
// and no qualifier, is ambiguous in WHERE as in ON (10404 for the first
// operand, 10405 for the second); anywhere else such a name is the left
// side's.
TEST_F(SelectRunTest, AJoinEqualityWithANameOfBothSidesIsAmbiguous) {
  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case cases[] = {
      {"SELECT P.id FROM Posten P, Posten Q WHERE a = a", 10404},
      {"SELECT P.id FROM Posten P, Posten Q WHERE a = Q.b", 10404},
      {"SELECT P.id FROM Posten P, Posten Q WHERE Q.b = a", 10405},
      {"SELECT P.id FROM Posten P, Posten Q WHERE P.id = Q.id AND a = Q.b", 10404},
      {"SELECT P.id FROM Posten P JOIN Posten Q ON a = Q.b", 10404},
      {"SELECT P.id FROM Posten P JOIN Posten Q ON P.id = Q.id WHERE a = Q.b", 10404},
      {"SELECT P.id FROM Posten P LEFT JOIN Posten Q ON P.id = Q.id WHERE a = Q.b", 10404},
      {"SELECT P.id FROM Posten P, Posten Q, Posten R WHERE R.b = a", 10405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(FailureOf([&] { Open(c.sql); }).code, c.code);
  }
  EXPECT_EQ(Rows("SELECT P.id FROM Posten P, Posten Q WHERE a = 10 AND P.id = Q.id"), std::vector<std::string>{"5"});
  EXPECT_EQ(Rows("SELECT a FROM Posten P, Posten Q WHERE P.id = Q.b AND P.a > 6"), (std::vector<std::string>{"10", "10"}));
  EXPECT_EQ(Rows("SELECT P.id FROM Posten P JOIN Posten Q ON P.id = Q.id WHERE a > Q.b"),
            (std::vector<std::string>{"9"}));
}

// Bytes have no order: whatever compares two BLOB values says so.
// A set operation's column of numbers holds every value of both sides,
// whatever the pair of types: each column holds its type's extremes (past
// every narrower type), a value of its own and 100, which all share. SQLite
// keeps every value as it is.
TEST_F(SelectRunTest, ASetOperationKeepsEveryNumberOfBothSides) {
  struct Column {
    const char* name;
    const char* type;
    const char* values[3];
  };
  const Column columns[] = {
      {"h", "SHORTINT", {"-128", "127", "100"}},
      {"b", "BYTE", {"0", "255", "100"}},
      {"m", "SMALLINT", {"-32768", "32767", "100"}},
      {"w", "WORD", {"1", "65535", "100"}},
      {"i", "INTEGER", {"-2147483647", "2147483647", "100"}},
      {"u", "CARDINAL", {"2", "4294967295", "100"}},
      {"l", "LARGEINT", {"-5000000000", "9000000000000", "100"}},
      {"s", "SINGLE", {"-1.5", "3000000000", "100"}},
      {"d", "DOUBLE", {"-2.25", "1000000000000000", "100"}},
      {"e", "EXTENDED", {"0.5", "6000000000000000000", "100"}},
      {"c", "CURRENCY", {"-0.25", "900000000000", "100"}},
  };
  std::string make = "CREATE TABLE Zahlen (id INTEGER";
  for (const Column& c : columns) make += std::string(", ") + c.name + " " + c.type;
  std::vector<std::string> setup = {make + ")"};
  for (int row = 0; row < 3; ++row) {
    std::string insert = "INSERT INTO Zahlen VALUES (" + std::to_string(row + 1);
    for (const Column& c : columns) insert += std::string(", ") + c.values[row];
    setup.push_back(insert + ")");
  }
  for (const std::string& sql : setup) Run(sql);
  std::vector<std::pair<std::string, std::string>> queries;
  for (const Column& left : columns) {
    for (const Column& right : columns) {
      if (&left == &right) continue;
      const std::string l = left.name, r = right.name;
      queries.push_back({"SELECT " + l + " FROM Zahlen UNION SELECT " + r + " FROM Zahlen ORDER BY 1", ""});
      if (&left > &right) continue;  // the other operations once per pair
      for (const char* op : {"UNION ALL", "INTERSECT", "EXCEPT"})
        queries.push_back(
            {"SELECT " + l + " FROM Zahlen " + op + " SELECT " + r + " FROM Zahlen ORDER BY 1", ""});
      queries.push_back({"SELECT " + r + " FROM Zahlen EXCEPT SELECT " + l + " FROM Zahlen ORDER BY 1", ""});
    }
  }
  for (auto& query : queries) query.second = query.first;
  ExpectRowsOfSQLite(setup, queries);
  // A table SELECT INTO makes of one holds them as well.
  Run("SELECT * INTO Vereint FROM (SELECT i FROM Zahlen UNION SELECT l FROM Zahlen)");
  EXPECT_EQ(TableLines("Belege", "Vereint", "|"),
            (std::vector<std::string>{"-5000000000", "-2147483647", "100", "2147483647", "9000000000000"}));
}

TEST_F(SelectRunTest, BlobValuesAreNeitherComparedNorSorted) {
  Run("CREATE TABLE Anhang (id INTEGER, b BLOB)");
  Run("INSERT INTO Anhang VALUES (1, 'abc'), (2, 'abd'), (3, 'abc')");
  for (const char* sql : {"SELECT DISTINCT b FROM Anhang", "SELECT b FROM Anhang ORDER BY b",
                          "SELECT b FROM Anhang UNION SELECT b FROM Anhang",
                          "SELECT id FROM Anhang WHERE b = b", "SELECT x.id FROM Anhang x JOIN Anhang y ON x.b = y.b"}) {
    SCOPED_TRACE(sql);
    const Failure failure = FailureOf([&] { Open(sql); });
    EXPECT_NE(failure.message.find("BLOB values cannot be compared or sorted - Native error: 43202"), std::string::npos)
        << failure.message;
  }
}

// A query's text column is a field of the data-set framework, which holds
// at most 32767 characters: a longer one is refused with the engine's code,
// while the engine itself still works with such text.
TEST_F(SelectRunTest, TextLongerThanAFieldIsRefusedWithTheEnginesCode) {
  const std::string longest(32767, 'y');
  EXPECT_EQ(Rows("SELECT '" + longest + "' FROM Posten WHERE id = 1"), std::vector<std::string>{longest});
  for (const std::string& sql : {"SELECT '" + longest + "y' FROM Posten", "SELECT '" + longest + "' || s FROM Posten",
                                 "SELECT CAST('" + longest + "y' AS VARCHAR(40000)) AS t FROM Posten"}) {
    SCOPED_TRACE(sql.substr(sql.size() - 30));
    EXPECT_EQ(FailureOf([&] { Open(sql); }).code, 43203);
  }
  // The length a text expression declares is not its values' length.
  EXPECT_EQ(Rows("SELECT CAST(id AS VARCHAR(40000)) AS t FROM Posten WHERE id = 10"), std::vector<std::string>{"10"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Posten WHERE 'y' || s IN (SELECT '" + longest + "y' FROM Posten)"),
            std::vector<std::string>{"0"});
}

// Values of a few kilobytes, longer than the first block of the rows an
// operator holds and shorter than the values that take a block of their
// own, pass whole through counting, DISTINCT, a computed column and a
// literal.
TEST_F(SelectRunTest, ValuesOfSomeKilobytesPassWholeThroughTheOperators) {
  using Lines = std::vector<std::string>;
  Run("CREATE TABLE c (id INTEGER, m MEMO)");
  const std::string memo(5000, 'm');
  Run("INSERT INTO c VALUES (1, '" + memo + "'), (2, '" + memo + "')");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM c"), Lines{"2"});
  EXPECT_EQ(Rows("SELECT DISTINCT m FROM c"), Lines{memo});
  const std::string tail(4095, 'a');
  EXPECT_EQ(Rows("SELECT s || '" + tail + "' FROM Posten WHERE id = 10"), Lines{"Anna" + tail});
  for (size_t size : {7621, 10000, 15454}) {
    const std::string literal(size, 'y');
    EXPECT_EQ(Rows("SELECT '" + literal + "' FROM Posten WHERE id < 3"), (Lines{literal, literal})) << size;
  }
}

// A query stores its MEMO and BLOB values in their columns' coding,
// compressed where a column compresses (the query's result, a table SELECT
// INTO makes), and reads them back whole.
TEST_F(SelectRunTest, CompressedValuesPassWholeThroughAResult) {
  using Lines = std::vector<std::string>;
  Run("CREATE TABLE z (id INTEGER, m MEMO BLOBCOMPRESSIONALGORITHM zlib BLOBCOMPRESSIONMODE 6 BLOBBLOCKSIZE 1024, "
      "b BLOB BLOBCOMPRESSIONALGORITHM Bzip BLOBCOMPRESSIONMODE 9)");
  std::string text(20000, 'a'), bytes(3000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * i + i / 7) % 26);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 5);
  Run("INSERT INTO z VALUES (1, '" + text + "', MIMETOBIN('" + zet::Base64Encode(bytes) + "')), (2, 'kurz', NULL)");
  EXPECT_EQ(Rows("SELECT id, m, m || 'x', b FROM z ORDER BY id"),
            (Lines{"1\t" + text + "\t" + text + "x\t" + bytes, "2\tkurz\tkurzx\t~"}));
  Run("SELECT id, m, b INTO z2 FROM z");
  EXPECT_EQ(TableLines("Belege", "z2", "\t"), TableLines("Belege", "z", "\t"));
}

// A MEMO's text through every expression that makes text of it keeps every
// character: stored by INSERT ... SELECT and UPDATE, and returned by a
// query up to the longest text a result column holds, past which the query
// is refused with 43203 naming the column (an unnamed expression's by its
// text), never with a shortened text. SQLite gives the values.
TEST_F(SelectRunTest, AMemoKeepsItsWholeTextThroughEveryTextExpression) {
  struct Query {
    std::string ours;
    std::string sqlite;  // empty: the same text
    std::string column;  // what a refusal calls the text column
  };
  std::vector<Query> queries;
  for (const char* e : {"m || 'z'", "'a' || m || v", "m || m", "UPPER(m) || v", "COALESCE(n, m)",
                        "COALESCE(m, 'q')", "COALESCE(m || 'z', v)", "CASE WHEN id > 0 THEN m ELSE v END",
                        "CASE WHEN id > 5 THEN v ELSE m END", "CASE id WHEN 1 THEN m WHEN 2 THEN m || '!' END",
                        "CASE WHEN id > 0 THEN m || 'z' END || 'y'", "(SELECT m FROM c WHERE id = 2) || 'z'"})
    queries.push_back({std::string("SELECT id, ") + e + " FROM c", "", e});
  queries.push_back({"SELECT id, m + 'z' FROM c", "SELECT id, m || 'z' FROM c", "m + 'z'"});
  queries.push_back({"SELECT id, SUBSTRING(m || 'z' FROM 2) FROM c", "SELECT id, SUBSTR(m || 'z', 2) FROM c",
                     "SUBSTRING(m || 'z' FROM 2)"});
  queries.push_back({"SELECT id, m || 'z' AS t FROM c", "SELECT id, m || 'z' FROM c", "t"});
  // A set operation's text column takes the other side's values whole.
  queries.push_back({"SELECT id, v FROM c UNION ALL SELECT id + 10, m || 'z' FROM c", "", "v"});
  queries.push_back({"SELECT id, v FROM c UNION SELECT id + 10, m FROM c", "", "v"});
  // An unnamed expression on the left names the set operation's column by
  // its text, on every kind of set operation.
  queries.push_back({"SELECT id, 'short' FROM c UNION SELECT id + 10, m || 'z' FROM c", "", "'short'"});
  queries.push_back({"SELECT id, v || '' FROM c UNION ALL SELECT id + 10, m FROM c", "", "v || ''"});
  queries.push_back({"SELECT id, m || 'z' FROM c INTERSECT SELECT id, m || 'z' FROM c", "", "m || 'z'"});
  queries.push_back({"SELECT id, m || 'z' FROM c EXCEPT SELECT id + 10, m FROM c", "", "m || 'z'"});
  // So does a query around it, or the TOP that cuts it.
  queries.push_back({"SELECT * FROM (SELECT id, m || 'z' FROM c) AS q", "", "m || 'z'"});
  queries.push_back({"SELECT * FROM (SELECT id, 'a' FROM c UNION SELECT id + 10, m FROM c) AS q", "", "'a'"});
  queries.push_back({"SELECT TOP 2 id, m || 'z' FROM c", "SELECT * FROM (SELECT id, m || 'z' FROM c LIMIT 2)",
                     "m || 'z'"});
  for (size_t length : {5000, 40000}) {
    SCOPED_TRACE(length);
    std::string text;
    while (text.size() < length) text += "aBc-";
    text.resize(length);
    const std::vector<std::string> setup = {
        "CREATE TABLE c (id INTEGER, m MEMO, n MEMO, v VARCHAR(3))",
        "CREATE TABLE c2 (id INTEGER, m MEMO)",
        "INSERT INTO c VALUES (1, '" + text + "', NULL, 'x'), (2, '" + text + "Q', 'nn', 'y')",
    };
    for (const std::string& sql : setup) Run(sql);
    std::vector<std::string> theirs;
    for (const Query& q : queries) theirs.push_back((q.sqlite.empty() ? q.ours : q.sqlite) + " ORDER BY 1");
    theirs.push_back("SELECT id, m || 'z' || '!' FROM c ORDER BY id");
    const std::vector<std::vector<std::string>> answers = SQLiteRows(setup, theirs);
    for (size_t k = 0; k < queries.size(); ++k) {
      const Query& q = queries[k];
      SCOPED_TRACE(q.ours);
      const std::vector<std::string>& expected = answers[k];
      Run("DELETE FROM c2");
      Run("INSERT INTO c2 " + q.ours);
      EXPECT_EQ(Rows("SELECT id, m FROM c2 ORDER BY id"), expected);
      std::vector<std::string> returned;
      const Failure failure = FailureOf([&] { returned = Rows(q.ours + " ORDER BY 1"); });
      if (length < 32767 - 10) {
        EXPECT_EQ(failure.code, 0) << failure.message;
        EXPECT_EQ(returned, expected);
      } else if (failure.code != 0 || returned != expected) {
        EXPECT_EQ(failure.code, 43203);
        EXPECT_EQ(failure.message.rfind("Field '" + q.column + "' holds text of", 0), 0u) << failure.message;
      }
    }
    Run("DELETE FROM c2");
    Run("INSERT INTO c2 SELECT id, m || 'z' FROM c");
    Run("UPDATE c2 SET m = m || '!'");
    EXPECT_EQ(Rows("SELECT id, m FROM c2 ORDER BY id"), answers.back());
    Run("DROP TABLE c");
    Run("DROP TABLE c2");
  }
}

TEST_F(SelectRunTest, ErrorsAndWhatDoesNotRunYet) {
  Run("CREATE TABLE d (dt DATE, bo BOOLEAN)");
  Run("INSERT INTO d VALUES ('2024-01-02', TRUE)");
  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case cases[] = {
      {"SELECT id FROM Posten ORDER BY Nirgends", 30195},
      {"SELECT id FROM Posten ORDER BY 2", 20243},
      {"SELECT id FROM Posten ORDER BY 0", 20243},
      {"SELECT Nirgends FROM Posten", 10305},
      // A qualifier that is neither the one table's name nor its alias.
      {"SELECT Andere.id FROM Posten", 30327},
      {"SELECT Andere.* FROM Posten", 30327},
      {"SELECT Andere.id FROM Posten P", 30327},
      {"SELECT Posten.Nirgends FROM Posten", 10305},
      {"SELECT Andere.id FROM Posten P, Posten Q", 10305},
      {"SELECT Nirgends, COUNT(*) FROM Posten", 10341},
      {"SELECT a, b FROM Posten GROUP BY a", 10342},
      {"SELECT b + 1 FROM Posten GROUP BY a", 20269},
      {"SELECT a FROM Posten GROUP BY Nirgends", 20245},
      // A condition that binds to no column of the query.
      {"SELECT id FROM Posten WHERE Nirgends = 1", 30144},
      {"SELECT p.id FROM Posten p JOIN Posten q ON p.id = q.id WHERE r.a > 1", 30144},
      {"SELECT a FROM Posten GROUP BY a HAVING Nirgends > 1", 20244},
      {"SELECT p.id FROM Posten p JOIN Posten q USING (Nirgends)", 10331},
      // USING names a column of both sides: the left one's missing is
      // 10331, the right one's 10332.
      {"SELECT p.id FROM Posten p JOIN d USING (id)", 10332},
      {"SELECT p.id FROM d JOIN Posten p USING (id)", 10331},
      // ON may name only the two sides it joins.
      {"SELECT p.id FROM Posten p JOIN Posten q ON q.id = r.id JOIN Posten r ON r.id = p.id", 20270},
      {"SELECT p.id FROM Posten p JOIN Posten q ON p.id = p.a", 0},
      {"SELECT a FROM Posten UNION CORRESPONDING SELECT b FROM Posten", 10339},
      // Values that cannot be compared: the join or set operation names
      // both columns.
      {"SELECT * FROM d x JOIN d y ON x.dt = y.bo", 10328},
      {"SELECT dt FROM d UNION SELECT bo FROM d", 10335},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(FailureOf([&] { Open(c.sql); }).code, c.code);
  }
}

// A table leaf that is to give its rows in an order hands the order to the
// projection above it when no index of the table gives it, and keeps it
// (sorting its own rows) when one does; the rows come out ordered either
// way. A leaf without a cursor has nothing to hand over (10513).
TEST_F(SelectRunTest, ALeafHandsItsOrderToTheProjectionWhenNoIndexGivesIt) {
  using Lines = std::vector<std::string>;
  const auto run = [&](bool& leaf_kept) {
    zor::TZORLexer lexer("SELECT id, b FROM Posten", true, nullptr);
    lexer.GetNextCommand();
    auto select = zor::NewCommand<zor::TZORSQLUnion>(lexer, query_);
    std::unique_ptr<zor::TZORAOOperator> root = select->BuildAOTree(nullptr, nullptr);
    auto* leaf = dynamic_cast<zor::TZORAOTable*>(root->Left());
    if (leaf == nullptr) return Lines{"no leaf"};
    std::vector<int32_t> b;
    leaf->FieldExists("b", "", false, b, false, false);
    std::vector<int32_t> id;
    leaf->FieldExists("id", "", false, id, false, false);
    leaf->OrderBy = {{b.front(), true}, {id.front(), false}};
    root->Execute(nullptr, nullptr);
    leaf_kept = !leaf->OrderBy.empty();
    Lines rows;
    zor::TZORVariant value;
    for (root->First(); !root->Eof(); root->Next()) {
      std::string line;
      for (int32_t c : root->ResultColumns()) {
        root->GetFieldValue(value, c, true, false);
        line += (line.empty() ? "" : "\t") + (value.IsNull() ? std::string("~") : std::string(value.AsAnsiString()));
      }
      rows.push_back(line);
    }
    return rows;
  };
  const Lines ordered = {"5\t10", "1\t7",  "6\t7", "4\t5", "10\t5",
                         "9\t3",  "2\t2", "7\t1", "3\t~", "8\t~"};
  bool kept = true;
  EXPECT_EQ(run(kept), ordered);
  EXPECT_FALSE(kept);
  Run("CREATE INDEX pb ON Posten (b DESC, id)");
  EXPECT_EQ(run(kept), ordered);
  EXPECT_TRUE(kept);

  zor::TZORAOTable without_cursor("Posten", "", nullptr, {});
  std::vector<zor::TZORAOSortKey> handed;
  EXPECT_EQ(FailureOf([&] { without_cursor.TransferIndexToParentIfNeeded(handed); }).code, 10513);
}

}  // namespace
}  // namespace sqltest
