// TZORSalvageFile: what a damaged database file still holds, read for a
// repair that could not take it over: which of its tables is the one asked
// for, the records that table's data pages hold, their BLOB values, the
// values its indexes hold, and which pages of the file cannot be read at
// all. The file is opened for reading only and never written.
//
// A table is found by the file's catalog. Where the catalog cannot be read,
// it is found by its definition: a definition (metadata file) whose
// columns, indexes and constraints are those of the table asked for (the
// definition of an open table of another database, `like`: the table the
// caller made anew). Object ids and page numbers aside, that is all the
// file says of a table, and its constraints name it. Defaults and the
// limits of checks count by their values, not by the form they are stored
// in (a copy of the file may have stored them in another type).
//
// The table's data pages are those whose headers carry the table's id.
// The definition leads to that id through the pages its record-page index
// lists, or else through the records its indexes name. Where neither can
// be read, the id is the table's only when no other table can own its
// pages: the file holds data pages of exactly one id that no definition
// claims, and no other table's pages are unknown or may belong to a table
// whose definition is lost.
//
// A table whose definition is lost leaves its most-updated file (one per
// table, naming its number of columns) and its data pages behind. Where
// more tables of the asked table's number of columns have a most-updated
// file than a definition, or more data pages than can be explained belong
// to no definition, a lost table may have had the asked table's
// definition: the definition found may be that table's as well.
// Definitions alike in all of that belong to tables that cannot be told
// apart, and so does a table whose own pages cannot be told: neither is
// taken (kNotToldApart), rather than one table's records given to another.
//
// Records are read with the layout of `like`, which has the same columns.
// Two data pages with the same data area are not taken for copies of each
// other on their contents alone (a table may hold equal records): one of
// them is left out only where the table's index, read whole, places the
// records of the other one and not its own. Otherwise both are read, and
// the caller learns which pages repeat each other.
//
// A page cannot be read when the file's maps call it used (or cannot say)
// but it lies beyond the file's end, fails its read (its checksum), or has
// no page type. What it held is lost, whoever's it was: the caller learns
// its number, and that the records read are then not known to be all.
// Pages the header counts beyond every page the file's maps call used
// (a header whose count is damaged, or a file never grown that far) are
// pages the file never had: they are not named, and nothing walks them.
//
// One thread at a time; the page cache is the object's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/storage/records/zor_disk_record_manager.h"

namespace zor {

class TZORDiskBlobManager;
class TZORDiskPageManager;
class TZORTableData;

enum class TZORSalvageFound {
  kTable,         // the file holds the table (its records may be none)
  kNoTable,       // the file names no such table, or none of its definitions is the table's
  kNotToldApart,  // the catalog is lost, and the table's data pages cannot be told from another table's
};

class TZORSalvageFile {
 public:
  // Opens the file for reading; raises what the opening raises (a file
  // whose header cannot be read, a wrong password).
  TZORSalvageFile(const std::string& file_name, const TZORPassword& password);
  ~TZORSalvageFile();
  TZORSalvageFile(const TZORSalvageFile&) = delete;
  TZORSalvageFile& operator=(const TZORSalvageFile&) = delete;

  TZORDiskPageManager& Pages() { return *pages_; }

  // Whether the file's catalog (its system directory, sessions file and
  // table list) reads.
  bool CatalogReads();

  // Looks for the file's table `table_name` whose definition is that of
  // `like` (see above). What it finds is what the calls below read.
  TZORSalvageFound FindTable(std::string_view table_name, TZORTableData& like);

  // When FindTable answered kNotToldApart: how many records (laid out as
  // `like`'s) the readable data pages hold that may be the table's.
  int64_t RecordsNotToldApart() const { return records_not_told_apart_; }

  // Calls `visit` with each record (disk form, laid out as `like`'s) that
  // the found table's data pages hold, with its id in this file.
  void VisitRecords(const std::function<void(const TZORPageItemID& id, const uint8_t* disk_record)>& visit);
  // The data pages the last VisitRecords met that repeat another, in page
  // order.
  const std::vector<TZORRepeatedPage>& RepeatedPages() const { return repeated_; }

  // Calls `visit` with the part of every entry of the found table's index
  // `index_name` (as this file defines it) that holds column `field_no` of
  // `like`: its null flag byte, then the value in the memory form. True
  // when the whole index was read, from its root along all its leaves;
  // false (after whatever was visited) when any of it could not be read,
  // or the file's definition of the table was not read.
  bool VisitIndexColumn(std::string_view index_name, int32_t field_no,
                        const std::function<void(const uint8_t* part)>& visit);
  // How many records the found table had by its own count in this file
  // (its most-updated file, found through the catalog); nothing when that
  // cannot be read.
  std::optional<int64_t> RecordCount() const { return record_count_; }
  // The found table's indexes, as this file defines them; none when its
  // definition could not be read (or is not the table's).
  const TZORIndexDefs& Indexes() const { return indexes_; }

  // The bytes of the value of BLOB column `field_no` of a record that
  // VisitRecords gave (`disk_record`), read from this file's BLOB pages;
  // nothing when the column is NULL. Raises when the value cannot be read.
  std::optional<std::string> ReadBlobValue(const uint8_t* disk_record, int32_t field_no);

  // The pages of the file that cannot be read (see above), in page order.
  const std::vector<int32_t>& UnreadablePages();
  // How many pages the file's header counts, and how many of them the file
  // ever had as far as its maps show (see above): the pages from there on
  // are not among UnreadablePages.
  int32_t PageCount() const { return header_page_count_; }
  int32_t PagesEverHeld();

 private:
  struct TDefinition;
  struct TSurvey;
  struct TOwner;
  // Where the catalog is lost: the definitions, most-updated files and
  // data pages of the file, read once.
  const TSurvey& Survey();
  // Looks for the table asked for (like_) among the survey's definitions.
  TZORSalvageFound FindByDefinition();
  // Whether `definition` is that of `like`, object ids, page numbers and
  // the stored forms of values aside.
  bool SameDefinition(const TDefinition& definition, TZORTableData& like);
  // The definition in the metadata file starting at `page_no`; null when
  // it cannot be read.
  std::unique_ptr<TDefinition> ReadDefinition(int32_t page_no);
  // The record count of the most-updated file starting at `page_no`.
  std::optional<int64_t> ReadRecordCount(int32_t page_no);
  // The table id of page `page_no` when it is a sound data page.
  std::optional<int32_t> DataPageTableID(int32_t page_no);
  // The table whose data pages the record-page index with the root `root`
  // lists.
  TOwner OwnerByRecordPages(int32_t root);
  // The table whose data pages the indexes of `definition` (one of like_'s
  // form) name.
  TOwner OwnerByIndexes(const TDefinition& definition);
  // Calls `visit` with each entry of the index `index` (of like_'s
  // layout) from its first leaf on: its key and its record reference,
  // until `visit` says false. True when every leaf was read.
  bool WalkIndex(const TZORIndexDef& index,
                 const std::function<bool(const uint8_t* key, const uint8_t* reference)>& visit);
  // The records that an index of the found table, read whole, places
  // (their ids as page number and slot); nothing when no index can be
  // read whole.
  std::optional<std::set<std::pair<int32_t, uint16_t>>> PlacedRecords();
  // Records (laid out as like_'s) on the readable data pages of the ids.
  int64_t RecordsOnPagesOf(const std::set<int32_t>& table_ids);

  std::unique_ptr<TZORDiskPageManager> pages_;
  // Pages of the file: by its header, and whole ones the file holds.
  int32_t page_count_ = 0;
  int32_t header_page_count_ = 0;
  int32_t record_size_ = 0;
  int32_t slots_ = 0;
  int32_t table_id_ = -1;
  TZORTableData* like_ = nullptr;
  TZORIndexDefs indexes_;
  bool definition_read_ = false;
  std::optional<int64_t> record_count_;
  int64_t records_not_told_apart_ = 0;
  std::optional<std::string> like_form_;  // of `like_`, once asked
  std::unique_ptr<TSurvey> survey_;
  std::vector<TZORRepeatedPage> repeated_;
  std::optional<std::vector<int32_t>> unreadable_;
  int32_t pages_ever_held_ = 0;  // with unreadable_
  std::unique_ptr<TZORDiskBlobManager> blobs_;  // made at the first BLOB read
};

}  // namespace zor
