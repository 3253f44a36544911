// A cursor and a session over disk tables for the storage tests, working as
// the engine's local cursor does: under the database lock, write errors
// left in ErrorCode, and the table opened for the cursor's whole life.
// Table creation, emptying and deletion run on a cursor that is not open,
// as the engine's own cursor calls them.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"

namespace zor {

class TZORDiskSessionDouble : public TZORBaseSession {
 public:
  explicit TZORDiskSessionDouble(TZORDiskDatabaseData* database) : database_(database) {}
  bool GetConnected() const override { return connected_; }
  void SetConnected(bool value) override { connected_ = value; }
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
  void FlushBuffers() override { database_->FlushBuffers(); }

 private:
  TZORDiskDatabaseData* database_;
  bool connected_ = false;
};

class TZORDiskCursorDouble : public TZORTableCursorDouble {
 public:
  // Finds or makes the table data; opens the table when `open`.
  TZORDiskCursorDouble(TZORDiskDatabaseData* database, std::string_view table_name, TZORBaseSession* session,
                       bool open = true, bool exclusive = false);
  ~TZORDiskCursorDouble() override;

  TZORDiskTableData& Table() { return *table_; }

  // The table lock a write takes inside a transaction: ltXIRW, as the
  // engine's cursor takes it; a test may ask for ltRW instead, which also
  // keeps other sessions from reading until the transaction ends.
  TZORLockType TransactionWriteLock = ltXIRW;

  // --- TZORCursor ---------------------------------------------------------------
  void RenameTable(std::string_view new_table_name) override;
  bool LockTable(TZORLockType, int32_t, int32_t, bool) override;
  bool UnlockTable(TZORLockType, bool) override;
  bool IsRecordLocked() override;

 protected:
  // Writes in multi-user mode take the table's write lock (ltRW, or
  // TransactionWriteLock in a transaction); an insert first reads the
  // counters afresh.
  void BeginWrite() override;
  void EndWrite() noexcept override;
  void PrepareInsert() override;

 private:
  void Open();
  TZORDiskDatabaseData* database_;
  TZORDiskTableData* table_;
  bool write_lock_held_ = false;
  TZORLockType write_lock_type_ = ltRW;
};

}  // namespace zor
