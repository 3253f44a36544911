// Whole-record work on a table's columns: auto-increment counters,
// defaults, the memory and disk forms, comparison and the column exchange.
#include "engine/core/managers/zor_field_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_session.h"

namespace zor {

namespace {

// The width of an integer column's exchange form where it is wider than
// the column itself, else 0. The data set reads and writes a column
// through a field of its declared type's kind, and the narrowest integer
// fields hold 16 bits (a SHORTINT or BYTE column is a 16-bit field, the
// small auto-increment types are 32-bit auto-increment fields, a CARDINAL
// a 64-bit field): the field reads all of its width. Writing keeps the
// low bytes (little-endian), which is the memory form's own copy.
size_t IntegerExchangeSize(const TZORFieldDef& def) {
  if (!IsIntegerBaseFieldType(def.BaseFieldType())) return 0;
  size_t wide = 0;
  switch (AdvancedFieldTypeToDataType(def.AdvancedFieldType())) {
    case zetdb::ftSmallint: case zetdb::ftWord: wide = 2; break;
    case zetdb::ftInteger: case zetdb::ftAutoInc: wide = 4; break;
    case zetdb::ftLargeint: wide = 8; break;
    default: return 0;
  }
  return wide > static_cast<size_t>(def.MemoryDataSize()) ? wide : 0;
}

struct TIntegerRange {
  int64_t Min;
  int64_t Max;
};

// What an integer column can hold, by storage type.
TIntegerRange RangeOf(TZORBaseFieldType type) {
  switch (type) {
    case bftSignedInt8: return {INT8_MIN, INT8_MAX};
    case bftSignedInt16: return {INT16_MIN, INT16_MAX};
    case bftSignedInt32: return {INT32_MIN, INT32_MAX};
    case bftUnsignedInt8: return {0, UINT8_MAX};
    case bftUnsignedInt16: return {0, UINT16_MAX};
    case bftUnsignedInt32: return {0, UINT32_MAX};
    default: return {INT64_MIN, INT64_MAX};
  }
}

// An integer column's value as its type reads it: signed types
// sign-extended, unsigned ones zero-extended.
int64_t ReadInteger(const uint8_t* p, TZORBaseFieldType type, int32_t size) {
  uint64_t v = 0;
  for (int32_t i = std::min(size, 8) - 1; i >= 0; --i) v = (v << 8) | p[i];
  switch (type) {
    case bftSignedInt8: return static_cast<int8_t>(v);
    case bftSignedInt16: return static_cast<int16_t>(v);
    case bftSignedInt32: return static_cast<int32_t>(v);
    default: return static_cast<int64_t>(v);
  }
}

// The low `size` bytes of a value, little-endian.
void WriteLowBytes(uint8_t* p, int64_t value, int32_t size) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < size; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

void StoreInt32LE(uint8_t* p, int32_t v) { WriteLowBytes(p, v, 4); }
int32_t LoadInt32LE(const uint8_t* p) { return static_cast<int32_t>(ReadInteger(p, bftSignedInt32, 4)); }

}  // namespace

void TZORBaseFieldManager::LoadMetadata(TZORStream& stream) {
  FieldDefs.LoadFromStream(stream);
  RecalcFieldOffsets();
  InitLastAutoIncValues();
}

void TZORBaseFieldManager::SaveMetadata(TZORStream& stream) const { FieldDefs.SaveToStream(stream); }

void TZORBaseFieldManager::LoadMostUpdated(const uint8_t* buf, int64_t buf_size, int32_t& offset) {
  if (buf == nullptr || offset < 0 || offset > buf_size - 4)
    throw EZORException(err::kFieldManagerLoadMostUpdatedInvalid);
  const int32_t count = LoadInt32LE(buf + offset);
  if (count < 0 || count > (buf_size - offset - 4) / 8) throw EZORException(err::kFieldManagerLoadMostUpdatedInvalid);
  std::vector<int64_t> values(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    values[static_cast<size_t>(i)] = ReadInteger(buf + offset + 4 + 8 * i, bftSignedInt64, 8);
  last_autoinc_values_ = std::move(values);
  offset += 4 + 8 * count;
}

void TZORBaseFieldManager::SaveMostUpdated(uint8_t* buf, int64_t buf_size, int32_t& offset) const {
  const int32_t count = static_cast<int32_t>(last_autoinc_values_.size());
  if (buf == nullptr || offset < 0 || offset > buf_size - MostUpdatedSize())
    throw EZORException(err::kFieldManagerSaveMostUpdatedInvalid);
  StoreInt32LE(buf + offset, count);
  for (int32_t i = 0; i < count; ++i) WriteLowBytes(buf + offset + 4 + 8 * i, last_autoinc_values_[static_cast<size_t>(i)], 8);
  offset += 4 + 8 * count;
}

void TZORBaseFieldManager::InitLastAutoIncValues() {
  last_autoinc_values_.assign(static_cast<size_t>(FieldDefs.Count()), 0);
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    if (IsAutoincAdvancedFieldType(def.AdvancedFieldType())) last_autoinc_values_[static_cast<size_t>(i)] = def.AutoincInitialValue;
  }
}

int64_t TZORBaseFieldManager::IncrementLastAutoinc(int32_t field_no) {
  if (field_no < 0 || field_no >= FieldDefs.Count())
    throw EZORException(err::kFieldManagerAutoincFieldNotFound, {field_no});
  if (field_no >= static_cast<int32_t>(last_autoinc_values_.size()))
    throw EZORException(err::kFieldManagerAutoincValueNotFound, {field_no});
  const TZORFieldDef& def = *FieldDefs.GetDef(field_no);
  int64_t& last = last_autoinc_values_[static_cast<size_t>(field_no)];
  const int64_t increment = def.AutoincIncrement != 0 ? def.AutoincIncrement : 1;
  // The column holds only what its type can; a declared maximum narrows
  // that further.
  const TIntegerRange range = RangeOf(def.BaseFieldType());
  int64_t max = range.Max;
  if (def.AutoincMaxValue != 0 && def.AutoincMaxValue < max) max = def.AutoincMaxValue;
  int64_t next;
  const bool overflow = __builtin_add_overflow(last, increment, &next);
  if (overflow || next > max || next < range.Min) {
    if (!def.AutoincCycled) {
      // Keep the exceeded value, so that every later request fails alike.
      last = overflow ? (increment > 0 ? INT64_MAX : INT64_MIN) : next;
      throw EZORException(err::kFieldManagerAutoincMaxExceeded, {def.Name});
    }
    next = def.AutoincMinValue;
  }
  last = next;
  return last;
}

int64_t TZORBaseFieldManager::GetNextAutoinc(TZORBaseSession* session, int32_t field_no) {
  const int64_t value = IncrementLastAutoinc(field_no);
  if (session != nullptr)
    session->SetObject(
        std::make_unique<TZORSessionNamedObjectSequenceValue>(FieldDefs.GetDef(field_no)->ObjectID, value));
  return value;
}

int64_t TZORBaseFieldManager::GetLastAutoinc(TZORBaseSession* session, int32_t field_no) {
  if (field_no < 0 || field_no >= FieldDefs.Count())
    throw EZORException(err::kFieldManagerAutoincFieldNotFound, {field_no});
  const TZORFieldDef& def = *FieldDefs.GetDef(field_no);
  if (session != nullptr) {
    if (auto* held = dynamic_cast<TZORSessionNamedObjectSequenceValue*>(session->GetObjectByID(def.ObjectID)))
      return held->Value;
    if (session->MultiUser) throw EZORException(err::kFieldManagerNoSequenceValue, {def.Name});
  }
  if (!IsAutoincAdvancedFieldType(def.AdvancedFieldType()) ||
      field_no >= static_cast<int32_t>(last_autoinc_values_.size()))
    return 0;
  return last_autoinc_values_[static_cast<size_t>(field_no)];
}

void TZORBaseFieldManager::UpdateLastAutoinc(TZORBaseSession* session, int32_t field_no, int64_t inserted_value) {
  if (field_no < 0 || field_no >= static_cast<int32_t>(last_autoinc_values_.size()))
    throw EZORException(err::kFieldManagerAutoincValueNotFound, {field_no});
  int64_t& last = last_autoinc_values_[static_cast<size_t>(field_no)];
  if (inserted_value <= last) return;
  last = inserted_value;
  if (session != nullptr)
    session->SetObject(
        std::make_unique<TZORSessionNamedObjectSequenceValue>(FieldDefs.GetDef(field_no)->ObjectID, inserted_value));
}

void TZORBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TZORBaseSession* /*session*/, uint8_t* record_buffer) {
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    if (IsBlobBaseFieldType(def.BaseFieldType()) || def.DefaultValue().IsNull()) continue;
    const TZORVariant* result = def.EvaluateDefaultValue();
    if (result == nullptr || result->IsNull()) continue;
    TZORVariant value(def.BaseFieldType());
    value.Assign(*result);
    value.Cast(def.BaseFieldType());
    // A default that comes out NULL or as an empty text leaves the column
    // NULL rather than a zero-filled value marked present; so does one that
    // is no day of the calendar for a date or date-time column (a TIME's
    // missing date), which no read of the record could show.
    if (value.IsNull() || (value.IsStringDataType() && value.StrLen() <= 0)) continue;
    if (value.DataType() == bftDate && !IsCalendarDay(value.AsZORDate())) continue;
    if (value.DataType() == bftDateTime && !IsCalendarDay(value.AsZORDateTime().Date)) continue;
    if (value.DataSize() > def.MemoryDataSize()) throw EZORException(err::kBufferSizeExceeded);
    uint8_t* area = record_buffer + def.MemoryOffset();
    std::memset(area, 0, static_cast<size_t>(def.MemoryDataSize()));
    value.CopyDataToAddress(area, def.MemoryDataSize());
    SetNullField(record_buffer, i, false);
  }
}

void TZORBaseFieldManager::ApplyAutoincsToRecordBuffer(TZORBaseSession* session, uint8_t* record_buffer) {
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    if (!IsAutoincAdvancedFieldType(def.AdvancedFieldType())) continue;
    uint8_t* area = record_buffer + def.MemoryOffset();
    if (IsNullField(record_buffer, i)) {
      const int64_t value = GetNextAutoinc(session, i);
      WriteLowBytes(area, value, def.MemoryDataSize());
      SetNullField(record_buffer, i, false);
    } else {
      UpdateLastAutoinc(session, i, ReadInteger(area, def.BaseFieldType(), def.MemoryDataSize()));
    }
  }
}

void TZORBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const uint8_t* disk_record_buffer,
                                                             uint8_t* mem_record_buffer) const {
  // Every byte of the memory record is written once: the null bitmap, each
  // column's disk bytes, and zeros where its memory form is longer (a BLOB
  // column's cache reference). Records are read by the hundred thousand.
  const int32_t count = FieldDefs.Count();
  // Without BLOB columns the two forms are the same bytes: one copy.
  int32_t end = TZORFieldDefs::NullBitmapSize(count);
  bool same = true;
  for (int32_t i = 0; i < count && same; ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    same = def.MemoryOffset() == def.DiskOffset() && def.MemoryDataSize() == def.DiskDataSize();
    end = std::max(end, def.MemoryOffset() + def.MemoryDataSize());
  }
  if (same) {
    std::memcpy(mem_record_buffer, disk_record_buffer, static_cast<size_t>(end));
    return;
  }
  std::memcpy(mem_record_buffer, disk_record_buffer, static_cast<size_t>(TZORFieldDefs::NullBitmapSize(count)));
  for (int32_t i = 0; i < count; ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    const size_t disk_size = static_cast<size_t>(def.DiskDataSize());
    const size_t memory_size = static_cast<size_t>(def.MemoryDataSize());
    uint8_t* to = mem_record_buffer + def.MemoryOffset();
    std::memcpy(to, disk_record_buffer + def.DiskOffset(), std::min(disk_size, memory_size));
    if (memory_size > disk_size) std::memset(to + disk_size, 0, memory_size - disk_size);
  }
}

void TZORBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const uint8_t* mem_record_buffer,
                                                             uint8_t* disk_record_buffer) const {
  std::memset(disk_record_buffer, 0, static_cast<size_t>(FieldDefs.GetDiskRecordBufferSize()));
  std::memcpy(disk_record_buffer, mem_record_buffer, static_cast<size_t>(TZORFieldDefs::NullBitmapSize(FieldDefs.Count())));
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    std::memcpy(disk_record_buffer + def.DiskOffset(), mem_record_buffer + def.MemoryOffset(),
                static_cast<size_t>(def.DiskDataSize()));
  }
}

bool TZORBaseFieldManager::CompareRecordBuffers(const uint8_t* record_buffer1, const uint8_t* record_buffer2) const {
  if (std::memcmp(record_buffer1, record_buffer2, static_cast<size_t>(TZORFieldDefs::NullBitmapSize(FieldDefs.Count()))) != 0)
    return false;
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    if (std::memcmp(record_buffer1 + def.MemoryOffset(), record_buffer2 + def.MemoryOffset(),
                    static_cast<size_t>(def.DiskDataSize())) != 0)
      return false;
  }
  return true;
}

bool TZORBaseFieldManager::BlobFieldsPresent() const {
  for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TZORFieldDef& def = *FieldDefs.GetDef(i);
    if (!IsBlobBaseFieldType(def.BaseFieldType())) continue;
    if (def.BLOBBlockSize != 0) return true;
    throw EZORException(err::kFieldManagerZeroBlobBlockSize, {def.Name});
  }
  return false;
}

bool TZORBaseFieldManager::GetFieldDataFromRecordBuffer(int32_t field_no, const TZORFieldDefs& field_defs,
                                                        void* buffer, const uint8_t* record_buffer) {
  // Field number and record first: the null bit of a column that does not
  // exist lies outside the record.
  if (field_no < 0 || field_no >= field_defs.Count())
    throw EZORException(err::kFieldManagerGetFieldDataInvalidFieldNo, {field_no, field_defs.Count()});
  if (record_buffer == nullptr) throw EZORException(err::kFieldManagerNilRecordBuffer);
  if (IsNullField(record_buffer, field_no)) return false;
  if (buffer == nullptr) return true;
  const TZORFieldDef& def = *field_defs.GetDef(field_no);
  const uint8_t* src = record_buffer + def.MemoryOffset();
  auto* dst = static_cast<uint8_t*>(buffer);
  try {
    if (const size_t wide = IntegerExchangeSize(def); wide != 0) {
      // Sign- or zero-extended by the storage type, so that no byte of
      // the wider form is left as the buffer held it.
      const size_t size = static_cast<size_t>(def.MemoryDataSize());
      const bool is_signed = def.BaseFieldType() >= bftSignedInt8 && def.BaseFieldType() <= bftSignedInt64;
      const bool negative = is_signed && (src[size - 1] & 0x80) != 0;
      std::memcpy(dst, src, size);
      std::memset(dst + size, negative ? 0xFF : 0x00, wide - size);
      return true;
    }
    switch (def.AdvancedFieldType()) {
      case aftSingle: {
        float f;
        std::memcpy(&f, src, 4);
        const double d = f;
        std::memcpy(dst, &d, 8);
        break;
      }
      case aftExtended: {
        const double d = static_cast<double>(DecodeExtended(src));
        std::memcpy(dst, &d, 8);
        break;
      }
      case aftBlob: case aftGraphic: case aftMemo: case aftFormattedMemo: case aftWideMemo:
        break;
      default:
        std::memcpy(dst, src, static_cast<size_t>(def.MemoryDataSize()));
    }
  } catch (const std::exception&) {
    throw EZORException(err::kFieldManagerGetFieldDataFailed, {field_no, def.MemoryOffset(), def.MemoryDataSize()});
  }
  return true;
}

void TZORBaseFieldManager::SetFieldDataToRecordBuffer(int32_t field_no, const TZORFieldDefs& field_defs,
                                                      const void* buffer, uint8_t* record_buffer) {
  if (field_no < 0 || field_no >= field_defs.Count())
    throw EZORException(err::kFieldManagerSetFieldDataInvalidFieldNo, {field_no, field_defs.Count()});
  if (record_buffer == nullptr) throw EZORException(err::kFieldManagerNilRecordBuffer);
  const TZORFieldDef& def = *field_defs.GetDef(field_no);
  const auto* src = static_cast<const uint8_t*>(buffer);
  const TZORAdvancedFieldType type = def.AdvancedFieldType();
  bool empty = src == nullptr;
  if (!empty && (type == aftChar || type == aftString || type == aftGuid)) empty = src[0] == 0;
  if (!empty && (type == aftWideChar || type == aftWideString)) empty = src[0] == 0 && src[1] == 0;
  if (empty) {
    SetNullField(record_buffer, field_no, true);
    return;
  }
  uint8_t* dst = record_buffer + def.MemoryOffset();
  switch (type) {
    case aftSingle: {
      double d;
      std::memcpy(&d, src, 8);
      // Beyond float's range the conversion is undefined: saturate to the
      // infinity of that sign instead.
      const float f = std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()
                          ? std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(d > 0 ? 1 : -1))
                          : static_cast<float>(d);
      std::memcpy(dst, &f, 4);
      break;
    }
    case aftExtended: {
      double d;
      std::memcpy(&d, src, 8);
      EncodeExtended(static_cast<long double>(d), dst);
      break;
    }
    case aftBlob: case aftGraphic: case aftMemo: case aftFormattedMemo: case aftWideMemo:
      break;
    default:
      std::memcpy(dst, src, static_cast<size_t>(def.MemoryDataSize()));
  }
  SetNullField(record_buffer, field_no, false);
}

bool TZORBaseFieldManager::CompareBuffers(const void* buffer1, const void* buffer2, int64_t size) {
  if (buffer1 == nullptr) throw EZORException(err::kFieldManagerCompareNilFirstBuffer);
  if (buffer2 == nullptr) throw EZORException(err::kFieldManagerCompareNilSecondBuffer);
  return size <= 0 || std::memcmp(buffer1, buffer2, static_cast<size_t>(size)) == 0;
}

}  // namespace zor
