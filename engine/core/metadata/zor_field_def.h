// TZORFieldDef: one column of a table, and TZORFieldDefs: the columns in
// order, which also fix where each column sits in a record buffer.
//
// A column has a declared type and a storage type (zor_types.h) that always
// agree: the storage type is the one the declared type maps to. Its sizes
// follow from the storage type and the declared size: MemoryDataSize is
// GetDataTypeSize (zor_type_size.h) and DiskDataSize the same, except 6
// for BLOB columns (the BLOB's page item id without the cache handle).
//
// A text default may be an expression evaluated for each new record (NOW,
// CURRENT_DATE ...). Whenever the default changes, is assigned or loaded,
// the column asks the SQL layer (zor_sql_services.h) and keeps the parsed
// expression; a NULL or non-text default needs no SQL layer.
//
// Stream form, after the definition part (zor_meta_object_def.h), codes
// save / load:
//   1 byte   storage type                           10170 / 10187
//   1 byte   declared type                          10171 / 10188
//   int32    FieldSize                              10172 / 10189
//   1 byte   BLOBCompressionAlgorithm   } BLOB      10175 / 10192
//   1 byte   BLOBCompressionMode        } storage   10176 / 10193
//   int32    BLOBBlockSize              } types     10177 / 10194
//   int64    AutoincIncrement                       30412 / 30407
//   int64    AutoincInitialValue                    30413 / 30408
//   int64    AutoincMinValue                        30414 / 30409
//   int64    AutoincMaxValue                        30415 / 30410
//   1 byte   AutoincCycled                          30416 / 30411
//   the DefaultValue in the TZORVariant form        10179-10182 / 10183-10186
// A load refuses, with the field's code, a storage type out of range, a
// declared type out of range or not mapping to that storage type, a
// negative size or one whose record bytes pass 2^31 - 1, an unknown
// compression algorithm, a mode above 9 and a negative block size.
//
// Record layout (RecalcFieldOffsets): a null bitmap of ceil(n / 8) bytes,
// column i at bit i mod 8 of byte i div 8, then the columns in list order
// without padding, in memory and on disk. Offsets and record sizes are
// int32; a column list whose record would not fit raises 40009 (naming the
// column that overflows) or 40010 (for the size of a whole record).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/base/zor_compression_algorithm.h"
#include "engine/core/metadata/zor_meta_object_def.h"
#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/core/values/zor_types.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

// The engine's default uncompressed block of a compressed BLOB value.
inline constexpr int32_t kDefaultBLOBBlockSize = 102400;

// Refuses a BLOB column whose compression could never be written or stored,
// before any value is: raises 20257 "Invalid BlobCompressionMode (must be in
// 1..9 range) for blob field '%s'. Cannot create table '%s'" for an unknown
// algorithm, a mode above 9 (the stored form's limit) or one the coders
// cannot use (IsValidCompressionSetting: BZIP at mode 0).
void CheckBLOBCompressionSetting(TZORCompressionAlgorithm algorithm, int mode, std::string_view field_name,
                                 std::string_view table_name);

class TZORFieldDef : public TZORMetaObjectDef {
 public:
  TZORFieldDef() = default;
  ~TZORFieldDef() override;

  // Copies every stored and derived field of another column except
  // FieldNoReference; the default is copied and its expression rebuilt.
  void Assign(const TZORMetaObjectDef& source) override;
  void LoadFromStream(TZORStream& stream) override;
  void SaveToStream(TZORStream& stream) const override;

  // The declared type, its storage type and the size, then the derived
  // sizes. A declared type without a storage type raises 30007
  // "Unsupported data type '%s'"; a size below 0, or one whose record
  // bytes would pass 2^31 - 1, raises 40017. Nothing changes on failure.
  void SetFieldDefDataType(TZORAdvancedFieldType type, int32_t field_size);
  // The same from a storage type (its first declared type); 30008 for a
  // storage type that no declared type has.
  void SetFieldDefDataType(TZORBaseFieldType type, int32_t field_size);

  TZORBaseFieldType BaseFieldType() const { return base_field_type_; }
  TZORAdvancedFieldType AdvancedFieldType() const { return advanced_field_type_; }
  int32_t FieldSize() const { return field_size_; }
  int32_t MemoryDataSize() const { return memory_data_size_; }
  int32_t DiskDataSize() const { return disk_data_size_; }
  int32_t MemoryOffset() const { return memory_offset_; }
  int32_t DiskOffset() const { return disk_offset_; }

  const TZORVariant& DefaultValue() const { return default_value_; }
  // Copies `value` as the default and rebuilds the expression.
  void SetDefaultValue(const TZORVariant& value);
  // The parsed DEFAULT expression, or null when the default is a literal.
  TZORExpression* DefaultValueExpr() const { return default_value_expr_.get(); }
  // What the default gives for a new record now: the expression's value
  // (three-valued logic; owned by the expression, valid until it is
  // evaluated again) or the literal. Null or a NULL value: no default. An
  // expression that fails raises.
  const TZORVariant* EvaluateDefaultValue() const;

  // Refuses, before a table is made with it, a BLOB compression that could
  // never store a value: 20257 "Invalid BlobCompressionMode (must be in
  // 1..9 range) for blob field '%s'. Cannot create table '%s'" for an
  // unknown algorithm, a mode above 9, or BZIP at mode 0 (bzip2 has no
  // block size 0). Columns that are not BLOBs pass.
  void CheckBLOBCompression(std::string_view table_name) const;

  int32_t FieldNoReference = 0;  // kept by the list's owner; not copied or stored
  TZORCompressionAlgorithm BLOBCompressionAlgorithm = acaNone;
  uint8_t BLOBCompressionMode = 0;  // 0 .. 9
  int32_t BLOBBlockSize = kDefaultBLOBBlockSize;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = INT64_MAX;
  bool AutoincCycled = false;

 private:
  friend class TZORFieldDefs;

  void SetTypes(TZORBaseFieldType base, TZORAdvancedFieldType advanced, int32_t field_size);
  void RebuildDefaultValueExpr();

  TZORBaseFieldType base_field_type_ = bftUnknown;
  TZORAdvancedFieldType advanced_field_type_ = aftUnknown;
  int32_t field_size_ = 0;
  int32_t memory_data_size_ = 0;
  int32_t disk_data_size_ = 0;
  int32_t memory_offset_ = 0;
  int32_t disk_offset_ = 0;
  TZORVariant default_value_;
  std::unique_ptr<TZORExpression> default_value_expr_;
};

class TZORFieldDefs : public TZORDefList<TZORFieldDef> {
 public:
  // Appends and returns a new column.
  TZORFieldDef& AddCreated() { return static_cast<TZORFieldDef&>(InternalAddCreated()); }
  TZORFieldDef* GetFieldDefByName(std::string_view name) const { return GetDefByName(name); }

  // Sets every column's memory and disk offset (layout above).
  void RecalcFieldOffsets();
  // Null bitmap plus all column sizes; 0 for no columns.
  int32_t GetMemoryRecordBufferSize() const;
  int32_t GetDiskRecordBufferSize() const;
  // Null bitmap bytes of `field_count` columns.
  static int32_t NullBitmapSize(int32_t field_count) { return field_count / 8 + (field_count % 8 > 0 ? 1 : 0); }

  // CheckBLOBCompression of every column.
  void CheckBLOBCompression(std::string_view table_name) const;

  void LoadFromStream(TZORStream& stream) override;

 protected:
  std::string_view ClassName() const override { return "TZORFieldDefs"; }
  std::unique_ptr<TZORMetaObjectDef> NewItem() const override { return std::make_unique<TZORFieldDef>(); }
  int64_t MinStreamItemSize() const override;
};

}  // namespace zor
