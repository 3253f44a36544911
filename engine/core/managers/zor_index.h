// TZORIndex: the abstract index of a table, and TZORIndexFactory, through
// which the index manager makes index objects of the storage's kind.
//
// Record buffers are in memory form. Keys are compared column by column
// with each index column's descending and case-insensitive flags; NULL
// sorts lowest. Entries with equal keys are ordered by record id, so every
// record has exactly one place.
//
// The storage's B-tree record index is the implementation the engine uses.
// The core cannot name it, so the index manager asks a factory: the one
// given to the manager, else the one installed at start-up.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/containers/zor_index_position.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/containers/zor_record_bitmap.h"

namespace zor {

class TZORBaseIndexManager;
class TZORCursor;
class TZORScanSearchCondition;

// The state of a sequence of FindRecord calls; each index kind derives its
// own.
class TZORIndexSearchInfo {
 public:
  virtual ~TZORIndexSearchInfo() = default;
};

class TZORIndex {
 public:
  explicit TZORIndex(TZORBaseIndexManager* index_manager) : IndexManager(index_manager) {}
  virtual ~TZORIndex() = default;
  TZORIndex(const TZORIndex&) = delete;
  TZORIndex& operator=(const TZORIndex&) = delete;

  // Base: IndexDef becomes a copy of index_def. Engine: create the storage
  // and enter every record read through the cursor; the definition then
  // holds the root page.
  virtual void CreateIndex(TZORCursor& cursor, const TZORIndexDef& index_def);
  virtual void DropIndex(int32_t session_id) = 0;
  virtual void EmptyIndex(int32_t session_id) = 0;
  // Base: IndexDef becomes a copy of index_def.
  virtual void OpenIndex(const TZORIndexDef& index_def);
  virtual void RebuildTemporaryIndex(TZORCursor& cursor) = 0;
  // A move in index order from RecordID (whose values are in RecordBuffer)
  // or from an end. The cache may be used when its index, record and table
  // state match, and is updated.
  virtual void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                               TZORIndexPositionCache* cache, int32_t table_state) = 0;
  // The same when the starting record no longer exists: from the place its
  // key would take.
  virtual void GetClosestRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                                      TZORIndexPositionCache* cache, int32_t table_state) = 0;
  virtual std::unique_ptr<TZORIndexPosition> CreateIndexPosition() = 0;
  // The entry of the record (key from record_buffer, then record_id); false
  // when there is none.
  virtual bool GetIndexPosition(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* record_buffer,
                                TZORIndexPosition& index_position) = 0;
  virtual int32_t CompareRecordPositionsInIndex(const TZORIndexPosition& position1,
                                                const TZORIndexPosition& position2) = 0;
  virtual int64_t GetRecNoByRecordID(int32_t session_id, const TZORPageItemID& record_id,
                                     const uint8_t* record_buffer) = 0;
  virtual TZORPageItemID GetRecordIDByRecNo(int32_t session_id, int64_t rec_no) = 0;
  // Of consecutive visible entries equal in the first distinct_field_count
  // columns, only the first stays visible.
  virtual void ApplyDistinctToRecordBitmap(int32_t session_id, TZORRecordBitmap& bitmap,
                                           int32_t distinct_field_count) = 0;
  virtual std::unique_ptr<TZORIndexSearchInfo> CreateSearchInfo() = 0;
  // The next entry in the direction that satisfies the start condition and,
  // when given, the end condition. With restart from the start condition's
  // key; else after the entry of record_id (values in record_buffer) on the
  // first call and after the last found entry on later ones. False at the
  // end of the range.
  virtual bool FindRecord(int32_t session_id, bool restart, bool go_forward,
                          const TZORScanSearchCondition* start_condition,
                          const TZORScanSearchCondition* end_condition, const uint8_t* record_buffer,
                          TZORPageItemID& record_id, TZORIndexSearchInfo& search_info) = 0;
  // Two records by their first field_count index columns.
  virtual int32_t CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                              int32_t field_count) = 0;
  // -1 for a lower bound (scGreater, scGreaterEqual), 1 for an upper bound
  // (scLower, scLowerEqual), 0 otherwise.
  virtual int32_t CompareConditions(TZORSearchCondition condition1, TZORSearchCondition condition2);
  // Estimated entries between two bounds (either order), 0 .. table count.
  virtual int64_t GetApproxRangeRecordCount(int32_t session_id, int64_t table_record_count,
                                            const TZORScanSearchCondition* condition1,
                                            const TZORScanSearchCondition* condition2) = 0;
  // False only for a unique or primary index holding the key.
  virtual bool CanInsertRecord(int32_t session_id, const uint8_t* record_buffer) = 0;
  // True when the key is unchanged, else CanInsertRecord of the new record.
  virtual bool CanUpdateRecord(int32_t session_id, const uint8_t* old_record_buffer,
                               const uint8_t* new_record_buffer) = 0;
  // The cursor's CurrentRecordBuffer and CurrentRecordID entered / removed.
  virtual void InsertRecord(TZORCursor& cursor) = 0;
  virtual void DeleteRecord(TZORCursor& cursor) = 0;
  // Called before and after the store replaces the record; together they
  // move the entry from the old key to the new one.
  virtual void UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) = 0;
  virtual int32_t GetMaxEntriesPerPage() = 0;
  virtual void GetRecordIDByIndexPosition(int32_t session_id, const TZORIndexPosition& index_position,
                                          TZORPageItemID& record_id) = 0;
  // Bytes of one index entry (key and reference): the scan planner's cost
  // unit.
  virtual int32_t GetIndexEntrySize() = 0;

  std::unique_ptr<TZORIndexDef> IndexDef;
  TZORBaseIndexManager* IndexManager;
};

class TZORIndexFactory {
 public:
  virtual ~TZORIndexFactory() = default;
  virtual std::unique_ptr<TZORIndex> NewIndex(TZORBaseIndexManager& index_manager) = 0;
};

// Compares two memory records by the first `field_count` columns of an
// index, with each column's descending and case-insensitive flags; NULL
// sorts lowest. With `partial` a text column compares only as many
// characters as record2 holds there (record2 being a search key). Columns
// are found by name in `field_defs`; a missing one raises 40026 "Cannot
// find index field '%s'".
int32_t CompareRecordsByIndexColumns(const TZORIndexDef& index_def, const TZORFieldDefs& field_defs,
                                     const uint8_t* record1, const uint8_t* record2, int32_t field_count,
                                     bool partial = false);

// The factory the index managers use unless given their own (not owned;
// null uninstalls).
void InstallIndexFactory(TZORIndexFactory* factory);
TZORIndexFactory* InstalledIndexFactory();

}  // namespace zor
