// The storage's entry points: every algorithm choice enciphers pages to the
// committed bytes, which the reference path (Crypto++, nettle and the test's
// own constructions) also rebuilds, and deciphers them back.
//
// data/golden_pages.txt is written by tools/make_golden_pages.sh from the
// reference path, never from the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/page_cipher.h"
#include "tests/engine/crypto/oracle.h"

namespace zorcrypto {
namespace {

// Runs EncipherBuffer and DecipherBuffer over the algorithm values below kCryptoAlgorithmCount,
// with one fixed password and plain text made by formula. GoldenPages compares three results in
// hex: the reference path, the stored fixture and the library. ReadGolden loads the fixture into a
// map keyed by name and size, and WriteGolden rebuilds it first when ZET_WRITE_GOLDEN_PAGES is
// set. The remaining tests need no fixture: they cover wrong passwords, short lengths, an unknown
// algorithm value and the cipher object behind one choice.
constexpr const char* kPassword = "Geheim";
constexpr size_t kSizes[] = {4056, 256};  // a page's data part, the password control block

// The cast wraps modulo 256: byte 7 is 7 * 37 + 11 = 270, stored as 14. A byte depends only on its
// index, so a shorter page is a prefix of a longer one. The fixture's header states the same
// formula, and the stored cipher text depends on it.
Bytes PagePlain(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

std::string FixturePath() { return std::string(ZET_TEST_DATA) + "/data/golden_pages.txt"; }

// "<name> <size>" -> cipher text.
std::map<std::string, Bytes> ReadGolden() {
  std::map<std::string, Bytes> golden;
  std::ifstream in(FixturePath());
  std::string line;
  // A file that cannot be opened simply ends the loop at once; the empty map then fails the count
  // check in GoldenPages.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, size, hex;
    fields >> name >> size >> hex;
    golden[name + " " + size] = FromHex(hex);
  }
  return golden;
}

// Opening the stream truncates the old fixture. The stream closes on return, so the ReadGolden
// that follows sees the complete file.
void WriteGolden() {
  std::ofstream out(FixturePath());
  out << "# Cipher text of pages under the password \"" << kPassword << "\": <algorithm> <size> <hex>.\n"
      << "# Plain byte i is (i * 37 + 11) mod 256. Written by tools/make_golden_pages.sh.\n";
  for (int a = 0; a < kCryptoAlgorithmCount; ++a) {
    for (size_t size : kSizes) {
      out << CryptoAlgorithmName(static_cast<CryptoAlgorithm>(a)) << ' ' << size << ' '
          << ToHex(RefEncipherPage(a, kPassword, PagePlain(size))) << '\n';
    }
  }
}

TEST(PageCipher, GoldenPages) {
  if (std::getenv("ZET_WRITE_GOLDEN_PAGES") != nullptr) WriteGolden();
  const auto golden = ReadGolden();
  // The 2 is the number of entries in kSizes. Repeated lines share a key and collapse into one
  // entry, so they cannot make up for a missing one.
  ASSERT_EQ(golden.size(), 2u * kCryptoAlgorithmCount);
  for (int a = 0; a < kCryptoAlgorithmCount; ++a) {
    const auto algorithm = static_cast<CryptoAlgorithm>(a);
    for (size_t size : kSizes) {
      const std::string key = std::string(CryptoAlgorithmName(algorithm)) + " " + std::to_string(size);
      SCOPED_TRACE(key);
      const Bytes plain = PagePlain(size);
      const auto it = golden.find(key);
      ASSERT_NE(it, golden.end());
      const Bytes& expected = it->second;
      ASSERT_EQ(expected.size(), size);
      // Checking the reference against the fixture first separates a stale fixture from a library
      // that differs from both.
      EXPECT_EQ(ToHex(RefEncipherPage(a, kPassword, plain)), ToHex(expected));

      Bytes page = plain;
      EncipherBuffer(algorithm, page.data(), page.size(), kPassword);
      EXPECT_EQ(ToHex(page), ToHex(expected));
      // Deciphering works in place on the library's own output, so page must hold the plain text
      // again.
      DecipherBuffer(algorithm, page.data(), page.size(), kPassword);
      EXPECT_EQ(page, plain);
    }
  }
}

TEST(PageCipher, WrongPasswordNeverGivesThePlainText) {
  const Bytes plain = PagePlain(256);
  for (int a = 0; a < kCryptoAlgorithmCount; ++a) {
    const auto algorithm = static_cast<CryptoAlgorithm>(a);
    Bytes enciphered = plain;
    EncipherBuffer(algorithm, enciphered.data(), enciphered.size(), kPassword);
    // The explicit length 7 keeps the trailing zero byte; built from the bare literal, the view
    // would stop before it and equal the right password.
    const std::string_view kWrong[] = {"geheim", "Geheim ", "", std::string_view("Geheim\0", 7), "Geheim2"};
    for (std::string_view wrong : kWrong) {
      Bytes page = enciphered;
      DecipherBuffer(algorithm, page.data(), page.size(), wrong);
      EXPECT_NE(page, plain) << a << " '" << wrong << "'";
    }
  }
}

TEST(PageCipher, EveryLengthRoundTrips) {
  const Bytes plain = PagePlain(60);
  for (int a = 0; a < kCryptoAlgorithmCount; ++a) {
    // Sizes run from 0 to 60 inclusive, so empty input and partial blocks are covered: with the
    // 24-byte buffer of DES_Triple, 60 is two whole blocks and 12 bytes over. A round trip alone
    // would also pass if nothing were enciphered; GoldenPages covers the bytes themselves.
    for (size_t size = 0; size <= plain.size(); ++size) {
      Bytes page(plain.begin(), plain.begin() + size);
      EncipherBuffer(static_cast<CryptoAlgorithm>(a), page.data(), page.size(), kPassword);
      DecipherBuffer(static_cast<CryptoAlgorithm>(a), page.data(), page.size(), kPassword);
      ASSERT_EQ(page, Bytes(plain.begin(), plain.begin() + size)) << a << " size " << size;
    }
  }
}

TEST(PageCipher, AlgorithmNamesAndUnknownValues) {
  const char* kNames[] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                          "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};
  for (int a = 0; a < kCryptoAlgorithmCount; ++a) {
    EXPECT_STREQ(CryptoAlgorithmName(static_cast<CryptoAlgorithm>(a)), kNames[a]);
  }
  // A damaged file may store any byte: the value is refused, the data stays.
  const auto bad = static_cast<CryptoAlgorithm>(8);
  EXPECT_STREQ(CryptoAlgorithmName(bad), "");
  Bytes page = PagePlain(64);
  EXPECT_THROW(EncipherBuffer(bad, page.data(), page.size(), kPassword), ECipherException);
  EXPECT_THROW(DecipherBuffer(bad, page.data(), page.size(), kPassword), ECipherException);
  EXPECT_EQ(page, PagePlain(64));
}

TEST(PageCipher, TheCipherOfAChoice) {
  auto c = CreatePageCipher(CryptoAlgorithm::DES_Triple, kPassword);
  EXPECT_STREQ(c->ClassName(), "TCipher_3TDES");
  EXPECT_EQ(c->BufSize(), 24u);
  EXPECT_STREQ(c->Hash().ClassName(), "THash_RipeMD128");
  EXPECT_EQ(c->Mode, TCipherMode::cmCTS);
  // The vector spans one whole 24-byte buffer, matching BufSize above.
  EXPECT_EQ(Bytes(c->Vector(), c->Vector() + 24), Bytes(24, 0xFF));
}

}  // namespace
}  // namespace zorcrypto
