// The parts no library has, against constructions inside the test: the
// long-key Rijndael schedule and the Twofish odd subkeys through nettle's
// round functions, the 24-byte triple DES block from Crypto++'s DES, and the
// page mode cmCTS written out from its definition.
#include <gtest/gtest.h>
#include <nettle/aes.h>

#include <random>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/rijndael.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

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
  for (size_t len = 25; len <= 32; ++len) {
    for (int trial = 0; trial < 4; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      c.Init(key.data(), key.size(), nullptr);
      auto ref = MakeRef(RefCipher::kRijndael, key);
      for (int b = 0; b < 4; ++b) {
        Bytes block = RandomBytes(rng, 16);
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
  for (size_t len = 0; len <= 32; ++len) {
    for (int trial = 0; trial < 3; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      c.Init(key.data(), key.size(), nullptr);
      auto ref = MakeRef(RefCipher::kTwofish, key);
      for (int b = 0; b < 3; ++b) {
        Bytes block = RandomBytes(rng, 16);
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

TEST(Variants, TripleDesOn24ByteBlocks) {
  std::mt19937 rng(15);
  TCipher_3TDES c;
  ASSERT_EQ(c.BufSize(), 24u);
  for (size_t len : {0, 8, 16, 17, 24}) {
    for (int trial = 0; trial < 4; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      c.Init(key.data(), key.size(), nullptr);
      auto ref = MakeRef(RefCipher::kTripleDES24, key);
      Bytes block = RandomBytes(rng, 24);
      const Bytes plain = block;
      Bytes expected = block;
      ref->Encrypt(expected.data());
      c.EncodeBlock(block.data());
      ASSERT_EQ(ToHex(block), ToHex(expected)) << "key " << ToHex(key);
      c.DecodeBlock(block.data());
      ASSERT_EQ(ToHex(block), ToHex(plain));
    }
  }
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
