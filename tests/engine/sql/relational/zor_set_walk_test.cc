// UNION [ALL], INTERSECT and EXCEPT walked over two sorted inputs, against
// SQLite (Python's sqlite3 module) on the same rows: NULLs (equal to each
// other in a set operation), duplicates on both sides, integers on the left
// against floats on the right, text with umlauts.
//
// SQLite has no INTERSECT ALL or EXCEPT ALL: the walk's rows with
// duplicates are held against the left rows with (or without) an equal
// right row, written with EXISTS and IS; without ALL against SQLite's own
// operation, the walk's rows made distinct as the set operation's result
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "engine/sql/relational/zor_set_walk.h"
#include "tests/engine/sql/relational/sorted_rows.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using sqltest::Row;
using sqltest::Sql;
using sqltest::Value;
using sqltest::VectorInput;

class Generator : public sqltest::Dice {
 public:
  using Dice::Dice;
  std::vector<Row> Rows(int first_id, int count, bool left) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row row{first_id + i, {}, nullptr};
      auto a = std::make_shared<TZORVariant>(left ? bftSignedInt32 : bftDouble);
      if (!Chance(20)) {
        if (left) a->SetAsInteger(Int(0, 3));
        else a->SetAsDouble(Int(0, 3) + (Chance(85) ? 0.0 : 0.5));
      }
      auto b = std::make_shared<TZORVariant>(bftVarchar);
      static const char* const words[] = {"a", "\xE4", "A"};
      if (!Chance(20)) b->SetAsAnsiString(words[Int(0, 2)]);
      row.key = {a, b};
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST(SetWalk, AgreesWithSQLite) {
  Generator gen(4105);
  struct Query {
    std::string sqlite;
    bool distinct;
    std::vector<std::string> rows;
  };
  std::vector<Query> queries;
  std::ostringstream script;
  int rounds = 80;  // ZET_SET_WALK_ROUNDS for a longer run
  if (const char* text = std::getenv("ZET_SET_WALK_ROUNDS")) rounds = std::max(1, std::atoi(text));
  for (int round = 0; round < rounds; ++round) {
    const std::vector<Row> lrows = gen.Rows(1, gen.Int(0, 8), true);
    const std::vector<Row> rrows = gen.Rows(101, gen.Int(0, 8), false);
    const std::string l = "L" + std::to_string(round), r = "R" + std::to_string(round);
    for (const auto& [name, rows] : {std::pair{l, &lrows}, std::pair{r, &rrows}}) {
      script << "SQL CREATE TABLE " << name << " (A, B)\n";
      for (const Row& row : *rows)
        script << "SQL INSERT INTO " << name << " VALUES (" << Sql(*row.key[0]) << ", " << Sql(*row.key[1]) << ")\n";
    }
    const std::string match = "EXISTS (SELECT 1 FROM " + r + " WHERE " + r + ".A IS " + l + ".A AND " + r + ".B IS " +
                              l + ".B)";
    struct Op {
      TZORUnionType type;
      bool all;
      std::string sqlite;
    } ops[] = {
        {autUnion, true, "SELECT A, B FROM " + l + " UNION ALL SELECT A, B FROM " + r},
        {autUnion, false, "SELECT A, B FROM " + l + " UNION SELECT A, B FROM " + r},
        {autIntersect, true, "SELECT A, B FROM " + l + " WHERE " + match},
        {autIntersect, false, "SELECT A, B FROM " + l + " INTERSECT SELECT A, B FROM " + r},
        {autExcept, true, "SELECT A, B FROM " + l + " WHERE NOT " + match},
        {autExcept, false, "SELECT A, B FROM " + l + " EXCEPT SELECT A, B FROM " + r},
    };
    for (const Op& op : ops) {
      VectorInput left(lrows), right(rrows);
      TZORSetWalk walk(op.type, op.all, left, right, 2);
      Query q{op.sqlite, !op.all, {}};
      int guard = 0;
      for (walk.First(); !walk.Eof() && ++guard < 1000; walk.Next()) {
        const Row& row = walk.ShowLeft() ? left.Current() : right.Current();
        std::string a = Sql(*row.key[0]), b = row.key[1]->IsNull() ? "~" : row.key[1]->AsAnsiString();
        if (a == "NULL") a = "~";
        q.rows.push_back(a + "\t" + b);
      }
      ASSERT_LT(guard, 1000) << "the walk does not end: " << op.sqlite;
      script << "QUERY " << op.sqlite << "\n";
      queries.push_back(std::move(q));
    }
  }
  // A DISTINCT operation's rows once each, as SQLite gives them.
  for (Query& q : queries)
    if (q.distinct) {
      std::sort(q.rows.begin(), q.rows.end());
      q.rows.erase(std::unique(q.rows.begin(), q.rows.end()), q.rows.end());
    }
  sqltest::ExpectRowsOfSQLite(script.str(), queries);
}

}  // namespace
}  // namespace zor
