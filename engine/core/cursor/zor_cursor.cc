// The shared part of every engine cursor: field access on record buffers,
// buffer allocation, projection, ranges and the SQL filter.
#include "engine/core/cursor/zor_cursor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/values/zor_date_time.h"

namespace zor {

namespace {

// The limit counts bytes; CutName shortens a longer name without raising an error.
constexpr size_t kMaxNameLength = 255;

zet::AnsiString CutName(std::string_view name) {
  return zet::AnsiString(name.substr(0, std::min(name.size(), kMaxNameLength)));
}

// Callers pass their own error, so the code tells which operation refused the number.
void CheckFieldNo(int32_t field_no, const TZORFieldDefs& defs, const ZORError& native_error) {
  if (field_no < 0 || field_no >= defs.Count()) throw EZORException(native_error, {field_no, defs.Count()});
}

}  // namespace

TZORCursor::~TZORCursor() = default;

std::string TZORCursor::FieldTitle(int32_t field_no) const { return VisibleFieldDefs.GetDef(field_no)->Name; }

// Changes the definition in FieldDefs only; the copies that a projection put into VisibleFieldDefs
// keep their names. Renaming a field to its present name is refused as well, because the lookup
// finds the field itself.
void TZORCursor::RenameField(std::string_view field_name, std::string_view new_field_name) {
  TZORFieldDef* def = FieldDefs.GetFieldDefByName(field_name);
  if (def == nullptr) throw EZORException(err::kCursorRenameFieldNotFound, {std::string(field_name)});
  if (FieldDefs.GetFieldDefByName(new_field_name) != nullptr)
    throw EZORException(err::kCursorRenameFieldExists, {std::string(field_name), std::string(new_field_name)});
  def->Name = CutName(new_field_name);
}

void TZORCursor::FreeRecordBuffer(uint8_t*& buffer) { MemoryManager().FreeAndNillMem(buffer); }

// An empty or unknown name gives IndexID -1. The name is stored in either case, so a name alone
// does not prove that the index exists.
void TZORCursor::SetIndexName(std::string_view name) {
  index_name_ = zet::AnsiString(name);
  const TZORIndexDef* def = name.empty() ? nullptr : IndexDefs.GetIndexDefByName(name);
  IndexID = def != nullptr ? def->ObjectID : -1;
}

void TZORCursor::InitRecordGeometry(int32_t field_values_offset, int32_t record_size) {
  geometry_ = TZORRecordGeometry(field_values_offset, record_size);
  // Own buffers that already exist are replaced after the new geometry is in place, so their size
  // is asked for under the new one. Without own buffers nothing is allocated here.
  if (own_current_record_buffer_) MakeOwnRecordBuffers();
}

// The first call allocates the three buffers; later calls reuse them and only point the cursor
// back at them, for instance after a caller has put its own buffer there.
void TZORCursor::UseOwnRecordBuffers() {
  if (!own_current_record_buffer_) MakeOwnRecordBuffers();
  CurrentRecordBuffer = own_current_record_buffer_.get();
  EditRecordBuffer = own_edit_record_buffer_.get();
  KeyBuffer = own_key_buffer_.get();
}

void TZORCursor::MakeOwnRecordBuffers() {
  // The pointers that showed the old buffers follow to the new ones; all
  // three are made before any is replaced, so a refused allocation leaves
  // the old ones in place.
  TZORBuffer current = AllocBuffer(RecordBufferSize());
  TZORBuffer edit = AllocBuffer(RecordBufferSize());
  TZORBuffer key = AllocBuffer(KeyBufferSize());
  const auto follow = [](uint8_t*& pointer, TZORBuffer& old_block, TZORBuffer& new_block) {
    // Must run before the old block is replaced, since it needs both addresses. A pointer that
    // shows a caller's buffer is left alone, and on the first allocation there is no old block, so
    // no pointer moves; UseOwnRecordBuffers sets them afterwards.
    if (old_block && pointer == old_block.get()) pointer = new_block.get();
    old_block = std::move(new_block);
  };
  follow(CurrentRecordBuffer, own_current_record_buffer_, current);
  follow(EditRecordBuffer, own_edit_record_buffer_, edit);
  follow(KeyBuffer, own_key_buffer_, key);
}

// The number counts visible fields, and FieldNoReference turns it into the stored column. With
// stored columns a, b, c and a projection of c, a, field 0 reads column 2.
bool TZORCursor::GetFieldData(int32_t field_no, void* buffer, const uint8_t* record_buffer) const {
  CheckFieldNo(field_no, VisibleFieldDefs, err::kCursorGetFieldDataInvalidFieldNo);
  return TZORBaseFieldManager::GetFieldDataFromRecordBuffer(VisibleFieldDefs.GetDef(field_no)->FieldNoReference,
                                                            FieldDefs, buffer, record_buffer);
}

void TZORCursor::SetFieldData(int32_t field_no, const void* buffer, uint8_t* record_buffer) const {
  CheckFieldNo(field_no, VisibleFieldDefs, err::kCursorSetFieldDataInvalidFieldNo);
  TZORBaseFieldManager::SetFieldDataToRecordBuffer(VisibleFieldDefs.GetDef(field_no)->FieldNoReference, FieldDefs,
                                                   buffer, record_buffer);
}

// Zeroes what lies behind the text in each string column, and the whole area when the column is
// NULL, so that equal strings leave equal bytes in the record. Other column types are not touched.
void TZORCursor::ClearStringFieldsGarbage(uint8_t* record_buffer) const {
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    const TZORBaseFieldType type = def.BaseFieldType();
    if (!IsStringBaseFieldType(type)) continue;
    uint8_t* area = record_buffer + def.MemoryOffset();
    const size_t size = static_cast<size_t>(def.MemoryDataSize());
    if (IsNullField(record_buffer, i)) {
      std::memset(area, 0, size);
    } else if (IsWideStringBaseFieldType(type)) {
      // Counts two-byte units up to the terminator, which needs both bytes zero because one zero
      // byte is normal in a wide character. In a 10-byte area holding two letters, units ends at 2
      // and bytes 4 to 9 are cleared. Text that fills the area needs no terminator.
      size_t units = 0;
      while ((units + 1) * 2 <= size && (area[units * 2] != 0 || area[units * 2 + 1] != 0)) ++units;
      if (units * 2 < size) std::memset(area + units * 2, 0, size - units * 2);
    } else {
      const void* end = std::memchr(area, 0, size);
      // Without a terminator the text fills the whole area and there is nothing to clear.
      if (end != nullptr) {
        const size_t used = static_cast<size_t>(static_cast<const uint8_t*>(end) - area);
        std::memset(area + used, 0, size - used);
      }
    }
  }
}

// With direct_access the number is a stored column; otherwise it is a visible field and is
// translated first. The value always comes from the current record buffer.
void TZORCursor::GetFieldValue(TZORVariant& value, int32_t field_no, bool direct_access) const {
  const TZORFieldDefs& defs = direct_access ? FieldDefs : VisibleFieldDefs;
  CheckFieldNo(
      field_no, defs,
      direct_access ? err::kCursorGetFieldValueInvalidFieldNo : err::kCursorGetFieldValueInvalidVisibleFieldNo);
  const int32_t column = direct_access ? field_no : VisibleFieldDefs.GetDef(field_no)->FieldNoReference;
  // The reference in a visible definition is a plain number, so it is checked against FieldDefs
  // before it selects a definition and an offset.
  CheckFieldNo(
      column, FieldDefs,
      direct_access ? err::kCursorGetFieldValueInvalidFieldNo : err::kCursorGetFieldValueInvalidVisibleFieldNo);
  const TZORFieldDef& def = *FieldDefs.GetDef(column);
  // A cursor without a current record reads as NULL of the column's type, not as an error.
  if (CurrentRecordBuffer == nullptr || IsNullField(CurrentRecordBuffer, column)) {
    value.Clear(def.BaseFieldType());
    return;
  }
  value.SetData(CurrentRecordBuffer + def.MemoryOffset(), def.MemoryDataSize(), def.BaseFieldType(), true);
}

std::string TZORCursor::ReadBlobBytes(int32_t field_no, uint8_t* record_buffer, size_t max_size) {
  // The cursor opens BLOB streams on its current record buffer, so the
  // record in question is made current for the time it takes to read.
  uint8_t* const saved = CurrentRecordBuffer;
  // Puts the old pointer back on every way out, including an exception while reading. The stream
  // is declared later and so destroyed earlier, while the record it was opened on is still
  // current.
  struct Restore {
    TZORCursor& cursor;
    uint8_t* buffer;
    ~Restore() { cursor.CurrentRecordBuffer = buffer; }
  } restore{*this, saved};
  if (record_buffer != nullptr) CurrentRecordBuffer = record_buffer;
  std::unique_ptr<TZORStream> stream = InternalCreateBlobStream(false, false, field_no, bomRead, false);
  std::string bytes;
  if (stream == nullptr) return bytes;
  char block[4096];
  for (;;) {
    const int32_t n = stream->Read(block, static_cast<int32_t>(sizeof block));
    if (n <= 0) break;
    // Compares with the room left, which cannot go below zero because bytes never exceeds
    // max_size. With a limit of 10000 and full blocks, two blocks leave 1808, so the third raises
    // before it is appended.
    if (static_cast<size_t>(n) > max_size - bytes.size())
      throw EZORException(err::kCursorBlobValueTooLarge, {std::to_string(max_size)});
    bytes.append(block, static_cast<size_t>(n));
  }
  return bytes;
}

// Gets the type and the NULL state from the record first, and reads the stream only for a BLOB
// that is not NULL. The limit of INT32_MAX keeps the later cast of the size to int32 exact.
void TZORCursor::GetFieldContents(TZORVariant& value, int32_t field_no) {
  GetFieldValue(value, field_no, false);
  if (value.IsNull() || !value.IsBlobDataType()) return;
  const TZORBaseFieldType type = value.DataType();
  const std::string bytes = ReadBlobBytes(field_no, nullptr, static_cast<size_t>(INT32_MAX));
  // The type was saved above because the value is reset here. An empty BLOB leaves the value just
  // as GetFieldValue leaves it for a NULL column.
  value.Clear(type);
  if (!bytes.empty()) value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), type, true);
}

void TZORCursor::SetFieldValue(const TZORVariant& value, int32_t field_no, bool direct_access,
                               uint8_t* record_buffer) const {
  // A null record_buffer means the current record. If that is null too, the error comes only after
  // the field number checks, so a bad number is reported first.
  uint8_t* target = record_buffer != nullptr ? record_buffer : CurrentRecordBuffer;
  const TZORFieldDefs& defs = direct_access ? FieldDefs : VisibleFieldDefs;
  CheckFieldNo(
      field_no, defs,
      direct_access ? err::kCursorSetFieldValueInvalidFieldNo : err::kCursorSetFieldValueInvalidVisibleFieldNo);
  const int32_t column = direct_access ? field_no : VisibleFieldDefs.GetDef(field_no)->FieldNoReference;
  CheckFieldNo(
      column, FieldDefs,
      direct_access ? err::kCursorSetFieldValueInvalidFieldNo : err::kCursorSetFieldValueInvalidVisibleFieldNo);
  if (target == nullptr) throw EZORException(err::kCursorSetFieldValueNilBuffer);
  WriteFieldValue(FieldDefs, column, value, target);
}

void WriteFieldValue(const TZORFieldDefs& field_defs, int32_t column, const TZORVariant& value, uint8_t* target) {
  const TZORFieldDef& def = *field_defs.GetDef(column);
  // NULL only sets the column's null bit; the old data bytes stay in the record until a later
  // write or ClearStringFieldsGarbage.
  if (value.IsNull()) {
    SetNullField(target, column, true);
    return;
  }
  const auto write = [&](const TZORVariant& stored) {
    // Check the size before anything changes, so a refused value leaves the
    // column as it was.
    if (!stored.IsNull() && stored.DataSize() > def.MemoryDataSize()) throw EZORException(err::kBufferSizeExceeded);
    // An empty value copies no bytes: clear the old ones, so the column does
    // not show stale data under a cleared null bit.
    std::memset(target + def.MemoryOffset(), 0, static_cast<size_t>(def.MemoryDataSize()));
    SetNullField(target, column, false);
    stored.CopyDataToAddress(target + def.MemoryOffset(), def.MemoryDataSize());
  };
  // A value of the column's own type is written as it is: a converted copy
  // would be the same bytes, made and freed for every column of every row.
  // Not when its bytes lie in the column itself (a value linked to this
  // record), which the clearing would wipe before they are copied.
  const auto bytes = reinterpret_cast<uintptr_t>(value.pData());
  const auto room = reinterpret_cast<uintptr_t>(target + def.MemoryOffset());
  // Two half-open ranges overlap when each starts before the other ends. For a column at 100 with
  // 8 bytes, a 4-byte value at 104 overlaps and one at 108 does not. The addresses are compared as
  // integers because the pointers may belong to different blocks.
  const bool overlaps = bytes < room + static_cast<uintptr_t>(def.MemoryDataSize()) &&
                        room < bytes + static_cast<uintptr_t>(value.DataSize());
  if (value.DataType() == def.BaseFieldType() && !overlaps) {
    write(value);
    return;
  }
  // Reached by a value of another type or one that overlaps the column. The conversion works on a
  // local variant, so the caller's value keeps its type.
  TZORVariant cast(def.BaseFieldType());
  cast.Assign(value);
  cast.Cast(def.BaseFieldType());
  write(cast);
}

// Converts the value to the column's type before judging it, so text is tested as the day it would
// be stored as. NULL, columns of other types and values that convert to NULL pass. For a date with
// time only the day part is tested.
void RefuseDateOutsideCalendar(const TZORFieldDef& column, const TZORVariant& value, std::string_view name) {
  if (value.IsNull()) return;
  const TZORBaseFieldType type = column.BaseFieldType();
  if (type != bftDate && type != bftDateTime) return;
  TZORVariant cast;
  cast.Assign(value, true);
  cast.Cast(type);
  if (cast.IsNull()) return;
  const int32_t day = type == bftDate ? cast.AsZORDate() : cast.AsZORDateTime().Date;
  if (!IsCalendarDay(day))
    throw EZORException(err::kDataSetSetFieldValueDateOutOfRange, {name.empty() ? std::string_view(column.Name) : name});
}

uint8_t* TZORCursor::AllocateRecordBuffer() const {
  // Asks for at least one byte, even if the record size is 0. The caller owns the block and
  // returns it through FreeRecordBuffer.
  return static_cast<uint8_t*>(MemoryManager().AllocMem(std::max(RecordBufferSize(), 1)));
}

uint8_t* TZORCursor::AllocateKeyRecordBuffer() const {
  return static_cast<uint8_t*>(MemoryManager().GetMem(std::max(KeyBufferSize(), 1)));
}

void TZORCursor::InternalInitKeyBuffer(uint8_t* record_buffer) {
  // Zeroing has to come first, or it would wipe what InternalInitRecord writes. The buffer must
  // hold at least KeyBufferSize bytes.
  std::memset(record_buffer, 0, static_cast<size_t>(KeyBufferSize()));
  InternalInitRecord(record_buffer, false);
}

void TZORCursor::DisableRecordBitmap() {
  if (RecordBitmap) RecordBitmap->Clear();
}

// Rebuilds the visible list from named stored columns, in the order given. Both list checks come
// before the clearing, so lists of unequal length or an empty list leave the old projection in
// place.
void TZORCursor::ApplyProjection(const std::vector<zet::AnsiString>& field_names,
                                 const std::vector<zet::AnsiString>& aliases) {
  if (field_names.size() != aliases.size())
    throw EZORException(err::kCursorProjectionListLength,
                        {static_cast<int32_t>(field_names.size()), static_cast<int32_t>(aliases.size())});
  if (field_names.empty()) throw EZORException(err::kCursorProjectionNoFields);
  VisibleFieldDefs.Clear();
  const int32_t count = static_cast<int32_t>(field_names.size());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t column = FieldDefs.GetDefNumberByName(field_names[static_cast<size_t>(i)]);
    if (column < 0) throw EZORException(err::kCursorProjectionFieldNotFound, {field_names[static_cast<size_t>(i)]});
    TZORFieldDef& copy = VisibleFieldDefs.AddCreated();
    copy.Assign(*FieldDefs.GetDef(column));
    // Set after Assign so that the copy points at its column in FieldDefs, whatever reference the
    // source definition carried.
    copy.FieldNoReference = column;
    const zet::AnsiString& alias = aliases[static_cast<size_t>(i)];
    if (alias.empty()) continue;
    // The copy is already in the list, so its name is emptied to keep the lookup below from
    // finding the entry itself.
    copy.Name.clear();
    zet::AnsiString candidate = alias;
    // A second alias x becomes x_1 and a third x_2. At most count - 1 other names can be in the
    // way, so a free one turns up within the limit.
    for (int32_t n = 1; n <= count && VisibleFieldDefs.GetDefByName(candidate) != nullptr; ++n)
      candidate = alias + "_" + std::to_string(n);
    copy.Name = CutName(candidate);
  }
}

// Drops the bounds only; the key field counts and exclusive flags keep their last values until
// ApplyRange sets them again.
void TZORCursor::ResetRange() {
  RangeStartBuffer = nullptr;
  RangeEndBuffer = nullptr;
  DisableRecordBitmap();
}

// Keeps the pointers without copying the keys, so the caller's buffers must stay alive while the
// range is in force.
void TZORCursor::ApplyRange(const uint8_t* start_buffer, const uint8_t* end_buffer, int32_t start_key_field_count,
                            int32_t end_key_field_count, bool start_exclusive, bool end_exclusive) {
  RangeStartBuffer = start_buffer;
  RangeEndBuffer = end_buffer;
  RangeStartKeyFieldCount = start_key_field_count;
  RangeEndKeyFieldCount = end_key_field_count;
  RangeStartExclusive = start_exclusive;
  RangeEndExclusive = end_exclusive;
  // The bitmap described the view under the previous range, so it must not answer navigation for
  // the new one.
  DisableRecordBitmap();
}

// A null expression removes the filter. Any other is bound to this cursor and kept as a plain
// pointer, so it must live as long as the filter is set.
void TZORCursor::SetSQLFilter(TZORExpression* filter_expr, TZORAO* parent_query_ao, TZORCursor* parent_cursor) {
  SQLFilterExpression = filter_expr;
  if (filter_expr != nullptr) filter_expr->AssignCursor(this, parent_query_ao, parent_cursor);
}

}  // namespace zor
