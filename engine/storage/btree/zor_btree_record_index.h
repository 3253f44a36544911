// TZORBTreeRecordIndex: the engine's table index, one B-tree of index pages
// whose leaf entries are the short keys of the table's records with the
// records' ids (6-byte TZORPageItemIDs) as references.
//
// The tree is named by IndexDef->RootPageNo (-1: none); its pages belong to
// the page manager the index manager gives this index (the temporary one
// for a temporary index). Between operations the object holds only its
// definition and its key description; views on pages live for one
// operation. Key description state changed for one operation (compared
// column count, prefix lengths) is restored before it returns, also on
// failure.
//
// Filling a new index reads the table's records through its record manager
// rather than through a cursor of the components, which the storage cannot
// name; the records and their order are the same.
//
// A comparison's range over a cut text column (a key that keeps a text's
// first characters) is sought by base letters and the entries whose
// prefixes cannot decide it are checked by their records' whole values
// (EntryWithinBounds), so it gives the rows the comparison gives. A
// cursor's own range, distinct steps and key searches keep to the index's
// order, in which the prefixes decide.
//
// TZORBTreeIndexFactory makes these objects for the index managers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/managers/zor_index.h"
#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/btree/zor_key_path.h"

namespace zor {

class TZORPageManager;

struct TZORBTreeSearchInfo : public TZORIndexSearchInfo {
  bool Direction = false;
  bool Started = false;
  std::unique_ptr<TZORKeyPath> EndPosition;
  TZORKeyPath Position;
};

class TZORBTreeRecordIndex : public TZORIndex {
 public:
  explicit TZORBTreeRecordIndex(TZORBaseIndexManager* index_manager) : TZORIndex(index_manager) {}

  TZORRecordKeyRef* KeyRef() const { return key_ref_.get(); }

  void CreateIndex(TZORCursor& cursor, const TZORIndexDef& index_def) override;
  // Without a cursor (the engine's session): an empty tree.
  void CreateEmptyIndex(const TZORIndexDef& index_def, int32_t session_id);
  void DropIndex(int32_t session_id) override;
  void EmptyIndex(int32_t session_id) override;
  void OpenIndex(const TZORIndexDef& index_def) override;
  void RebuildTemporaryIndex(TZORCursor& cursor) override;
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info, TZORIndexPositionCache* cache,
                       int32_t table_state) override;
  void GetClosestRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info,
                              TZORIndexPositionCache* cache, int32_t table_state) override;
  std::unique_ptr<TZORIndexPosition> CreateIndexPosition() override { return std::make_unique<TZORKeyPath>(); }
  bool GetIndexPosition(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* record_buffer,
                        TZORIndexPosition& index_position) override;
  int32_t CompareRecordPositionsInIndex(const TZORIndexPosition& position1,
                                        const TZORIndexPosition& position2) override;
  int64_t GetRecNoByRecordID(int32_t session_id, const TZORPageItemID& record_id,
                             const uint8_t* record_buffer) override;
  TZORPageItemID GetRecordIDByRecNo(int32_t session_id, int64_t rec_no) override;
  void ApplyDistinctToRecordBitmap(int32_t session_id, TZORRecordBitmap& bitmap,
                                   int32_t distinct_field_count) override;
  std::unique_ptr<TZORIndexSearchInfo> CreateSearchInfo() override { return std::make_unique<TZORBTreeSearchInfo>(); }
  bool FindRecord(int32_t session_id, bool restart, bool go_forward, const TZORScanSearchCondition* start_condition,
                  const TZORScanSearchCondition* end_condition, const uint8_t* record_buffer,
                  TZORPageItemID& record_id, TZORIndexSearchInfo& search_info) override;
  int32_t CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2, int32_t field_count) override;
  int64_t GetApproxRangeRecordCount(int32_t session_id, int64_t table_record_count,
                                    const TZORScanSearchCondition* condition1,
                                    const TZORScanSearchCondition* condition2) override;
  bool CanInsertRecord(int32_t session_id, const uint8_t* record_buffer) override;
  bool CanUpdateRecord(int32_t session_id, const uint8_t* old_record_buffer,
                       const uint8_t* new_record_buffer) override;
  void InsertRecord(TZORCursor& cursor) override;
  void DeleteRecord(TZORCursor& cursor) override;
  void UpdateRecord(TZORCursor& cursor, bool before_new_record_is_stored) override;
  int32_t GetMaxEntriesPerPage() override;
  void GetRecordIDByIndexPosition(int32_t session_id, const TZORIndexPosition& index_position,
                                  TZORPageItemID& record_id) override;
  int32_t GetIndexEntrySize() override;

  // Position operations on this index's tree.
  bool GetFirstPosition(int32_t session_id, TZORKeyPath& position);  // 20121
  bool GetLastPosition(int32_t session_id, TZORKeyPath& position);   // 20122
  bool MoveToNextPosition(int32_t session_id, TZORKeyPath& position);
  bool MoveToPriorPosition(int32_t session_id, TZORKeyPath& position);
  TZORPageItemID GetReferenceAtPosition(int32_t session_id, const TZORKeyPath& position);  // 20068
  // Enters or removes one record's entry.
  void InsertEntry(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id);
  bool DeleteEntry(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id);
  // Read-only check of the whole tree.
  void CheckIntegrity(int32_t session_id);

 private:
  TZORPageManager* PageManager() const;
  void MakeKeyRef();
  int32_t RootPageNo() const { return IndexDef ? IndexDef->RootPageNo : -1; }
  TZORBTreePagePtr Root(int32_t session_id, const ZORError& missing_root_code);
  void ReadRecord(int32_t session_id, TZORNavigationInfo& navigation_info, const TZORKeyPath& path,
                  TZORIndexPositionCache* cache, int32_t table_state);
  bool PositionAtScanStart(int32_t session_id, bool restart, bool go_forward,
                           const TZORScanSearchCondition* start_condition, const uint8_t* record_buffer,
                           const TZORPageItemID& record_id, TZORBTreeSearchInfo& info);
  bool FindByScanCondition(int32_t session_id, bool first, const TZORScanSearchCondition& condition,
                           bool partial_compare, TZORKeyPath& position);
  // A comparison's range bound (CreatedFromExpression) over a cut text
  // column: sought by base letters
  // (TZORRecordKeyRef::SetBaseLetterBounds), "<" as "<=" and ">" as ">=",
  // so that the entries the prefixes leave open lie within it.
  bool SoughtByBaseLetters(const TZORScanSearchCondition& condition) const;
  // Whether the entry at `position` meets the bounds sought by base
  // letters that its prefix leaves open, by its record's whole values.
  bool EntryWithinBounds(int32_t session_id, const TZORKeyPath& position,
                         const TZORScanSearchCondition* start_condition,
                         const TZORScanSearchCondition* end_condition);

  std::unique_ptr<TZORRecordKeyRef> key_ref_;
};

class TZORBTreeIndexFactory : public TZORIndexFactory {
 public:
  std::unique_ptr<TZORIndex> NewIndex(TZORBaseIndexManager& index_manager) override {
    return std::make_unique<TZORBTreeRecordIndex>(&index_manager);
  }
};

// The process's one B-tree index factory, for EngineInit to install
// (InstallIndexFactory); nothing installs it by itself.
TZORBTreeIndexFactory& BTreeIndexFactory();

}  // namespace zor
