// Columns. Types and sizes change only through SetTypes, which computes
// every derived size before storing anything, so a column never holds a
// storage type that disagrees with its declared type or a size that does
// not fit its record.
#include "engine/core/metadata/zor_field_def.h"

#include <limits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "engine/core/values/zor_type_size.h"

namespace zor {
namespace {

// Keeps a column's types, sizes, default and BLOB settings consistent, and lays the columns of a
// table out in a record. Declared or storage types enter through the SetFieldDefDataType overloads
// or a load, and both end in SetTypes, which derives the memory and disk sizes. The column list
// then adds those sizes up behind a null bitmap to give offsets and record lengths. Offsets are
// not refreshed when a column changes, so RecalcFieldOffsets has to run after the columns are
// final. A default is held as a value, plus a parsed expression that is rebuilt whenever the value
// is replaced.
constexpr int64_t kMaxRecordBytes = std::numeric_limits<int32_t>::max();

// The memory size of a column, or -1 when it has none or it would not fit
// a record.
int64_t ColumnMemorySize(TZORBaseFieldType base, int32_t field_size) {
  // These tests come first so that GetDataTypeSize is asked only about a known type with a size of
  // zero or more.
  if (field_size < 0 || base == bftUnknown || base == bftBFile || base >= kBaseFieldTypeCount) return -1;
  const int64_t size = GetDataTypeSize(base, field_size);
  // The comparison is made in 64 bits, so a result that passes can be narrowed to int32 without
  // loss.
  return size > kMaxRecordBytes ? -1 : size;
}

void WriteAutoincAndDefault(TZORStream& stream, const TZORFieldDef& def) {
  WriteStreamInt64(stream, def.AutoincIncrement, err::kFieldDefSaveAutoincIncrement);
  WriteStreamInt64(stream, def.AutoincInitialValue, err::kFieldDefSaveAutoincInitialValue);
  WriteStreamInt64(stream, def.AutoincMinValue, err::kFieldDefSaveAutoincMinValue);
  WriteStreamInt64(stream, def.AutoincMaxValue, err::kFieldDefSaveAutoincMaxValue);
  WriteStreamBool(stream, def.AutoincCycled, err::kFieldDefSaveAutoincCycled);
  // Only the value is stored, not the parsed expression; LoadFromStream builds that again from the
  // text.
  def.DefaultValue().SaveToStream(stream);
}

}  // namespace

TZORFieldDef::~TZORFieldDef() = default;

void TZORFieldDef::SetTypes(TZORBaseFieldType base, TZORAdvancedFieldType advanced, int32_t field_size) {
  const int64_t memory_size = ColumnMemorySize(base, field_size);
  if (memory_size < 0) {
    // Thrown before the first member is touched, so the column keeps its former types and sizes.
    throw EZORException(err::kFieldDefInvalidSize, {field_size, Name, AdvancedFieldTypeToSqlName(advanced)});
  }
  base_field_type_ = base;
  advanced_field_type_ = advanced;
  field_size_ = field_size;
  memory_data_size_ = static_cast<int32_t>(memory_size);
  // A BLOB column's disk record holds just the id of the page item, so its disk size does not
  // depend on the declared size. Other columns take the same room in both records.
  disk_data_size_ = IsBlobBaseFieldType(base) ? kPageItemIDSize : memory_data_size_;
}

void TZORFieldDef::SetFieldDefDataType(TZORAdvancedFieldType type, int32_t field_size) {
  // Several declared types may share a storage type, so this overload keeps the exact declared
  // type, while the one below can only pick a representative for the storage type.
  const TZORBaseFieldType base = AdvancedToBaseFieldType(type);
  if (base == bftUnknown)
    throw EZORException(err::kFieldDefUnsupportedDeclaredType, {AdvancedFieldTypeToSqlName(type)});
  SetTypes(base, type, field_size);
}

void TZORFieldDef::SetFieldDefDataType(TZORBaseFieldType type, int32_t field_size) {
  const TZORAdvancedFieldType advanced = BaseToAdvancedFieldType(type);
  if (advanced == aftUnknown) throw EZORException(err::kFieldDefUnsupportedStorageType, {BaseFieldTypeToSqlName(type)});
  SetTypes(type, advanced, field_size);
}

void TZORFieldDef::SetDefaultValue(const TZORVariant& value) {
  // DefaultValue() returns a reference to this very member, so a caller can pass it back in; the
  // copy is then skipped but the expression is still rebuilt.
  if (&value != &default_value_) default_value_.Assign(value, true);
  RebuildDefaultValueExpr();
}

void TZORFieldDef::RebuildDefaultValueExpr() {
  // The old expression goes first. If parsing raises, the column cannot be left evaluating an
  // expression that belongs to an earlier value.
  default_value_expr_.reset();
  if (!IsDefaultValueExpression(default_value_)) return;
  std::unique_ptr<TZORExpression> expr = NewExpression();
  // Parsing works on a local object, and the member takes it only once the whole text has been
  // accepted.
  expr->ParseForDefaultValueExpression(default_value_.AsAnsiString());
  default_value_expr_ = std::move(expr);
}

const TZORVariant* TZORFieldDef::EvaluateDefaultValue() const {
  if (default_value_expr_) return default_value_expr_->GetValue(true);
  // For a literal the pointer refers to the column's own member, so it is good only while the
  // column lives, and a later change of the default shows through it.
  return &default_value_;
}

void TZORFieldDef::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  const auto* field = dynamic_cast<const TZORFieldDef*>(&source);
  if (field == nullptr) return;
  // Sizes are copied rather than computed again, as the source's already agree with its types.
  base_field_type_ = field->base_field_type_;
  advanced_field_type_ = field->advanced_field_type_;
  field_size_ = field->field_size_;
  memory_data_size_ = field->memory_data_size_;
  disk_data_size_ = field->disk_data_size_;
  // The offsets describe a place in the source's list. In a list with other columns they are wrong
  // until RecalcFieldOffsets runs.
  memory_offset_ = field->memory_offset_;
  disk_offset_ = field->disk_offset_;
  BLOBCompressionAlgorithm = field->BLOBCompressionAlgorithm;
  BLOBCompressionMode = field->BLOBCompressionMode;
  BLOBBlockSize = field->BLOBBlockSize;
  AutoincIncrement = field->AutoincIncrement;
  AutoincInitialValue = field->AutoincInitialValue;
  AutoincMinValue = field->AutoincMinValue;
  AutoincMaxValue = field->AutoincMaxValue;
  AutoincCycled = field->AutoincCycled;
  // The parsed expression has a single owner and cannot be shared, so this column parses its own.
  // It comes last because parsing may raise; the plain fields are copied by then.
  SetDefaultValue(field->default_value_);
}

void TZORFieldDef::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  WriteStreamUInt8(stream, base_field_type_, err::kFieldDefSaveBaseFieldType);
  WriteStreamUInt8(stream, advanced_field_type_, err::kFieldDefSaveAdvancedFieldType);
  WriteStreamInt32(stream, field_size_, err::kFieldDefSaveFieldSize);
  // The loader makes the same choice from the storage type it has already read, so that type must
  // precede these fields and both sides must use the same test.
  if (IsBlobBaseFieldType(base_field_type_)) {
    WriteStreamUInt8(stream, BLOBCompressionAlgorithm, err::kFieldDefSaveCompressionAlgorithm);
    WriteStreamUInt8(stream, BLOBCompressionMode, err::kFieldDefSaveCompressionMode);
    WriteStreamInt32(stream, BLOBBlockSize, err::kFieldDefSaveBlobBlockSize);
  }
  WriteAutoincAndDefault(stream, *this);
}

void TZORFieldDef::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  const uint8_t base = ReadStreamUInt8(stream, err::kFieldDefLoadBaseFieldType);
  if (base >= kBaseFieldTypeCount) RaiseInvalidStreamValue(stream, base, err::kFieldDefLoadBaseFieldType);
  const uint8_t advanced = ReadStreamUInt8(stream, err::kFieldDefLoadAdvancedFieldType);
  // The range test stands before the cast and the mapping. bftUnknown is refused explicitly
  // because a declared type without a storage type also maps to it, and the two would otherwise
  // seem to agree.
  if (advanced >= kAdvancedFieldTypeCount || base == bftUnknown ||
      AdvancedToBaseFieldType(static_cast<TZORAdvancedFieldType>(advanced)) != base) {
    RaiseInvalidStreamValue(stream, advanced, err::kFieldDefLoadAdvancedFieldType);
  }
  const int32_t field_size = ReadStreamInt32(stream, err::kFieldDefLoadFieldSize);
  // Tested here although SetTypes tests it again, so that a bad size is reported as a stream error
  // with the field's code.
  if (ColumnMemorySize(static_cast<TZORBaseFieldType>(base), field_size) < 0) {
    RaiseInvalidStreamValue(stream, field_size, err::kFieldDefLoadFieldSize);
  }
  if (IsBlobBaseFieldType(static_cast<TZORBaseFieldType>(base))) {
    const uint8_t algorithm = ReadStreamUInt8(stream, err::kFieldDefLoadCompressionAlgorithm);
    if (algorithm >= kCompressionAlgorithmCount)
      RaiseInvalidStreamValue(stream, algorithm, err::kFieldDefLoadCompressionAlgorithm);
    const uint8_t mode = ReadStreamUInt8(stream, err::kFieldDefLoadCompressionMode);
    // Only the range is tested here; whether the mode suits the algorithm is left to
    // CheckBLOBCompression.
    if (mode > 9) RaiseInvalidStreamValue(stream, mode, err::kFieldDefLoadCompressionMode);
    const int32_t block_size = ReadStreamInt32(stream, err::kFieldDefLoadBlobBlockSize);
    if (block_size < 0) RaiseInvalidStreamValue(stream, block_size, err::kFieldDefLoadBlobBlockSize);
    // Stored only after all three values have passed, so a refused one leaves the earlier settings
    // together. A column that is not a BLOB keeps whatever these members held.
    BLOBCompressionAlgorithm = static_cast<TZORCompressionAlgorithm>(algorithm);
    BLOBCompressionMode = mode;
    BLOBBlockSize = block_size;
  }
  AutoincIncrement = ReadStreamInt64(stream, err::kFieldDefLoadAutoincIncrement);
  AutoincInitialValue = ReadStreamInt64(stream, err::kFieldDefLoadAutoincInitialValue);
  AutoincMinValue = ReadStreamInt64(stream, err::kFieldDefLoadAutoincMinValue);
  AutoincMaxValue = ReadStreamInt64(stream, err::kFieldDefLoadAutoincMaxValue);
  AutoincCycled = ReadStreamBool(stream, err::kFieldDefLoadAutoincCycled);
  // Dropped before the new default is read, so a failed read leaves no expression from the old
  // one.
  default_value_expr_.reset();
  default_value_.LoadFromStream(stream);
  // Types and sizes change only after every field has been read, and the size test above has
  // already accepted this pair.
  SetTypes(static_cast<TZORBaseFieldType>(base), static_cast<TZORAdvancedFieldType>(advanced), field_size);
  RebuildDefaultValueExpr();
}

void CheckBLOBCompressionSetting(TZORCompressionAlgorithm algorithm, int mode, std::string_view field_name,
                                 std::string_view table_name) {
  // The limit of 9 is tested apart from the coder's own rule: mode 12 is refused here whatever the
  // algorithm would accept.
  if (mode <= 9 && IsValidCompressionSetting(algorithm, mode)) return;
  throw EZORException(err::kFieldDefInvalidCompressionMode, {field_name, table_name});
}

void TZORFieldDef::CheckBLOBCompression(std::string_view table_name) const {
  if (!IsBlobBaseFieldType(base_field_type_)) return;
  CheckBLOBCompressionSetting(BLOBCompressionAlgorithm, BLOBCompressionMode, Name, table_name);
}

void TZORFieldDefs::RecalcFieldOffsets() {
  const int32_t count = Count();
  // Columns start behind the bitmap, so their number shifts them all: going from 8 to 9 columns
  // grows it from 1 byte to 2. With two columns of 4 and 8 bytes the offsets are 1 and 5, and the
  // record ends at 13.
  int64_t memory_offset = NullBitmapSize(count);
  int64_t disk_offset = memory_offset;
  for (int32_t i = 0; i < count; ++i) {
    TZORFieldDef& def = *GetDef(i);
    // Tested before the offsets are stored, in 64 bits, so the casts below cannot truncate. When
    // it throws, earlier columns already have their new offsets.
    if (memory_offset + def.memory_data_size_ > kMaxRecordBytes ||
        disk_offset + def.disk_data_size_ > kMaxRecordBytes) {
      throw EZORException(err::kFieldDefsRecordTooLargeAtField, {def.Name});
    }
    def.memory_offset_ = static_cast<int32_t>(memory_offset);
    def.disk_offset_ = static_cast<int32_t>(disk_offset);
    memory_offset += def.memory_data_size_;
    disk_offset += def.disk_data_size_;
  }
}

// Adds up the sizes without using the offsets, so it is right even before RecalcFieldOffsets.
// Three columns of 4, 8 and 16 bytes give 1 + 28 = 29.
int32_t TZORFieldDefs::GetMemoryRecordBufferSize() const {
  int64_t size = NullBitmapSize(Count());
  for (const auto& item : Items()) size += static_cast<const TZORFieldDef&>(*item).memory_data_size_;
  if (size > kMaxRecordBytes) throw EZORException(err::kFieldDefsRecordTooLarge, {size});
  return static_cast<int32_t>(size);
}

int32_t TZORFieldDefs::GetDiskRecordBufferSize() const {
  int64_t size = NullBitmapSize(Count());
  // Same sum over the disk sizes, where a BLOB counts only as its page item id.
  for (const auto& item : Items()) size += static_cast<const TZORFieldDef&>(*item).disk_data_size_;
  if (size > kMaxRecordBytes) throw EZORException(err::kFieldDefsRecordTooLarge, {size});
  return static_cast<int32_t>(size);
}

void TZORFieldDefs::CheckBLOBCompression(std::string_view table_name) const {
  // Stops at the first column that fails, in list order, and the exception names it.
  for (const auto& item : Items()) static_cast<const TZORFieldDef&>(*item).CheckBLOBCompression(table_name);
}

void TZORFieldDefs::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDefs::LoadFromStream(stream);
  // Each column fits a record on its own; together they must too, or no
  // record of the table could be laid out.
  int64_t size = NullBitmapSize(Count());
  // The test sits inside the loop, so the load is refused at the first column that takes the total
  // past the limit. This check sets no offsets.
  for (const auto& item : Items()) {
    size += static_cast<const TZORFieldDef&>(*item).memory_data_size_;
    if (size > kMaxRecordBytes) RaiseInvalidStreamValue(stream, size, err::kFieldDefLoadFieldSize);
  }
}

// Adds up to 46 bytes. The 6 bytes of BLOB settings are left out because only BLOB columns store
// them; counting them would set the minimum too high for the rest.
int64_t TZORFieldDefs::MinStreamItemSize() const {
  // Name length, id, two types, size, four int64, cycled flag, a NULL
  // default (type and flag).
  return 1 + 4 + 1 + 1 + 4 + 4 * 8 + 1 + 2;
}

}  // namespace zor
