// Protection chains, the one-call coding routines, and the operations the
// library does not provide.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/hash.h"
#include "engine/crypto/string_format.h"
#include "engine/crypto/xor_buffers.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

TEST(Protection, ChainsNeverLoop) {
  auto a = std::make_shared<TCipher_Square>("a");
  auto b = std::make_shared<TCipher_Square>("b", a);
  auto c = std::make_shared<THash_MD4>(b);
  EXPECT_EQ(b->Protection(), a);
  for (const auto& loop : {std::shared_ptr<TProtection>(a), std::shared_ptr<TProtection>(c)}) {
    try {
      a->SetProtection(loop);
      FAIL() << "no exception";
    } catch (const EProtection& e) {
      EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_EQ(a->Protection(), nullptr);  // the old chain stays
  }
  b->SetProtection(nullptr);
  a->SetProtection(c);  // no longer a loop
  EXPECT_EQ(a->Protection(), c);
  a->SetProtection(nullptr);
}

TEST(Protection, ChainedCiphersDecodeInReverse) {
  // Encoding runs the chain first, then this cipher; decoding the other way
  // round, so a chained decode undoes a chained encode.
  auto inner = std::make_shared<TCipher_Twofish>("inner");
  TCipher_Rijndael outer("outer", inner);
  std::mt19937 rng(41);
  const Bytes plain = RandomBytes(rng, 100);
  Bytes data = plain;
  outer.CodeBuffer(data.data(), data.size(), TPAction::paEncode);

  // The same as enciphering with each alone, inner first.
  Bytes expected = plain;
  TCipher_Twofish("inner").EncodeBuffer(expected.data(), expected.data(), expected.size());
  TCipher_Rijndael("outer").EncodeBuffer(expected.data(), expected.data(), expected.size());
  EXPECT_EQ(data, expected);

  outer.CodeBuffer(data.data(), data.size(), TPAction::paDecode);
  EXPECT_EQ(data, plain);
}

TEST(Protection, CodeStringRoundTripsThroughBase64) {
  TCipher_Blowfish c("Geheim");
  std::string text(5000, 'x');  // more than one 4096-byte chunk
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  const std::string coded = c.CodeString(text, TPAction::paEncode);
  EXPECT_NE(MimeDecode(coded), text);
  EXPECT_EQ(c.CodeString(coded, TPAction::paDecode), text);
  EXPECT_EQ(c.CodeString("", TPAction::paEncode), "");

  // paCalc runs the data through the cipher but gives it back unchanged.
  EXPECT_EQ(c.CodeString("abc", TPAction::paCalc), MimeEncode("abc"));
}

TEST(Protection, HashAsProtection) {
  THash_RipeMD128 h;
  // paCalc over CodeBuffer leaves the digest of the buffer.
  std::string m = "message digest";
  h.CodeBuffer(m.data(), m.size(), TPAction::paCalc);
  EXPECT_EQ(ToHex(h.DigestKey(), 16), "9e327b3d6e523062afc1132d7df9d1b8");
  EXPECT_EQ(m, "message digest");

  // paEncode masks with digests of the running digest; paDecode removes it.
  std::mt19937 rng(42);
  const Bytes plain = RandomBytes(rng, 50);
  Bytes data = plain;
  h.CodeBuffer(data.data(), data.size(), TPAction::paEncode);
  EXPECT_NE(data, plain);
  h.CodeBuffer(data.data(), data.size(), TPAction::paDecode);
  EXPECT_EQ(data, plain);

  // paScramble overwrites each 16-byte piece with a digest.
  Bytes scrambled = plain;
  h.CodeBuffer(scrambled.data(), scrambled.size(), TPAction::paScramble);
  EXPECT_NE(scrambled, plain);
}

TEST(Protection, WipeActionIsNotProvided) {
  TCipher_Rijndael c("x");
  uint8_t buf[4] = {};
  try {
    c.CodeBuffer(buf, sizeof buf, TPAction::paWipe);
    FAIL() << "no exception";
  } catch (const ECipherException&) {
    FAIL() << "wrong type";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Not implemented 12");
  }
  THash_MD4 h;
  EXPECT_THROW(h.CodeBuffer(buf, sizeof buf, TPAction::paWipe), Exception);
}

TEST(Protection, OperationsNotProvidedSayWhich) {
  // Each raises the library's plain exception (no cipher or format error)
  // with its fixed text.
  const std::pair<std::function<void()>, const char*> kCases[] = {
      {[] { TCipher_Square("x").Identity(); }, "Not implemented 13"},
      {[] { THash_MD4().Identity(); }, "Not implemented 13"},
      {[] { TCipher_Square c; c.TCipher::TestVector(); }, "Not implemented 14"},
      {[] { TCipher_Rijndael().TestVector(); }, "TCipher_Rijndael.TestVector not implemented 20"},
      {[] { TCipher_Blowfish().TestVector(); }, "TCipher_Blowfish.TestVector not implemented 21"},
      {[] { TCipher_1DES().TestVector(); }, "TCipher_1DES.TestVector not implemented"},
      {[] { TCipher_3DES().TestVector(); }, "TCipher_3DES.TestVector not implemented 24"},
      {[] { TCipher_3TDES().TestVector(); }, "TCipher_3TDES.TestVector not implemented 25"},
      {[] { TCipher_Twofish().TestVector(); }, "TCipher_Twofish.TestVector not implemented 26"},
      {[] { TCipher_Square().TestVector(); }, "TCipher_Square.TestVector not implemented 27"},
      {[] { TCipher_Rijndael::SelfTest(); }, "Not implemented 14"},
      {[] { TCipher_3TDES::SelfTest(); }, "Not implemented 14"},
      {[] { THash_MD4 h; h.THash::TestVector(); }, "Not implemented 14"},
      {[] { THash_MD4().TestVector(); }, "THash_MD4.TestVector not implemented 28"},
      {[] { THash_RipeMD128().TestVector(); }, "THash_RipeMD128.TestVector not implemented 30"},
      {[] { THash_RipeMD256().TestVector(); }, "THash_RipeMD256.TestVector not implemented 31"},
      {[] { THash_RipeMD256::SelfTest(); }, "Not implemented 14"},
  };
  for (const auto& [call, text] : kCases) {
    try {
      call();
      ADD_FAILURE() << text << ": no exception";
    } catch (const ECipherException&) {
      ADD_FAILURE() << text << ": a cipher error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

TEST(Protection, XorBuffers) {
  const Bytes a = FromHex("00ff0f5a"), b = FromHex("ffff0fa5");
  Bytes dest(4);
  XorBuffers(a.data(), b.data(), 4, dest.data());
  EXPECT_EQ(ToHex(dest), "ff0000ff");
  Bytes in_a = a, in_b = b;
  XorBuffers(in_a.data(), b.data(), 4, in_a.data());  // into the first
  XorBuffers(a.data(), in_b.data(), 3, in_b.data());  // into the second, three bytes
  EXPECT_EQ(ToHex(in_a), "ff0000ff");
  EXPECT_EQ(ToHex(in_b), "ff0000a5");
}

TEST(Protection, ActionsSelectWhatAnObjectDoes) {
  TCipher_Square c("x");
  c.Actions = {TPAction::paDecode};
  Bytes data(20, 3);
  c.CodeBuffer(data.data(), data.size(), TPAction::paEncode);
  EXPECT_EQ(data, Bytes(20, 3));
}

}  // namespace
}  // namespace zorcrypto
