// The ciphers and hashes against Crypto++ on random keys and data.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/hash.h"
#include "engine/crypto/rijndael.h"
#include "engine/crypto/twofish.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

// Random keys of every length from min_key to max_key, several random blocks
// each: EncodeBlock must match the reference, DecodeBlock must invert it.
void CompareBlocks(TCipher& ours, RefCipher ref_cipher, size_t min_key, size_t max_key, uint32_t seed) {
  // The fixed seed makes a failure repeatable: std::mt19937 gives the same sequence for the same
  // seed, and keys and blocks are drawn from it in a fixed order.
  std::mt19937 rng(seed);
  for (size_t len = min_key; len <= max_key; ++len) {
    for (int trial = 0; trial < 3; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      // The same object is keyed again for each trial, so anything left over from the previous key
      // shows up as a mismatch.
      ours.Init(key.data(), key.size(), nullptr);
      auto ref = MakeRef(ref_cipher, key);
      // The blocks below are allocated with BufSize() bytes while the reference enciphers
      // BlockSize() bytes in place, so the sizes have to agree before any block is touched.
      ASSERT_EQ(ref->BlockSize(), ours.BufSize());
      for (int b = 0; b < 4; ++b) {
        Bytes block = RandomBytes(rng, ours.BufSize());
        Bytes expected = block;
        ref->Encrypt(expected.data());
        const Bytes plain = block;
        ours.EncodeBlock(block.data());
        ASSERT_EQ(ToHex(block), ToHex(expected)) << ours.ClassName() << " key " << ToHex(key);
        // The input here is the cipher text just shown equal to the reference, so getting the
        // plain block back proves the decoder without calling the reference's Decrypt.
        ours.DecodeBlock(block.data());
        ASSERT_EQ(ToHex(block), ToHex(plain)) << ours.ClassName() << " key " << ToHex(key);
      }
    }
  }
}

TEST(Differential, RijndaelUpTo24ByteKeysIsAes) {
  TCipher_Rijndael c;
  // 24 bytes is the last length for which MakeRef uses Crypto++'s AES; a longer key would select
  // the 14-round reference. The run covers 25 lengths, 3 keys each and 4 blocks per key, 300
  // blocks in all.
  CompareBlocks(c, RefCipher::kRijndael, 0, 24, 1);
}

// Both Rijndael implementations (the tables and, where the processor has
// them, the AES round instructions) against the reference on every key size,
// the own 14-round schedule included: single blocks both ways, and runs of
// page-mode blocks of many lengths, each run split in two calls so that the
// feedback carried between calls counts too.
TEST(Differential, RijndaelImplementationsAgreeWithTheReference) {
  struct Implementation {
    const char* name;
    void (*encrypt_block)(const rijndael::Schedule&, uint8_t*);
    void (*decrypt_block)(const rijndael::Schedule&, uint8_t*);
    void (*encrypt_cts)(const rijndael::Schedule&, uint8_t*, uint8_t*, size_t);
    void (*decrypt_cts)(const rijndael::Schedule&, uint8_t*, uint8_t*, size_t);
  };
  std::vector<Implementation> implementations = {
      {"tables", &rijndael::portable::EncryptBlock, &rijndael::portable::DecryptBlock, &rijndael::portable::EncryptCTS,
       &rijndael::portable::DecryptCTS}};
  // Calling the AES functions on a processor without the instructions would crash the test, so
  // they join the list only after this check.
  if (rijndael::HaveAesInstructions()) {
    implementations.push_back({"AES instructions", &rijndael::aesni::EncryptBlock, &rijndael::aesni::DecryptBlock,
                               &rijndael::aesni::EncryptCTS, &rijndael::aesni::DecryptCTS});
  }
  EXPECT_EQ(rijndael::UsesAesInstructions(), rijndael::HaveAesInstructions());
  // The generator runs on across both implementations, so they get different keys and data. Each
  // is measured against the reference, not against the other.
  std::mt19937 rng(17);
  for (const Implementation& impl : implementations) {
    SCOPED_TRACE(impl.name);
    for (size_t len = 0; len <= rijndael::kMaxKeySize; ++len) {
      const Bytes key = RandomBytes(rng, len);
      rijndael::Schedule schedule;
      // One SetKey serves both implementations, so each has to read the same Schedule layout, for
      // encryption and decryption alike.
      rijndael::SetKey(schedule, key.data(), key.size());
      const auto ref = MakeRef(RefCipher::kRijndael, key);
      Bytes block = RandomBytes(rng, 16), expected = block;
      const Bytes plain = block;
      ref->Encrypt(expected.data());
      impl.encrypt_block(schedule, block.data());
      ASSERT_EQ(ToHex(block), ToHex(expected)) << "key " << ToHex(key);
      impl.decrypt_block(schedule, block.data());
      ASSERT_EQ(ToHex(block), ToHex(plain)) << "key " << ToHex(key);
      for (size_t blocks : {1, 2, 3, 4, 5, 7, 8, 9, 16, 63, 253}) {
        const Bytes iv = RandomBytes(rng, 16);
        const Bytes message = RandomBytes(rng, 16 * blocks);
        const Bytes cipher_text = RefCtsEncrypt(*ref, iv, message);
        // The split may be anything from 0 to blocks inclusive, so either call can get zero blocks
        // and must then leave the feedback alone. With one block the runs are 0 + 1 or 1 + 0.
        const size_t first = rng() % (blocks + 1);
        Bytes data = message, feedback = iv;
        impl.encrypt_cts(schedule, feedback.data(), data.data(), first);
        impl.encrypt_cts(schedule, feedback.data(), data.data() + 16 * first, blocks - first);
        ASSERT_EQ(ToHex(data), ToHex(cipher_text)) << "key " << ToHex(key) << ", " << blocks << " blocks";
        // The encrypting calls have advanced the feedback, so decryption has to start from the IV
        // again.
        feedback = iv;
        impl.decrypt_cts(schedule, feedback.data(), data.data(), first);
        impl.decrypt_cts(schedule, feedback.data(), data.data() + 16 * first, blocks - first);
        ASSERT_EQ(ToHex(data), ToHex(message)) << "key " << ToHex(key) << ", " << blocks << " blocks";
      }
    }
  }
}

TEST(Differential, Des) {
  TCipher_1DES c;
  // Parity bits need no adjusting in the random keys, because DES ignores the low bit of each key
  // byte.
  CompareBlocks(c, RefCipher::kDES, 0, 8, 2);
}

TEST(Differential, TripleDesIncludingTheZeroThirdKey) {
  TCipher_3DES c;
  // Keys of up to 16 bytes leave the third DES key all zero; 17 to 23 bytes leave it partly zero.
  CompareBlocks(c, RefCipher::kTripleDES, 0, 24, 3);
}

TEST(Differential, TripleDesWith16ByteKeyIsNotTwoKeyTripleDes) {
  // K3 is eight zero bytes, not K1 as in two-key triple DES.
  std::mt19937 rng(8);
  const Bytes key = RandomBytes(rng, 16);
  TCipher_3DES c;
  c.Init(key.data(), key.size(), nullptr);
  Bytes two_key = key;
  two_key.insert(two_key.end(), key.begin(), key.begin() + 8);
  auto k3_is_k1 = MakeRef(RefCipher::kTripleDES, two_key);
  // Both ciphers get the same block and share K1 and K2, so a difference in the results can only
  // come from K3.
  Bytes a(8, 0x11), b(8, 0x11);
  c.EncodeBlock(a.data());
  k3_is_k1->Encrypt(b.data());
  EXPECT_NE(a, b);
}

TEST(Differential, Blowfish) {
  TCipher_Blowfish c;
  // Lengths start at 1 because the reference repeats a short key, and an empty one has nothing to
  // repeat.
  CompareBlocks(c, RefCipher::kBlowfish, 1, 56, 4);
}

TEST(Differential, Square) {
  TCipher_Square c;
  CompareBlocks(c, RefCipher::kSquare, 0, 16, 5);
}

TEST(Differential, TwofishWithThePublishedSchedule) {
  std::mt19937 rng(6);
  for (size_t len = 0; len <= 32; ++len) {
    for (int trial = 0; trial < 3; ++trial) {
      const Bytes key = RandomBytes(rng, len);
      twofish::Schedule s;
      // The test calls the twofish functions directly because the choice of odd subkeys is an
      // argument of SetKey.
      twofish::SetKey(s, key.data(), key.size(), twofish::OddSubkeys::kPublished);
      auto ref = MakeRef(RefCipher::kTwofishPublished, key);
      for (int b = 0; b < 4; ++b) {
        Bytes block = RandomBytes(rng, 16);
        Bytes expected = block;
        ref->Encrypt(expected.data());
        const Bytes plain = block;
        twofish::EncryptBlock(s, block.data());
        ASSERT_EQ(ToHex(block), ToHex(expected)) << "key " << ToHex(key);
        twofish::DecryptBlock(s, block.data());
        ASSERT_EQ(ToHex(block), ToHex(plain));
      }
    }
  }
}

// Feeds `m` in pieces whose sizes cycle through 55, 56, 63, 64 and 65 bytes,
// the sizes around the 64-byte block and the 56-byte length boundary.
Bytes DigestInPieces(THashClass cls, const Bytes& m, size_t first_piece) {
  static const size_t kPieces[] = {55, 56, 63, 64, 65};
  auto h = cls();
  h->Init();
  size_t pos = 0;
  // first_piece sets where the cycle starts, and the last piece is cut to what remains: 120 bytes
  // from position 0 go in as 55, 56 and 9. An empty message never reaches Calc.
  for (size_t i = first_piece; pos < m.size(); ++i) {
    const size_t n = std::min(kPieces[i % 5], m.size() - pos);
    h->Calc(m.data() + pos, n);
    pos += n;
  }
  h->Done();
  return Bytes(h->DigestKey(), h->DigestKey() + h->DigestKeySize());
}

TEST(Differential, HashesFedInPieces) {
  struct Case {
    THashClass cls;
    Bytes (*ref)(const Bytes&);
  };
  const Case kCases[] = {
      {&THash_MD4::Create, &RefMD4},
      {&THash_RipeMD128::Create, &RefRipeMD128},
      {&THash_RipeMD256::Create, &RefRipeMD256},
  };
  std::mt19937 rng(7);
  for (const Case& c : kCases) {
    // A pad byte and an 8-byte length must follow the data: 55 + 1 + 8 fills one 64-byte block
    // exactly, while 56 spills into another. 119 and 120 repeat this one block later.
    for (size_t len : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300, 1000, 4096, 4097}) {
      const Bytes m = RandomBytes(rng, len);
      const Bytes expected = c.ref(m);
      for (size_t first = 0; first < 5; ++first) {
        ASSERT_EQ(ToHex(DigestInPieces(c.cls, m, first)), ToHex(expected)) << "length " << len;
      }
    }
  }
}

}  // namespace
}  // namespace zorcrypto
