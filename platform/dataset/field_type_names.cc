// Field type names, one table per form, indexed by the type's ordinal.
#include "platform/dataset/field_type_names.h"

namespace zetdb {
namespace {

// The position is the ordinal, so entries must keep the order of TFieldType: index 2 is
// ftSmallint. The array bound rejects surplus names at compile time, but a missing one would leave
// a null pointer at the end, so a new type needs an entry in both tables.
constexpr const char* kIdentifiers[kFieldTypeCount] = {
    "ftUnknown",   "ftString",     "ftSmallint",      "ftInteger",   "ftWord",         "ftBoolean",
    "ftFloat",     "ftCurrency",   "ftBCD",           "ftDate",      "ftTime",         "ftDateTime",
    "ftBytes",     "ftVarBytes",   "ftAutoInc",       "ftBlob",      "ftMemo",         "ftGraphic",
    "ftFmtMemo",   "ftParadoxOle", "ftDBaseOle",      "ftTypedBinary", "ftCursor",     "ftFixedChar",
    "ftWideString", "ftLargeint",  "ftADT",           "ftArray",     "ftReference",    "ftDataSet",
    "ftOraBlob",   "ftOraClob",    "ftVariant",       "ftInterface", "ftIDispatch",    "ftGuid",
    "ftTimeStamp", "ftFMTBcd",     "ftFixedWideChar", "ftWideMemo",  "ftOraTimeStamp", "ftOraInterval",
    "ftLongWord",  "ftShortint",   "ftByte",          "ftExtended",  "ftConnection",   "ftParams",
    "ftStream",    "ftTimeStampOffset", "ftObject",   "ftSingle",
};

// Kept as a table because the names are not simply the identifiers without "ft": ftSmallint shows
// as "SmallInt" and ftDBaseOle as "dBaseOle".
constexpr const char* kDisplayNames[kFieldTypeCount] = {
    "Unknown",    "String",     "SmallInt",      "Integer",   "Word",         "Boolean",
    "Float",      "Currency",   "BCD",           "Date",      "Time",         "DateTime",
    "Bytes",      "VarBytes",   "AutoInc",       "Blob",      "Memo",         "Graphic",
    "FmtMemo",    "ParadoxOle", "dBaseOle",      "TypedBinary", "Cursor",     "FixedChar",
    "WideString", "LargeInt",   "ADT",           "Array",     "Reference",    "DataSet",
    "OraBlob",    "OraClob",    "Variant",       "Interface", "IDispatch",    "Guid",
    "TimeStamp",  "FMTBcd",     "FixedWideChar", "WideMemo",  "OraTimeStamp", "OraInterval",
    "LongWord",   "Shortint",   "Byte",          "Extended",  "Connection",   "Params",
    "Stream",     "TimeStampOffset", "Object",   "Single",
};

}  // namespace

// Returns a pointer to a string literal, valid for the whole run and not to be freed.
const char* FieldTypeIdentifier(TFieldType type) {
  return type < kFieldTypeCount ? kIdentifiers[type] : "ft?";
}

// An out-of-range value reads the same as ftUnknown here; FieldTypeIdentifier tells them apart
// with "ft?".
const char* FieldTypeDisplayName(TFieldType type) {
  return type < kFieldTypeCount ? kDisplayNames[type] : "Unknown";
}

}  // namespace zetdb
