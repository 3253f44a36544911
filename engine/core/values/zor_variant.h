// TZORVariant: the engine's one value object.
//
// A nullable value typed by a storage type, whose bytes have exactly the
// form a record buffer holds (zor_convert.h lists the forms). It carries
// column defaults, the bounds of CHECK constraints, expression results, SQL
// parameters (the SQL layer derives its parameter class from it) and the
// search values of Locate and FindKey.
//
// Ownership: the value owns its data block (an engine memory block) unless
// it is linked, that is, pointing into a buffer that belongs to someone
// else, who must keep it alive and unchanged meanwhile. Giving the value
// new data or destroying it frees an owned block and never a linked one;
// a linked value is never written through. Data of up to kInlineSize bytes
// that the value copies (numbers, dates, short texts) lives in the value
// itself instead of a block of its own: sorting and grouping hold a value
// per row and column, and a block each would cost an allocation and a
// release per value. A value is never moved (no copy, no move), so its
// data pointer stays valid for as long as the data does.
//
// Typed access: the As... getters and setters convert on the fly through
// ConvertValue. A setter keeps the value's own type (writing AsInteger into
// a bftDouble value stores a double); on a bftUnknown value it adopts the
// setter's type. Writing an empty text leaves the value NULL, since an
// empty string is never stored. A getter of a non-text type raises 30016
// "Value is Null" on a NULL value; text getters give the empty text.
//
// Arithmetic works in place in the common type of zor_result_type.h
// (without prefer_date_time): integers wrap in their width, floats follow
// IEEE arithmetic, date-times carry whole days out of the milliseconds
// (kept in 0 .. 86399999), bftLogical ORs. In a date-time sum or
// difference the null date is no date part (a TIME taking part becomes a
// date-time with it), not a day: DATE + TIME, TIME + DATE and DATETIME ±
// TIME keep the day of the operand that has one; with none on either side
// the result has none and its time goes round the clock. Division by zero, the smallest
// 32- or 64-bit integer divided by -1 and a floating overflow in a division
// raise 30128 "Division error: %s"; negating the smallest 32- or 64-bit
// integer or day number raises EIntOverflow 40038 "Integer overflow".
//
// Stream form (embedded in table metadata), all fields through the checked
// stream operations with the codes in brackets (save / load):
//   1 byte   storage type ordinal                     (10179 / 10183)
//   1 byte   0x00 value, 0xFF NULL (any nonzero NULL) (10180 / 10184)
//   4 bytes  data size, int32 little-endian           (10181 / 10185)  } not
//   n bytes  the data in its memory form              (10182 / 10186)  } NULL
// A storage type beyond the known ones is refused (10183), and a size that
// is negative or larger than what the stream still holds (10186) before
// anything is allocated.
//
// A value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/values/zor_compare.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/base/zor_stream.h"
#include "engine/core/values/zor_types.h"
#include "platform/text/basic_types.h"

namespace zor {

class TZORVariant {
 public:
  // A NULL value of the given type, without data.
  explicit TZORVariant(TZORBaseFieldType data_type = bftUnknown);
  virtual ~TZORVariant();
  TZORVariant(const TZORVariant&) = delete;
  TZORVariant& operator=(const TZORVariant&) = delete;

  // --- State -----------------------------------------------------------------
  TZORBaseFieldType DataType() const { return data_type_; }
  // On a NULL value: the type changes (data cleared). Otherwise the value
  // is Cast; when that fails it becomes a NULL of the new type.
  void SetDataType(TZORBaseFieldType data_type);
  int32_t DataSize() const { return data_size_; }
  const void* pData() const { return data_; }
  bool IsDataLinked() const { return linked_; }
  bool IsNull() const { return is_null_ || data_ == nullptr; }
  // Sets the null flag only: type, size and data stay (a later write of the
  // same fixed-size type reuses the block).
  void SetNull() { is_null_ = true; }
  // Frees owned data; no data, NULL, not linked, of the given type.
  void Clear(TZORBaseFieldType data_type = bftUnknown);
  // Clear, then Source's type and null flag; its data copied into an owned
  // block (the one this value owns when it has the same size), or linked
  // when copy_data is false.
  void Assign(const TZORVariant& source, bool copy_data = true);
  // Non-NULL with exactly `size` bytes copied from `buffer`, as Assign
  // copies another value's: unlike SetData, a text is not cut at its first
  // terminator. For a value that was kept as bytes elsewhere and is read
  // back.
  void SetExactData(const void* buffer, int32_t size, TZORBaseFieldType data_type);
  // Non-NULL with the given bytes: copied (reusing an owned block of the
  // same size) or linked. A null buffer or a size below 1 gives a NULL of
  // the type instead. A text type takes the bytes up to and including the
  // first terminator within `size` (a column's room holds the text and
  // then zeros), so that its size tells its length; bytes without a
  // terminator are copied with one added (never linked).
  void SetData(const void* buffer, int32_t size, TZORBaseFieldType data_type, bool copy_data);
  // Copies the data to `buffer` and answers true; false for NULL and for a
  // text of size 1 or less. max_size -1 is no limit; data larger than
  // max_size raises 20056 "Buffer size exceeded".
  bool CopyDataToAddress(void* buffer, int32_t max_size) const;
  // Characters of a text value (ANSI: size - 1, wide: size / 2 - 1); -1 for
  // NULL and other types.
  int32_t StrLen() const;

  bool IsNumericDataType() const { return IsNumericBaseFieldType(data_type_); }
  bool IsStringDataType() const { return IsStringBaseFieldType(data_type_); }
  bool IsWideStringDataType() const { return IsWideStringBaseFieldType(data_type_); }
  bool IsBlobDataType() const { return IsBlobBaseFieldType(data_type_); }
  bool IsDateTimeDataType() const { return IsDateTimeBaseFieldType(data_type_); }

  // A wide text that survives the trip through the ANSI code page becomes
  // that ANSI text (bftVarchar); anything else stays as it is.
  void TryToReduceWideStringToAnsiString();

  // --- Typed access ------------------------------------------------------------
  int8_t AsShortint() const;
  void SetAsShortint(int8_t value);
  int16_t AsSmallint() const;
  void SetAsSmallint(int16_t value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t value);
  uint8_t AsByte() const;
  void SetAsByte(uint8_t value);
  uint16_t AsWord() const;
  void SetAsWord(uint16_t value);
  uint32_t AsCardinal() const;
  void SetAsCardinal(uint32_t value);
  uint32_t AsLongWord() const { return AsCardinal(); }
  void SetAsLongWord(uint32_t value) { SetAsCardinal(value); }
  float AsSingle() const;
  void SetAsSingle(float value);
  double AsDouble() const;
  void SetAsDouble(double value);
  long double AsExtended() const;
  void SetAsExtended(long double value);
  zet::AnsiString AsAnsiString() const;
  // The bytes a BLOB column of base type `column_type` (bftBlob, bftClob or
  // bftWideClob) stores for this value, in the column's own form. A value
  // already in that form, and a bftBlob value, is copied byte for byte (no
  // text cast, which refuses binary bytes); a bftBlob column takes any
  // BLOB value so. Otherwise a bftWideClob column gets the value's wide
  // text as little-endian UTF-16 units without a terminator, as the table
  // component writes a WIDEMEMO; any other column its Windows-1252 text,
  // where a character without a byte becomes "?" as in every conversion of
  // wide text to ANSI. Empty for NULL.
  zet::AnsiString BlobBytesFor(TZORBaseFieldType column_type) const;
  void SetAsAnsiString(std::string_view value);
  zet::WideString AsWideString() const;
  void SetAsWideString(std::u16string_view value);
  int32_t AsZORDate() const;
  void SetAsZORDate(int32_t value);
  int32_t AsZORTime() const;
  void SetAsZORTime(int32_t value);
  TZORDateTime AsZORDateTime() const;
  void SetAsZORDateTime(const TZORDateTime& value);
  zet::TDateTime AsTDate() const;
  void SetAsTDate(zet::TDateTime value);
  zet::TDateTime AsTTime() const;
  void SetAsTTime(zet::TDateTime value);
  zet::TDateTime AsTDateTime() const;
  void SetAsTDateTime(zet::TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  bool AsLogical() const { return AsBoolean(); }
  void SetAsLogical(bool value) { SetAsBoolean(value); }
  double AsCurrency() const;
  void SetAsCurrency(double value);

  // --- Conversion and arithmetic ---------------------------------------------
  // Converts the value in place (ConvertValue's errors); a NULL value just
  // takes the type. A bftClob becomes bftVarchar by gaining a terminator.
  void Cast(TZORBaseFieldType new_data_type);
  // NULL rules: text + NULL is the text and NULL + text the other text;
  // with any other type, or any other operator, NULL wins. Non-numeric
  // operands raise 30124 to 30127 "Non-numeric argument in numeric operator
  // '%s'" with "+", "-", "*", "/".
  void Add(const TZORVariant& value);
  void Sub(const TZORVariant& value);
  void Mul(const TZORVariant& value);
  void Division(const TZORVariant& value);
  // Negation in place (NOT for bftLogical); unsigned types keep their type
  // and hold the two's complement. Other types raise 30123 "Cannot invert
  // value with non-numeric type '%s'".
  void InvertValue();

  // Compares this value (left) with `value` (CompareValues). partial_key
  // compares only value.StrLen() characters. Without
  // true_false_null_logic NULLs are ordered: left NULL is lower, right NULL
  // greater, both NULL equal.
  TZORCompareResult Compare(const TZORVariant& value, bool true_false_null_logic, bool case_insensitive,
                            bool partial_key) const;

  // --- Stream form -----------------------------------------------------------
  void SaveToStream(TZORStream& stream) const;
  // Clears the value first; a failed load leaves it cleared or with type and
  // flag read but no data.
  void LoadFromStream(TZORStream& stream);

 private:
  void FreeOwned();
  // Takes over `block` (an engine block of `size` bytes) as owned data.
  void Adopt(void* block, int32_t size, TZORBaseFieldType data_type);
  // The data converted to `type` (a copy), or the raw bytes when the type
  // is already `type`. The value must not be NULL.
  std::string BytesAs(TZORBaseFieldType type) const;
  template <class T>
  T GetFixed(TZORBaseFieldType type) const;
  void SetTypedValue(const void* bytes, int32_t size, TZORBaseFieldType type, bool empty_text);
  template <class T>
  void SetFixed(const T& value, TZORBaseFieldType type) {
    SetTypedValue(&value, static_cast<int32_t>(sizeof value), type, false);
  }
  // Sub, Mul and Division.
  void Arithmetic(const TZORVariant& value, char op);
  // Owned data: a copy of `size` bytes (which may lie in this value's own
  // data), non-NULL, of the given type.
  void StoreCopy(const void* bytes, int32_t size, TZORBaseFieldType data_type);
  bool IsInline() const { return data_ == static_cast<const void*>(inline_); }

  static constexpr int32_t kInlineSize = 16;

  TZORBaseFieldType data_type_ = bftUnknown;
  int32_t data_size_ = 0;
  void* data_ = nullptr;
  bool linked_ = false;
  bool is_null_ = true;
  alignas(8) uint8_t inline_[kInlineSize];
};

}  // namespace zor
