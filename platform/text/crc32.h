// CRC-32 over the reflected IEEE polynomial 0xEDB88320, in its two forms:
//   Crc32        as zlib, PNG and ZIP compute it (register starts at
//                0xFFFFFFFF, result inverted): "123456789" gives 0xCBF43926.
//                The client data set's file checksum.
//   Crc32Update  the bare register update, neither preset nor inverted: the
//                form whose results the engine stores ("abc" from 0 gives
//                0xCA6598D0, any run of zero bytes from 0 gives 0).
// Crc32(d, c) == ~Crc32Update(~c, d). Both continue over concatenated data
// by passing the previous result back in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zet {

// Continues a common CRC over more bytes; start with crc = 0.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The register after `length` more bytes, from `reg`.
uint32_t Crc32Update(uint32_t reg, const void* data, size_t length);

}  // namespace zet
