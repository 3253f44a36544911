// The rows of every kind of join, walked over two sorted inputs, against
// the same joins answered by SQLite (Python's sqlite3 module) on the same
// rows: keys with NULLs, duplicates, integers on one side and floats on the
// other, text with umlauts, an extra condition, and joins without key.
//
// Differences of the dialects, applied to both sides: none for these
// joins; the rows are compared as multisets (a join's row order is not
// compared).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include "engine/sql/relational/zor_join_walk.h"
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

  // Keys: kind 0 integers (left) against floats (right), kind 1 text.
  Value Key(int kind, bool left) {
    auto value = std::make_shared<TZORVariant>(kind == 1 ? bftVarchar : (left ? bftSignedInt32 : bftDouble));
    if (Chance(20)) return value;
    if (kind == 1) {
      static const char* const words[] = {"a", "b", "\xE4", "B", "\xE4\xDF"};  // Windows-1252 umlauts
      value->SetAsAnsiString(words[Int(0, 4)]);
    } else if (left) {
      value->SetAsInteger(Int(0, 4));
    } else {
      value->SetAsDouble(Int(0, 4) + (Chance(80) ? 0.0 : 0.5));
    }
    return value;
  }
  std::vector<Row> Rows(int first_id, int count, int kind, int pairs, bool left) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row row{first_id + i, {}, std::make_shared<TZORVariant>(bftSignedInt32)};
      for (int p = 0; p < pairs; ++p) row.key.push_back(Key(p == 0 ? kind : 0, left));
      if (!Chance(15)) row.v->SetAsInteger(Int(0, 5));
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST(JoinWalk, AgreesWithSQLite) {
  Generator gen(20261212);
  struct Query {
    std::string sqlite;
    std::vector<std::string> rows;  // the walk's
  };
  std::ostringstream script;
  std::vector<Query> queries;
  int case_no = 0;
  const char* const joins[] = {"CROSS JOIN", "JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"};
  int rounds = 60;  // ZET_JOIN_WALK_ROUNDS for a longer run
  if (const char* text = std::getenv("ZET_JOIN_WALK_ROUNDS")) rounds = std::max(1, std::atoi(text));
  for (int round = 0; round < rounds; ++round) {
    const int kind = gen.Int(0, 1);
    const int pairs = gen.Int(0, 2);
    const bool with_condition = gen.Chance(40);
    std::vector<Row> lrows = gen.Rows(1, gen.Int(0, 9), kind, pairs, true);
    std::vector<Row> rrows = gen.Rows(101, gen.Int(0, 9), kind, pairs, false);
    const std::string l = "L" + std::to_string(round), r = "R" + std::to_string(round);
    for (const auto& [name, rows] : {std::pair{l, &lrows}, std::pair{r, &rrows}}) {
      script << "SQL CREATE TABLE " << name << " (ID INTEGER, K0, K1, V INTEGER)\n";
      for (const Row& row : *rows)
        script << "SQL INSERT INTO " << name << " VALUES (" << row.id << ", "
               << (row.key.size() > 0 ? Sql(*row.key[0]) : "NULL") << ", "
               << (row.key.size() > 1 ? Sql(*row.key[1]) : "NULL") << ", " << Sql(*row.v) << ")\n";
    }
    for (TZORJoinType type : {ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter}) {
      if (type == ajtCross && (pairs > 0 || with_condition)) continue;
      VectorInput left(lrows), right(rrows);
      auto condition = [&] {
        const TZORVariant &a = *left.Current().v, &b = *right.Current().v;
        return !a.IsNull() && !b.IsNull() && a.AsInteger() < b.AsInteger();
      };
      TZORJoinWalk walk(type, left, right, pairs, with_condition ? std::function<bool()>(condition) : nullptr);
      Query q;
      std::string on;
      for (int p = 0; p < pairs; ++p)
        on += std::string(on.empty() ? "" : " AND ") + l + ".K" + std::to_string(p) + " = " + r + ".K" +
              std::to_string(p);
      if (with_condition) on += std::string(on.empty() ? "" : " AND ") + l + ".V < " + r + ".V";
      if (on.empty() && type != ajtCross) on = "1 = 1";
      q.sqlite = "SELECT " + l + ".ID, " + r + ".ID FROM " + l + " " + joins[type] + " " + r +
                 (type == ajtCross ? "" : " ON " + on);
      int guard = 0;
      for (walk.First(); !walk.Eof() && ++guard < 10000; walk.Next())
        q.rows.push_back((walk.LeftNull() ? std::string("~") : std::to_string(left.Current().id)) + "\t" +
                         (walk.RightNull() ? std::string("~") : std::to_string(right.Current().id)));
      ASSERT_LT(guard, 10000) << "the walk does not end: " << q.sqlite;
      script << "QUERY " << q.sqlite << "\n";
      queries.push_back(std::move(q));
      ++case_no;
    }
  }
  sqltest::ExpectRowsOfSQLite(script.str(), queries);
  EXPECT_GT(case_no, 200);
}

}  // namespace
}  // namespace zor
