// bench-libs: zorengine
// The page cache over a database file: a get and put of a cached page (hit)
// and of a page the cache had to drop (miss, one page read from the file),
// the allocation and release of a page through the free-space maps, and a
// commit of N dirty pages (two flushes around N page writes).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/storage/pages/zor_disk_page_manager.h"

namespace {

using zor::TZORDiskPageManager;

// A database with `pages` committed record pages in a fresh folder.
struct Database {
  explicit Database(int pages) {
    char tmpl[] = "/tmp/zor_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    pm = std::make_unique<TZORDiskPageManager>();
    pm->CreateAndOpenDatabase(dir + "/bench.zdb", zor::TZORPassword{}, 4096, 8);
    pm->SetCacheCapacity(1000);
    for (int i = 0; i < pages; ++i) {
      zor::TZORPage* p = pm->AddPage(0, zor::ptTableRecord);
      numbers.push_back(p->PageNo());
      pm->PutPage(p);
    }
    pm->ApplyChanges(0);
  }
  ~Database() {
    pm.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<TZORDiskPageManager> pm;
  std::vector<int32_t> numbers;
};

void GetPut(benchmark::State& state, int capacity, int working_set) {
  Database db(working_set);
  db.pm->SetCacheCapacity(capacity);
  std::mt19937 rng(1);
  for (auto _ : state) {
    zor::TZORPage* p = db.pm->GetPage(0, db.numbers[rng() % db.numbers.size()], zor::ptTableRecord, true);
    benchmark::DoNotOptimize(p->PageData()[0]);
    db.pm->PutPage(p);
  }
}

// The whole working set fits: every get is a hit.
void BM_GetPutHit(benchmark::State& state) { GetPut(state, 1000, 1000); }
BENCHMARK(BM_GetPutHit);

// The cache is at capacity with a working set ten times larger: nine gets in
// ten miss, read the page and trim the least recently used one.
void BM_GetPutMissAtCapacity(benchmark::State& state) { GetPut(state, 100, 1000); }
BENCHMARK(BM_GetPutMissAtCapacity);

void BM_AllocateAndFreePage(benchmark::State& state) {
  Database db(200);
  auto* fsm = db.pm->FreeSpaceManager();
  for (auto _ : state) {
    const int32_t page = fsm->GetPage(-1);
    fsm->FreePage(page);
  }
}
BENCHMARK(BM_AllocateAndFreePage);

void BM_CommitDirtyPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Database db(n);
  for (auto _ : state) {
    for (int32_t no : db.numbers) {
      zor::TZORPage* p = db.pm->GetPage(0, no, zor::ptTableRecord, true);
      p->PageData()[0]++;
      p->SetIsDirty(true);
      db.pm->PutPage(p);
    }
    db.pm->ApplyChanges(0);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CommitDirtyPages)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
