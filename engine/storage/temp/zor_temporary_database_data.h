// TZORTemporaryDatabaseData: the process's TEMP database, whose tables
// (zor_temporary_table_data.h) hold the SQL layer's scratch results and the
// tables components declare temporary.
//
// There is one per process, shared by every session: CreateShared-
// TemporaryDatabase makes it at start-up (EngineInit calls it),
// SharedTemporaryDatabase gives it to whoever connects a session to "TEMP",
// and FreeSharedTemporaryDatabase frees it at shut-down (tests use it to
// start afresh). Sessions keep their own session ids here (0 for one
// that has none). A table data is
// found by name through FindOrCreateTableData and exists from its
// CreateTable on.
//
// Object ids are counted from 1 under the database's lock and never reused;
// running out of them raises 41901 instead of handing one out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tables/zor_database_data.h"

namespace zor {

class TZORTemporaryDatabaseData : public TZORDatabaseData {
 public:
  static constexpr const char* kName = "TEMP";

  TZORTemporaryDatabaseData();

  // Joins the session list; the session keeps its id (a session without
  // one, id -1, gets 0).
  void ConnectSession(TZORBaseSession& session) override;
  // The tables that exist (created and not deleted).
  void GetTablesList(std::vector<zet::AnsiString>& list) override;
  std::unique_ptr<TZORTableData> CreateTableData(TZORCursor& cursor) override;
  int32_t GetNewObjectId() override;

 private:
  int32_t last_object_id_ = 0;
};

// The process's TEMP database. Creating it again keeps the one there is.
void CreateSharedTemporaryDatabase();
// 41916 "The TEMP database is not created" before CreateSharedTemporaryDatabase.
TZORTemporaryDatabaseData& SharedTemporaryDatabase();
void FreeSharedTemporaryDatabase();

}  // namespace zor
