// A session and a cursor over the tables of the MEMORY and TEMP databases
// for the storage tests, working as the engine's local cursor does
// (zor_table_cursor_double.h). These databases have no locks between
// sessions, so every lock is granted at once.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"

namespace zor {

// A session whose transactions reach its database data.
class TZORScratchSessionDouble : public TZORBaseSession {
 public:
  explicit TZORScratchSessionDouble(TZORDatabaseData* database) : database_(database) {
    database_->ConnectSession(*this);
  }
  ~TZORScratchSessionDouble() override { database_->DisconnectSession(*this); }
  bool GetConnected() const override { return true; }
  void SetConnected(bool) override {}
  bool GetSuppressDBHeaderErrors() const override { return false; }
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase() override {}
  void DeleteDatabase() override {}
  void RenameDatabase(std::string_view) override {}
  void GetTablesList(std::vector<zet::AnsiString>& list) override { database_->GetTablesList(list); }
  bool TableExists(std::string_view name) override { return database_->TableExists(name); }
  void StartTransaction() override { InTransaction = true; }
  void Commit(bool flush) override {
    database_->Commit(SessionID, flush);
    InTransaction = false;
  }
  void Rollback() override {
    InTransaction = false;
    database_->Rollback(SessionID);
  }
  void FlushBuffers() override {}

 private:
  TZORDatabaseData* database_;
};

class TZORScratchCursorDouble : public TZORTableCursorDouble {
 public:
  // Finds or makes the table data; opens the table when `open`.
  TZORScratchCursorDouble(TZORDatabaseData* database, std::string_view table_name, TZORBaseSession* session,
                          bool open = true);
  ~TZORScratchCursorDouble() override;

  TZORTableData& Table() { return *table_data_; }
  // Opens a table the cursor was made for without opening it.
  void Open();

  // --- TZORCursor ---------------------------------------------------------------
  bool LockTable(TZORLockType, int32_t, int32_t, bool) override { return true; }
  bool UnlockTable(TZORLockType, bool) override { return true; }
  bool IsRecordLocked() override { return false; }
};

}  // namespace zor
