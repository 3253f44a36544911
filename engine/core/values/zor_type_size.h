// Byte sizes of the storage types, and copying one value into a new engine
// memory block.
//
// Memory size of a value of each storage type, `size` being the column's
// declared size (characters for text, bytes for byte strings):
//   bftChar, bftVarchar, bftBytes, bftVarBytes    size + 1
//   bftWideChar, bftWideVarchar                   (size + 1) * 2
//   bftSignedInt8, bftUnsignedInt8                1
//   bftSignedInt16, bftUnsignedInt16, bftLogical  2
//   bftSignedInt32, bftUnsignedInt32, bftSingle,
//   bftDate, bftTime                              4
//   bftSignedInt64, bftDouble, bftDateTime,
//   bftCurrency                                   8
//   bftExtended                                   10
//   bftBlob, bftClob, bftWideClob                 10 (6 on disk: the BLOB's
//                                                 page item id; in memory a
//                                                 4-byte cache handle follows)
//   bftUnknown, bftBFile                          no size: EZORException 30050
#pragma once

#include <cstdint>

#include "engine/core/base/zor_memory.h"
#include "engine/core/values/zor_types.h"

namespace zor {

// The memory size of a value (table above). Computed in 64 bits, so no
// declared size overflows it.
int64_t GetDataTypeSize(TZORBaseFieldType type, int32_t size);

// Copies one value into a new block from `manager`; the caller owns the
// block and frees it through the same manager.
//   bftChar, bftVarchar:         `value` is a zero-terminated const char*;
//                                the block holds the characters and the zero
//                                (length + 1 bytes).
//   bftWideChar, bftWideVarchar: `value` is a zero-terminated const
//                                char16_t*; (length + 1) * 2 bytes.
//   any other type:              GetDataTypeSize(type, 0) bytes are copied
//                                from `value` (so byte strings copy 1 byte:
//                                callers copy those themselves).
// A type without a size (bftUnknown, bftBFile) or a null `value` gives no
// block: `block` is null and `count` 0. A failed allocation raises the
// memory manager's error; it is never reported as an empty value.
void CopyValueToNewMemory(TZORBaseFieldType type, const void* value, void*& block, int64_t& count,
                          TZORMemoryManager& manager = MemoryManager());

}  // namespace zor
