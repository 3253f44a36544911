// The shared state of one open database: sessions, open tables, the lock.
#include "engine/core/tables/zor_database_data.h"

#include <algorithm>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "platform/text/case_map.h"

namespace zor {

// Keeps the sessions and open tables of one database and passes commits and rollbacks to the page
// manager. Methods that take the lock call others that take it again, so the lock must allow
// nesting on one thread. Tables are owned by the list, while sessions are only pointed to and must
// disconnect before they die.
TZORDatabaseData::TZORDatabaseData() = default;

TZORDatabaseData::~TZORDatabaseData() {
  // Free the tables while this object is still whole: their destructors may
  // look at it.
  while (!table_data_list_.empty()) table_data_list_.pop_back();
}

void TZORDatabaseData::ConnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  // Connecting twice keeps one entry, yet still resets the session's ID to 0.
  if (std::find(SessionList.begin(), SessionList.end(), &session) == SessionList.end())
    SessionList.push_back(&session);
  session.SessionID = 0;
}

void TZORDatabaseData::DisconnectSession(TZORBaseSession& session) {
  TZORLockGuard guard(*this);
  SessionList.erase(std::remove(SessionList.begin(), SessionList.end(), &session), SessionList.end());
}

void TZORDatabaseData::FreeIfNoSessionsConnected() {
  // Release may end this object's life, so no member is touched after the call.
  if (SessionList.empty() && Release) Release(this);
}

void TZORDatabaseData::GetTablesList(std::vector<zet::AnsiString>& list) {
  // Names are appended; whatever the caller's list already holds stays.
  TZORLockGuard guard(*this);
  for (const auto& table_data : table_data_list_) list.push_back(table_data->TableName);
}

TZORTableData* TZORDatabaseData::FindTableData(const TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  const zet::AnsiString key = zet::AnsiUpperCase(cursor.TableName);
  for (const auto& table_data : table_data_list_)
    if (zet::AnsiUpperCase(table_data->TableName) == key) return table_data.get();
  return nullptr;
}

TZORTableData* TZORDatabaseData::FindOrCreateTableData(TZORCursor& cursor) {
  TZORLockGuard guard(*this);
  // The lock is held from the search to the insertion, so two threads opening one table cannot
  // both create it.
  if (TZORTableData* found = FindTableData(cursor)) return found;
  return AddTableData(CreateTableData(cursor));
}

TZORTableData* TZORDatabaseData::AddTableData(std::unique_ptr<TZORTableData> table_data) {
  TZORLockGuard guard(*this);
  // Taken before the move, which leaves table_data null. A null argument is not stored and comes
  // back as null.
  TZORTableData* result = table_data.get();
  if (table_data) table_data_list_.push_back(std::move(table_data));
  return result;
}

void TZORDatabaseData::Commit(int32_t session_id, bool /*do_flush_buffers*/) {
  TZORLockGuard guard(*this);
  if (PageManager != nullptr) PageManager->ApplyChanges(session_id);
}

void TZORDatabaseData::Rollback(int32_t session_id) {
  TZORLockGuard guard(*this);
  // Open tables roll back even when there is no page manager.
  if (PageManager != nullptr) PageManager->CancelChanges(session_id);
  for (const auto& table_data : table_data_list_) table_data->Rollback(session_id);
}

bool TZORDatabaseData::TableExists(std::string_view table_name) {
  TZORLockGuard guard(*this);
  std::vector<zet::AnsiString> list;
  GetTablesList(list);
  const zet::AnsiString key = zet::AnsiUpperCase(table_name);
  return std::any_of(list.begin(), list.end(), [&](const zet::AnsiString& name) { return zet::AnsiUpperCase(name) == key; });
}

void TZORDatabaseData::FreeTableData(TZORTableData* table_data) {
  TZORLockGuard guard(*this);
  auto it = std::find_if(table_data_list_.begin(), table_data_list_.end(),
                         [&](const auto& entry) { return entry.get() == table_data; });
  if (it == table_data_list_.end()) return;
  // Moving the table out first delays its destructor to the end of the scope, when the list no
  // longer holds the entry but the guard, declared earlier, still holds the lock.
  std::unique_ptr<TZORTableData> doomed = std::move(*it);
  table_data_list_.erase(it);
}

}  // namespace zor
