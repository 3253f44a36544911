// The component layer's process-wide state.
#include "engine/components/zor_components_unit.h"

#include <memory>
#include <mutex>

#include "engine/components/zor_database_data_list.h"
#include "engine/components/zor_local_session.h"

namespace zor {

namespace {

struct TUnitState {
  std::mutex mutex;
  std::unique_ptr<TZORDatabaseDataList> database_data_list;
};

TUnitState& Unit() {
  // Never destroyed: the state must outlive every static that could still
  // reach it at process exit.
  static TUnitState* state = new TUnitState;
  return *state;
}

void StartLocked(TUnitState& unit) {
  if (unit.database_data_list) return;
  unit.database_data_list = std::make_unique<TZORDatabaseDataList>();
}

}  // namespace

void StartComponentsUnit() {
  TUnitState& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.mutex);
  StartLocked(unit);
}

void FinishComponentsUnit() {
  TUnitState& unit = Unit();
  std::unique_ptr<TZORDatabaseDataList> list;
  {
    std::lock_guard<std::mutex> guard(unit.mutex);
    list = std::move(unit.database_data_list);
  }
  if (!list) return;
  {
    // Sessions still attached (not owned by any component) would otherwise
    // keep pointers to freed database data.
    TZORLockGuard guard(*list);
    for (size_t i = 0; i < list->Count(); ++i)
      for (TZORBaseSession* session : list->Item(i)->SessionList)
        if (auto* local = dynamic_cast<TZORLocalSession*>(session)) local->DatabaseDataFreed();
  }
  list->FreeAll();
}

TZORDatabaseDataList& DatabaseDataList() {
  TUnitState& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.mutex);
  StartLocked(unit);
  return *unit.database_data_list;
}

}  // namespace zor
