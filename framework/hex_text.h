// Bytes as hexadecimal text and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zetfw {

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view bytes);
// Converts pairs of hexadecimal digits (after an optional "0x"/"0X") into
// `buffer`, stopping at the first pair that is not hexadecimal or when the
// buffer is full, and writes a 0 byte after them (the buffer must have room
// for it). Returns the number of bytes converted.
size_t HexToBytes(std::string_view hex, std::span<uint8_t> buffer);
// The same into a new string.
std::string HexToBytes(std::string_view hex);

}  // namespace zetfw
