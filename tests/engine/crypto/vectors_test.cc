// Published test vectors: FIPS-197, the DES and triple-DES examples,
// Schneier's Blowfish vectors, the Twofish and Square designers' vectors,
// RFC 1320 (MD4), the RIPEMD reference vectors and RFC 4648 (base 64).
#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/hash.h"
#include "engine/crypto/string_format.h"
#include "engine/crypto/twofish.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

// Compares the block ciphers, the hashes and the base 64 functions with fixed answers. The cipher
// tests pass a table of hex strings to CheckBlocks, which enciphers the data in place, compares,
// and deciphers the same buffer back to the plain text. The Twofish test also calls the twofish
// functions directly, because the cipher class expands its key differently; there, as for 32-byte
// Rijndael keys, a test requires that the class does not give the published result. Hashes go
// through Digest, which takes every hash object through one fixed call sequence. Each test builds
// its own objects, so the tests can run in any order.
struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Enciphers `plain` block by block with raw key bytes, checks the result
// and deciphers it back.
template <class C>
void CheckBlocks(const BlockVector& v) {
  // Puts the key into the message of any failure below; the callers loop over their tables, so a
  // line number alone would not tell which vector failed.
  SCOPED_TRACE(v.key);
  C c;
  const Bytes key = FromHex(v.key);
  // The third argument is the IV, which only matters to the chained buffer calls; here each block
  // is enciphered by itself.
  c.Init(key.data(), key.size(), nullptr);
  Bytes data = FromHex(v.plain);
  // Fatal on purpose: with a partial last block the loops below would work past the end of the
  // data. With 8-byte blocks, a 24-byte text takes three calls, at offsets 0, 8 and 16.
  ASSERT_EQ(data.size() % c.BufSize(), 0u);
  for (size_t i = 0; i < data.size(); i += c.BufSize()) c.EncodeBlock(data.data() + i);
  // Decoding the expected text and encoding it again gives both sides the same hex spelling, so
  // only the bytes are compared.
  EXPECT_EQ(ToHex(data), ToHex(FromHex(v.cipher)));
  // Deciphers what EncodeBlock produced, not the table's cipher text, so the round trip is checked
  // even when the comparison above has failed.
  for (size_t i = 0; i < data.size(); i += c.BufSize()) c.DecodeBlock(data.data() + i);
  EXPECT_EQ(ToHex(data), ToHex(FromHex(v.plain)));
}

TEST(PublishedVectors, RijndaelIsAes128And192) {
  const BlockVector kVectors[] = {
      // FIPS-197 appendix B and C.1, C.2.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
  };
  for (const auto& v : kVectors) CheckBlocks<TCipher_Rijndael>(v);
}

TEST(PublishedVectors, RijndaelWith32ByteKeyIsNotAes256) {
  // FIPS-197 C.3 gives 8ea2b7ca516745bfeafc49904b496089; the database's
  // 14-round schedule does not.
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  TCipher_Rijndael c;
  c.Init(key.data(), key.size(), nullptr);
  Bytes block = FromHex("00112233445566778899aabbccddeeff");
  c.EncodeBlock(block.data());
  // Only the difference is pinned here; variant_test.cc compares the output for keys of 25 to 32
  // bytes with a reference cipher.
  EXPECT_NE(ToHex(block), "8ea2b7ca516745bfeafc49904b496089");
}

TEST(PublishedVectors, Des) {
  const BlockVector kVectors[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
  };
  for (const auto& v : kVectors) CheckBlocks<TCipher_1DES>(v);
}

// The key holds three different 8-byte parts, so using them in the wrong order would change the
// result.
TEST(PublishedVectors, TripleDes) {
  // The three-key example of NIST SP 800-67.
  CheckBlocks<TCipher_3DES>({"0123456789abcdef23456789abcdef01456789abcdef0123",
                             "54686520717566636b2062726f776e20666f78206a756d70",
                             "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"});
}

TEST(PublishedVectors, Blowfish) {
  const BlockVector kVectors[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  for (const auto& v : kVectors) CheckBlocks<TCipher_Blowfish>(v);
}

TEST(PublishedVectors, TwofishWithThePublishedSchedule) {
  const BlockVector kVectors[] = {
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
       "37527be0052334b89f0cfccae87cfa20"},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key);
    const Bytes key = FromHex(v.key);
    twofish::Schedule s;
    // The schedule has to be asked for by name; the class further down takes no such choice in
    // Init and ends up with other odd subkeys.
    twofish::SetKey(s, key.data(), key.size(), twofish::OddSubkeys::kPublished);
    Bytes block = FromHex(v.plain);
    twofish::EncryptBlock(s, block.data());
    EXPECT_EQ(ToHex(block), v.cipher);
    twofish::DecryptBlock(s, block.data());
    EXPECT_EQ(ToHex(block), v.plain);

    // The database's class does not give the published cipher text.
    TCipher_Twofish c;
    c.Init(key.data(), key.size(), nullptr);
    // Loaded afresh, so that the check of the class does not depend on the decryption above having
    // restored the block.
    block = FromHex(v.plain);
    c.EncodeBlock(block.data());
    EXPECT_NE(ToHex(block), v.cipher);
  }
}

TEST(PublishedVectors, Square) {
  CheckBlocks<TCipher_Square>(
      {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f", "7c3491d94994e70f0ec2e7a5ccb5a14f"});
}

// The message is a std::string because two of the inputs are built at run time. A null md4 means
// that no MD4 answer is listed; the two RIPEMD fields must be set, since the loop uses them
// without a test.
struct HashVector {
  std::string message;
  const char* md4;
  const char* ripemd128;
  const char* ripemd256;
};

// Creates the hash through its factory function, feeds the whole message in one Calc call and
// reads the digest only after Done has finished it. The digest is turned into text while the hash
// object still exists.
std::string Digest(THashClass cls, const std::string& m) {
  auto h = cls();
  h->Init();
  h->Calc(m.data(), m.size());
  h->Done();
  return ToHex(h->DigestKey(), h->DigestKeySize());
}

TEST(PublishedVectors, Hashes) {
  std::string digits;
  for (int i = 0; i < 8; ++i) digits += "1234567890";
  // The lengths matter because these hashes work on 64-byte blocks and append a marker byte and an
  // 8-byte length. The 56-byte message leaves no room for both and needs a second block, 80 bytes
  // also end in a second one, and 1000000 bytes fill exactly 15625 blocks before the padding.
  const HashVector kVectors[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "cdf26213a150dc3ecb610f18f6b38b46",
       "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24", "86be7afa339d0fc7cfc785e72f578d33",
       "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d", "c14a12199c66e4ba84636b0f69144c77",
       "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "d9130a8164549fe818874806e1c7014b", "9e327b3d6e523062afc1132d7df9d1b8",
       "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "fd2aa607f71dc8f510714922b371834e",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr, "a1aa0689d0fafa2ddc22e88b49133a06",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
       "d1e959eb179c911faea4624c60c5c702", "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {digits, "e33b4ddc9c38f2199c3e7b164fcc0536", "3f45ef194732c2dbb2c4a2c769795fa3",
       "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {std::string(1000000, 'a'), nullptr, "4a7f5723f954eba1216c9d8f6320431f",
       "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const HashVector& v : kVectors) {
    // Cut to 20 characters to keep the million-byte message out of the failure output.
    SCOPED_TRACE(v.message.substr(0, 20));
    // Comparing a string with a null pointer is undefined, so the entries without an MD4 answer
    // must be skipped.
    if (v.md4) {
      EXPECT_EQ(Digest(&THash_MD4::Create, v.message), v.md4);
    }
    EXPECT_EQ(Digest(&THash_RipeMD128::Create, v.message), v.ripemd128);
    EXPECT_EQ(Digest(&THash_RipeMD256::Create, v.message), v.ripemd256);
  }
}

TEST(PublishedVectors, Base64) {
  // Covers each remainder of the length modulo 3: one byte left over gives two padding signs, two
  // give one, none gives none. For "f", 0x66 splits into the 6-bit values 25 and 32, which are Z
  // and g.
  const std::pair<const char*, const char*> kVectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : kVectors) {
    EXPECT_EQ(MimeEncode(plain), text);
    EXPECT_EQ(MimeDecode(text), plain);
  }
}

}  // namespace
}  // namespace zorcrypto
