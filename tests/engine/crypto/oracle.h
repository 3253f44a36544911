// Independent reference constructions for the cipher tests.
//
// Everything here is built from Crypto++ and nettle plus short test-side code
// written from the algorithms' definitions, never from the library under
// test: block ciphers with the library's key fitting, the two key schedules
// no library has (long-key Rijndael, Twofish's odd subkeys) fed into nettle's
// round functions, the 24-byte triple DES block from Crypto++'s DES, the
// page mode (cmCTS), key derivation from a password, and whole pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes FromHex(std::string_view hex);
std::string ToHex(const uint8_t* data, size_t size);
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
Bytes RandomBytes(std::mt19937& rng, size_t n);
inline Bytes AsBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Which cipher a reference block function computes.
enum class RefCipher {
  kRijndael,        // AES-128/192 on the padded key, the own 14-round schedule above 24 bytes
  kBlowfish,
  kDES,
  kTripleDES,       // 8-byte blocks, E(K1) D(K2) E(K3)
  kTripleDES24,     // the 24-byte block
  kTwofish,         // the database's odd subkeys
  kTwofishPublished,
  kSquare,
};

class RefBlockCipher {
 public:
  virtual ~RefBlockCipher() = default;
  virtual size_t BlockSize() const = 0;
  virtual void Encrypt(uint8_t* block) const = 0;
  virtual void Decrypt(uint8_t* block) const = 0;
};

// `key` as the library's Init would take it after cutting to the class's
// largest key size.
std::unique_ptr<RefBlockCipher> MakeRef(RefCipher cipher, const Bytes& key);

// The page mode from its definition, IV given (n = block size).
Bytes RefCtsEncrypt(const RefBlockCipher& c, const Bytes& iv, Bytes data);
Bytes RefCtsDecrypt(const RefBlockCipher& c, const Bytes& iv, Bytes data);

// Digests by Crypto++.
Bytes RefMD4(const Bytes& m);
Bytes RefRipeMD128(const Bytes& m);
Bytes RefRipeMD256(const Bytes& m);

// The long-key Rijndael expansion (60 little-endian words) computed from its
// definition; `published` selects FIPS-197's AES-256 expansion instead.
std::vector<uint32_t> RefRijndaelLongSchedule(const uint8_t key[32], bool published);

// A whole page of one of the eight algorithm choices (0..7), from password
// to cipher text.
Bytes RefEncipherPage(int algorithm, std::string_view password, const Bytes& plain);
