// The services the engine asks of the SQL layer and the cipher library:
// the clear error before anything is installed, the start-up call, and the
// cipher adapter checked against the library it wraps, a bit-by-bit CRC
// and the RFC 4648 base 64 vectors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/services/zor_crypto_adapter.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/cursor/zor_data_operator.h"
#include "engine/zor_engine_init.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/crypto/page_cipher.h"
#include "tests/engine/core/engine_service_fakes.h"
#include "tests/engine/core/metadata_test_util.h"

namespace {

using namespace zor;
using zortest::Raised;

// The engine's CRC-32 one bit at a time: reflected IEEE polynomial,
// register from 0, no final inversion.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    // Each round shifts one bit out and xors in the polynomial only when that bit was 1: a
    // register of 2 becomes 1, a register of 1 becomes 0xEDB88320. Because the register starts at
    // 0, leading zero bytes leave no trace in the result, and an empty input gives 0.
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
  }
  return crc;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  // The caller's fixed seed gives the same bytes on every run, so a failure can be repeated. Only
  // the low eight bits of each draw are kept.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(CryptoServices, CallsBeforeInstallationRaiseAClearError) {
  zortest::ScopedCryptoServices none(nullptr);
  std::vector<uint8_t> page(64);
  const TZORPassword password{"secret", craBlowfish};
  const EZORException e = Raised([&] { EncryptBuffer(password, page.data(), 64); });
  EXPECT_EQ(e.Message(), "Encryption services are not installed. Call EngineInit first - Native error: 40025");
  // Raised returns an exception with code 0 when nothing is thrown, so a call that quietly
  // succeeds fails this comparison too.
  EXPECT_EQ(Raised([&] { DecryptBuffer(password, page.data(), 64); }).NativeError(),
            zor::err::kCryptoServicesNotInstalled.Code);
  EXPECT_EQ(Raised([&] { CheckPasswordBlock(password, page.data(), 64, 0); }).NativeError(),
            zor::err::kCryptoServicesNotInstalled.Code);
  EXPECT_EQ(Raised([&] { MimeEncode("x"); }).NativeError(), zor::err::kCryptoServicesNotInstalled.Code);
  // The page was filled with zeros and must still be: the error has to come before a byte of the
  // buffer is written.
  EXPECT_EQ(page, std::vector<uint8_t>(64));

  EngineInit();
  EngineInit();  // a second call changes nothing
  // Compared by address, so CryptoLibraryServices() has to hand out the same object on each call.
  EXPECT_EQ(InstalledCryptoServices(), &CryptoLibraryServices());
}

TEST(CryptoServices, PagesRoundTripUnderEveryAlgorithm) {
  zortest::ScopedCryptoServices installed(&CryptoLibraryServices());
  // 4056 bytes are 507 blocks of 8 but not a whole number of 16-byte blocks (253 and 8 bytes
  // over), so a cipher with 16-byte blocks, such as Twofish, also has to bring back a remainder.
  const std::vector<uint8_t> plain = RandomBytes(4096 - 40, 1);
  for (int algorithm = 0; algorithm < kCryptoAlgorithmCount; ++algorithm) {
    SCOPED_TRACE(algorithm);
    const TZORPassword password{"pass word", static_cast<TZORCryptoAlgorithm>(algorithm)};
    std::vector<uint8_t> page = plain;
    ASSERT_TRUE(EncryptBuffer(password, page.data(), static_cast<int32_t>(page.size())));
    EXPECT_NE(page, plain);
    // The adapter hands the library the same choice and password.
    std::vector<uint8_t> direct = plain;
    // The cast carries the bare number across, so both enums must list the algorithms in the same
    // order; a shift in either one makes page and direct differ.
    zorcrypto::EncipherBuffer(static_cast<zorcrypto::CryptoAlgorithm>(algorithm), direct.data(), direct.size(),
                              "pass word");
    EXPECT_EQ(page, direct);

    std::vector<uint8_t> wrong = page;
    // A wrong password is not an error here: decryption answers true and only the bytes come out
    // different. A caller who must know whether the password fits needs CheckPasswordBlock and its
    // checksum.
    ASSERT_TRUE(DecryptBuffer({"pass w0rd", password.CryptoAlgorithm}, wrong.data(),
                              static_cast<int32_t>(wrong.size())));
    EXPECT_NE(wrong, plain);
    ASSERT_TRUE(DecryptBuffer(password, page.data(), static_cast<int32_t>(page.size())));
    EXPECT_EQ(page, plain);
  }
}

TEST(CryptoServices, FailuresAnswerFalseAndLeaveTheBuffer) {
  TZORCryptoServices& services = CryptoLibraryServices();
  std::vector<uint8_t> page = RandomBytes(100, 2);
  const std::vector<uint8_t> before = page;
  // The adapter is called directly, so nothing has to be installed. Unknown algorithm numbers, a
  // negative length and a null buffer are refused with false rather than an exception, while a
  // length of 0 counts as success with nothing to do.
  EXPECT_FALSE(services.EncryptBuffer(static_cast<TZORCryptoAlgorithm>(8), page.data(), 100, "p"));
  EXPECT_FALSE(services.DecryptBuffer(static_cast<TZORCryptoAlgorithm>(255), page.data(), 100, "p"));
  EXPECT_FALSE(services.EncryptBuffer(craSquare, page.data(), -1, "p"));
  EXPECT_FALSE(services.EncryptBuffer(craSquare, nullptr, 16, "p"));
  EXPECT_TRUE(services.EncryptBuffer(craSquare, page.data(), 0, "p"));
  EXPECT_EQ(page, before);
}

TEST(CryptoServices, PasswordBlockCheck) {
  zortest::ScopedCryptoServices installed(&CryptoLibraryServices());
  // The reference checksum itself, against a value computed with Python's
  // zlib (crc32(b"abc", 0xFFFFFFFF) ^ 0xFFFFFFFF).
  ASSERT_EQ(BitwiseCrc32({'a', 'b', 'c'}), 0xCA6598D0u);

  const std::vector<uint8_t> plain = RandomBytes(256, 3);
  // The checksum is taken from the plain bytes, before encryption, so the check has to decrypt the
  // block first and compare afterwards.
  const uint32_t crc = BitwiseCrc32(plain);
  const TZORPassword password{"Zettelon", craTwofish_256};
  std::vector<uint8_t> block = plain;
  ASSERT_TRUE(EncryptBuffer(password, block.data(), 256));
  const std::vector<uint8_t> stored = block;

  EXPECT_TRUE(CheckPasswordBlock(password, block.data(), 256, crc));
  // Each call spoils one thing: the case of one password letter, the key size, one bit of the
  // checksum, and the algorithm number. The last must answer false as well, not raise.
  EXPECT_FALSE(CheckPasswordBlock({"zettelon", craTwofish_256}, block.data(), 256, crc));
  EXPECT_FALSE(CheckPasswordBlock({"Zettelon", craTwofish_128}, block.data(), 256, crc));
  EXPECT_FALSE(CheckPasswordBlock(password, block.data(), 256, crc ^ 1));
  EXPECT_FALSE(CheckPasswordBlock({"Zettelon", static_cast<TZORCryptoAlgorithm>(9)}, block.data(), 256, crc));
  EXPECT_EQ(block, stored);  // the check works on a copy
}

TEST(CryptoServices, MimeBase64) {
  zortest::ScopedCryptoServices installed(&CryptoLibraryServices());
  // Lengths 0 to 6 cover each remainder modulo 3 twice, apart from the empty text: one byte over
  // gives two padding signs, two bytes over give one, and none over gives no padding.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(MimeEncode(bytes), text);
    EXPECT_EQ(MimeDecode(text), bytes);
  }
  // Every byte value once, zero included, so neither direction may stop at a zero byte. 256 is 85
  // groups of three and one byte over, which also exercises the padding.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(MimeDecode(MimeEncode(all)), all);
}

TEST(SQLServices, CallsBeforeInstallationRaiseAClearError) {
  zortest::ScopedSQLServices none(nullptr);
  EXPECT_EQ(Raised([] { NewExpression(); }).Message(),
            "SQL services are not installed. Call EngineInit first - Native error: 40024");
  // What needs no SQL layer is answered without it.
  TZORVariant value;
  EXPECT_FALSE(IsDefaultValueExpression(value));
  value.SetAsInteger(5);
  EXPECT_FALSE(IsDefaultValueExpression(value));
  TZORVariant empty_text(bftVarchar);
  EXPECT_FALSE(IsDefaultValueExpression(empty_text));
  // Null, a number and an empty text were settled above without the SQL layer. A non-empty text
  // has to be handed to it, hence the error for this value.
  value.Clear();
  value.SetAsAnsiString("SYSDATE");
  EXPECT_EQ(Raised([&] { IsDefaultValueExpression(value); }).NativeError(), zor::err::kSqlServicesNotInstalled.Code);
}

TEST(SQLServices, InstalledServicesAnswer) {
  zortest::FakeSQLServices sql;
  zortest::ScopedSQLServices installed(&sql);
  EXPECT_EQ(&SQLServices(), &sql);
  std::unique_ptr<TZORExpression> expression = NewExpression();
  ASSERT_NE(expression, nullptr);
  EXPECT_TRUE(expression->IsEmpty());
  TZORVariant value;
  // Whether a non-empty text is a default expression is decided by the installed services, so
  // these two answers come from the fake and show that the call reaches it.
  value.SetAsWideString(u"NOW");
  EXPECT_TRUE(IsDefaultValueExpression(value));
  value.SetAsWideString(u"5");
  EXPECT_FALSE(IsDefaultValueExpression(value));
}

TEST(SQLServices, StatementParameters) {
  TZORSQLParams params;
  // The reference is filled before the next AddCreated, so the test doesn't depend on it staying
  // valid while the list grows.
  TZORSQLParam& first = params.AddCreated();
  first.Name = "ID";
  first.SetAsInteger(7);
  params.AddCreated().Name = "NAME";
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].AsInteger(), 7);
  EXPECT_TRUE(params[1].IsNull());
  EXPECT_EQ(params[1].Name, "NAME");
  // With two parameters the valid indexes are 0 and 1, so the index equal to Count() is the first
  // one refused. A created parameter stays null until a value is set, as params[1] showed.
  EXPECT_EQ(Raised([&] { params[2]; }).NativeError(), zor::err::kSqlParamsOutOfBounds.Code);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

// Pins ordinals spread over the enum, so an operator inserted or removed in the middle shifts a
// later one and fails here. The last pinned value, 65, is one below the count of 66, as numbering
// from 0 requires.
TEST(DataOperator, FixedOrdinals) {
  EXPECT_EQ(kDataOperatorCount, 66);
  EXPECT_EQ(doEQ, 1);
  EXPECT_EQ(doAND, 8);
  EXPECT_EQ(doLIKE, 15);
  EXPECT_EQ(doISNOTNULL, 18);
  EXPECT_EQ(doSYSDATE, 40);
  EXPECT_EQ(doMIMETOBIN, 48);
  EXPECT_EQ(doSQRT, 65);
}

}  // namespace
