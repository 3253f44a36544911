// bench-libs: zorengine sqlite3
// INSERT and UPDATE statements beside SQLite, in one program run: N
// single-row INSERTs (an integer key, an integer value and a 30-byte text,
// one index on the key) all in one transaction and in transactions of
// 1,000, and one UPDATE of a tenth of the rows chosen by a range of the
// indexed key.
//
// SQLite runs one prepared statement whose parameters are bound per row
// (how SQLite is used at its best). The engine runs its INSERTs two ways
// through its query component: Prepared, as a program writes repeated
// inserts (one query prepared once, with parameters set and ExecSQL per
// row), and Text, a new query with the values written into the SQL text
// for every row (each statement parsed as it comes). The UPDATE is one
// statement on either side. SQLite has synchronous=FULL and its default
// rollback journal; every commit of the engine flushes the file. Files live
// in $TMPDIR (default /tmp).
//
// N is 100,000; the CTest smoke run (ZET_BENCH_SMOKE) uses 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_engine_database.h"
#include "engine//components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/params.h"

namespace {

using namespace zor;

int RecordCount() { return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 100 : 100000; }
constexpr int kBatch = 1000;

std::string TextOf(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "Zettelon %09d abcdefghijk", i);
  return text;
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zor_dml_XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name.data();
}

class EngineSide {
 public:
  EngineSide() {
    Exec("CREATE TABLE t (id INTEGER, v INTEGER, s VARCHAR(30))");
    Exec("CREATE INDEX t_id ON t (id)");
  }

  void Exec(const std::string& sql) {
    TZORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL(sql);
    query.ExecSQL();
  }
  void Insert(int count, int per_transaction) {
    TZORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL("INSERT INTO t VALUES (:id, :v, :s)");
    query.Prepare();
    zetdb::TParam& id = query.ParamByName("id");
    zetdb::TParam& v = query.ParamByName("v");
    zetdb::TParam& s = query.ParamByName("s");
    for (int i = 0; i < count; ++i) {
      if (i % per_transaction == 0) engine_.database().StartTransaction();
      id.SetAsInteger(i);
      v.SetAsInteger(i % 97);
      s.SetAsString(TextOf(i));
      query.ExecSQL();
      if ((i + 1) % per_transaction == 0 || i + 1 == count) engine_.database().Commit(true);
    }
  }
  void InsertText(int count, int per_transaction) {
    for (int i = 0; i < count; ++i) {
      if (i % per_transaction == 0) engine_.database().StartTransaction();
      Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 97) + ", '" + TextOf(i) + "')");
      if ((i + 1) % per_transaction == 0 || i + 1 == count) engine_.database().Commit(true);
    }
  }
  int64_t UpdateTenth(int count) {
    TZORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL("UPDATE t SET v = v + 1 WHERE id < " + std::to_string(count / 10));
    query.ExecSQL();
    return query.RowsAffected();
  }

 private:
  BenchEngineDatabase engine_;
};

class SqliteSide {
 public:
  SqliteSide() : dir_(TempDir()) {
    if (sqlite3_open((dir_ + "/bench.sqlite").c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE t (id INTEGER, v INTEGER, s TEXT)");
    Exec("CREATE INDEX t_id ON t (id)");
  }
  ~SqliteSide() {
    sqlite3_close(db_);
    std::filesystem::remove_all(dir_);
  }

  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  void Insert(int count, int per_transaction) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?)", -1, &stmt, nullptr);
    for (int i = 0; i < count; ++i) {
      if (i % per_transaction == 0) Exec("BEGIN");
      const std::string text = TextOf(i);
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_int(stmt, 2, i % 97);
      sqlite3_bind_text(stmt, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_reset(stmt);
      if ((i + 1) % per_transaction == 0 || i + 1 == count) Exec("COMMIT");
    }
    sqlite3_finalize(stmt);
  }
  int64_t UpdateTenth(int count) {
    Exec("UPDATE t SET v = v + 1 WHERE id < " + std::to_string(count / 10));
    return sqlite3_changes(db_);
  }

 private:
  std::string dir_;
  sqlite3* db_ = nullptr;
};

template <class Side, void (Side::*insert)(int, int) = &Side::Insert>
void BM_Insert(benchmark::State& state, int per_transaction) {
  const int count = RecordCount();
  for (auto _ : state) {
    state.PauseTiming();
    auto side = std::make_unique<Side>();
    state.ResumeTiming();
    (side.get()->*insert)(count, per_transaction);
    state.PauseTiming();
    side.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

template <class Side>
void BM_UpdateTenth(benchmark::State& state) {
  const int count = RecordCount();
  for (auto _ : state) {
    state.PauseTiming();
    auto side = std::make_unique<Side>();
    side->Insert(count, count);
    state.ResumeTiming();
    const int64_t changed = side->UpdateTenth(count);
    if (changed != count / 10) state.SkipWithError("UPDATE changed a wrong number of rows");
    state.PauseTiming();
    side.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (count / 10));
}

void BM_Engine_InsertOneTransaction_Prepared(benchmark::State& s) { BM_Insert<EngineSide>(s, RecordCount()); }
void BM_Engine_InsertOneTransaction_Text(benchmark::State& s) {
  BM_Insert<EngineSide, &EngineSide::InsertText>(s, RecordCount());
}
void BM_Sqlite_InsertOneTransaction(benchmark::State& s) { BM_Insert<SqliteSide>(s, RecordCount()); }
void BM_Engine_InsertBatched_Prepared(benchmark::State& s) { BM_Insert<EngineSide>(s, kBatch); }
void BM_Engine_InsertBatched_Text(benchmark::State& s) { BM_Insert<EngineSide, &EngineSide::InsertText>(s, kBatch); }
void BM_Sqlite_InsertBatched(benchmark::State& s) { BM_Insert<SqliteSide>(s, kBatch); }
void BM_Engine_UpdateTenthByIndex(benchmark::State& s) { BM_UpdateTenth<EngineSide>(s); }
void BM_Sqlite_UpdateTenthByIndex(benchmark::State& s) { BM_UpdateTenth<SqliteSide>(s); }

BENCHMARK(BM_Engine_InsertOneTransaction_Prepared)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Engine_InsertOneTransaction_Text)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sqlite_InsertOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Engine_InsertBatched_Prepared)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Engine_InsertBatched_Text)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sqlite_InsertBatched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Engine_UpdateTenthByIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sqlite_UpdateTenthByIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
