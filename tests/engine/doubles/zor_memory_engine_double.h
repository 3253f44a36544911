// Test doubles of the engine's storage: an in-memory record store, an index
// over a sorted array, and the table data, database data, session and
// cursor that join them to the core's shared logic.
//
// They are honest implementations of the core's interfaces, small enough
// to be obviously right: records live in an ordered map keyed by a
// growing page number (item 0), so physical order is insertion order; an
// index keeps one entry per record (a copy of the record as it was
// entered, and its id) sorted by the index columns and then the record id,
// and answers every search by walking that array. Index contents live in
// the table (TZORIndexStore), because the index manager opens and frees
// index objects at will, as the storage's B-tree objects are.
//
// Public API for tests of other folders:
//   TZORTestDatabase db;
//   db.CreateTable("T", field_defs, &index_defs, &constraint_defs);
//   auto cursor = db.OpenCursor("T");
//   cursor->InsertRow({&v1, &v2});            // values in column order
//   cursor->UseIndex("IX");                   // "" for physical order
//   cursor->InternalFirst(); cursor->GetRecordBuffer(grmNext) ...
// Filters are expressions of the SQL layer; a cursor's FilterRecord hook
// works without one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/tables/zor_database_data.h"
#include "engine/core/managers/zor_index.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "tests/engine/doubles/zor_table_cursor_double.h"

namespace zor {

class TZORRecordMapDouble : public TZORBaseRecordManager {
 public:
  explicit TZORRecordMapDouble(int32_t record_buffer_size) { RecordBufferSize = record_buffer_size; }

  void Empty(int32_t session_id) override;
  bool AddRecord(int32_t session_id, const uint8_t* record_buffer, TZORPageItemID& record_id) override;
  bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id) override;
  bool DeleteRecord(int32_t session_id, TZORPageItemID& record_id) override;
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info) override;
  int32_t CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  int64_t GetApproximateRecNo(int32_t session_id, const TZORPageItemID& record_id) override;

  // Reads answered so far (for tests of how much a search reads).
  int64_t Reads = 0;

  // Test access: the stored records in physical order, and the next id.
  const std::map<int32_t, std::vector<uint8_t>>& Records() const { return records_; }
  int32_t NextPageNo() const { return next_page_no_; }
  // Changes a stored record behind the indexes' back (for tests of
  // rebuilding); bumps TableState.
  void RawUpdate(int32_t page_no, const uint8_t* record_buffer);

 private:
  std::map<int32_t, std::vector<uint8_t>> records_;
  int32_t next_page_no_ = 1;
};

// The entries of one index: (record copy, record id) in index order.
struct TZORIndexEntry {
  TZORPageItemID RecordID;
  std::vector<uint8_t> Record;
};
struct TZORIndexStore {
  std::vector<TZORIndexEntry> Entries;
};

class TZORMemoryTableDataDouble;

class TZORSortedIndex : public TZORIndex {
 public:
  TZORSortedIndex(TZORBaseIndexManager* manager, TZORMemoryTableDataDouble* table) : TZORIndex(manager), table_(table) {}

  void CreateIndex(TZORCursor& cursor, const TZORIndexDef& index_def) override;
  void DropIndex(int32_t session_id) override;
  void EmptyIndex(int32_t session_id) override;
  void RebuildTemporaryIndex(TZORCursor& cursor) override;
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info, TZORIndexPositionCache* cache,
                       int32_t table_state) override;
  void GetClosestRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info, TZORIndexPositionCache* cache,
                              int32_t table_state) override;
  std::unique_ptr<TZORIndexPosition> CreateIndexPosition() override;
  bool GetIndexPosition(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* record_buffer,
                        TZORIndexPosition& index_position) override;
  int32_t CompareRecordPositionsInIndex(const TZORIndexPosition& position1, const TZORIndexPosition& position2) override;
  int64_t GetRecNoByRecordID(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* record_buffer) override;
  TZORPageItemID GetRecordIDByRecNo(int32_t session_id, int64_t rec_no) override;
  void ApplyDistinctToRecordBitmap(int32_t session_id, TZORRecordBitmap& bitmap, int32_t distinct_field_count) override;
  std::unique_ptr<TZORIndexSearchInfo> CreateSearchInfo() override;
  bool FindRecord(int32_t session_id, bool restart, bool go_forward, const TZORScanSearchCondition* start_condition,
                  const TZORScanSearchCondition* end_condition, const uint8_t* record_buffer, TZORPageItemID& record_id,
                  TZORIndexSearchInfo& search_info) override;
  int32_t CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2, int32_t field_count) override;
  int64_t GetApproxRangeRecordCount(int32_t session_id, int64_t table_record_count,
                                    const TZORScanSearchCondition* condition1,
                                    const TZORScanSearchCondition* condition2) override;
  bool CanInsertRecord(int32_t session_id, const uint8_t* record_buffer) override;
  bool CanUpdateRecord(int32_t session_id, const uint8_t* old_record_buffer, const uint8_t* new_record_buffer) override;
  void InsertRecord(TZORCursor& cursor) override;
  void DeleteRecord(TZORCursor& cursor) override;
  void UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) override;
  int32_t GetMaxEntriesPerPage() override { return 65535; }
  void GetRecordIDByIndexPosition(int32_t session_id, const TZORIndexPosition& index_position,
                                  TZORPageItemID& record_id) override;
  int32_t GetIndexEntrySize() override { return 16; }

 private:
  TZORIndexStore& Store();
  // Position of the first entry not before (record, id).
  int64_t LowerBound(const uint8_t* record, const TZORPageItemID& id);
  int64_t FindEntry(const uint8_t* record, const TZORPageItemID& id);
  bool Holds(const TZORScanSearchCondition* condition, const TZORIndexEntry& entry);
  // Reads entry `at` into the navigation record, or the end result.
  void Answer(int32_t session_id, TZORNavigationInfo& navigation_info, int64_t at);
  void Move(int32_t session_id, TZORNavigationInfo& navigation_info);

  TZORMemoryTableDataDouble* table_;
};

class TZORSortedIndexFactory : public TZORIndexFactory {
 public:
  explicit TZORSortedIndexFactory(TZORMemoryTableDataDouble* table) : table_(table) {}
  std::unique_ptr<TZORIndex> NewIndex(TZORBaseIndexManager& index_manager) override;

 private:
  TZORMemoryTableDataDouble* table_;
};

class TZORMemoryTableDataDouble : public TZORTableData {
 public:
  TZORMemoryTableDataDouble(TZORDatabaseData* database_data, std::string_view name);

  void CreateRecordManager() override;
  void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  int64_t GetBitmapRecordCount(int32_t session_id) override;
  int64_t RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const override { return record_id.PageNo; }
  TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const override {
    return {static_cast<int32_t>(rec_no), 0};
  }
  void WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) override;
  std::unique_ptr<TZORStream> InternalCreateBlobStream(TZORCursor& cursor, bool to_insert, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode) override;
  void GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void FreeDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  bool InsertRecord(TZORCursor& cursor) override;
  bool DeleteRecord(TZORCursor& cursor) override;
  bool UpdateRecord(TZORCursor& cursor) override;
  void InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) override;
  int64_t InternalGetRecNo(TZORCursor& cursor) override;
  int64_t InternalGetRecordCount(TZORCursor& cursor) override;
  int64_t LastAutoincValue(int32_t field_no, TZORBaseSession* session) override;
  // Record numbers have holes where records were deleted, as on disk, so the
  // planner must not take every bit position for a record.
  bool RecordPositionsAreDense() const override { return false; }
  int32_t GetPageDataSize() const override { return 4096; }

  // Fills the field, record, index and constraint managers (indexes not
  // built yet: BuildIndexes with a cursor).
  void Define(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs);
  void DefineConstraints(const TZORConstraintDefs& constraint_defs) { CreateConstraintManager(constraint_defs); }
  void BuildIndexes(TZORCursor& cursor) { IndexManager()->CreateIndexesByIndexDefs(cursor); }

  TZORRecordMapDouble& Records() { return static_cast<TZORRecordMapDouble&>(*RecordManager()); }
  // The contents of an index (created on first use).
  TZORIndexStore& IndexStore(int32_t index_id) { return index_stores_[index_id]; }
  void DropIndexStore(int32_t index_id) { index_stores_.erase(index_id); }

 private:
  TZORSortedIndexFactory factory_{this};
  std::map<int32_t, TZORIndexStore> index_stores_;
};

class TZORMemoryDatabaseDataDouble : public TZORDatabaseData {
 public:
  std::unique_ptr<TZORTableData> CreateTableData(TZORCursor& cursor) override;
  int32_t GetNewObjectId() override { return next_object_id_++; }
  // A new, empty table of that name joined to the list.
  TZORMemoryTableDataDouble& AddTable(std::string_view name);

 private:
  int32_t next_object_id_ = 1;
};

class TZORMemorySessionDouble : public TZORBaseSession {
 public:
  bool GetConnected() const override { return connected_; }
  void SetConnected(bool value) override { connected_ = value; }
  bool GetSuppressDBHeaderErrors() const override { return false; }
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase() override {}
  void DeleteDatabase() override {}
  void RenameDatabase(std::string_view) override {}
  void GetTablesList(std::vector<zet::AnsiString>&) override {}
  bool TableExists(std::string_view) override { return false; }
  void StartTransaction() override { InTransaction = true; }
  void Commit(bool) override { InTransaction = false; }
  void Rollback() override { InTransaction = false; }
  void FlushBuffers() override {}

 private:
  bool connected_ = false;
};

// A cursor on a double table; no locks between sessions, no BLOBs.
class TZORMemoryCursorDouble : public TZORTableCursorDouble {
 public:
  TZORMemoryCursorDouble(TZORMemoryTableDataDouble* table, TZORBaseSession* session);
  ~TZORMemoryCursorDouble() override;

  TZORMemoryTableDataDouble& Table() { return *table_; }

  // --- TZORCursor ---------------------------------------------------------------
  // Creating also takes the new definitions into the cursor; emptying drops
  // the rows of the memory record manager as well.
  void CreateTable(const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  void EmptyTable() override;
  bool LockTable(TZORLockType, int32_t, int32_t, bool) override { return true; }
  bool UnlockTable(TZORLockType, bool) override { return true; }
  bool IsRecordLocked() override { return false; }

 private:
  TZORMemoryTableDataDouble* table_;
};

// A database of double tables with one connected session.
class TZORTestDatabase {
 public:
  TZORTestDatabase();
  ~TZORTestDatabase();

  // Creates and fills the managers of a new table (indexes built).
  TZORMemoryTableDataDouble& CreateTable(std::string_view name, const TZORFieldDefs& field_defs,
                                         const TZORIndexDefs* index_defs = nullptr,
                                         const TZORConstraintDefs* constraint_defs = nullptr);
  // An open cursor over the table, in physical order, before the first
  // record; with `session` another session of the same database.
  std::unique_ptr<TZORMemoryCursorDouble> OpenCursor(std::string_view name, TZORBaseSession* session = nullptr);
  // A further connected session (owned by the database).
  TZORMemorySessionDouble& AddSession(int32_t session_id);

  TZORMemoryDatabaseDataDouble& Data() { return data_; }
  TZORMemorySessionDouble& Session() { return *sessions_.front(); }

 private:
  TZORMemoryDatabaseDataDouble data_;
  std::vector<std::unique_ptr<TZORMemorySessionDouble>> sessions_;
};

}  // namespace zor
