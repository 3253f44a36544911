// bench-libs: zorengine
// The disk record manager and BLOB storage over a database file: inserting
// N records of 100 bytes with their commit, reading N records in physical
// order, and writing and reading one large BLOB image (its pages written
// and committed, or read back into a cache). The page indexes are the
// map-based stand-ins of the storage tests.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/zor_engine_init.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/storage/blobs/zor_disk_blob_manager.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/records/zor_disk_record_manager.h"
#include "tests/engine/storage/page_index_doubles.h"

namespace {

using namespace zor;

// A table (integer, bytes(94): 100-byte records, and a BLOB column) in a
// fresh database.
struct Table {
  // The parts are built in the order they depend on one another: the page manager opens the file,
  // the field definitions fix the record layout, the record manager takes both, and the BLOB
  // manager takes all three as plain pointers.
  Table() {
    EngineInit();
    char tmpl[] = "/tmp/zor_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    pm = std::make_unique<TZORDiskPageManager>();
    pm->CreateAndOpenDatabase(dir + "/bench.zdb", TZORPassword{}, 4096, 8);
    pm->SetCacheCapacity(2000);
    fm = std::make_unique<TZORBaseFieldManager>(nullptr);
    TZORFieldDef& id = fm->FieldDefs.AddCreated();
    id.Name = "ID";
    id.SetFieldDefDataType(aftInteger, 0);
    TZORFieldDef& data = fm->FieldDefs.AddCreated();
    data.Name = "DATA";
    data.SetFieldDefDataType(aftBytes, 84);
    TZORFieldDef& blob = fm->FieldDefs.AddCreated();
    blob.Name = "B";
    blob.SetFieldDefDataType(aftBlob, 0);
    // The offsets and buffer sizes follow from the three definitions above, so this comes before
    // the sizes are read for Init and for the record vector.
    fm->RecalcFieldOffsets();
    rm = std::make_unique<TZORDiskRecordManager>(pm.get(), fm.get(),
                                                 std::make_unique<zortest::RecordPageIndexDouble>(), 1);
    rm->Init(fm->FieldDefs.GetMemoryRecordBufferSize(), fm->FieldDefs.GetDiskRecordBufferSize(), 3);
    bm = std::make_unique<TZORDiskBlobManager>(pm.get(), fm.get(), rm.get(),
                                               std::make_unique<zortest::BlobPageIndexDouble>(pm->PageDataSize()));
    // One zero-filled record serves every insert, and the BLOB benchmarks use its third column as
    // the place that refers to their BLOB.
    record.assign(static_cast<size_t>(fm->FieldDefs.GetMemoryRecordBufferSize()), 0);
  }
  // Dependents go first, since they hold pointers to the managers below them, and the page manager
  // goes before its directory is removed.
  ~Table() {
    bm.reset();
    rm.reset();
    pm.reset();
    std::filesystem::remove_all(dir);
  }
  // Adds n copies of the same record and commits once, so the cost of that commit is spread over
  // all n.
  void Insert(int n) {
    TZORPageItemID id;
    for (int i = 0; i < n; ++i) rm->AddRecord(0, record.data(), id);
    pm->ApplyChanges(0);
  }
  std::string dir;
  std::unique_ptr<TZORDiskPageManager> pm;
  std::unique_ptr<TZORBaseFieldManager> fm;
  std::unique_ptr<TZORDiskRecordManager> rm;
  std::unique_ptr<TZORDiskBlobManager> bm;
  std::vector<uint8_t> record;
};

// Each pass inserts into a new, empty database; creating and deleting it is kept out of the time.
void BM_InsertRecords(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<Table>();
    state.ResumeTiming();
    table->Insert(n);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertRecords)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadRecordsInPhysicalOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table table;
  table.Insert(n);
  std::vector<uint8_t> buffer(table.record.size());
  for (auto _ : state) {
    // A new nav per pass starts the scan at the first record again; within a pass the same nav
    // goes to each call.
    TZORNavigationInfo nav;
    nav.GetRecordMode = grmNext;
    nav.FirstPosition = true;
    nav.RecordBuffer = buffer.data();
    int read = 0;
    // The call that finds no further record ends the loop, so 1,000 records take 1,001 calls.
    for (table.rm->GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; table.rm->GetRecordBuffer(0, nav)) ++read;
    if (read != n) state.SkipWithError("wrong record count");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadRecordsInPhysicalOrder)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One image of range(0) bytes stored as a large BLOB and committed.
void BM_WriteLargeBlob(benchmark::State& state) {
  const int64_t size = state.range(0);
  Table table;
  std::vector<uint8_t> image(static_cast<size_t>(size), 0xA5);
  TZORPartialTemporaryBLOBDescriptor d{1, size, size};
  for (auto _ : state) {
    // Column 2 is B, counting from 0. The image is attached to the record buffer first, WriteBlob
    // then stores it, and ApplyChanges commits it.
    table.bm->SetDirectBlobInfoFromRecordBuffer(0, table.record.data(), 2, d, image.data());
    table.bm->WriteBlob(0, table.record.data(), 2);
    table.pm->ApplyChanges(0);
    state.PauseTiming();
    // Untimed, the BLOB is deleted again so that images do not pile up from pass to pass. The id
    // is reset only after DeleteBlob, which is given the same record to find the BLOB by.
    table.bm->DeleteBlob(0, table.record.data(), 2);
    table.bm->SetBlobID(table.record.data(), 2, {-1, 0xFFFF});
    table.pm->ApplyChanges(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteLargeBlob)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadLargeBlob(benchmark::State& state) {
  const int64_t size = state.range(0);
  Table table;
  std::vector<uint8_t> image(static_cast<size_t>(size), 0xA5);
  TZORPartialTemporaryBLOBDescriptor d{1, size, size};
  table.bm->SetDirectBlobInfoFromRecordBuffer(0, table.record.data(), 2, d, image.data());
  table.bm->WriteBlob(0, table.record.data(), 2);
  table.pm->ApplyChanges(0);
  for (auto _ : state) {
    table.bm->ReadBlob(0, table.record.data(), 2);
    // Drops what the read left in the record buffer, so that the next pass reads the BLOB again;
    // this clearing is part of the measured time.
    table.bm->ClearBlobInRecordBuffer(table.record.data(), 2, true);
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadLargeBlob)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
