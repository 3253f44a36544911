// bench-libs: zorengine
// The data-set layer's overhead: 100,000 records appended through the table
// component (Append / Post, batches of 1,000 in transactions) and scanned
// (First .. Eof reading every field), next to the same work through the
// local cursor alone. ZET_BENCH_SMOKE shrinks the count for the CTest run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_engine_database.h"
#include "engine//components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_table.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/field.h"

namespace {

using namespace zor;

// The smoke count of 2,000 still makes two batches of 1,000, so a short run also crosses a commit.
int32_t RecordCount() { return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 2000 : 100000; }

// A fresh database file with the table Zettelon (Nr integer primary key,
// Name string 30 indexed, Betrag float), made through the table component.
class Database {
 public:
  Database() {
    TZORTable maker;
    maker.SetDatabaseName("Bench");
    maker.SetTableName("Zettelon");
    maker.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
    maker.FieldDefs().Add("Name", zetdb::ftString, 30, true);
    maker.FieldDefs().Add("Betrag", zetdb::ftFloat);
    maker.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
    // The flags are 0, so names need not be unique; each append has this index to keep up beside
    // the primary key.
    maker.IndexDefs().Add("ByName", "Name", 0);
    maker.CreateTable();
  }
  TZORDatabase& database() { return engine_.database(); }

 private:
  BenchEngineDatabase engine_;
};

// Scatters the names so that they do not arrive in key order: 1 gives "Name 7919", 2 gives "Name
// 15838" and 13 gives 102947 % 100003, "Name 2944". The largest product, 100,000 * 7919, still
// fits an int32_t, and a name has at most 11 characters, well within the field's 30.
std::string NameOf(int32_t nr) { return "Name " + std::to_string((nr * 7919) % 100003); }

void BM_TableAppendAndScan(benchmark::State& state) {
  const int32_t count = RecordCount();
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs a new database, since Nr starts at 1 again and the primary key would
    // meet the old records.
    auto db = std::make_unique<Database>();
    TZORTable table;
    table.SetDatabaseName("Bench");
    table.SetTableName("Zettelon");
    table.Open();
    // The fields are looked up by name once, outside the timed part, so the loops measure setting
    // and reading values and not the search.
    zetdb::TField* nr = table.FieldByName("Nr");
    zetdb::TField* name = table.FieldByName("Name");
    zetdb::TField* betrag = table.FieldByName("Betrag");
    state.ResumeTiming();
    // Batches run 1 to 1000, 1001 to 2000 and so on; the test against count in the inner loop
    // would cut a last batch short if count were no multiple of 1,000.
    for (int32_t first = 1; first <= count; first += 1000) {
      db->database().StartTransaction();
      for (int32_t i = first; i < first + 1000 && i <= count; ++i) {
        table.Append();
        nr->SetAsInteger(i);
        name->SetAsString(NameOf(i));
        betrag->SetAsFloat(i * 1.25);
        table.Post();
      }
      db->database().Commit(false);
    }
    double sum = 0;
    // Every field goes into the sum, the name by its length, so that no read can be left out.
    for (table.First(); !table.Eof(); table.Next()) sum += nr->AsInteger() + betrag->AsFloat() + name->AsString().size();
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    // The table closes while its database still exists; both steps stay outside the measured time.
    table.Close();
    db.reset();
    state.ResumeTiming();
  }
  // A record counts once although it is both appended and scanned, so the rate covers the two
  // phases together.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TableAppendAndScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CursorAppendAndScan(benchmark::State& state) {
  const int32_t count = RecordCount();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<Database>();
    TZORBaseSession& session = *db->database().Handle();
    // The set-up order matters: session and table name before opening, the field definitions and
    // the record buffer before any value is set.
    auto cursor = std::make_unique<TZORLocalCursor>();
    cursor->Session = &session;
    cursor->TableName = "Zettelon";
    cursor->OpenTableByFieldDefs({}, {}, {});
    cursor->InternalInitFieldDefs();
    cursor->CurrentRecordBuffer = cursor->AllocateRecordBuffer();
    state.ResumeTiming();
    TZORVariant nr, name, betrag;
    for (int32_t first = 1; first <= count; first += 1000) {
      db->database().StartTransaction();
      for (int32_t i = first; i < first + 1000 && i <= count; ++i) {
        cursor->InternalInitRecord(cursor->CurrentRecordBuffer, true);
        nr.SetAsInteger(i);
        name.SetAsAnsiString(NameOf(i));
        betrag.SetAsDouble(i * 1.25);
        // Fields go by position here, 0 to 2, in the order in which Database defines them; a
        // change there must be followed here and in the scan.
        cursor->SetFieldValue(nr, 0, true);
        cursor->SetFieldValue(name, 1, true);
        cursor->SetFieldValue(betrag, 2, true);
        cursor->InternalPost(true);
        // A refusal shows in ErrorCode and marks the benchmark as failed; SkipWithError does not
        // leave the loops by itself.
        if (cursor->ErrorCode != TZORCursorError::Ok) state.SkipWithError("insert refused");
      }
      db->database().Commit(false);
    }
    double sum = 0;
    cursor->InternalFirst();
    // Any result other than grrOK ends the scan, not just the end of the table.
    while (cursor->GetRecordBuffer(grmNext) == grrOK) {
      cursor->GetFieldValue(nr, 0, true);
      cursor->GetFieldValue(name, 1, true);
      cursor->GetFieldValue(betrag, 2, true);
      sum += nr.AsInteger() + betrag.AsDouble() + name.AsAnsiString().size();
    }
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    // The cursor holds a plain pointer to the database's session, so it must go first.
    cursor.reset();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CursorAppendAndScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
