// TZORSmallRecordPage: a short-lived view over one data page of a table,
// reading and writing its fixed-size record slots.
//
// Layout of the data area (after the 40-byte page header): a bitmap of
// B = ceil(M / 8) bytes, slot i being bit (i mod 8) of byte i div 8, least
// significant bit first, 1 = occupied; then M slots of R bytes each; the
// rest is unused. A freed slot keeps its bytes; only its bit is cleared.
// Bits of the last bitmap byte beyond slot M - 1 are never read, so a page
// whose stored bitmap has them set still answers within its M slots.
//
// Every slot number handed in is checked against M; the page geometry is
// the table's, so no read can leave the page.
#pragma once

#include <cstdint>

#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

class TZORPage;

class TZORSmallRecordPage {
 public:
  // 20140 when the page's data area cannot hold the bitmap and M slots of R
  // bytes. The page is not owned.
  TZORSmallRecordPage(TZORPage* page, int32_t record_buffer_size, int32_t max_records_on_page);

  // Bytes of the bitmap for M slots.
  static int32_t BitmapSize(int32_t max_records_on_page) { return (max_records_on_page + 7) / 8; }
  // M for R bytes per record in pages of page_data_size data bytes: the
  // largest M with ceil(M / 8) + M x R <= page_data_size - 1 rounding
  // aside, that is Trunc((D - 1) / (R + 0.125)), computed in integers.
  static int32_t MaxRecordsOnPage(int32_t page_data_size, int32_t record_buffer_size);

  // The lowest free slot receives R bytes; 20141 when the page is full.
  void AddRecord(const uint8_t* record_buffer, TZORPageItemID& record_id);
  // False, doing nothing, when the slot is free or beyond the page.
  bool UpdateRecord(const uint8_t* record_buffer, const TZORPageItemID& record_id);
  bool DeleteRecord(const TZORPageItemID& record_id);
  bool GetRecordBuffer(const TZORPageItemID& record_id, uint8_t* record_buffer) const;
  // The record's bytes in the page (valid while the page is held); null
  // when the slot is free or beyond the page's slots.
  const uint8_t* RecordData(const TZORPageItemID& record_id) const;

  // 20143 / 20144 when the page holds no record.
  void GetFirstRecordID(TZORPageItemID& record_id) const;
  void GetLastRecordID(TZORPageItemID& record_id) const;
  // The next / prior occupied slot; false when none (PageNo is set to this
  // page, PageItemNo left as it was).
  bool GetNextRecordID(TZORPageItemID& record_id) const;
  bool GetPriorRecordID(TZORPageItemID& record_id) const;
  // The slot of the occupied slot of 0-based rank; 20146 beyond the count.
  void GetRecordID(int64_t rec_no_on_page, TZORPageItemID& record_id) const;
  // Occupied slots below the record's slot.
  void GetRecNoOnPage(const TZORPageItemID& record_id, int64_t& rec_no_on_page) const;

  int64_t RecordCount() const;
  int32_t PageNo() const;

 private:
  bool IsOccupied(int32_t slot) const;
  void SetOccupied(int32_t slot, bool occupied);
  bool ValidSlot(const TZORPageItemID& record_id) const;
  uint8_t* Slot(int32_t slot) const;

  TZORPage* page_;
  int32_t record_buffer_size_;
  int32_t max_records_on_page_;
  int32_t record_data_offset_;
};

}  // namespace zor
