// Blowfish: key schedule and one-block encipherment.
//
// Blowfish as its designer published it: 64-bit block read as two big-endian
// halves, 16 rounds, a key of 1 to 56 bytes XORed cyclically into the P-array
// (four key bytes per word, most significant first), then the P-array and the
// S-boxes replaced by 521 encipherments of a running all-zero block. The key
// schedule is by far the costliest of the library's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorcrypto::blowfish {

inline constexpr size_t kBlockSize = 8;
inline constexpr size_t kMinKeySize = 1;
inline constexpr size_t kMaxKeySize = 56;

struct Schedule {
  uint32_t s[4][256];
  uint32_t p[18];
};

// `size` must lie in kMinKeySize..kMaxKeySize (the caller refuses others).
void SetKey(Schedule& s, const uint8_t* key, size_t size);
void EncryptBlock(const Schedule& s, uint8_t* block);
void DecryptBlock(const Schedule& s, uint8_t* block);

// The digits of pi that every schedule starts from (blowfish_tables.cc).
extern const uint32_t kInitialP[18];
extern const uint32_t kInitialS[4][256];

}  // namespace zorcrypto::blowfish
