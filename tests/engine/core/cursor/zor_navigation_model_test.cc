// The navigation model test over the test doubles (the scenario is in
// tests/engine/doubles/zor_navigation_model.h, for every engine's tests).
#include <memory>

#include <gtest/gtest.h>

#include "tests/engine/doubles/zor_memory_engine_double.h"
#include "tests/engine/doubles/zor_navigation_model.h"

namespace zor {
namespace {

class DoublesEngine : public TableCursorModelEngine {
 public:
  void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) override {
    db_.CreateTable("M", fields, &indexes);
  }
  TZORCursor& OpenCursor() override {
    cursor_.reset();
    cursor_ = db_.OpenCursor("M");
    return *cursor_;
  }

 private:
  TZORTestDatabase db_;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST(NavigationModel, RandomViewsAndWalksOverTheDoubles) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    DoublesEngine engine;
    ASSERT_NO_FATAL_FAILURE(RunNavigationModelScenario(engine, seed));
  }
}

}  // namespace
}  // namespace zor
