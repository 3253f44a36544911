// Word access for the cipher and hash code.
//
// Every cipher and hash reads its blocks as 32-bit words in a fixed byte
// order. These helpers assemble the words from single bytes, so they work on
// any alignment and any host byte order; the compiler turns them into plain
// loads. Rotations go through std::rotl/std::rotr, which are defined for every
// count (a rotation by 0 or 32 is the identity, never a shift by the width).
#pragma once

#include <bit>
#include <cstdint>

namespace zorcrypto {

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint64_t LoadBE64(const uint8_t* p) {
  return uint64_t{LoadBE32(p)} << 32 | LoadBE32(p + 4);
}

inline void StoreBE64(uint8_t* p, uint64_t v) {
  StoreBE32(p, static_cast<uint32_t>(v >> 32));
  StoreBE32(p + 4, static_cast<uint32_t>(v));
}

// Byte n (0 = least significant) of a word.
constexpr uint8_t ByteOf(uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); }

}  // namespace zorcrypto
