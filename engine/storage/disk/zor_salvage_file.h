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
// file says of a table, and its constraints name it. The definition's
// record-page index leads to the table's data pages, whose headers carry
// the table's id; every data page of the file with that id is the table's.
// Definitions alike in all of that belong to tables that cannot be told
// apart: neither is taken (kNotToldApart), rather than one table's records
// given to another.
//
// Records are read with the layout of `like`, which has the same columns.
// A data page whose data area repeats another's (a page copied over
// another) is read once.
//
// A page cannot be read when the file's maps call it used (or cannot say)
// but it lies beyond the file's end, fails its read (its checksum), or has
// no page type. What it held is lost, whoever's it was: the caller learns
// its number, and that the records read are then not known to be all.
//
// One thread at a time; the page cache is the object's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/tables/zor_page_item_id.h"

namespace zor {

class TZORDiskBlobManager;
class TZORDiskPageManager;
class TZORTableData;

enum class TZORSalvageFound {
  kTable,         // the file holds the table (its records may be none)
  kNoTable,       // the file names no such table, or none of its definitions is the table's
  kNotToldApart,  // the catalog is lost and more than one table has the table's definition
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

  // Looks for the file's table `table_name` whose definition is that of
  // `like` (see above). What it finds is what the calls below read.
  TZORSalvageFound FindTable(std::string_view table_name, TZORTableData& like);

  // Calls `visit` with each record (disk form, laid out as `like`'s) that
  // the found table's data pages hold, with its id in this file.
  void VisitRecords(const std::function<void(const TZORPageItemID& id, const uint8_t* disk_record)>& visit);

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

 private:
  struct TDefinition;
  // The file's definitions that are those of `like`; each with the id of
  // its table (-1 when its record-page index leads to no data page).
  std::vector<std::unique_ptr<TDefinition>> DefinitionsLike(TZORTableData& like);
  // Whether `definition` is that of `like`, object ids and page numbers
  // aside.
  bool SameDefinition(const TDefinition& definition, TZORTableData& like);
  // The definition in the metadata file starting at `page_no`; null when
  // it cannot be read.
  std::unique_ptr<TDefinition> ReadDefinition(int32_t page_no);
  // The record count of the most-updated file starting at `page_no`.
  std::optional<int64_t> ReadRecordCount(int32_t page_no);
  // The table id that the data pages listed by the record-page index with
  // the root `root` carry; -1 when none of them can be read.
  int32_t TableIdOfRecordPages(int32_t root);

  std::unique_ptr<TZORDiskPageManager> pages_;
  // Pages of the file: by its header, as far as the file reaches.
  int32_t page_count_ = 0;
  int32_t header_page_count_ = 0;
  int32_t record_size_ = 0;
  int32_t slots_ = 0;
  int32_t table_id_ = -1;
  TZORTableData* like_ = nullptr;
  TZORIndexDefs indexes_;
  bool definition_read_ = false;
  std::optional<int64_t> record_count_;
  std::optional<std::string> like_form_;  // of `like_`, once asked
  std::optional<std::vector<int32_t>> unreadable_;
  std::unique_ptr<TZORDiskBlobManager> blobs_;  // made at the first BLOB read
};

}  // namespace zor
