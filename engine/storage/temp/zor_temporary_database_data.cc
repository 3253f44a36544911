// The TEMP database and the process's one instance of it.
#include "engine/storage/temp/zor_temporary_database_data.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/temp/zor_temporary_table_data.h"

namespace zor {

namespace {

// Made and freed by explicit calls at start-up and shut-down, never by a
// static constructor.
std::mutex shared_lock;
std::unique_ptr<TZORTemporaryDatabaseData>& Shared() {
  static std::unique_ptr<TZORTemporaryDatabaseData> database;
  return database;
}

}  // namespace

TZORTemporaryDatabaseData::TZORTemporaryDatabaseData() { DatabaseName = kName; }

void TZORTemporaryDatabaseData::ConnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  if (std::find(SessionList.begin(), SessionList.end(), &session) == SessionList.end())
    SessionList.push_back(&session);
  // A session that has no id of its own yet works as session 0, as a
  // single-user connection does.
  if (session.SessionID < 0) session.SessionID = 0;
}

void TZORTemporaryDatabaseData::GetTablesList(std::vector<zet::AnsiString>& list) {
  TZORLockGuard guard(*this);
  for (const auto& table_data : TableDataList())
    if (table_data->Active) list.push_back(table_data->TableName);
}

std::unique_ptr<TZORTableData> TZORTemporaryDatabaseData::CreateTableData(TZORCursor& cursor) {
  return std::make_unique<TZORTemporaryTableData>(this, cursor.TableName);
}

int32_t TZORTemporaryDatabaseData::GetNewObjectId() {
  TZORLockGuard guard(*this);
  if (last_object_id_ == std::numeric_limits<int32_t>::max())
    throw EZORException(err::kTemporaryDatabaseNoObjectId, {DatabaseName});
  return ++last_object_id_;
}

void CreateSharedTemporaryDatabase() {
  std::lock_guard<std::mutex> guard(shared_lock);
  if (!Shared()) Shared() = std::make_unique<TZORTemporaryDatabaseData>();
}

TZORTemporaryDatabaseData& SharedTemporaryDatabase() {
  std::lock_guard<std::mutex> guard(shared_lock);
  if (!Shared()) throw EZORException(err::kTemporaryDatabaseNotCreated);
  return *Shared();
}

void FreeSharedTemporaryDatabase() {
  std::unique_ptr<TZORTemporaryDatabaseData> doomed;
  {
    std::lock_guard<std::mutex> guard(shared_lock);
    doomed = std::move(Shared());
  }
}

}  // namespace zor
