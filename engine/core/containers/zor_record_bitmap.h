// TZORRecordBitmap: the set of records a restricted cursor view shows.
//
// One bit per position: by record (the table's record number of a record
// id) or, when IndexBased, by index position (zor_index_position.h). A bit
// set means the record is shown. The bitmap answers navigation only while
// Active (it holds the complete view) and is rebuilt when Outdated (the
// table changed since it was built).
//
// The engines call ShowRecord and HideRecord by record id on every cursor of
// a table when they insert, update or delete a record; an index-based
// bitmap cannot place a record id, so it is cleared instead and built again.
//
// Positions are int64 here and 32-bit in the bit array: growing to hold a
// position beyond 2^31 - 2 raises 40002 (record ids) or 40003 (index
// positions) rather than cutting the number; a position beyond the size is
// simply not shown.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/containers/zor_index_position.h"
#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

// What a record bitmap asks of the table whose records it maps; the table
// data implements it.
class TZORRecordNumbering {
 public:
  virtual ~TZORRecordNumbering() = default;
  // The bit number of a record (disk: page x records per page + item;
  // memory: the record's number) and back.
  virtual int64_t RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const = 0;
  virtual TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const = 0;
  // The record manager's current TableState.
  virtual int32_t GetTableState() const = 0;
  // The most entries a page of the index can hold (the base of index
  // position numbers, less one).
  virtual int32_t GetIndexMaxEntriesPerPage(int32_t index_id) const = 0;
};

class TZORRecordBitmap {
 public:
  // Raises 10425 "Nil pointer occured" without a table.
  explicit TZORRecordBitmap(const TZORRecordNumbering* table_data);

  int64_t Size() const { return bits_.Size(); }
  // 40001 outside 0 .. 2^31 - 1.
  void SetSize(int64_t size) { bits_.SetSize(size); }
  bool Outdated() const { return table_state_ != table_data_->GetTableState(); }
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool IndexBased() const { return index_based_; }
  void SetIndexBased(bool index_based) { index_based_ = index_based; }
  int32_t TableState() const { return table_state_; }
  void SetTableState(int32_t table_state) { table_state_ = table_state; }

  // Inactive and size 0.
  void Clear();
  void SetAllBits() { bits_.SetAllBits(); }
  int64_t GetRecordCount() const { return bits_.NonZeroBitCount(); }

  // The 1-based record number of a position: its rank among set bits plus
  // one; -1 when the position lies beyond the size.
  int64_t GetRecNoByRecordID(const TZORPageItemID& record_id) const;
  int64_t GetRecNoByIndexPos(int32_t index_id, const TZORIndexPosition& index_pos) const;
  // The position of record number `rec_no` (10428 when there is none).
  TZORPageItemID GetRecordIDByRecNo(int64_t rec_no) const;
  void GetIndexPosByRecNo(int32_t index_id, int64_t rec_no, TZORIndexPosition& index_pos) const;

  bool IsRecordVisible(const TZORPageItemID& record_id) const;
  bool IsRecordVisible(int32_t index_id, const TZORIndexPosition& index_pos) const;

  void ShowRecord(const TZORPageItemID& record_id) { MarkRecord(record_id, true); }
  void HideRecord(const TZORPageItemID& record_id) { MarkRecord(record_id, false); }
  void ShowRecord(int32_t index_id, const TZORIndexPosition& index_pos) { MarkPosition(index_id, index_pos, true); }
  void HideRecord(int32_t index_id, const TZORIndexPosition& index_pos) { MarkPosition(index_id, index_pos, false); }

  // The next shown record after (or before) the current one, or the first
  // (last) one with `restart`.
  bool FindRecord(bool restart, bool go_forward, const TZORPageItemID& cur_record_id,
                  TZORPageItemID& found_record_id) const;
  bool FindRecord(bool restart, bool go_forward, const TZORIndexPosition& cur_index_pos,
                  TZORIndexPosition& found_index_pos, int32_t index_id) const;

  const TZORBitsArray& Bits() const { return bits_; }

 private:
  int64_t IndexPosToRecNo(int32_t index_id, const TZORIndexPosition& index_pos) const;
  // Grows to hold `position` when needed, then sets or clears its bit.
  void Mark(int64_t position, bool visible, const ZORError& native_error);
  void MarkRecord(const TZORPageItemID& record_id, bool visible);
  void MarkPosition(int32_t index_id, const TZORIndexPosition& index_pos, bool visible);
  int64_t RankOf(int64_t position) const;

  const TZORRecordNumbering* table_data_;
  TZORBitsArray bits_;
  bool active_ = false;
  bool index_based_ = false;
  int32_t table_state_ = -1;
};

}  // namespace zor
