// DES (FIPS 46-3): key schedule and one-block encipherment.
//
// An 8-byte key (parity bits ignored) gives sixteen 48-bit round keys; a block
// is read as one big-endian 64-bit number. Decipherment is the same network
// run with the round keys in reverse order, so a key schedule is made for one
// direction and SetKey fills either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto::des {

inline constexpr size_t kBlockSize = 8;
inline constexpr size_t kKeySize = 8;

// Round keys as eight 6-bit groups per round, in the order they are used.
struct Subkeys {
  uint8_t k[16][8];
};

enum class Direction { kEncrypt, kDecrypt };

void SetKey(Subkeys& s, const uint8_t* key, Direction direction);
void CryptBlock(const Subkeys& s, uint8_t* block);

}  // namespace zorcrypto::des
