// bench-libs: zorengine zortestdoubles
// Records per second into and out of a table of each engine, side by side
// in one run: a MEMORY table, a TEMP table and a disk table of the same
// shape (ID integer with an index, NAME string(20), AMOUNT integer).
// Inserts go through the engine's table data as a cursor makes them (a disk
// table's inserts in one transaction per iteration, committed at its end);
// point look-ups find a random ID through the index and read the record.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/tables/zor_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"
#include "tests/engine/storage/scratch_cursor_double.h"

namespace {

using namespace zor;

using Session = TZORScratchSessionDouble;

// A cursor bound to table "P" of the given database. With open false it only fetches the table
// data, which is enough to create the table; with open true it also opens the table and itself,
// and the destructor then closes the table again.
class Cursor : public TZORTableCursorDouble {
 public:
  Cursor(TZORDatabaseData* database, TZORBaseSession* session, bool open) : TZORTableCursorDouble(kEngineSessionID) {
    TableName = "P";
    Session = session;
    // The table data is looked up by passing the cursor itself, so name and session are set before
    // this call.
    table_data_ = database->FindOrCreateTableData(*this);
    if (!open) return;
    table_data_->OpenTable(*this);
    StartOpenCursor();
  }
  ~Cursor() override {
    if (IsOpen) table_data_->CloseTable(*this);
  }
  // Lock requests are granted without taking a lock, so no locking cost of the cursor enters the
  // figures.
  bool LockTable(TZORLockType, int32_t, int32_t, bool) override { return true; }
  bool UnlockTable(TZORLockType, bool) override { return true; }
  bool IsRecordLocked() override { return false; }
};

// One engine's database, session and table "P".
struct Engine {
  // Builds everything up to an open cursor on the index: database, session, table definition,
  // table, cursor. Kind 0 is MEMORY, 1 is TEMP, and any other value takes the disk branch.
  explicit Engine(int kind) {
    EngineInit();
    if (kind == 0) {
      database = std::make_unique<TZORMemoryDatabaseData>();
    } else if (kind == 1) {
      database = std::make_unique<TZORTemporaryDatabaseData>();
    } else {
      char tmpl[] = "/tmp/zor_bench_XXXXXX";
      dir = mkdtemp(tmpl);
      // The first pass creates the file, and the second puts a new object with the same settings
      // in its place. The benchmark thus works through an object that did not create the database
      // itself.
      for (int pass = 0; pass < 2; ++pass) {
        auto disk = std::make_unique<TZORDiskDatabaseData>();
        disk->DatabaseName = dir + "/bench.zdb";
        disk->PageSize = 4096;
        disk->PageCountInExtent = 8;
        disk->MaxSessionCount = 2;
        if (pass == 0) disk->CreateDatabase();
        database = std::move(disk);
      }
    }
    session = std::make_unique<Session>(database.get());
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    const auto add = [&](const char* name, TZORAdvancedFieldType type, int32_t size) {
      TZORFieldDef& def = fields.AddCreated();
      def.Name = name;
      def.SetFieldDefDataType(type, size);
    };
    // The order of these calls fixes the field numbers: Find sets its key in field 0, and
    // InsertRow gets its values as ID, NAME, AMOUNT.
    add("ID", aftInteger, 0);
    add("NAME", aftString, 20);
    add("AMOUNT", aftInteger, 0);
    TZORIndexDef& index = indexes.AddCreated();
    index.Name = "BY_ID";
    index.SetColumnCount(1);
    index.GetIndexColumn(0).FieldName = "ID";
    index.GetIndexColumn(0).MaxIndexedSize = 20;
    {
      Cursor creator(database.get(), session.get(), false);
      creator.CreateTable(fields, indexes, TZORConstraintDefs());
    }
    if (kind == 2) database->FreeTableData(database->TableDataList().back().get());
    cursor = std::make_unique<Cursor>(database.get(), session.get(), true);
    cursor->UseIndex("BY_ID");
    disk = kind == 2;
  }
  // Users go before what they use: the cursor before the session, the session before the database.
  // The folder goes last, once nothing works on its files any more. For MEMORY and TEMP dir is
  // empty and nothing is deleted.
  ~Engine() {
    cursor.reset();
    session.reset();
    database.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Inserts the IDs from first up to, but not including, first + count. AMOUNT repeats every 997
  // rows, so ID 1000 gets 3. A refused row throws before the commit is reached.
  void Insert(int32_t first, int32_t count) {
    if (disk) session->StartTransaction();
    TZORVariant id, name, amount;
    name.SetAsAnsiString("Zettelon receipt");
    for (int32_t i = first; i < first + count; ++i) {
      id.SetAsInteger(i);
      amount.SetAsInteger(i % 997);
      if (!cursor->InsertRow({&id, &name, &amount})) throw std::runtime_error("insert failed");
    }
    if (disk) session->Commit(false);
  }
  bool Find(int32_t wanted) {
    // The key buffer is initialised anew for each search, then holds the ID as its single key
    // field. The record is read only if the key was found, and the result is true only if both
    // steps succeed.
    cursor->InternalInitKeyBuffer(cursor->KeyBuffer);
    TZORVariant id;
    id.SetAsInteger(wanted);
    cursor->SetFieldValue(id, 0, true, cursor->KeyBuffer);
    cursor->KeyFieldCount = 1;
    return cursor->FindKey(scEqual) && cursor->GetRecordBuffer(grmCurrent) == grrOK;
  }

  // Declaration order matters if the constructor throws: the destructor body does not run then,
  // and the members are destroyed in reverse, cursor first and database last.
  std::string dir;
  std::unique_ptr<TZORDatabaseData> database;
  std::unique_ptr<Session> session;
  std::unique_ptr<Cursor> cursor;
  bool disk = false;
};

// Indexed by the engine kind, so the order must match the branches in Engine's constructor.
const char* const kNames[] = {"MEMORY", "TEMP", "disk"};

void BM_Insert(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  state.SetLabel(kNames[kind]);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts with an empty table, as the same IDs from 0 are inserted again. Set-up
    // and teardown stay outside the timing, while the disk table's commit, being part of Insert,
    // is counted.
    auto engine = std::make_unique<Engine>(kind);
    state.ResumeTiming();
    engine->Insert(0, count);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Insert)->ArgsProduct({{0, 1, 2}, {10000}})->Unit(benchmark::kMillisecond);

void BM_PointLookup(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  state.SetLabel(kNames[kind]);
  Engine engine(kind);
  engine.Insert(0, count);
  // The fixed seed gives each engine the same sequence of IDs.
  std::mt19937 rng(7);
  for (auto _ : state) {
    // The remainder lies between 0 and count - 1, exactly the IDs inserted above, so a miss means
    // an error. Taking it unsigned keeps it from turning negative.
    if (!engine.Find(static_cast<int32_t>(rng() % static_cast<uint32_t>(count)))) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLookup)->ArgsProduct({{0, 1, 2}, {10000}});

}  // namespace
