// Reference constructions; see oracle.h.
#include "tests/engine/crypto/oracle.h"

// This has to come before md4.h is included: Crypto++ declares the namespace CryptoPP::Weak, which
// RefMD4 uses, only when the macro is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/md4.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>
#include <nettle/aes.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

// Building the word from single bytes makes the result independent of the host's byte order and of
// alignment: 01 02 03 04 gives 0x04030201.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Fits a key to exactly `size` bytes: a short key is filled up with zeros, a long one is cut, and
// an empty one becomes all zeros.
Bytes Padded(const Bytes& key, size_t size) {
  Bytes k(size, 0);
  std::copy_n(key.begin(), std::min(key.size(), size), k.begin());
  return k;
}

// Adapts a Crypto++ block cipher to RefBlockCipher. Crypto++ has a separate keyed object for each
// direction, so both are set up at once. SetKey throws on a length the algorithm does not take, so
// MakeRef fits the key first.
template <class Algo>
class CryptoppCipher : public RefBlockCipher {
 public:
  explicit CryptoppCipher(const Bytes& key) {
    enc_.SetKey(key.data(), key.size());
    dec_.SetKey(key.data(), key.size());
  }
  size_t BlockSize() const override { return Algo::BLOCKSIZE; }
  void Encrypt(uint8_t* b) const override { enc_.ProcessBlock(b); }
  void Decrypt(uint8_t* b) const override { dec_.ProcessBlock(b); }

 private:
  typename Algo::Encryption enc_;
  typename Algo::Decryption dec_;
};

// Rijndael with 14 rounds on round keys that the test computes; nettle
// supplies the rounds and the inverse key transformation.
class LongRijndael : public RefBlockCipher {
 public:
  explicit LongRijndael(const Bytes& key) {
    uint8_t k[32] = {};
    std::copy_n(key.begin(), std::min<size_t>(key.size(), 32), k);
    std::vector<uint32_t> w = RefRijndaelLongSchedule(k, false);
    // The 60 words are 15 round keys of 4 words, one before the first round and one after each of
    // the 14. nettle keeps them as little-endian words too, so they are copied unchanged.
    std::copy(w.begin(), w.end(), enc_.keys);
    // The decryption keys are derived from enc_, which must therefore be filled first.
    nettle_aes256_invert_key(&dec_, &enc_);
  }
  size_t BlockSize() const override { return 16; }
  void Encrypt(uint8_t* b) const override { nettle_aes256_encrypt(&enc_, 16, b, b); }
  void Decrypt(uint8_t* b) const override { nettle_aes256_decrypt(&dec_, 16, b, b); }

 private:
  aes256_ctx enc_{}, dec_{};
};

// Twofish through nettle, with the odd subkeys rebuilt. nettle's published
// schedule gives K[2i] = A + B and K[2i+1] = ROL(A + 2B, 9), from which A and
// B follow; the database's cipher uses ROL(A + (B >> 1), 9).
class HalvedTwofish : public RefBlockCipher {
 public:
  explicit HalvedTwofish(const Bytes& key) {
    Bytes k = Padded(key, key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32);
    nettle_twofish_set_key(&ctx_, k.size(), k.data());
    for (int i = 0; i < 20; ++i) {
      const uint32_t even = ctx_.keys[2 * i];
      // Unsigned arithmetic wraps modulo 2^32, so A and B come back exactly. For A = 5 and B = 3,
      // even is 8 and the odd subkey is ROL(11, 9); rotating back gives 11, b = 11 - 8 = 3 and a =
      // 8 - 3 = 5. The new odd subkey is ROL(5 + 1, 9) = 3072.
      const uint32_t b = std::rotr(ctx_.keys[2 * i + 1], 9) - even;
      const uint32_t a = even - b;
      // Only the odd subkeys are replaced; the even ones and the key-dependent S-boxes stay as
      // nettle made them.
      ctx_.keys[2 * i + 1] = std::rotl(a + (b >> 1), 9);
    }
  }
  size_t BlockSize() const override { return 16; }
  void Encrypt(uint8_t* b) const override { nettle_twofish_encrypt(&ctx_, 16, b, b); }
  void Decrypt(uint8_t* b) const override { nettle_twofish_decrypt(&ctx_, 16, b, b); }

 private:
  twofish_ctx ctx_{};
};

// The 24-byte triple DES block from single-DES encipherments.
class TripleDes24 : public RefBlockCipher {
 public:
  explicit TripleDes24(const Bytes& key) {
    Bytes k = Padded(key, 24);
    for (int i = 0; i < 3; ++i) {
      enc_[i].SetKey(k.data() + 8 * i, 8);
      dec_[i].SetKey(k.data() + 8 * i, 8);
    }
  }
  size_t BlockSize() const override { return 24; }
  // Runs encrypt, decrypt, encrypt with K1, K2 and K3 over three 8-byte DES blocks side by side,
  // exchanging halves between the passes.
  void Encrypt(uint8_t* b) const override {
    Each(enc_[0], b);
    Swap(b);
    Each(dec_[1], b);
    Swap(b);
    Each(enc_[2], b);
  }
  // Undoes Encrypt by taking the keys in reverse order with each direction inverted. Swap is its
  // own inverse, so it is used unchanged.
  void Decrypt(uint8_t* b) const override {
    Each(dec_[2], b);
    Swap(b);
    Each(enc_[1], b);
    Swap(b);
    Each(dec_[0], b);
  }

 private:
  static void Each(const CryptoPP::BlockTransformation& t, uint8_t* b) {
    for (int i = 0; i < 3; ++i) t.ProcessBlock(b + 8 * i);
  }
  // Exchanges bytes 4..7 with 8..11, the second half of the first DES block with the first half of
  // the second. Bytes 12..23 stay in place.
  static void Swap(uint8_t* b) { std::swap_ranges(b + 4, b + 8, b + 8); }
  CryptoPP::DES::Encryption enc_[3];
  CryptoPP::DES::Decryption dec_[3];
};

// The AES S-box from its definition, for the test's own key expansion.
uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  // Shift-and-add multiplication in GF(2^8): a doubles at each step, and a bit shifted out at the
  // top is folded back as 0x1B. GfMul(0x80, 2) gives 0x1B.
  for (; b; b >>= 1) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
  }
  return r;
}

uint8_t AesSbox(uint8_t x) {
  uint8_t inv = 1;  // x^254 = x^-1 (0 maps to 0)
  for (int i = 0; i < 254; ++i) inv = GfMul(inv, x);
  if (x == 0) inv = 0;
  // The rotations wrap within eight bits because inv is a uint8_t. For x = 1 the inverse is 1, the
  // five terms combine to 0x1F, and XOR with 0x63 gives 0x7C.
  return static_cast<uint8_t>(inv ^ std::rotl(inv, 1) ^ std::rotl(inv, 2) ^ std::rotl(inv, 3) ^
                              std::rotl(inv, 4) ^ 0x63);
}

uint32_t SubWord(uint32_t w) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= uint32_t{AesSbox(static_cast<uint8_t>(w >> (8 * i)))} << (8 * i);
  return r;
}

}  // namespace

Bytes FromHex(std::string_view hex) {
  Bytes out;
  // -1 means that no high digit is waiting. Since other characters are skipped, a pair may be
  // split by a space; "0x12" counts as three digits and throws.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;  // spaces and line breaks
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  if (nibble >= 0) throw std::invalid_argument("odd hex");
  return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  // Each byte uses up one generator call, so adding or reordering RandomBytes calls changes all
  // later data of a test.
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

std::vector<uint32_t> RefRijndaelLongSchedule(const uint8_t key[32], bool published) {
  std::vector<uint32_t> w;
  uint32_t k[8];
  for (int i = 0; i < 8; ++i) k[i] = Le32(key + 4 * i);
  w.assign(k, k + 8);
  uint8_t rcon = 1;
  // Each pass turns the last eight words into the next eight. The key and six passes give 56
  // words; the seventh adds only the four still needed.
  while (w.size() < 60) {
    // RotWord brings byte 1 to byte 0; bytes are little-endian in the words.
    k[0] ^= SubWord(std::rotr(k[7], 8)) ^ rcon;
    rcon = GfMul(rcon, 2);
    if (published) {
      for (int j = 1; j < 4; ++j) k[j] ^= k[j - 1];
      k[4] ^= SubWord(k[3]);
      for (int j = 5; j < 8; ++j) k[j] ^= k[j - 1];
    } else {
      // Here the chain runs through all eight words before SubWord is mixed in, and words 5 to 7
      // are then chained a second time. In the result k[5] is its old value XOR SubWord(k[3]),
      // whereas the published expansion also includes the old k[4].
      for (int j = 1; j < 8; ++j) k[j] ^= k[j - 1];
      k[4] ^= SubWord(k[3]);
      for (int j = 5; j < 8; ++j) k[j] ^= k[j - 1];
    }
    for (int j = 0; j < 8 && w.size() < 60; ++j) w.push_back(k[j]);
  }
  return w;
}

std::unique_ptr<RefBlockCipher> MakeRef(RefCipher cipher, const Bytes& key) {
  switch (cipher) {
    case RefCipher::kRijndael:
      // Up to 16 bytes are padded for AES-128 and 17 to 24 for AES-192; longer keys need the
      // separate schedule, and LongRijndael does its own padding.
      if (key.size() > 24) return std::make_unique<LongRijndael>(key);
      return std::make_unique<CryptoppCipher<CryptoPP::AES>>(Padded(key, key.size() <= 16 ? 16 : 24));
    case RefCipher::kBlowfish: {
      // Crypto++ takes 4 to 56 bytes; a shorter key is used cyclically, so
      // repeating it to four times its length is the same key.
      Bytes k = key;
      if (k.size() < 4) {
        Bytes r;
        // Three bytes become 12 and a single byte becomes 4, the least Crypto++ accepts. An empty
        // key stays empty and is refused by SetKey.
        for (int i = 0; i < 4; ++i) r.insert(r.end(), key.begin(), key.end());
        k = r;
      }
      return std::make_unique<CryptoppCipher<CryptoPP::Blowfish>>(k);
    }
    case RefCipher::kDES:
      return std::make_unique<CryptoppCipher<CryptoPP::DES>>(Padded(key, 8));
    case RefCipher::kTripleDES:
      return std::make_unique<CryptoppCipher<CryptoPP::DES_EDE3>>(Padded(key, 24));
    case RefCipher::kTripleDES24:
      return std::make_unique<TripleDes24>(key);
    case RefCipher::kTwofish:
      return std::make_unique<HalvedTwofish>(key);
    case RefCipher::kTwofishPublished:
      return std::make_unique<CryptoppCipher<CryptoPP::Twofish>>(
          Padded(key, key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32));
    case RefCipher::kSquare:
      return std::make_unique<CryptoppCipher<CryptoPP::Square>>(Padded(key, 16));
  }
  throw std::invalid_argument("cipher");
}

Bytes RefCtsEncrypt(const RefBlockCipher& c, const Bytes& iv, Bytes data) {
  const size_t n = c.BlockSize();
  Bytes f = iv;
  size_t pos = 0;
  for (; pos + n <= data.size(); pos += n) {
    Bytes x(n);
    for (size_t i = 0; i < n; ++i) x[i] = data[pos + i] ^ f[i];
    c.Encrypt(x.data());
    for (size_t i = 0; i < n; ++i) {
      data[pos + i] = x[i];
      // The feedback gathers the IV and all cipher blocks so far by XOR, rather than holding just
      // the last cipher block as CBC does.
      f[i] ^= x[i];
    }
  }
  // A tail shorter than a block is XORed with the enciphered feedback, so the length never
  // changes: 40 bytes with 16-byte blocks are two full blocks and an 8-byte tail.
  if (pos < data.size()) {
    Bytes b = f;
    c.Encrypt(b.data());
    for (size_t i = pos; i < data.size(); ++i) data[i] ^= b[i - pos];
  }
  return data;
}

Bytes RefCtsDecrypt(const RefBlockCipher& c, const Bytes& iv, Bytes data) {
  const size_t n = c.BlockSize();
  Bytes f = iv;
  size_t pos = 0;
  for (; pos + n <= data.size(); pos += n) {
    Bytes x(data.begin() + pos, data.begin() + pos + n);
    c.Decrypt(x.data());
    for (size_t i = 0; i < n; ++i) {
      // The cipher byte is saved before the plain byte overwrites it, because the feedback must
      // take in the cipher text, as it did in RefCtsEncrypt.
      const uint8_t cipher_byte = data[pos + i];
      data[pos + i] = x[i] ^ f[i];
      f[i] ^= cipher_byte;
    }
  }
  if (pos < data.size()) {
    Bytes b = f;
    // Encrypt is right here as well: the tail was XORed with the enciphered feedback, and the same
    // XOR removes it.
    c.Encrypt(b.data());
    for (size_t i = pos; i < data.size(); ++i) data[i] ^= b[i - pos];
  }
  return data;
}

template <class H>
static Bytes Digest(const Bytes& m) {
  H h;
  Bytes d(H::DIGESTSIZE);
  h.CalculateDigest(d.data(), m.data(), m.size());
  return d;
}

Bytes RefMD4(const Bytes& m) { return Digest<CryptoPP::Weak::MD4>(m); }
Bytes RefRipeMD128(const Bytes& m) { return Digest<CryptoPP::RIPEMD128>(m); }
Bytes RefRipeMD256(const Bytes& m) { return Digest<CryptoPP::RIPEMD256>(m); }

Bytes RefEncipherPage(int algorithm, std::string_view password, const Bytes& plain) {
  struct Choice {
    RefCipher cipher;
    size_t key_size;  // the class's largest key
    bool ripemd256;
  };
  static const Choice kChoices[8] = {
      {RefCipher::kRijndael, 32, false},    {RefCipher::kRijndael, 32, true},
      {RefCipher::kDES, 8, false},          {RefCipher::kTripleDES24, 24, false},
      {RefCipher::kBlowfish, 56, true},     {RefCipher::kTwofish, 32, false},
      {RefCipher::kTwofish, 32, true},      {RefCipher::kSquare, 16, false},
  };
  // The number indexes the table directly, so it must lie in 0..7.
  const Choice& c = kChoices[algorithm];
  const Bytes pw = AsBytes(password);
  Bytes digest = c.ripemd256 ? RefRipeMD256(pw) : RefRipeMD128(pw);
  // The min keeps resize from lengthening a digest. Choice 0 keeps 16 bytes and gets AES-128,
  // choice 1 keeps 32 and gets the 14-round schedule, and choice 3 has 16 of 24 bytes, so
  // MakeRef's padding leaves its third DES key zero.
  digest.resize(std::min(digest.size(), c.key_size));
  auto ref = MakeRef(c.cipher, digest);
  // The IV is one block of 0xFF bytes, so its length follows the cipher: 8 for DES and Blowfish,
  // 24 for the triple DES block, 16 for the others.
  return RefCtsEncrypt(*ref, Bytes(ref->BlockSize(), 0xFF), plain);
}
