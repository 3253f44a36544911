// Square: key schedule and one-block encipherment.
//
// Square as published by Daemen, Knudsen and Rijmen: a 16-byte block seen as
// a 4 x 4 byte matrix (row i = bytes 4i..4i+3), a 16-byte key, 8 rounds of
// theta (row-wise multiplication by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1),
// gamma (the S-box), pi (transposition) and sigma (round key addition), after
// an initial theta^-1 and a key addition. A shorter key is padded with zeros.
//
// Rows are little-endian words (column 0 in the low byte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto::square {

inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kKeySize = 16;

struct Schedule {
  uint32_t enc[9][4];
  uint32_t dec[9][4];
};

// `size` must be at most kKeySize.
void SetKey(Schedule& s, const uint8_t* key, size_t size);
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);

}  // namespace zorcrypto::square
