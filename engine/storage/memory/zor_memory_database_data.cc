// The MEMORY database and the process's one instance of it.
#include "engine/storage/memory/zor_memory_database_data.h"

#include <cstdint>
#include <limits>
#include <mutex>

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/memory/zor_memory_table_data.h"

namespace zor {

namespace {

// Made and freed by explicit calls at start-up and shut-down, never by a
// static constructor.
std::mutex shared_lock;
// Returns the pointer itself by reference, so that callers can fill or empty it; they hold
// shared_lock while they do.
std::unique_ptr<TZORMemoryDatabaseData>& Shared() {
  static std::unique_ptr<TZORMemoryDatabaseData> database;
  return database;
}

}  // namespace

TZORMemoryDatabaseData::TZORMemoryDatabaseData() { DatabaseName = kName; }

void TZORMemoryDatabaseData::ConnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  TZORDatabaseData::ConnectSession(session);
  // Set after the base call, so that 0 stands whatever the base class put there.
  session.SessionID = 0;
}

// Appends to the list without clearing it first.
void TZORMemoryDatabaseData::GetTablesList(std::vector<zet::AnsiString>& list) {
  TZORLockGuard guard(*this);
  for (const auto& table_data : TableDataList())
    if (table_data->Active) list.push_back(table_data->TableName);
}

std::unique_ptr<TZORTableData> TZORMemoryDatabaseData::CreateTableData(TZORCursor& cursor) {
  return std::make_unique<TZORMemoryTableData>(this, cursor.TableName);
}

int32_t TZORMemoryDatabaseData::GetNewObjectId() {
  TZORLockGuard guard(*this);
  // Tested before the increment, which would overflow: 2147483647 is still handed out, and the
  // call after it throws.
  if (last_object_id_ == std::numeric_limits<int32_t>::max())
    throw EZORException(err::kMemoryDatabaseNoObjectId, {DatabaseName});
  return ++last_object_id_;
}

void CreateSharedMemoryDatabase() {
  std::lock_guard<std::mutex> guard(shared_lock);
  if (!Shared()) Shared() = std::make_unique<TZORMemoryDatabaseData>();
}

// The lock covers the lookup, not the use of the reference, which must end before
// FreeSharedMemoryDatabase is called.
TZORMemoryDatabaseData& SharedMemoryDatabase() {
  std::lock_guard<std::mutex> guard(shared_lock);
  if (!Shared()) throw EZORException(err::kMemoryDatabaseNotCreated);
  return *Shared();
}

void FreeSharedMemoryDatabase() {
  // Declared outside the inner block so that the database is destroyed after shared_lock is
  // released. The mutex is not recursive, so a destructor that came back to SharedMemoryDatabase
  // would otherwise block.
  std::unique_ptr<TZORMemoryDatabaseData> doomed;
  {
    std::lock_guard<std::mutex> guard(shared_lock);
    doomed = std::move(Shared());
  }
}

}  // namespace zor
