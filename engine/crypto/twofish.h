// Twofish: key schedule and one-block encipherment.
//
// Twofish as its designers published it (128-bit block, 16 rounds, input and
// output whitening, key-dependent S-boxes computed in full at key set-up),
// with one choice in the key schedule: the odd subkeys. The published cipher
// sets K[2i+1] = ROL(A + 2B, 9); this library's files are enciphered with
// K[2i+1] = ROL(A + (B >> 1), 9). The even subkeys and everything else are as
// published. Keys are padded with zeros to 16, 24 or 32 bytes.
//
// Words are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto::twofish {

inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kMaxKeySize = 32;

enum class OddSubkeys {
  kPublished,  // ROL(A + 2B, 9)
  kHalvedB,    // ROL(A + (B >> 1), 9), what the database files use
};

struct Schedule {
  uint32_t k[40];
  uint32_t s[4][256];  // the key-dependent S-boxes, merged with the MDS matrix
};

// `size` must be at most kMaxKeySize.
void SetKey(Schedule& s, const uint8_t* key, size_t size, OddSubkeys odd);
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);

}  // namespace zorcrypto::twofish
