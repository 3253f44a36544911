// Rijndael, table-driven.
//
// The S-box and the four round tables are computed at compile time from the
// field GF(2^8) modulo x^8+x^4+x^3+x+1: S(x) is the affine map of x's inverse,
// Te_r combines SubBytes and MixColumns for an input byte in row r, Td_r the
// inverses. A round then costs sixteen lookups.
//
// The 14-round expansion keeps eight words K[0..7] and updates them all in
// each of seven rounds i = 1..7:
//   K[0] ^= SubWord(RotWord(K[7])) ^ Rcon(i)
//   K[j] ^= K[j-1]             for j = 1..7 (each with the new K[j-1])
//   K[4] ^= SubWord(K[3])
//   K[j] ^= K[j-1]             for j = 5..7
// The round keys are the initial eight words, then the eight words after each
// update, until 60 words are there. The published expansion chains only K[1]
// to K[3] in the second step; this one chains K[4] to K[7] twice.
#include "engine/crypto/rijndael.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/crypto/byte_order.h"
#include "engine/crypto/secure_wipe.h"

namespace zorcrypto::rijndael {
namespace {

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inv_sbox{};
  std::array<std::array<uint32_t, 256>, 4> te{};
  std::array<std::array<uint32_t, 256>, 4> td{};
};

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
    uint8_t s = static_cast<uint8_t>(inv ^ std::rotl(inv, 1) ^ std::rotl(inv, 2) ^ std::rotl(inv, 3) ^
                                     std::rotl(inv, 4) ^ 0x63);
    t.sbox[x] = s;
    t.inv_sbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    uint32_t e = uint32_t{Mul(s, 2)} | uint32_t{s} << 8 | uint32_t{s} << 16 | uint32_t{Mul(s, 3)} << 24;
    uint8_t v = t.inv_sbox[x];
    uint32_t d = uint32_t{Mul(v, 14)} | uint32_t{Mul(v, 9)} << 8 | uint32_t{Mul(v, 13)} << 16 |
                 uint32_t{Mul(v, 11)} << 24;
    for (int r = 0; r < 4; ++r) {
      t.te[r][x] = std::rotl(e, 8 * r);
      t.td[r][x] = std::rotl(d, 8 * r);
    }
  }
  return t;
}

constexpr Tables kT = BuildTables();
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xED);

uint32_t SubWord(uint32_t w) {
  return uint32_t{kT.sbox[ByteOf(w, 0)]} | uint32_t{kT.sbox[ByteOf(w, 1)]} << 8 |
         uint32_t{kT.sbox[ByteOf(w, 2)]} << 16 | uint32_t{kT.sbox[ByteOf(w, 3)]} << 24;
}

// RotWord moves byte 1 into byte 0: with row 0 in the low byte a right turn.
uint32_t RotWord(uint32_t w) { return std::rotr(w, 8); }

uint32_t InvMixColumn(uint32_t w) {
  return kT.td[0][kT.sbox[ByteOf(w, 0)]] ^ kT.td[1][kT.sbox[ByteOf(w, 1)]] ^
         kT.td[2][kT.sbox[ByteOf(w, 2)]] ^ kT.td[3][kT.sbox[ByteOf(w, 3)]];
}

void ExpandPublished(uint32_t* w, int nk, int total) {
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(RotWord(temp)) ^ rcon;
      rcon = Mul(rcon, 2);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

void ExpandLong(uint32_t* w) {
  uint32_t k[8];
  std::memcpy(k, w, sizeof k);
  uint8_t rcon = 1;
  for (int filled = 8; filled < 60; filled += 8) {
    k[0] ^= SubWord(RotWord(k[7])) ^ rcon;
    rcon = Mul(rcon, 2);
    for (int j = 1; j < 8; ++j) k[j] ^= k[j - 1];
    k[4] ^= SubWord(k[3]);
    for (int j = 5; j < 8; ++j) k[j] ^= k[j - 1];
    for (int j = 0; j < 8 && filled + j < 60; ++j) w[filled + j] = k[j];
  }
  SecureWipe(k, sizeof k);
}

}  // namespace

void SetKey(Schedule& s, const uint8_t* key, size_t size) {
  assert(size <= kMaxKeySize);
  uint8_t padded[kMaxKeySize] = {};
  if (size > 0) std::memcpy(padded, key, size);
  int nk = size <= 16 ? 4 : size <= 24 ? 6 : 8;
  s.rounds = static_cast<uint32_t>(nk + 6);
  const int total = 4 * (static_cast<int>(s.rounds) + 1);
  for (int i = 0; i < nk; ++i) s.enc[i] = LoadLE32(padded + 4 * i);
  SecureWipe(padded, sizeof padded);
  if (nk == 8) {
    ExpandLong(s.enc);
  } else {
    ExpandPublished(s.enc, nk, total);
  }
  for (int i = total; i < 60; ++i) s.enc[i] = 0;

  // Equivalent inverse cipher: round keys in reverse order, the inner ones
  // passed through InvMixColumns.
  const int nr = static_cast<int>(s.rounds);
  for (int r = 0; r <= nr; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t k = s.enc[4 * (nr - r) + c];
      s.dec[4 * r + c] = (r == 0 || r == nr) ? k : InvMixColumn(k);
    }
  }
  for (int i = total; i < 60; ++i) s.dec[i] = 0;
}

namespace portable {

// The state lives in four scalars: with arrays the compiler tends to go
// through the stack and stall on store forwarding.
void EncryptBlock(const Schedule& s, uint8_t* block) {
  const uint32_t* rk = s.enc;
  const auto& te = kT.te;
  uint32_t a0 = LoadLE32(block) ^ rk[0], a1 = LoadLE32(block + 4) ^ rk[1];
  uint32_t a2 = LoadLE32(block + 8) ^ rk[2], a3 = LoadLE32(block + 12) ^ rk[3];
  auto column = [&te](uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t k) {
    return te[0][ByteOf(w0, 0)] ^ te[1][ByteOf(w1, 1)] ^ te[2][ByteOf(w2, 2)] ^ te[3][ByteOf(w3, 3)] ^ k;
  };
  for (uint32_t round = 1; round < s.rounds; ++round) {
    rk += 4;
    const uint32_t b0 = column(a0, a1, a2, a3, rk[0]);
    const uint32_t b1 = column(a1, a2, a3, a0, rk[1]);
    const uint32_t b2 = column(a2, a3, a0, a1, rk[2]);
    const uint32_t b3 = column(a3, a0, a1, a2, rk[3]);
    a0 = b0;
    a1 = b1;
    a2 = b2;
    a3 = b3;
  }
  rk += 4;
  const auto& sb = kT.sbox;
  auto last = [&sb](uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t k) {
    return (uint32_t{sb[ByteOf(w0, 0)]} | uint32_t{sb[ByteOf(w1, 1)]} << 8 | uint32_t{sb[ByteOf(w2, 2)]} << 16 |
            uint32_t{sb[ByteOf(w3, 3)]} << 24) ^
           k;
  };
  StoreLE32(block, last(a0, a1, a2, a3, rk[0]));
  StoreLE32(block + 4, last(a1, a2, a3, a0, rk[1]));
  StoreLE32(block + 8, last(a2, a3, a0, a1, rk[2]));
  StoreLE32(block + 12, last(a3, a0, a1, a2, rk[3]));
}

void DecryptBlock(const Schedule& s, uint8_t* block) {
  const uint32_t* rk = s.dec;
  const auto& td = kT.td;
  uint32_t a0 = LoadLE32(block) ^ rk[0], a1 = LoadLE32(block + 4) ^ rk[1];
  uint32_t a2 = LoadLE32(block + 8) ^ rk[2], a3 = LoadLE32(block + 12) ^ rk[3];
  // InvShiftRows: row r of column c comes from column c - r.
  auto column = [&td](uint32_t w0, uint32_t w3, uint32_t w2, uint32_t w1, uint32_t k) {
    return td[0][ByteOf(w0, 0)] ^ td[1][ByteOf(w3, 1)] ^ td[2][ByteOf(w2, 2)] ^ td[3][ByteOf(w1, 3)] ^ k;
  };
  for (uint32_t round = 1; round < s.rounds; ++round) {
    rk += 4;
    const uint32_t b0 = column(a0, a3, a2, a1, rk[0]);
    const uint32_t b1 = column(a1, a0, a3, a2, rk[1]);
    const uint32_t b2 = column(a2, a1, a0, a3, rk[2]);
    const uint32_t b3 = column(a3, a2, a1, a0, rk[3]);
    a0 = b0;
    a1 = b1;
    a2 = b2;
    a3 = b3;
  }
  rk += 4;
  const auto& ib = kT.inv_sbox;
  auto last = [&ib](uint32_t w0, uint32_t w3, uint32_t w2, uint32_t w1, uint32_t k) {
    return (uint32_t{ib[ByteOf(w0, 0)]} | uint32_t{ib[ByteOf(w3, 1)]} << 8 | uint32_t{ib[ByteOf(w2, 2)]} << 16 |
            uint32_t{ib[ByteOf(w1, 3)]} << 24) ^
           k;
  };
  StoreLE32(block, last(a0, a3, a2, a1, rk[0]));
  StoreLE32(block + 4, last(a1, a0, a3, a2, rk[1]));
  StoreLE32(block + 8, last(a2, a1, a0, a3, rk[2]));
  StoreLE32(block + 12, last(a3, a2, a1, a0, rk[3]));
}

void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* p = data + kBlockSize * i;
    for (size_t j = 0; j < kBlockSize; ++j) p[j] ^= feedback[j];
    portable::EncryptBlock(s, p);
    for (size_t j = 0; j < kBlockSize; ++j) feedback[j] ^= p[j];
  }
}

void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  uint8_t previous[kBlockSize];
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* p = data + kBlockSize * i;
    std::memcpy(previous, feedback, kBlockSize);
    for (size_t j = 0; j < kBlockSize; ++j) feedback[j] ^= p[j];
    portable::DecryptBlock(s, p);
    for (size_t j = 0; j < kBlockSize; ++j) p[j] ^= previous[j];
  }
  SecureWipe(previous, sizeof previous);
}

}  // namespace portable

namespace {

struct Implementation {
  void (*encrypt_block)(const Schedule&, uint8_t*);
  void (*decrypt_block)(const Schedule&, uint8_t*);
  void (*encrypt_cts)(const Schedule&, uint8_t*, uint8_t*, size_t);
  void (*decrypt_cts)(const Schedule&, uint8_t*, uint8_t*, size_t);
  bool aes_instructions;
};

const Implementation& Chosen() {
  static const Implementation chosen = [] {
    if (HaveAesInstructions()) {
      return Implementation{&aesni::EncryptBlock, &aesni::DecryptBlock, &aesni::EncryptCTS, &aesni::DecryptCTS,
                            true};
    }
    return Implementation{&portable::EncryptBlock, &portable::DecryptBlock, &portable::EncryptCTS,
                          &portable::DecryptCTS, false};
  }();
  return chosen;
}

}  // namespace

bool HaveAesInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

bool UsesAesInstructions() { return Chosen().aes_instructions; }

void EncryptBlock(const Schedule& s, uint8_t* block) { Chosen().encrypt_block(s, block); }
void DecryptBlock(const Schedule& s, uint8_t* block) { Chosen().decrypt_block(s, block); }
void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  Chosen().encrypt_cts(s, feedback, data, blocks);
}
void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  Chosen().decrypt_cts(s, feedback, data, blocks);
}

#if !(defined(__x86_64__) || defined(__i386__))
// Without the instructions the AES-NI entry points are never chosen; they
// fall back on the tables so that every name links.
namespace aesni {
void EncryptBlock(const Schedule& s, uint8_t* block) { portable::EncryptBlock(s, block); }
void DecryptBlock(const Schedule& s, uint8_t* block) { portable::DecryptBlock(s, block); }
void EncryptCTS(const Schedule& s, uint8_t* f, uint8_t* d, size_t n) { portable::EncryptCTS(s, f, d, n); }
void DecryptCTS(const Schedule& s, uint8_t* f, uint8_t* d, size_t n) { portable::DecryptCTS(s, f, d, n); }
}  // namespace aesni
#endif

}  // namespace zorcrypto::rijndael
