// What the database storage calls: encipher or decipher a buffer in place
// under a password with one of the eight algorithm choices of a database.
//
// The choice is stored as one byte in an encrypted file (0..7 in the order
// below) and selects a cipher class and a hash class:
//
//   Rijndael_128  TCipher_Rijndael  RIPEMD-128  (16-byte key: AES-128)
//   Rijndael_256  TCipher_Rijndael  RIPEMD-256  (32-byte key, own schedule)
//   DES_Single    TCipher_1DES      RIPEMD-128  (first 8 digest bytes)
//   DES_Triple    TCipher_3TDES     RIPEMD-128  (16-byte key: K3 = zeros; 24-byte blocks)
//   Blowfish      TCipher_Blowfish  RIPEMD-256  (32-byte key)
//   Twofish_128   TCipher_Twofish   RIPEMD-128
//   Twofish_256   TCipher_Twofish   RIPEMD-256
//   Square        TCipher_Square    RIPEMD-128
//
// Each call keys a fresh cipher from the password (InitKey with the initial
// vector of 0xFF bytes) and runs mode cmCTS over the buffer, so every buffer
// (a page's data part, the 256-byte password control block) is enciphered
// independently of every other, to the same length, for any length. The
// cipher object, key schedule and digest are wiped before the call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/crypto/cipher.h"

namespace zorcrypto {

enum class CryptoAlgorithm : uint8_t {
  Rijndael_128,
  Rijndael_256,
  DES_Single,
  DES_Triple,
  Blowfish,
  Twofish_128,
  Twofish_256,
  Square,
};

inline constexpr int kCryptoAlgorithmCount = 8;

// True for the stored values 0..7.
constexpr bool IsCryptoAlgorithm(int value) { return value >= 0 && value < kCryptoAlgorithmCount; }

// "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish",
// "Twofish_128", "Twofish_256", "Square"; "" for a value out of range.
const char* CryptoAlgorithmName(CryptoAlgorithm algorithm);

// A cipher of the algorithm's class with its hash class, keyed from
// `password` with the 0xFF initial vector, in mode cmCTS. Throws
// ECipherException for a value out of range.
std::unique_ptr<TCipher> CreatePageCipher(CryptoAlgorithm algorithm, std::string_view password);

// Encipher or decipher `size` bytes at `buffer` in place. Throws
// ECipherException for a value out of range; the buffer is then unchanged.
void EncipherBuffer(CryptoAlgorithm algorithm, void* buffer, size_t size, std::string_view password);
void DecipherBuffer(CryptoAlgorithm algorithm, void* buffer, size_t size, std::string_view password);

}  // namespace zorcrypto
