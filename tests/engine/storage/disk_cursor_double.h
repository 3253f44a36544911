// A cursor and a session over disk tables for the storage tests, working as
// the engine's local cursor does: under the database lock, write errors
// left in ErrorCode, and the table opened for the cursor's whole life.
// Table creation, emptying and deletion run on a cursor that is not open,
// as the engine's own cursor calls them.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "engine/core/zor_cursor.h"
#include "engine/core/zor_session.h"
#include "engine/storage/zor_disk_database_data.h"
#include "engine/storage/zor_disk_table_data.h"

namespace zor {

// Gives storage tests a minimal session and a full cursor over a disk database. The session
// forwards table lists, commits, rollbacks and flushes to the database and keeps the transaction
// flag, which the cursor's write lock consults to decide whether to stay held after a write. The
// cursor joins one session to one table and can be driven by row helpers or by the cursor
// interface, both of which post from the same edit buffer. For a new table, build a cursor with
// `open` false, create the table through it, then open another for the rows.
class TZORDiskSessionDouble : public TZORBaseSession {
 public:
  explicit TZORDiskSessionDouble(TZORDiskDatabaseData* database) : database_(database) {}
  bool GetConnected() const override { return connected_; }
  void SetConnected(bool value) override { connected_ = value; }
  bool GetSuppressDBHeaderErrors() const override { return false; }
  // The setting is dropped, and the getter goes on answering false.
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase() override {}
  void DeleteDatabase() override {}
  void RenameDatabase(std::string_view) override {}
  void GetTablesList(std::vector<zet::AnsiString>& list) override { database_->GetTablesList(list); }
  bool TableExists(std::string_view name) override { return database_->TableExists(name); }
  // Only raises the flag; the database is not told. From here on, write locks taken by this
  // session's cursors outlive the single write.
  void StartTransaction() override { InTransaction = true; }
  void Commit(bool flush) override {
    // The flag is cleared after the database has committed, so a commit that throws leaves the
    // session in its transaction and a rollback can still follow.
    database_->Commit(SessionID, flush);
    InTransaction = false;
  }
  void Rollback() override {
    // Cleared first, unlike in Commit: the session counts as out of the transaction even if the
    // database's rollback throws.
    InTransaction = false;
    database_->Rollback(SessionID);
  }
  void FlushBuffers() override { database_->FlushBuffers(); }

 private:
  // Borrowed, never deleted here; the database must outlive the session.
  TZORDiskDatabaseData* database_;
  bool connected_ = false;
};

// Keeps one table's data at hand for its whole life, while the open state comes and goes. Row
// helpers return true when ErrorCode is 0 after the write, but a table lock that can't be had in
// multi-user mode is thrown instead.
class TZORDiskCursorDouble : public TZORCursor {
 public:
  // Finds or makes the table data; opens the table when `open`.
  TZORDiskCursorDouble(TZORDiskDatabaseData* database, std::string_view table_name, TZORBaseSession* session,
                       bool open = true, bool exclusive = false);
  ~TZORDiskCursorDouble() override;

  TZORDiskTableData& Table() { return *table_; }

  void UseIndex(std::string_view index_name);
  bool InsertRow(std::span<const TZORVariant* const> values);
  // Lets a test write the row in braces, as in InsertRow({&id, nullptr}), where nullptr stands for
  // a null field. The span points into the braces' temporary array, which lives until the call
  // returns.
  bool InsertRow(std::initializer_list<const TZORVariant*> values) {
    return InsertRow(std::span<const TZORVariant* const>(values.begin(), values.size()));
  }
  bool UpdateCurrentRow(std::span<const TZORVariant* const> values);
  bool UpdateCurrentRow(std::initializer_list<const TZORVariant*> values) {
    return UpdateCurrentRow(std::span<const TZORVariant* const>(values.begin(), values.size()));
  }
  bool DeleteCurrentRow();
  // Reads from the cursor's current record, so a record must have been fetched first.
  void ReadColumn(int32_t field_no, TZORVariant& value) const { GetFieldValue(value, field_no, true); }
  // --- TZORCursor ---------------------------------------------------------------
  void CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(std::string_view new_table_name) override;
  void InternalInitFieldDefs() override;
  void OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                            const TZORConstraintDefs& constraint_defs) override;
  void CloseTable() override;
  // Has no scope guard of its own: each call needs a matching UnlockTableData.
  void LockTableData() override { table_->Lock(); }
  void UnlockTableData() override { table_->Unlock(); }
  bool LockTable(TZORLockType, int32_t, int32_t, bool) override;
  bool UnlockTable(TZORLockType, bool) override;
  void AddIndex(const TZORIndexDef& index_def) override;
  void DeleteIndex(std::string_view name) override;
  void DeleteAllIndexes() override;
  zet::AnsiString FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created) override;
  bool IndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                   const std::vector<zet::AnsiString>& case_sensitivity) override;
  void CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no, TZORCursor& dest_cursor) override;
  void InternalInitRecord(uint8_t* record_buffer, bool insert_mode) override;
  int64_t GetRecordCount() override;
  TZORGetRecordResult GetRecordBuffer(TZORGetRecordMode mode) override;
  void SetRecNo(int64_t value) override;
  int64_t GetRecNo() override;
  int32_t CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  void InternalFirst() override;
  void InternalLast() override;
  // Nothing to prepare: the new row is built in the edit buffer, and the table first hears of it
  // in InternalPost.
  void InternalInsert() override {}
  void InternalEdit() override;
  void InternalCancel(bool) override {}
  void InternalPost(bool to_insert) override;
  void InternalDelete() override;
  bool IsRecordLocked() override;
  void ApplyDistinct(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity) override;
  void ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) override;
  void DeactivateFilters() override;
  bool Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values, bool case_insensitive,
              bool partial_key) override;
  bool FindKey(TZORSearchCondition search_condition) override;
  bool IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op, const TZORVariant& value) override;
  std::unique_ptr<TZORStream> InternalCreateBlobStream(bool, bool, int32_t, TZORBLOBOpenMode, bool) override;
  void InternalCloseBLOB(int32_t) override {}
  void ClearBLOBStreams(bool) override {}
  int64_t LastAutoincValue(int32_t field_no) override { return table_->LastAutoincValue(field_no, Session); }
  // The batch calls change only this flag. CancelBatchUpdate does the same as EndBatchUpdate and
  // takes back no rows.
  void BeginBatchUpdate() override { InBatchUpdate = true; }
  void EndBatchUpdate() override { InBatchUpdate = false; }
  void CancelBatchUpdate() override { InBatchUpdate = false; }
  bool CheckConstraints(bool to_insert) override;

  // The buffer a row is prepared in before posting (the data set's buffer).
  uint8_t* EditBuffer() const { return edit_buffer_; }

 private:
  // Nested so that it can reach the cursor's private database_ and its MultiUser setting.
  class WriteLock;
  void PostBuffer(bool to_insert);

  void Open();
  TZORDiskDatabaseData* database_;
  // Set once in the constructor and kept after CloseTable, so a closed cursor can still empty,
  // rename or delete its table.
  TZORDiskTableData* table_;
  // Owned by this class: allocated in Open and freed in the destructor, not in CloseTable.
  uint8_t* edit_buffer_ = nullptr;
};

}  // namespace zor
