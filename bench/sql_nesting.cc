// bench-libs: zorengine
// Queries nested in one another, "x IN (SELECT x FROM t WHERE x IN (...))"
// at 50, 100, 200 and 400 levels, opened through the query component:
// parsed, built and run. The time should double with the depth, since each
// level is parsed and built about once. The statement's nesting bound
// (kMaxStatementNesting, three levels to a nested query) allows about 500
// such levels; a deeper statement ends in an error at once. (SQLite's
// parser refuses this text past about twenty levels, so it has no side
// here.)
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

}  // namespace
