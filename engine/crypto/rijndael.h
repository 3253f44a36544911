// Rijndael with a 128-bit block: key schedule and one-block encipherment.
//
// Keys of up to 16 bytes are padded with zeros to 16 and give 10 rounds, keys
// of 17 to 24 bytes are padded to 24 and give 12 rounds: the cipher is then
// AES-128 or AES-192 on the padded key. Keys of 25 to 32 bytes are padded to
// 32 and give 14 rounds with this library's own expansion, which chains all
// eight key words in every update (see rijndael.cc); files enciphered with
// such keys depend on it, so it is not AES-256.
//
// Words are little-endian: column c of the state is bytes 4c..4c+3, row 0 in
// the low byte.
//
// Two implementations: tables (rijndael.cc), and the processor's AES round
// instructions where present (rijndael_aesni.cc), which take the same round
// keys, the own 14-round ones included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto::rijndael {

inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kMaxKeySize = 32;

// The round keys; `dec` holds the keys of the equivalent inverse cipher
// (InvMixColumns applied to all but the first and last round key).
struct Schedule {
  uint32_t enc[60];
  uint32_t dec[60];
  uint32_t rounds;  // 10, 12 or 14
};

// `size` must be at most kMaxKeySize; 0 is allowed (an all-zero key).
void SetKey(Schedule& s, const uint8_t* key, size_t size);
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);

// Whole blocks of the database's page mode, in place, with the feedback
// register F (16 bytes) carried on: each block C = E(P ^ F), then F ^= C;
// deciphering inverts it (see cipher.h).
void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);
void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);

// The functions above run on the processor's AES round instructions when it
// has them and on the tables otherwise; the choice is made once, at the
// first call, and gives the same bytes either way.
bool UsesAesInstructions();

// Both implementations, for tests that compare them. `aesni` may only be
// called when HaveAesInstructions() is true.
bool HaveAesInstructions();
namespace portable {
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);
void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);
void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);
}  // namespace portable
namespace aesni {
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);
void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);
void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks);
}  // namespace aesni

}  // namespace zorcrypto::rijndael
