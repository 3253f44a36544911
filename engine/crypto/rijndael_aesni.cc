// Rijndael on the processor's AES round instructions (x86-64 AES-NI).
//
// The instructions take any round keys, so the key schedules stay those of
// rijndael.cc (the published ones and this library's own 14-round one): the
// enciphering keys go to AESENC/AESENCLAST, the keys of the equivalent
// inverse cipher (which SetKey already computes for the table code) to
// AESDEC/AESDECLAST. A round key's four words are stored little-endian, so
// on this little-endian processor the 16 bytes of enc[4r..4r+3] are the
// round key as the instructions read it.
//
// The page mode enciphers block by block (each block's input depends on the
// cipher block before it), so encipherment runs one block at a time with
// the state and feedback in registers. Decipherment does not depend on
// earlier results: the feedback before block i is F0 ^ C0 ^ ... ^ C(i-1),
// known from the cipher text, so eight blocks run interleaved.
//
// Everything here is compiled for the AES instructions through function
// attributes; rijndael.cc calls it only when the processor has them.
#include "engine/crypto/rijndael.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "engine/crypto/secure_wipe.h"

namespace zorcrypto::rijndael::aesni {
namespace {

#define ZOR_AESNI __attribute__((target("aes,sse2")))

// The round keys as the instructions take them; a copy on the stack that
// the functions wipe before they return.
struct RoundKeys {
  __m128i k[15];
};

ZOR_AESNI inline RoundKeys Load(const uint32_t* words, uint32_t rounds) {
  RoundKeys keys;
  for (uint32_t r = 0; r <= rounds; ++r) keys.k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * r));
  return keys;
}

ZOR_AESNI inline __m128i Encrypt(const RoundKeys& keys, uint32_t rounds, __m128i x) {
  x = _mm_xor_si128(x, keys.k[0]);
  for (uint32_t r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, keys.k[r]);
  return _mm_aesenclast_si128(x, keys.k[rounds]);
}

ZOR_AESNI inline __m128i Decrypt(const RoundKeys& keys, uint32_t rounds, __m128i x) {
  x = _mm_xor_si128(x, keys.k[0]);
  for (uint32_t r = 1; r < rounds; ++r) x = _mm_aesdec_si128(x, keys.k[r]);
  return _mm_aesdeclast_si128(x, keys.k[rounds]);
}

ZOR_AESNI inline __m128i LoadBlock(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZOR_AESNI inline void StoreBlock(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

ZOR_AESNI void EncryptBlock(const Schedule& s, uint8_t* block) {
  RoundKeys keys = Load(s.enc, s.rounds);
  WipeOnExit wipe(&keys, sizeof keys);
  StoreBlock(block, Encrypt(keys, s.rounds, LoadBlock(block)));
}

ZOR_AESNI void DecryptBlock(const Schedule& s, uint8_t* block) {
  RoundKeys keys = Load(s.dec, s.rounds);
  WipeOnExit wipe(&keys, sizeof keys);
  StoreBlock(block, Decrypt(keys, s.rounds, LoadBlock(block)));
}

ZOR_AESNI void EncryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  RoundKeys keys = Load(s.enc, s.rounds);
  WipeOnExit wipe(&keys, sizeof keys);
  __m128i f = LoadBlock(feedback);
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* p = data + 16 * i;
    const __m128i c = Encrypt(keys, s.rounds, _mm_xor_si128(LoadBlock(p), f));
    StoreBlock(p, c);
    f = _mm_xor_si128(f, c);
  }
  StoreBlock(feedback, f);
}

ZOR_AESNI void DecryptCTS(const Schedule& s, uint8_t* feedback, uint8_t* data, size_t blocks) {
  RoundKeys keys = Load(s.dec, s.rounds);
  WipeOnExit wipe(&keys, sizeof keys);
  const uint32_t rounds = s.rounds;
  constexpr size_t kWay = 8;
  __m128i f = LoadBlock(feedback);
  size_t i = 0;
  for (; i + kWay <= blocks; i += kWay) {
    uint8_t* p = data + 16 * i;
    __m128i x[kWay];
    for (size_t j = 0; j < kWay; ++j) x[j] = _mm_xor_si128(LoadBlock(p + 16 * j), keys.k[0]);
    for (uint32_t r = 1; r < rounds; ++r) {
      const __m128i k = keys.k[r];
      for (size_t j = 0; j < kWay; ++j) x[j] = _mm_aesdec_si128(x[j], k);
    }
    // The feedback before each block is F ^ the cipher blocks before it; the
    // cipher text is read before its block is overwritten.
    for (size_t j = 0; j < kWay; ++j) {
      const __m128i c = LoadBlock(p + 16 * j);
      StoreBlock(p + 16 * j, _mm_xor_si128(_mm_aesdeclast_si128(x[j], keys.k[rounds]), f));
      f = _mm_xor_si128(f, c);
    }
  }
  for (; i < blocks; ++i) {
    uint8_t* p = data + 16 * i;
    const __m128i c = LoadBlock(p);
    StoreBlock(p, _mm_xor_si128(Decrypt(keys, rounds, c), f));
    f = _mm_xor_si128(f, c);
  }
  StoreBlock(feedback, f);
}

}  // namespace zorcrypto::rijndael::aesni

#endif
