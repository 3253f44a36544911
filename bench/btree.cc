// bench-libs: zorengine
// B-tree pages at the default page size: inserting N page-number keys in
// random order into an empty tree, and point look-ups of those keys
// (descent from the root and the in-page search at every level). The pages
// live in an in-memory page store, so the numbers are the tree's own cost
// plus the page cache's get and put.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace {

using namespace zor;

// Runs the B-tree over a page manager that keeps each written page as a 4096-byte copy in a map
// instead of a file. NewTree makes an empty root and returns its page number, and Insert and the
// look-ups fetch the root again by that number for every key. Both benchmarks therefore rely on
// the root keeping its number while the tree grows.
class MemoryStore final : public TZORPageManager {
 public:
  MemoryStore() {
    // The page size must match the 4096 bytes copied in InternalReadPage and InternalWritePage.
    SetPageGeometry(4096, 40);
    SetCacheCapacity(1 << 20);
  }
  void InternalAddPage(TZORPage* page) override {
    // Numbers count up from 0 and are not reused after a removal, so GetPageCount is the next free
    // number, removed pages included.
    page->SetPageNo(next_++);
    page->AllocPageBuffer();
  }
  void InternalRemovePage(int32_t page_no) override { store_.erase(page_no); }
  bool InternalReadPage(TZORPage* page) override {
    auto it = store_.find(page->PageNo());
    // A page that was added but not yet written has no copy here, so reading it reports failure.
    if (it == store_.end()) return false;
    if (page->PageBuffer() == nullptr) page->AllocPageBuffer();
    std::memcpy(page->PageBuffer(), it->second.data(), 4096);
    return true;
  }
  void InternalWritePage(TZORPage* page) override {
    store_[page->PageNo()].assign(page->PageBuffer(), page->PageBuffer() + 4096);
  }
  int32_t GetPageCount() override { return next_; }

 private:
  std::map<int32_t, std::vector<uint8_t>> store_;
  int32_t next_ = 0;
};

std::vector<int32_t> Keys(int64_t n) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  std::iota(keys.begin(), keys.end(), 0);
  // The fixed seed gives the same order on every run; the keys are 0 to n-1, each once.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

int32_t NewTree(MemoryStore& store, TZORPageKeyRef& kr) {
  auto root = TZORBTreePage::AddIndexPage(&store, &kr, 0);
  root->InitAsRoot();
  root->SetIsDirty(true);
  return root->PageNo();
}

void Insert(MemoryStore& store, TZORPageKeyRef& kr, int32_t root_no, int32_t key) {
  uint8_t k[4], r[2] = {1, 0};
  WriteInt32(k, key);
  TZORKeyPath path;
  TZORBTreePage::GetIndexPage(&store, &kr, 0, root_no)->InsertLeafEntry(0, k, r, path);
}

void BM_Insert(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<MemoryStore>();
    TZORPageKeyRef kr;
    const int32_t root_no = NewTree(*store, kr);
    state.ResumeTiming();
    for (int32_t key : keys) Insert(*store, kr, root_no, key);
    state.PauseTiming();
    // Freed by hand while the clock is stopped; left to the end of the scope, the store would be
    // destroyed after ResumeTiming and counted.
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000);

void BM_PointLookup(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(state.range(0));
  MemoryStore store;
  TZORPageKeyRef kr;
  const int32_t root_no = NewTree(store, kr);
  for (int32_t key : keys) Insert(store, kr, root_no, key);
  size_t i = 0;
  uint8_t k[4];
  for (auto _ : state) {
    // Keys are sought in insertion order, wrapping round: with 1000 keys, look-up 1001 takes
    // keys[0] again. Each one was inserted above.
    WriteInt32(k, keys[i++ % keys.size()]);
    TZORKeyPath path;
    const bool found =
        TZORBTreePage::GetIndexPage(&store, &kr, 0, root_no)->FindByCondition(0, true, k, scEqual, path);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLookup)->Arg(1000)->Arg(100000);

}  // namespace
