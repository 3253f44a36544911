// A session and a cursor over the tables of the MEMORY and TEMP databases
// for the storage tests, working as the engine's local cursor does: under
// the database lock, write errors left in ErrorCode, BLOB streams kept in
// the cursor's list until their column is closed. These databases have no
// locks between sessions, so every lock is granted at once.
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
  // FieldNo counts the table's columns. The stream stays in the cursor's
  // list (owned) until InternalCloseBLOB; the returned pointer is the
  // list's.
  TZORStream* OpenBlobStream(int32_t field_no, TZORBLOBOpenMode open_mode, bool to_insert);
  std::unique_ptr<TZORStream> InternalCreateBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode,
                                                       bool can_do_get_record_buffer) override;
  // Stores what the column's written streams hold in CurrentRecordBuffer
  // and frees them.
  void InternalCloseBLOB(int32_t field_no) override;
  void ClearBLOBStreams(bool write_only) override;
  // Drops the BLOB values written and not posted, as a cancelled insert or
  // edit does.
  void InternalCancel(bool to_insert) override;

 private:
  struct TOpenStream {
    int32_t FieldNo;
    TZORBLOBOpenMode Mode;
    std::unique_ptr<TZORStream> Stream;
  };
  std::vector<TOpenStream> blob_streams_;
};

}  // namespace zor
