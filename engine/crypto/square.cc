// Square from its published definition.
//
// Field: GF(2^8) modulo x^8+x^7+x^6+x^5+x^4+x^2+1. The S-box is the inverse
// in that field followed by an affine map whose matrix takes bit k of the
// inverse to the column kAffine[k] and adds 0xB1. All tables are computed at
// compile time.
//
// With k^t the evolved round keys, the cipher
//   sigma[k^8] pi gamma  (theta pi gamma sigma)... sigma[k^0] theta^-1
// is evaluated as
//   s = p ^ theta(k^0);  s = theta(pi(gamma(s))) ^ theta(k^t), t = 1..7;
//   c = pi(gamma(s)) ^ k^8
// since theta is linear, so each inner round is one table step. The inverse
// has the same shape with theta^-1 (coefficients 14, 9, 13, 11, which invert
// c(x) in this ring) and the inverse S-box:
//   v = c ^ k^8;  v = theta^-1(pi(gamma^-1(v))) ^ k^t, t = 7..1;
//   p = pi(gamma^-1(v)) ^ theta(k^0)
#include "engine/crypto/square.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/crypto/byte_order.h"
#include "engine/crypto/secure_wipe.h"

namespace zorcrypto::square {
namespace {

constexpr unsigned kPoly = 0x1F5;

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  unsigned r = 0, x = a;
  while (b != 0) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= kPoly;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

constexpr uint8_t kAffine[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};
constexpr uint8_t kC[4] = {2, 1, 1, 3};       // theta
constexpr uint8_t kD[4] = {14, 9, 13, 11};    // theta^-1

struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inv_sbox{};
  std::array<std::array<uint32_t, 256>, 4> te{};  // theta of a row holding S(x) in place k
  std::array<std::array<uint32_t, 256>, 4> td{};  // theta^-1 of a row holding S^-1(x) in place k
};

// Row word with coefficient row `c` multiplied by v, turned for place k:
// byte j of the result is v * c[(j - k) mod 4].
constexpr uint32_t RowTimes(const uint8_t (&c)[4], uint8_t v) {
  return uint32_t{Mul(v, c[0])} | uint32_t{Mul(v, c[1])} << 8 | uint32_t{Mul(v, c[2])} << 16 |
         uint32_t{Mul(v, c[3])} << 24;
}

constexpr Tables BuildTables() {
  Tables t;
  for (int x = 0; x < 256; ++x) {
    uint8_t inv = 0;
    if (x != 0) {
      for (int y = 1; y < 256; ++y) {
        if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inv = static_cast<uint8_t>(y);
          break;
        }
      }
    }
    uint8_t s = 0xB1;
    for (int k = 0; k < 8; ++k) {
      if ((inv >> k) & 1) s ^= kAffine[k];
    }
    t.sbox[x] = s;
    t.inv_sbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint32_t e = RowTimes(kC, t.sbox[x]);
    uint32_t d = RowTimes(kD, t.inv_sbox[x]);
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = std::rotl(e, 8 * k);
      t.td[k][x] = std::rotl(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables kT = BuildTables();
static_assert(kT.sbox[0] == 0xB1 && kT.sbox[1] == 0xCE && kT.sbox[2] == 0xC3);

uint32_t Theta(uint32_t row) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) out ^= std::rotl(RowTimes(kC, ByteOf(row, k)), 8 * k);
  return out;
}

using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

// One inner round: row i of the result gathers column i of the state. The
// state stays in scalars (arrays would round-trip through the stack).
inline void Round(const RoundTables& t, uint32_t& a0, uint32_t& a1, uint32_t& a2, uint32_t& a3,
                  const uint32_t* key) {
  auto row = [&](int i) {
    return t[0][ByteOf(a0, i)] ^ t[1][ByteOf(a1, i)] ^ t[2][ByteOf(a2, i)] ^ t[3][ByteOf(a3, i)] ^ key[i];
  };
  const uint32_t b0 = row(0), b1 = row(1), b2 = row(2), b3 = row(3);
  a0 = b0;
  a1 = b1;
  a2 = b2;
  a3 = b3;
}

// Last round: byte-wise S-box and transposition.
inline void LastRound(const std::array<uint8_t, 256>& box, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                      uint8_t* block, const uint32_t* key) {
  for (int i = 0; i < 4; ++i) {
    uint32_t w = uint32_t{box[ByteOf(a0, i)]} | uint32_t{box[ByteOf(a1, i)]} << 8 |
                 uint32_t{box[ByteOf(a2, i)]} << 16 | uint32_t{box[ByteOf(a3, i)]} << 24;
    StoreLE32(block + 4 * i, w ^ key[i]);
  }
}

void Crypt(const RoundTables& tables, const std::array<uint8_t, 256>& box, const uint32_t (*keys)[4],
           uint8_t* block) {
  uint32_t a0 = LoadLE32(block) ^ keys[0][0], a1 = LoadLE32(block + 4) ^ keys[0][1];
  uint32_t a2 = LoadLE32(block + 8) ^ keys[0][2], a3 = LoadLE32(block + 12) ^ keys[0][3];
  for (int t = 1; t < 8; ++t) Round(tables, a0, a1, a2, a3, keys[t]);
  LastRound(box, a0, a1, a2, a3, block, keys[8]);
}

}  // namespace

void SetKey(Schedule& s, const uint8_t* key, size_t size) {
  assert(size <= kKeySize);
  uint8_t padded[kKeySize] = {};
  if (size > 0) std::memcpy(padded, key, size);
  uint32_t k[9][4];
  for (int i = 0; i < 4; ++i) k[0][i] = LoadLE32(padded + 4 * i);
  SecureWipe(padded, sizeof padded);
  uint8_t constant = 1;
  for (int t = 1; t <= 8; ++t) {
    // Row 3 turned one place left: byte 1 moves into byte 0.
    k[t][0] = k[t - 1][0] ^ std::rotr(k[t - 1][3], 8) ^ constant;
    k[t][1] = k[t - 1][1] ^ k[t][0];
    k[t][2] = k[t - 1][2] ^ k[t][1];
    k[t][3] = k[t - 1][3] ^ k[t][2];
    constant = Mul(constant, 2);
  }
  for (int t = 0; t < 8; ++t)
    for (int i = 0; i < 4; ++i) s.enc[t][i] = Theta(k[t][i]);
  std::memcpy(s.enc[8], k[8], sizeof k[8]);
  std::memcpy(s.dec[0], k[8], sizeof k[8]);
  for (int t = 1; t < 8; ++t) std::memcpy(s.dec[t], k[8 - t], sizeof k[0]);
  std::memcpy(s.dec[8], s.enc[0], sizeof s.enc[0]);
  SecureWipe(k, sizeof k);
}

void EncryptBlock(const Schedule& s, uint8_t* block) { Crypt(kT.te, kT.sbox, s.enc, block); }

void DecryptBlock(const Schedule& s, uint8_t* block) { Crypt(kT.td, kT.inv_sbox, s.dec, block); }

}  // namespace zorcrypto::square
