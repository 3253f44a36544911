// CRC-32 as zlib, PNG and ZIP compute it (reflected polynomial 0xEDB88320,
// initial value and final xor 0xFFFFFFFF): the check of "123456789" is
// 0xCBF43926.
#pragma once

#include <cstdint>
#include <string_view>

namespace zetdb {

// Continues a CRC over more bytes; start with crc = 0.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace zetdb
