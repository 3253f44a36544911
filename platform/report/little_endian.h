// Little-endian words appended to, or stored into, a byte string: the byte
// layouts of the files the report layer writes in binary (the spreadsheet
// file and its compound document).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zetreport {

inline void AppendLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline void AppendLE16(std::string& out, uint16_t value) { AppendLE(out, value, 2); }
inline void AppendLE32(std::string& out, uint32_t value) { AppendLE(out, value, 4); }

// Overwrites the `bytes` bytes at `at`, which must lie inside `out`.
inline void StoreLE(std::string& out, std::size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace zetreport
