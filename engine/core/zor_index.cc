// The shared part of an index object, and the installed index factory.
#include "engine/core/zor_index.h"

#include <atomic>

namespace zor {

namespace {
// Null until a factory is installed. The pointer is not owned and is never deleted here.
std::atomic<TZORIndexFactory*> g_index_factory{nullptr};
}

void TZORIndex::CreateIndex(TZORCursor& /*cursor*/, const TZORIndexDef& index_def) { OpenIndex(index_def); }

void TZORIndex::OpenIndex(const TZORIndexDef& index_def) {
  // Reopening with the index's own definition must not replace the object that index_def refers
  // to.
  if (IndexDef.get() == &index_def) return;
  auto copy = std::make_unique<TZORIndexDef>();
  copy->Assign(index_def);
  IndexDef = std::move(copy);
}

// Only condition1 decides: -1 for the greater conditions, 1 for the lower ones, otherwise 0.
int32_t TZORIndex::CompareConditions(TZORSearchCondition condition1, TZORSearchCondition /*condition2*/) {
  switch (condition1) {
    case scGreater:
    case scGreaterEqual:
      return -1;
    case scLower:
    case scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

void InstallIndexFactory(TZORIndexFactory* factory) { g_index_factory.store(factory); }

TZORIndexFactory* InstalledIndexFactory() { return g_index_factory.load(); }

}  // namespace zor
