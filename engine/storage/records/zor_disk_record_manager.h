// TZORDiskRecordManager: the disk engine's record store of one table.
//
// Records live in data pages (type 10) of M fixed-size slots of R bytes
// each (zor_small_record_page.h); the table's record-page index
// (zor_record_page_index.h) lists the pages in page order with their
// record counts. A new record takes the lowest free slot of the page the
// index proposes, or of a new page; a page left without records is freed
// at commit and leaves the index. Physical order is page order, then slot
// order.
//
// Records are handed over in memory form and stored in disk form; the
// field manager converts them through the manager's work buffer.
//
// Pages read for navigation are got with any type and then tested
// (IsRecordPageValid: a data page, not freed, of this table). A page that
// fails the test and that the record-page index no longer lists was freed
// (and maybe reused by another table) since the caller's last read: the
// caller's position is stale, and navigation answers end-of-data or an
// error result, not an exception. A page that fails the test while the
// index lists it is damage: 42702, never a silent end of the table. Page
// numbers that come from a record id are checked against the page count
// before they are read.
//
// RecordCount and TableState (the base's fields) are the table's count and
// change counter; the most-updated file keeps the state and the low 32 bits
// of the count.
//
// A data page copied over another data page of the same table carries the
// right type, object id and checksum, and may even mark as many records as
// the record-page index lists: only the table's index can tell that its
// records belong elsewhere. When navigation enters a page, its record is
// asked of the placement (the owning table's index): a record the index
// does not place at that id raises 44904 (damage). The rebuild of a repair
// leaves out a page whose data area repeats another page's when the index
// places the other page's records and not its own, so that the copied
// records are kept once; the records the copy overwrote are lost with it.
// Where the index cannot tell (a table without an index, or one that
// cannot be read), two pages alike are no copies: a table may hold equal
// records, and both are kept.
//
// Seams: the table is named by its object id (the owning disk table data
// is not needed for anything else), the most-updated data is passed as a
// buffer by the caller, which owns the most-updated file, and the
// placement of a record is asked of the caller.
//
// No lock of its own: the table data calls it under the database's lock.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/storage/records/zor_record_page_index.h"

namespace zor {

class TZORSmallRecordPage;
class TZORDiskPageManager;

class TZORBaseFieldManager;
class TZORPage;
class TZORPageManager;
class TZORStream;

// A data page of a table whose data area repeats that of another of its
// data pages.
struct TZORRepeatedPage {
  int32_t Page = 0;
  int32_t Repeats = 0;
  // The table's index shows that Page is a copy (it places the records of
  // Repeats, not Page's): Page is left out. Else both are kept.
  bool LeftOut = false;
};

class TZORDiskRecordManager : public TZORBaseRecordManager {
 public:
  // Whether the table's index places the record (disk form) at its id:
  // true, false (the index knows no such record there), or nothing when
  // that cannot be told (no index, one being built, an index that cannot
  // be read).
  using TPlacement =
      std::function<std::optional<bool>(int32_t session_id, const TZORPageItemID& record_id, const uint8_t* disk_record)>;

  // None of the pointers is owned except the index.
  TZORDiskRecordManager(TZORPageManager* page_manager, TZORBaseFieldManager* field_manager,
                        std::unique_ptr<TZORRecordPageIndex> record_page_index, int32_t table_id);
  ~TZORDiskRecordManager() override;

  // Sizes of the memory and disk records; 20174 when a disk record does not
  // fit one page. Resets the count, the state and the auto-increment values.
  void Init(int32_t record_buffer_size, int32_t disk_record_buffer_size, int32_t field_count);
  void CreateRecordPageIndex();
  // The record manager's part of the table metadata: the index root page.
  void LoadMetadata(TZORStream& stream);
  void SaveMetadata(TZORStream& stream) const;
  // The record manager's part of the most-updated data: TableState (int32)
  // and the low 32 bits of RecordCount (uint32), little-endian; 40106 (load)
  // or 40107 (save) when the 8 bytes do not lie within buf_size.
  void LoadMostUpdated(const uint8_t* buf, int64_t buf_size, int32_t& offset);
  void SaveMostUpdated(uint8_t* buf, int64_t buf_size, int32_t& offset) const;
  static constexpr int32_t kMostUpdatedSize = 8;

  void Empty(int32_t session_id) override;
  // Never raises: false when the record could not be stored (what was done
  // stays among the session's pending changes for the caller to cancel).
  // The failure is kept for TakeAddFailure, so that a caller can report
  // its cause (a full disk, a damaged map) instead of a bare refusal.
  bool AddRecord(int32_t session_id, const uint8_t* record_buffer, TZORPageItemID& record_id) override;
  // The failure behind the last false from AddRecord, once (null when
  // there is none).
  std::exception_ptr TakeAddFailure() { return std::exchange(add_failure_, nullptr); }
  bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TZORPageItemID& record_id) override;
  bool DeleteRecord(int32_t session_id, TZORPageItemID& record_id) override;
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info) override;
  int32_t CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  int64_t GetApproximateRecNo(int32_t session_id, const TZORPageItemID& record_id) override;

  // Empty, then the index is dropped.
  void Delete(int32_t session_id);
  // Record numbers from 1 in physical order; 20146 when there is no such
  // record.
  void SetRecNo(int32_t session_id, int64_t rec_no, TZORPageItemID& record_id);
  void GetRecNo(int32_t session_id, const TZORPageItemID& record_id, int64_t& rec_no);
  // A new index from the pages of the file that carry this table's id and
  // are in use (of the pages the file holds); RecordCount is recounted.
  // Pages that cannot be read, freed pages and pages without records are
  // left out (an empty page in the index would make every read from the
  // start fail), and so is a page whose data area repeats another's when
  // the placement places the other page's record and not its own. The
  // pages that repeat another, in page order: those left out as copies,
  // and those kept where the placement cannot tell.
  std::vector<TZORRepeatedPage> RebuildRecordPageIndex(int32_t session_id);
  bool ValidateRecordPageIndex(int32_t session_id);
  // The pages the record-page index lists, with the count it lists for
  // each, in page order. Raises what reading a damaged index raises; an
  // index whose pages do not ascend is damaged too (41709).
  std::vector<std::pair<int32_t, int32_t>> ListedPageCounts(int32_t session_id);

  void SetPlacement(TPlacement placement) { placement_ = std::move(placement); }

  TZORRecordPageIndex& RecordPageIndex() const { return *record_page_index_; }
  int32_t MaxRecordsOnPage() const { return max_records_on_page_; }
  int32_t DiskRecordBufferSize() const { return disk_record_buffer_size_; }
  int32_t TableID() const { return table_id_; }
  const std::vector<int64_t>& LastAutoIncValues() const { return last_autoinc_values_; }

 private:
  bool IsRecordPageValid(const TZORPage* page) const;
  // IsRecordPageValid; when the page fails it, 42702 if the record-page
  // index lists the page, else false.
  bool IsUsableRecordPage(int32_t session_id, const TZORPage* page);
  // 42702 unless the page, just named by the record-page index, passes
  // IsRecordPageValid.
  void RequireListedRecordPage(const TZORPage* page) const;
  // The page of a record id read for navigation (any type), or null when
  // the number cannot name a page of the file.
  // 41701 when the page marks another number of records than the
  // record-page index lists for it (a damaged bitmap or count); checked
  // whenever navigation enters a page.
  void CheckAgainstIndex(int32_t session_id, const TZORSmallRecordPage& view);
  // 44904 when the placement says that the record navigation just found on
  // an entered page is not the one the index knows there. Not while a file
  // is repaired (every page is then taken as it is).
  void CheckPlacement(int32_t session_id, const TZORPage& page, const TZORPageItemID& record_id,
                      const uint8_t* disk_record);
  // The repair's check of pages, read validity aside.
  bool Repairing() const;
  // A record found on a held page goes into the caller's buffer (if it gave
  // one) straight from the page; false for a null record.
  bool Deliver(const uint8_t* disk_record, TZORNavigationInfo& nav);
  TZORPage* GetNavigationPage(int32_t session_id, int32_t page_no);
  // The first (last) record of the table, from its first (last) page.
  bool FindFirst(int32_t session_id, TZORPageItemID& found);
  bool FindLast(int32_t session_id, TZORPageItemID& found);
  bool ReadSlot(int32_t session_id, const TZORPageItemID& id, const ZORError* error);

  std::unique_ptr<TZORRecordPageIndex> record_page_index_;
  TZORPageManager* page_manager_;
  TZORDiskPageManager* disk_page_manager_;  // page_manager_ when it is a disk one, else null
  TZORBaseFieldManager* field_manager_;
  int32_t max_records_on_page_ = 0;
  std::vector<int64_t> last_autoinc_values_;
  int32_t disk_record_buffer_size_ = 0;
  TZORBuffer temp_disk_record_buffer_;
  int32_t table_id_;
  std::exception_ptr add_failure_;  // set by a failed AddRecord until taken
  TPlacement placement_;
  // Pages found placed, with the State they had then (a bounded number).
  std::unordered_map<int32_t, int32_t> placed_pages_;
  static constexpr size_t kPlacedPagesKept = 1 << 16;
};

}  // namespace zor
