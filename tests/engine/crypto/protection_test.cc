// Protection chains and the one-call coding routines.
#include <gtest/gtest.h>

#include <random>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/hash.h"
#include "engine/crypto/string_format.h"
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

TEST(Protection, ActionsSelectWhatAnObjectDoes) {
  TCipher_Square c("x");
  c.Actions = {TPAction::paDecode};
  Bytes data(20, 3);
  c.CodeBuffer(data.data(), data.size(), TPAction::paEncode);
  EXPECT_EQ(data, Bytes(20, 3));
}

}  // namespace
}  // namespace zorcrypto
