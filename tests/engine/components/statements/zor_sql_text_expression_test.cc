// Text expressions through the three roads a query's values take: a plain
// SELECT (the result's column), SELECT INTO (a new table's column) and
// INSERT ... SELECT (a column of a table there is). Every expression runs
// over a MEMO, a WIDEMEMO and a VARCHAR column, with values of a few
// characters and values past a page of the file, and must give:
//   - the whole values, as SQLite gives them;
//   - the expression's own type: an expression over a MEMO or WIDEMEMO is
//     one itself (so SELECT INTO copies it whatever its length), a NULL
//     beside one takes its type, and one over VARCHAR (or a CAST to it) is
//     VARCHAR;
//   - a text column as long as the expression declares, or as its longest
//     value where it declares more than a text field holds (a CAST to
//     VARCHAR(40000), a SUBSTRING for 300000, thirty VARCHAR(1200)
//     joined): 43203 only for a value longer than a text field holds,
//     naming that value's length. A VARCHAR column that does not fit a page
//     of the file cannot be made by SELECT INTO (20174), which then leaves
//     no table behind.
// The rows hold no NULL text where the dialects differ on it (here NULL
// || 'z' is 'z', in SQLite NULL); such forms have their SQLite text
// written out.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

// Values of a text column of a query's rows (the second of each row).
size_t LongestSecondValue(const std::vector<std::string>& rows) {
  size_t longest = 0;
  for (const std::string& row : rows) {
    const size_t tab = row.find('\t');
    if (tab != std::string::npos && row.compare(tab + 1, std::string::npos, "~") != 0)
      longest = std::max(longest, row.size() - tab - 1);
  }
  return longest;
}

struct Kind {
  const char* declared;          // the columns' SQL type
  zetdb::TFieldType field_type;  // what a query shows of an expression over it
  const char* target;            // a column INSERT ... SELECT can fill with any of its text
  size_t long_length;            // a long value's characters
};
const Kind kKinds[] = {
    {"MEMO", zetdb::ftMemo, "MEMO", 5000},
    {"WIDEMEMO", zetdb::ftWideMemo, "WIDEMEMO", 5000},
    {"VARCHAR(1200)", zetdb::ftString, "MEMO", 1200},
};

// Thirty times `operand` joined by ||.
std::string Chain(const std::string& operand) {
  std::string text = operand;
  for (int i = 1; i < 30; ++i) text += " || " + operand;
  return text;
}

struct Expression {
  std::string ours;
  std::string sqlite;   // empty: the same text
  bool varchar = false;  // a text of VARCHAR whatever the column's type
  // Over VARCHAR(1200), a text a field holds but a page of the file does
  // not (5 x 1200 characters), whatever its values.
  bool declares_past_a_page = false;
};

// `chains`: with every form of thirty operands joined; without, only the
// chain itself, which over a MEMO's long values makes texts of 150,000
// characters and stands for the rest there.
std::vector<Expression> Expressions(bool chains) {
  std::vector<Expression> expressions = {
      {"x || 'z'"},
      {"'a' || x || x"},
      {"x || x || x || x || x", "", false, true},
      {Chain("x")},
      {"UPPER(" + Chain("x") + ")"},
      {"UPPER(x)"},
      {"LOWER(x)"},
      {"TRIM(' ' || x || ' ')"},
      {"SUBSTRING(x FROM 2)", "SUBSTR(x, 2)"},
      {"SUBSTRING(x FROM 1 FOR 40000)", "SUBSTR(x, 1, 40000)"},
      {"SUBSTRING(x, 1, 300000)", "SUBSTR(x, 1, 300000)"},
      {"COALESCE(n, x)"},
      {"COALESCE(x, 'q')"},
      {"COALESCE(x, NULL)"},
      {"COALESCE(NULL, x)"},
      {"COALESCE(n, " + Chain("x") + ")"},
      {"CASE WHEN id = 1 THEN x ELSE NULL END"},
      {"CASE WHEN id > 1 THEN 'q' ELSE x END"},
      {"CASE id WHEN 1 THEN x WHEN 2 THEN UPPER(x) END"},
      {"CASE WHEN id > 0 THEN " + Chain("x") + " END"},
      {"x || NULL", "x"},
      {"NULL || x", "x"},
      {"(SELECT x FROM t AS u WHERE u.id = t.id)"},
      {"(SELECT UPPER(x) || n FROM t AS u WHERE u.id = t.id)", "(SELECT UPPER(x) FROM t AS u WHERE u.id = t.id)"},
      {"CAST(x AS VARCHAR(40000))", "x", true},
      {"CAST(" + Chain("x") + " AS VARCHAR(40000))", "SUBSTR(" + Chain("x") + ", 1, 40000)", true},
  };
  if (!chains) {
    const std::string chain = Chain("x");
    expressions.erase(std::remove_if(expressions.begin(), expressions.end(),
                                     [&](const Expression& e) {
                                       return e.ours != chain && e.ours.find(chain) != std::string::npos;
                                     }),
                      expressions.end());
  }
  return expressions;
}

// Queries of other shapes over the same rows: set operations (a NULL or a
// text beside the column's values) and the operators that sort, keep
// distinct rows, group and aggregate. Their text column is the second.
std::vector<std::string> Queries(bool chains) {
  const std::string cut = "SUBSTRING(x, 1, 300000)";
  std::vector<std::string> queries = {
      "SELECT id, x FROM t UNION SELECT id + 10, NULL FROM t",
      "SELECT id, NULL FROM t UNION SELECT id + 10, x FROM t",
      "SELECT id, 'q' FROM t UNION ALL SELECT id + 10, x FROM t",
      "SELECT id, " + Chain("x") + " FROM t UNION SELECT id + 10, UPPER(" + Chain("x") + ") FROM t",
      "SELECT id, " + cut + " AS e FROM t ORDER BY e, id",
      "SELECT DISTINCT 1, " + cut + " FROM t",
      "SELECT COUNT(*), " + cut + " AS e FROM t GROUP BY e",
      "SELECT 1, MAX(" + cut + ") FROM t",
      "SELECT 1, MIN(UPPER(" + Chain("x") + ")) FROM t",
  };
  if (!chains)
    queries.erase(std::remove_if(queries.begin(), queries.end(),
                                 [](const std::string& q) { return q.find(Chain("x")) != std::string::npos; }),
                  queries.end());
  return queries;
}

class TextExpressionTest : public SqlTest {
 protected:
  struct Answer {
    std::vector<std::string> rows;
    zetdb::TFieldType type = zetdb::ftUnknown;  // of the second column
  };
  Answer Open(const std::string& sql) {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL(sql);
    query.Open();
    return {RowLines(query), query.Fields()[1]->DataType()};
  }
  std::vector<std::string> SortedRows(const std::string& sql) {
    std::vector<std::string> rows = QueryLines("Belege", sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(TextExpressionTest, ValuesComeWholeInTheExpressionsOwnTypeOnEveryRoad) {
  constexpr size_t kLongestText = 32767;  // a text field's characters
  constexpr size_t kPageBytes = 4096;     // the file's page
  for (const Kind& kind : kKinds) {
    for (const size_t length : {size_t{2}, kind.long_length}) {
      SCOPED_TRACE(std::string(kind.declared) + ", values of " + std::to_string(length));
      std::string text;
      while (text.size() < length) text += "aBc-";
      text.resize(length);
      const std::vector<std::string> setup = {
          std::string("CREATE TABLE t (id INTEGER, x ") + kind.declared + ", n " + kind.declared + ")",
          "INSERT INTO t (id, x) VALUES (1, '" + text + "'), (2, 'c" + text.substr(1) + "')",
          std::string("CREATE TABLE d (id INTEGER, e ") + kind.target + ")",
      };
      for (const std::string& sql : setup) Run(sql);
      // Every form over short values and VARCHAR's.
      const bool chains = length < 1000 || kind.field_type == zetdb::ftString;
      const std::vector<Expression> expressions = Expressions(chains);
      const std::vector<std::string> queries = Queries(chains);
      std::vector<std::string> theirs;
      for (const Expression& e : expressions)
        theirs.push_back("SELECT id, " + (e.sqlite.empty() ? e.ours : e.sqlite) + " FROM t ORDER BY id");
      for (const std::string& q : queries) theirs.push_back(q);
      const std::vector<std::vector<std::string>> answers = SQLiteAnswers(setup, theirs);

      for (size_t i = 0; i < expressions.size(); ++i) {
        const Expression& e = expressions[i];
        SCOPED_TRACE(e.ours.substr(0, 80));
        const std::vector<std::string>& expected = answers[i];
        const size_t longest = LongestSecondValue(expected);
        const bool text_field = e.varchar || kind.field_type == zetdb::ftString;
        const zetdb::TFieldType type = e.varchar ? zetdb::ftString : kind.field_type;
        const std::string too_long = "holds text of " + std::to_string(longest) + " characters";
        // A plain SELECT.
        Answer plain_answer;
        const Failure plain = FailureOf([&] { plain_answer = Open("SELECT id, " + e.ours + " FROM t ORDER BY id"); });
        if (text_field && longest > kLongestText) {
          EXPECT_EQ(plain.code, 43203);
          EXPECT_NE(plain.message.find(too_long), std::string::npos) << plain.message;
        } else {
          EXPECT_EQ(plain.code, 0) << plain.message;
          EXPECT_EQ(plain_answer.rows, expected);
          EXPECT_EQ(plain_answer.type, type);
        }
        // SELECT INTO a new table.
        const Failure into = FailureOf([&] { Run("SELECT id, " + e.ours + " AS e INTO r FROM t"); });
        if (text_field && longest > kLongestText) {
          EXPECT_EQ(into.code, 43203);
          EXPECT_NE(into.message.find(too_long), std::string::npos) << into.message;
        } else if (text_field && (longest >= kPageBytes || e.declares_past_a_page)) {
          EXPECT_EQ(into.code, 20174) << into.message;
        } else {
          EXPECT_EQ(into.code, 0) << into.message;
          if (into.code == 0) {
            const Answer copied = Open("SELECT id, e FROM r ORDER BY id");
            EXPECT_EQ(copied.rows, expected);
            EXPECT_EQ(copied.type, type);
          }
        }
        if (into.code != 0) EXPECT_FALSE(TableExists("r"));
        Run("DROP TABLE r");
        // INSERT ... SELECT into a column that takes any text.
        Run("DELETE FROM d");
        const Failure insert = FailureOf([&] { Run("INSERT INTO d SELECT id, " + e.ours + " FROM t"); });
        EXPECT_EQ(insert.code, 0) << insert.message;
        EXPECT_EQ(SortedRows("SELECT id, e FROM d"), expected);
      }

      for (size_t q = 0; q < queries.size(); ++q) {
        const std::string& query = queries[q];
        SCOPED_TRACE(query.substr(0, 80));
        std::vector<std::string> expected = answers[expressions.size() + q];
        std::sort(expected.begin(), expected.end());
        const size_t longest = LongestSecondValue(expected);
        Answer answer;
        const Failure plain = FailureOf([&] { answer = Open(query); });
        if (kind.field_type == zetdb::ftString && longest > kLongestText) {
          EXPECT_EQ(plain.code, 43203);
          EXPECT_NE(plain.message.find("holds text of " + std::to_string(longest) + " characters"), std::string::npos)
              << plain.message;
        } else {
          EXPECT_EQ(plain.code, 0) << plain.message;
          std::sort(answer.rows.begin(), answer.rows.end());
          EXPECT_EQ(answer.rows, expected);
          EXPECT_EQ(answer.type, kind.field_type);
        }
        Run("DELETE FROM d");
        const Failure insert = FailureOf([&] { Run("INSERT INTO d " + query); });
        EXPECT_EQ(insert.code, 0) << insert.message;
        EXPECT_EQ(SortedRows("SELECT id, e FROM d"), expected);
      }
      Run("DROP TABLE t");
      Run("DROP TABLE d");
    }
  }
}

// A table SELECT INTO makes gives a text expression the length it
// declares, not its values' length (the rows may be short, NULL or none at
// all): the new table holds later what the expression's operands hold.
TEST_F(TextExpressionTest, SelectIntoGivesTextTheLengthItsExpressionDeclares) {
  Run("CREATE TABLE s (id INTEGER, v VARCHAR(20))");
  Run("INSERT INTO s VALUES (1, 'a'), (3, NULL)");
  struct Case {
    std::string columns;  // id and e
    std::string from;
    size_t declared;
  };
  const Case cases[] = {
      {"id, UPPER(v) AS e", "s", 20},
      {"id, v || 'z' AS e", "s", 21},
      {"id, COALESCE(v, 'q') AS e", "s", 20},
      {"id, CASE WHEN id = 1 THEN v END AS e", "s", 20},
      {"id, SUBSTRING(v FROM 2) AS e", "s", 20},
      {"id, (SELECT v FROM s AS q WHERE q.id = s.id) AS e", "s", 20},
      {"id, CAST(v AS VARCHAR(30)) AS e", "s", 30},
      {"id, e", "(SELECT id, v AS e FROM s UNION SELECT 5, 'abc' FROM s) AS q", 20},
  };
  for (const Case& c : cases) {
    for (const char* rows : {"", " WHERE id > 9"}) {
      const std::string select = "SELECT " + c.columns + " INTO r FROM " + c.from + rows;
      SCOPED_TRACE(select);
      Run(select);
      const std::string text(c.declared, 'w');
      const Failure insert = RunFails("INSERT INTO r VALUES (2, '" + text + "')");
      EXPECT_EQ(insert.code, 0) << insert.message;
      EXPECT_EQ(QueryLines("Belege", "SELECT e FROM r WHERE id = 2"), std::vector<std::string>{text});
      Run("DROP TABLE r");
    }
  }
}

// A query in an expression is as long as its text may be, not as the
// rows of one of its runs (a correlated query runs first for no row at
// all): where its column's length is its values', so is the expression's.
TEST_F(TextExpressionTest, AQueryInAnExpressionIsAsLongAsItsTextMayBe) {
  const std::vector<std::string> setup = {
      "CREATE TABLE s (id INTEGER, v VARCHAR(20), n INTEGER)",
      "INSERT INTO s VALUES (1, 'abc', 7), (2, 'defgh', 123456789)",
  };
  for (const std::string& sql : setup) Run(sql);
  const std::vector<std::string> expressions = {
      "(SELECT CAST(v AS VARCHAR(40000)) FROM s AS q WHERE q.id = s.id)",
      "UPPER((SELECT CAST(v AS VARCHAR(40000)) FROM s AS q WHERE q.id = s.id)) || '!'",
      "(SELECT v FROM s AS q WHERE q.id = s.id + 9 UNION SELECT n FROM s AS q WHERE q.id = s.id)",
  };
  std::vector<std::string> queries;
  for (const std::string& e : expressions) queries.push_back("SELECT id, " + e + " FROM s ORDER BY id");
  const std::vector<std::vector<std::string>> answers = SQLiteAnswers(setup, queries);
  for (size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    std::vector<std::string> rows;
    const Failure plain = FailureOf([&] { rows = QueryLines("Belege", queries[i]); });
    EXPECT_EQ(plain.code, 0) << plain.message;
    EXPECT_EQ(rows, answers[i]);
    const Failure made = RunFails("SELECT id, " + expressions[i] + " AS e INTO r FROM s");
    EXPECT_EQ(made.code, 0) << made.message;
    EXPECT_EQ(QueryLines("Belege", "SELECT id, e FROM r ORDER BY id"), answers[i]);
    Run("DROP TABLE r");
  }
}

// Single-byte text beside wide text is wide, whichever side it stands on:
// a set operation's column and COALESCE, CASE and || beside a MEMO keep
// characters that no single-byte code page has.
TEST_F(TextExpressionTest, TextBesideWideTextIsWide) {
  Run("CREATE TABLE s (k INTEGER, v VARCHAR(20), wv WIDEVARCHAR(20), m MEMO)");
  zor::TZORQuery insert;
  insert.SetDatabaseName("Belege");
  insert.SetSQL("INSERT INTO s VALUES (1, 'abc', :w, 'memo')");
  insert.ParamByName("w").SetAsWideString(u"\u65e5\u672c");
  insert.ExecSQL();
  struct Case {
    const char* sql;
    zetdb::TFieldType type;
    std::u16string first;
  };
  const Case cases[] = {
      {"SELECT wv FROM s UNION ALL SELECT v FROM s", zetdb::ftWideString, u"\u65e5\u672c"},
      {"SELECT v FROM s UNION ALL SELECT wv FROM s ORDER BY 1 DESC", zetdb::ftWideString, u"\u65e5\u672c"},
      {"SELECT COALESCE(m, wv) FROM s", zetdb::ftWideMemo, u"memo"},
      {"SELECT CASE WHEN k = 1 THEN wv ELSE m END FROM s", zetdb::ftWideMemo, u"\u65e5\u672c"},
      {"SELECT m || wv FROM s", zetdb::ftWideMemo, u"memo\u65e5\u672c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL(c.sql);
    query.Open();
    EXPECT_EQ(query.Fields()[0]->DataType(), c.type);
    EXPECT_EQ(query.Fields()[0]->AsWideString(), c.first);
  }
}

}  // namespace
}  // namespace sqltest
