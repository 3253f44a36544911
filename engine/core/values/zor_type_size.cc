/*
 * Works out how many bytes a value occupies and uses that to copy a single value into a fresh
 * block. Text is measured by its terminator, and the remaining types by the fixed size table with
 * a declared size of 0.
 */
#include "engine/core/values/zor_type_size.h"

#include <cstring>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

int64_t GetDataTypeSize(TZORBaseFieldType type, int32_t size) {
  // Widened before the arithmetic: 2147483647 wide characters need 4294967296 bytes, which 32 bits
  // cannot hold.
  const int64_t n = size;
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      return n + 1;
    case bftWideChar:
    case bftWideVarchar:
      return (n + 1) * 2;
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftCurrency:
      return 8;
    case bftExtended:
    case bftBlob:
    case bftClob:
    case bftWideClob:
      return 10;
    case bftUnknown:
    case bftBFile:
      break;
  }
  // Reached by the two types without a size and by any byte outside the enumeration, since the
  // switch has no default.
  throw EZORException(err::kTypeSizeUnknownDataType, {BaseFieldTypeToSqlName(type)});
}

void CopyValueToNewMemory(TZORBaseFieldType type, const void* value, void*& block, int64_t& count,
                          TZORMemoryManager& manager) {
  // Both outputs are cleared first, so the early returns and a throwing allocation leave no stale
  // pointer or count behind.
  block = nullptr;
  count = 0;
  if (value == nullptr) return;
  int64_t n = 0;
  switch (type) {
    case bftChar:
    case bftVarchar:
      n = static_cast<int64_t>(std::strlen(static_cast<const char*>(value))) + 1;
      break;
    case bftWideChar:
    case bftWideVarchar:
      n = (static_cast<int64_t>(std::char_traits<char16_t>::length(static_cast<const char16_t*>(value))) + 1) * 2;
      break;
    default:
      try {
        n = GetDataTypeSize(type, 0);
      } catch (const EZORException&) {
        return;  // a type without a size has no value to copy
      }
      break;
  }
  block = manager.GetMem(n);
  std::memcpy(block, value, static_cast<size_t>(n));
  count = n;
}

}  // namespace zor
