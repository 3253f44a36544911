// bench-libs: zorengine
// Queries nested in one another, "x IN (SELECT x FROM t WHERE x IN (...))"
// at 50, 100, 200 and 400 levels, opened through the query component:
// parsed, built and run. The time should double with the depth, since each
// level is parsed and built about once. The statement's nesting bound
// (kMaxStatementNesting, three levels to a nested query) allows about 500
// such levels; a deeper statement ends in an error at once. (SQLite's
// parser refuses this text past about twenty levels, so it has no side
// here.)
//
// Beside them, the long flat statement: "WHERE x = 1 AND x = 1 ..." of
// 1,000, 10,000 and 100,000 parts, whose time should grow as the parts do,
// since the WHERE is split over the operators in one pass over its parts.
// (SQLite refuses an expression deeper than 1,000, so this has no side
// there either.)
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/bench_engine_database.h"
#include "engine/components/zor_query.h"

namespace {

using namespace zor;

std::string NestedIn(int levels) {
  std::string sql = "SELECT x FROM t WHERE x IN ";
  for (int i = 0; i < levels; ++i) sql += "(SELECT x FROM t WHERE x IN ";
  sql += "(SELECT x FROM t)";
  sql += std::string(static_cast<size_t>(levels), ')');
  return sql;
}

// A table t (x) of three rows.
class Data {
 public:
  Data() {
    TZORQuery maker;
    maker.SetDatabaseName("Bench");
    maker.SetSQL("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    maker.ExecSQL();
  }

 private:
  BenchEngineDatabase engine_;
};

Data& TheData() {
  static Data data;
  return data;
}

void BM_NestedIn_Engine(benchmark::State& state) {
  TheData();
  const std::string sql = NestedIn(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TZORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL(sql);
    query.Open();
    if (query.RecordCount() != 3) throw std::runtime_error("three rows expected");
    query.Close();
  }
}
BENCHMARK(BM_NestedIn_Engine)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_AndedParts_Engine(benchmark::State& state) {
  TheData();
  std::string sql = "SELECT x FROM t WHERE x = 1";
  for (int64_t i = 1; i < state.range(0); ++i) sql += " AND x = 1";
  for (auto _ : state) {
    TZORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL(sql);
    query.Open();
    if (query.RecordCount() != 1) throw std::runtime_error("one row expected");
    query.Close();
  }
}
BENCHMARK(BM_AndedParts_Engine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
