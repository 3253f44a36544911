// Grouping, sorting and joins over integer columns of every width against
// SQLite: two tables whose columns are SHORTINT, SMALLINT, INTEGER,
// LARGEINT, WORD, BYTE and CARDINAL hold NULLs, negative numbers, each
// width's extremes (INT64's among them) and values that repeat, and a
// seeded generator writes GROUP BY with COUNT/MIN/MAX/SUM, DISTINCT, ORDER
// BY in both directions, comparisons between columns of different widths
// and with constants outside a column's range, and joins of each kind on
// columns of different widths. Each query must give SQLite's rows, first
// without indexes, then with an index on every column (an index changes
// the plan, never the rows), and again on tables emptied of their rows.
//
// Kept out of the queries, as in the other differential tests: NOT over a
// condition that may be NULL, SUM over LARGEINT (SQLite raises on
// overflow), text. ZET_GROUP_DIFF_COUNT sets the number of queries
// (default 600), ZET_GROUP_DIFF_SEED their seed, ZET_GROUP_DIFF_DATA the
// rows'.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

struct Column {
  const char* name;
  const char* type;
  std::vector<const char*> values;  // the values the rows draw from
};

// Each column's own extremes and a few small numbers shared by all, so
// that joins across widths meet.
const std::vector<Column> kColumns = {
    {"a", "SHORTINT", {"-128", "127", "-1", "0", "1", "2", "-2"}},
    {"b", "SMALLINT", {"-32768", "32767", "-1", "0", "1", "2", "300", "-300"}},
    {"c", "INTEGER", {"-2147483648", "2147483647", "-1", "0", "1", "2", "70000", "300"}},
    {"d", "LARGEINT", {"-9223372036854775808", "9223372036854775807", "-1", "0", "1", "2", "4294967296", "70000"}},
    {"e", "WORD", {"0", "65535", "1", "2", "300", "40000"}},
    {"g", "BYTE", {"0", "255", "1", "2", "200"}},
    {"h", "CARDINAL", {"0", "4294967295", "1", "2", "70000", "3000000000"}},
};

// Constants for comparisons: inside and outside each width's range, and
// fractions, which compare as floats.
const std::vector<const char*> kConstants = {"-9223372036854775808", "-3000000000", "-70000", "-200", "-1",
                                             "0",  "1",  "2",  "127", "128", "255", "256", "300",
                                             "40000", "70000", "3000000000", "4294967296",
                                             "9223372036854775807", "-1.5", "2.5", "127.5", "1e19"};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  struct Query {
    std::string sql;
    bool ordered = false;
  };

  Query Next() {
    switch (Pick(7)) {
      case 0:
      case 1:
        return Grouped();
      case 2:
        return Sorted();
      case 3:
        return Compared();
      default:
        return Joined();
    }
  }

 private:
  uint32_t Pick(uint32_t n) { return rng_() % n; }
  std::string Col() { return kColumns[Pick(kColumns.size())].name; }
  std::string SummableCol() {
    std::string c;
    do c = Col();
    while (c == "d");
    return c;
  }
  std::string Const() { return kConstants[Pick(kConstants.size())]; }
  std::string Op() {
    static const char* const ops[] = {"=", "<", ">", "<=", ">=", "<>"};
    return ops[Pick(6)];
  }
  std::string Condition(const std::string& q) {
    switch (Pick(5)) {
      case 0:
        return q + Col() + " " + Op() + " " + q + Col();
      case 1:
        return q + Col() + " IS NULL";
      case 2:
        return q + Col() + " BETWEEN " + Const() + " AND " + Const();
      case 3:
        return q + Col() + " IN (" + Const() + ", " + Const() + ")";
      default:
        return q + Col() + " " + Op() + " " + Const();
    }
  }
  std::string Where(const std::string& q = "") { return Pick(2) ? " WHERE " + Condition(q) : ""; }
  std::string Dir() { return Pick(2) ? " DESC" : ""; }

  Query Grouped() {
    const std::string k1 = Col();
    const bool two = Pick(2) == 0;
    const std::string k2 = two ? Col() : "";
    const std::string keys = two ? k1 + ", " + k2 : k1;
    std::string list = keys + ", COUNT(*), COUNT(" + Col() + "), MIN(" + Col() + "), MAX(" + Col() + ")";
    if (Pick(2)) list += ", SUM(" + SummableCol() + ")";
    const std::string table = Pick(2) ? "t1" : "t2";
    Query q;
    q.sql = "SELECT " + list + " FROM " + table + Where() + " GROUP BY " + keys;
    if (Pick(3) == 0) q.sql += " HAVING COUNT(*) > 1";
    if (Pick(2)) {
      q.sql += " ORDER BY 1" + Dir() + (two ? ", 2" + Dir() : "");
      q.ordered = true;
      // Ties beyond the keys cannot occur: a group is one row per key.
    }
    return q;
  }

  Query Sorted() {
    const std::string c1 = Col(), c2 = Col();
    Query q;
    q.ordered = true;
    if (Pick(2)) {
      q.sql = "SELECT DISTINCT " + c1 + " FROM t1" + Where() + " ORDER BY 1" + Dir();
    } else {
      // Every column in the ORDER BY so that ties do not differ.
      q.sql = "SELECT " + c1 + ", " + c2 + ", id FROM t1" + Where() + " ORDER BY 1" + Dir() + ", 2" + Dir() +
              ", 3" + Dir();
    }
    return q;
  }

  Query Compared() {
    Query q;
    q.sql = "SELECT id FROM " + std::string(Pick(2) ? "t1" : "t2") + " WHERE " + Condition("") +
            (Pick(2) ? " AND " : " OR ") + Condition("");
    return q;
  }

  Query Joined() {
    static const char* const kinds[] = {"JOIN", "LEFT JOIN", "JOIN", "LEFT JOIN", "CROSS JOIN"};
    const std::string kind = kinds[Pick(5)];
    std::string sql = "SELECT x.id, y.id, x." + Col() + ", y." + Col() + " FROM t1 x " + kind + " t2 y";
    if (kind != "CROSS JOIN") sql += " ON x." + Col() + " = y." + Col() + (Pick(3) == 0 ? " AND " + Condition("y.") : "");
    if (Pick(2)) sql += " WHERE " + Condition(Pick(2) ? "x." : "y.") ;
    if (kind == "CROSS JOIN" && sql.find(" WHERE ") == std::string::npos) sql += " WHERE x.id < 4";
    return {sql, false};
  }

  std::mt19937 rng_;
};

class GroupJoinDifferentialTest : public SqlTest {
 protected:
  void Fill(const std::string& name, int count, int first_id, std::mt19937& rng) {
    std::string create = "CREATE TABLE " + name + " (id INTEGER";
    for (const Column& c : kColumns) create += std::string(", ") + c.name + " " + c.type;
    create += ")";
    Run(create);
    script_ << "SQL " << create << "\n";
    for (int r = 0; r < count; ++r) {
      std::string values = std::to_string(first_id + r);
      for (const Column& c : kColumns)
        values += std::string(", ") + (rng() % 6 == 0 ? "NULL" : c.values[rng() % c.values.size()]);
      const std::string insert = "INSERT INTO " + name + " VALUES (" + values + ")";
      Run(insert);
      script_ << "SQL " << insert << "\n";
    }
  }

  std::ostringstream script_;
};

TEST_F(GroupJoinDifferentialTest, IntegerWidthsGroupSortAndJoinAsSQLiteDoesWithAndWithoutIndexes) {
  uint32_t data_seed = 4811;
  if (const char* env = std::getenv("ZET_GROUP_DIFF_DATA")) data_seed = static_cast<uint32_t>(std::atoi(env));
  std::mt19937 data(data_seed);
  Fill("t1", 40, 1, data);
  Fill("t2", 30, 20, data);

  int count = 600;
  if (const char* env = std::getenv("ZET_GROUP_DIFF_COUNT")) count = std::max(1, std::atoi(env));
  uint32_t seed = 48;
  if (const char* env = std::getenv("ZET_GROUP_DIFF_SEED")) seed = static_cast<uint32_t>(std::atoi(env));
  Generator generator(seed);
  std::vector<Generator::Query> queries;
  for (int i = 0; i < count; ++i) queries.push_back(generator.Next());
  // Every query twice: over the filled tables, then over the emptied ones.
  for (const auto& q : queries) script_ << "QUERY " << q.sql << "\n";
  script_ << "SQL DELETE FROM t1\nSQL DELETE FROM t2\n";
  for (const auto& q : queries) script_ << "QUERY " << q.sql << "\n";
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/sqlite_oracle.py"}, script_.str());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  std::vector<std::vector<std::string>> expected[2];
  for (auto& pass : expected) {
    for (const auto& q : queries) {
      std::vector<std::string>& rows = pass.emplace_back();
      for (std::string line; std::getline(lines, line) && line != "END";) rows.push_back(line);
      if (!q.ordered) std::sort(rows.begin(), rows.end());
    }
  }

  const auto check_all = [&](const char* pass, const std::vector<std::vector<std::string>>& want) {
    int failures = 0;
    for (size_t i = 0; i < queries.size() && failures < 10; ++i) {
      SCOPED_TRACE(std::string(pass) + ": " + queries[i].sql);
      std::vector<std::string> actual;
      const Failure failure = FailureOf([&] { actual = QueryLines("Belege", queries[i].sql); });
      EXPECT_EQ(failure.code, 0) << failure.message;
      if (!queries[i].ordered) std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, want[i]);
      if (failure.code != 0 || actual != want[i]) ++failures;
    }
  };
  check_all("without indexes", expected[0]);
  for (const char* table : {"t1", "t2"}) {
    for (const Column& c : kColumns) {
      const std::string name = std::string(table) + c.name;
      Run("CREATE INDEX " + name + " ON " + table + " (" + c.name + (c.name[0] % 2 ? " DESC" : "") + ")");
    }
  }
  check_all("with indexes", expected[0]);
  Run("DELETE FROM t1");
  Run("DELETE FROM t2");
  check_all("emptied, with indexes", expected[1]);
}

}  // namespace
}  // namespace sqltest
