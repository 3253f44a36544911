// The RC4 key schedule and generator.
#include "pdf/rc4.h"

#include <utility>

namespace zetpdf {

void TrpxRC4::Start(const void* Key, int KeyLength) {
  if (KeyLength < 1 || KeyLength > 256) return;
  const auto* key = static_cast<const std::uint8_t*>(Key);
  for (int i = 0; i < 256; ++i) FKey[i] = static_cast<std::uint8_t>(i);
  unsigned j = 0;
  for (int i = 0; i < 256; ++i) {
    // The key is repeated over the 256 steps, so a 16-byte key is gone through 16 times.
    j = (j + FKey[i] + key[i % KeyLength]) & 0xFF;
    std::swap(FKey[i], FKey[j]);
  }
}

void TrpxRC4::Crypt(const void* Source, void* Target, std::size_t Length) {
  const auto* src = static_cast<const std::uint8_t*>(Source);
  auto* dst = static_cast<std::uint8_t*>(Target);
  unsigned i = 0, j = 0;
  for (std::size_t n = 0; n < Length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + FKey[i]) & 0xFF;
    std::swap(FKey[i], FKey[j]);
    // XOR makes encrypting and decrypting the same operation. Each source byte is read before its
    // target byte is written, which is what lets a buffer be crypted in place.
    dst[n] = static_cast<std::uint8_t>(src[n] ^ FKey[(FKey[i] + FKey[j]) & 0xFF]);
  }
}

}  // namespace zetpdf
