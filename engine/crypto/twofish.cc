// Twofish from its published definition.
//
// The fixed permutations q0 and q1 are built at compile time from their 4-bit
// tables t0..t3; the MDS matrix (field polynomial x^8+x^6+x^5+x^3+1) becomes
// four tables of words, one per input byte. The key set-up computes h() for
// the 40 subkeys and all 4 x 256 entries of the key-dependent S-boxes, so a
// round is eight lookups.
#include "engine/crypto/twofish.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/crypto/byte_order.h"
#include "engine/crypto/secure_wipe.h"

namespace zorcrypto::twofish {
namespace {

constexpr uint8_t kQT[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

constexpr uint8_t Ror4(uint8_t x) { return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF); }

constexpr uint8_t QOf(int which, uint8_t x) {
  const auto& t = kQT[which];
  uint8_t a0 = x >> 4, b0 = x & 0xF;
  uint8_t a1 = a0 ^ b0;
  uint8_t b1 = static_cast<uint8_t>(a0 ^ Ror4(b0) ^ ((a0 << 3) & 0xF));
  uint8_t a2 = t[0][a1], b2 = t[1][b1];
  uint8_t a3 = a2 ^ b2;
  uint8_t b3 = static_cast<uint8_t>(a2 ^ Ror4(b2) ^ ((a2 << 3) & 0xF));
  uint8_t a4 = t[2][a3], b4 = t[3][b3];
  return static_cast<uint8_t>(b4 << 4 | a4);
}

constexpr std::array<std::array<uint8_t, 256>, 2> BuildQ() {
  std::array<std::array<uint8_t, 256>, 2> q{};
  for (int w = 0; w < 2; ++w)
    for (int x = 0; x < 256; ++x) q[w][x] = QOf(w, static_cast<uint8_t>(x));
  return q;
}

constexpr auto kQ = BuildQ();
static_assert(kQ[0][0] == 0xA9 && kQ[1][0] == 0x75);

constexpr uint8_t GfMul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned r = 0, x = a;
  while (b != 0) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

constexpr unsigned kMdsPoly = 0x169;
constexpr unsigned kRsPoly = 0x14D;

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// kMdsCol[j][y]: the MDS matrix times a vector that is y in place j, zero
// elsewhere, as a little-endian word.
constexpr std::array<std::array<uint32_t, 256>, 4> BuildMds() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int j = 0; j < 4; ++j) {
    for (int y = 0; y < 256; ++y) {
      uint32_t w = 0;
      for (int i = 0; i < 4; ++i) w |= uint32_t{GfMul(kMds[i][j], static_cast<uint8_t>(y), kMdsPoly)} << (8 * i);
      t[j][y] = w;
    }
  }
  return t;
}

constexpr auto kMdsCol = BuildMds();

// The byte chain of h() for input byte x in place j, with the key words
// l[0..k-1] (k = 2, 3 or 4), before the MDS multiplication.
inline uint8_t HByte(int j, uint8_t x, const uint32_t* l, int k) {
  // Which q each stage applies, per place: stage for l[3], l[2], l[1], l[0],
  // then the final one.
  static constexpr int kStage[5][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
  uint8_t y = x;
  if (k == 4) y = kQ[kStage[0][j]][y] ^ ByteOf(l[3], j);
  if (k >= 3) y = kQ[kStage[1][j]][y] ^ ByteOf(l[2], j);
  y = kQ[kStage[2][j]][y] ^ ByteOf(l[1], j);
  y = kQ[kStage[3][j]][y] ^ ByteOf(l[0], j);
  return kQ[kStage[4][j]][y];
}

uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) z ^= kMdsCol[j][HByte(j, ByteOf(x, j), l, k)];
  return z;
}

inline uint32_t G0(const Schedule& s, uint32_t x) {
  return s.s[0][ByteOf(x, 0)] ^ s.s[1][ByteOf(x, 1)] ^ s.s[2][ByteOf(x, 2)] ^ s.s[3][ByteOf(x, 3)];
}

inline uint32_t G1(const Schedule& s, uint32_t x) {  // g(ROL(x, 8))
  return s.s[0][ByteOf(x, 3)] ^ s.s[1][ByteOf(x, 0)] ^ s.s[2][ByteOf(x, 1)] ^ s.s[3][ByteOf(x, 2)];
}

}  // namespace

void SetKey(Schedule& s, const uint8_t* key, size_t size, OddSubkeys odd) {
  assert(size <= kMaxKeySize);
  uint8_t padded[kMaxKeySize] = {};
  if (size > 0) std::memcpy(padded, key, size);
  const int k = size <= 16 ? 2 : size <= 24 ? 3 : 4;  // key length in 64-bit units

  uint32_t me[4] = {}, mo[4] = {}, sv[4] = {};
  for (int i = 0; i < k; ++i) {
    me[i] = LoadLE32(padded + 8 * i);
    mo[i] = LoadLE32(padded + 8 * i + 4);
    // S_i = RS . (m[8i] .. m[8i+7]); the S-box key is (S_{k-1}, ..., S_0).
    uint32_t word = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t acc = 0;
      for (int c = 0; c < 8; ++c) acc ^= GfMul(kRs[r][c], padded[8 * i + c], kRsPoly);
      word |= uint32_t{acc} << (8 * r);
    }
    sv[k - 1 - i] = word;
  }

  constexpr uint32_t kRho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i) {
    uint32_t a = H(2 * i * kRho, me, k);
    uint32_t b = std::rotl(H((2 * i + 1) * kRho, mo, k), 8);
    s.k[2 * i] = a + b;
    s.k[2 * i + 1] = std::rotl(odd == OddSubkeys::kPublished ? a + 2 * b : a + (b >> 1), 9);
  }
  for (int j = 0; j < 4; ++j) {
    for (int x = 0; x < 256; ++x) s.s[j][x] = kMdsCol[j][HByte(j, static_cast<uint8_t>(x), sv, k)];
  }
  SecureWipe(padded, sizeof padded);
  SecureWipe(me, sizeof me);
  SecureWipe(mo, sizeof mo);
  SecureWipe(sv, sizeof sv);
}

void EncryptBlock(const Schedule& s, uint8_t* block) {
  uint32_t r0 = LoadLE32(block) ^ s.k[0], r1 = LoadLE32(block + 4) ^ s.k[1];
  uint32_t r2 = LoadLE32(block + 8) ^ s.k[2], r3 = LoadLE32(block + 12) ^ s.k[3];
  for (int round = 0; round < 16; round += 2) {
    uint32_t t0 = G0(s, r0), t1 = G1(s, r1);
    r2 = std::rotr(r2 ^ (t0 + t1 + s.k[2 * round + 8]), 1);
    r3 = std::rotl(r3, 1) ^ (t0 + 2 * t1 + s.k[2 * round + 9]);
    t0 = G0(s, r2);
    t1 = G1(s, r3);
    r0 = std::rotr(r0 ^ (t0 + t1 + s.k[2 * round + 10]), 1);
    r1 = std::rotl(r1, 1) ^ (t0 + 2 * t1 + s.k[2 * round + 11]);
  }
  StoreLE32(block, r2 ^ s.k[4]);
  StoreLE32(block + 4, r3 ^ s.k[5]);
  StoreLE32(block + 8, r0 ^ s.k[6]);
  StoreLE32(block + 12, r1 ^ s.k[7]);
}

void DecryptBlock(const Schedule& s, uint8_t* block) {
  uint32_t r2 = LoadLE32(block) ^ s.k[4], r3 = LoadLE32(block + 4) ^ s.k[5];
  uint32_t r0 = LoadLE32(block + 8) ^ s.k[6], r1 = LoadLE32(block + 12) ^ s.k[7];
  for (int round = 14; round >= 0; round -= 2) {
    uint32_t t0 = G0(s, r2), t1 = G1(s, r3);
    r0 = std::rotl(r0, 1) ^ (t0 + t1 + s.k[2 * round + 10]);
    r1 = std::rotr(r1 ^ (t0 + 2 * t1 + s.k[2 * round + 11]), 1);
    t0 = G0(s, r0);
    t1 = G1(s, r1);
    r2 = std::rotl(r2, 1) ^ (t0 + t1 + s.k[2 * round + 8]);
    r3 = std::rotr(r3 ^ (t0 + 2 * t1 + s.k[2 * round + 9]), 1);
  }
  StoreLE32(block, r0 ^ s.k[0]);
  StoreLE32(block + 4, r1 ^ s.k[1]);
  StoreLE32(block + 8, r2 ^ s.k[2]);
  StoreLE32(block + 12, r3 ^ s.k[3]);
}

}  // namespace zorcrypto::twofish
