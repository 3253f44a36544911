// TZORMemoryDatabaseData: the process's MEMORY database, whose tables live
// in memory (zor_memory_table_data.h) until they are deleted or the
// process ends.
//
// There is one per process, shared by every session: CreateSharedMemory-
// Database makes it at start-up (EngineInit calls it), SharedMemoryDatabase
// gives it to whoever connects a session to "MEMORY" (the component layer's
// list of database data), and FreeSharedMemoryDatabase frees it at
// shut-down (tests use it to start afresh). Every session connected to it
// gets session id 0; a table data is found by name through
// FindOrCreateTableData and exists from its CreateTable on.
//
// Object ids are counted from 1 under the database's lock and never reused;
// running out of them raises 41901 instead of handing one out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tables/zor_database_data.h"

namespace zor {

class TZORMemoryDatabaseData : public TZORDatabaseData {
 public:
  static constexpr const char* kName = "MEMORY";

  TZORMemoryDatabaseData();

  // Every session works under session id 0.
  void ConnectSession(TZORBaseSession& session) override;
  // The tables that exist (created and not deleted).
  void GetTablesList(std::vector<zet::AnsiString>& list) override;
  std::unique_ptr<TZORTableData> CreateTableData(TZORCursor& cursor) override;
  int32_t GetNewObjectId() override;

 private:
  int32_t last_object_id_ = 0;
};

// The process's MEMORY database. Creating it again keeps the one there is.
void CreateSharedMemoryDatabase();
// 41909 "The MEMORY database is not created" before CreateSharedMemoryDatabase.
TZORMemoryDatabaseData& SharedMemoryDatabase();
void FreeSharedMemoryDatabase();

}  // namespace zor
