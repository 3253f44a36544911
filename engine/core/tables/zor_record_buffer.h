// Record buffers: the null bitmap that starts every record, and an owning
// handle for engine memory blocks.
//
// A record (memory or disk form) begins with one bit per column, least
// significant bit first: column n is bit n mod 8 of byte n div 8, set when
// the column is NULL. The column values follow at the offsets their
// definitions give (zor_field_def.h).
//
// TZORBuffer owns a block of the engine's memory manager and returns it
// there when it goes out of scope; shared code uses it for scratch records
// and key buffers, so a raised error never leaks one.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/base/zor_memory.h"

namespace zor {

inline bool IsNullField(const uint8_t* record, int32_t field_no) {
  return (record[field_no >> 3] >> (field_no & 7)) & 1;
}

inline void SetNullField(uint8_t* record, int32_t field_no, bool is_null) {
  const uint8_t mask = static_cast<uint8_t>(1u << (field_no & 7));
  if (is_null)
    record[field_no >> 3] |= mask;
  else
    record[field_no >> 3] &= static_cast<uint8_t>(~mask);
}

struct TZORMemoryDeleter {
  void operator()(uint8_t* block) const noexcept {
    try {
      MemoryManager().FreeMem(block);
    } catch (...) {
      // A damaged block is reported where it was damaged; a destructor
      // must not raise.
    }
  }
};

using TZORBuffer = std::unique_ptr<uint8_t, TZORMemoryDeleter>;

// A zero-filled block of `size` bytes (at least 1).
inline TZORBuffer AllocBuffer(int64_t size) {
  return TZORBuffer(static_cast<uint8_t*>(MemoryManager().AllocMem(size > 0 ? size : 1)));
}

}  // namespace zor
