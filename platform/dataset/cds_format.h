// The client data set's file form: the columns and rows of a TMemoryTable.
//
// All integers are little-endian.
//
//   offset  size  content
//   0       4     magic 96 19 E0 BD
//   4       2     format version, 1 (so the file starts 96 19 E0 BD 01 00,
//                 the signature by which files are recognised)
//   6       2     header size, 24
//   8       4     column count (at least 1)
//   12      4     row count
//   16      8     body size in bytes
//   24      body  the columns, then the rows
//   24+body 4     CRC-32 (crc32.h) of everything before it
//
// Column: field type (1 byte, the TFieldType ordinal), flags (1 byte; bit 0
// required, other bits zero), size (4), precision (4), name length (2),
// name (1252 bytes).
//
// Row: for each column a presence byte (0 null, 1 value) and, when present,
// the value:
//   ftString, ftFixedChar, ftGuid       4-byte length + bytes (<= size)
//   ftWideString, ftFixedWideChar       4-byte unit count + UTF-16 units
//   ftSmallint, ftWord, ftBoolean       2 bytes
//   ftInteger, ftAutoInc                4 bytes
//   ftDate / ftTime                     4 bytes: day number / milliseconds
//   ftLargeint, ftBCD                   8 bytes (ftBCD: value x 10000)
//   ftFloat, ftCurrency                 8 bytes, IEEE double bits
//   ftDateTime                          8 bytes, IEEE double: milliseconds
//                                       of the TTimeStamp form
//   ftTimeStamp                         16 bytes: TSQLTimeStamp
//   ftBytes                             size bytes
//   ftVarBytes                          2-byte length + bytes (<= size)
//   BLOB kinds                          8-byte length + bytes
//
// Reading checks everything: the signature, the version, every length
// against the remaining bytes, the CRC, each column definition and each
// value (lengths within the column size, dates and times inside the
// calendar, floating values finite). Any flaw raises EDatabaseError naming
// the file. Counts are checked against the bytes that remain before
// anything is allocated, and a loaded table is capped (rows of at most
// 1 MiB, 2 GiB in all).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zetdb {

class TMemoryTable;

inline constexpr uint8_t kClientDataSetMagic[4] = {0x96, 0x19, 0xE0, 0xBD};
inline constexpr uint16_t kClientDataSetVersion = 1;

std::string EncodeClientDataSet(const TMemoryTable& table);

// `name` names the source in error messages (a file name).
std::shared_ptr<TMemoryTable> DecodeClientDataSet(std::string_view bytes, std::string_view name);

}  // namespace zetdb
