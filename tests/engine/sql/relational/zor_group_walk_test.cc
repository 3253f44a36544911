// Groups walked over a sorted input, with COUNT(*), COUNT, SUM, MIN and MAX
// accumulated through the walk's callbacks, against GROUP BY of SQLite
// (Python's sqlite3 module) on the same rows: NULL grouping values (one
// group), text with umlauts, one or two grouping columns, none (one group,
// also of no rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>

#include "engine/sql/relational/zor_group_walk.h"
#include "tests/engine/sql/relational/sorted_rows.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using sqltest::Row;
using sqltest::Sql;
using sqltest::VectorInput;

// Random rows go to SQLite as INSERT statements and to the walk as in-memory inputs, and both must
// give the same aggregates per group. Each round makes one table and one query; the walk calls
// start and take, which keep the current group's counters in captured locals, and the First, Next
// and Eof loop turns them into one line per group. NULL prints as "~" on this side. Script and
// rows are gathered over all rounds and compared in one call at the end, so queries must stay in
// the order of the QUERY lines.
std::string Text(const TZORVariant& v) {
  if (v.IsNull()) return "~";
  return v.IsStringDataType() ? v.AsAnsiString() : std::to_string(v.AsInt64());
}

TEST(GroupWalk, AgreesWithSQLite) {
  std::mt19937_64 random(4121);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
  struct Query {
    std::string sqlite;
    std::vector<std::string> rows;
  };
  std::vector<Query> queries;
  std::ostringstream script;
  int rounds = 60;  // ZET_GROUP_WALK_ROUNDS for a longer run
  if (const char* text = std::getenv("ZET_GROUP_WALK_ROUNDS")) rounds = std::max(1, std::atoi(text));
  for (int round = 0; round < rounds; ++round) {
    const std::string t = "T" + std::to_string(round);
    script << "SQL CREATE TABLE " << t << " (G1, G2, V)\n";
    const int groups = pick(3);
    std::vector<Row> rows;
    for (int i = pick(12); i > 0; --i) {
      auto g1 = std::make_shared<TZORVariant>(bftSignedInt32);
      if (pick(5) != 0) g1->SetAsInteger(pick(3));
      auto g2 = std::make_shared<TZORVariant>(bftVarchar);
      static const char* const words[] = {"a", "\xE4", "A"};
      if (pick(5) != 0) g2->SetAsAnsiString(words[pick(3)]);
      auto v = std::make_shared<TZORVariant>(bftSignedInt32);
      if (pick(6) != 0) v->SetAsInteger(pick(9) - 4);
      script << "SQL INSERT INTO " << t << " VALUES (" << Sql(*g1) << ", " << Sql(*g2) << ", " << Sql(*v) << ")\n";
      Row row{i, {}, v};
      if (groups > 0) row.key.push_back(g1);
      if (groups > 1) row.key.push_back(g2);
      if (groups == 0) row.key = {g1, g2};  // read back for the output only
      rows.push_back(std::move(row));
    }
    // Two inputs over the same rows, each with a position of its own, both handed to the walk;
    // keys and aggregates are read from input, not from ahead.
    VectorInput input(rows), ahead(rows);
    int64_t count_all = 0, count = 0, sum = 0;
    std::optional<int32_t> low, high;
    auto start = [&] {
      count_all = count = sum = 0;
      low.reset();
      high.reset();
    };
    // A row counts for COUNT(*) before the NULL test, the other aggregates skip it: V of 3, NULL,
    // -1 gives 3, 2, 2, -1 and 3.
    auto take = [&] {
      ++count_all;
      const TZORVariant& v = *input.Current().v;
      if (v.IsNull()) return;
      ++count;
      sum += v.AsInteger();
      low = std::min(low.value_or(v.AsInteger()), v.AsInteger());
      high = std::max(high.value_or(v.AsInteger()), v.AsInteger());
    };
    TZORGroupWalk walk(input, ahead, groups, start, take);
    const std::string group_list = groups == 0 ? "" : groups == 1 ? "G1" : "G1, G2";
    Query q;
    q.sqlite = "SELECT " + (groups == 0 ? std::string() : group_list + ", ") +
               "COUNT(*), COUNT(V), SUM(V), MIN(V), MAX(V) FROM " + t + (groups ? " GROUP BY " + group_list : "");
    // A round has at most 11 rows, so reaching 100 steps means the walk does not end.
    int guard = 0;
    for (walk.First(); !walk.Eof() && ++guard < 100; walk.Next()) {
      std::string line;
      for (int g = 0; g < groups; ++g) line += Text(*input.Current().key[static_cast<size_t>(g)]) + "\t";
      auto opt = [](const std::optional<int32_t>& x) { return x ? std::to_string(*x) : std::string("~"); };
      // SUM over no values is NULL, which count tells and the sum cannot: 4 and -4 add up to 0 and
      // must print 0, not "~".
      line += std::to_string(count_all) + "\t" + std::to_string(count) + "\t" + (count ? std::to_string(sum) : "~") +
              "\t" + opt(low) + "\t" + opt(high);
      q.rows.push_back(line);
    }
    ASSERT_LT(guard, 100) << q.sqlite;
    script << "QUERY " << q.sqlite << "\n";
    queries.push_back(std::move(q));
  }
  sqltest::ExpectRowsOfSQLite(script.str(), queries);
}

}  // namespace
}  // namespace zor
