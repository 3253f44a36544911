// Key fitting and block glue of the seven cipher classes (see ciphers.h).
#include "engine/crypto/ciphers.h"

#include <algorithm>
#include <cstring>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"

namespace zorcrypto {
namespace {

// Exchanges bytes 4..7 with bytes 8..11 of a 24-byte block.
void ExchangeMiddle(uint8_t* block) {
  // Bytes 4..7 are saved first because the next copy overwrites them. Doing the exchange twice
  // restores the block, so encoding and decoding share this routine.
  uint8_t t[4];
  std::memcpy(t, block + 4, 4);
  std::memcpy(block + 4, block + 8, 4);
  std::memcpy(block + 8, t, 4);
}

// Runs one DES stage in place over bytes 0..7, 8..15 and 16..23. Whether it enciphers or deciphers
// depends on the direction k was filled for.
void EachDesBlock(const des::Subkeys& k, uint8_t* block) {
  for (int i = 0; i < 3; ++i) des::CryptBlock(k, block + 8 * i);
}

}  // namespace

void RijndaelTraits::SetKey(Schedule& s, const uint8_t* key, size_t size) { rijndael::SetKey(s, key, size); }

void BlowfishTraits::SetKey(Schedule& s, const uint8_t* key, size_t size) {
  // The length is checked before the schedule is touched, so a refused key leaves s as it was.
  if (size < blowfish::kMinKeySize) {
    throw ECipherException(ECipherException::kErrKeyLength,
                           KeyLengthText(kClassName, static_cast<int>(blowfish::kMinKeySize),
                                         static_cast<int>(blowfish::kMaxKeySize)));
  }
  blowfish::SetKey(s, key, size);
}

void DES1Traits::SetKey(Schedule& s, const uint8_t* key, size_t size) {
  // A short key is extended with zero bytes and a longer one is cut at eight: a 5-byte key gets
  // three zeros at its end.
  uint8_t padded[des::kKeySize] = {};
  WipeOnExit wipe(padded, sizeof padded);
  // With size 0 the key pointer may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (size > 0) std::memcpy(padded, key, std::min(size, sizeof padded));
  // CryptBlock takes no direction, so both schedules are made here, once per key.
  des::SetKey(s.enc, padded, des::Direction::kEncrypt);
  des::SetKey(s.dec, padded, des::Direction::kDecrypt);
}

// Cuts the padded key into K1, K2 and K3 of eight bytes each. A 10-byte key gives K2 two key bytes
// and six zeros, and K3 only zeros.
void SetTripleDesKey(TripleDesSchedule& s, const uint8_t* key, size_t size) {
  uint8_t padded[3 * des::kKeySize] = {};
  WipeOnExit wipe(padded, sizeof padded);
  if (size > 0) std::memcpy(padded, key, std::min(size, sizeof padded));
  for (int i = 0; i < 3; ++i) {
    des::SetKey(s.enc[i], padded + 8 * i, des::Direction::kEncrypt);
    des::SetKey(s.dec[i], padded + 8 * i, des::Direction::kDecrypt);
  }
}

void DES3Traits::Encode(const Schedule& s, uint8_t* block) {
  des::CryptBlock(s.enc[0], block);
  // The middle stage runs backwards, so with K1 equal to K2 the first two stages cancel and single
  // DES under K3 remains.
  des::CryptBlock(s.dec[1], block);
  des::CryptBlock(s.enc[2], block);
}

// Undoes the stages last to first, each with the opposite schedule of the same key.
void DES3Traits::Decode(const Schedule& s, uint8_t* block) {
  des::CryptBlock(s.dec[2], block);
  des::CryptBlock(s.enc[1], block);
  des::CryptBlock(s.dec[0], block);
}

void TDES3Traits::Encode(const Schedule& s, uint8_t* block) {
  EachDesBlock(s.enc[0], block);
  // Trades the right half of the first DES block for the left half of the second.
  ExchangeMiddle(block);
  EachDesBlock(s.dec[1], block);
  ExchangeMiddle(block);
  EachDesBlock(s.enc[2], block);
}

// The exchange is its own inverse, so it stands between the stages just as in Encode; only the
// schedules are reversed.
void TDES3Traits::Decode(const Schedule& s, uint8_t* block) {
  EachDesBlock(s.dec[2], block);
  ExchangeMiddle(block);
  EachDesBlock(s.enc[1], block);
  ExchangeMiddle(block);
  EachDesBlock(s.dec[0], block);
}

// The header declares these instantiations extern, so each one listed there needs its definition
// here or users of the class may fail to link.
template class BasicCipher<RijndaelTraits>;
template class BasicCipher<BlowfishTraits>;
template class BasicCipher<DES1Traits>;
template class BasicCipher<DES3Traits>;
template class BasicCipher<TDES3Traits>;
template class BasicCipher<TwofishTraits>;
template class BasicCipher<SquareTraits>;

}  // namespace zorcrypto
