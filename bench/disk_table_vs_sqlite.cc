// bench-libs: zorengine zortestdoubles sqlite3
// The disk engine beside SQLite on the same work, in the same program run:
// N records of an integer key and a 50-byte text with one index on the key,
// inserted in transactions of 1,000 records and all in one transaction,
// 20,000 point look-ups by key, and a full scan that reads both columns.
//
// The engine runs single-user through its table data and the storage tests'
// cursor (as the engine's cursor will drive it); every commit flushes the
// file. Reads copy each column into a buffer of the caller, as the data set
// takes its fields (the cursor's GetFieldData; SQLite's column values). SQLite has a table of the same shape and an index on the key
// (not the row id), synchronous=FULL and its default rollback journal.
// Files live in $TMPDIR (default /tmp).
//
// N is 100,000 in an optimised build; a build with sanitizers (the CTest
// smoke run) uses 5,000.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/values/zor_variant.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/storage/disk/disk_cursor_double.h"

// The storage tests' cursor over disk tables is a test source, not a
// library of its own.
#include "tests/engine/storage/disk/disk_cursor_double.cc"

namespace {

using namespace zor;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRecords = 5000;
#else
constexpr int kRecords = 100000;
#endif
constexpr int kBatch = 1000;
constexpr int kLookups = 20000;

std::string TextOf(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "Zettelon %09d abcdefghijklmnopqrstuvwxyz0123456", i);
  return std::string(text, 50);
}

// The keys in a shuffled order, the same for both engines.
std::vector<int> Keys() {
  std::vector<int> keys(kRecords);
  for (int i = 0; i < kRecords; ++i) keys[static_cast<size_t>(i)] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

// The text of each key, made before any timing starts.
std::vector<std::string> Texts(const std::vector<int>& keys) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (int key : keys) texts.push_back(TextOf(key));
  return texts;
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zor_vs_sqlite_XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name.data();
}

// --- The engine ---------------------------------------------------------------------

class EngineTable {
 public:
  explicit EngineTable(const std::string& dir) {
    EngineInit();
    data_ = std::make_unique<TZORDiskDatabaseData>();
    data_->DatabaseName = dir + "/bench.zdb";
    data_->PageSize = 4096;
    data_->PageCountInExtent = 8;
    data_->MaxSessionCount = 8;
    data_->CreateDatabase();
    session_ = std::make_unique<TZORDiskSessionDouble>(data_.get());
    data_->ConnectSession(*session_);
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    TZORFieldDef& id = fields.AddCreated();
    id.Name = "ID";
    id.SetFieldDefDataType(aftInteger, 0);
    TZORFieldDef& text = fields.AddCreated();
    text.Name = "TEXT";
    text.SetFieldDefDataType(aftString, 50);
    TZORIndexDef& index = indexes.AddCreated();
    index.Name = "BY_ID";
    index.SetColumnCount(1);
    index.GetIndexColumn(0).FieldName = "ID";
    index.GetIndexColumn(0).MaxIndexedSize = 20;  // the component layer's default
    {
      TZORDiskCursorDouble creator(data_.get(), "T", session_.get(), false);
      creator.CreateTable(fields, indexes, TZORConstraintDefs());
    }
    data_->FreeTableData(data_->TableDataList().back().get());
    cursor_ = std::make_unique<TZORDiskCursorDouble>(data_.get(), "T", session_.get());
  }
  ~EngineTable() {
    cursor_.reset();
    data_->DisconnectSession(*session_);
  }

  // As the data set posts: the columns set in the edit buffer in their
  // exchange form, then the cursor's post.
  void Insert(const std::vector<int>& keys, const std::vector<std::string>& texts, int per_transaction) {
    uint8_t* edit = cursor_->EditBuffer();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % static_cast<size_t>(per_transaction) == 0) session_->StartTransaction();
      cursor_->InternalInitRecord(edit, true);
      const int32_t id = keys[i];
      cursor_->SetFieldData(0, &id, edit);
      cursor_->SetFieldData(1, texts[i].c_str(), edit);
      cursor_->InternalPost(true);
      if (cursor_->ErrorCode != TZORCursorError::Ok) throw std::runtime_error("insert failed");
      if ((i + 1) % static_cast<size_t>(per_transaction) == 0 || i + 1 == keys.size()) session_->Commit(true);
    }
  }

  int64_t Lookups(const std::vector<int>& keys) {
    cursor_->UseIndex("BY_ID");
    int64_t sum = 0;
    TZORVariant key;
    for (int i = 0; i < kLookups; ++i) {
      cursor_->InternalInitKeyBuffer(cursor_->KeyBuffer);
      key.SetAsInteger(keys[static_cast<size_t>(i) % keys.size()]);
      cursor_->SetFieldValue(key, 0, true, cursor_->KeyBuffer);
      cursor_->KeyFieldCount = 1;
      if (!cursor_->FindKey(scEqual) || cursor_->GetRecordBuffer(grmCurrent) != grrOK)
        throw std::runtime_error("key not found");
      char text[64];
      if (cursor_->GetFieldData(1, text, cursor_->CurrentRecordBuffer)) sum += static_cast<int64_t>(strnlen(text, 51));
    }
    return sum;
  }

  int64_t Scan() {
    cursor_->UseIndex("");
    cursor_->InternalFirst();
    int64_t sum = 0;
    int32_t id = 0;
    char text[64];
    while (cursor_->GetRecordBuffer(grmNext) == grrOK) {
      cursor_->GetFieldData(0, &id, cursor_->CurrentRecordBuffer);
      cursor_->GetFieldData(1, text, cursor_->CurrentRecordBuffer);
      sum += id + static_cast<int64_t>(strnlen(text, 51));
    }
    return sum;
  }

 private:
  std::unique_ptr<TZORDiskDatabaseData> data_;
  std::unique_ptr<TZORDiskSessionDouble> session_;
  std::unique_ptr<TZORDiskCursorDouble> cursor_;
};

// --- SQLite ------------------------------------------------------------------------

class SqliteTable {
 public:
  explicit SqliteTable(const std::string& dir) {
    if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE t(id INTEGER NOT NULL, text TEXT NOT NULL)");
    Exec("CREATE INDEX by_id ON t(id)");
  }
  ~SqliteTable() { sqlite3_close(db_); }

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  void Insert(const std::vector<int>& keys, const std::vector<std::string>& texts, int per_transaction) {
    sqlite3_stmt* stmt = Prepare("INSERT INTO t(id, text) VALUES(?, ?)");
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % static_cast<size_t>(per_transaction) == 0) Exec("BEGIN");
      sqlite3_bind_int(stmt, 1, keys[i]);
      sqlite3_bind_text(stmt, 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_reset(stmt);
      if ((i + 1) % static_cast<size_t>(per_transaction) == 0 || i + 1 == keys.size()) Exec("COMMIT");
    }
    sqlite3_finalize(stmt);
  }

  int64_t Lookups(const std::vector<int>& keys) {
    sqlite3_stmt* stmt = Prepare("SELECT text FROM t WHERE id = ?");
    int64_t sum = 0;
    for (int i = 0; i < kLookups; ++i) {
      sqlite3_bind_int(stmt, 1, keys[static_cast<size_t>(i) % keys.size()]);
      if (sqlite3_step(stmt) != SQLITE_ROW) throw std::runtime_error("key not found");
      char text[64];
      const int bytes = sqlite3_column_bytes(stmt, 0);
      std::memcpy(text, sqlite3_column_text(stmt, 0), static_cast<size_t>(std::min(bytes, 51)));
      sum += bytes + text[0];
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return sum;
  }

  int64_t Scan() {
    sqlite3_stmt* stmt = Prepare("SELECT id, text FROM t");
    int64_t sum = 0;
    char text[64];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int(stmt, 0);
      const unsigned char* value = sqlite3_column_text(stmt, 1);
      const int bytes = sqlite3_column_bytes(stmt, 1);
      std::memcpy(text, value, static_cast<size_t>(std::min(bytes, 51)));
      sum += bytes + text[0];
    }
    sqlite3_finalize(stmt);
    return sum;
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    return stmt;
  }
  sqlite3* db_ = nullptr;
};

// --- Benchmarks ---------------------------------------------------------------------

template <class Table>
void BM_Insert(benchmark::State& state, int per_transaction) {
  const std::vector<int> keys = Keys();
  const std::vector<std::string> texts = Texts(keys);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = TempDir();
    {
      auto table = std::make_unique<Table>(dir);
      state.ResumeTiming();
      table->Insert(keys, texts, per_transaction);
      state.PauseTiming();
    }
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// One filled table per engine for the reads, removed with its folder when
// the program ends.
template <class Table>
struct FilledTable {
  FilledTable() : dir(TempDir()), table(std::make_unique<Table>(dir)) {
    const std::vector<int> keys = Keys();
    table->Insert(keys, Texts(keys), kRecords);
  }
  ~FilledTable() {
    table.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<Table> table;
};

template <class Table>
Table& Filled() {
  static FilledTable<Table> filled;
  return *filled.table;
}

template <class Table>
void BM_Lookups(benchmark::State& state) {
  Table& table = Filled<Table>();
  const std::vector<int> keys = Keys();
  for (auto _ : state) benchmark::DoNotOptimize(table.Lookups(keys));
  state.SetItemsProcessed(state.iterations() * kLookups);
}

template <class Table>
void BM_Scan(benchmark::State& state) {
  Table& table = Filled<Table>();
  for (auto _ : state) benchmark::DoNotOptimize(table.Scan());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Engine_InsertBatched(benchmark::State& s) { BM_Insert<EngineTable>(s, kBatch); }
void BM_Sqlite_InsertBatched(benchmark::State& s) { BM_Insert<SqliteTable>(s, kBatch); }
void BM_Engine_InsertOneTransaction(benchmark::State& s) { BM_Insert<EngineTable>(s, kRecords); }
void BM_Sqlite_InsertOneTransaction(benchmark::State& s) { BM_Insert<SqliteTable>(s, kRecords); }
void BM_Engine_PointLookups(benchmark::State& s) { BM_Lookups<EngineTable>(s); }
void BM_Sqlite_PointLookups(benchmark::State& s) { BM_Lookups<SqliteTable>(s); }
void BM_Engine_FullScan(benchmark::State& s) { BM_Scan<EngineTable>(s); }
void BM_Sqlite_FullScan(benchmark::State& s) { BM_Scan<SqliteTable>(s); }

BENCHMARK(BM_Engine_InsertBatched)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite_InsertBatched)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Engine_InsertOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite_InsertOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Engine_PointLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_PointLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FullScan)->Unit(benchmark::kMillisecond);

}  // namespace
