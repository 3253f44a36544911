// bench-libs: zorengine
// What a save costs at its commit: a table shaped like the program's
// receipts (20,000 records of about 560 bytes, about 2,900 data pages of
// 4 KB) and one transaction that changes the amount of 1 or of all 20,000
// records; the time is the commit's alone (Commit with the file flushed, as
// a save does), the changes before it are not counted. A commit writes every
// page it changed in place and keeps what the file held there, so that a
// commit that cannot write all of its pages puts the file back as it was.
//
// The file lives in $TMPDIR (default /tmp): run it once with TMPDIR on a
// disk and once on tmpfs (/dev/shm). ZET_BENCH_SMOKE shrinks the table for
// the CTest run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_engine_database.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"

namespace {

using namespace zor;

int32_t RecordCount() { return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 500 : 20000; }

// The receipts' table, filled with `count` records.
class ReceiptTable {
 public:
  explicit ReceiptTable(int32_t count) {
    {
      TZORTable maker;
      maker.SetDatabaseName("Bench");
      maker.SetTableName("Zettelon");
      maker.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
      maker.FieldDefs().Add("Datum", zetdb::ftDate, 0, true);
      maker.FieldDefs().Add("Name", zetdb::ftString, 255);
      maker.FieldDefs().Add("Bezeichnung", zetdb::ftString, 255);
      maker.FieldDefs().Add("Betrag", zetdb::ftCurrency, 0, true);
      maker.FieldDefs().Add("Mwst", zetdb::ftFloat);
      maker.FieldDefs().Add("BetrMwst", zetdb::ftCurrency);
      maker.FieldDefs().Add("Total", zetdb::ftCurrency);
      maker.IndexDefs().Add("Zettelon", "Datum;Nr", 0);
      maker.CreateTable();
    }
    table_.SetDatabaseName("Bench");
    table_.SetTableName("Zettelon");
    table_.Open();
    for (int32_t first = 1; first <= count; first += 1000) {
      engine_.database().StartTransaction();
      for (int32_t nr = first; nr < first + 1000 && nr <= count; ++nr) {
        table_.Append();
        table_.FieldByName("Nr")->SetAsInteger(nr);
        table_.FieldByName("Datum")->SetAsDateTime(zet::TDateTime(45352 + nr % 365));
        table_.FieldByName("Name")->SetAsString("Kunde " + std::to_string(nr));
        table_.FieldByName("Bezeichnung")->SetAsString("Miete Wohnung " + std::to_string(nr % 40));
        table_.FieldByName("Betrag")->SetAsFloat(100 + nr % 900);
        table_.FieldByName("Mwst")->SetAsFloat(8.1);
        table_.Post();
      }
      engine_.database().Commit(false);
    }
  }

  TZORDatabase& database() { return engine_.database(); }
  TZORTable& table() { return table_; }

 private:
  BenchEngineDatabase engine_;
  TZORTable table_;
};

// Changes the amount of the first `rows` records in one transaction and
// times the commit alone.
void BM_CommitChangedRecords(benchmark::State& state) {
  const int32_t rows = std::min<int32_t>(static_cast<int32_t>(state.range(0)), RecordCount());
  ReceiptTable receipts(RecordCount());
  TZORTable& table = receipts.table();
  zetdb::TField* betrag = table.FieldByName("Betrag");
  double amount = 1;
  for (auto _ : state) {
    receipts.database().StartTransaction();
    table.First();
    for (int32_t i = 0; i < rows; ++i, table.Next()) {
      table.Edit();
      betrag->SetAsFloat(amount + i);
      table.Post();
    }
    amount += 1;
    const auto start = std::chrono::steady_clock::now();
    receipts.database().Commit(true);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_CommitChangedRecords)->Arg(1)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
