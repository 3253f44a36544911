// An index changes how rows are found, never which: every comparison of a
// column of each type with constants of every type (literals and typed
// parameters), in both operand orders and with each operator, gives the
// same rows (or the same error) after every column has got an ascending
// index, and again a descending one, as it gave by reading the whole
// table. The engine is its own oracle here; SQLite's type rules differ
// from the engine's.
//
// The rows make text order and number order disagree (5 is below 12, '5'
// above '12'), hold a float whose text is also another float's (0.1 + 0.2
// shows as 0.3 with fifteen digits), a date at midnight and one after it,
// and a NULL in every column. Short text columns meet constants longer
// than they hold: a text of more characters, a number of more digits.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

struct Constant {
  const char* text;                        // in the SQL text; ":v" for the parameter
  std::function<void(zetdb::TParam&)> set;  // the parameter's value
};

class IndexChoiceTest : public SqlTest {
 protected:
  // The rows of `sql` as one line, or the engine error's code.
  std::string Answer(const std::string& sql, const Constant& constant) {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL(sql);
    if (constant.set) constant.set(query.ParamByName("v"));
    std::string answer;
    const Failure failure = FailureOf([&] {
      query.Open();
      for (const std::string& row : RowLines(query)) answer += row + " ";
    });
    return failure.code != 0 ? "error " + std::to_string(failure.code) : answer;
  }
};

TEST_F(IndexChoiceTest, AnIndexChangesThePlanNeverTheRows) {
  const char* const columns[] = {"i",  "sm", "l",  "w",  "s",  "f",  "sg", "c",  "d",  "dt",
                                 "tm", "b",  "sh", "bt", "ca", "ex", "ch", "v",  "wv", "wc"};
  Run("CREATE TABLE t (id INTEGER, i INTEGER, sm SMALLINT, l LARGEINT, w WORD, s VARCHAR(12), f FLOAT, "
      "sg SINGLE, c CURRENCY, d DATE, dt TIMESTAMP, tm TIME, b BOOLEAN, sh SHORTINT, bt BYTE, ca CARDINAL, "
      "ex EXTENDED, ch CHAR(6), v VARCHAR(3), wv WIDEVARCHAR(3), wc WIDECHAR(3))");
  Run("INSERT INTO t VALUES "
      "(1, 1, 1, 1, 1, '1', 1.5, 1.5, 1.5, '2019-03-04', '2019-03-04 00:00:00', '00:00:01', TRUE, "
      "1, 1, 1, 1.5, '1', '1', '1', '1'), "
      "(2, 5, 5, 5, 5, '5', 0.3, 0.25, 0.3, '2019-03-05', '2019-03-04 10:00:00', '10:00:00', FALSE, "
      "5, 5, 5, 0.3, '5', '5', '5', '5'), "
      "(3, 12, 12, 12, 12, '12', 12, 12, 12, '2018-12-31', '2018-12-31 23:59:59', '23:59:59', TRUE, "
      "12, 12, 12, 12, '12', '12', '12', '12'), "
      "(4, 2, 2, 2, 2, '2', -2.5, -2.5, -2.5, '2019-03-03', '2019-03-05 00:00:00', '12:00:00', FALSE, "
      "2, 2, 2, -2.5, '2', 'abc', 'abc', 'abc'), "
      "(5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(6, -3, -3, -3, 0, '-3', 0.1 + 0.2, 0.5, 100, '2020-01-01', '2019-03-04 00:00:01', '00:00:00', TRUE, "
      "-3, 0, 0, 0.1 + 0.2, '-3', '-3', '-3', '-3'), "
      "(7, 100, 100, 3000000000, 65535, '100', 100, 100, 0.5, '0001-01-01', '9999-12-31 23:59:59', '05:00:00', "
      "FALSE, 100, 255, 4000000000, 100, '123456', '123', '123', '123'), "
      "(8, 10, 10, 10, 10, '10', 10, 10, 10, '2019-03-04', '2019-03-04 00:00:00', '10:00:00', TRUE, "
      "10, 10, 10, 10, '10', '10', '10', '10')");
  const std::vector<Constant> constants = {
      {"10", nullptr},
      {"5", nullptr},
      {"-3", nullptr},
      {"2147483647", nullptr},  // a 64-bit literal
      {"2147483648", nullptr},  // more digits than CHAR(6) holds
      {"12345", nullptr},       // more than VARCHAR(3)
      {"4.5", nullptr},
      {"10.0", nullptr},
      {"0.3", nullptr},
      {"'10'", nullptr},
      {"'010'", nullptr},
      {"'5'", nullptr},
      {"'0.3'", nullptr},
      {"'abc'", nullptr},
      {"'abcdef'", nullptr},  // longer than the short text columns
      {"'1234567'", nullptr},
      {"'2019-03-04'", nullptr},
      {"'2019-03-04 00:00:00'", nullptr},
      {"'10:00:00'", nullptr},
      {"DATE '2019-03-04'", nullptr},
      {"TIMESTAMP '2019-03-04 00:00:00'", nullptr},
      {"TIMESTAMP '2019-03-04 10:00:00'", nullptr},
      {"TIME '10:00:00'", nullptr},
      {"TRUE", nullptr},
      {"NULL", nullptr},
      {":v", [](zetdb::TParam& p) { p.SetAsSmallInt(12); }},
      {":v", [](zetdb::TParam& p) { p.SetAsWord(5); }},
      {":v", [](zetdb::TParam& p) { p.SetAsLargeInt(3000000000); }},
      {":v", [](zetdb::TParam& p) { p.SetAsFloat(0.30000000000000004); }},
      {":v", [](zetdb::TParam& p) { p.SetAsCurrency(zetdb::Currency::FromScaled(15000)); }},
      {":v", [](zetdb::TParam& p) { p.SetAsString("12"); }},
      {":v", [](zetdb::TParam& p) { p.SetAsWideString(u"12"); }},
      {":v", [](zetdb::TParam& p) { p.SetAsWideString(u"\u03a9"); }},
      {":v", [](zetdb::TParam& p) { p.SetAsDate(43528); }},          // 2019-03-04
      {":v", [](zetdb::TParam& p) { p.SetAsDateTime(43528.0); }},
      {":v", [](zetdb::TParam& p) { p.SetAsDateTime(43528.25); }},
      {":v", [](zetdb::TParam& p) { p.SetAsTime(10.0 / 24); }},
      {":v", [](zetdb::TParam& p) { p.SetAsBoolean(false); }},
  };
  const char* const operators[] = {"=", "<", ">", "<=", ">=", "<>"};
  struct Query {
    std::string sql;
    const Constant* constant;
  };
  std::vector<Query> queries;
  for (const char* column : columns)
    for (const Constant& constant : constants)
      for (const char* op : operators) {
        const std::string c = column;
        queries.push_back({"SELECT id FROM t WHERE " + c + " " + op + " " + constant.text, &constant});
        queries.push_back({"SELECT id FROM t WHERE " + std::string(constant.text) + " " + op + " " + c, &constant});
      }
  std::vector<std::string> without_index;
  for (const Query& q : queries) without_index.push_back(Answer(q.sql, *q.constant));
  for (const char* direction : {"", " DESC"}) {
    SCOPED_TRACE(*direction ? "descending indexes" : "ascending indexes");
    for (const char* column : columns) {
      if (*direction) Run(std::string("DROP INDEX t.ix_") + column);
      Run(std::string("CREATE INDEX ix_") + column + " ON t (" + column + direction + ")");
    }
    std::vector<std::string> differences;
    int answered = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
      const std::string with_index = Answer(queries[k].sql, *queries[k].constant);
      if (with_index.rfind("error", 0) != 0) ++answered;
      if (with_index != without_index[k]) {
        const Constant& constant = *queries[k].constant;
        const std::string parameter =
            constant.set ? " (parameter " + std::to_string(&constant - constants.data()) + ")" : "";
        differences.push_back(queries[k].sql + parameter + ": without index [" + without_index[k] + "], with [" +
                              with_index + "]");
      }
    }
    std::string shown;
    for (size_t k = 0; k < differences.size() && k < 30; ++k) shown += differences[k] + "\n";
    EXPECT_TRUE(differences.empty()) << differences.size() << " of " << queries.size() << " queries differ:\n"
                                     << shown;
    // Most comparisons are answered, not refused: the cases test index scans.
    EXPECT_GT(answered, static_cast<int>(queries.size()) / 2);
  }
}

// A text index keeps the first 20 characters of a longer text. Values that
// agree with a constant in the base letters of those characters, and
// differ from it in case or accents within them and in letters beyond
// them, are ordered by their letters beyond, as the comparison orders
// them: a range over such an index gives the rows the scan gives,
// ascending, descending, ignoring case, and as the first of two columns.
TEST_F(IndexChoiceTest, ARangeOverAKeptPrefixGivesTheRowsOfTheScan) {
  const std::string a20(20, 'a'), A20(20, 'A');
  const std::vector<std::string> values = {
      a20 + "b", A20 + "y", A20 + "A", a20 + "z", a20, a20.substr(1), A20 + "a", a20.substr(1) + "B" + "c",
      a20.substr(1) + "\xE4" + "a", a20 + "\xE4", a20.substr(1) + "\xC4", std::string(22, 'b'), "Ab",
      "A" + a20.substr(1) + "b",
  };
  Run("CREATE TABLE p (id INTEGER, v VARCHAR(30), c CHAR(25), wv WIDEVARCHAR(30))");
  std::string rows;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string q = "'" + values[i] + "'";
    rows += "(" + std::to_string(i + 1) + ", " + q + ", " + q + ", " + q + "), ";
  }
  Run("INSERT INTO p VALUES " + rows + "(99, NULL, NULL, NULL)");
  const std::vector<std::string> constants = {
      a20 + "b", A20 + "z", a20, A20, a20 + "a", A20 + "Ay", a20.substr(1) + "\xE4", a20.substr(1) + "B",
      "a", std::string(21, 'b'),
  };
  std::vector<std::string> queries;
  for (const char* column : {"v", "c", "wv"})
    for (const std::string& constant : constants) {
      for (const char* op : {"<", ">", "<=", ">="})
        queries.push_back(std::string("SELECT id FROM p WHERE ") + column + " " + op + " '" + constant + "'");
      queries.push_back(std::string("SELECT id FROM p WHERE ") + column + " BETWEEN '" + constant + "' AND '" +
                        constant + "zz'");
    }
  const Constant none{"", nullptr};
  std::vector<std::string> without_index;
  for (const std::string& sql : queries) without_index.push_back(Answer(sql, none));
  for (const char* shape : {"(%s)", "(%s DESC)", "(%s NOCASE)", "(%s, id)"}) {
    SCOPED_TRACE(shape);
    for (const char* column : {"v", "c", "wv"}) {
      std::string columns = shape;
      columns.replace(columns.find("%s"), 2, column);
      Run(std::string("CREATE INDEX ix_") + column + " ON p " + columns);
    }
    for (size_t k = 0; k < queries.size(); ++k) EXPECT_EQ(Answer(queries[k], none), without_index[k]) << queries[k];
    for (const char* column : {"v", "c", "wv"}) Run(std::string("DROP INDEX p.ix_") + column);
  }
  // The table's walk in the index's order steps from one value to the next
  // other one by the index's own order, in which the prefixes decide.
  Run("CREATE INDEX ix_v ON p (v)");
  zor::TZORTable table;
  table.SetDatabaseName("Belege");
  table.SetTableName("p");
  table.SetIndexName("ix_v");
  table.Open();
  table.ApplyDistinct({"v"}, {"ASC"}, {"CASE"});
  std::vector<std::string> forward, backward;
  for (table.First(); !table.Eof(); table.Next()) forward.push_back(table.FieldByName("v")->AsString());
  for (table.Last(); !table.Bof(); table.Prior()) backward.insert(backward.begin(), table.FieldByName("v")->AsString());
  EXPECT_EQ(forward.size(), values.size() + 1);  // and NULL
  EXPECT_EQ(forward, backward);
  table.Close();
}

}  // namespace
}  // namespace sqltest
