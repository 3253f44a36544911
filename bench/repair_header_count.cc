// bench-libs: zorengine
// The repair of a database file whose header counts far more pages than
// the file holds (2,000,000 pages, and the most a header can count,
// 2^31 - 1, of a file of a few dozen): with the catalog intact (the repair
// copies the tables) and with the table list zeroed (the repair makes an
// empty file, and the table's records are taken from the kept file's data
// pages). Either walks only the pages the file holds: each repair takes
// well under a second. Beside them, for comparison, the same repairs of
// the file with its header's count as it was (argument 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/bench_engine_database.h"
#include "engine/components/zor_table.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/dataset/field.h"

namespace {

constexpr int kRows = 400;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DefineTable(zor::TZORTable& table) {
  table.SetDatabaseName("Bench");
  table.SetTableName("Zettel");
  table.FieldDefs().Clear();
  table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
  table.FieldDefs().Add("Name", zetdb::ftString, 40);
  table.IndexDefs().Clear();
  table.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
}

// Args: the pages the header counts (0: as it was); 1 when the table list
// is zeroed.
void BM_RepairOfAHeaderCountingPagesTheFileLacks(benchmark::State& state) {
  zor::BenchEngineDatabase bench;
  zor::TZORDatabase& database = bench.database();
  {
    zor::TZORTable table;
    DefineTable(table);
    table.CreateTable();
    table.Open();
    for (int n = 1; n <= kRows; ++n) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(n);
      table.FieldByName("Name")->SetAsString("Zettel " + std::to_string(n));
      table.Post();
    }
    table.Close();
  }
  database.Close();
  const std::string path = database.DatabaseFileName();
  std::string damaged = ReadAll(path);
  zor::TZORDBHeader header;
  header.Decode(reinterpret_cast<const uint8_t*>(damaged.data()));
  const int32_t page_size = header.PageSize;
  if (state.range(0) != 0) header.TotalPageCount = static_cast<int32_t>(state.range(0));
  header.Encode(reinterpret_cast<uint8_t*>(damaged.data()));
  const bool catalog_lost = state.range(1) != 0;
  if (catalog_lost) {
    // The pages start after the headers; the table list is the one page
    // of its type.
    const size_t first_page = damaged.size() % static_cast<size_t>(page_size);
    for (size_t at = first_page; at + page_size <= damaged.size(); at += page_size) {
      if (zor::ReadUInt16(reinterpret_cast<const uint8_t*>(damaged.data()) + at + zor::page_header::kPageType) ==
          zor::ptTableList) {
        std::memset(damaged.data() + at, 0, static_cast<size_t>(page_size));
      }
    }
  }
  int64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : std::filesystem::directory_iterator(bench.folder())) std::filesystem::remove(entry.path());
    WriteAll(path, damaged);
    state.ResumeTiming();
    database.RepairDatabase();
    if (catalog_lost) {
      zor::TZORTable table;
      DefineTable(table);
      database.Open();
      table.CreateTable();
      taken = database.TakeRecordsFromDataPages(database.RepairOriginalKeptAs(), "Zettel").Taken;
      database.Close();
    }
  }
  if (catalog_lost && taken != kRows) throw std::runtime_error("the repair took " + std::to_string(taken) + " rows");
}
BENCHMARK(BM_RepairOfAHeaderCountingPagesTheFileLacks)
    ->ArgsProduct({{0, 2000000, INT32_MAX}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
