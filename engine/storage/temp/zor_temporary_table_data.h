// TZORTemporaryTableData: one table of the process's TEMP database, a
// scratch table of the SQL layer or a table a component declares
// temporary. Records are appended and read, never updated or deleted
// (UpdateRecord and DeleteRecord answer false); records, index pages and
// BLOB values start in memory and move to temporary files past their
// limits, unless the creating cursor disables temporary files.
//
// Records: TZORTemporaryRecordManager; index pages: a
// TZORTemporaryPageManager of the table's own; BLOB values: one BLOB file
// per table, an engine memory stream when temporary files are disabled,
// else a temporary stream that moves to a temporary file past 1 MiB. Every
// value written is appended to it as an entry, little-endian:
//   NumBlocks int32, UncompressedSize int64, CompressedSize int64, then
//   CompressedSize bytes of the value's stored form (zor_blob_coding.h);
// a record's BLOB column holds the entry's position (int64 at the column's
// offset); its null bit is set exactly when there is no value. Entries are
// never rewritten: a replaced value leaves its old entry until the table is
// emptied. Stored entries are checked against the file before anything is
// allocated for them.
//
// Encrypted databases: a table made for data of an encrypted database gets
// that database's password as SpillPassword before CreateTable; then its
// record and page files hold only enciphered pages, and the stored form of
// every BLOB value is enciphered in its entry (the sizes before it are
// not).
//
// Changes (zor_process_table_data.h): index pages are applied at the end
// of every write, so a rollback leaves the appended records and the
// indexes keep agreeing with them; a failed insert drops its page changes
// and takes its record back.
//
// Locking: operations take the table's lock (the TEMP database's lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/base/zor_stream.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/storage/memory/zor_process_table_data.h"
#include "engine/storage/temp/zor_temporary_page_manager.h"
#include "engine/storage/temp/zor_temporary_record_manager.h"

namespace zor {

class TZORTemporaryTableData : public TZORProcessTableData {
 public:
  static constexpr int32_t kDefaultRecordsPerPage = 10;
  static constexpr int32_t kDefaultAllocRecordsBy = 1000;
  // Size of an entry's head in the BLOB file.
  static constexpr int32_t kBlobEntryHeadSize = 20;

  TZORTemporaryTableData(TZORDatabaseData* database_data, std::string_view table_name,
                         int32_t records_per_page = kDefaultRecordsPerPage,
                         int32_t alloc_records_by = kDefaultAllocRecordsBy);
  ~TZORTemporaryTableData() override;

  void CreateRecordManager() override;

  // --- Table operations -------------------------------------------------------
  // 10132 "Error creating table - no fields were specified" without
  // columns; 20257 for a BLOB compression no value could be stored with;
  // 41904 when the table exists. Takes the cursor's DisableTempFiles.
  void CreateTable(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                   const TZORConstraintDefs& constraint_defs) override;
  // Records, index entries and BLOB entries go; the table keeps a fresh,
  // empty BLOB file and stays usable.
  void EmptyTable(TZORCursor* cursor) override;

  // --- Record numbering ---------------------------------------------------------
  int64_t GetBitmapRecordCount(int32_t session_id) override;
  int64_t RecordIDToBitmapRecNo(const TZORPageItemID& record_id) const override {
    return TemporaryRecordNumber(record_id);
  }
  TZORPageItemID BitmapRecNoToRecordID(int64_t rec_no) const override { return TemporaryRecordID(rec_no); }

  // --- BLOBs --------------------------------------------------------------------
  // 10144 without a BLOB file. A written value is appended; an empty one
  // makes the column NULL.
  void WriteBLOBFieldToRecordBuffer(TZORCursor& cursor, int32_t field_no, TZORStream& blob_stream) override;
  // 10140 without a BLOB file.
  std::unique_ptr<TZORStream> InternalCreateBlobStream(TZORCursor& cursor, bool to_insert, int32_t field_no,
                                                       TZORBLOBOpenMode open_mode) override;
  // The entry's stored form in a new engine block, with the column's
  // coding; 10509 / 10510 / 41914 when the entry cannot be read.
  void GetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  // Appends the value (coded again when the descriptor names another
  // coding); 10506 without a BLOB file.
  void SetDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                         TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;
  void FreeDirectBlobData(TZORCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          TZORPartialTemporaryBLOBDescriptor& descriptor, void*& blob_data) override;

  // --- Records ------------------------------------------------------------------
  // 10134 / 10135 "Nil pointer occured" without record manager or current
  // record buffer.
  bool InsertRecord(TZORCursor& cursor) override;
  bool DeleteRecord(TZORCursor& cursor) override;
  bool UpdateRecord(TZORCursor& cursor) override;

  // --- Reads --------------------------------------------------------------------
  // 10136: the cursor's record becomes RecNo - 1 (0 below 2).
  void InternalSetRecNo(TZORCursor& cursor, int64_t rec_no) override;
  // 10137: the cursor's record id + 1.
  int64_t InternalGetRecNo(TZORCursor& cursor) override;
  // 10133 without record manager.
  int64_t InternalGetRecordCount(TZORCursor& cursor) override;

  TZORTemporaryPageManager* Pages() const { return static_cast<TZORTemporaryPageManager*>(PageStore()); }
  TZORTemporaryRecordManager* TemporaryRecordManager() const;
  TZORStream* BlobFile() const { return blob_file_.get(); }

  // The password of the encrypted database whose data the table holds (its
  // text empty for none); set before CreateTable.
  TZORPassword SpillPassword;

  struct TReadCodes {
    const ZORError& Seek;
    const ZORError& Head;
    const ZORError& Entry;
    const ZORError& Data;
  };
  struct TWriteCodes {
    const ZORError& Seek;
    const ZORError& Write;
    const ZORError& TooLarge;
  };

 private:
  struct TBlobEntry {
    int32_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;
  };

  void NewBlobFile();
  // 41935 for a column that is not a BLOB column of the table.
  void CheckBlobField(int32_t field_no) const;
  // The entry a record's column names, its stored form read into `data`
  // (a new engine block); false for NULL. The codes of the caller: the
  // entry cannot be reached, its head or data cannot be read, its head
  // does not fit the file.
  bool ReadBlobEntry(const uint8_t* record_buffer, int32_t field_no, TBlobEntry& entry, TZORBuffer& data,
                     const TReadCodes& codes);
  // Appends an entry and makes the record's column name it; the codes of
  // the caller: the end cannot be reached, the entry cannot be written, it
  // is too large for an entry.
  void AppendBlobEntry(uint8_t* record_buffer, int32_t field_no, const TBlobEntry& entry, const uint8_t* data,
                       const TWriteCodes& codes);

  std::unique_ptr<TZORStream> blob_file_;
  int32_t records_per_page_;
  int32_t alloc_records_by_;
};

}  // namespace zor
