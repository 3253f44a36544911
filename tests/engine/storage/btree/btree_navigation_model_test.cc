// The core's navigation model scenario with every index a B-tree record
// index: tables of the test doubles whose index manager makes B-trees on an
// in-memory page store, checked against the scenario's brute-force model.
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/managers/zor_index_manager.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"
#include "tests/engine/doubles/zor_navigation_model.h"
#include "tests/engine/storage/btree/btree_test_store.h"

namespace zor {
namespace {

class BTreeEngine : public TableCursorModelEngine {
 public:
  void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) override {
    TZORMemoryTableDataDouble& table = db_.CreateTable("M", fields, &indexes);
    // Swap the doubles' sorted indexes for B-trees while the table is empty.
    TZORBaseIndexManager& manager = *table.IndexManager();
    manager.SetIndexFactory(&factory_);
    manager.PageManager = &store_;
    manager.TempPageManager = &store_;
    for (int32_t i = 0; i < manager.IndexDefs.Count(); ++i) manager.CloseIndex(manager.IndexDefs.GetDef(i)->ObjectID);
    auto cursor = db_.OpenCursor("M");
    manager.CreateIndexesByIndexDefs(*cursor);
  }
  TZORCursor& OpenCursor() override {
    cursor_.reset();
    cursor_ = db_.OpenCursor("M");
    return *cursor_;
  }

 private:
  zortest::MapStore store_{256};  // small pages: trees of several levels
  TZORBTreeIndexFactory factory_;
  TZORTestDatabase db_;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST(BTreeNavigationModel, RandomViewsAndWalksOverBTreeIndexes) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    BTreeEngine engine;
    ASSERT_NO_FATAL_FAILURE(RunNavigationModelScenario(engine, seed)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zor
