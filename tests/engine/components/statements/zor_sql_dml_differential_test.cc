// Random scripts of INSERT, UPDATE and DELETE, run here and in SQLite (the
// committed oracle script, Python's sqlite3): after every statement both
// tables must hold the same rows and RowsAffected must equal SQLite's
// changes(). The scripts use NULLs, an index on the column that UPDATE
// changes and searches by, subqueries (correlated and not, over set
// operations and joins) in WHERE, SET and INSERT ... SELECT, correlated
// subqueries of an INSERT ... SELECT over a table joined to itself behind
// an alias, and texts copied from a column 20 characters wide into one 8
// wide (and their LENGTH).
//
// The dialects differ where the scripts never go:
//   - a comparison with a NULL operand is FALSE here and NULL in SQLite:
//     the same in WHERE, AND and OR, but not under NOT, so no condition is
//     negated;
//   - an empty text is NULL here: texts are never empty;
//   - "column = NULL" reads as IS NULL here: NULL is never compared;
//   - INTEGER is 32 bits here: values stay small;
//   - UPPER and LOWER change umlauts here, not in SQLite: no case mapping;
//   - LENGTH of NULL is 0 here, NULL in SQLite: only texts that are there
//     are measured.
// Rows are compared as sorted lists (neither side promises an order).
//
// 500 scripts by default; ZET_DML_DIFF_SCRIPTS sets the count,
// ZET_DML_DIFF_SEED the first seed.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/support/test_util.h"

namespace sqltest {
namespace {

constexpr int kStatementsPerScript = 12;

class ScriptMaker {
 public:
  explicit ScriptMaker(uint32_t seed) : rng_(seed) {}

  std::string Statement() {
    switch (Pick(10)) {
      case 0:
      case 1: {
        std::string sql = "INSERT INTO a VALUES ";
        const int rows = 1 + Pick(3);
        for (int r = 0; r < rows; ++r)
          sql += (r ? ", " : "") + ("(" + Int(20) + ", " + IntOrNull(10) + ", " + TextOrNull() + ")");
        return sql;
      }
      case 2:
        return "INSERT INTO a (v, id) VALUES (" + IntOrNull(10) + ", " + Int(20) + ")";
      case 3:
        switch (Pick(5)) {
          case 0:
            return "INSERT INTO a SELECT k + 20, w, 'b' FROM b WHERE " + BCondition();
          case 1:
            return "INSERT INTO a SELECT k + 40, w, u FROM b WHERE " + BCondition();
          case 2:
            return "INSERT INTO a SELECT k + 40, LENGTH(u), u FROM b WHERE u IS NOT NULL AND " + BCondition();
          case 3:
            // The subquery's outer column is the alias's side of the join.
            return "INSERT INTO a SELECT b.k + 60, c.w, c.u FROM b JOIN b AS c ON b.w = c.k "
                   "WHERE EXISTS (SELECT * FROM a WHERE a.id = c.k AND a.v " + Of({"<", ">=", "="}) + " " +
                   Int(10) + ")";
          default:
            return "INSERT INTO b VALUES (" + Int(20) + ", " + IntOrNull(10) + ", " + TextOrNull() + "), (" + Int(20) +
                   ", " + IntOrNull(10) + ", " + TextOrNull() + ")";
        }
      case 4:
        return "UPDATE a SET v = v + " + Int(3) + " WHERE " + ACondition();
      case 5:
        return "UPDATE a SET s = " + TextOrNull() + ", v = id - v WHERE " + ACondition();
      case 6:
        switch (Pick(3)) {
          case 0:
            return "UPDATE a SET v = (SELECT MAX(w) FROM b WHERE b.k = a.id) WHERE " + ACondition();
          case 1:
            return "UPDATE a SET s = (SELECT MAX(u) FROM b WHERE b.k = a.id) WHERE " + ACondition();
          default:
            return "UPDATE a SET v = (SELECT COUNT(*) FROM b WHERE w > " + Int(10) + ") WHERE " + ACondition();
        }
      case 7:
        return "UPDATE a SET v = v + 1 WHERE v >= " + Int(10);  // walks the index on v
      case 8:
        return "DELETE FROM a WHERE " + ACondition();
      default:
        return Pick(2) ? "DELETE FROM b WHERE " + BCondition() : "UPDATE b SET w = w * 2 WHERE " + BCondition();
    }
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Of(std::initializer_list<const char*> list) { return *(list.begin() + Pick(static_cast<int>(list.size()))); }
  std::string Int(int n) { return std::to_string(Pick(n)); }
  std::string IntOrNull(int n) { return Pick(5) == 0 ? "NULL" : Int(n); }
  std::string TextOrNull() { return Pick(4) == 0 ? "NULL" : Text(); }
  std::string Text() {
    static const char* const kTexts[] = {"'x'", "'y'", "'z\xFC'"};
    return kTexts[Pick(3)];
  }
  std::string ACondition() {
    std::string c = AAtom();
    if (Pick(3) == 0) c += (Pick(2) ? " AND " : " OR ") + AAtom();
    return c;
  }
  std::string AAtom() {
    switch (Pick(13)) {
      case 0: return "v > " + Int(10);
      case 1: return "v <= " + Int(10);
      case 2: return "v = " + Int(10);
      case 3: return "v IS NULL";
      case 4: return "s IS NOT NULL";
      case 5: return "id BETWEEN " + Int(10) + " AND " + std::to_string(5 + Pick(15));
      case 6: return "s = " + Text();
      case 7: return "v IN (1, 3, " + Int(10) + ")";
      case 8: return "id IN (SELECT k FROM b WHERE w > " + Int(10) + ")";
      case 9: return "EXISTS (SELECT * FROM b WHERE b.k = a.id AND b.w IS NOT NULL)";
      case 10: return "id IN (SELECT k FROM b WHERE w > " + Int(10) + " UNION SELECT id + 1 FROM a WHERE v < " + Int(10) + ")";
      case 11: return "EXISTS (SELECT * FROM b JOIN b AS c ON b.k = c.k WHERE b.k = a.id AND c.w > " + Int(10) + ")";
      default: return "v < (SELECT MAX(w) FROM b)";
    }
  }
  std::string BCondition() {
    switch (Pick(4)) {
      case 0: return "w > " + Int(10);
      case 1: return "w IS NULL";
      case 2: return "k IN (SELECT id FROM a WHERE v < " + Int(10) + ")";
      default: return "k < " + Int(20);
    }
  }

  std::mt19937 rng_;
};

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

class DmlDifferentialTest : public SqlTest {
 protected:
  // The tables live in the process's MEMORY database, so that a script
  // costs no file flushes; the disk tables' paths are zor_sql_dml_test.cc's.
  void SetUp() override {
    SqlTest::SetUp();
    query_.in_memory = true;
    for (const char* table : {"a", "b"}) FailureOf([&] { Run(std::string("DROP TABLE ") + table); });
  }
  void TearDown() override {
    for (const char* table : {"a", "b"}) FailureOf([&] { Run(std::string("DROP TABLE ") + table); });
    SqlTest::TearDown();
  }

  std::vector<std::string> Contents(const char* table_name) {
    std::vector<std::string> rows = TableLines("MEMORY", table_name, "	");
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(DmlDifferentialTest, TablesAndRowCountsAgreeWithSQLite) {
  const int scripts = EnvInt("ZET_DML_DIFF_SCRIPTS", 500);
  const int first_seed = EnvInt("ZET_DML_DIFF_SEED", 1);
  const char* const setup[] = {"CREATE TABLE a (id INTEGER, v INTEGER, s VARCHAR(8))", "CREATE INDEX av ON a (v)",
                               "CREATE TABLE b (k INTEGER, w INTEGER, u VARCHAR(20))"};
  std::vector<std::vector<std::string>> statements;
  std::ostringstream oracle;
  for (const char* sql : setup) oracle << "SQL " << sql << "\n";
  for (int s = 0; s < scripts; ++s) {
    ScriptMaker maker(static_cast<uint32_t>(first_seed + s));
    std::vector<std::string>& script = statements.emplace_back();
    oracle << "SQL DELETE FROM a\nSQL DELETE FROM b\n";
    for (int i = 0; i < kStatementsPerScript; ++i) {
      script.push_back(maker.Statement());
      oracle << "SQL " << script.back() << "\nQUERY SELECT changes()\nQUERY SELECT * FROM a\nQUERY SELECT * FROM b\n";
    }
  }
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/sqlite_oracle.py"}, oracle.str());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  const auto next_answer = [&] {
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line) && line != "END";) rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  for (const char* sql : setup) Run(sql);
  for (int s = 0; s < scripts; ++s) {
    Run("DELETE FROM a; DELETE FROM b");
    for (const std::string& sql : statements[static_cast<size_t>(s)]) {
      SCOPED_TRACE("seed " + std::to_string(first_seed + s) + ": " + sql);
      const std::vector<std::string> changes = next_answer();
      const std::vector<std::string> a = next_answer();
      const std::vector<std::string> b = next_answer();
      int64_t affected = -1;
      const Failure failure = FailureOf([&] { affected = Run(sql); });
      ASSERT_EQ(failure.code, 0) << failure.message;
      ASSERT_EQ(std::to_string(affected), changes.at(0));
      ASSERT_EQ(Contents("a"), a);
      ASSERT_EQ(Contents("b"), b);
    }
  }
}

}  // namespace
}  // namespace sqltest
