// TZORLocalCursor: the engine's cursor over one table of a local session's
// database, through which data sets, the SQL executor and index creation
// read and write tables.
//
// Table work is delegated to the storage engine's table data (disk,
// in-memory or temporary), found through the session's database data. The
// cursor adds three things of its own:
//   - the multi-user lock protocol of editing, posting and deleting on disk
//     tables: an edit takes the table's ltSIRW lock (ltXIRW in a
//     transaction) and the record's lock and keeps both until post or
//     cancel; a post takes ltRW (ltXIRW) in one-try attempts
//     (retry::kPostRounds), a delete likewise (retry::kDeleteRounds),
//     leaving the table data's lock during each pause; a record lock is
//     tried as EditRecordLockRetry says (retry::kRecordLock unless the
//     caller asks otherwise);
//   - the check that a record did not change under the user: an edit, an
//     update and a delete re-read the stored record and compare it with the
//     one shown (also in single-user mode);
//   - record writes never raise for a refused or failed write: they leave
//     0 or a code -1 .. -13 in ErrorCode (zor_engine_error.h), with the
//     failure's message in ErrorMessage for -8. Exceptions the writes do not
//     catch (file errors of the storage) pass through once the locks are
//     released as for a failed write.
//
// A write the table refused or that failed half-way never leaves its pages
// behind: outside a transaction the session's pending page changes are
// dropped (a running batch update with them) and the table's counters read
// again, so the next write cannot commit half a record. Inside a
// transaction the whole transaction is rolled back, since its pages hold
// the half write, and the write raises 42601 "The write failed and the
// transaction was rolled back: ..." with the failure's own message, so the
// caller learns it before a Commit answers 20229.
//
// A database open read-only (asked for, or another process holds the
// file's single-user connection) refuses every write before anything is
// done: edits, posts, deletes and table maintenance raise 42600 "Cannot
// change table '%s': the database is open read-only". Opening a table there
// makes the cursor ReadOnly, which the table component takes over.
//
// Record buffers: the data set hands its buffers over as
// CurrentRecordBuffer and EditRecordBuffer (zor_cursor.h for the layout);
// an update and a delete take the record's id from the bookmark bytes of
// CurrentRecordBuffer, an insert writes the new id and the flag 3 there.
//
// Locking: the table data's lock (the database data's) is held during
// edit, post, delete, cancel, reads and BLOB stream opening; table
// maintenance, opening and closing hold the database data's lock. Pauses go
// through the session's sleeper.
//
// Ownership: the table data and the database data belong to the session's
// database; the cursor owns its definition copies, record bitmap and
// filter. A cursor is opened once; its owner makes a new one for every open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/cursor/zor_cursor.h"

namespace zor {

class TZORDatabaseData;
class TZORDiskTableData;
class TZORLocalBLOBStream;
class TZORLocalSession;
class TZORTableData;

class TZORLocalCursor : public TZORCursor {
 public:
  TZORLocalCursor();
  // Closes the table; never raises. Whoever must hear of a failing close
  // (an unlock refused) calls CloseTable first, as the data set does.
  ~TZORLocalCursor() override;

  // --- Table maintenance ----------------------------------------------------
  // Replaces a table of the same name (its data is lost).
  void CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  // 20132 "Table '%s' not found".
  void DeleteTable() override;
  // 20133 "Table '%s' not found".
  void EmptyTable() override;
  // 20134 "Table '%s' not found", 30451 "Table %s already exists", 30452
  // "Cannot rename table '%s' into itself"; a change of letter case only is
  // a rename.
  void RenameTable(std::string_view new_table_name) override;
  void InternalInitFieldDefs() override;
  // Opens TableName. A MEMORY or TEMP table that does not exist is made
  // from the definitions when there are field definitions, else 10028
  // "Table not found, table name = %s"; a disk table ignores them.
  void OpenTableByFieldDefs(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                            const TZORConstraintDefs& constraint_defs) override;
  // Opens a cursor on a table data its caller already holds.
  void OpenTable(TZORTableData* table_data);
  void CloseTable() override;

  // --- Locks ----------------------------------------------------------------
  void LockTableData() override;
  void UnlockTableData() override;
  // Disk tables only; other engines answer true.
  bool LockTable(TZORLockType lock_type, int32_t try_count, int32_t delay, bool allow_xirw_after_sirw) override;
  bool UnlockTable(TZORLockType lock_type, bool ignore_if_no_lock) override;

  // --- Definitions ----------------------------------------------------------
  void RenameField(std::string_view field_name, std::string_view new_field_name) override;
  TZORIndexDefs& GetIndexDefs() override;
  // 20022 "Cannot create index '%s'. Index already exists".
  void AddIndex(const TZORIndexDef& index_def) override;
  // 20021 "Cannot delete index '%s'. Index not found".
  void DeleteIndex(std::string_view name) override;
  void DeleteAllIndexes() override;
  zet::AnsiString FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created) override;
  bool IndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                   const std::vector<zet::AnsiString>& case_sensitivity) override;
  void CopyFieldValue(int32_t src_field_no, bool direct_access, int32_t dest_field_no,
                      TZORCursor& dest_cursor) override;
  void InternalInitRecord(uint8_t* record_buffer, bool insert_mode) override;
  void FreeRecordBuffer(uint8_t*& buffer) override;

  // --- Navigation -----------------------------------------------------------
  int64_t GetRecordCount() override;
  TZORGetRecordResult GetRecordBuffer(TZORGetRecordMode mode) override;
  void SetRecNo(int64_t value) override;
  int64_t GetRecNo() override;
  // By the index in use (a record that cannot be read counts as smaller
  // when it is the first, greater when it is the second), then by page and
  // item number.
  int32_t CompareRecordsOrder(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  void InternalFirst() override;
  void InternalLast() override;

  // --- Record writes --------------------------------------------------------
  void InternalInsert() override {}
  void InternalEdit() override;
  void InternalCancel(bool to_insert) override;
  void InternalPost(bool to_insert) override;
  void InternalDelete() override;
  bool IsRecordLocked() override;

  // --- Views ----------------------------------------------------------------
  void ApplyDistinct(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity) override;
  void ActivateFilters(std::string_view filter_text, bool case_insensitive, bool partial_key) override;
  void DeactivateFilters() override;
  bool Locate(std::string_view key_fields, std::span<const TZORVariant* const> key_values, bool case_insensitive,
              bool partial_key) override;
  bool FindKey(TZORSearchCondition search_condition) override;
  bool IsAnyRecordMatchCondition(std::string_view field_name, TZORDataOperator op, const TZORVariant& value) override;

  // --- BLOBs, batches, constraints ------------------------------------------
  // A stream on visible column `field_no` of the current record, kept in
  // the cursor's list (the pointer is the list's) until InternalCloseBLOB,
  // ClearBLOBStreams or CloseTable; what it wrote reaches the record buffer
  // when it is closed, and the table when the record is posted. None when a
  // multi-user shared table lock is refused (retry::kReadTableLock) or the
  // record is gone. 10110 "Invalid field number - FieldNo = %d, FieldCount
  // = %d" beyond the visible columns; 10115 "BLOB field already opened.
  // FieldNo = %d, FieldName = %s" for a second writing stream on a column
  // (a reading one beside it is allowed).
  TZORLocalBLOBStream* CreateBLOBStream(bool to_insert, bool to_edit, int32_t field_no, TZORBLOBOpenMode open_mode,
                                        bool can_do_get_record_buffer);
  // The same stream handed to the caller instead (it is not listed and
  // stores nothing when dropped): for readers such as the SQL layer.
  std::unique_ptr<TZORStream> InternalCreateBlobStream(bool to_insert, bool to_edit, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode,
                                                       bool can_do_get_record_buffer) override;
  // Stores what the listed streams of the column wrote into the record
  // buffer (a stream that wrote nothing gives its cached value back) and
  // frees them; a component stream still using one is left empty
  // (TZORBLOBStream::LocalStreamClosed). 10118 for a column beyond the
  // visible ones.
  void InternalCloseBLOB(int32_t field_no) override;
  // InternalCloseBLOB of every listed stream (with write_only, of those
  // opened for writing).
  void ClearBLOBStreams(bool write_only) override;
  // `bytes` as the whole value of visible BLOB column `field_no` in the
  // current record buffer, as a stream that wrote them and was closed
  // would leave them, without the stream: the table codes them for the
  // column (compressed where it compresses). Empty bytes are NULL. For a
  // record being made (a query's result), not one being edited.
  void WriteBlobBytes(int32_t field_no, std::string_view bytes);
  int32_t BLOBStreamCount() const { return static_cast<int32_t>(blob_streams_.size()); }
  int64_t LastAutoincValue(int32_t field_no) override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool CheckConstraints(bool to_insert) override;

  // The open table's shared data (not owned), or null.
  TZORTableData* TableData() const { return table_data_; }
  // Null unless the table is a disk table.
  TZORDiskTableData* DiskTableData() const;
  TZORDatabaseData* DatabaseData() const { return database_data_; }

 private:
  TZORLocalSession& LocalSession() const;
  TZORTableData& Table(const ZORError& no_table) const;
  // DatabaseData re-read from the session; 42008 when it is not connected.
  TZORDatabaseData& RefreshDatabaseData();
  bool IsTemporaryEngine() const;
  bool MultiUserDisk() const;
  // Single-user: another connection's open transaction of this process
  // holds the table, so a change must be refused (-13).
  bool HeldByAnotherConnection();
  int32_t SessionId() const;
  bool InTransaction() const;
  void RefreshIndexAndConstraintDefs();
  void StartOpenCursor();
  // Repeats a one-try table lock for the policy's time (TZORRetryWait, on
  // the session's sleeper's clock), leaving the table data lock during each
  // pause of policy.DelayMs.
  bool LockTableInRounds(TZORLockType lock_type, const TZORRetryPolicy& policy);
  void PostBody(bool to_insert);
  void DeleteBody();
  // After a refused or failed record write (see above).
  void CancelFailedWrite(bool in_transaction) noexcept;
  // One write of the table data (insert, update or delete), true when done.
  // A refusal (false) or a failure is cancelled; outside a transaction a
  // refusal leaves `refusal` in ErrorCode and a failure passes on, inside
  // one both raise 42601.
  bool StorageWrite(const std::function<bool()>& write, TZORCursorError refusal);
  // 42600 on a database open read-only.
  void CheckWritable();
  // Before the cursor needs its table to itself (creating, deleting,
  // emptying or renaming it, opening it exclusively): the session frees the
  // tables its transaction keeps open for later INSERTs
  // (zor_local_session.h), which would otherwise hold the table.
  void FreeWhatTheTransactionKeeps();
  std::vector<zet::AnsiString> TableColumnNames(const std::vector<zet::AnsiString>& field_names) const;
  // The checks, locks and re-read of a BLOB stream's opening; with
  // `listed` a writing stream must be the column's only one.
  std::unique_ptr<TZORStream> MakeBlobStream(bool to_insert, bool to_edit, int32_t field_no, TZORBLOBOpenMode open_mode,
                                             bool can_do_get_record_buffer, bool listed);
  // InternalCloseBLOB of a table column.
  void CloseBlobColumn(int32_t column);

  TZORTableData* table_data_ = nullptr;        // not owned
  TZORDatabaseData* database_data_ = nullptr;  // not owned
  std::vector<std::unique_ptr<TZORLocalBLOBStream>> blob_streams_;
};

}  // namespace zor
