// TZORDatabaseData: the shared state of one open database: its sessions,
// its open tables, its page manager, and the one lock that guards all of it.
//
// Every storage engine keeps one per open database. The lock is re-entrant
// for its owning thread and guards the database data and, through
// TZORTableData::Lock, all its tables; operations that call each other
// under it rely on the re-entrance. In the process-wide lock order it comes
// after the session lock and the list of open database data, and before the
// storage's table-lock manager.
//
// Ownership: the open table data objects are owned here; sessions are not.
// The process-wide list of open database data (the component layer) owns
// this object; FreeIfNoSessionsConnected hands it back to that owner
// through the Release hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_navigation_info.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORBaseSession;
class TZORCursor;
class TZORTableData;

class TZORDatabaseData {
 public:
  TZORDatabaseData();
  // Frees every table data. Removal from the process-wide list is the
  // owner's work.
  virtual ~TZORDatabaseData();
  TZORDatabaseData(const TZORDatabaseData&) = delete;
  TZORDatabaseData& operator=(const TZORDatabaseData&) = delete;

  // Base: under the lock, joins the session list with SessionID 0.
  virtual void ConnectSession(TZORBaseSession& session);
  // Base: under the lock, leaves it.
  virtual void DisconnectSession(TZORBaseSession& session);
  // Calls Release (when set) once no session is connected.
  virtual void FreeIfNoSessionsConnected();
  // Base: under the lock, the names of the open tables.
  virtual void GetTablesList(std::vector<zet::AnsiString>& list);
  virtual void CreateDatabase() {}
  // The engine's table data for the cursor's table (not yet listed).
  virtual std::unique_ptr<TZORTableData> CreateTableData(TZORCursor& cursor) = 0;
  // Under the lock, the open table whose name equals the cursor's TableName
  // ignoring case, or null.
  virtual TZORTableData* FindTableData(const TZORCursor& cursor);
  // FindTableData, else CreateTableData joined to the list.
  virtual TZORTableData* FindOrCreateTableData(TZORCursor& cursor);
  // A new object id, unique within the database.
  virtual int32_t GetNewObjectId() = 0;
  // Base: under the lock, the page manager (when there is one) applies the
  // session's changes.
  virtual void Commit(int32_t session_id, bool do_flush_buffers);
  // Base: the page manager cancels the session's changes, then every table
  // data rolls back.
  virtual void Rollback(int32_t session_id);
  virtual void FlushBuffers() {}

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // Under the lock, GetTablesList holds the name, ignoring case.
  bool TableExists(std::string_view table_name);
  // Frees an open table data and takes it off the list.
  void FreeTableData(TZORTableData* table_data);
  const std::vector<std::unique_ptr<TZORTableData>>& TableDataList() const { return table_data_list_; }

  std::vector<TZORBaseSession*> SessionList;  // not owned
  zet::AnsiString DatabaseName;
  TZORPageManagerServices* PageManager = nullptr;  // the engine's; not owned here
  bool ReadOnly = false;
  int32_t TryCount = 20;
  int32_t Delay = 50;
  bool MultiUser = false;
  zet::AnsiString SessionName;
  // Set by the owner of this object; called by FreeIfNoSessionsConnected.
  std::function<void(TZORDatabaseData*)> Release;

 protected:
  // Joins a new table data to the list (owned from now on) and returns it.
  TZORTableData* AddTableData(std::unique_ptr<TZORTableData> table_data);

 private:
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TZORTableData>> table_data_list_;
};

// Holds a database data's (or table data's) lock for a scope.
template <class T>
class TZORLockGuard {
 public:
  explicit TZORLockGuard(T& object) : object_(object) { object_.Lock(); }
  ~TZORLockGuard() { object_.Unlock(); }
  TZORLockGuard(const TZORLockGuard&) = delete;
  TZORLockGuard& operator=(const TZORLockGuard&) = delete;

 private:
  T& object_;
};

}  // namespace zor
