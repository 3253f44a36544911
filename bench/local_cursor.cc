// bench-libs: zorengine
// Inserts through a local cursor into a disk table with two indexes (an
// integer primary key and a text index): each insert committed on its own,
// and batches of 1,000 inserts committed in one transaction. Besides the
// rate (by the wall clock: commits wait for the disk), each run reports the
// file's fdatasync calls per commit.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/zor_engine_init.h"

namespace {

using namespace zor;

// A fresh database with the table Zettelon (Nr integer primary key, Name
// string 30 indexed, Betrag double) open through one cursor.
class Table {
 public:
  Table() {
    EngineInit();
    char folder[] = "/tmp/zor_bench_XXXXXX";
    dir_ = mkdtemp(folder);
    const std::string path = dir_ + "/bench.vt2";
    {
      TZORLocalSession creator;
      creator.DatabaseFileName = path;
      creator.MaxSessionCount = 16;
      creator.CreateDatabase();
    }
    session_ = std::make_unique<TZORLocalSession>();
    session_->DatabaseName = "Bench";
    session_->DatabaseFileName = path;
    session_->SetConnected(true);
    CreateTable();
    cursor_ = std::make_unique<TZORLocalCursor>();
    cursor_->Session = session_.get();
    cursor_->TableName = "Zettelon";
    cursor_->OpenTableByFieldDefs({}, {}, {});
    cursor_->InternalInitFieldDefs();
    cursor_->CurrentRecordBuffer = cursor_->AllocateRecordBuffer();
    auto* disk = dynamic_cast<TZORDiskDatabaseData*>(session_->DatabaseData());
    disk->DiskPageManager()->DatabaseFile().SetIoObserver([this](char operation, int64_t, int64_t) {
      if (operation == 'f') ++flushes_;
    });
  }
  ~Table() {
    cursor_.reset();
    session_.reset();
    FinishComponentsUnit();
    std::filesystem::remove_all(dir_);
  }

  bool Insert() {
    ++nr_;
    cursor_->InternalInitRecord(cursor_->CurrentRecordBuffer, true);
    TZORVariant nr, name, betrag;
    nr.SetAsInteger(nr_);
    // Names in an order other than the keys', as receipts' names are.
    name.SetAsAnsiString("Name " + std::to_string((nr_ * 7919) % 100003));
    betrag.SetAsDouble(nr_ * 1.25);
    cursor_->SetFieldValue(nr, 0, true);
    cursor_->SetFieldValue(name, 1, true);
    cursor_->SetFieldValue(betrag, 2, true);
    cursor_->InternalPost(true);
    return cursor_->ErrorCode == TZORCursorError::Ok;
  }
  TZORLocalSession& session() { return *session_; }
  int64_t flushes() const { return flushes_; }

 private:
  void CreateTable() {
    TZORAdvFieldDefs adv;
    adv.Add("Nr", aftInteger, 0, true);
    adv.Add("Name", aftString, 30, true);
    adv.Add("Betrag", aftDouble, 0, false);
    zetdb::TFieldDefs framework(nullptr);
    AdvFieldDefsToFieldDefs(adv, framework);
    TZORAdvIndexDefs adv_indexes;
    adv_indexes.Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
    adv_indexes.Add("ByName", "Name", 0);
    TZORIndexDefs indexes;
    AdvIndexDefsToEngineIndexDefs(adv_indexes, framework, indexes);
    TZORFieldDefs fields;
    TZORConstraintDefs constraints;
    AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
    TZORLocalCursor cursor;
    cursor.Session = session_.get();
    cursor.TableName = "Zettelon";
    cursor.CreateTable(fields, indexes, constraints);
  }

  std::string dir_;
  std::unique_ptr<TZORLocalSession> session_;
  std::unique_ptr<TZORLocalCursor> cursor_;
  int32_t nr_ = 0;
  int64_t flushes_ = 0;
};

void BM_InsertEachCommitted(benchmark::State& state) {
  Table table;
  for (auto _ : state) {
    if (!table.Insert()) state.SkipWithError("insert refused");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["fdatasync_per_commit"] =
      benchmark::Counter(static_cast<double>(table.flushes()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_InsertEachCommitted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_InsertBatchOf1000(benchmark::State& state) {
  Table table;
  int64_t commits = 0;
  for (auto _ : state) {
    table.session().StartTransaction();
    for (int i = 0; i < 1000; ++i)
      if (!table.Insert()) state.SkipWithError("insert refused");
    table.session().Commit(false);
    ++commits;
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["fdatasync_per_commit"] =
      benchmark::Counter(static_cast<double>(table.flushes()) / static_cast<double>(commits));
}
BENCHMARK(BM_InsertBatchOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
