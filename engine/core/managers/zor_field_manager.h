// TZORBaseFieldManager: a table's columns and everything that works on
// whole records with them: auto-increment counters and the sessions' last
// values, default values of a new record, the memory and disk forms of a
// record, record comparison, and the column exchange with the data sets.
//
// Record forms: both begin with the null bitmap (zor_record_buffer.h).
// Memory form: each column at its memory offset, memory data size bytes; a
// BLOB column holds its 6-byte page item id and a 4-byte cache handle that
// only the engine holding the record uses. Disk form: each column at its
// disk offset, disk data size bytes (BLOBs without the handle).
//
// Auto-increment: each column has a last value (its initial value after a
// reset). A generated value is the last value plus the increment (1 for
// increment 0). It must stay within AutoincMaxValue (0 is no limit) and
// within what the column's storage type can hold; past either limit a
// cycled column starts again at AutoincMinValue, any other raises 20160
// "Autoinc max value exceeded for field '%s'" and keeps the exceeded value
// as its last value, so that every later request fails the same way. An
// explicit value stored into the column is read as the column's type reads
// it (signed types sign-extended) and moves the counter only upwards.
//
// Most-updated form of the counters: int32 count, then that many int64
// values, little-endian.
//
// Exchange form of a column (GetFieldDataFromRecordBuffer and
// SetFieldDataToRecordBuffer), by declared type:
//   integer types    the width of the data set's field for the declared
//                    type where that is wider than the column (SHORTINT and
//                    BYTE 16 bits, the small auto-increment types 32,
//                    CARDINAL 64), sign- or zero-extended by the storage
//                    type on reading, the low bytes stored on writing
//   aftSingle        8-byte double
//   aftExtended      8-byte double
//   BLOB types       nothing (BLOBs travel through streams)
//   every other      the memory form itself
//
// The manager takes no lock; its callers hold the table data lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/base/zor_stream.h"

namespace zor {

class TZORBaseSession;
class TZORTableData;

class TZORBaseFieldManager {
 public:
  explicit TZORBaseFieldManager(TZORTableData* table_data) : table_data_(table_data) {}
  virtual ~TZORBaseFieldManager() = default;
  TZORBaseFieldManager(const TZORBaseFieldManager&) = delete;
  TZORBaseFieldManager& operator=(const TZORBaseFieldManager&) = delete;

  // Field definitions in their stream form; loading recomputes the offsets
  // and resets the counters.
  void LoadMetadata(TZORStream& stream);
  void SaveMetadata(TZORStream& stream) const;
  // The counters at buf + offset (most-updated form), offset advanced. A
  // load reads at most buf_size bytes: 40028 "Invalid most-updated data"
  // for a count that is negative or does not fit (40029 when saving).
  void LoadMostUpdated(const uint8_t* buf, int64_t buf_size, int32_t& offset);
  void SaveMostUpdated(uint8_t* buf, int64_t buf_size, int32_t& offset) const;
  int32_t MostUpdatedSize() const { return 4 + 8 * static_cast<int32_t>(last_autoinc_values_.size()); }

  void RecalcFieldOffsets() { FieldDefs.RecalcFieldOffsets(); }
  // One value per column: the initial value of auto-increment columns, 0
  // for the others.
  void InitLastAutoIncValues();
  const std::vector<int64_t>& LastAutoincValues() const { return last_autoinc_values_; }

  // The next value of the column (see above). 30402 "Field #%d not found"
  // beyond the columns, 30403 beyond the counters.
  virtual int64_t IncrementLastAutoinc(int32_t field_no);
  // Defaults into a new record: literal values copied, expressions
  // evaluated; a default that is NULL, evaluates to NULL or is an empty
  // text, or that is no day of the calendar for a date or date-time column
  // (IsCalendarDay), leaves the column NULL; a value longer than the column
  // raises 20056 "Buffer size exceeded".
  virtual void ApplyDefaultValuesToRecordBuffer(TZORBaseSession* session, uint8_t* record_buffer);
  // NULL auto-increment columns get the next value; set ones update the
  // counter.
  virtual void ApplyAutoincsToRecordBuffer(TZORBaseSession* session, uint8_t* record_buffer);
  // IncrementLastAutoinc, kept as the session's last value of the column.
  virtual int64_t GetNextAutoinc(TZORBaseSession* session, int32_t field_no);
  // The session's last value of the column; in a multi-user session without
  // one 30012 "No SequenceLastValue in session for sequence '%s'. Call
  // GetNextVal first"; else the table's last value (0 for other columns).
  virtual int64_t GetLastAutoinc(TZORBaseSession* session, int32_t field_no);
  // A higher value becomes the last value and the session's value.
  void UpdateLastAutoinc(TZORBaseSession* session, int32_t field_no, int64_t inserted_value);

  void DiskRecordBufferToMemRecordBuffer(const uint8_t* disk_record_buffer, uint8_t* mem_record_buffer) const;
  void MemRecordBufferToDiskRecordBuffer(const uint8_t* mem_record_buffer, uint8_t* disk_record_buffer) const;
  // Equal null bitmaps and equal stored bytes of every column (BLOB cache
  // handles are not compared).
  bool CompareRecordBuffers(const uint8_t* record_buffer1, const uint8_t* record_buffer2) const;
  // Whether the table has BLOB columns; 10421 "BLOB block size should be >
  // 0 for field %s" when the first one has block size 0.
  bool BlobFieldsPresent() const;

  // The column exchange. Get: the field number and the record are checked
  // first (10000 "Invalid field number - FieldNo = %d, FieldCount = %d",
  // 10003 "Nil pointer occured"); false for NULL, and then nothing is
  // copied; `buffer` may be null to ask only about NULL. Set: 10004 for the
  // field number, 10003 for a missing record; a missing buffer, or an
  // empty text of a text or GUID column, makes the column NULL.
  static bool GetFieldDataFromRecordBuffer(int32_t field_no, const TZORFieldDefs& field_defs, void* buffer,
                                           const uint8_t* record_buffer);
  static void SetFieldDataToRecordBuffer(int32_t field_no, const TZORFieldDefs& field_defs, const void* buffer,
                                         uint8_t* record_buffer);
  // Bytes equal; 10122 / 10123 "Nil pointer occured" for a missing buffer.
  static bool CompareBuffers(const void* buffer1, const void* buffer2, int64_t size);

  TZORFieldDefs FieldDefs;

 protected:
  TZORTableData* table_data_;  // owner

 private:
  std::vector<int64_t> last_autoinc_values_;
};

}  // namespace zor
