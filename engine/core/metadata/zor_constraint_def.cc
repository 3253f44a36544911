// Constraints. The NOT NULL and CHECK forms differ only in their codes and
// CHECK's two bounds, so one routine per direction writes and reads the
// column part with a table of codes.
#include "engine/core/metadata/zor_constraint_def.h"

#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_stream_fields.h"

namespace zor {
namespace {

constexpr size_t kMaxNameLength = 255;

zet::AnsiString Cut(std::string_view name) { return zet::AnsiString(name.substr(0, kMaxNameLength)); }

// Column object id, an int32 count and a name's length byte.
constexpr int64_t kMinUniqueColumnStreamSize = 4 + 4 + 1;

std::unique_ptr<TZORConstraintDef> NewConstraint(TZORConstraintType type) {
  switch (type) {
    case ctPK:
      return std::make_unique<TZORConstraintDefPrimary>();
    case ctUnique:
      return std::make_unique<TZORConstraintDefUnique>();
    case ctNotNull:
      return std::make_unique<TZORConstraintDefNotNull>();
    case ctCheck:
      return std::make_unique<TZORConstraintDefCheck>();
    default:
      return nullptr;
  }
}

}  // namespace

void TZORColumnConstraintDef::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  const auto* def = dynamic_cast<const TZORColumnConstraintDef*>(&source);
  if (def == nullptr) return;
  TableSchemaName = def->TableSchemaName;
  TableName = def->TableName;
  ColumnName = def->ColumnName;
  TableSchemaObjectID = def->TableSchemaObjectID;
  TableObjectID = def->TableObjectID;
  ColumnObjectID = def->ColumnObjectID;
}

void TZORColumnConstraintDef::SetNames(std::string_view column_name, std::string_view table_name,
                                       std::string_view schema_name) {
  ColumnName = Cut(column_name);
  TableName = Cut(table_name);
  SchemaName = Cut(schema_name);
}

void TZORColumnConstraintDef::SaveColumnPart(TZORStream& stream, const FieldCodes& codes) const {
  WriteStreamInt32(stream, TableSchemaObjectID, codes.ids[0]);
  WriteStreamInt32(stream, TableObjectID, codes.ids[1]);
  WriteStreamInt32(stream, ColumnObjectID, codes.ids[2]);
  WriteByteCountedName(stream, TableSchemaName, codes.names[0][0], codes.names[0][1]);
  WriteByteCountedName(stream, TableName, codes.names[1][0], codes.names[1][1]);
  WriteByteCountedName(stream, ColumnName, codes.names[2][0], codes.names[2][1]);
}

void TZORColumnConstraintDef::LoadColumnPart(TZORStream& stream, const FieldCodes& codes) {
  TableSchemaObjectID = ReadStreamInt32(stream, codes.ids[0]);
  TableObjectID = ReadStreamInt32(stream, codes.ids[1]);
  ColumnObjectID = ReadStreamInt32(stream, codes.ids[2]);
  TableSchemaName = ReadByteCountedName(stream, codes.names[0][0], codes.names[0][1]);
  TableName = ReadByteCountedName(stream, codes.names[1][0], codes.names[1][1]);
  ColumnName = ReadByteCountedName(stream, codes.names[2][0], codes.names[2][1]);
}

void TZORConstraintDefNotNull::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  SaveColumnPart(stream, {{10240, 10241, 10242}, {{10243, 10244}, {10245, 10246}, {10247, 10248}}});
}

void TZORConstraintDefNotNull::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  LoadColumnPart(stream, {{10249, 10250, 10251}, {{10252, 10253}, {10254, 10255}, {10256, 10257}}});
}

void TZORConstraintDefCheck::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORColumnConstraintDef::Assign(source);
  const auto* def = dynamic_cast<const TZORConstraintDefCheck*>(&source);
  if (def == nullptr) return;
  MinValue.Assign(def->MinValue, true);
  MaxValue.Assign(def->MaxValue, true);
}

void TZORConstraintDefCheck::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  SaveColumnPart(stream, {{10227, 10228, 10229}, {{10221, 10222}, {10223, 10224}, {10225, 10226}}});
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

void TZORConstraintDefCheck::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  LoadColumnPart(stream, {{10230, 10231, 10232}, {{10233, 10234}, {10235, 10236}, {10237, 10238}}});
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TZORConstraintDefUnique::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  const auto* def = dynamic_cast<const TZORConstraintDefUnique*>(&source);
  if (def == nullptr) return;
  TableSchemaName = def->TableSchemaName;
  TableName = def->TableName;
  IndexName = def->IndexName;
  TableSchemaObjectID = def->TableSchemaObjectID;
  TableObjectID = def->TableObjectID;
  IndexObjectID = def->IndexObjectID;
  Columns = def->Columns;
}

void TZORConstraintDefUnique::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  WriteStreamInt32(stream, TableSchemaObjectID, 30313);
  WriteStreamInt32(stream, TableObjectID, 30314);
  WriteStreamInt32(stream, IndexObjectID, 30318);
  WriteInt32CountedName(stream, TableSchemaName, 30315, 30316);
  WriteInt32CountedName(stream, TableName, 30317, 30318);
  WriteInt32CountedName(stream, IndexName, 30323, 30324);
  WriteStreamInt32(stream, static_cast<int32_t>(Columns.size()), 30319);
  for (const TZORConstraintColumn& column : Columns) {
    WriteStreamInt32(stream, column.ColumnObjectID, 30320);
    WriteInt32CountedName(stream, column.ColumnName, 30321, 30322);
  }
}

void TZORConstraintDefUnique::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  TableSchemaObjectID = ReadStreamInt32(stream, 30303);
  TableObjectID = ReadStreamInt32(stream, 30304);
  IndexObjectID = ReadStreamInt32(stream, 30317);
  TableSchemaName = ReadInt32CountedName(stream, 30305, 30306);
  TableName = ReadInt32CountedName(stream, 30307, 30308);
  IndexName = ReadInt32CountedName(stream, 30321, 30322);
  const int32_t count = ReadStreamInt32(stream, 30309);
  CheckStreamItemCount(stream, count, kMinUniqueColumnStreamSize, 30309);
  Columns.clear();
  Columns.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TZORConstraintColumn column;
    column.ColumnObjectID = ReadStreamInt32(stream, 30310);
    column.ColumnName = ReadInt32CountedName(stream, 30311, 30312);
    Columns.push_back(std::move(column));
  }
}

void TZORConstraintDefs::SaveToStream(TZORStream& stream) const {
  WriteStreamInt32(stream, Count(), 10158);
  for (const auto& item : Items()) {
    const auto& def = static_cast<const TZORConstraintDef&>(*item);
    WriteStreamUInt8(stream, def.ConstraintType(), 10219);
    def.SaveToStream(stream);
  }
}

void TZORConstraintDefs::LoadFromStream(TZORStream& stream) {
  Clear();
  const int32_t count = ReadStreamInt32(stream, 10159);
  CheckStreamItemCount(stream, count, MinStreamItemSize(), 10159);
  SetLoadedItemCount(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t type = ReadStreamUInt8(stream, 10220);
    std::unique_ptr<TZORConstraintDef> def = NewConstraint(static_cast<TZORConstraintType>(type));
    if (def == nullptr) throw EZORException(30316, "Unknown Constraint Type: '%d'", {static_cast<int>(type)});
    def->LoadFromStream(stream);
    AddDef(std::move(def));
  }
}

void TZORConstraintDefs::Assign(const TZORMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const auto* item = dynamic_cast<const TZORConstraintDef*>(source.GetDef(i));
    std::unique_ptr<TZORConstraintDef> def = item == nullptr ? nullptr : NewConstraint(item->ConstraintType());
    if (def == nullptr) throw EZORException(30035, "Not implemented yet");
    def->Assign(*item);
    AddDef(std::move(def));
  }
}

int64_t TZORConstraintDefs::MinStreamItemSize() const {
  // Type byte, definition part with an empty name, three ids and three
  // byte-counted empty names (NOT NULL, the smallest form).
  return 1 + 5 + 3 * 4 + 3 * 2;
}

}  // namespace zor
