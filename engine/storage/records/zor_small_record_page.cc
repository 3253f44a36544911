// The slot view of a data page (see the header for the layout).
#include "engine/storage/records/zor_small_record_page.h"

#include <cassert>
#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/pages/zor_page.h"

namespace zor {

// Keeps fixed-size records in the slots of one data page, with a bitmap at the front telling which
// slots hold one. The constructor checks the geometry before it reads the bitmap, and the offsets
// used later rely on that check. Records are found by walking the bits or by testing a given id.
// Changes are made in the page's own buffer and then the page is marked dirty; no count or
// position is kept between calls.
int32_t TZORSmallRecordPage::MaxRecordsOnPage(int32_t page_data_size, int32_t record_buffer_size) {
  // The constructor refuses a count of 0. For 100 data bytes and records of 10 the division is 792
  // / 81, so 9 slots: 2 bitmap bytes and 90 record bytes.
  if (page_data_size < 1 || record_buffer_size < 1) return 0;
  // (D - 1) / (R + 1/8) = 8 (D - 1) / (8 R + 1), truncated.
  return static_cast<int32_t>((8 * (static_cast<int64_t>(page_data_size) - 1)) /
                              (8 * static_cast<int64_t>(record_buffer_size) + 1));
}

TZORSmallRecordPage::TZORSmallRecordPage(TZORPage* page, int32_t record_buffer_size, int32_t max_records_on_page)
    : page_(page),
      record_buffer_size_(record_buffer_size),
      max_records_on_page_(max_records_on_page),
      record_data_offset_(BitmapSize(max_records_on_page)) {
  // The product is taken in 64 bits so that a large count cannot wrap. This test comes first
  // because the next one reads the bitmap's last byte.
  if (record_buffer_size < 1 || max_records_on_page < 1 ||
      page->PageDataSize() < record_data_offset_ + static_cast<int64_t>(max_records_on_page) * record_buffer_size) {
    throw EZORException(err::kSmallRecordPageInvalidRecordCount);
  }
  // No slot exists beyond the last: a bit set there is damage.
  const int32_t spare_bits = record_data_offset_ * 8 - max_records_on_page;
  // With 20 slots the bitmap has 3 bytes and 4 spare bits, so shifting the last byte right by 4
  // leaves just the bits for slots 20 to 23.
  if (spare_bits > 0 && (page->PageData()[record_data_offset_ - 1] >> (8 - spare_bits)) != 0) {
    throw EZORException(err::kSmallRecordPageSlotsBeyondLast, {page->PageNo(), max_records_on_page - 1});
  }
}

int32_t TZORSmallRecordPage::PageNo() const { return page_->PageNo(); }

// Slot 10 is bit 2 of byte 1. The range is not checked here, so callers do that first.
bool TZORSmallRecordPage::IsOccupied(int32_t slot) const {
  return (page_->PageData()[slot >> 3] >> (slot & 7)) & 1;
}

void TZORSmallRecordPage::SetOccupied(int32_t slot, bool occupied) {
  uint8_t& byte = page_->PageData()[slot >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (slot & 7));
  byte = occupied ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Looks at the item number alone; matching the page number to this page is up to the caller.
bool TZORSmallRecordPage::ValidSlot(const TZORPageItemID& record_id) const {
  return record_id.PageItemNo < max_records_on_page_;
}

uint8_t* TZORSmallRecordPage::Slot(int32_t slot) const {
  assert(slot >= 0 && slot < max_records_on_page_);
  return page_->PageData() + record_data_offset_ + static_cast<int64_t>(slot) * record_buffer_size_;
}

int64_t TZORSmallRecordPage::RecordCount() const {
  int64_t count = 0;
  for (int32_t i = 0; i < max_records_on_page_; ++i) count += IsOccupied(i) ? 1 : 0;
  return count;
}

void TZORSmallRecordPage::AddRecord(const uint8_t* record_buffer, TZORPageItemID& record_id) {
  for (int32_t i = 0; i < max_records_on_page_; ++i) {
    if (!IsOccupied(i)) {
      std::memcpy(Slot(i), record_buffer, static_cast<size_t>(record_buffer_size_));
      SetOccupied(i, true);
      page_->SetIsDirty(true);
      record_id.PageNo = page_->PageNo();
      record_id.PageItemNo = static_cast<uint16_t>(i);
      return;
    }
  }
  throw EZORException(err::kSmallRecordPageFull);
}

bool TZORSmallRecordPage::UpdateRecord(const uint8_t* record_buffer, const TZORPageItemID& record_id) {
  // The range test must stay on the left: it keeps the bitmap read within the page's slots.
  if (!ValidSlot(record_id) || !IsOccupied(record_id.PageItemNo)) return false;
  std::memcpy(Slot(record_id.PageItemNo), record_buffer, static_cast<size_t>(record_buffer_size_));
  page_->SetIsDirty(true);
  return true;
}

// Other records stay in their slots, so their ids hold, but the ranks of those above drop by one.
bool TZORSmallRecordPage::DeleteRecord(const TZORPageItemID& record_id) {
  if (!ValidSlot(record_id) || !IsOccupied(record_id.PageItemNo)) return false;
  SetOccupied(record_id.PageItemNo, false);
  page_->SetIsDirty(true);
  return true;
}

const uint8_t* TZORSmallRecordPage::RecordData(const TZORPageItemID& record_id) const {
  if (!ValidSlot(record_id) || !IsOccupied(record_id.PageItemNo)) return nullptr;
  return Slot(record_id.PageItemNo);
}

bool TZORSmallRecordPage::GetRecordBuffer(const TZORPageItemID& record_id, uint8_t* record_buffer) const {
  if (!ValidSlot(record_id) || !IsOccupied(record_id.PageItemNo)) return false;
  std::memcpy(record_buffer, Slot(record_id.PageItemNo), static_cast<size_t>(record_buffer_size_));
  return true;
}

void TZORSmallRecordPage::GetFirstRecordID(TZORPageItemID& record_id) const {
  for (int32_t i = 0; i < max_records_on_page_; ++i) {
    if (IsOccupied(i)) {
      record_id = {page_->PageNo(), static_cast<uint16_t>(i)};
      return;
    }
  }
  throw EZORException(err::kSmallRecordPageFirstRecordNotFound, {page_->PageNo(), static_cast<int32_t>(RecordCount())});
}

void TZORSmallRecordPage::GetLastRecordID(TZORPageItemID& record_id) const {
  for (int32_t i = max_records_on_page_ - 1; i >= 0; --i) {
    if (IsOccupied(i)) {
      record_id = {page_->PageNo(), static_cast<uint16_t>(i)};
      return;
    }
  }
  throw EZORException(err::kSmallRecordPageLastRecordNotFound);
}

// The starting slot need not be occupied, so a walk can go on from a record that was just deleted.
bool TZORSmallRecordPage::GetNextRecordID(TZORPageItemID& record_id) const {
  record_id.PageNo = page_->PageNo();
  for (int32_t i = record_id.PageItemNo + 1; i < max_records_on_page_; ++i) {
    if (IsOccupied(i)) {
      record_id.PageItemNo = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool TZORSmallRecordPage::GetPriorRecordID(TZORPageItemID& record_id) const {
  record_id.PageNo = page_->PageNo();
  // An item number past the end is cut to the slot count: with 20 slots, 500 starts the search at
  // slot 19.
  for (int32_t i = std::min<int32_t>(record_id.PageItemNo, max_records_on_page_) - 1; i >= 0; --i) {
    if (IsOccupied(i)) {
      record_id.PageItemNo = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

// With slots 0, 2 and 5 occupied, rank 2 gives slot 5. A negative rank skips the loop and ends in
// the exception.
void TZORSmallRecordPage::GetRecordID(int64_t rec_no_on_page, TZORPageItemID& record_id) const {
  int64_t rank = 0;
  for (int32_t i = 0; i < max_records_on_page_ && rec_no_on_page >= 0; ++i) {
    if (!IsOccupied(i)) continue;
    if (rank == rec_no_on_page) {
      record_id = {page_->PageNo(), static_cast<uint16_t>(i)};
      return;
    }
    ++rank;
  }
  throw EZORException(err::kRecordNotFound);
}

// The inverse of GetRecordID: with slots 0, 2 and 5 occupied, slot 5 gives 2. The slot itself is
// not tested, so free slot 3 also gives 2.
void TZORSmallRecordPage::GetRecNoOnPage(const TZORPageItemID& record_id, int64_t& rec_no_on_page) const {
  rec_no_on_page = 0;
  const int32_t end = std::min<int32_t>(record_id.PageItemNo, max_records_on_page_);
  for (int32_t i = 0; i < end; ++i) rec_no_on_page += IsOccupied(i) ? 1 : 0;
}

}  // namespace zor
