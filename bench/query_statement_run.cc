// bench-libs: zorengine
// What one statement run costs through the query component: opening and
// closing a SELECT over a small table (the result lands in a TEMP table,
// whose page and record managers size their caches from the free memory),
// and the free-memory figure itself, remembered for the process against a
// fresh reading of /proc and the control-group files.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_engine_database.h"
#include "engine//components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/zor_engine_init.h"
#include "platform/os/memory_status.h"

namespace {

using namespace zor;

// A fresh database file with an empty table Zettelon (Nr, Name).
class Database {
 public:
  Database() {
    TZORQuery maker;
    maker.SetDatabaseName("Bench");
    maker.SetSQL("CREATE TABLE Zettelon (Nr INTEGER, Name VARCHAR(30))");
    maker.ExecSQL();
  }

 private:
  BenchEngineDatabase engine_;
};

void BM_QueryOpenAndClose(benchmark::State& state) {
  Database db;
  TZORQuery query;
  query.SetDatabaseName("Bench");
  query.SetSQL("SELECT Nr, Name FROM Zettelon WHERE Nr > 5");
  for (auto _ : state) {
    query.Open();
    query.Close();
  }
}
BENCHMARK(BM_QueryOpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_FreeMemoryRemembered(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zet::FreePhysicalMemory());
}
BENCHMARK(BM_FreeMemoryRemembered)->Unit(benchmark::kMicrosecond);

void BM_FreeMemoryFreshReading(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zet::FreePhysicalMemory(zet::MemorySources{}));
}
BENCHMARK(BM_FreeMemoryFreshReading)->Unit(benchmark::kMicrosecond);

}  // namespace
