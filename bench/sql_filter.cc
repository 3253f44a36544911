// bench-libs: zorengine sqlite3
// Filter conditions evaluated per record, beside SQLite on the same rows.
//
// One table of rows (ID, I1, I2 integers, F1 a double, S1 a VARCHAR(12) of
// lower-case letters; about one value in twenty NULL) is held twice: as the
// engine's record buffers, over which a parsed filter is bound to each
// record and evaluated as a cursor's filter does it, and as an in-memory
// SQLite table, over which "SELECT count(*) ... WHERE" runs the same
// condition. Both sides must count the same matches, or the benchmark
// stops with an error. The counter ns_per_row is the time of one pass
// divided by the rows.
//
// 1,000,000 rows; the smoke run in CTest (ZET_BENCH_SMOKE set) takes 2,000.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/values/zor_variant.h"
#include "engine/sql/expressions/zor_record_source.h"
#include "engine/sql/expressions/zor_sql_expression.h"

namespace {

using namespace zor;

// The same condition as each side writes it; the texts differ only where the SQL dialects do, as
// with SUBSTRING and substr.
struct Filter {
  const char* engine;
  const char* sqlite;
};

// ZET_FILTER_BENCH refers to these by position, so a new filter belongs at the end, or the numbers
// below must change with it.
const Filter kFilters[] = {
    {"S1 LIKE '%abc%'", "S1 LIKE '%abc%'"},
    {"I1 * 3 + I2 > 100", "I1 * 3 + I2 > 100"},
    {"I1 * 3 + I2 > 100 AND F1 / 2 < 200.5", "I1 * 3 + I2 > 100 AND F1 / 2 < 200.5"},
    {"UPPER(S1) = 'ABCDE' OR SUBSTRING(S1 FROM 2 FOR 3) = 'bcd'", "UPPER(S1) = 'ABCDE' OR substr(S1, 2, 3) = 'bcd'"},
    {"CASE WHEN I1 > 0 THEN I2 ELSE -I2 END BETWEEN 10 AND 500",
     "CASE WHEN I1 > 0 THEN I2 ELSE -I2 END BETWEEN 10 AND 500"},
    {"I1 IN (1,2,3,4,5,6,7,8,9,10) OR S1 IS NULL", "I1 IN (1,2,3,4,5,6,7,8,9,10) OR S1 IS NULL"},
};

struct Row {
  int64_t id;
  // The flags leave out id, so flag k belongs to column k + 1. A flagged column still has a value
  // in its field, which both sides must ignore.
  bool null[4];  // I1, I2, F1, S1
  int32_t i1, i2;
  double f1;
  std::string s1;
};

// The engine's side: the rows as record buffers laid out by the columns'
// definitions.
class Records : public TZORRecordSource {
 public:
  // Works in two steps: the definitions fix the record layout, then each row goes through five
  // variants into its slot of data_.
  explicit Records(const std::vector<Row>& rows) {
    // This order is also that of values below and of the null bits, so ID is 0 and S1 is 4.
    const std::pair<const char*, TZORAdvancedFieldType> columns[] = {
        {"ID", aftInteger}, {"I1", aftInteger}, {"I2", aftInteger}, {"F1", aftDouble}, {"S1", aftString}};
    for (const auto& [name, type] : columns) {
      TZORFieldDef& def = defs_.AddCreated();
      def.Name = name;
      def.SetFieldDefDataType(type, type == aftString ? 12 : 0);
    }
    defs_.RecalcFieldOffsets();
    size_ = defs_.GetMemoryRecordBufferSize();
    // Zero-filling leaves all null bits clear, so only NULL columns need a write to theirs.
    data_.assign(rows.size() * static_cast<size_t>(size_), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      uint8_t* record = Record(r);
      // Made anew for each row: a variant that is not set stays NULL, and none keeps the value of
      // the row before.
      TZORVariant values[5];
      values[0].SetAsInteger(static_cast<int32_t>(rows[r].id));
      if (!rows[r].null[0]) values[1].SetAsInteger(rows[r].i1);
      if (!rows[r].null[1]) values[2].SetAsInteger(rows[r].i2);
      if (!rows[r].null[2]) values[3].SetAsDouble(rows[r].f1);
      if (!rows[r].null[3]) values[4].SetAsAnsiString(rows[r].s1);
      for (int32_t i = 0; i < 5; ++i) {
        const TZORFieldDef* def = defs_.GetDef(i);
        if (values[i].IsNull()) {
          // The null bits sit at the front of the record; the bytes of a NULL column itself stay
          // zero.
          SetBitInBuffer(true, i, record);
        } else {
          values[i].CopyDataToAddress(record + def->MemoryOffset(), def->MemoryDataSize());
        }
      }
    }
  }

  // Records lie one after another, so record r starts at r * size_; r must be below Count().
  uint8_t* Record(size_t r) { return data_.data() + r * static_cast<size_t>(size_); }
  size_t Count() const { return data_.size() / static_cast<size_t>(size_); }

  const TZORFieldDefs& FieldDefs() const override { return defs_; }
  const TZORFieldDefs* VisibleFieldDefs() const override { return nullptr; }
  // Returns the first record, not a moving position: EnginePass hands each record to the filter
  // itself.
  uint8_t* CurrentRecordBuffer() const override { return const_cast<uint8_t*>(data_.data()); }
  int32_t RecordBufferSize() const override { return size_; }
  // None of the five columns is a BLOB, so there is nothing to read.
  std::string ReadBlob(uint8_t*, int32_t) override { return {}; }

 private:
  TZORFieldDefs defs_;
  int32_t size_ = 0;
  std::vector<uint8_t> data_;
};

// SQLite's side: the same rows in an in-memory table.
class SqliteTable {
 public:
  explicit SqliteTable(const std::vector<Row>& rows) {
    sqlite3_open(":memory:", &db_);
    Exec("CREATE TABLE T (ID INTEGER, I1 INTEGER, I2 INTEGER, F1 REAL, S1 TEXT)");
    // One transaction holds all inserts; otherwise SQLite would run each as its own.
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO T VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Row& row : rows) {
      sqlite3_bind_int64(insert, 1, row.id);
      // SQLite counts parameters from 1 and ID takes the first, so flag 0 goes with parameter 2.
      // NULL is bound explicitly because sqlite3_reset keeps the earlier bindings.
      if (row.null[0]) sqlite3_bind_null(insert, 2); else sqlite3_bind_int(insert, 2, row.i1);
      if (row.null[1]) sqlite3_bind_null(insert, 3); else sqlite3_bind_int(insert, 3, row.i2);
      if (row.null[2]) sqlite3_bind_null(insert, 4); else sqlite3_bind_double(insert, 4, row.f1);
      if (row.null[3]) sqlite3_bind_null(insert, 5);
      else sqlite3_bind_text(insert, 5, row.s1.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  ~SqliteTable() { sqlite3_close(db_); }

  // A prepared count(*) of the rows the condition holds for.
  sqlite3_stmt* Prepare(const char* condition) {
    // The result is null if SQLite rejects the text; otherwise the caller owns the statement and
    // finalizes it.
    const std::string sql = std::string("SELECT count(*) FROM T WHERE ") + condition;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    return statement;
  }
  static int64_t Count(sqlite3_stmt* statement) {
    // count(*) gives exactly one row, so one step is enough. The value must be read before the
    // reset, which readies the statement for the next pass.
    sqlite3_step(statement);
    const int64_t n = sqlite3_column_int64(statement, 0);
    sqlite3_reset(statement);
    return n;
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3* db_ = nullptr;
};

struct Data {
  Data() {
    const size_t count = std::getenv("ZET_BENCH_SMOKE") != nullptr ? 2000 : 1000000;
    // The fixed seed gives the same rows in each run, so results can be compared between runs.
    std::mt19937_64 random(20260618);
    // Both ends are included: between(-20, 20) takes a remainder of 0 to 40 and adds it to -20.
    auto between = [&](int low, int high) {
      return low + static_cast<int>(random() % static_cast<uint64_t>(high - low + 1));
    };
    std::vector<Row> rows(count);
    for (size_t r = 0; r < count; ++r) {
      Row& row = rows[r];
      row.id = static_cast<int64_t>(r) + 1;
      for (bool& null : row.null) null = between(1, 20) == 1;
      row.i1 = between(-20, 20);
      row.i2 = between(-600, 600);
      row.f1 = between(0, 999999) / 1000.0;
      const int length = between(3, 8);
      // Only a to e occur, so short patterns such as abc turn up often, and lower case keeps
      // SQLite's LIKE, which ignores ASCII case, from matching more. At most 8 letters fit the 12
      // of the column.
      for (int i = 0; i < length; ++i) row.s1 += static_cast<char>('a' + between(0, 4));
    }
    records = std::make_unique<Records>(rows);
    sqlite = std::make_unique<SqliteTable>(rows);
  }
  std::unique_ptr<Records> records;
  std::unique_ptr<SqliteTable> sqlite;
};

// Built on the first call and then shared by all benchmarks; both callers fetch it before their
// timed loop.
Data& Shared() {
  static Data data;
  return data;
}

// One pass of the engine's filter over every record: matches.
int64_t EnginePass(TZORSQLExpression& filter, Records& records) {
  int64_t matches = 0;
  const size_t n = records.Count();
  for (size_t r = 0; r < n; ++r) {
    // The filter is evaluated on the record bound here, so binding comes first for each record.
    filter.AssignCursorBuffer(records.Record(r), false);
    if (filter.GetResult()) ++matches;
  }
  return matches;
}

void BM_EngineFilter(benchmark::State& state, int index) {
  Data& data = Shared();
  const Filter& f = kFilters[index];
  TZORSQLExpression filter;
  // Parsing happens once and, like SQLite's count that serves as the expected result, stays
  // outside the timed loop.
  filter.ParseForFilter(data.records.get(), f.engine, false, false);
  sqlite3_stmt* statement = data.sqlite->Prepare(f.sqlite);
  const int64_t expected = SqliteTable::Count(statement);
  sqlite3_finalize(statement);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = EnginePass(filter, *data.records);
    benchmark::DoNotOptimize(matches);
  }
  if (matches != expected) {
    state.SkipWithError(("engine counts " + std::to_string(matches) + ", SQLite " + std::to_string(expected)).c_str());
    return;
  }
  state.SetLabel(f.engine);
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["rows"] = static_cast<double>(data.records->Count());
  // The rate is rows times passes per second, and kInvert turns it into seconds per row: 1,000,000
  // rows in 50 ms are 20,000,000 rows per second, or 50 ns per row.
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(data.records->Count()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_SqliteCount(benchmark::State& state, int index) {
  Data& data = Shared();
  const Filter& f = kFilters[index];
  sqlite3_stmt* statement = data.sqlite->Prepare(f.sqlite);
  if (statement == nullptr) {
    state.SkipWithError("SQLite cannot prepare the condition");
    return;
  }
  int64_t matches = 0;
  for (auto _ : state) {
    matches = SqliteTable::Count(statement);
    benchmark::DoNotOptimize(matches);
  }
  sqlite3_finalize(statement);
  state.SetLabel(f.sqlite);
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["rows"] = static_cast<double>(data.records->Count());
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(data.records->Count()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Registers both sides under one name with the same kFilters position. The last line has no
// semicolon because each use supplies it.
#define ZET_FILTER_BENCH(name, index)                                          \
  BENCHMARK_CAPTURE(BM_EngineFilter, name, index)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_SqliteCount, name, index)->Unit(benchmark::kMillisecond)

ZET_FILTER_BENCH(like, 0);
ZET_FILTER_BENCH(arithmetic, 1);
ZET_FILTER_BENCH(arithmetic_and_division, 2);
ZET_FILTER_BENCH(upper_or_substring, 3);
ZET_FILTER_BENCH(case_between, 4);
ZET_FILTER_BENCH(in_list_or_is_null, 5);

}  // namespace
