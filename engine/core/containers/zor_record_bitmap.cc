/*
 * Translates between positions (record ids or index positions), bit numbers and the 1-based record
 * numbers of the view, which are ranks among the set bits. The table supplies the mapping between
 * ids and bits and the page capacity that index positions are numbered with; the bit array does
 * the ranking and searching. Both kinds of position share one set of bits, so callers must keep to
 * the kind the bitmap was built with.
 */
#include "engine/core/containers/zor_record_bitmap.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

// The 0-based rank of a 1-based record number; numbers below 1 give -1,
// which the bit array refuses.
int64_t RankOfRecNo(int64_t rec_no) { return rec_no < 1 ? -1 : rec_no - 1; }

}  // namespace

// The table is borrowed through a plain pointer and must outlive the bitmap.
TZORRecordBitmap::TZORRecordBitmap(const TZORRecordNumbering* table_data) : table_data_(table_data) {
  if (table_data_ == nullptr) throw EZORException(err::kRecordBitmapNoTableData);
}

void TZORRecordBitmap::Clear() {
  active_ = false;
  bits_.SetSize(0);
}

int64_t TZORRecordBitmap::IndexPosToRecNo(int32_t index_id, const TZORIndexPosition& index_pos) const {
  return index_pos.GetBitmapRecNoByIndexPosition(table_data_->GetIndexMaxEntriesPerPage(index_id));
}

// With bits 1, 4 and 6 set, position 4 gives 2. A clear bit gives the number of the last shown
// record before it: position 5 also gives 2, and position 0 gives 0.
int64_t TZORRecordBitmap::RankOf(int64_t position) const {
  if (position < 0 || position >= bits_.Size()) return -1;
  return int64_t{bits_.GetBitPositionByBitNo(position)} + 1;
}

int64_t TZORRecordBitmap::GetRecNoByRecordID(const TZORPageItemID& record_id) const {
  return RankOf(table_data_->RecordIDToBitmapRecNo(record_id));
}

int64_t TZORRecordBitmap::GetRecNoByIndexPos(int32_t index_id, const TZORIndexPosition& index_pos) const {
  return RankOf(IndexPosToRecNo(index_id, index_pos));
}

// The reverse of RankOf: with bits 1, 4 and 6 set, record number 3 becomes rank 2 and then bit 6.
TZORPageItemID TZORRecordBitmap::GetRecordIDByRecNo(int64_t rec_no) const {
  return table_data_->BitmapRecNoToRecordID(bits_.GetBitNoByBitPosition(RankOfRecNo(rec_no)));
}

void TZORRecordBitmap::GetIndexPosByRecNo(int32_t index_id, int64_t rec_no, TZORIndexPosition& index_pos) const {
  const int32_t bit = bits_.GetBitNoByBitPosition(RankOfRecNo(rec_no));
  index_pos.FillItemsByBitmapRecNo(bit, table_data_->GetIndexMaxEntriesPerPage(index_id));
}

bool TZORRecordBitmap::IsRecordVisible(const TZORPageItemID& record_id) const {
  const int64_t position = table_data_->RecordIDToBitmapRecNo(record_id);
  // The range is tested first because GetBit raises for a bit outside the array, where this answer
  // has to be false.
  return position >= 0 && position < bits_.Size() && bits_.GetBit(position);
}

bool TZORRecordBitmap::IsRecordVisible(int32_t index_id, const TZORIndexPosition& index_pos) const {
  const int64_t position = IndexPosToRecNo(index_id, index_pos);
  return position >= 0 && position < bits_.Size() && bits_.GetBit(position);
}

void TZORRecordBitmap::Mark(int64_t position, bool visible, const ZORError& native_error) {
  // The size must reach position + 1, so the last position that fits is one below kMaxSize.
  if (position < 0 || position >= TZORBitsArray::kMaxSize) {
    throw EZORException(native_error, {position, TZORBitsArray::kMaxSize - 1});
  }
  // Hiding grows the array too: hiding position 20 in a bitmap of size 8 leaves size 21 with that
  // bit clear.
  if (position >= bits_.Size()) bits_.SetSize(position + 1);
  bits_.SetBit(position, visible);
}

void TZORRecordBitmap::MarkRecord(const TZORPageItemID& record_id, bool visible) {
  if (index_based_) {
    Clear();
    return;
  }
  Mark(table_data_->RecordIDToBitmapRecNo(record_id), visible, err::kRecordBitmapInvalidRecord);
}

// Unlike MarkRecord, this does not look at the index-based flag, so the caller must know that the
// bits are numbered by this index.
void TZORRecordBitmap::MarkPosition(int32_t index_id, const TZORIndexPosition& index_pos, bool visible) {
  Mark(IndexPosToRecNo(index_id, index_pos), visible, err::kRecordBitmapInvalidPosition);
}

bool TZORRecordBitmap::FindRecord(bool restart, bool go_forward, const TZORPageItemID& cur_record_id,
                                  TZORPageItemID& found_record_id) const {
  // On a restart the current id is not translated, so it need not name a record.
  const int64_t current = restart ? 0 : table_data_->RecordIDToBitmapRecNo(cur_record_id);
  int32_t found = 0;
  if (!bits_.Find(restart, go_forward, current, found)) return false;
  found_record_id = table_data_->BitmapRecNoToRecordID(found);
  return true;
}

bool TZORRecordBitmap::FindRecord(bool restart, bool go_forward, const TZORIndexPosition& cur_index_pos,
                                  TZORIndexPosition& found_index_pos, int32_t index_id) const {
  const int64_t current = restart ? 0 : IndexPosToRecNo(index_id, cur_index_pos);
  int32_t found = 0;
  if (!bits_.Find(restart, go_forward, current, found)) return false;
  found_index_pos.FillItemsByBitmapRecNo(found, table_data_->GetIndexMaxEntriesPerPage(index_id));
  return true;
}

}  // namespace zor
