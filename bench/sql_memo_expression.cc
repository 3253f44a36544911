// bench-libs: zorengine sqlite3
// Text expressions over a MEMO column of short values beside SQLite, in one
// run: N rows (id, m) whose MEMO holds 1 KB of text each, read whole by
//  - `m || 'x'`,
//  - `UPPER(m)`,
//  - `m || 'x'` with ORDER BY (the rows sorted with their texts),
//  - `m` alone, the column as stored, for the cost of reading a MEMO.
// The engine opens each query through its query component and reads every
// row's text as a data set does; SQLite steps a prepared statement and
// reads each text. Each benchmark runs both sides in turns and reports the
// CPU seconds of each, "open_s", the part of the engine's that opening the
// query takes (the rows and their texts made), and "ratio", the engine's
// over SQLite's (medians of the rounds after the first). N is 10,000;
// ZET_BENCH_SMOKE (the CTest run) shrinks it to 200. Files live in $TMPDIR
// (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_engine_database.h"
#include "bench/bench_sqlite.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"

namespace {

using namespace zor;

bool Smoke() { return std::getenv("ZET_BENCH_SMOKE") != nullptr; }
int32_t Rows() { return Smoke() ? 200 : 10000; }

// Row id's text: 1,024 letters that differ from row to row.
std::string TextOf(int32_t id) {
  std::string text(1024, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (id * 7 + i * 13) % 26);
  return text;
}

// Both databases, filled once for all benchmarks.
class Data {
 public:
  Data() {
    CheckSqlite(sqlite3_open((engine_.folder() + "/bench.sqlite").c_str(), &sqlite_), sqlite_);
    {
      TZORTable maker;
      maker.SetDatabaseName("Bench");
      maker.SetTableName("T");
      maker.FieldDefs().Add("id", zetdb::ftInteger, 0, true);
      maker.FieldDefs().Add("m", zetdb::ftMemo);
      maker.CreateTable();
    }
    CheckSqlite(sqlite3_exec(sqlite_, "CREATE TABLE T (id INTEGER NOT NULL, m TEXT)", nullptr, nullptr, nullptr), sqlite_);
    sqlite3_stmt* insert = nullptr;
    CheckSqlite(sqlite3_prepare_v2(sqlite_, "INSERT INTO T VALUES (?, ?)", -1, &insert, nullptr), sqlite_);
    CheckSqlite(sqlite3_exec(sqlite_, "BEGIN", nullptr, nullptr, nullptr), sqlite_);
    TZORTable table;
    table.SetDatabaseName("Bench");
    table.SetTableName("T");
    table.Open();
    engine_.database().StartTransaction();
    for (int32_t id = 1; id <= Rows(); ++id) {
      const std::string text = TextOf(id);
      table.Append();
      table.Fields()[0]->SetAsInteger(id);
      table.Fields()[1]->SetAsString(text);
      table.Post();
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      CheckSqlite(sqlite3_step(insert), sqlite_);
      sqlite3_reset(insert);
    }
    engine_.database().Commit(false);
    table.Close();
    CheckSqlite(sqlite3_exec(sqlite_, "COMMIT", nullptr, nullptr, nullptr), sqlite_);
    sqlite3_finalize(insert);
  }
  ~Data() { sqlite3_close(sqlite_); }

  sqlite3* Sqlite() { return sqlite_; }

 private:
  BenchEngineDatabase engine_;
  sqlite3* sqlite_ = nullptr;
};

Data& TheData() {
  static Data data;
  return data;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The characters of every text the query shows (its last column); `open`
// gets the CPU seconds of opening the query (running it to its result).
int64_t EngineLength(const std::string& sql, double& open) {
  TZORQuery query;
  query.SetDatabaseName("Bench");
  query.SetSQL(sql);
  const double start = CpuSeconds();
  query.Open();
  open = CpuSeconds() - start;
  int64_t length = 0;
  const int last = query.Fields().Count() - 1;
  for (query.First(); !query.Eof(); query.Next())
    length += static_cast<int64_t>(query.Fields()[last]->AsString().size());
  query.Close();
  return length;
}

int64_t SqliteLength(sqlite3_stmt* stmt) {
  int64_t length = 0;
  int rc;
  const int last = sqlite3_column_count(stmt) - 1;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    sqlite3_column_text(stmt, last);
    length += sqlite3_column_bytes(stmt, last);
  }
  CheckSqlite(rc, TheData().Sqlite());
  sqlite3_reset(stmt);
  return length;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both sides of `sql` in turns; the counters of the file's comment.
void RunBeside(benchmark::State& state, const std::string& sql) {
  sqlite3* db = TheData().Sqlite();
  sqlite3_stmt* stmt = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
  const int rounds = Smoke() ? 2 : 6;
  for (auto _ : state) {
    std::vector<double> engine, opens, sqlite;
    for (int round = 0; round < rounds; ++round) {
      double open = 0;
      const double start = CpuSeconds();
      const int64_t engine_length = EngineLength(sql, open);
      const double middle = CpuSeconds();
      const int64_t sqlite_length = SqliteLength(stmt);
      const double end = CpuSeconds();
      if (engine_length != sqlite_length) state.SkipWithError("the two results differ");
      engine.push_back(middle - start);
      opens.push_back(open);
      sqlite.push_back(end - middle);
    }
    const std::vector<double> later_engine(engine.begin() + 1, engine.end());
    const std::vector<double> later_opens(opens.begin() + 1, opens.end());
    const std::vector<double> later_sqlite(sqlite.begin() + 1, sqlite.end());
    state.counters["engine_s"] = Median(later_engine);
    state.counters["open_s"] = Median(later_opens);
    state.counters["sqlite_s"] = Median(later_sqlite);
    state.counters["ratio"] = Median(later_engine) / Median(later_sqlite);
  }
  sqlite3_finalize(stmt);
}

void BM_Concat(benchmark::State& state) { RunBeside(state, "SELECT m || 'x' FROM T"); }
BENCHMARK(BM_Concat)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Upper(benchmark::State& state) { RunBeside(state, "SELECT UPPER(m) FROM T"); }
BENCHMARK(BM_Upper)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConcatOrderBy(benchmark::State& state) {
  RunBeside(state, "SELECT id, m || 'x' FROM T ORDER BY id DESC");
}
BENCHMARK(BM_ConcatOrderBy)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoAlone(benchmark::State& state) { RunBeside(state, "SELECT m FROM T"); }
BENCHMARK(BM_MemoAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
