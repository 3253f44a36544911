// TZORRecordPageIndex: which data pages belong to a table and how many
// records each holds, as the record manager asks for it.
//
// The disk engine keeps this in a B-tree keyed by page number; the record
// manager needs only the operations below, so it sees the index through
// this interface and takes ownership of whatever implementation the table
// data hands it. Page order is ascending page number throughout.
//
// Record numbers are 0-based here: record n of the table is record `rank`
// (0-based among the occupied slots) of the page in which the counts of
// all earlier pages, summed, pass n.
#pragma once

#include <cstdint>

namespace zor {

class TZORRecordPageIndex {
 public:
  virtual ~TZORRecordPageIndex() = default;

  // A new empty index (its root page allocated for session_id).
  virtual void CreateIndex(int32_t session_id) = 0;
  // The index whose root page is root_page_no.
  virtual void OpenIndex(int32_t root_page_no) = 0;
  virtual int32_t RootPageNo() const = 0;
  // Removes every entry; the index stays usable.
  virtual void EmptyIndex(int32_t session_id) = 0;
  // Frees the index's own pages; the index is unusable afterwards.
  virtual void DropIndex(int32_t session_id) = 0;
  // The slots of a full page: a page with fewer records has a free slot.
  virtual void SetMaxRecordsOnPage(int32_t max_records_on_page) = 0;

  // A page with a free slot, or -1.
  virtual int32_t FindPageForNewRecord(int32_t session_id) = 0;
  // Raises the page's count by `delta`, adding the page when it is new.
  virtual void AddRecord(int32_t session_id, int32_t page_no, int32_t delta) = 0;
  // Sets the page's count to `new_count`; 0 removes the page.
  virtual void DeleteRecord(int32_t session_id, int32_t page_no, int32_t new_count) = 0;

  // Navigation by page number; -1 when there is none.
  virtual int32_t GetFirstPage(int32_t session_id) = 0;
  virtual int32_t GetLastPage(int32_t session_id) = 0;
  virtual int32_t GetNextPage(int32_t session_id, int32_t page_no) = 0;
  virtual int32_t GetPriorPage(int32_t session_id, int32_t page_no) = 0;

  // The records listed for page_no; -1 when the page is not listed.
  virtual int32_t GetPageRecordCount(int32_t session_id, int32_t page_no) = 0;

  // The page and the rank on it of 0-based record number rec_no; false when
  // the table has fewer records.
  virtual bool GetRecordByRecNo(int32_t session_id, int64_t rec_no, int32_t& page_no, int32_t& rank) = 0;
  // The 0-based record number of record `rank` of page_no; -1 when the page
  // is not in the index.
  virtual int64_t GetRecNoByRecord(int32_t session_id, int32_t page_no, int32_t rank) = 0;
  // Whether the index is sound and its counts sum to record_count.
  virtual bool Validate(int32_t session_id, int32_t record_count) = 0;
};

}  // namespace zor
