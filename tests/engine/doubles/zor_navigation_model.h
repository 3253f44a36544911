// A model test of navigation for any engine: random small tables with
// three indexes (one descending), random filters, ranges, record filters
// and distinct views, and random walks of First, Last, Next, Prior, record
// numbers, counts, Locate and FindKey, each compared with a brute-force
// model of the view.
//
// It reaches the engine only through TZORCursor and ModelEngine, so every
// engine's tests can run it over their own tables: implement ModelEngine
// and call RunNavigationModelScenario for a range of seeds, each with a
// fresh engine. Failures are reported through GoogleTest assertions, with
// the seed, the view and the step in the trace.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"

namespace zor {

class ModelEngine {
 public:
  virtual ~ModelEngine() = default;
  virtual void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) = 0;
  // A new open cursor over the table (the previous one is closed).
  virtual TZORCursor& OpenCursor() = 0;
  // Inserts a row through the cursor; the new record's id is then the
  // cursor's CurrentRecordID.
  virtual bool Insert(TZORCursor& cursor, std::span<const TZORVariant* const> values) = 0;
  // Orders the cursor by the named index ("" for physical order).
  virtual void UseIndex(TZORCursor& cursor, std::string_view name) = 0;
};

// A ModelEngine whose cursors are test cursors over table data: rows and
// index choice go through the cursor's own test conveniences.
class TableCursorModelEngine : public ModelEngine {
 public:
  bool Insert(TZORCursor& cursor, std::span<const TZORVariant* const> values) override {
    return static_cast<TZORTableCursorDouble&>(cursor).InsertRow(values);
  }
  void UseIndex(TZORCursor& cursor, std::string_view name) override {
    static_cast<TZORTableCursorDouble&>(cursor).UseIndex(name);
  }
};

// One scenario; installs the filter double as the SQL services for its
// run (Locate goes through them).
void RunNavigationModelScenario(ModelEngine& engine, uint32_t seed);

}  // namespace zor
