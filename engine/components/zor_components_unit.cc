// The component layer's process-wide state.
#include "engine/components/zor_components_unit.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/components/zor_database_data_list.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_session_component.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"

namespace zor {

namespace {

struct TUnitState {
  // Re-entrant: making the default session asks for the session list.
  std::recursive_mutex mutex;
  std::unique_ptr<TZORDatabaseDataList> database_data_list;
  std::unique_ptr<TZORSessionList> session_list;
};

// Read by every data set that opens; set by nobody while the program runs.
std::atomic<bool> design_mode{false};

TUnitState& Unit() {
  // Never destroyed: the state must outlive every static that could still
  // reach it at process exit.
  static TUnitState* state = new TUnitState;
  return *state;
}

void StartLocked(TUnitState& unit) {
  if (unit.session_list) return;
  design_mode = false;
  unit.database_data_list = std::make_unique<TZORDatabaseDataList>();
  CreateSharedMemoryDatabase();
  CreateSharedTemporaryDatabase();
  unit.database_data_list->AddShared(&SharedMemoryDatabase());
  unit.database_data_list->AddShared(&SharedTemporaryDatabase());
  unit.session_list = std::make_unique<TZORSessionList>();
  // The first session of the list is the default one; the list frees it.
  auto* session = new TZORSession(nullptr);
  session->SetSessionName("Default");
}

}  // namespace

void StartComponentsUnit() {
  TUnitState& unit = Unit();
  std::lock_guard<std::recursive_mutex> guard(unit.mutex);
  StartLocked(unit);
}

void FinishComponentsUnit() {
  TUnitState& unit = Unit();
  std::lock_guard<std::recursive_mutex> guard(unit.mutex);
  if (!unit.session_list) return;
  // Sessions close their databases, which use both lists while they go:
  // each list is emptied while it is still reachable, then dropped.
  while (unit.session_list->Count() > 0) delete unit.session_list->Sessions(unit.session_list->Count() - 1);
  TZORDatabaseDataList& list = *unit.database_data_list;
  {
    // Sessions still attached (not owned by any component) would otherwise
    // keep pointers to freed database data.
    TZORLockGuard lock(list);
    for (size_t i = 0; i < list.Count(); ++i)
      for (TZORBaseSession* session : list.Item(i)->SessionList)
        if (auto* local = dynamic_cast<TZORLocalSession*>(session)) local->DatabaseDataFreed();
  }
  list.FreeAll();
  FreeSharedMemoryDatabase();
  FreeSharedTemporaryDatabase();
  unit.session_list.reset();
  unit.database_data_list.reset();
}

TZORDatabaseDataList& DatabaseDataList() {
  TUnitState& unit = Unit();
  std::lock_guard<std::recursive_mutex> guard(unit.mutex);
  StartLocked(unit);
  return *unit.database_data_list;
}

TZORSessionList& SessionList() {
  TUnitState& unit = Unit();
  std::lock_guard<std::recursive_mutex> guard(unit.mutex);
  if (!unit.session_list) StartLocked(unit);
  return *unit.session_list;
}

bool ComponentsDesignMode() { return design_mode; }

void SetComponentsDesignMode(bool value) { design_mode = value; }

}  // namespace zor
