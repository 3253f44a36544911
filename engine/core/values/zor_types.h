// The engine's field types and the type table that ties them together.
//
// Every column is described twice: by its declared type
// (TZORAdvancedFieldType, what the user asked for, such as an
// auto-increment small integer or a graphic) and by its storage type
// (TZORBaseFieldType, how the value sits in a record buffer and on disk).
// One constant table of 62 rows maps each declared type to its storage type,
// to the data-set framework's TFieldType and to the SQL type names the
// dialect accepts.
//
// Every look-up scans the table from the first row and takes the first row
// whose key matches. Several rows share a key, so the row order is part of
// the behaviour: bftSignedInt32 maps back to aftInteger (not aftAutoInc),
// aftDouble to "FLOAT" (not "DOUBLE"), ftWideString to aftWideChar, and so
// on. Do not reorder the rows.
//
// The numeric values of both enumerations are stored in table metadata:
// they never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/types/field_type.h"

namespace zor {

// How a value is held in a record buffer and on disk.
enum TZORBaseFieldType : uint8_t {
  bftUnknown,        // 0  no type
  bftChar,           // 1  fixed-length ANSI text
  bftWideChar,       // 2  fixed-length UTF-16 text
  bftVarchar,        // 3  variable-length ANSI text
  bftWideVarchar,    // 4  variable-length UTF-16 text
  bftSignedInt8,     // 5
  bftSignedInt16,    // 6
  bftSignedInt32,    // 7
  bftSignedInt64,    // 8
  bftUnsignedInt8,   // 9
  bftUnsignedInt16,  // 10
  bftUnsignedInt32,  // 11
  bftSingle,         // 12 4-byte IEEE float
  bftDouble,         // 13 8-byte IEEE float
  bftExtended,       // 14 10-byte x87 extended float
  bftDate,           // 15 int32 day number
  bftTime,           // 16 int32 milliseconds since midnight
  bftDateTime,       // 17 a TZORDateTime
  bftBlob,           // 18 binary large object
  bftClob,           // 19 ANSI text large object
  bftWideClob,       // 20 UTF-16 text large object
  bftLogical,        // 21 boolean as a 16-bit word
  bftCurrency,       // 22 money as an 8-byte double
  bftBytes,          // 23 fixed-length byte string
  bftVarBytes,       // 24 variable-length byte string
  bftBFile,          // 25 external file reference (declared, never stored)
};

inline constexpr int kBaseFieldTypeCount = bftBFile + 1;

// The type a column was declared with.
enum TZORAdvancedFieldType : uint8_t {
  aftUnknown,           // 0
  aftChar,              // 1
  aftString,            // 2
  aftWideChar,          // 3
  aftWideString,        // 4
  aftShortint,          // 5
  aftSmallint,          // 6
  aftInteger,           // 7
  aftLargeint,          // 8
  aftByte,              // 9
  aftWord,              // 10
  aftCardinal,          // 11
  aftAutoInc,           // 12
  aftAutoIncShortint,   // 13
  aftAutoIncSmallint,   // 14
  aftAutoIncInteger,    // 15
  aftAutoIncLargeint,   // 16
  aftAutoIncByte,       // 17
  aftAutoIncWord,       // 18
  aftAutoIncCardinal,   // 19
  aftSingle,            // 20
  aftDouble,            // 21
  aftExtended,          // 22
  aftBoolean,           // 23
  aftCurrency,          // 24
  aftDate,              // 25
  aftTime,              // 26
  aftDateTime,          // 27
  aftTimeStamp,         // 28
  aftBytes,             // 29
  aftVarBytes,          // 30
  aftBlob,              // 31
  aftGraphic,           // 32
  aftMemo,              // 33
  aftFormattedMemo,     // 34
  aftWideMemo,          // 35
  aftGuid,              // 36
};

inline constexpr int kAdvancedFieldTypeCount = aftGuid + 1;

// One row of the type table.
struct TSQLFieldType {
  std::string_view SqlName;
  TZORAdvancedFieldType AdvancedFieldType;
  TZORBaseFieldType BaseFieldType;
  zetdb::TFieldType FieldType;
};

// The type table, in look-up order.
extern const std::array<TSQLFieldType, 62> SQLFieldTypes;

// Look-ups: the first matching row decides; without a match the stated
// default is returned.
TZORBaseFieldType AdvancedToBaseFieldType(TZORAdvancedFieldType type);      // bftUnknown
TZORAdvancedFieldType BaseToAdvancedFieldType(TZORBaseFieldType type);      // aftUnknown
zetdb::TFieldType AdvancedFieldTypeToDataType(TZORAdvancedFieldType type);  // ftUnknown
std::string_view AdvancedFieldTypeToSqlName(TZORAdvancedFieldType type);    // "Unknown"
std::string_view BaseFieldTypeToSqlName(TZORBaseFieldType type);            // "Unknown"
// Raises EZORException 30289 "Unknown DataType: '<ordinal>'" for a
// framework type that no row carries.
TZORAdvancedFieldType DataTypeToAdvancedFieldType(zetdb::TFieldType type);
// A type word as written in SQL: compared upper-cased (ASCII only) with the
// SQL names; aftUnknown when no row has it.
TZORAdvancedFieldType SqlNameToAdvancedFieldType(std::string_view name);

// Predicates on storage types.
bool IsStringBaseFieldType(TZORBaseFieldType type);      // the four text types
bool IsWideStringBaseFieldType(TZORBaseFieldType type);  // bftWideChar, bftWideVarchar
bool IsNumericBaseFieldType(TZORBaseFieldType type);     // integers, floats, bftCurrency
bool IsIntegerBaseFieldType(TZORBaseFieldType type);     // the signed and unsigned integers
bool IsDateTimeBaseFieldType(TZORBaseFieldType type);    // bftDate, bftTime, bftDateTime
bool IsBlobBaseFieldType(TZORBaseFieldType type);        // bftBlob, bftClob, bftWideClob

// Predicates on declared types.
bool IsStringAdvancedFieldType(TZORAdvancedFieldType type);      // text types and aftGuid
bool IsWideStringAdvancedFieldType(TZORAdvancedFieldType type);  // aftWideChar, aftWideString
bool IsBytesAdvancedFieldType(TZORAdvancedFieldType type);       // aftBytes, aftVarBytes
bool IsAutoincAdvancedFieldType(TZORAdvancedFieldType type);     // the eight auto-increment types
bool IsBlobAdvancedFieldType(TZORAdvancedFieldType type);        // aftBlob .. aftWideMemo
bool IsNumericAdvancedFieldType(TZORAdvancedFieldType type);     // by its storage type
bool IsDateTimeAdvancedFieldType(TZORAdvancedFieldType type);    // by its storage type
// Whether a column definition or SQL type declaration carries a size.
bool IsSizedAdvancedFieldType(TZORAdvancedFieldType type);
// Whether values of the type can be compared: the target of a CAST and the
// compared columns of a set operation must be.
bool IsComparableAdvancedFieldType(TZORAdvancedFieldType type);

}  // namespace zor
