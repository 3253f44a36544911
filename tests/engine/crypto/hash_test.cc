// The hash frame: the length field, block counting, piecewise input and the
// wipe at destruction.
#include <gtest/gtest.h>

#include <new>
#include <random>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/hash.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

TEST(Hash, LengthFieldCountsInSixtyFourBits) {
  struct Case {
    uint64_t bytes;
    const char* field;  // little-endian bit count
  };
  const Case kCases[] = {
      {0, "0000000000000000"},
      {3, "1800000000000000"},
      {0x1FFFFFFF, "f8ffffff00000000"},           // just below 512 MiB: the low word only
      {0x20000000, "0000000001000000"},           // 512 MiB: 2^32 bits
      {0x80000000, "0000000004000000"},           // 2 GiB
      {0x123456789ABULL, "584d3c2b1a090000"},
      {0x2000000000000000ULL, "0000000000000000"},  // 2^64 bits wraps, as the standards count
  };
  for (const Case& c : kCases) {
    uint8_t field[8];
    PutBitLength(field, c.bytes);
    EXPECT_EQ(ToHex(field, 8), c.field) << c.bytes;
  }
}

// Counts the blocks a message costs.
class CountingRipeMD128 : public THash_RipeMD128 {
 public:
  int blocks = 0;

 protected:
  void TransformBlock(const uint8_t* block) override {
    ++blocks;
    THash_RipeMD128::TransformBlock(block);
  }
};

TEST(Hash, FinalBlocks) {
  // 55 bytes leave room for the pad byte and the length; 56 to 63 do not.
  for (size_t len : {0, 55, 56, 63, 64, 119, 120}) {
    CountingRipeMD128 h;
    h.Init();
    const std::string m(len, 'x');
    h.Calc(m.data(), m.size());
    const int before = h.blocks;
    h.Done();
    EXPECT_EQ(h.blocks - before, len % 64 <= 55 ? 1 : 2) << len;
    EXPECT_EQ(h.Count(), len);
  }
}

TEST(Hash, EmptyCalcChangesNothingAndDoneDoesNotReset) {
  std::mt19937 rng(31);
  const Bytes m = RandomBytes(rng, 70);
  THash_RipeMD256 a, b;
  a.Init();
  b.Init();
  a.Calc(m.data(), 30);
  b.Calc(m.data(), 30);
  b.Calc(nullptr, 0);
  b.Calc(m.data() + 30, 0);
  a.Calc(m.data() + 30, 40);
  b.Calc(m.data() + 30, 40);
  a.Done();
  b.Done();
  EXPECT_EQ(ToHex(a.DigestKey(), 32), ToHex(RefRipeMD256(m)));
  EXPECT_EQ(ToHex(b.DigestKey(), 32), ToHex(RefRipeMD256(m)));
  EXPECT_EQ(a.Count(), 70u);  // Done keeps the count; Init starts over
  a.Init();
  EXPECT_EQ(a.Count(), 0u);
  a.Done();
  EXPECT_EQ(ToHex(a.DigestKey(), 32), ToHex(RefRipeMD256({})));
}

TEST(Hash, DigestIsWipedWhenTheObjectDies) {
  alignas(THash_RipeMD256) unsigned char storage[sizeof(THash_RipeMD256)];
  auto* h = new (storage) THash_RipeMD256();
  h->Init();
  h->Calc("Geheim", 6);
  h->Done();
  const uint8_t* digest = h->DigestKey();
  ASSERT_EQ(ToHex(digest, 32), ToHex(RefRipeMD256(AsBytes("Geheim"))));
  const size_t offset = static_cast<size_t>(digest - storage);
  h->~THash_RipeMD256();
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(storage[offset + i], 0) << i;
}

TEST(Hash, TextResults) {
  // RIPEMD-128("abc") in base 64 (the default format) and as raw bytes.
  EXPECT_EQ(THash::CalcString(&THash_RipeMD128::Create, "abc"), "wUoSGZxm5LqEY2sPaRRMdw==");
  const std::string raw = THash::CalcBuffer(&THash_RipeMD128::Create, "abc", 3, nullptr, 1);
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), "c14a12199c66e4ba84636b0f69144c77");
  THash_MD4 h;
  h.Init();
  h.Done();
  EXPECT_THROW(h.DigestStr(16), Exception);  // hexadecimal has no table
  EXPECT_THROW(h.DigestStr(12345), EStringFormat);
}

}  // namespace
}  // namespace zorcrypto
