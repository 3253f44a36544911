// Both MD5s (the security handler's and the image identities' block hash)
// against RFC 1321's test suite and against each other, and RC4 against
// RFC 6229's vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "pdf/crypto_hash.h"
#include "pdf/md5.h"
#include "pdf/rc4.h"

namespace zetpdf {
namespace {

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(kHex[p[i] >> 4]);
    s.push_back(kHex[p[i] & 15]);
  }
  return s;
}

struct Md5Case {
  const char* input;
  const char* digest;
};

const Md5Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Rfc1321SuiteInOneCall) {
  for (const Md5Case& c : kRfc1321) {
    EXPECT_EQ(MD5String(c.input), c.digest) << '"' << c.input << '"';
  }
}

TEST(Md5Test, AnySplitIntoUpdatesGivesTheSameDigest) {
  for (const Md5Case& c : kRfc1321) {
    const std::size_t len = std::strlen(c.input);
    for (std::size_t piece : {1u, 3u, 7u, 63u, 64u, 65u}) {
      TrpxMD5 md5;
      for (std::size_t pos = 0; pos < len; pos += piece) {
        md5.Update(c.input + pos, std::min(piece, len - pos));
      }
      md5.Update(c.input, 0);  // empty updates change nothing
      md5.Finalize();
      EXPECT_EQ(Hex(md5.Digest(), 16), c.digest) << '"' << c.input << "\" in pieces of " << piece;
    }
  }
}

TEST(Md5Test, FinalizeWipesStateAndInitStartsAfresh) {
  TrpxMD5 md5;
  md5.Update("abc", 3);
  md5.Finalize();
  EXPECT_EQ(Hex(md5.Digest(), 16), "900150983cd24fb0d6963f7d28e17f72");
  md5.Init();
  md5.Update("a", 1);
  md5.Finalize();
  EXPECT_EQ(Hex(md5.Digest(), 16), "0cc175b9c0f1b6a831c399e269772661");

  std::uint8_t out[16];
  MD5Digest("abc", 3, out);
  EXPECT_EQ(Hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, LongInputCrossesManyBlocks) {
  // One million "a": the classic long vector.
  const std::string a(1000000, 'a');
  EXPECT_EQ(MD5String(a), "7707d6ae4e027c70eea2a935c2296f21");
}

std::string Digest(TCryptoHash& hash) {
  std::uint8_t out[16];
  hash.GetDigest(out, sizeof out);
  return Hex(out, sizeof out);
}

// Each vector pushed whole, byte by byte, as a stream and in pieces that
// end inside, at and past the 64-byte blocks.
TEST(CryptoMd5Test, Rfc1321SuiteHoweverItIsPushed) {
  TCryptoMD5 md5;
  EXPECT_EQ(md5.ChunkSize(), 64u);
  EXPECT_EQ(md5.DigestSize(), 16u);
  for (const Md5Case& c : kRfc1321) {
    SCOPED_TRACE(c.input);
    const std::size_t len = std::strlen(c.input);
    md5.Push(c.input, len);
    EXPECT_EQ(Digest(md5), c.digest);
    for (std::size_t i = 0; i < len; ++i) md5.Push(static_cast<std::uint8_t>(c.input[i]));
    EXPECT_EQ(Digest(md5), c.digest);
    // The whole stream, wherever it stands.
    std::istringstream stream(c.input);
    stream.seekg(static_cast<std::streamoff>(len / 2));
    md5.Push(stream);
    EXPECT_EQ(Digest(md5), c.digest);
    for (std::size_t piece : {3u, 63u, 64u, 65u}) {
      for (std::size_t pos = 0; pos < len; pos += piece) md5.Push(c.input + pos, std::min(piece, len - pos));
      md5.Push(c.input, 0);
      EXPECT_EQ(Digest(md5), c.digest) << "pieces of " << piece;
    }
  }
  // One million "a", from a stream.
  std::istringstream million(std::string(1000000, 'a'));
  md5.Push(million);
  EXPECT_EQ(Digest(md5), "7707d6ae4e027c70eea2a935c2296f21");
}

// Every length up to five blocks, so the padding falls on every place of a
// block (the length block fitting and not fitting the last one), pushed in
// uneven pieces: the same digest as the security handler's MD5.
TEST(CryptoMd5Test, AgreesWithTheSecurityHandlersMd5) {
  std::string bytes;
  for (int i = 0; i < 320; ++i) bytes.push_back(static_cast<char>((i * 37 + 0x80) & 0xFF));
  const std::size_t pieces[] = {1, 5, 64, 13, 127, 2};
  TCryptoMD5 md5;
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    std::uint8_t expected[16];
    MD5Digest(bytes.data(), len, expected);
    for (std::size_t pos = 0, k = 0; pos < len; pos += pieces[k % 6], ++k) {
      md5.Push(bytes.data() + pos, std::min(pieces[k % 6], len - pos));
    }
    EXPECT_EQ(Digest(md5), Hex(expected, 16)) << len << " bytes";
  }
}

// A digest ends the message and the next push starts a new one; Reset drops
// what was pushed; a digest of the wrong size is refused and changes
// nothing.
TEST(CryptoMd5Test, DigestAndResetStartANewMessage) {
  TCryptoMD5 md5;
  md5.Push("abc", 3);
  EXPECT_EQ(Digest(md5), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Digest(md5), "d41d8cd98f00b204e9800998ecf8427e");
  md5.Push("message digest", 14);
  md5.Reset();
  md5.Push("a", 1);
  std::uint8_t small[15];
  EXPECT_THROW(md5.GetDigest(small, sizeof small), std::invalid_argument);
  EXPECT_EQ(Digest(md5), "0cc175b9c0f1b6a831c399e269772661");
}

// A stream that cannot be set to its start, or fails while it is read, is
// an error, never the digest of part of it.
TEST(CryptoMd5Test, AStreamThatCannotBeReadIsAnError) {
  struct Unseekable : std::streambuf {
    int_type underflow() override { return traits_type::eof(); }
  } unseekable;
  struct Failing : std::streambuf {
    int reads = 0;
    char byte = 'x';
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return 0; }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return 0; }
    int_type underflow() override {
      if (++reads > 100) throw std::runtime_error("device gone");
      setg(&byte, &byte, &byte + 1);
      return traits_type::to_int_type(byte);
    }
  } failing;
  for (std::streambuf* buffer : std::initializer_list<std::streambuf*>{&unseekable, &failing}) {
    std::istream stream(buffer);
    TCryptoMD5 md5;
    try {
      md5.Push(stream);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
}

struct Rc4Vector {
  std::vector<std::uint8_t> key;
  std::size_t offset;
  const char* stream;
};

std::vector<std::uint8_t> Keystream(const std::vector<std::uint8_t>& key, std::size_t n) {
  std::vector<std::uint8_t> zeros(n, 0), out(n);
  TrpxRC4 rc4;
  rc4.Start(key.data(), static_cast<int>(key.size()));
  rc4.Crypt(zeros.data(), out.data(), n);
  return out;
}

TEST(Rc4Test, Rfc6229Vectors) {
  std::vector<std::uint8_t> k256(32);
  for (int i = 0; i < 32; ++i) k256[i] = static_cast<std::uint8_t>(i + 1);
  const Rc4Vector vectors[] = {
      {{1, 2, 3, 4, 5}, 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {{1, 2, 3, 4, 5}, 16, "6982944f18fc82d589c403a47a0d0919"},
      {{1, 2, 3, 4, 5}, 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {{1, 2, 3, 4, 5}, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {{1, 2, 3, 4, 5}, 4080, "068326a2118416d21f9d04b2cd1ca050"},
      {{1, 2, 3, 4, 5}, 4096, "ff25b58995996707e51fbdf08b34d875"},
      {k256, 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {k256, 16, "cfa45c9f7e714b54bdfa80027cb14380"},
      {k256, 4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
      {k256, 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
      {{0x83, 0x32, 0x22, 0x77, 0x2a}, 0, "80ad97bdc973df8a2e879e92a497efda"},
      {{0x83, 0x32, 0x22, 0x77, 0x2a}, 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
  };
  for (const Rc4Vector& v : vectors) {
    const auto ks = Keystream(v.key, v.offset + 16);
    EXPECT_EQ(Hex(ks.data() + v.offset, 16), v.stream)
        << "key length " << v.key.size() << " offset " << v.offset;
  }
}

TEST(Rc4Test, CryptInPlaceRoundTrips) {
  const std::uint8_t key[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  std::string text = "The quick brown fox";
  const std::string original = text;
  TrpxRC4 rc4;
  rc4.Start(key, 5);
  rc4.Crypt(text.data(), text.data(), text.size());
  EXPECT_NE(text, original);
  rc4.Start(key, 5);
  rc4.Crypt(text.data(), text.data(), text.size());
  EXPECT_EQ(text, original);
}

TEST(Rc4Test, SecondCryptWithoutStartDoesNotContinueTheKeyStream) {
  const std::vector<std::uint8_t> key = {1, 2, 3, 4, 5};
  const auto published = Keystream(key, 32);
  std::uint8_t zeros[16] = {}, a[16], b[16];
  TrpxRC4 rc4;
  rc4.Start(key.data(), 5);
  rc4.Crypt(zeros, a, 16);
  rc4.Crypt(zeros, b, 16);
  EXPECT_EQ(0, std::memcmp(a, published.data(), 16));
  EXPECT_NE(0, std::memcmp(b, published.data() + 16, 16));
}

TEST(Rc4Test, KeyLengthOutsideOneTo256LeavesThePermutation) {
  const std::vector<std::uint8_t> key = {1, 2, 3, 4, 5};
  std::vector<std::uint8_t> long_key(257, 7);
  std::uint8_t zeros[16] = {}, out[16];
  for (int bad_length : {0, 257, -1}) {
    TrpxRC4 rc4;
    rc4.Start(key.data(), 5);
    rc4.Start(long_key.data(), bad_length);  // ignored
    rc4.Crypt(zeros, out, 16);
    EXPECT_EQ(Hex(out, 16), "b2396305f03dc027ccc3524a0a1118a8") << bad_length;
  }
  // 256 bytes is a valid key length.
  std::vector<std::uint8_t> k256(256, 9);
  TrpxRC4 rc4;
  rc4.Start(key.data(), 5);
  rc4.Start(k256.data(), 256);
  rc4.Crypt(zeros, out, 16);
  EXPECT_NE(Hex(out, 16), "b2396305f03dc027ccc3524a0a1118a8");
}

}  // namespace
}  // namespace zetpdf
