// TZORMemoryTableData: one table of the process's MEMORY database, with its
// records, B-tree indexes and BLOB values held in memory.
//
// Records live in a TZORMemoryRecordManager, index pages in a memory page
// store of the table's own (TZORMemoryPageManager), BLOB values in a table
// of value blocks named by 32-bit handles. A table lives from CreateTable
// until DeleteTable (or the end of the process); closing its last cursor
// does not end it.
//
// Changes and transactions. Every session of the MEMORY database has
// session id 0 and shares one set of changes. Record and BLOB changes take
// effect at once and stay after a rollback. Index pages are applied at the
// end of every write, inside a transaction too, so the indexes always
// describe the records as they are: a commit has nothing left to write and
// a rollback nothing to drop, and after either every index agrees with the
// records (temporary indexes are brought up to date on rollback). A write
// that fails half-way drops its index page changes and undoes its record
// and BLOB change, so no failure leaves indexes and records apart.
//
// BLOB values. A BLOB column of a record buffer holds, at the column's
// offset, a 4-byte little-endian handle (0: none; the rest of the column is
// zero); the column's null bit is set exactly when there is no value. A
// handle names one value block: NumBlocks, UncompressedSize and the value's
// stored form (zor_blob_coding.h). A block belongs either to one stored
// record ("stored") or to the record buffer a value was just written into
// ("pending"):
//   - writing a value into a buffer (WriteBLOBFieldToRecordBuffer,
//     SetDirectBlobData) makes a pending block and drops the buffer's
//     previous pending one; a stored block is never touched by a buffer;
//   - posting takes the buffer's pending blocks into the stored record,
//     copies a stored block another record owns, and drops the stored
//     blocks it replaces; deleting a record drops its blocks;
//   - cancelling drops the buffer's pending blocks
//     (ClearModifiedBLOBFieldsInRecordBuffer, ClearBLOBFieldsInRecordBuffer).
// So a value written and never posted leaves the stored value as it was,
// and no block is freed while a stored record names it. A handle nobody
// holds any more (a stale buffer) is simply not found.
//
// Locking: every operation takes the table's lock, which is the MEMORY
// database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/blobs/zor_disk_blob_cache.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "engine/storage/memory/zor_memory_page_manager.h"
#include "engine/storage/memory/zor_memory_record_manager.h"

namespace zor {

class TZORMemoryDatabaseData;

class TZORMemoryTableData : public TZORTableData {
 public:
  static constexpr int32_t kDefaultAllocRecordsBy = 1000;

  TZORMemoryTableData(TZORDatabaseData* database_data, std::string_view table_name,
                      int32_t alloc_records_by = kDefaultAllocRecordsBy);
  ~TZORMemoryTableData() override;

  // --- Managers ---------------------------------------------------------------
  void CreateRecordManager() override;
  void CreateFieldManager(const TZORFieldDefs& field_defs) override;
  void CreateIndexManager(const TZORIndexDefs& index_defs) override;
  // 30040 "Not implemented yet" for a constraint other than PRIMARY KEY,
  // UNIQUE, NOT NULL and CHECK.
  void CreateConstraintManager(const TZORConstraintDefs& constraint_defs) override;
  // Index pages are applied (cancelled) whether or not the session is in a
  // transaction (see the header).
  void ApplyChanges(int32_t session_id, bool in_transaction) override;
  void CancelChanges(int32_t session_id, bool in_transaction) override;

  // --- Table operations -------------------------------------------------------
  // 10025 "Error creating table - no fields were specified" without
  // columns; 20257 for a BLOB compression no value could be stored with.
  void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  // The base check (20017 while cursors have the table open, unless
  // design_mode), then the table data frees itself, unless design_mode and
  // cursors still use it. The object must not be used afterwards.
  void DeleteTable(TZORCursor* cursor, bool design_mode) override;
  void EmptyTable(TZORCursor* cursor) override;
  void OpenTable(TZORCursor& cursor) override;
  void CloseTable(TZORCursor& cursor) override;
  int32_t AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TZORCursor* cursor) override;

  // --- Record numbering ---------------------------------------------------------
  int64_t GetBitmapRecordCount(int32_t session_id) override;
  int64_t RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const override { return record_id.PageNo; }
  TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const override {
    return {static_cast<int32_t>(rec_no), 0};
  }
  bool RecordPositionsAreDense() const override;

  // --- BLOBs --------------------------------------------------------------------
  void WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) override;
  // Drops the column's pending value (the column becomes NULL); a stored
  // value stays with its record.
  void ClearBLOBFieldInRecordBuffer(uint8_t* record_buffer, int32_t field_no) override;
  void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* record_buffer) override;
  std::unique_ptr<TZORStream> InternalCreateBlobStream(TZORCursor& cursor, bool to_insert, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode) override;
  // A copy of the value's stored form in a new engine block (none for
  // NULL), with the column's coding in the descriptor; 10511 when the
  // column names a value that does not exist.
  void GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  // The value becomes the column's pending value, coded again when the
  // descriptor names another coding; CompressedSize 0 makes it NULL.
  void SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void FreeDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;

  // --- Records ------------------------------------------------------------------
  // 10010 / 10018 "Nil pointer occured" without record manager or current
  // record buffer.
  bool InsertRecord(TZORCursor& cursor) override;
  // 10014 / 10017. False when the record no longer exists.
  bool UpdateRecord(TZORCursor& cursor) override;
  // 10013. False when the record no longer exists.
  bool DeleteRecord(TZORCursor& cursor) override;

  // --- Reads --------------------------------------------------------------------
  // 10074 without record manager; a number with no record leaves the cursor.
  void InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) override;
  // 10033 without record manager.
  int64_t InternalGetRecNo(TZORCursor& cursor) override;
  // 10009 without record manager.
  int64_t InternalGetRecordCount(TZORCursor& cursor) override;
  int64_t LastAutoincValue(int32_t field_no, TZORBaseSession* session) override;
  void Rollback(int32_t session_id) override;

  TZORMemoryPageManager& Pages() const { return *page_manager_; }
  TZORMemoryRecordManager* MemoryRecordManager() const;
  // Value blocks held for the table (stored and pending).
  size_t BlobBlockCount() const { return blobs_.Count(); }

 private:
  // What posting one record buffer does to its BLOB columns.
  struct TBlobPost {
    struct TColumn {
      int32_t FieldNo;
      uint32_t Handle;
      bool Null;
    };
    std::vector<uint32_t> Adopted;   // pending blocks the stored record takes
    std::vector<uint32_t> Copied;    // stored blocks made for it from another record's
    std::vector<uint32_t> Replaced;  // the old record's blocks it no longer names
    std::vector<TColumn> Before;     // columns of the buffer the post rewrote
  };

  int32_t SessionOf(const TZORCursor* cursor) const;
  // Drops every index page change of the session and of the engine's own
  // session (after a failed write).
  void DropPageChanges(int32_t session_id) noexcept;

  // --- BLOB values (zor_memory_table_blobs.cc) ---------------------------------
  uint32_t Handle(const uint8_t* record_buffer, int32_t field_no) const;
  void SetHandle(uint8_t* record_buffer, int32_t field_no, uint32_t handle) const;
  // The column's value block, or null for NULL; `missing_code` is raised
  // when the column names a block that does not exist.
  TZORDiskBLOBCache* FindValue(const uint8_t* record_buffer, int32_t field_no, int32_t missing_code) const;
  void CheckBlobField(int32_t field_no, int32_t native_error) const;
  // Drops the column's pending block and makes the column NULL (a stored
  // block is left to its record).
  void DropPendingValue(uint8_t* record_buffer, int32_t field_no);
  // Makes `value` the column's pending value (an empty one: NULL).
  void SetPendingValue(uint8_t* record_buffer, int32_t field_no, std::unique_ptr<TZORDiskBLOBCache> value);
  // Posting a record buffer over `old_record` (null for an insert).
  TBlobPost PrepareBlobPost(uint8_t* record_buffer, const uint8_t* old_record);
  void CommitBlobPost(const TBlobPost& post);
  void UndoBlobPost(uint8_t* record_buffer, const TBlobPost& post) noexcept;
  // Drops the stored blocks a deleted record held.
  void DropStoredValues(const uint8_t* record);

  std::unique_ptr<TZORMemoryPageManager> page_manager_;
  TZORBTreeIndexFactory index_factory_;
  TZORBlobCacheTable blobs_;
  int32_t alloc_records_by_;
};

}  // namespace zor
