// TZORTableData: the shared state of one open table, whatever the number of
// sessions and cursors using it, with the table-level logic every storage
// engine shares.
//
// A table data object owns the table's four managers (fields, indexes,
// constraints, records) and knows the cursors that have the table open.
// Everyone reads the managers through FieldManager() .. RecordManager();
// only the table data itself and the engines deriving from it make or drop
// them, since the managers refer to each other (the record manager to the
// field manager, the indexes to the page manager) and must change
// together. The engines (disk, in-memory, temporary) supply the record
// manager and the BLOB and record operations, and extend the base
// operations by calling them.
//
// Navigation (GetRecordBuffer, counts, record numbers, Locate, FindKey) is
// implemented in zor_navigation.cc, the scan planning it relies on in
// zor_scan_planner.h.
//
// Locking: the table has no lock of its own; Lock/Unlock enter its
// database data's re-entrant lock, which every caller holds while it reads
// or changes the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/containers/zor_record_bitmap.h"
#include "engine/core/base/zor_stream.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORBaseConstraintManager;
class TZORBaseFieldManager;
class TZORBaseIndexManager;
class TZORBaseRecordManager;
class TZORBaseSession;
class TZORCursor;
class TZORDatabaseData;
class TZORExpression;
class TZORScanSearchCondition;

// A BLOB handed out as one block: its stored form (block records, or the
// plain bytes without compression), CompressedSize bytes long, and how it
// was coded in the column it came from. A value taken into a column coded
// otherwise is coded again for that column; a BlockSize of 0 says the
// coding is not known, and the bytes are taken as the target column's own.
struct TZORPartialTemporaryBLOBDescriptor {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
  TZORCompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;
  int32_t BlockSize = 0;
};

class TZORTableData : public TZORRecordNumbering {
 public:
  explicit TZORTableData(TZORDatabaseData* database_data);
  // Frees the field, index, constraint and record managers in that order.
  ~TZORTableData() override;
  TZORTableData(const TZORTableData&) = delete;
  TZORTableData& operator=(const TZORTableData&) = delete;

  // --- Managers ---------------------------------------------------------------
  // The table's managers; nullptr before they are made (and after a
  // failed open).
  TZORBaseFieldManager* FieldManager() const { return field_manager_.get(); }
  TZORBaseConstraintManager* ConstraintManager() const { return constraint_manager_.get(); }
  TZORBaseIndexManager* IndexManager() const { return index_manager_.get(); }
  TZORBaseRecordManager* RecordManager() const { return record_manager_.get(); }
  // The engine's record manager for the current field definitions.
  virtual void CreateRecordManager() = 0;
  // New object ids, definitions copied, offsets computed, auto-increment
  // values reset.
  virtual void CreateFieldManager(const TZORFieldDefs& field_defs);
  // New object ids; the index manager takes the definitions.
  virtual void CreateIndexManager(const TZORIndexDefs& index_defs);
  // New object ids; only PRIMARY KEY, UNIQUE, NOT NULL and CHECK (else
  // 30058 "Not implemented yet"); each gets the table's name; copied, linked
  // and the unnamed ones named.
  virtual void CreateConstraintManager(const TZORConstraintDefs& constraint_defs);
  // The cursor's FieldValuesOffset and record geometry.
  virtual void InitCursorRecordSize(TZORCursor& cursor);
  // Outside a transaction the page manager applies (cancels) the session's
  // changes; inside one nothing happens.
  virtual void ApplyChanges(int32_t session_id, bool in_transaction);
  virtual void CancelChanges(int32_t session_id, bool in_transaction);

  // --- Table operations -------------------------------------------------------
  virtual void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                           const TZORConstraintDefs& constraint_defs) = 0;
  // Base: unless design_mode, 20017 "Cannot delete table '%s'. Table is open
  // by another dataset" while any cursor has the table open.
  virtual void DeleteTable(TZORCursor* cursor, bool design_mode);
  // Base: auto-increment values reset, every index emptied for the cursor's
  // session (kEngineSessionID without a cursor).
  virtual void EmptyTable(TZORCursor* cursor);
  // Base: 10150 "Cannot rename table '%s'. Table is open by another dataset"
  // while any cursor has it open, else the new name.
  virtual void RenameTable(std::string_view new_table_name, TZORCursor* cursor);
  virtual void OpenTable(TZORCursor& cursor);
  virtual void CloseTable(TZORCursor& cursor);
  // Base: 30343 "Field '%s' not found", 30344 "Cannot rename field '%s'.
  // Field '%s' already exists"; else renamed here and in every index column.
  virtual void RenameField(std::string_view field_name, std::string_view new_field_name);
  // Base: the index manager creates the index (cursor position kept); unless
  // the index or the cursor is temporary, the constraint a unique or primary
  // index implies is added. Returns the new index's object id.
  virtual int32_t AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor);
  // Base: the constraint of the index dropped (unless temporary), then the
  // index, for the cursor's session (kEngineSessionID without a cursor).
  virtual void DeleteIndex(int32_t index_id, TZORCursor* cursor);

  // --- Record numbering (TZORRecordNumbering) ---------------------------------
  virtual int64_t GetBitmapRecordCount(int32_t session_id) = 0;
  int32_t GetTableState() const override;
  int32_t GetIndexMaxEntriesPerPage(int32_t index_id) const override;

  // --- BLOBs ----------------------------------------------------------------
  // Base: nothing; engines drop the BLOB cache references of a record.
  virtual void ClearBlobsCacheInRecordBuffer(uint8_t* buffer);
  virtual void WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) = 0;
  // Base: nothing.
  virtual void ClearBLOBFieldInRecordBuffer(uint8_t* record_buffer, int32_t field_no);
  // Base: nothing; engines drop the BLOB values written into the record
  // buffer and not yet stored (an edit that is cancelled).
  virtual void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* record_buffer);
  // Base: ClearBLOBFieldInRecordBuffer for every BLOB column when the table
  // has BLOB columns (BlobFieldsPresent, which refuses block size 0).
  virtual void ClearBLOBFieldsInRecordBuffer(uint8_t* record_buffer);
  virtual std::unique_ptr<TZORStream> InternalCreateBlobStream(TZORCursor& cursor, bool to_insert, int32_t field_no,
                                                               TZORBLOBOpenMode open_mode) = 0;
  virtual void GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                                 TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) = 0;
  virtual void SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                                 TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) = 0;
  virtual void FreeDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                                  TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) = 0;

  // --- Records ----------------------------------------------------------------
  virtual bool InsertRecord(TZORCursor& cursor) = 0;
  virtual bool DeleteRecord(TZORCursor& cursor) = 0;
  virtual bool UpdateRecord(TZORCursor& cursor) = 0;

  // --- Navigation (zor_navigation.cc) ----------------------------------------
  virtual TZORGetRecordResult GetRecordBuffer(TZORCursor& cursor, TZORGetRecordMode mode);
  virtual bool Locate(TZORCursor& cursor, TZORExpression* search_expression);
  virtual bool FindKey(TZORCursor& cursor, TZORSearchCondition search_condition);
  virtual void SetRecNo(TZORCursor& cursor, int64_t rec_no);
  virtual int64_t GetRecNo(TZORCursor& cursor);
  int64_t GetRecordCount(TZORCursor& cursor);
  // Whether the cursor's current record (CurrentRecordBuffer) passes its
  // range, filter expression, SQL filter and record filter, in that order;
  // distinct is not part of the test.
  bool IsRecordInView(TZORCursor& cursor);
  // After a write of the cursor's current record (CurrentRecordID): an
  // active record bitmap shows the record when it passes the view, else
  // hides it (an index-based bitmap is cleared instead, to be built anew).
  void ShowOrHideWrittenRecord(TZORCursor& cursor);
  // The engine's moves and counts over the unrestricted table.
  virtual void InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) = 0;
  virtual int64_t InternalGetRecNo(TZORCursor& cursor) = 0;
  virtual int64_t InternalGetRecordCount(TZORCursor& cursor) = 0;

  // Base: 0; engines give the field manager's last value for the session.
  virtual int64_t LastAutoincValue(int32_t field_no, TZORBaseSession* session);
  // Base: RebuildTemporaryIndexes.
  virtual void Rollback(int32_t session_id);

  // --- Facts the scan planner asks ----------------------------------------------
  // A table of the disk engine.
  virtual bool IsDiskTable() const { return false; }
  // Every bit position below GetBitmapRecordCount is a live record, so a
  // full scan of the whole table may mark them all without reading one.
  virtual bool RecordPositionsAreDense() const { return !IsDiskTable(); }
  // The page manager's page data size, 0 without a page manager.
  virtual int32_t GetPageDataSize() const;

  // --- Non-virtual operations -------------------------------------------------
  void Lock();
  void Unlock();
  // Every definition gets a new object id from the database data.
  void AssignObjectIds(TZORMetaObjectDefs& defs);
  // The memory record size; a table without columns raises 10131 "Error
  // creating table - no fields were specified".
  int32_t GetRecordBufferSize() const;
  void EmptyIndex(int32_t index_id, int32_t session_id);
  void DeleteAllIndexes(TZORCursor* cursor);
  void EmptyAllIndexes(int32_t session_id);
  // The name of an index on exactly these columns, made as a temporary index
  // when none exists; 10324 "Cannot find index by ID = %d". The session's
  // changes are applied, or cancelled when anything raises.
  zet::AnsiString FindOrCreateIndex(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created);
  bool IndexExists(TZORCursor& cursor, const std::vector<zet::AnsiString>& field_names,
                   const std::vector<zet::AnsiString>& asc_desc, const std::vector<zet::AnsiString>& case_sensitivity);
  // False on a table without records; else the index refuses the insert or
  // the change of key.
  bool IsUniqueConstraintFailed(int32_t session_id, int32_t index_id, const uint8_t* new_record_buffer,
                                const uint8_t* old_record_buffer, bool to_insert, const TZORPageItemID& current_record_id);
  // Temporary indexes of every cursor of that session brought up to date.
  void RebuildTemporaryIndexes(int32_t session_id);

  bool IsRepairing = false;
  TZORPageManagerServices* PageManager = nullptr;  // set by the engine; not owned
  TZORDatabaseData* DatabaseData;          // owner
  zet::AnsiString TableName;
  struct {
    TZORCompressionAlgorithm CompressionAlgorithm = acaNone;
    uint8_t CompressionMode = 0;
  } BLOBCompression;
  bool Active = false;
  std::vector<TZORCursor*> CursorList;  // not owned
  bool DisableTempFiles = false;

 protected:
  // The record the cursor will stand on once its current record is
  // deleted: the next one of its own order and view, else the prior one.
  // The cursor's position and current record buffer are kept.
  bool FindDeleteNeighbour(TZORCursor& cursor, TZORPageItemID& neighbour);
  // After `record_id` was deleted: an active record bitmap hides it and,
  // when it was built for `state_before` and no distinct view applies,
  // takes the new table state; the cursor stands on `neighbour`, or before
  // the first record without one.
  void StandAfterDelete(TZORCursor& cursor, const TZORPageItemID& record_id, int32_t state_before,
                        const TZORPageItemID* neighbour);

  std::unique_ptr<TZORBaseFieldManager> field_manager_;
  std::unique_ptr<TZORBaseConstraintManager> constraint_manager_;
  std::unique_ptr<TZORBaseIndexManager> index_manager_;
  std::unique_ptr<TZORBaseRecordManager> record_manager_;
};

}  // namespace zor
