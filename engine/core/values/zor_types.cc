// The type table and its look-ups. Everything here is a linear scan of 62
// constant rows, in order, so the first-match rule holds by construction.
#include "engine/core/values/zor_types.h"

#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

using zetdb::TFieldType;

// Names must be upper case, because SqlNameToAdvancedFieldType upper-cases only its input.
// Repeated rows let more framework types map in: ftBCD reads as aftDouble through the second FLOAT
// row, yet aftDouble maps out to ftFloat from the first. Some trips therefore lose detail:
// aftShortint goes out as ftSmallint and comes back as aftSmallint. The array length must match
// the row count, as a row left out would be zero-filled and match aftUnknown with an empty name.
const std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, zetdb::ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, zetdb::ftFixedChar},
    {"STRING", aftString, bftVarchar, zetdb::ftString},
    {"VARCHAR", aftString, bftVarchar, zetdb::ftString},
    {"VARCHAR2", aftString, bftVarchar, zetdb::ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, zetdb::ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, zetdb::ftWideString},
    {"WIDESTRING", aftWideString, bftWideVarchar, zetdb::ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, zetdb::ftWideString},
    {"SMALLINT", aftSmallint, bftSignedInt16, zetdb::ftSmallint},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, zetdb::ftSmallint},
    {"SHORTINT", aftShortint, bftSignedInt8, zetdb::ftSmallint},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, zetdb::ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, zetdb::ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, zetdb::ftInteger},
    {"LARGEINT", aftLargeint, bftSignedInt64, zetdb::ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, zetdb::ftLargeint},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, zetdb::ftLargeint},
    {"WORD", aftWord, bftUnsignedInt16, zetdb::ftWord},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, zetdb::ftWord},
    {"BYTE", aftByte, bftUnsignedInt8, zetdb::ftWord},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, zetdb::ftWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, zetdb::ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, zetdb::ftLargeint},
    {"AUTOINC", aftAutoInc, bftSignedInt32, zetdb::ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, zetdb::ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, zetdb::ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, zetdb::ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, zetdb::ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, zetdb::ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, zetdb::ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, zetdb::ftAutoInc},
    {"FLOAT", aftDouble, bftDouble, zetdb::ftFloat},
    {"FLOAT", aftDouble, bftDouble, zetdb::ftBCD},
    {"SINGLE", aftSingle, bftSingle, zetdb::ftFloat},
    {"DOUBLE", aftDouble, bftDouble, zetdb::ftFloat},
    {"EXTENDED", aftExtended, bftExtended, zetdb::ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, zetdb::ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, zetdb::ftBoolean},
    {"BOOL", aftBoolean, bftLogical, zetdb::ftBoolean},
    {"BIT", aftBoolean, bftLogical, zetdb::ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, zetdb::ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, zetdb::ftCurrency},
    {"DATE", aftDate, bftDate, zetdb::ftDate},
    {"TIME", aftTime, bftTime, zetdb::ftTime},
    {"DATETIME", aftDateTime, bftDateTime, zetdb::ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, zetdb::ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, zetdb::ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, zetdb::ftVarBytes},
    {"BLOB", aftBlob, bftBlob, zetdb::ftBlob},
    {"BLOB", aftBlob, bftBlob, zetdb::ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, zetdb::ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, zetdb::ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, zetdb::ftOraBlob},
    {"BLOB", aftBlob, bftBlob, zetdb::ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, zetdb::ftGraphic},
    {"MEMO", aftMemo, bftClob, zetdb::ftMemo},
    {"CLOB", aftMemo, bftClob, zetdb::ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, zetdb::ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, zetdb::ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, zetdb::ftWideMemo},
    {"GUID", aftGuid, bftChar, zetdb::ftGuid},
}};

namespace {

constexpr std::string_view kUnknownSqlName = "Unknown";

// Gives a pointer into the constant table, so nothing is freed, or null when no row matches; each
// caller handles the null itself.
template <class Match>
const TSQLFieldType* FirstRow(Match match) {
  for (const TSQLFieldType& row : SQLFieldTypes) {
    if (match(row)) return &row;
  }
  return nullptr;
}

}  // namespace

// Rows that share a declared type agree on its storage type, so the row order does not affect this
// look-up. aftGuid gives bftChar.
TZORBaseFieldType AdvancedToBaseFieldType(TZORAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  return row ? row->BaseFieldType : bftUnknown;
}

// Loses the finer declared type: bftClob gives aftMemo even if the column was aftFormattedMemo,
// bftDateTime gives aftDateTime and never aftTimeStamp, and bftChar never gives aftGuid. bftBFile
// has no row and gives aftUnknown.
TZORAdvancedFieldType BaseToAdvancedFieldType(TZORBaseFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == type; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

TFieldType AdvancedFieldTypeToDataType(TZORAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  return row ? row->FieldType : zetdb::ftUnknown;
}

// The returned view points at string literals, so callers may keep it. Synonyms collapse to the
// first name: aftBoolean gives LOGICAL and aftString gives STRING.
std::string_view AdvancedFieldTypeToSqlName(TZORAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  return row ? row->SqlName : kUnknownSqlName;
}

// The name is that of the first row with this storage type, so bftClob reads MEMO and bftDouble
// reads FLOAT. GetDataTypeSize puts this name in its error, where bftBFile shows as Unknown.
std::string_view BaseFieldTypeToSqlName(TZORBaseFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == type; });
  return row ? row->SqlName : kUnknownSqlName;
}

// Unlike the other look-ups this one raises on a miss instead of returning a default. Where
// framework types are shared the first row wins: ftLargeint gives aftLargeint, although
// aftCardinal and aftAutoIncLargeint also map to it.
TZORAdvancedFieldType DataTypeToAdvancedFieldType(TFieldType type) {
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.FieldType == type; });
  if (row == nullptr) {
    throw EZORException(err::kTypesUnknownDataType, {std::to_string(static_cast<int>(type))});
  }
  return row->AdvancedFieldType;
}

TZORAdvancedFieldType SqlNameToAdvancedFieldType(std::string_view name) {
  std::string upper(name);
  // Only a to z are changed, so the result does not depend on the locale and other bytes stay as
  // they are. Nothing is trimmed: varchar2 is found as VARCHAR2, but a name with a leading space
  // is not.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.SqlName == upper; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

// The predicates classify by value ranges of the enumerations, so a byte
// that is no known type is simply none of them.

bool IsStringBaseFieldType(TZORBaseFieldType type) { return type >= bftChar && type <= bftWideVarchar; }

// The ANSI and wide types alternate in the enumeration (1, 2, 3, 4), so no range can pick out the
// wide ones.
bool IsWideStringBaseFieldType(TZORBaseFieldType type) {
  return type == bftWideChar || type == bftWideVarchar;
}

// The range runs from 5 to 14, integers and floats together. bftCurrency is 22, beyond the
// date-time, BLOB and logical types, and must be named separately.
bool IsNumericBaseFieldType(TZORBaseFieldType type) {
  return (type >= bftSignedInt8 && type <= bftExtended) || type == bftCurrency;
}

// Covers 5 to 11; the range would break if a float or other type were numbered between the
// integers.
bool IsIntegerBaseFieldType(TZORBaseFieldType type) { return type >= bftSignedInt8 && type <= bftUnsignedInt32; }

bool IsDateTimeBaseFieldType(TZORBaseFieldType type) { return type >= bftDate && type <= bftDateTime; }

bool IsBlobBaseFieldType(TZORBaseFieldType type) { return type >= bftBlob && type <= bftWideClob; }

bool IsStringAdvancedFieldType(TZORAdvancedFieldType type) {
  // aftGuid is 36, far from the text types at 1 to 4, but is stored as bftChar and so counts as
  // text.
  return (type >= aftChar && type <= aftWideString) || type == aftGuid;
}

bool IsWideStringAdvancedFieldType(TZORAdvancedFieldType type) {
  return type == aftWideChar || type == aftWideString;
}

bool IsBytesAdvancedFieldType(TZORAdvancedFieldType type) {
  return type == aftBytes || type == aftVarBytes;
}

bool IsAutoincAdvancedFieldType(TZORAdvancedFieldType type) {
  // Covers 12 to 19. aftAutoIncLargeint belongs here even though its framework type is ftLargeint,
  // not ftAutoInc.
  return type >= aftAutoInc && type <= aftAutoIncCardinal;
}

// Covers 31 to 35, so aftGraphic is included and aftGuid, the next value, is not.
bool IsBlobAdvancedFieldType(TZORAdvancedFieldType type) { return type >= aftBlob && type <= aftWideMemo; }

// Going through the storage type makes the auto-increment types numeric without listing them.
// aftUnknown gives bftUnknown and so false, and aftBoolean is not numeric.
bool IsNumericAdvancedFieldType(TZORAdvancedFieldType type) {
  return IsNumericBaseFieldType(AdvancedToBaseFieldType(type));
}

bool IsDateTimeAdvancedFieldType(TZORAdvancedFieldType type) {
  return IsDateTimeBaseFieldType(AdvancedToBaseFieldType(type));
}

bool IsSizedAdvancedFieldType(TZORAdvancedFieldType type) {
  // aftGuid passes the text test but carries no declared size, so it is taken out again.
  return (IsStringAdvancedFieldType(type) || IsBytesAdvancedFieldType(type)) && type != aftGuid;
}

bool IsComparableAdvancedFieldType(TZORAdvancedFieldType type) {
  // The first range ends at 28 and the second covers the text BLOBs at 33 to 35. That leaves out
  // aftUnknown, the two byte string types, aftBlob, aftGraphic and aftGuid.
  return (type >= aftChar && type <= aftTimeStamp) || (type >= aftMemo && type <= aftWideMemo);
}

}  // namespace zor
