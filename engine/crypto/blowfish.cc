// Blowfish rounds and key schedule; the starting tables are generated into
// blowfish_tables.cc.
#include "engine/crypto/blowfish.h"

#include <cassert>
#include <cstring>

#include "engine/crypto/byte_order.h"

namespace zorcrypto::blowfish {
namespace {

// Enciphers and deciphers 8-byte blocks in 16 Feistel rounds driven by a caller-owned Schedule.
// SetKey has to fill the Schedule first; EncryptBlock and DecryptBlock then only read it, turning
// big-endian bytes into two halves and back. Both directions use the same round function and
// differ just in the order of the P words.
inline uint32_t F(const Schedule& s, uint32_t x) {
  return ((s.s[0][ByteOf(x, 3)] + s.s[1][ByteOf(x, 2)]) ^ s.s[2][ByteOf(x, 1)]) + s.s[3][ByteOf(x, 0)];
}

inline void Encrypt(const Schedule& s, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Two rounds per pass with the halves' roles exchanged, so no swap is needed until the crossed
  // assignment at the end.
  for (int i = 0; i < 16; i += 2) {
    l ^= s.p[i];
    r ^= F(s, l);
    r ^= s.p[i + 1];
    l ^= F(s, r);
  }
  l ^= s.p[16];
  r ^= s.p[17];
  left = r;
  right = l;
}

inline void Decrypt(const Schedule& s, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= s.p[i];
    r ^= F(s, l);
    r ^= s.p[i - 1];
    l ^= F(s, r);
  }
  l ^= s.p[1];
  r ^= s.p[0];
  left = r;
  right = l;
}

}  // namespace

void SetKey(Schedule& s, const uint8_t* key, size_t size) {
  assert(size >= kMinKeySize && size <= kMaxKeySize);
  std::memcpy(s.s, kInitialS, sizeof s.s);
  size_t k = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t w = 0;
    for (int j = 0; j < 4; ++j) {
      w = w << 8 | key[k];
      // The key index wraps across words: key bytes 01 02 03 give 01020301, then 02030102.
      k = k + 1 == size ? 0 : k + 1;
    }
    s.p[i] = kInitialP[i] ^ w;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(s, l, r);
    s.p[i] = l;
    s.p[i + 1] = r;
  }
  // l and r carry on from the P loop, and each encipherment already uses the entries replaced so
  // far, so the order of both loops is part of the result.
  for (auto& box : s.s) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(s, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void EncryptBlock(const Schedule& s, uint8_t* block) {
  uint32_t l = LoadBE32(block), r = LoadBE32(block + 4);
  Encrypt(s, l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
}

void DecryptBlock(const Schedule& s, uint8_t* block) {
  uint32_t l = LoadBE32(block), r = LoadBE32(block + 4);
  Decrypt(s, l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
}

}  // namespace zorcrypto::blowfish
