// The parts no library has, against constructions inside the test: the
// long-key Rijndael schedule and the Twofish odd subkeys through nettle's
// round functions, the 24-byte triple DES block from Crypto++'s DES, and the
// page mode cmCTS written out from its definition.
#include <gtest/gtest.h>
#include <nettle/aes.h>

#include <random>
#include <vector>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/rijndael.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

// For each key length, `trials` random keys and `blocks` random blocks per
// key: each block encodes as the reference cipher does and decodes back.
void ExpectSameAsRef(TCipher& c, RefCipher kind, std::mt19937& rng, const std::vector<size_t>& lengths, int trials,
                     int blocks) {
  for (size_t len : lengths) {
    for (int trial = 0; trial < trials; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      c.Init(key.data(), key.size(), nullptr);
      auto ref = MakeRef(kind, key);
      for (int b = 0; b < blocks; ++b) {
        Bytes block = RandomBytes(rng, c.BufSize());
        const Bytes plain = block;
        Bytes expected = block;
        ref->Encrypt(expected.data());
        c.EncodeBlock(block.data());
        ASSERT_EQ(ToHex(block), ToHex(expected)) << "key " << ToHex(key);
        c.DecodeBlock(block.data());
        ASSERT_EQ(ToHex(block), ToHex(plain));
      }
    }
  }
}

std::vector<size_t> LengthsFromTo(size_t first, size_t last) {
  std::vector<size_t> lengths;
  for (size_t len = first; len <= last; ++len) lengths.push_back(len);
  return lengths;
}

TEST(Variants, TheTestsOwnExpansionReproducesNettlesAes256) {
  // Checks the word order and S-box of the test's schedule code on the
  // published expansion before trusting it for the other one.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 5; ++trial) {
    const Bytes key = RandomBytes(rng, 32);
    aes256_ctx ctx;
    nettle_aes256_set_encrypt_key(&ctx, key.data());
    const std::vector<uint32_t> w = RefRijndaelLongSchedule(key.data(), true);
    ASSERT_EQ(w, std::vector<uint32_t>(ctx.keys, ctx.keys + 60));
  }
}

TEST(Variants, RijndaelLongKeysFollowTheOwnSchedule) {
  std::mt19937 rng(12);
  TCipher_Rijndael c;
  ExpectSameAsRef(c, RefCipher::kRijndael, rng, LengthsFromTo(25, 32), 4, 4);
}

TEST(Variants, ShortRijndaelKeysArePaddedWithZeros) {
  std::mt19937 rng(13);
  for (size_t len : {5, 20, 27}) {
    const Bytes key = RandomBytes(rng, len);
    Bytes padded = key;
    padded.resize(len <= 16 ? 16 : len <= 24 ? 24 : 32, 0);
    TCipher_Rijndael a, b;
    a.Init(key.data(), key.size(), nullptr);
    b.Init(padded.data(), padded.size(), nullptr);
    Bytes x = RandomBytes(rng, 16), y = x;
    a.EncodeBlock(x.data());
    b.EncodeBlock(y.data());
    EXPECT_EQ(x, y) << len;
  }
}

TEST(Variants, TwofishOddSubkeys) {
  std::mt19937 rng(14);
  TCipher_Twofish c;
  ExpectSameAsRef(c, RefCipher::kTwofish, rng, LengthsFromTo(0, 32), 3, 3);
}

TEST(Variants, TripleDesOn24ByteBlocks) {
  std::mt19937 rng(15);
  TCipher_3TDES c;
  ASSERT_EQ(c.BufSize(), 24u);
  ExpectSameAsRef(c, RefCipher::kTripleDES24, rng, {0, 8, 16, 17, 24}, 4, 1);
  if (HasFatalFailure()) return;
  // Three equal 8-byte parts do not come out equal: the exchange mixes them.
  const Bytes key = RandomBytes(rng, 24);
  c.Init(key.data(), key.size(), nullptr);
  Bytes same(24);
  for (int i = 0; i < 24; ++i) same[i] = static_cast<uint8_t>(i % 8);
  c.EncodeBlock(same.data());
  EXPECT_FALSE(std::equal(same.begin(), same.begin() + 8, same.begin() + 8) &&
               std::equal(same.begin(), same.begin() + 8, same.begin() + 16));
}

TEST(Variants, CtsModeOfEveryCipherClass) {
  struct Case {
    std::unique_ptr<TCipher> cipher;
    RefCipher ref;
  };
  Case cases[] = {
      {std::make_unique<TCipher_Rijndael>(), RefCipher::kRijndael},
      {std::make_unique<TCipher_Blowfish>(), RefCipher::kBlowfish},
      {std::make_unique<TCipher_1DES>(), RefCipher::kDES},
      {std::make_unique<TCipher_3DES>(), RefCipher::kTripleDES},
      {std::make_unique<TCipher_3TDES>(), RefCipher::kTripleDES24},
      {std::make_unique<TCipher_Twofish>(), RefCipher::kTwofish},
      {std::make_unique<TCipher_Square>(), RefCipher::kSquare},
  };
  std::mt19937 rng(16);
  for (Case& c : cases) {
    TCipher& ours = *c.cipher;
    const size_t n = ours.BufSize();
    const Bytes key = RandomBytes(rng, ours.KeySize());
    const Bytes iv = RandomBytes(rng, n);
    ours.Init(key.data(), key.size(), iv.data());
    auto ref = MakeRef(c.ref, key);
    // Every tail length, several whole-block counts.
    for (size_t size = 0; size <= 3 * n + n - 1; ++size) {
      const Bytes plain = RandomBytes(rng, size);
      Bytes data = plain;
      ours.EncodeBuffer(data.data(), data.data(), data.size());
      ours.Done();
      ASSERT_EQ(ToHex(data), ToHex(RefCtsEncrypt(*ref, iv, plain))) << ours.ClassName() << " size " << size;
      ours.DecodeBuffer(data.data(), data.data(), data.size());
      ours.Done();
      ASSERT_EQ(ToHex(data), ToHex(plain)) << ours.ClassName() << " size " << size;
    }
  }
}

}  // namespace
}  // namespace zorcrypto
