// bench-libs: zorengine sqlite3
// SELECT through the query component next to SQLite's C API, on the same
// data with the same indexes, in one run:
//  - a point look-up by primary key (a new query for each key);
//  - a range scan of 1% of the rows by the key;
//  - GROUP BY over all rows into 1,000 groups;
//  - a join of two tables on an indexed key.
// Big has N rows (id primary key, g = id mod 1000, v); the joined tables
// have M rows each and every key meets one partner. N is 1,000,000 and M
// 100,000; ZET_BENCH_SMOKE (the CTest run) shrinks them to 5,000 and 2,000.
// Each engine query builds its result in a TEMP table and reads it, as a
// data set does; SQLite steps a prepared statement. Files live in /tmp.
//
// GroupBy1000_Ratio runs the GROUP BY on both sides in turns and reports
// the engine's CPU time over SQLite's: "ratio" of the medians of the rounds
// after the first, "first_ratio" of the first round, which (as this
// benchmark runs first) is the first query of the process: memory a
// process touches for the first time costs a page fault per page, which
// the engine's later queries spare.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_engine_database.h"
#include "bench/bench_sqlite.h"
#include "engine//components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/field.h"

namespace {

using namespace zor;

bool Smoke() { return std::getenv("ZET_BENCH_SMOKE") != nullptr; }
int32_t BigRows() { return Smoke() ? 5000 : 1000000; }
int32_t JoinRows() { return Smoke() ? 2000 : 100000; }

int32_t ValueOf(int32_t id) { return (id * 7919) % 100003; }

// Both databases, filled once for all benchmarks.
class Data {
 public:
  Data() {
    CheckSqlite(sqlite3_open((engine_.folder() + "/bench.sqlite").c_str(), &sqlite_), sqlite_);
    Fill("Big", BigRows(), true);
    Fill("A", JoinRows(), false);
    Fill("B", JoinRows(), false);
  }
  ~Data() {
    sqlite3_close(sqlite_);
  }

  sqlite3* Sqlite() { return sqlite_; }

 private:
  void Fill(const std::string& name, int32_t rows, bool grouped) {
    {
      TZORTable maker;
      maker.SetDatabaseName("Bench");
      maker.SetTableName(name);
      maker.FieldDefs().Add("id", zetdb::ftInteger, 0, true);
      maker.FieldDefs().Add("g", zetdb::ftInteger);
      maker.FieldDefs().Add("v", zetdb::ftInteger);
      maker.IndexDefs().Add("PK", "id", zetdb::ixPrimary | zetdb::ixUnique);
      maker.CreateTable();
    }
    TZORTable table;
    table.SetDatabaseName("Bench");
    table.SetTableName(name);
    table.Open();
    CheckSqlite(sqlite3_exec(sqlite_,
                       ("CREATE TABLE " + name + " (id INTEGER NOT NULL, g INTEGER, v INTEGER); CREATE UNIQUE INDEX " +
                        name + "_pk ON " + name + " (id)")
                           .c_str(),
                       nullptr, nullptr, nullptr),
          sqlite_);
    sqlite3_stmt* insert = nullptr;
    CheckSqlite(sqlite3_prepare_v2(sqlite_, ("INSERT INTO " + name + " VALUES (?, ?, ?)").c_str(), -1, &insert, nullptr),
          sqlite_);
    CheckSqlite(sqlite3_exec(sqlite_, "BEGIN", nullptr, nullptr, nullptr), sqlite_);
    // The same keys in a shuffled order on both sides.
    std::vector<int32_t> ids(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) ids[static_cast<size_t>(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
    for (size_t first = 0; first < ids.size(); first += 10000) {
      engine_.database().StartTransaction();
      for (size_t i = first; i < ids.size() && i < first + 10000; ++i) {
        const int32_t id = ids[i];
        const int32_t g = grouped ? id % 1000 : 0;
        table.Append();
        table.Fields()[0]->SetAsInteger(id);
        table.Fields()[1]->SetAsInteger(g);
        table.Fields()[2]->SetAsInteger(ValueOf(id));
        table.Post();
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, g);
        sqlite3_bind_int(insert, 3, ValueOf(id));
        CheckSqlite(sqlite3_step(insert), sqlite_);
        sqlite3_reset(insert);
      }
      engine_.database().Commit(false);
    }
    CheckSqlite(sqlite3_exec(sqlite_, "COMMIT", nullptr, nullptr, nullptr), sqlite_);
    sqlite3_finalize(insert);
    table.Close();
  }

  BenchEngineDatabase engine_;
  sqlite3* sqlite_ = nullptr;
};

Data& TheData() {
  static Data data;
  return data;
}

// Runs a query through the query component and sums every value it shows.
int64_t EngineSum(const std::string& sql) {
  TZORQuery query;
  query.SetDatabaseName("Bench");
  query.SetSQL(sql);
  query.Open();
  int64_t sum = 0;
  for (query.First(); !query.Eof(); query.Next())
    for (int i = 0; i < query.Fields().Count(); ++i) sum += static_cast<int64_t>(query.Fields()[i]->AsFloat());
  query.Close();
  return sum;
}

int64_t SqliteSum(sqlite3_stmt* stmt) {
  int64_t sum = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) sum += sqlite3_column_int64(stmt, i);
  CheckSqlite(rc, TheData().Sqlite());
  sqlite3_reset(stmt);
  return sum;
}

sqlite3_stmt* Prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  CheckSqlite(sqlite3_prepare_v2(TheData().Sqlite(), sql.c_str(), -1, &stmt, nullptr), TheData().Sqlite());
  return stmt;
}

const char kGroupBy[] = "SELECT g, COUNT(*), SUM(v) FROM Big GROUP BY g";
const char kJoin[] = "SELECT COUNT(*), SUM(A.v + B.v) FROM A JOIN B ON A.id = B.id";

std::string RangeSql(int32_t from) {
  return "SELECT id, v FROM Big WHERE id >= " + std::to_string(from) + " AND id < " +
         std::to_string(from + BigRows() / 100);
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_GroupBy1000_Ratio(benchmark::State& state) {
  TheData();
  sqlite3_stmt* stmt = Prepare(kGroupBy);
  const int rounds = Smoke() ? 2 : 6;
  for (auto _ : state) {
    std::vector<double> engine, sqlite;
    for (int round = 0; round < rounds; ++round) {
      const double start = CpuSeconds();
      const int64_t engine_sum = EngineSum(kGroupBy);
      const double middle = CpuSeconds();
      const int64_t sqlite_sum = SqliteSum(stmt);
      const double end = CpuSeconds();
      if (engine_sum != sqlite_sum) state.SkipWithError("the two results differ");
      engine.push_back(middle - start);
      sqlite.push_back(end - middle);
    }
    state.counters["first_engine_s"] = engine[0];
    state.counters["first_sqlite_s"] = sqlite[0];
    state.counters["first_ratio"] = engine[0] / sqlite[0];
    const std::vector<double> later_engine(engine.begin() + 1, engine.end());
    const std::vector<double> later_sqlite(sqlite.begin() + 1, sqlite.end());
    state.counters["engine_s"] = Median(later_engine);
    state.counters["sqlite_s"] = Median(later_sqlite);
    state.counters["ratio"] = Median(later_engine) / Median(later_sqlite);
  }
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_GroupBy1000_Ratio)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PointLookup_Engine(benchmark::State& state) {
  TheData();
  std::mt19937 rng(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(EngineSum("SELECT v FROM Big WHERE id = " + std::to_string(1 + rng() % BigRows())));
}
BENCHMARK(BM_PointLookup_Engine)->Unit(benchmark::kMicrosecond);

void BM_PointLookup_SQLite(benchmark::State& state) {
  TheData();
  sqlite3_stmt* stmt = Prepare("SELECT v FROM Big WHERE id = ?");
  std::mt19937 rng(1);
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, static_cast<int>(1 + rng() % BigRows()));
    benchmark::DoNotOptimize(SqliteSum(stmt));
  }
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_PointLookup_SQLite)->Unit(benchmark::kMicrosecond);

void BM_RangeScan1Percent_Engine(benchmark::State& state) {
  TheData();
  std::mt19937 rng(2);
  for (auto _ : state) benchmark::DoNotOptimize(EngineSum(RangeSql(1 + static_cast<int32_t>(rng() % (BigRows() - BigRows() / 100)))));
}
BENCHMARK(BM_RangeScan1Percent_Engine)->Unit(benchmark::kMillisecond);

void BM_RangeScan1Percent_SQLite(benchmark::State& state) {
  TheData();
  sqlite3_stmt* stmt = Prepare("SELECT id, v FROM Big WHERE id >= ? AND id < ?");
  std::mt19937 rng(2);
  for (auto _ : state) {
    const int from = 1 + static_cast<int>(rng() % (BigRows() - BigRows() / 100));
    sqlite3_bind_int(stmt, 1, from);
    sqlite3_bind_int(stmt, 2, from + BigRows() / 100);
    benchmark::DoNotOptimize(SqliteSum(stmt));
  }
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_RangeScan1Percent_SQLite)->Unit(benchmark::kMillisecond);

void BM_GroupBy1000_Engine(benchmark::State& state) {
  TheData();
  for (auto _ : state) benchmark::DoNotOptimize(EngineSum(kGroupBy));
}
BENCHMARK(BM_GroupBy1000_Engine)->Unit(benchmark::kMillisecond);

void BM_GroupBy1000_SQLite(benchmark::State& state) {
  TheData();
  sqlite3_stmt* stmt = Prepare(kGroupBy);
  for (auto _ : state) benchmark::DoNotOptimize(SqliteSum(stmt));
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_GroupBy1000_SQLite)->Unit(benchmark::kMillisecond);

void BM_IndexedJoin_Engine(benchmark::State& state) {
  TheData();
  for (auto _ : state) benchmark::DoNotOptimize(EngineSum(kJoin));
}
BENCHMARK(BM_IndexedJoin_Engine)->Unit(benchmark::kMillisecond);

void BM_IndexedJoin_SQLite(benchmark::State& state) {
  TheData();
  sqlite3_stmt* stmt = Prepare(kJoin);
  for (auto _ : state) benchmark::DoNotOptimize(SqliteSum(stmt));
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_IndexedJoin_SQLite)->Unit(benchmark::kMillisecond);

}  // namespace
