// TZORDiskTableData: the disk engine's shared in-process state of one table
// of a database file: its catalog entry, its three system files, its field,
// index, constraint, record and BLOB managers.
//
// Table files: the metadata file (transacted, page type 8, ZLIB mode 1)
// holds the field, index and constraint definitions and then the roots of
// the record-page index and the BLOB-page index (-1 without BLOB columns);
// the most-updated file (transacted, page type 9, not compressed) holds the
// auto-increment counters, TableState and the low 32 bits of RecordCount;
// the locks file (direct, page type 7) holds the sessions' lock bytes.
//
// Life: made by the database data for a cursor's table; the first OpenTable
// reads the catalog and the metadata and makes the managers, the last
// CloseTable frees them, and the closing cursor then frees the object
// (FreeIfNoCursorsConnected), so the next open reads the table afresh.
// CreateTable leaves managers but no files or cursors; its caller frees the
// object and opens the table anew.
//
// Temporary indexes (never stored) keep their pages in a temporary page
// manager of the table's own (zor_temporary_page_manager.h: memory, then an
// unlinked temporary file, enciphered for an encrypted database), never in
// the database file; its changes are applied at the end of every operation.
//
// Every write of records or counters rewrites the most-updated file and,
// outside a batch update, commits the session's pages (inside a transaction
// the commit is the session's). Reads in multi-user mode are bracketed by a
// shared table lock and a reload of the most-updated file.
//
// Stored bytes are not trusted: a metadata or most-updated image that is
// larger than the table could have written, or whose streams do not parse,
// ends in the engine's error before anything is allocated for it.
//
// Connections of one process in single-user mode share this object; each
// has its own session id and so its own uncommitted pages. While one's open
// transaction holds the table (TZORDiskDatabaseData::TransactionHolder), the
// others' changes are refused: the lock calls refuse every lock a
// transaction's write lock would refuse them in multi-user mode (answered at
// once: the holder's transaction ends by its own call), and the record and
// table operations raise 43204 as the last guard. Their reads see the table
// as committed: the counters in memory are reloaded for whichever session
// works on the table, as a multi-user read reloads them under its lock.
//
// Locking: every operation takes the table's lock (the database data's),
// except RenameTable and the lock calls, whose callers hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "engine/storage/blobs/zor_disk_blob_manager.h"
#include "engine/storage/records/zor_disk_record_manager.h"
#include "engine/storage/locks/zor_table_locks_file.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/temp/zor_temporary_page_manager.h"

namespace zor {

class TZORDiskPageManager;

// Page types of a table's system files.
inline constexpr uint16_t kTableLocksPageType = 7;
inline constexpr uint16_t kTableMetadataPageType = 8;
inline constexpr uint16_t kTableMostUpdatedPageType = 9;

class TZORDiskTableData : public TZORTableData {
 public:
  TZORDiskTableData(TZORDiskDatabaseData* database_data, std::string_view table_name);
  ~TZORDiskTableData() override;

  // --- Managers ---------------------------------------------------------------
  void CreateRecordManager() override;
  void CreateFieldManager(const TZORFieldDefs& field_defs) override;
  void CreateIndexManager(const TZORIndexDefs& index_defs) override;
  // 30040 "Not implemented yet" for a constraint other than PRIMARY KEY,
  // UNIQUE, NOT NULL and CHECK.
  void CreateConstraintManager(const TZORConstraintDefs& constraint_defs) override;
  void CreateBlobManager();
  void ApplyChanges(int32_t session_id, bool in_transaction) override;
  void CancelChanges(int32_t session_id, bool in_transaction) override;

  // --- Table operations -------------------------------------------------------
  // 20128 without columns. A failure gives back every page made (session
  // -2's changes cancelled) and adds no catalog entry.
  void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  // 20242 for an exclusive open while other cursors have the table; 20208 /
  // 20209 when the table lock is refused (the cursor stays listed).
  void OpenTable(TZORCursor& cursor) override;
  // The last cursor frees the managers and files; a BLOB cache still held
  // then raises 20150 "Blob cache not released" once all is freed. A table
  // lock that cannot be released raises 45702 once the table is closed (the
  // connection keeps the lock until it closes).
  void CloseTable(TZORCursor& cursor) override;
  // Frees this object through the database data that owns it when no cursor
  // has the table open (after the last CloseTable); the caller holds the
  // lock and does not touch the object again.
  void FreeIfNoCursorsConnected();
  // The catalog entry goes even when freeing the table's pages fails; that
  // failure is raised afterwards.
  void DeleteTable(TZORCursor* cursor, bool design_mode) override;
  void EmptyTable(TZORCursor* cursor) override;
  // The caller holds the lock and frees this object afterwards.
  void RenameTable(std::string_view new_table_name, TZORCursor* cursor) override;
  void RenameField(std::string_view field_name, std::string_view new_field_name) override;
  int32_t AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TZORCursor* cursor) override;

  // --- Record numbering ---------------------------------------------------------
  int64_t GetBitmapRecordCount(int32_t session_id) override;
  int64_t RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const override;
  TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const override;

  // --- BLOBs --------------------------------------------------------------------
  // Releases the record's caches that hold stored values; a modified one
  // (an edit not yet stored) stays.
  void ClearBlobsCacheInRecordBuffer(uint8_t* buffer) override;
  void WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) override;
  // Releases the column's cache unless it holds an edit not yet stored.
  void ClearBLOBFieldInRecordBuffer(uint8_t* record_buffer, int32_t field_no) override;
  // Drops every cache of the record, edits not yet stored included (an edit
  // that is cancelled).
  void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* record_buffer) override;
  std::unique_ptr<TZORStream> InternalCreateBlobStream(TZORCursor& cursor, bool to_insert, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode) override;
  void GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void FreeDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;

  // --- Records ------------------------------------------------------------------
  // A record the record manager could not store raises the cause it kept
  // (false only when it kept none).
  bool InsertRecord(TZORCursor& cursor) override;
  bool DeleteRecord(TZORCursor& cursor) override;
  bool UpdateRecord(TZORCursor& cursor) override;

  // --- Reads --------------------------------------------------------------------
  TZORGetRecordResult GetRecordBuffer(TZORCursor& cursor, TZORGetRecordMode mode) override;
  bool Locate(TZORCursor& cursor, TZORExpression* search_expression) override;
  bool FindKey(TZORCursor& cursor, TZORSearchCondition search_condition) override;
  void SetRecNo(TZORCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNo(TZORCursor& cursor) override;
  void InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) override;
  int64_t InternalGetRecNo(TZORCursor& cursor) override;
  int64_t InternalGetRecordCount(TZORCursor& cursor) override;
  int64_t LastAutoincValue(int32_t field_no, TZORBaseSession* session) override;
  void Rollback(int32_t session_id) override;
  bool IsDiskTable() const override { return true; }

  // Reads the most-updated file into the field and record managers; 20176
  // without the file, 20164 for an image the table cannot have written.
  // In multi-user mode the caller holds a table lock (ltS around reads,
  // ltRW or ltXIRW around writes): the file is read afresh once per lock
  // period and then taken from the cache. A load outside any lock period is
  // read afresh every time (it is not recorded as the period's load).
  void LoadMostUpdated(int32_t session_id);

  // --- Locks --------------------------------------------------------------------
  bool LockTable(int32_t session_id, TZORLockType lock_type, int32_t try_count, int32_t delay_ms,
                 bool allow_xirw_after_sirw);
  bool LockTable(int32_t session_id, TZORLockType lock_type, TZORRetryPolicy policy, bool allow_xirw_after_sirw) {
    return LockTable(session_id, lock_type, policy.TryCount, policy.DelayMs, allow_xirw_after_sirw);
  }
  bool UnlockTable(int32_t session_id, TZORLockType lock_type, bool ignore_if_no_lock);
  bool LockRecord(int32_t session_id, const TZORPageItemID& record_id, int32_t try_count, int32_t delay_ms);
  bool LockRecord(int32_t session_id, const TZORPageItemID& record_id, TZORRetryPolicy policy) {
    return LockRecord(session_id, record_id, policy.TryCount, policy.DelayMs);
  }
  bool UnlockRecord(int32_t session_id, const TZORPageItemID& record_id);
  bool IsRecordLocked(int32_t session_id, const TZORPageItemID& record_id);

  int32_t TableID() const { return table_id_; }
  TZORDiskRecordManager* DiskRecordManager() const;
  TZORDiskBlobManager* BlobManager() const { return blob_manager_.get(); }
  TZORInternalDBTransactedAccessFile* MetadataFile() const { return metadata_file_.get(); }
  TZORInternalDBTransactedAccessFile* MostUpdatedFile() const { return most_updated_file_.get(); }
  TZORTemporaryPageManager* TemporaryPageManager() const { return temporary_page_manager_.get(); }
  // 20176 "Pointer is nil" without a page manager.
  TZORDiskPageManager& DiskPageManager() const;
  int32_t LastUsedTableState() const { return last_used_table_state_; }

 private:
  TZORDiskDatabaseData& Database() const;
  bool IsMultiUser() const;
  void SaveMostUpdated(int32_t session_id);
  void SaveMetadata(int32_t session_id);
  void LoadMetadata(int32_t session_id);
  void FreeManagersAndFiles() noexcept;
  // At a table's first open: the stored record count must equal the sum of
  // the record-page index's counts (41703). Skipped when the database data
  // remembers the table sound at the counters just loaded.
  void CheckRecordCount(int32_t session_id);
  TZORDiskDatabaseData::TSoundTableCounters SoundCounters() const;
  // The counters held now are no longer known sound (a cancelled change, a
  // rollback, a load that met another writer's counters).
  void ForgetSound();
  // A new temporary page manager and an index manager over it.
  void NewIndexManager();
  // The repair of a table at its first open under repair: the record-page
  // index is built anew from the data pages themselves (their own marks of
  // which slots hold records), so every record a page still holds is read
  // whatever the counts and the old index say. What the old index or the
  // stored count promised and the pages no longer hold is reported in the
  // cursor's RepairReport. A file with records larger than a page keeps the
  // old check: sound, or 10512.
  void RepairIfNeeded(TZORCursor& cursor, int32_t session_id);
  // The record manager's placement: whether the table's first stored index
  // has the record (disk form) at record_id; nothing without one, or while
  // an index is being built.
  std::optional<bool> PlacedByIndex(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* disk_record);
  // Opens the table's lock file; under repair one that cannot be read is
  // made anew (it holds no data, only the lock bytes of open sessions).
  void OpenLocksFile(int32_t locks_page, int32_t metadata_page, int32_t most_updated_page);
  // Single-user: whether another connection's open transaction holds the
  // table, and 43204 when it does.
  bool HeldElsewhere(int32_t session_id) const;
  void CheckNotHeldElsewhere(int32_t session_id) const;
  // Single-user: makes the counters in memory the ones `session_id` sees
  // (its own while its transaction holds the table, else the committed
  // ones), reloading them when another session's are loaded.
  void UseCountersOf(int32_t session_id);
  // Before a change of the table by `session_id`: refused when another
  // connection holds the table, the session's counters loaded, and in a
  // single-user transaction the table held by it from now on.
  void BeginChange(int32_t session_id, bool in_transaction);
  // The cursor's session locks ltS, reloads the counters and works on the
  // table for `body`; `refused` answers when the lock is refused.
  template <class Body, class Refused>
  auto UnderSharedLock(TZORCursor& cursor, bool sync_temporary_indexes, Body body, Refused refused)
      -> decltype(body());

  int32_t table_id_ = 0;
  std::unique_ptr<TZORTableLocksFile> table_locks_file_;
  std::unique_ptr<TZORInternalDBTransactedAccessFile> metadata_file_;
  std::unique_ptr<TZORInternalDBTransactedAccessFile> most_updated_file_;
  std::unique_ptr<TZORDiskBlobManager> blob_manager_;
  std::unique_ptr<TZORTemporaryPageManager> temporary_page_manager_;
  TZORBTreeIndexFactory index_factory_;
  bool exclusive_ = false;
  bool is_changing_table_list_ = false;
  int32_t last_used_table_state_ = -1;
  // The counters the record manager holds are ones the record-page index
  // was found sound at, or reached from them by this table's own writes;
  // each save of the counters then remembers them in the database data.
  bool known_sound_ = false;
  // Single-user, while a transaction holds the table: the session whose
  // view the counters in memory are; kNoSessionID when they are the
  // committed ones every session sees.
  int32_t counters_session_ = kNoSessionID;
  // The work buffers of PlacedByIndex, kept between calls.
  TZORBuffer placement_record_;
  int32_t placement_record_size_ = 0;
  std::unique_ptr<TZORIndexPosition> placement_position_;
};

}  // namespace zor
