// TZORRecordGeometry: where the parts of a cursor record buffer lie.
//
// A cursor record buffer holds the table's memory record (null bitmap, then
// the column values from FieldValuesOffset on) up to BookmarkOffset, then
// the record's 6-byte id and one flag byte (0 current, 1 before the first,
// 2 after the last, 3 inserted):
//
//   0 .. FieldValuesOffset      null bitmap
//   .. BookmarkOffset           column values (the memory record ends here)
//   BookmarkOffset + 0 .. 5     record id (TZORPageItemID)
//   BookmarkOffset + 6          bookmark flag
//
// and the seven numbers the cursor publishes follow from the first two:
//
//   KeyOffset                   = BookmarkOffset (a key buffer has the record
//                                 layout up to there)
//   KeyBufferSize               = BookmarkOffset + 6
//   RecordSize = RecordBufferSize = CalculatedFieldsOffset = BookmarkOffset + 7
//
// Field access, key buffers, bookmarks and the record copies of a write all
// rely on these agreeing, so the numbers are never set one by one: a
// geometry is made whole from the first column's offset and the memory
// record's size, and the constructor refuses a pair that cannot be one
// (40041). A default geometry is all zeros: a cursor without a table.
#pragma once

#include <cstdint>

namespace zor {

class TZORRecordGeometry {
 public:
  TZORRecordGeometry() = default;
  // The geometry of a memory record of `record_size` bytes whose first column
  // starts at `field_values_offset` (0 with no columns).
  TZORRecordGeometry(int32_t field_values_offset, int32_t record_size);

  int32_t FieldValuesOffset() const { return field_values_offset_; }
  int32_t BookmarkOffset() const { return bookmark_offset_; }
  int32_t KeyOffset() const { return bookmark_offset_; }
  int32_t KeyBufferSize() const { return key_buffer_size_; }
  int32_t RecordSize() const { return record_size_; }
  int32_t RecordBufferSize() const { return record_size_; }
  int32_t CalculatedFieldsOffset() const { return record_size_; }

  friend bool operator==(const TZORRecordGeometry&, const TZORRecordGeometry&) = default;

 private:
  int32_t field_values_offset_ = 0;
  int32_t bookmark_offset_ = 0;
  int32_t key_buffer_size_ = 0;
  int32_t record_size_ = 0;
};

}  // namespace zor
