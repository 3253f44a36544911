// XorBuffers: the byte-wise exclusive or the chaining modes are made of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto {

// dest[i] = a[i] ^ b[i] for i < size. `dest` may be `a` or `b` itself (each
// byte is read before it is written); no other overlap is allowed. Inline,
// since the modes call it once per block.
inline void XorBuffers(const void* a, const void* b, size_t size, void* dest) {
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  uint8_t* pd = static_cast<uint8_t*>(dest);
  for (size_t i = 0; i < size; ++i) pd[i] = static_cast<uint8_t>(pa[i] ^ pb[i]);
}

}  // namespace zorcrypto
