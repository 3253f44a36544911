// TZORMemoryTableData: one table of the process's MEMORY database, with its
// records, B-tree indexes and BLOB values held in memory.
//
// Records live in a TZORMemoryRecordManager, index pages in a memory page
// store of the table's own (TZORMemoryPageManager), BLOB values in a table
// of value blocks named by 32-bit handles. A table lives from CreateTable
// until DeleteTable (or the end of the process); closing its last cursor
// does not end it.
//
// Changes and transactions (zor_process_table_data.h): every session of
// the MEMORY database has session id 0 and shares one set of changes.
// Record and BLOB changes take effect at once and stay after a rollback;
// index pages are applied at the end of every write, so after any commit or
// rollback every index agrees with the records. A write that fails half-way
// drops its index page changes and undoes its record and BLOB change.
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

#include "engine/storage/blobs/zor_disk_blob_cache.h"
#include "engine/storage/memory/zor_memory_page_manager.h"
#include "engine/storage/memory/zor_memory_record_manager.h"
#include "engine/storage/memory/zor_process_table_data.h"

namespace zor {

class TZORMemoryTableData : public TZORProcessTableData {
 public:
  static constexpr int32_t kDefaultAllocRecordsBy = 1000;

  TZORMemoryTableData(TZORDatabaseData* database_data, std::string_view table_name,
                      int32_t alloc_records_by = kDefaultAllocRecordsBy);
  ~TZORMemoryTableData() override;

  void CreateRecordManager() override;
  // 10025 "Error creating table - no fields were specified" without
  // columns; 20257 for a BLOB compression no value could be stored with;
  // 41904 when the table exists.
  void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  void EmptyTable(TZORCursor* cursor) override;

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

  TZORMemoryPageManager& Pages() const { return static_cast<TZORMemoryPageManager&>(*PageStore()); }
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

  // --- BLOB values (zor_memory_table_blobs.cc) ---------------------------------
  uint32_t Handle(const uint8_t* record_buffer, int32_t field_no) const;
  void SetHandle(uint8_t* record_buffer, int32_t field_no, uint32_t handle) const;
  // The column's value block, or null for NULL; `missing_code` is raised
  // when the column names a block that does not exist.
  TZORDiskBLOBCache* FindValue(const uint8_t* record_buffer, int32_t field_no, const ZORError& missing_code) const;
  // 41908 for a column that is not a BLOB column of the table.
  void CheckBlobField(int32_t field_no) const;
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

  TZORBlobCacheTable blobs_;
  int32_t alloc_records_by_;
};

}  // namespace zor
