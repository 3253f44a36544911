/*
 * Hands seed, buffer and length to the platform's CRC-32 update unchanged.
 */
#include "engine/core/base/zor_crc32.h"

#include "platform/text/crc32.h"

namespace zor {

uint32_t CalculateCRC32(uint32_t seed, const void* buffer, size_t length) {
  return zet::Crc32Update(seed, buffer, length);
}

}  // namespace zor
