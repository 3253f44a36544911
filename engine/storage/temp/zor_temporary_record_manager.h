// TZORTemporaryRecordManager: the records of one TEMP table, appended in
// memory and, past a limit, in a temporary file.
//
// A record is named by its 0-based insertion number n, kept in the 6 bytes
// of its TZORPageItemID as a 48-bit little-endian number (low 32 bits in
// PageNo, the next 16 in PageItemNo); its record number is n + 1. Records
// are never updated or deleted (those answer false).
//
// Records 0 .. MaxCachedRecordCount - 1 are held in one memory array (the
// cache, growing by AllocRecordsBy slots); later ones go to a temporary
// record file (an unlinked "ZOR" file, zor_file_stream.h), record n at
// position (n - MaxCachedRecordCount) x record size. They reach the file a
// page of RecordsPerPage records at a time: the records of the page being
// filled wait in memory (the tail page) and are read from there; a full
// page is written before the next record arrives. The page read last from
// the file is kept, so a walk reads each page once. With temporary files
// disabled everything stays in the cache.
//
// The cache limit is a tenth of the free memory (the engine memory
// manager's figure, read once when the manager is made) in records.
//
// Records of an encrypted database never reach the file in plain: with a
// spill password every page is enciphered with the database's page cipher
// and key on its way to the file (41912 when that fails; nothing is
// written) and deciphered when read (41913).
//
// Every added record raises TableState, so record bitmaps and temporary
// indexes built before it are rebuilt; RecordCount and the cached count
// always say where each record is.
//
// No lock of its own: the table data's lock is held by every caller.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_file_stream.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"

namespace zor {

// The 48-bit insertion number in a record id and back.
inline int64_t TemporaryRecordNumber(const TZORPageItemID& id) {
  return int64_t{static_cast<uint32_t>(id.PageNo)} | (int64_t{id.PageItemNo} << 32);
}
inline TZORPageItemID TemporaryRecordID(int64_t n) {
  return {static_cast<int32_t>(static_cast<uint32_t>(n)), static_cast<uint16_t>(n >> 32)};
}

class TZORTemporaryRecordManager : public TZORBaseRecordManager {
 public:
  // 10124 "Invalid record size = 0" for a record size below 1; a
  // records_per_page below 1 counts as 1.
  TZORTemporaryRecordManager(int32_t record_buffer_size, int32_t records_per_page, int32_t alloc_records_by,
                             bool disable_temp_files, const TZORPassword& spill_password = TZORPassword());
  ~TZORTemporaryRecordManager() override;

  void Empty(int32_t session_id) override;
  // False when the record cannot be stored (no memory, the file failed);
  // the table is then as it was.
  bool AddRecord(int32_t session_id, const uint8_t* record_buffer, TZORPageItemID& record_id) override;
  bool UpdateRecord(int32_t, const uint8_t*, const TZORPageItemID&) override { return false; }
  bool DeleteRecord(int32_t, TZORPageItemID&) override { return false; }
  // Reading a file record raises what the file raises (10130 for a short
  // read).
  void GetRecordBuffer(int32_t session_id, TZORNavigationInfo& navigation_info) override;
  int32_t CompareRecordID(const TZORPageItemID& record_id1, const TZORPageItemID& record_id2) override;
  int64_t GetApproximateRecNo(int32_t session_id, const TZORPageItemID& record_id) override;

  // Takes back the record added last (a failed insert undone).
  void DropLastRecord();
  // Copies record n into `buffer`; n must be below RecordCount.
  void ReadRecord(int64_t n, uint8_t* buffer);

  int64_t MaxCachedRecordCount() const { return max_cached_record_count_; }
  int64_t CachedRecordCount() const { return cached_record_count_; }
  int32_t RecordsPerPage() const { return records_per_page_; }
  bool HasRecordFile() const { return record_file_ != nullptr; }
  TZORFileStream* RecordFile() const { return record_file_.get(); }

 private:
  int64_t PageBytes() const { return int64_t{records_per_page_} * RecordBufferSize; }
  void GrowCache();
  void WriteTailPage();
  void ReadFilePage(int64_t page_no);

  int32_t records_per_page_;
  int32_t alloc_records_by_;
  bool disable_temp_files_;
  TZORPassword spill_password_;
  int64_t max_cached_record_count_;
  TZORBuffer cache_;
  int64_t allocated_record_count_ = 0;
  int64_t cached_record_count_ = 0;
  TZORBuffer tail_page_;
  int32_t tail_record_count_ = 0;
  int64_t file_record_count_ = 0;  // records written to the file, whole pages
  std::unique_ptr<TZORFileStream> record_file_;
  TZORBuffer read_page_;
  int64_t read_page_no_ = -1;
};

}  // namespace zor
