// Random SELECTs against SQLite: two small tables with NULLs, duplicates,
// integers, floats and umlauts are filled alike here and in SQLite (the
// committed oracle script), a seeded generator writes queries of every
// kind (joins of each type, WHERE with AND/OR/NOT/IN/BETWEEN/LIKE/IS NULL,
// GROUP BY with aggregates and HAVING, DISTINCT, ORDER BY, TOP against
// LIMIT, set operations, derived tables), and each query must give SQLite's
// rows. Then the tables get indexes and every query must give the same
// rows again (index scans agree with full scans).
//
// The dialects' known differences, kept out of the queries on both sides:
//  - a comparison with a NULL operand is FALSE here, not NULL: NOT stands
//    only over conditions that cannot be NULL (IS NULL, or guarded by IS
//    NOT NULL);
//  - no division (integer division differs);
//  - text is not ordered (code page collation against byte order): ORDER
//    BY, TOP, <, > and MIN/MAX use numbers only, and LIKE patterns do not
//    depend on case;
//  - INTERSECT binds tighter than UNION and EXCEPT here, SQLite reads them
//    from the left: a third operand follows only UNION or EXCEPT;
//  - TOP n, m is LIMIT n OFFSET m - 1, always over an ORDER BY of every
//    result column so that ties cannot differ;
//  - the column of USING or NATURAL is named qualified (SQLite merges it
//    with COALESCE under RIGHT and FULL joins).
// Results without ORDER BY are compared as sorted row lists.
//
// ZET_SELECT_DIFF_COUNT sets the number of queries (default 2000).
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

// Text in Windows-1252 (\xFC is ü, \xC4 Ä, \xE4 ä).
const char* const kWords[] = {"M\xFCller", "Anna", "Zoe", "\xC4rger", "Bernd", "Mayer", "K\xE4se"};

struct Table {
  std::string name;
  std::vector<std::string> columns;  // the first is id
  std::vector<std::string> types;
  std::vector<std::vector<std::string>> rows;  // "~" is NULL
};

// Deterministic rows: small integers with repeats and NULLs, floats that
// are exact binary fractions (sums and averages stay exact), words.
Table MakeTable(std::mt19937& rng, const std::string& name, const std::vector<std::string>& columns,
                const std::vector<std::string>& types, int count) {
  Table table{name, columns, types, {}};
  for (int r = 0; r < count; ++r) {
    std::vector<std::string> row{std::to_string(r + 1)};
    for (size_t c = 1; c < columns.size(); ++c) {
      if (rng() % 6 == 0) {
        row.push_back("~");
      } else if (types[c] == "INTEGER") {
        row.push_back(std::to_string(static_cast<int>(rng() % 7) - 2));
      } else if (types[c] == "FLOAT") {
        const int quarters = static_cast<int>(rng() % 25) - 8;
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, quarters / 4.0).ptr;
        row.emplace_back(text, end);
      } else {
        row.push_back(kWords[rng() % std::size(kWords)]);
      }
    }
    table.rows.push_back(row);
  }
  return table;
}

// The query generator. Numeric columns of t1 (alias x) and t2 (alias y);
// each query is written once and runs on both sides unchanged except TOP.
class QueryGenerator {
 public:
  explicit QueryGenerator(uint32_t seed) : rng_(seed) {}

  struct Query {
    std::string ours, theirs;
    bool ordered = false;
  };

  Query Next() {
    switch (Pick(10)) {
      case 0:
      case 1:
        return Single();
      case 2:
      case 3:
      case 4:
        return Join();
      case 5:
      case 6:
        return Grouped();
      case 7:
        return SetOperation();
      case 8:
        return Derived();
      default:
        return Top();
    }
  }

 private:
  uint32_t Pick(uint32_t n) { return rng_() % n; }
  template <class T>
  const T& Of(const std::vector<T>& list) {
    return list[Pick(static_cast<uint32_t>(list.size()))];
  }
  std::string Number() { return std::to_string(static_cast<int>(Pick(7)) - 2); }

  // A condition over the numeric columns `nums` and text columns `texts`.
  std::string Condition(const std::vector<std::string>& nums, const std::vector<std::string>& texts, int depth = 0) {
    const uint32_t kind = Pick(depth < 2 ? 12 : 9);
    const std::string n = Of(nums);
    switch (kind) {
      case 0:
        return n + " " + Of<std::string>({"=", "<", ">", "<=", ">=", "<>"}) + " " + Number();
      case 1:
        return n + " " + Of<std::string>({"=", "<", ">=", "<>"}) + " " + Of(nums);
      case 2:
        return n + " BETWEEN " + Number() + " AND " + Number();
      case 3:
        return n + " IN (" + Number() + ", " + Number() + ", " + Number() + ")";
      case 4:
        return n + (Pick(2) ? " IS NULL" : " IS NOT NULL");
      case 5:
        if (texts.empty()) return n + " IS NOT NULL";
        return Of(texts) + " LIKE '" + Of<std::string>({"M%", "%er", "_nna", "%\xE4%", "Z%"}) + "'";
      case 6:
        if (texts.empty()) return n + " > " + Number();
        return Of(texts) + " = '" + kWords[Pick(std::size(kWords))] + "'";
      case 7:
        return "NOT (" + n + " IS NULL)";
      case 8:
        return n + " IS NOT NULL AND NOT (" + n + " BETWEEN " + Number() + " AND " + Number() + ")";
      case 9:
        return "(" + Condition(nums, texts, depth + 1) + " OR " + Condition(nums, texts, depth + 1) + ")";
      default:
        return Condition(nums, texts, depth + 1) + " AND " + Condition(nums, texts, depth + 1);
    }
  }

  // A numeric select expression.
  std::string Expression(const std::vector<std::string>& nums) {
    switch (Pick(5)) {
      case 0:
        return Of(nums) + " + " + Of(nums);
      case 1:
        return Of(nums) + " * " + Number();
      case 2:
        return Of(nums) + " - " + Number();
      default:
        return Of(nums);
    }
  }

  // ORDER BY every position of an n-column result, some descending.
  std::string OrderAll(size_t n) {
    std::string order = " ORDER BY ";
    std::vector<size_t> positions(n);
    for (size_t i = 0; i < n; ++i) positions[i] = i + 1;
    std::shuffle(positions.begin(), positions.end(), rng_);
    for (size_t i = 0; i < n; ++i)
      order += (i ? ", " : "") + std::to_string(positions[i]) + (Pick(3) == 0 ? " DESC" : "");
    return order;
  }

  std::vector<std::string> Columns(const std::vector<std::string>& nums, size_t count) {
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) list.push_back(Pick(3) == 0 ? Expression(nums) : Of(nums));
    return list;
  }

  static std::string Join(const std::vector<std::string>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i];
    return text;
  }

  Query Plain(const std::string& select, size_t columns, bool order) {
    Query q;
    q.ours = q.theirs = select;
    if (order) {
      const std::string o = OrderAll(columns);
      q.ours += o;
      q.theirs += o;
      q.ordered = true;
    }
    return q;
  }

  Query Single() {
    const std::vector<std::string> nums = {"a", "b", "f", "id"};
    const bool numeric_only = Pick(2) == 0;
    std::vector<std::string> list = Columns(nums, 1 + Pick(3));
    if (!numeric_only) list.push_back("s");
    std::string sql = std::string("SELECT ") + (Pick(4) == 0 ? "DISTINCT " : "") + Join(list) + " FROM t1";
    if (Pick(5) != 0) sql += " WHERE " + Condition(nums, {"s"});
    return Plain(sql, list.size(), numeric_only && Pick(2) == 0);
  }

  std::string JoinClause() {
    const std::string on = Of<std::string>({"x.a = y.k", "x.id = y.id", "x.b = y.c", "x.f = y.k",
                                            "x.a = y.k AND x.b > y.c", "x.b < y.c", "x.a = y.k OR x.id = y.c"});
    switch (Pick(8)) {
      case 0:
        return "t1 x JOIN t2 y ON " + on;
      case 1:
        return "t1 x LEFT JOIN t2 y ON " + on;
      case 2:
        return "t1 x RIGHT OUTER JOIN t2 y ON " + on;
      case 3:
        return "t1 x FULL OUTER JOIN t2 y ON " + on;
      case 4:
        return "t1 x CROSS JOIN t2 y";
      case 5:
        return "t1 x, t2 y";
      case 6:
        return "t1 x " + Of<std::string>({"", "LEFT ", "FULL "}) + "JOIN t2 y USING (id)";
      default:
        return "t1 x NATURAL " + Of<std::string>({"", "LEFT ", "RIGHT "}) + "JOIN t2 y";
    }
  }

  Query Join() {
    const std::vector<std::string> nums = {"x.a", "x.b", "x.f", "x.id", "y.k", "y.c", "y.id"};
    std::vector<std::string> list = Columns(nums, 2 + Pick(3));
    const bool numeric_only = Pick(2) == 0;
    if (!numeric_only) list.push_back(Pick(2) ? "x.s" : "y.t");
    std::string sql = std::string("SELECT ") + (Pick(5) == 0 ? "DISTINCT " : "") + Join(list) + " FROM " + JoinClause();
    if (Pick(3) != 0) sql += " WHERE " + Condition(nums, {"x.s", "y.t"});
    return Plain(sql, list.size(), numeric_only && Pick(2) == 0);
  }

  Query Grouped() {
    const bool joined = Pick(3) == 0;
    const std::vector<std::string> nums =
        joined ? std::vector<std::string>{"x.a", "x.b", "y.k", "y.c", "x.f"} : std::vector<std::string>{"a", "b", "f", "id"};
    const std::vector<std::string> keys = joined ? std::vector<std::string>{"x.a", "y.k", "x.s"}
                                                 : std::vector<std::string>{"a", "b", "s"};
    std::vector<std::string> group;
    const size_t group_count = Pick(3);
    for (size_t i = 0; i < group_count; ++i) {
      const std::string& key = Of(keys);
      if (std::find(group.begin(), group.end(), key) == group.end()) group.push_back(key);
    }
    std::vector<std::string> list = group;
    const size_t aggregates = 1 + Pick(3);
    for (size_t i = 0; i < aggregates; ++i) {
      const std::string n = Of(nums);
      list.push_back(Of<std::string>({"COUNT(*)", "COUNT(" + n + ")", "SUM(" + n + ")", "MIN(" + n + ")",
                                      "MAX(" + n + ")", "AVG(" + n + ")", "COUNT(DISTINCT " + n + ")"}));
    }
    std::string sql = "SELECT " + Join(list) + " FROM " + (joined ? JoinClause() : std::string("t1"));
    if (Pick(2) == 0) sql += " WHERE " + Condition(nums, {});
    if (!group.empty()) sql += " GROUP BY " + Join(group);
    if (Pick(3) == 0)
      sql += " HAVING " + Of<std::string>({"COUNT(*) > 1", "SUM(" + Of(nums) + ") > " + Number(),
                                            "MIN(" + Of(nums) + ") < " + Number(), "COUNT(*) >= 1 AND MAX(" +
                                                                                       Of(nums) + ") > 0"});
    // Text keys are not ordered; numbers and aggregates are.
    const bool text = std::any_of(group.begin(), group.end(), [](const std::string& g) { return g.back() == 's'; });
    return Plain(sql, list.size(), !text && Pick(2) == 0);
  }

  Query SetOperation() {
    const std::string op = Of<std::string>({"UNION", "UNION ALL", "EXCEPT", "INTERSECT"});
    const bool two = Pick(2) == 0;
    const auto side = [&](const std::string& table, const std::vector<std::string>& nums, const std::string& text) {
      std::string sql = "SELECT " + Of(nums) + (two ? ", " + text : "") + " FROM " + table;
      if (Pick(2) == 0) sql += " WHERE " + Condition(nums, {});
      return sql;
    };
    std::string sql = side("t1", {"a", "b", "id"}, "s") + " " + op + " " + side("t2", {"k", "c", "id"}, "t");
    // A third side only after an operation of the same rank: SQLite reads
    // every operation from the left, INTERSECT binds tighter here.
    if (Pick(3) == 0) sql += " " + Of<std::string>({"UNION", "EXCEPT", "UNION ALL"}) + " " + side("t1", {"b", "a"}, "s");
    Query q;
    q.ours = q.theirs = sql;
    if (!two && Pick(2) == 0) {
      q.ours += " ORDER BY 1 DESC";
      q.theirs += " ORDER BY 1 DESC";
      q.ordered = true;
    }
    // SQLite's MINUS is EXCEPT.
    if (op == "EXCEPT" && Pick(2) == 0) q.ours.replace(q.ours.find("EXCEPT"), 6, "MINUS");
    return q;
  }

  Query Derived() {
    std::string inner = "SELECT a AS p, b + 1 AS q, s FROM t1";
    if (Pick(2) == 0) inner += " WHERE " + Condition({"a", "b", "f"}, {"s"});
    if (Pick(3) == 0) inner = "SELECT DISTINCT a AS p, b AS q, s FROM t1";
    std::string sql = "SELECT d.p, d.q FROM (" + inner + ") d";
    if (Pick(2) == 0) sql += " JOIN t2 y ON d.p = y.k";
    if (Pick(2) == 0) sql += " WHERE " + Condition({"d.p", "d.q"}, {"d.s"});
    return Plain(sql, 2, Pick(2) == 0);
  }

  Query Top() {
    const std::vector<std::string> nums = {"a", "b", "f", "id"};
    std::vector<std::string> list = Columns(nums, 1 + Pick(3));
    const std::string where = Pick(2) ? " WHERE " + Condition(nums, {"s"}) : "";
    const std::string order = OrderAll(list.size());
    const int n = static_cast<int>(Pick(6));
    const int m = 1 + static_cast<int>(Pick(5));
    const bool distinct = Pick(3) == 0;
    Query q;
    q.ordered = true;
    const std::string d = distinct ? "DISTINCT " : "";
    if (Pick(2) == 0) {
      q.ours = "SELECT " + d + "TOP " + std::to_string(n) + " " + Join(list) + " FROM t1" + where + order;
      q.theirs = "SELECT " + d + Join(list) + " FROM t1" + where + order + " LIMIT " + std::to_string(n);
    } else {
      q.ours = "SELECT " + d + "TOP " + std::to_string(n) + ", " + std::to_string(m) + " " + Join(list) + " FROM t1" +
               where + order;
      q.theirs = "SELECT " + d + Join(list) + " FROM t1" + where + order + " LIMIT " + std::to_string(n) +
                 " OFFSET " + std::to_string(m - 1);
    }
    return q;
  }

  std::mt19937 rng_;
};

class SelectDifferentialTest : public SqlTest {
 protected:
  void Fill(const Table& table) {
    std::string create = "CREATE TABLE " + table.name + " (";
    for (size_t c = 0; c < table.columns.size(); ++c)
      create += (c ? ", " : "") + table.columns[c] + " " + table.types[c] + (table.types[c] == "VARCHAR" ? "(20)" : "");
    create += ")";
    Run(create);
    script_ << "SQL " << create << "\n";
    zor::TZORTable component;
    component.SetDatabaseName("Belege");
    component.SetTableName(table.name);
    component.Open();
    for (const auto& row : table.rows) {
      component.Append();
      script_ << "SQL INSERT INTO " << table.name << " VALUES (";
      for (size_t c = 0; c < row.size(); ++c) {
        if (row[c] != "~") component.Fields()[static_cast<int>(c)]->SetAsString(row[c]);
        script_ << (c ? ", " : "")
                << (row[c] == "~" ? "NULL" : table.types[c] == "VARCHAR" ? "'" + row[c] + "'" : row[c]);
      }
      script_ << ")\n";
      component.Post();
    }
    component.Close();
  }

  std::vector<std::string> Rows(const std::string& sql) { return QueryLines("Belege", sql); }

  std::ostringstream script_;
};

TEST_F(SelectDifferentialTest, RandomQueriesAgreeWithSQLiteWithAndWithoutIndexes) {
  std::mt19937 data(20261213);
  Fill(MakeTable(data, "t1", {"id", "a", "b", "s", "f"}, {"INTEGER", "INTEGER", "INTEGER", "VARCHAR", "FLOAT"}, 14));
  Fill(MakeTable(data, "t2", {"id", "k", "c", "t"}, {"INTEGER", "INTEGER", "INTEGER", "VARCHAR"}, 11));

  int count = 2000;
  if (const char* env = std::getenv("ZET_SELECT_DIFF_COUNT")) count = std::max(1, std::atoi(env));
  QueryGenerator generator(7);
  std::vector<QueryGenerator::Query> queries;
  for (int i = 0; i < count; ++i) queries.push_back(generator.Next());
  for (const auto& q : queries) script_ << "QUERY " << q.theirs << "\n";
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/sqlite_oracle.py"}, script_.str());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  std::vector<std::vector<std::string>> expected;
  for (size_t i = 0; i < queries.size(); ++i) {
    std::vector<std::string>& rows = expected.emplace_back();
    for (std::string line; std::getline(lines, line) && line != "END";) rows.push_back(line);
    if (!queries[i].ordered) std::sort(rows.begin(), rows.end());
  }

  const auto check_all = [&](const char* pass) {
    int failures = 0;
    for (size_t i = 0; i < queries.size() && failures < 10; ++i) {
      SCOPED_TRACE(std::string(pass) + ": " + queries[i].ours);
      std::vector<std::string> actual;
      const Failure failure = FailureOf([&] { actual = Rows(queries[i].ours); });
      EXPECT_EQ(failure.code, 0) << failure.message;
      if (!queries[i].ordered) std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, expected[i]);
      if (failure.code != 0 || actual != expected[i]) ++failures;
    }
  };
  check_all("without indexes");
  Run("CREATE INDEX t1a ON t1 (a)");
  Run("CREATE INDEX t1bf ON t1 (b DESC, f)");
  Run("CREATE INDEX t1s ON t1 (s)");
  Run("CREATE UNIQUE INDEX t2id ON t2 (id)");
  Run("CREATE INDEX t2k ON t2 (k DESC)");
  check_all("with indexes");
}

}  // namespace
}  // namespace sqltest
