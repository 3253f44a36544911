// The disk record store: placement through the record-page index, the slot
// views of data pages, and physical-order navigation (see the header).
#include "engine/storage/records/zor_disk_record_manager.h"

#include <cassert>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_page_holder.h"
#include "engine/storage/pages/zor_page_manager.h"
#include "engine/storage/pages/zor_page_number.h"
#include "engine/storage/records/zor_small_record_page.h"

namespace zor {

namespace {
// Codes of our own, free in the engine's list: the metadata's reader
// gives none for a short or failed stream.
constexpr const ZORError& kMetadataReadError = err::kDiskRecordManagerLoadPageIndexRoot;
constexpr const ZORError& kMetadataWriteError = err::kDiskRecordManagerSavePageIndexRoot;
}  // namespace

using PageHolder = TZORPageHolder;

// Takes ownership of the index and borrows the two managers, which must outlive this object. The
// store is not usable yet: Init must still set the record size, the slot count and the work buffer
// that the page views and conversions below rely on.
TZORDiskRecordManager::TZORDiskRecordManager(TZORPageManager* page_manager, TZORBaseFieldManager* field_manager,
                                             std::unique_ptr<TZORRecordPageIndex> record_page_index,
                                             int32_t table_id)
    : record_page_index_(std::move(record_page_index)),
      page_manager_(page_manager),
      disk_page_manager_(dynamic_cast<TZORDiskPageManager*>(page_manager)),
      field_manager_(field_manager),
      table_id_(table_id) {
  assert(record_page_index_ != nullptr);
}

TZORDiskRecordManager::~TZORDiskRecordManager() = default;

// Derives the slots per page from the page's data size and the disk record size, then passes that
// number to the index. Both sides must work with the same limit, since the index proposes pages
// for new records and the page views place them.
void TZORDiskRecordManager::Init(int32_t record_buffer_size, int32_t disk_record_buffer_size, int32_t field_count) {
  RecordBufferSize = record_buffer_size;
  disk_record_buffer_size_ = disk_record_buffer_size;
  temp_disk_record_buffer_ = AllocBuffer(disk_record_buffer_size);
  max_records_on_page_ =
      TZORSmallRecordPage::MaxRecordsOnPage(page_manager_->PageDataSize(), disk_record_buffer_size);
  // Zero slots means that not even one record fits. Refused before the index is given the limit.
  if (max_records_on_page_ == 0) {
    throw EZORException(err::kDiskRecordManagerRecordTooLarge);
  }
  record_page_index_->SetMaxRecordsOnPage(max_records_on_page_);
  RecordCount = 0;
  TableState = 0;
  // A negative field_count is taken as 0, so the cast to size_t cannot turn it into a huge length.
  last_autoinc_values_.assign(static_cast<size_t>(field_count > 0 ? field_count : 0), 0);
}

// Runs under kEngineSessionID, not a caller's session, unlike RebuildRecordPageIndex, which
// creates the index in the session it is given.
void TZORDiskRecordManager::CreateRecordPageIndex() { record_page_index_->CreateIndex(kEngineSessionID); }

// Reads exactly the one int32 that SaveMetadata writes. The two must change together, or whatever
// follows in the stream is read from the wrong place.
void TZORDiskRecordManager::LoadMetadata(TZORStream& stream) {
  record_page_index_->OpenIndex(ReadStreamInt32(stream, kMetadataReadError));
}

void TZORDiskRecordManager::SaveMetadata(TZORStream& stream) const {
  WriteStreamInt32(stream, record_page_index_->RootPageNo(), kMetadataWriteError);
}

void TZORDiskRecordManager::LoadMostUpdated(const uint8_t* buf, int64_t buf_size, int32_t& offset) {
  // The limit is subtracted from buf_size rather than added to offset, which cannot overflow the
  // int32. With buf_size 8, offset 0 passes and offset 1 fails (1 > 0); with a buffer shorter than
  // 8 bytes the right side is negative, so every offset is refused.
  if (buf == nullptr || offset < 0 || offset > buf_size - kMostUpdatedSize) {
    throw EZORException(err::kDiskRecordManagerLoadMostUpdatedInvalid);
  }
  TableState = ReadInt32(buf + offset);
  // Read as unsigned, so a count above 2147483647 does not come back negative: the bytes FF FF FF
  // FF give 4294967295, not -1.
  RecordCount = static_cast<int64_t>(ReadUInt32(buf + offset + 4));
  offset += kMostUpdatedSize;
}

void TZORDiskRecordManager::SaveMostUpdated(uint8_t* buf, int64_t buf_size, int32_t& offset) const {
  if (buf == nullptr || offset < 0 || offset > buf_size - kMostUpdatedSize) {
    throw EZORException(err::kDiskRecordManagerSaveMostUpdatedInvalid);
  }
  WriteInt32(buf + offset, TableState);
  WriteUInt32(buf + offset + 4, static_cast<uint32_t>(RecordCount & 0xFFFFFFFF));
  offset += kMostUpdatedSize;
}

// True for a disk file whose header errors are suppressed or whose version is below
// kMinSoundVersion. IsRecordPageValid then accepts any page and CheckPlacement does nothing, while
// CheckAgainstIndex still compares counts. With a page manager that is not a disk one this is
// false.
bool TZORDiskRecordManager::Repairing() const {
  TZORDiskPageManager* disk = disk_page_manager_;
  return disk != nullptr && ((disk->FreeSpaceManager() != nullptr && disk->FreeSpaceManager()->SuppressDBHeaderErrors()) ||
                             disk->DBHeader().Version < kMinSoundVersion);
}

bool TZORDiskRecordManager::IsRecordPageValid(const TZORPage* page) const {
  if (Repairing()) return true;
  return page->State() <= kStateWrapLimit && page->PageType() == ptTableRecord &&
         ReadInt32(page->PageBuffer() + page_header::kObjectID) == table_id_;
}

void TZORDiskRecordManager::RequireListedRecordPage(const TZORPage* page) const {
  if (IsRecordPageValid(page)) return;
  throw EZORException(err::kDiskRecordManagerForeignDataPage,
                      {page->PageNo(), table_id_, ReadInt32(page->PageBuffer() + page_header::kObjectID),
                       int(page->PageType()), page->State()});
}

// The index is asked only after the page has failed its test, so the usual read costs no index
// lookup. A count of 0 or more means that the page is listed; RequireListedRecordPage then repeats
// the failed test and raises. A negative count means a stale position, answered with false.
bool TZORDiskRecordManager::IsUsableRecordPage(int32_t session_id, const TZORPage* page) {
  if (IsRecordPageValid(page)) return true;
  if (record_page_index_->GetPageRecordCount(session_id, page->PageNo()) >= 0) RequireListedRecordPage(page);
  return false;
}

// Compares the records the page itself marks with the count the index holds: 7 marked against 8
// listed raises. Callers run this before they take a first, last or ranked record from the page.
void TZORDiskRecordManager::CheckAgainstIndex(int32_t session_id, const TZORSmallRecordPage& view) {
  const int32_t listed = record_page_index_->GetPageRecordCount(session_id, view.PageNo());
  const int64_t marked = view.RecordCount();
  if (listed != marked) {
    throw EZORException(err::kDiskRecordManagerPageCountMismatch, {view.PageNo(), marked, listed});
  }
}

void TZORDiskRecordManager::CheckPlacement(int32_t session_id, const TZORPage& page, const TZORPageItemID& record_id,
                                           const uint8_t* disk_record) {
  if (!placement_ || disk_record == nullptr || Repairing()) return;
  // Every write raises a page's State: a page found placed at the State it
  // still has needs no second look.
  const auto known = placed_pages_.find(page.PageNo());
  // One placed record vouches for its whole page at that State, so entering the page again, from
  // either end, skips the lookup until the page is written.
  if (known != placed_pages_.end() && known->second == page.State()) return;
  const std::optional<bool> placed = placement_(session_id, record_id, disk_record);
  // An empty optional equals neither false nor true: "cannot tell" passes this line and leaves at
  // the next, without being remembered, so the page is asked about again next time.
  if (placed == false) throw EZORException(err::kDiskRecordManagerRecordMisplaced, {record_id.PageNo, table_id_});
  if (placed != true) return;
  // The map is dropped whole once it holds 65536 pages. That costs repeated lookups but no
  // correctness, since an absent entry just means the placement is asked again.
  if (placed_pages_.size() >= kPlacedPagesKept) placed_pages_.clear();
  placed_pages_[page.PageNo()] = page.State();
}

// Without a caller's buffer nothing is converted, yet the result is true: the record exists and
// the caller wanted just the position.
bool TZORDiskRecordManager::Deliver(const uint8_t* disk_record, TZORNavigationInfo& nav) {
  if (disk_record == nullptr) return false;
  if (nav.RecordBuffer != nullptr) field_manager_->DiskRecordBufferToMemRecordBuffer(disk_record, nav.RecordBuffer);
  return true;
}

// Asks for any page type, so that a page reused for something else since the caller's last read
// reaches IsRecordPageValid and can be told from damage. The number is checked first because it
// may come from an old record id.
TZORPage* TZORDiskRecordManager::GetNavigationPage(int32_t session_id, int32_t page_no) {
  if (!(disk_page_manager_ != nullptr ? IsUserPageNo(disk_page_manager_, page_no)
                                      : IsUserPageNo(page_manager_, page_no))) {
    return nullptr;
  }
  return page_manager_->GetPage(session_id, page_no, kAnyPageType, true);
}

bool TZORDiskRecordManager::AddRecord(int32_t session_id, const uint8_t* record_buffer,
                                      TZORPageItemID& record_id) {
  // The counters are not among the pages the caller cancels after a
  // failure, so a failed insert puts them back itself.
  const int64_t count_before = RecordCount;
  const int32_t state_before = TableState;
  add_failure_ = nullptr;
  try {
    // -1 means that the index has no page to propose, and a new one is added.
    int32_t page_no = record_page_index_->FindPageForNewRecord(session_id);
    PageHolder page(page_manager_);
    if (page_no != -1) {
      page.Reset(page_manager_->GetPage(session_id, page_no, ptTableRecord, true));
    } else {
      page.Reset(page_manager_->AddPage(session_id, ptTableRecord));
      // The object id ties the new page to this table. IsRecordPageValid tests it on later reads,
      // and RebuildRecordPageIndex finds the table's pages by it.
      WriteInt32(page->PageBuffer() + page_header::kObjectID, table_id_);
      page_no = page->PageNo();
    }
    TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
    // The work buffer is shared with UpdateRecord and ReadSlot, so its content is good only until
    // the next of these calls.
    field_manager_->MemRecordBufferToDiskRecordBuffer(record_buffer, temp_disk_record_buffer_.get());
    view.AddRecord(temp_disk_record_buffer_.get(), record_id);
    ++RecordCount;
    AdvanceTableState();
    page.Reset();
    // Last step, after the page is let go. The 1 is the number of records added, not the page's
    // new total; DeleteRecord, in contrast, passes the index the count that remains. If this call
    // raises, the handler below undoes the counter changes already made.
    record_page_index_->AddRecord(session_id, page_no, 1);
    return true;
  } catch (const std::exception&) {
    RecordCount = count_before;
    TableState = state_before;
    add_failure_ = std::current_exception();
    return false;
  }
}

// The record keeps its slot, so neither the index nor RecordCount changes; just TableState
// advances, and not when the view refuses the id. Unlike AddRecord, this lets exceptions through
// to the caller.
bool TZORDiskRecordManager::UpdateRecord(int32_t session_id, const uint8_t* record_buffer,
                                         const TZORPageItemID& record_id) {
  PageHolder page(page_manager_, page_manager_->GetPage(session_id, record_id.PageNo, ptTableRecord, true));
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  field_manager_->MemRecordBufferToDiskRecordBuffer(record_buffer, temp_disk_record_buffer_.get());
  const bool ok = view.UpdateRecord(temp_disk_record_buffer_.get(), record_id);
  if (ok) AdvanceTableState();
  return ok;
}

bool TZORDiskRecordManager::DeleteRecord(int32_t session_id, TZORPageItemID& record_id) {
  // Copied first because record_id is handed on as a modifiable reference, while the steps below
  // still need the page it named.
  const int32_t page_no = record_id.PageNo;
  PageHolder page(page_manager_, page_manager_->GetPage(session_id, page_no, ptTableRecord, true));
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  if (!view.DeleteRecord(record_id)) return false;
  // Read while the page is still held; the view must not be used after the Reset below.
  const int64_t new_count = view.RecordCount();
  page.Reset();
  // The counters change only once the index agrees, so that a failure
  // (whose pages the caller cancels) leaves them as they were.
  if (new_count == 0) page_manager_->RemovePage(session_id, page_no);
  // The index gets the number of records left on the page. With 0 the page leaves the index,
  // matching the removal just above; an empty page still listed would break the next walk that
  // enters it.
  record_page_index_->DeleteRecord(session_id, page_no, static_cast<int32_t>(new_count));
  --RecordCount;
  AdvanceTableState();
  return true;
}

void TZORDiskRecordManager::Empty(int32_t session_id) {
  // Page numbers ascend through the index; a damaged index that repeats or
  // goes back ends the walk instead of freeing a page twice.
  int32_t page_no = record_page_index_->GetFirstPage(session_id);
  // The index keeps its entries until EmptyIndex, so the next page can still be looked up from one
  // already removed. With pages 5, 9 and then 9 again, 9 is removed once and the walk stops, as 9
  // <= 9.
  while (page_no != -1) {
    page_manager_->RemovePage(session_id, page_no);
    const int32_t next = record_page_index_->GetNextPage(session_id, page_no);
    if (next != -1 && next <= page_no) break;
    page_no = next;
  }
  TableState = 0;
  record_page_index_->EmptyIndex(session_id);
  RecordCount = 0;
}

void TZORDiskRecordManager::Delete(int32_t session_id) {
  Empty(session_id);
  record_page_index_->DropIndex(session_id);
}

// Answers false when the index lists no page or names one that cannot be a page of the file; a
// page that fails its checks raises instead. It sets just the id: GetRecordBuffer fetches the
// record afterwards through ReadSlot.
bool TZORDiskRecordManager::FindFirst(int32_t session_id, TZORPageItemID& found) {
  const int32_t page_no = record_page_index_->GetFirstPage(session_id);
  if (page_no == -1) return false;
  PageHolder page(page_manager_, GetNavigationPage(session_id, page_no));
  if (!page) return false;
  RequireListedRecordPage(page.get());
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  CheckAgainstIndex(session_id, view);
  view.GetFirstRecordID(found);
  CheckPlacement(session_id, *page.get(), found, view.RecordData(found));
  return true;
}

bool TZORDiskRecordManager::FindLast(int32_t session_id, TZORPageItemID& found) {
  const int32_t page_no = record_page_index_->GetLastPage(session_id);
  if (page_no == -1) return false;
  PageHolder page(page_manager_, GetNavigationPage(session_id, page_no));
  if (!page) return false;
  // The same order of checks as in FindFirst: the page must be ours before its record count means
  // anything, and the count must agree before its last record is taken.
  RequireListedRecordPage(page.get());
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  CheckAgainstIndex(session_id, view);
  view.GetLastRecordID(found);
  CheckPlacement(session_id, *page.get(), found, view.RecordData(found));
  return true;
}

// Reads the record `id` into the work buffer. When its slot is free after
// all: false without `error`, else `error` is raised.
bool TZORDiskRecordManager::ReadSlot(int32_t session_id, const TZORPageItemID& id, const ZORError* error) {
  PageHolder page(page_manager_, GetNavigationPage(session_id, id.PageNo));
  // Even without `error` this can raise: IsUsableRecordPage reports a failing page that the index
  // still lists as damage. A null `error` silences just stale positions and free slots.
  if (!page || !IsUsableRecordPage(session_id, page.get())) {
    if (error == nullptr) return false;
    throw EZORException(*error);
  }
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  if (view.GetRecordBuffer(id, temp_disk_record_buffer_.get())) return true;
  if (error == nullptr) return false;
  throw EZORException(*error);
}

// Works in two stages: first find the target id, from an end of the table or relative to
// nav.RecordID, then make sure that the record has been delivered. nav's position changes at the
// very end, so an early return or an exception leaves the caller where it was.
void TZORDiskRecordManager::GetRecordBuffer(int32_t session_id, TZORNavigationInfo& nav) {
  nav.GetRecordResult = grrError;
  // An empty table answers end-of-data for every mode, grmPrior and grmCurrent included.
  if (RecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  TZORPageItemID found;
  bool ok = false;
  bool read = false;  // the record is in the work buffer already
  const ZORError* read_error = nullptr;  // raised when the found slot cannot be read
  if (nav.FirstPosition) {
    if (nav.GetRecordMode == grmPrior) {
      nav.GetRecordResult = grrBOF;
      return;
    }
    // With grmCurrent there is no current record before the first one: ok stays false and the
    // result remains grrError.
    if (nav.GetRecordMode == grmNext) ok = FindFirst(session_id, found);
  } else if (nav.LastPosition) {
    if (nav.GetRecordMode == grmNext) {
      nav.GetRecordResult = grrEOF;
      return;
    }
    if (nav.GetRecordMode == grmPrior) ok = FindLast(session_id, found);
  } else if (nav.GetRecordMode == grmNext) {
    // Set in advance for the two ways this branch can end without a record: the caller's page is
    // stale, or the index has no page after it.
    nav.GetRecordResult = grrEOF;
    PageHolder page(page_manager_, GetNavigationPage(session_id, nav.RecordID.PageNo));
    if (page && IsUsableRecordPage(session_id, page.get())) {
      TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
      // A copy, because GetNextRecordID works on it in place; the index lookup below still needs
      // the original page number.
      found = nav.RecordID;
      if (view.GetNextRecordID(found)) {
        ok = true;
        // Converted straight from the held page, which saves the second read through ReadSlot. If
        // no record data comes back, read stays false and ReadSlot below tries once more, raising
        // read_error if the slot is free.
        read = Deliver(view.RecordData(found), nav);
        read_error = &err::kDiskRecordManagerNextOnPageUnreadable;
      } else {
        const int32_t next = record_page_index_->GetNextPage(session_id, nav.RecordID.PageNo);
        if (next != -1) {
          // Replaces the held page, so `view` no longer applies and next_view takes over. The
          // number comes from the index rather than from the caller, so a page that fails the test
          // here is damage and raises.
          page.Reset(page_manager_->GetPage(session_id, next, ptTableRecord, true));
          RequireListedRecordPage(page.get());
          TZORSmallRecordPage next_view(page.get(), disk_record_buffer_size_, max_records_on_page_);
          CheckAgainstIndex(session_id, next_view);
          next_view.GetFirstRecordID(found);
          CheckPlacement(session_id, *page.get(), found, next_view.RecordData(found));
          read = Deliver(next_view.RecordData(found), nav);
          ok = true;
          read_error = &err::kRecordNotFound;
        }
      }
    }
  } else if (nav.GetRecordMode == grmPrior) {
    PageHolder page(page_manager_, GetNavigationPage(session_id, nav.RecordID.PageNo));
    if (page && IsUsableRecordPage(session_id, page.get())) {
      // Set once the caller's page has proved usable; it stands if the index has no earlier page.
      // A stale page takes the other branch, which looks for a record instead of reporting the
      // beginning.
      nav.GetRecordResult = grrBOF;
      TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
      found = nav.RecordID;
      if (view.GetPriorRecordID(found)) {
        ok = true;
        read = Deliver(view.RecordData(found), nav);
        read_error = &err::kDiskRecordManagerPriorOnPageUnreadable;
      } else {
        const int32_t prior = record_page_index_->GetPriorPage(session_id, nav.RecordID.PageNo);
        if (prior != -1) {
          // Mirror of the forward step: the earlier page is entered at its last record, after the
          // same checks in the same order.
          page.Reset(page_manager_->GetPage(session_id, prior, ptTableRecord, true));
          RequireListedRecordPage(page.get());
          TZORSmallRecordPage prior_view(page.get(), disk_record_buffer_size_, max_records_on_page_);
          CheckAgainstIndex(session_id, prior_view);
          prior_view.GetLastRecordID(found);
          CheckPlacement(session_id, *page.get(), found, prior_view.RecordData(found));
          read = Deliver(prior_view.RecordData(found), nav);
          ok = true;
          read_error = &err::kDiskRecordManagerPriorPageUnreadable;
        }
      }
    } else {
      // The page went away under us: start again from the end.
      page.Reset();
      // A prior step from a stale position thus lands on the last record of the table, whereas a
      // next step from one answers grrEOF.
      ok = FindLast(session_id, found);
      if (!ok) nav.GetRecordResult = grrError;
    }
  } else {  // grmCurrent
    found = nav.RecordID;
    // A null error makes a record that has gone an ordinary grrError result. On success the disk
    // form is in the work buffer, ready for the Deliver below.
    ok = ReadSlot(session_id, found, nullptr);
    if (!ok) return;
  }
  if (!ok) return;
  if (!read) {
    // False just for grmCurrent, whose record ReadSlot has already loaded above; reading it again
    // would be wasted. A next step from FirstPosition has no read_error, but its mode is not
    // grmCurrent, so it is read here and fails with kRecordNotFound.
    if (read_error != nullptr || nav.GetRecordMode != grmCurrent) {
      // Positions from the ends come back here too; their slot was just found
      // occupied, so a failure means the page changed in between.
      ReadSlot(session_id, found, read_error != nullptr ? read_error : &err::kRecordNotFound);
    }
    Deliver(temp_disk_record_buffer_.get(), nav);
  }
  // Clearing both end flags makes the next call move relative to this record instead of starting
  // again from an end.
  nav.RecordID = found;
  nav.FirstPosition = false;
  nav.LastPosition = false;
  nav.GetRecordResult = grrOK;
}

// Physical order: the page decides, then the slot. Page 3 slot 9 comes before page 4 slot 0, and
// the result is -1.
int32_t TZORDiskRecordManager::CompareRecordID(const TZORPageItemID& a, const TZORPageItemID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.PageItemNo != b.PageItemNo) return a.PageItemNo < b.PageItemNo ? -1 : 1;
  return 0;
}

// Ignores the record and answers the middle of the table: 50 for any record among 100. GetRecNo
// gives the exact number, at the cost of page and index reads.
int64_t TZORDiskRecordManager::GetApproximateRecNo(int32_t, const TZORPageItemID&) { return RecordCount / 2; }

void TZORDiskRecordManager::SetRecNo(int32_t session_id, int64_t rec_no, TZORPageItemID& record_id) {
  int32_t page_no = -1;
  int32_t rank = 0;
  // Callers count from 1 and the index from 0, so record 1 is looked up as 0. The test for rec_no
  // < 1 comes first and keeps a negative number from the index.
  if (rec_no < 1 || !record_page_index_->GetRecordByRecNo(session_id, rec_no - 1, page_no, rank)) {
    throw EZORException(err::kRecordNotFound);
  }
  PageHolder page(page_manager_, page_manager_->GetPage(session_id, page_no, ptTableRecord, true));
  RequireListedRecordPage(page.get());
  TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
  CheckAgainstIndex(session_id, view);
  // The rank counts the records on the page, not its slots; the view turns it into the id of an
  // occupied slot.
  view.GetRecordID(rank, record_id);
}

// Inverse of SetRecNo: the view gives the record's rank on its page, the index turns page and rank
// into a number from 0, and the final + 1 makes it the caller's. The inner block lets the page go
// before the index is read.
void TZORDiskRecordManager::GetRecNo(int32_t session_id, const TZORPageItemID& record_id, int64_t& rec_no) {
  int64_t rank = 0;
  {
    PageHolder page(page_manager_, page_manager_->GetPage(session_id, record_id.PageNo, ptTableRecord, true));
    TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
    CheckAgainstIndex(session_id, view);
    view.GetRecNoOnPage(record_id, rank);
  }
  rec_no = record_page_index_->GetRecNoByRecord(session_id, record_id.PageNo, static_cast<int32_t>(rank)) + 1;
}

std::vector<TZORRepeatedPage> TZORDiskRecordManager::RebuildRecordPageIndex(int32_t session_id) {
  record_page_index_->CreateIndex(session_id);
  RecordCount = 0;
  TZORDiskPageManager* disk = disk_page_manager_;
  // Only the pages the file holds: a header may count far more.
  const int32_t page_count = disk != nullptr ? disk->HeldPageCount() : page_manager_->GetPageCount();
  // Copies are judged by the data area alone, since the page headers differ at least in what
  // belongs to the page itself.
  const int32_t data_size = page_manager_->PageDataSize();
  // The pages taken so far by the hash of their data area, to find a page
  // that repeats another (the earlier page is read again to compare).
  std::unordered_multimap<size_t, std::pair<int32_t, int64_t>> taken;  // hash -> page, its count
  std::vector<TZORRepeatedPage> repeated;
  // Whether the placement puts the first record of the page `view` there.
  const auto placed = [&](const TZORSmallRecordPage& view) -> std::optional<bool> {
    if (!placement_) return std::nullopt;
    TZORPageItemID first;
    view.GetFirstRecordID(first);
    try {
      // An error while the table's index is read counts as "cannot tell", which keeps both pages;
      // letting it out would make the outer handler drop this page.
      return placement_(session_id, first, view.RecordData(first));
    } catch (const EZORException&) {
      return std::nullopt;
    }
  };
  // Starts at 1, so page 0 is not considered. Going upwards also means that a page found to repeat
  // another is compared with a lower-numbered one.
  for (int32_t page_no = 1; page_no < page_count; ++page_no) {
    try {
      if (disk != nullptr && disk->FreeSpaceManager() != nullptr &&
          disk->FreeSpaceManager()->IsSystemPage(page_no)) {
        continue;
      }
      PageHolder page(page_manager_, page_manager_->GetPage(session_id, page_no, ptTableRecord, true));
      if (ReadInt32(page->PageBuffer() + page_header::kObjectID) != table_id_) continue;
      if (page->State() > kStateWrapLimit) continue;
      // A freed page can still carry this table's id and old records; the usage map decides
      // whether it is in use.
      if (disk != nullptr && disk->FreeSpaceManager() != nullptr &&
          !disk->FreeSpaceManager()->GetPageUsageFromPFS(page_no)) {
        continue;
      }
      const TZORSmallRecordPage view(page.get(), disk_record_buffer_size_, max_records_on_page_);
      const int64_t count = view.RecordCount();
      if (count == 0) continue;
      // A view into the held page, not a copy; the hash is taken now because the page is let go
      // before it is stored.
      const std::string_view data(reinterpret_cast<const char*>(page->PageData()), static_cast<size_t>(data_size));
      const size_t hash = std::hash<std::string_view>{}(data);
      // A page that repeats one taken before may be a copy of it, or hold
      // equal records of its own. It is a copy only where the placement
      // puts the other page's record there and not its own (then the other
      // one stays); where the placement places both, or cannot tell, both
      // stay.
      bool copy = false;
      const auto range = taken.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        const auto [earlier_no, earlier_count] = it->second;
        PageHolder earlier(page_manager_, page_manager_->GetPage(session_id, earlier_no, ptTableRecord, true));
        // Equal hashes do not prove equal data, so the bytes decide.
        if (std::memcmp(earlier->PageData(), page->PageData(), static_cast<size_t>(data_size)) != 0) continue;
        const std::optional<bool> here = placed(view);
        const std::optional<bool> there =
            placed(TZORSmallRecordPage(earlier.get(), disk_record_buffer_size_, max_records_on_page_));
        // Both sets of records belong where they are: two genuine pages with equal content, kept
        // and not reported.
        if (here == true && there == true) break;
        // For example, pages 12 and 40 are alike and the placement knows the records at 40 but not
        // at 12. Page 12 leaves the index, its count is taken off RecordCount, {12, 40, true} is
        // reported, and 40 is added below in its place.
        if (here == true && there == false) {
          // The earlier page was the copy: it leaves the index again.
          record_page_index_->DeleteRecord(session_id, earlier_no, 0);
          RecordCount -= earlier_count;
          repeated.push_back({earlier_no, page_no, true});
          // Invalidates `it`, which is harmless because the loop is left right after this.
          taken.erase(it);
        } else if (here == false && there == true) {
          copy = true;
          repeated.push_back({page_no, earlier_no, true});
        } else {
          // Reached when either answer is missing or when neither page is placed: no proof of a
          // copy, so both stay and the pair is just reported.
          repeated.push_back({page_no, earlier_no, false});
        }
        break;
      }
      if (copy) continue;
      page.Reset();
      // Here the page is new to the index, so its whole count is passed at once. RecordCount and
      // `taken` follow after it, so a page the index fails to take is neither counted nor compared
      // with later ones.
      record_page_index_->AddRecord(session_id, page_no, static_cast<int32_t>(count));
      RecordCount += count;
      taken.emplace(hash, std::pair{page_no, count});
    } catch (const EZORException&) {
      // A page that cannot be read or is not a data page is left out.
    }
  }
  return repeated;
}

std::vector<std::pair<int32_t, int32_t>> TZORDiskRecordManager::ListedPageCounts(int32_t session_id) {
  std::vector<std::pair<int32_t, int32_t>> listed;
  for (int32_t page_no = record_page_index_->GetFirstPage(session_id); page_no != -1;) {
    listed.emplace_back(page_no, record_page_index_->GetPageRecordCount(session_id, page_no));
    const int32_t next = record_page_index_->GetNextPage(session_id, page_no);
    // Stricter than Empty, which stops quietly: with pages 5, 9, 7 this raises at 7 and returns no
    // partial list. Requiring ascending numbers also guarantees that the walk ends.
    if (next != -1 && next <= page_no) throw EZORException(err::kDiskRecordManagerIndexOutOfOrder, {next, page_no});
    page_no = next;
  }
  return listed;
}

bool TZORDiskRecordManager::ValidateRecordPageIndex(int32_t session_id) {
  // Just the low 32 bits are compared, the same part that SaveMostUpdated keeps: a count of
  // 4294967301 is checked as 5.
  return record_page_index_->Validate(session_id, static_cast<int32_t>(RecordCount & 0xFFFFFFFF));
}

}  // namespace zor
