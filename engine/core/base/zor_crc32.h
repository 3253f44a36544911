// The engine's CRC-32: protects BLOB blocks, the data of enciphered pages and
// the password block of the database header.
//
// It is the IEEE 802.3 polynomial in reflected form (0xEDB88320), but the
// register starts at the seed the caller gives (every caller passes 0) and
// the result is not inverted. It therefore differs from the common CRC-32 of
// the same bytes: "abc" gives 0xCA6598D0, and any run of zero bytes gives 0.
// The relation to the common one is
//   CalculateCRC32(0, d) == crc32_common(d, start 0xFFFFFFFF) ^ 0xFFFFFFFF,
// and feeding one result back as the seed continues the checksum over
// concatenated data. Stored checksums depend on this exact form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

// The checksum of `length` bytes continued from `seed`; `seed` for length 0.
uint32_t CalculateCRC32(uint32_t seed, const void* buffer, size_t length);

}  // namespace zor
