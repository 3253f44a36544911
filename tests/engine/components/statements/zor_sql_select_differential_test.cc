// Random SELECTs against SQLite: two small tables with NULLs, duplicates,
// integers, floats and umlauts are filled alike here and in SQLite (the
// committed oracle script), a seeded generator writes queries of every
// kind (joins of each type, WHERE with AND/OR/NOT/IN/BETWEEN/LIKE/IS NULL,
// GROUP BY with aggregates and HAVING, DISTINCT, ORDER BY, TOP against
// LIMIT, set operations, derived tables, correlated subqueries whose outer
// columns lie in either side of a join or behind the aliases of a table
// joined to itself, LENGTH of texts from columns of different widths, every
// outer join with USING and NATURAL), and each query must give SQLite's
// rows. The tables' ids overlap only in part, so outer joins leave rows of
// both sides unmatched. Then the tables get indexes and every query must
// give the same rows again (index scans agree with full scans).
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
//  - both columns of USING and NATURAL are columns of the join here;
//    SQLite merges them with COALESCE, even when one is named qualified
//    under a RIGHT or FULL join: SQLite's side of such a join is written
//    with ON, and "*" against "x.*, y.*";
//  - LENGTH of NULL is 0 here, NULL in SQLite: SQLite's side reads
//    COALESCE(LENGTH(...), 0).
// Results without ORDER BY are compared as sorted row lists.
//
// ZET_SELECT_DIFF_COUNT sets the number of queries (default 2000),
// ZET_SELECT_DIFF_SEED the queries' seed, ZET_SELECT_DIFF_DATA the rows'.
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
bool IsText(const std::string& type) { return type.rfind("VARCHAR", 0) == 0; }

// Ids run from `first_id` up.
Table MakeTable(std::mt19937& rng, const std::string& name, const std::vector<std::string>& columns,
                const std::vector<std::string>& types, int count, int first_id) {
  Table table{name, columns, types, {}};
  for (int r = 0; r < count; ++r) {
    std::vector<std::string> row{std::to_string(r + first_id)};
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
// a query is written once for both sides, except where the dialects say
// the same thing in other words (TOP, LENGTH of NULL, USING and NATURAL):
// each piece of text is a pair, ours and SQLite's.
class QueryGenerator {
 public:
  explicit QueryGenerator(uint32_t seed) : rng_(seed) {}

  struct Query {
    std::string ours, theirs;
    bool ordered = false;
  };

  Query Next() {
    switch (Pick(13)) {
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
      case 9:
      case 10:
        return Correlated();
      case 11:
        return JoinAll();
      default:
        return Top();
    }
  }

 private:
  // A piece of query text: ours, and SQLite's.
  struct Both {
    std::string ours, theirs;
  };
  static Both Same(const std::string& text) { return {text, text}; }
  friend Both operator+(const Both& a, const Both& b) { return {a.ours + b.ours, a.theirs + b.theirs}; }
  friend Both operator+(const Both& a, const std::string& b) { return {a.ours + b, a.theirs + b}; }
  friend Both operator+(const std::string& a, const Both& b) { return {a + b.ours, a + b.theirs}; }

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

  // The length of a text (0 for NULL here, NULL in SQLite).
  static Both Length(const std::string& text) {
    return {"LENGTH(" + text + ")", "COALESCE(LENGTH(" + text + "), 0)"};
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

  // Numeric select items: columns, expressions and lengths of `texts`.
  std::vector<Both> Columns(const std::vector<std::string>& nums, const std::vector<std::string>& texts,
                            size_t count) {
    std::vector<Both> list;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t kind = Pick(6);
      if (kind == 0 && !texts.empty())
        list.push_back(Length(Pick(2) ? Of(texts) : "UPPER(" + Of(texts) + ")"));
      else
        list.push_back(Same(kind == 1 ? Expression(nums) : Of(nums)));
    }
    return list;
  }

  static Both Join(const std::vector<Both>& list) {
    Both text;
    for (size_t i = 0; i < list.size(); ++i) text = text + (i ? ", " : "") + list[i];
    return text;
  }

  Query Plain(const Both& select, size_t columns, bool order) {
    Query q{select.ours, select.theirs};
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
    std::vector<Both> list = Columns(nums, {"s"}, 1 + Pick(3));
    if (!numeric_only) list.push_back(Same("s"));
    Both sql = std::string("SELECT ") + (Pick(4) == 0 ? "DISTINCT " : "") + Join(list) + " FROM t1";
    if (Pick(5) != 0) sql = sql + " WHERE " + Condition(nums, {"s"});
    return Plain(sql, list.size(), numeric_only && Pick(2) == 0);
  }

  // Outer joins of every kind, with ON, USING and NATURAL (for SQLite
  // written with ON: it merges the columns of USING and NATURAL).
  Both JoinClause() {
    const std::string on = Of<std::string>({"x.a = y.k", "x.id = y.id", "x.b = y.c", "x.f = y.k",
                                            "x.a = y.k AND x.b > y.c", "x.b < y.c", "x.a = y.k OR x.id = y.c"});
    const std::string kind = Of<std::string>({"", "LEFT ", "RIGHT ", "FULL "});
    switch (Pick(7)) {
      case 0:
        return Same("t1 x JOIN t2 y ON " + on);
      case 1:
        return Same("t1 x LEFT JOIN t2 y ON " + on);
      case 2:
        return Same("t1 x RIGHT OUTER JOIN t2 y ON " + on);
      case 3:
        return Same("t1 x FULL OUTER JOIN t2 y ON " + on);
      case 4:
        return Same(Pick(2) ? "t1 x CROSS JOIN t2 y" : "t1 x, t2 y");
      case 5:
        return {"t1 x " + kind + "JOIN t2 y USING (id)", "t1 x " + kind + "JOIN t2 y ON x.id = y.id"};
      default:  // id is the one column both tables have
        return {"t1 x NATURAL " + kind + "JOIN t2 y", "t1 x " + kind + "JOIN t2 y ON x.id = y.id"};
    }
  }

  Query Join() {
    const std::vector<std::string> nums = {"x.a", "x.b", "x.f", "x.id", "y.k", "y.c", "y.id"};
    std::vector<Both> list = Columns(nums, {"x.s", "y.t"}, 2 + Pick(3));
    const bool numeric_only = Pick(2) == 0;
    if (!numeric_only) list.push_back(Same(Pick(2) ? "x.s" : "y.t"));
    Both sql = std::string("SELECT ") + (Pick(5) == 0 ? "DISTINCT " : "") + Join(list) + " FROM " + JoinClause();
    if (Pick(3) != 0) sql = sql + " WHERE " + Condition(nums, {"x.s", "y.t"});
    return Plain(sql, list.size(), numeric_only && Pick(2) == 0);
  }

  // "*" of an outer join with USING or NATURAL: both tables' columns, the
  // key of each side included, NULL on the side a row does not match.
  Query JoinAll() {
    const std::string kind = Of<std::string>({"LEFT ", "RIGHT ", "FULL "});
    Both sql = Pick(2) ? Both{"SELECT * FROM t1 x " + kind + "JOIN t2 y USING (id)",
                              "SELECT x.*, y.* FROM t1 x " + kind + "JOIN t2 y ON x.id = y.id"}
                       : Both{"SELECT * FROM t1 x NATURAL " + kind + "JOIN t2 y",
                              "SELECT x.*, y.* FROM t1 x " + kind + "JOIN t2 y ON x.id = y.id"};
    if (Pick(2) == 0) sql = sql + " WHERE " + Condition({"x.a", "y.k", "x.id", "y.id"}, {});
    return Plain(sql, 9, false);
  }

  // Correlated subqueries whose outer columns are the right side's of a
  // join, or of a table joined to itself behind aliases: in WHERE (EXISTS,
  // IN, a comparison with an aggregate) and in the select list.
  Query Correlated() {
    struct From {
      std::string from;
      std::string key;                 // the left side's id
      std::vector<std::string> outer;  // the right side's columns
      std::vector<std::string> nums;   // every numeric column
    };
    const From from =
        Of<From>({{"t1 x JOIN t2 y ON x.a = y.k", "x.id", {"y.k", "y.c", "y.id"}, {"x.a", "x.b", "y.k", "y.c"}},
                  {"t1 x, t2 y", "x.id", {"y.k", "y.c", "y.id"}, {"x.a", "x.b", "y.k", "y.c"}},
                  {"t1 x LEFT JOIN t2 y ON x.id = y.id", "x.id", {"y.k", "y.c"}, {"x.a", "x.b", "y.k", "y.c"}},
                  {"t1 x JOIN t1 w ON x.a = w.b", "x.id", {"w.a", "w.b", "w.id"}, {"x.a", "x.b", "w.a", "w.b"}}});
    const std::string inner = Of<std::string>({"z.k", "z.c", "z.id"});
    std::string test;
    switch (Pick(4)) {
      case 0:
        test = "EXISTS (SELECT * FROM t2 z WHERE " + inner + " = " + Of(from.outer) + ")";
        break;
      case 1:
        test = Of(from.nums) + " IN (SELECT " + inner + " FROM t2 z WHERE z.id <> " + Of(from.outer) + ")";
        break;
      case 2:
        test = Of(from.nums) + " < (SELECT MAX(" + inner + ") FROM t2 z WHERE z.k = " + Of(from.outer) + ")";
        break;
      default:
        test = "EXISTS (SELECT * FROM t1 v WHERE v.a = " + Of(from.outer) + " AND v.b > " + Number() + ")";
        break;
    }
    std::string sql = "SELECT " + from.key + ", " + Of(from.outer);
    if (Pick(3) == 0) sql += ", (SELECT COUNT(*) FROM t2 z WHERE " + inner + " = " + Of(from.outer) + ")";
    sql += " FROM " + from.from + " WHERE " + test;
    if (Pick(3) == 0) sql += " AND " + Condition(from.nums, {});
    return Plain(Same(sql), 0, false);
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
    std::vector<Both> list;
    for (const std::string& g : group) list.push_back(Same(g));
    const size_t aggregates = 1 + Pick(3);
    for (size_t i = 0; i < aggregates; ++i) {
      const std::string n = Of(nums);
      if (Pick(7) == 0) {
        list.push_back("SUM(" + Length(joined ? "y.t" : "s") + ")");
        continue;
      }
      list.push_back(Same(Of<std::string>({"COUNT(*)", "COUNT(" + n + ")", "SUM(" + n + ")", "MIN(" + n + ")",
                                           "MAX(" + n + ")", "AVG(" + n + ")", "COUNT(DISTINCT " + n + ")"})));
    }
    Both sql = "SELECT " + Join(list) + " FROM " + (joined ? JoinClause() : Same("t1"));
    if (Pick(2) == 0) sql = sql + " WHERE " + Condition(nums, {});
    std::string tail;
    for (size_t i = 0; i < group.size(); ++i) tail += (i ? ", " : " GROUP BY ") + group[i];
    if (Pick(3) == 0)
      tail += " HAVING " + Of<std::string>({"COUNT(*) > 1", "SUM(" + Of(nums) + ") > " + Number(),
                                            "MIN(" + Of(nums) + ") < " + Number(), "COUNT(*) >= 1 AND MAX(" +
                                                                                       Of(nums) + ") > 0"});
    // Text keys are not ordered; numbers and aggregates are.
    const bool text = std::any_of(group.begin(), group.end(), [](const std::string& g) { return g.back() == 's'; });
    return Plain(sql + tail, list.size(), !text && Pick(2) == 0);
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

  // A derived table; its text column comes from t1's s (20 characters
  // wide) or t2's t (8 wide).
  Query Derived() {
    const bool narrow = Pick(3) == 0;
    std::string inner = narrow ? "SELECT k AS p, c + 1 AS q, t AS s FROM t2" : "SELECT a AS p, b + 1 AS q, s FROM t1";
    if (Pick(2) == 0) inner += " WHERE " + (narrow ? Condition({"k", "c"}, {"t"}) : Condition({"a", "b", "f"}, {"s"}));
    if (!narrow && Pick(3) == 0) inner = "SELECT DISTINCT a AS p, b AS q, s FROM t1";
    Both sql = "SELECT d.p, " + (Pick(3) == 0 ? Length("d.s") : Same("d.q")) + " FROM (" + inner + ") d";
    if (Pick(2) == 0) sql = sql + " JOIN t2 y ON d.p = y.k";
    if (Pick(2) == 0) sql = sql + " WHERE " + Condition({"d.p", "d.q"}, {"d.s"});
    return Plain(sql, 2, Pick(2) == 0);
  }

  Query Top() {
    const std::vector<std::string> nums = {"a", "b", "f", "id"};
    std::vector<std::string> list;
    for (const Both& item : Columns(nums, {}, 1 + Pick(3))) list.push_back(item.ours);
    const std::string where = Pick(2) ? " WHERE " + Condition(nums, {"s"}) : "";
    const std::string order = OrderAll(list.size());
    const int n = static_cast<int>(Pick(6));
    const int m = 1 + static_cast<int>(Pick(5));
    const bool distinct = Pick(3) == 0;
    Query q;
    q.ordered = true;
    const std::string d = distinct ? "DISTINCT " : "";
    std::string items;
    for (size_t i = 0; i < list.size(); ++i) items += (i ? ", " : "") + list[i];
    if (Pick(2) == 0) {
      q.ours = "SELECT " + d + "TOP " + std::to_string(n) + " " + items + " FROM t1" + where + order;
      q.theirs = "SELECT " + d + items + " FROM t1" + where + order + " LIMIT " + std::to_string(n);
    } else {
      q.ours = "SELECT " + d + "TOP " + std::to_string(n) + ", " + std::to_string(m) + " " + items + " FROM t1" +
               where + order;
      q.theirs = "SELECT " + d + items + " FROM t1" + where + order + " LIMIT " + std::to_string(n) +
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
      create += (c ? ", " : "") + table.columns[c] + " " + table.types[c];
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
                << (row[c] == "~" ? "NULL" : IsText(table.types[c]) ? "'" + row[c] + "'" : row[c]);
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
  uint32_t data_seed = 20261213;
  if (const char* env = std::getenv("ZET_SELECT_DIFF_DATA")) data_seed = static_cast<uint32_t>(std::atoi(env));
  std::mt19937 data(data_seed);
  // t1's ids run from 1 to 14, t2's from 6 to 16; t1's texts are 20
  // characters wide, t2's 8.
  Fill(MakeTable(data, "t1", {"id", "a", "b", "s", "f"}, {"INTEGER", "INTEGER", "INTEGER", "VARCHAR(20)", "FLOAT"},
                 14, 1));
  Fill(MakeTable(data, "t2", {"id", "k", "c", "t"}, {"INTEGER", "INTEGER", "INTEGER", "VARCHAR(8)"}, 11, 6));

  int count = 2000;
  if (const char* env = std::getenv("ZET_SELECT_DIFF_COUNT")) count = std::max(1, std::atoi(env));
  uint32_t seed = 7;
  if (const char* env = std::getenv("ZET_SELECT_DIFF_SEED")) seed = static_cast<uint32_t>(std::atoi(env));
  QueryGenerator generator(seed);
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
