// The cipher frame: keying, the state of V/F/B, the modes and their errors.
#include <gtest/gtest.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <random>

#include "engine/crypto/ciphers.h"
#include "engine/crypto/crypto_error.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

// Copies the bytes, so a saved Feedback() keeps its old value after the cipher moves on; the
// comparison across Done() further down depends on that.
Bytes Vec(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

// An AES-128 keyed cipher with a known key and IV, and Crypto++'s AES for
// the same key.
struct Keyed {
  Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  Bytes iv = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  TCipher_Rijndael c;
  // Built from key, so it must stay declared after it: members are initialized in declaration
  // order.
  CryptoPP::AES::Encryption aes{key.data(), key.size()};
  // Init takes the key bytes as they are, with no hashing, so c and aes run under the same 16
  // bytes.
  Keyed() { c.Init(key.data(), key.size(), iv.data()); }
  // Enciphers one raw 16-byte block with no chaining. The parameter is a copy, so callers can pass
  // k.iv or a running feedback and still have it afterwards.
  Bytes E(Bytes b) const {
    aes.ProcessBlock(b.data());
    return b;
  }
};

// The result has the length of a, and b must be at least as long, since the loop indexes b by the
// size of a.
Bytes Xor(Bytes a, const Bytes& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
  return a;
}

TEST(Cipher, UnkeyedCipherRefusesToWork) {
  TCipher_Rijndael c;
  EXPECT_FALSE(c.Initialized());
  uint8_t buf[16] = {};
  // Both directions must fail with the same code and text, so the second pass repeats the check
  // for decoding.
  for (int decode = 0; decode < 2; ++decode) {
    try {
      if (decode) {
        c.DecodeBuffer(buf, buf, sizeof buf);
      } else {
        c.EncodeBuffer(buf, buf, sizeof buf);
      }
      FAIL() << "no exception";
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.ErrorCode(), 3);
      EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
    }
  }
  EXPECT_THROW(c.BeginCoding(TPAction::paEncode), ECipherException);
}

TEST(Cipher, EmptyAndShortBuffers) {
  Keyed k;
  Bytes data = FromHex("0102030405");
  // A length of zero is no step at all: neither the data nor the feedback moves.
  k.c.EncodeBuffer(data.data(), data.data(), 0);
  EXPECT_EQ(ToHex(data), "0102030405");
  EXPECT_EQ(Vec(k.c.Feedback(), 16), k.iv);

  // Fewer bytes than a block: P xor E(V), and F = E(V) xor V.
  const Bytes ev = k.E(k.iv);
  // Only 5 bytes of E(V) reach the data, but the feedback takes in the full 16-byte block.
  k.c.EncodeBuffer(data.data(), data.data(), data.size());
  EXPECT_EQ(data, Xor(FromHex("0102030405"), Bytes(ev.begin(), ev.begin() + 5)));
  EXPECT_EQ(Vec(k.c.Feedback(), 16), Xor(ev, k.iv));
}

TEST(Cipher, CallsContinueOneMessageUntilDone) {
  Keyed k;
  std::mt19937 rng(21);
  const Bytes plain = RandomBytes(rng, 77);
  Bytes whole = plain;
  k.c.EncodeBuffer(whole.data(), whole.data(), whole.size());
  k.c.Done();

  Bytes parts = plain;
  // The split falls on a block boundary: 32 is two blocks, and 45 is two more plus a 13-byte tail,
  // just as 77 is four blocks plus 13. The second call therefore meets the same blocks and tail as
  // the single call did.
  k.c.EncodeBuffer(parts.data(), parts.data(), 32);
  k.c.EncodeBuffer(parts.data() + 32, parts.data() + 32, 45);
  k.c.Done();
  EXPECT_EQ(parts, whole);

  // Done between the calls restarts the second part from V.
  Bytes restarted = plain;
  k.c.EncodeBuffer(restarted.data(), restarted.data(), 32);
  const Bytes f = Vec(k.c.Feedback(), 16);
  // Done moves the running feedback into Buffer() and sets Feedback() back to the initial vector.
  k.c.Done();
  EXPECT_EQ(Vec(k.c.Buffer(), 16), f);
  EXPECT_EQ(Vec(k.c.Feedback(), 16), k.iv);
  k.c.EncodeBuffer(restarted.data() + 32, restarted.data() + 32, 45);
  Bytes alone(plain.begin() + 32, plain.end());
  // Without this Done the separate message would start from the feedback of the previous call and
  // could not match.
  k.c.Done();
  k.c.EncodeBuffer(alone.data(), alone.data(), alone.size());
  EXPECT_EQ(Bytes(restarted.begin() + 32, restarted.end()), alone);
}

TEST(Cipher, InitialVectorFromInitKey) {
  // With its own Vector as IVector the initial vector is 0xFF bytes; with
  // none it is E(0xFF...) under the derived key (default hash RIPEMD-256).
  TCipher_Rijndael own;
  own.InitKey("Geheim", own.Vector());
  EXPECT_EQ(Vec(own.Vector(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Vec(own.Feedback(), 16), Bytes(16, 0xFF));
  EXPECT_TRUE(own.Initialized());
  EXPECT_TRUE(own.HasHashKey());

  TCipher_Rijndael none;
  none.InitKey("Geheim", nullptr);
  auto ref = MakeRef(RefCipher::kRijndael, RefRipeMD256(AsBytes("Geheim")));
  Bytes ev(16, 0xFF);
  ref->Encrypt(ev.data());
  EXPECT_EQ(Vec(none.Vector(), 16), ev);
  EXPECT_EQ(Vec(none.Feedback(), 16), ev);
}

TEST(Cipher, ConstructorWithPasswordKeysWithTheDefaultHash) {
  TCipher_Square c("Geheim");
  ASSERT_TRUE(c.Initialized());
  Bytes key = RefRipeMD256(AsBytes("Geheim"));
  // The digest has 32 bytes and Square takes a 16-byte key, so only the first half counts.
  key.resize(16);
  auto ref = MakeRef(RefCipher::kSquare, key);
  Bytes iv(16, 0xFF);
  ref->Encrypt(iv.data());
  std::mt19937 rng(22);
  // 100 bytes are six blocks and a 4-byte tail, so the short-block path is compared with the
  // reference as well.
  const Bytes plain = RandomBytes(rng, 100);
  Bytes data = plain;
  c.EncodeBuffer(data.data(), data.data(), data.size());
  EXPECT_EQ(data, RefCtsEncrypt(*ref, iv, plain));
}

TEST(Cipher, InitKeyEnciphersTheDigestItLeftInTheHash) {
  TCipher_Blowfish c;
  // Has to come before InitKey, which hashes the password with the class set at that time.
  c.SetHashClass(&THash_RipeMD128::Create);
  c.InitKey("Geheim", c.Vector());
  const Bytes digest = RefRipeMD128(AsBytes("Geheim"));
  EXPECT_NE(Vec(c.Hash().DigestKey(), 16), digest);
  // The key is still the digest's bytes.
  auto ref = MakeRef(RefCipher::kBlowfish, digest);
  // Blowfish works on 8-byte blocks, unlike the 16 bytes of the other ciphers keyed here.
  Bytes a(8, 0x42), b(8, 0x42);
  ref->Encrypt(a.data());
  c.EncodeBlock(b.data());
  EXPECT_EQ(a, b);
}

TEST(Cipher, LongKeysAreCut) {
  std::mt19937 rng(23);
  const Bytes key = RandomBytes(rng, 40);
  TCipher_Rijndael a, b;
  // The vector plays no part in this comparison, because EncodeBlock enciphers a single block
  // without feedback.
  a.Init(key.data(), 40, nullptr);
  b.Init(key.data(), 32, nullptr);
  Bytes x(16, 7), y(16, 7);
  a.EncodeBlock(x.data());
  b.EncodeBlock(y.data());
  EXPECT_EQ(x, y);
  EXPECT_EQ(TCipher_Rijndael::MaxKeySize(), 32u);
}

TEST(Cipher, HashClassProperty) {
  TCipher_1DES c;
  EXPECT_EQ(c.HashClass(), DefaultHashClass());
  EXPECT_STREQ(c.Hash().ClassName(), "THash_RipeMD256");
  THash* first = &c.Hash();
  c.SetHashClass(DefaultHashClass());
  EXPECT_EQ(&c.Hash(), first);  // the same class keeps the object
  c.SetHashClass(&THash_RipeMD128::Create);
  EXPECT_STREQ(c.Hash().ClassName(), "THash_RipeMD128");
  // Null selects the default class again; it does not leave the cipher without a hash.
  c.SetHashClass(nullptr);
  EXPECT_EQ(c.HashClass(), DefaultHashClass());
  EXPECT_STREQ(c.Hash().ClassName(), "THash_RipeMD256");
}

TEST(Cipher, EmptyBlowfishKeyIsRefused) {
  // Keyed first, so that the last check shows a refused Init also drops the key that was there
  // before.
  TCipher_Blowfish c("something");
  ASSERT_TRUE(c.Initialized());
  const uint8_t key[1] = {0};
  try {
    c.Init(key, 0, nullptr);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_STREQ(e.what(), "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Blowfish must be to 1-56 bytes");
  }
  EXPECT_FALSE(c.Initialized());
}

TEST(Cipher, ProtectWipesAndUnkeys) {
  Keyed k;
  // 40 bytes move the feedback away from the vector, and Done then copies it into the buffer, so
  // Protect has something to wipe in both.
  Bytes data(40, 1);
  k.c.EncodeBuffer(data.data(), data.data(), data.size());
  k.c.Done();
  k.c.Protect();
  EXPECT_FALSE(k.c.Initialized());
  EXPECT_FALSE(k.c.HasHashKey());
  EXPECT_EQ(Vec(k.c.Vector(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Vec(k.c.Feedback(), 16), Bytes(16, 0xFF));
  EXPECT_EQ(Vec(k.c.Buffer(), 16), Bytes(16, 0));
  EXPECT_THROW(k.c.EncodeBuffer(data.data(), data.data(), 1), ECipherException);
}

// The other modes against Crypto++ (CBC, 8-bit CFB) or their definitions.
TEST(Cipher, OtherModes) {
  std::mt19937 rng(24);
  const Bytes plain = RandomBytes(rng, 64);
  Keyed k;

  {  // CBC on whole blocks.
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cbc(k.key.data(), k.key.size(), k.iv.data());
    Bytes expected(plain.size());
    cbc.ProcessData(expected.data(), plain.data(), plain.size());
    k.c.Mode = TCipherMode::cmCBC;
    Bytes data(plain.size());
    k.c.EncodeBuffer(plain.data(), data.data(), plain.size());
    EXPECT_EQ(data, expected);
  }
  {  // CFB with 8-bit feedback.
    // The last argument is the feedback size in bytes; 1 gives the 8-bit variant.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfb(k.key.data(), k.key.size(), k.iv.data(), 1);
    Bytes expected(plain.size() - 3);
    cfb.ProcessData(expected.data(), plain.data(), expected.size());
    // The mode is changed only after Done, so each block starts again from the initial vector.
    k.c.Done();
    k.c.Mode = TCipherMode::cmCFB;
    Bytes data(plain.begin(), plain.end() - 3);
    k.c.EncodeBuffer(data.data(), data.data(), data.size());
    EXPECT_EQ(data, expected);
  }
  {  // OFB with 8-bit feedback: the key stream is the first byte of E(F).
    Bytes f = k.iv, expected = plain;
    for (auto& byte : expected) {
      const Bytes b = k.E(f);
      byte ^= b[0];
      // The register drops its first byte and takes in the key stream byte. CFB would take in the
      // enciphered byte here instead.
      f.erase(f.begin());
      f.push_back(b[0]);
    }
    k.c.Done();
    k.c.Mode = TCipherMode::cmOFB;
    Bytes data = plain;
    k.c.EncodeBuffer(data.data(), data.data(), data.size());
    EXPECT_EQ(data, expected);
  }
  {  // ECB: whole blocks only; a partial block is refused, data untouched.
    k.c.Done();
    k.c.Mode = TCipherMode::cmECB;
    Bytes data = plain;
    k.c.EncodeBuffer(data.data(), data.data(), 32);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), k.E(Bytes(plain.begin(), plain.begin() + 16)));
    Bytes partial = plain;
    // 20 bytes are one block and 4 over. The first block stays unchanged too, so the length is
    // refused before any data is written.
    EXPECT_THROW(k.c.EncodeBuffer(partial.data(), partial.data(), 20), ECipherException);
    EXPECT_EQ(partial, plain);
  }
  // Every mode deciphers what it enciphered, between separate buffers too.
  for (TCipherMode mode : {TCipherMode::cmCTS, TCipherMode::cmCBC, TCipherMode::cmCFB, TCipherMode::cmOFB,
                           TCipherMode::cmECB}) {
    k.c.Done();
    k.c.Mode = mode;
    // ECB gets three whole blocks; the others get 61 bytes, three blocks and a 13-byte tail.
    const size_t size = mode == TCipherMode::cmECB ? 48 : 61;
    Bytes enc(size), dec(size);
    k.c.EncodeBuffer(plain.data(), enc.data(), size);
    // Deciphering has to start from the same vector as enciphering did, hence the Done between
    // them.
    k.c.Done();
    k.c.DecodeBuffer(enc.data(), dec.data(), size);
    k.c.Done();
    EXPECT_EQ(dec, Bytes(plain.begin(), plain.begin() + size)) << static_cast<int>(mode);
  }
}

TEST(Cipher, MacModesLeaveTheDataAndRunTheFeedback) {
  std::mt19937 rng(25);
  const Bytes plain = RandomBytes(rng, 40);  // two blocks and an 8-byte tail
  const Bytes p0(plain.begin(), plain.begin() + 16), p1(plain.begin() + 16, plain.begin() + 32);
  Keyed k;
  // A mode and the feedback it must leave behind after the 40 bytes.
  struct Case {
    TCipherMode mode;
    Bytes expected;
  };
  Bytes f = k.iv;
  // cmCTSMAC: B = E(P ^ F), F ^= B; tail: F ^= E(F).
  for (const Bytes& p : {p0, p1}) f = Xor(f, k.E(Xor(p, f)));
  const Bytes cts_mac = Xor(f, k.E(f));
  // cmCBCMAC: F = E(P ^ F); same tail.
  f = k.iv;
  for (const Bytes& p : {p0, p1}) f = k.E(Xor(p, f));
  const Bytes cbc_mac = Xor(f, k.E(f));
  // cmCFBMAC: per byte, F shifts in p ^ E(F)[0].
  f = k.iv;
  // Works byte by byte, so the 40 bytes are 40 equal steps and need no rule for a tail.
  for (uint8_t p : plain) {
    const uint8_t b = k.E(f)[0];
    f.erase(f.begin());
    f.push_back(p ^ b);
  }
  const Case cases[] = {{TCipherMode::cmCTSMAC, cts_mac}, {TCipherMode::cmCBCMAC, cbc_mac},
                        {TCipherMode::cmCFBMAC, f}};
  for (const Case& c : cases) {
    k.c.Done();
    k.c.Mode = c.mode;
    // The 0x5A filling makes any write to the destination visible.
    Bytes data = plain, dest(plain.size(), 0x5A);
    k.c.EncodeBuffer(data.data(), dest.data(), data.size());
    EXPECT_EQ(data, plain);
    EXPECT_EQ(dest, Bytes(plain.size(), 0x5A));
    // Read before Done, which would put the initial vector back in place of the result.
    EXPECT_EQ(Vec(k.c.Feedback(), 16), c.expected) << static_cast<int>(c.mode);
    k.c.Done();
    k.c.DecodeBuffer(data.data(), data.data(), data.size());  // the same as encode
    EXPECT_EQ(Vec(k.c.Feedback(), 16), c.expected);
  }
}

}  // namespace
}  // namespace zorcrypto
