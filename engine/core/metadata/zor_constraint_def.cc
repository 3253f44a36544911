// Constraints. The NOT NULL and CHECK forms differ only in their codes and
// CHECK's two bounds, so one routine per direction writes and reads the
// column part with a table of codes.
#include "engine/core/metadata/zor_constraint_def.h"

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_stream_fields.h"

namespace zor {
namespace {

// Copies constraint definitions and moves them to and from a stream, singly and as a list. A saved
// list holds its count and, before each constraint, a type byte; on loading, that byte picks the
// class through NewConstraint and the new object reads its own body. Each body starts with the
// base definition part, and its fields carry no tags, so save and load must keep the same order.
// PRIMARY KEY runs the UNIQUE routines unchanged, and only the type byte tells the two apart in a
// stream. Copying a list creates its items through NewConstraint too.
constexpr size_t kMaxNameLength = 255;

// A 300-byte name keeps its first 255 bytes, the most a one-byte count can express. substr clamps
// the length to what is there, so a shorter or empty name passes whole.
zet::AnsiString Cut(std::string_view name) { return zet::AnsiString(name.substr(0, kMaxNameLength)); }

// Column object id, an int32 count and a name's length byte.
constexpr int64_t kMinUniqueColumnStreamSize = 4 + 4 + 1;

// Gives a fresh, empty object of the class for `type`, owned by the caller. Null means that no
// class exists, as for ctFK; each caller turns it into its own error, so a new constraint kind
// needs a case here before it can be loaded or copied.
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
  // Returning early on self-assignment spares the base copy and the string copies below.
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  // The cast comes after the base copy, so a source of another kind still passes on its common
  // definition part. NOT NULL and CHECK both pass this cast, so either can take the column part of
  // the other; the target keeps its own constraint type.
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
  // Cutting here keeps the names within what SaveColumnPart can write with a one-byte count. The
  // fields are public, so a name stored directly bypasses this limit.
  ColumnName = Cut(column_name);
  TableName = Cut(table_name);
  SchemaName = Cut(schema_name);
}

// Writes the part that follows the definition: three ids, then three names. The order is the
// stream format and LoadColumnPart mirrors it; swapping two lines in one routine alone would
// silently exchange fields, since ids look alike in the stream.
void TZORColumnConstraintDef::SaveColumnPart(TZORStream& stream, const FieldCodes& codes) const {
  WriteStreamInt32(stream, TableSchemaObjectID, codes.ids[0]);
  WriteStreamInt32(stream, TableObjectID, codes.ids[1]);
  WriteStreamInt32(stream, ColumnObjectID, codes.ids[2]);
  // In each pair of name codes, index 0 belongs to the count and index 1 to the bytes, so a
  // failure can be traced to the exact field.
  WriteByteCountedName(stream, TableSchemaName, codes.names[0][0], codes.names[0][1]);
  WriteByteCountedName(stream, TableName, codes.names[1][0], codes.names[1][1]);
  WriteByteCountedName(stream, ColumnName, codes.names[2][0], codes.names[2][1]);
}

// Fields are stored as they are read, so a read that raises halfway leaves the earlier fields
// already replaced.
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
  SaveColumnPart(stream,
                 {{err::kNotNullConstraintSaveTableSchemaObjectID, err::kNotNullConstraintSaveTableObjectID,
                   err::kNotNullConstraintSaveColumnObjectID},
                  {{err::kNotNullConstraintSaveTableSchemaNameCount, err::kNotNullConstraintSaveTableSchemaNameBytes},
                   {err::kNotNullConstraintSaveTableNameCount, err::kNotNullConstraintSaveTableNameBytes},
                   {err::kNotNullConstraintSaveColumnNameCount, err::kNotNullConstraintSaveColumnNameBytes}}});
}

void TZORConstraintDefNotNull::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  // The braces fill FieldCodes by position: ids in the order schema, table, column, then the name
  // pairs in the same order. A code put in the wrong place still compiles but reports the wrong
  // field.
  LoadColumnPart(stream,
                 {{err::kNotNullConstraintLoadTableSchemaObjectID, err::kNotNullConstraintLoadTableObjectID,
                   err::kNotNullConstraintLoadColumnObjectID},
                  {{err::kNotNullConstraintLoadTableSchemaNameCount, err::kNotNullConstraintLoadTableSchemaNameBytes},
                   {err::kNotNullConstraintLoadTableNameCount, err::kNotNullConstraintLoadTableNameBytes},
                   {err::kNotNullConstraintLoadColumnNameCount, err::kNotNullConstraintLoadColumnNameBytes}}});
}

void TZORConstraintDefCheck::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  // The middle class copies both the definition and the column part, so a NOT NULL source still
  // fills those before the cast below turns it away and the bounds stay as they were.
  TZORColumnConstraintDef::Assign(source);
  const auto* def = dynamic_cast<const TZORConstraintDefCheck*>(&source);
  if (def == nullptr) return;
  MinValue.Assign(def->MinValue, true);
  MaxValue.Assign(def->MaxValue, true);
}

void TZORConstraintDefCheck::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  SaveColumnPart(stream,
                 {{err::kCheckConstraintSaveTableSchemaObjectID, err::kCheckConstraintSaveTableObjectID,
                   err::kCheckConstraintSaveColumnObjectID},
                  {{err::kCheckConstraintSaveTableSchemaNameCount, err::kCheckConstraintSaveTableSchemaNameBytes},
                   {err::kCheckConstraintSaveTableNameCount, err::kCheckConstraintSaveTableNameBytes},
                   {err::kCheckConstraintSaveColumnNameCount, err::kCheckConstraintSaveColumnNameBytes}}});
  // The bounds come last, minimum first. Everything before them matches the NOT NULL body, which
  // is why both kinds can share SaveColumnPart.
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

void TZORConstraintDefCheck::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  LoadColumnPart(stream,
                 {{err::kCheckConstraintLoadTableSchemaObjectID, err::kCheckConstraintLoadTableObjectID,
                   err::kCheckConstraintLoadColumnObjectID},
                  {{err::kCheckConstraintLoadTableSchemaNameCount, err::kCheckConstraintLoadTableSchemaNameBytes},
                   {err::kCheckConstraintLoadTableNameCount, err::kCheckConstraintLoadTableNameBytes},
                   {err::kCheckConstraintLoadColumnNameCount, err::kCheckConstraintLoadColumnNameBytes}}});
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TZORConstraintDefUnique::Assign(const TZORMetaObjectDef& source) {
  if (&source == this) return;
  TZORMetaObjectDef::Assign(source);
  // A PRIMARY KEY source passes this cast, as its class derives from this one, so a key's table,
  // index and columns can be copied into a UNIQUE constraint and the other way round.
  const auto* def = dynamic_cast<const TZORConstraintDefUnique*>(&source);
  if (def == nullptr) return;
  TableSchemaName = def->TableSchemaName;
  TableName = def->TableName;
  IndexName = def->IndexName;
  TableSchemaObjectID = def->TableSchemaObjectID;
  TableObjectID = def->TableObjectID;
  IndexObjectID = def->IndexObjectID;
  // Replaces the whole column list, so columns the target had before do not remain.
  Columns = def->Columns;
}

void TZORConstraintDefUnique::SaveToStream(TZORStream& stream) const {
  TZORMetaObjectDef::SaveToStream(stream);
  WriteStreamInt32(stream, TableSchemaObjectID, err::kUniqueConstraintSaveTableSchemaObjectID);
  WriteStreamInt32(stream, TableObjectID, err::kUniqueConstraintSaveTableObjectID);
  WriteStreamInt32(stream, IndexObjectID, err::kUniqueConstraintSaveIndexObjectID);
  WriteInt32CountedName(stream, TableSchemaName, err::kUniqueConstraintSaveTableSchemaNameCount,
                        err::kUniqueConstraintSaveTableSchemaNameBytes);
  WriteInt32CountedName(stream, TableName, err::kUniqueConstraintSaveTableNameCount,
                        err::kUniqueConstraintSaveTableNameBytes);
  WriteInt32CountedName(stream, IndexName, err::kUniqueConstraintSaveIndexNameCount,
                        err::kUniqueConstraintSaveIndexNameBytes);
  // The count must precede the columns, because the loader has no end mark and reads exactly this
  // many entries.
  WriteStreamInt32(stream, static_cast<int32_t>(Columns.size()), err::kUniqueConstraintSaveColumnCount);
  // Vector order is stored and comes back unchanged on loading.
  for (const TZORConstraintColumn& column : Columns) {
    WriteStreamInt32(stream, column.ColumnObjectID, err::kUniqueConstraintSaveColumnObjectID);
    WriteInt32CountedName(stream, column.ColumnName, err::kUniqueConstraintSaveColumnNameCount,
                          err::kUniqueConstraintSaveColumnNameBytes);
  }
}

void TZORConstraintDefUnique::LoadFromStream(TZORStream& stream) {
  TZORMetaObjectDef::LoadFromStream(stream);
  TableSchemaObjectID = ReadStreamInt32(stream, err::kUniqueConstraintLoadTableSchemaObjectID);
  TableObjectID = ReadStreamInt32(stream, err::kUniqueConstraintLoadTableObjectID);
  IndexObjectID = ReadStreamInt32(stream, err::kUniqueConstraintLoadIndexObjectID);
  TableSchemaName = ReadInt32CountedName(stream, err::kUniqueConstraintLoadTableSchemaNameCount,
                                         err::kUniqueConstraintLoadTableSchemaNameBytes);
  TableName =
      ReadInt32CountedName(stream, err::kUniqueConstraintLoadTableNameCount, err::kUniqueConstraintLoadTableNameBytes);
  IndexName =
      ReadInt32CountedName(stream, err::kUniqueConstraintLoadIndexNameCount, err::kUniqueConstraintLoadIndexNameBytes);
  const int32_t count = ReadStreamInt32(stream, err::kUniqueConstraintLoadColumnCount);
  // The count comes from the stream and is checked before it sizes any memory. With the 9-byte
  // minimum, 1000 columns need at least 9000 bytes.
  CheckStreamItemCount(stream, count, kMinUniqueColumnStreamSize, err::kUniqueConstraintLoadColumnCount);
  // The object may already hold columns, and push_back below would add the loaded ones after them.
  Columns.clear();
  // The cast relies on the check above: a negative count would turn into a huge size_t.
  Columns.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TZORConstraintColumn column;
    column.ColumnObjectID = ReadStreamInt32(stream, err::kUniqueConstraintLoadColumnObjectID);
    column.ColumnName = ReadInt32CountedName(stream, err::kUniqueConstraintLoadColumnNameCount,
                                             err::kUniqueConstraintLoadColumnNameBytes);
    Columns.push_back(std::move(column));
  }
}

void TZORConstraintDefs::SaveToStream(TZORStream& stream) const {
  WriteStreamInt32(stream, Count(), err::kDefListSaveCount);
  for (const auto& item : Items()) {
    const auto& def = static_cast<const TZORConstraintDef&>(*item);
    // The type byte is written here and not by the constraint's own SaveToStream, so a body read
    // on its own does not reveal its kind.
    WriteStreamUInt8(stream, def.ConstraintType(), err::kConstraintDefsSaveType);
    def.SaveToStream(stream);
  }
}

void TZORConstraintDefs::LoadFromStream(TZORStream& stream) {
  // The old constraints are gone before the first read, so a failed load does not bring them back.
  Clear();
  const int32_t count = ReadStreamInt32(stream, err::kDefListLoadCount);
  CheckStreamItemCount(stream, count, MinStreamItemSize(), err::kDefListLoadCount);
  SetLoadedItemCount(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t type = ReadStreamUInt8(stream, err::kConstraintDefsLoadType);
    // The enum has uint8_t as its fixed underlying type, so any byte value can be cast without
    // undefined behaviour; a value such as 7 reaches the default case and comes back as null.
    std::unique_ptr<TZORConstraintDef> def = NewConstraint(static_cast<TZORConstraintType>(type));
    if (def == nullptr) throw EZORException(err::kConstraintDefsUnknownType, {static_cast<int>(type)});
    // The body is read before the list takes the object. If the read raises, the unique_ptr frees
    // the half-filled constraint, and the ones added earlier stay in the list.
    def->LoadFromStream(stream);
    AddDef(std::move(def));
  }
}

void TZORConstraintDefs::Assign(const TZORMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    // The source is typed only as a general definition list, so each item is tested; one that is
    // not a constraint gives null here and ends in the exception below.
    const auto* item = dynamic_cast<const TZORConstraintDef*>(source.GetDef(i));
    std::unique_ptr<TZORConstraintDef> def = item == nullptr ? nullptr : NewConstraint(item->ConstraintType());
    if (def == nullptr) throw EZORException(err::kConstraintDefsNotImplemented);
    // The virtual Assign runs on an object of the kind the source reports, so CHECK bounds and
    // UNIQUE columns are copied along with the common part.
    def->Assign(*item);
    AddDef(std::move(def));
  }
}

// The sum is 24 bytes, so a stored count of 10 calls for at least 240. It must not exceed the
// smallest real form, or valid lists would be refused; a shorter constraint kind would have to
// lower it.
int64_t TZORConstraintDefs::MinStreamItemSize() const {
  // Type byte, definition part with an empty name, three ids and three
  // byte-counted empty names (NOT NULL, the smallest form).
  return 1 + 5 + 3 * 4 + 3 * 2;
}

}  // namespace zor
