// Binary-to-text formats: base 64 against the coreutils tool, the decoding
// rules, and the registry with its failing formats.
#include <gtest/gtest.h>

#include <random>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/string_format.h"
#include "tests/engine/crypto/oracle.h"
#include "tests/support/test_util.h"

namespace zorcrypto {
namespace {

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(StringFormat, Base64AgreesWithCoreutils) {
  ASSERT_TRUE(zettest::HaveProgram("base64"));
  std::mt19937 rng(51);
  for (size_t len : {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 76, 77, 4095, 4096, 4097}) {
    const std::string data = Str(RandomBytes(rng, len));
    const zettest::CommandResult r = zettest::RunCommand({"base64", "-w0"}, data);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(MimeEncode(data), r.output) << len;
    EXPECT_EQ(MimeDecode(r.output), data) << len;
    EXPECT_EQ(FormatToBinary(r.output.data(), static_cast<ptrdiff_t>(r.output.size()), 4196), data);
  }
}

TEST(StringFormat, Base64DecodingRules) {
  const std::pair<std::string, std::string> kCases[] = {
      {"Zm9v\r\nYmFy", "foobar"},  // characters outside the alphabet are skipped
      {"Zm9v YmFy!", "foobar"},
      {"Zm9vYg", "foob"},          // a group the text does not complete counts as padded
      {"Zm9vY", "foo"},
      {"Zm9v====", "foo"},         // a group of four "=" yields nothing and takes nothing
      {"====", ""},
      {"Zg======Zg==", "ff"},
      {"", ""},
  };
  for (const auto& [text, bytes] : kCases) EXPECT_EQ(MimeDecode(text), bytes) << text;
}

TEST(StringFormat, RegistryConversionsCheckTheirInput) {
  const std::string broken = "Zm9v\r\nYmFy";
  try {
    FormatToBinary(broken.data(), static_cast<ptrdiff_t>(broken.size()), 4196);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid MIME Base 64 Format.");
  }
  try {
    BinaryToFormat("x", 1, 99);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"99\" not exists.");
  }
  EXPECT_EQ(BinaryToFormat("foob", 4, -1), "Zm9vYg==");
  EXPECT_EQ(BinaryToFormat("foob\0ar", -1, -1), "Zm9vYg==");  // negative length: up to the zero byte
  EXPECT_EQ(BinaryToFormat("foob", 4, 0), "");
  EXPECT_EQ(BinaryToFormat(nullptr, 4, -1), "");
  EXPECT_EQ(BinaryToFormat("", 0, 99), "");  // empty input: no lookup at all
  EXPECT_EQ(BinaryToFormat("a\xff", 2, 1), "a\xff");
  EXPECT_EQ(FormatToBinary("Zm9v", -1, 4196), "foo");
}

TEST(StringFormat, RegisteredFormats) {
  struct Case {
    int id;
    const char* name;
    const char* failure;  // the plain exception of a format without table
  };
  const Case kCases[] = {
      {1, "copy Input to Output", nullptr},   {16, "Hexadecimal", "Not Implemented 2"},
      {1016, "Hexadecimal lowercase", "Not implemented 3"}, {4196, "MIME Base 64", nullptr},
      {21845, "UU Coding", "Not implemented 5"},            {22616, "XX Coding", "Not implemented 6"},
  };
  for (const Case& c : kCases) {
    const TStringFormat* f = StringFormat(c.id);
    ASSERT_NE(f, nullptr) << c.id;
    EXPECT_EQ(f->Format(), c.id);
    EXPECT_EQ(f->Name(), c.name);
    if (c.failure == nullptr) continue;
    for (int direction = 0; direction < 2; ++direction) {
      try {
        if (direction) {
          BinaryToFormat("ab", 2, c.id);
        } else {
          FormatToBinary("ab", 2, c.id);
        }
        FAIL() << c.id << " converted";
      } catch (const EStringFormat&) {
        FAIL() << c.id << " wrong type";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), c.failure);
      }
    }
  }
  EXPECT_EQ(StringFormat(-1), &TStringFormat_MIME64::Instance());
  EXPECT_EQ(StringFormat(2), nullptr);
}

class Reverse : public TStringFormat {
 public:
  std::string StrTo(const void* v, ptrdiff_t len) const override {
    std::string s = TStringFormat::StrTo(v, len);
    return std::string(s.rbegin(), s.rend());
  }
  int Format() const override { return format; }
  int format = 4196;
};

TEST(StringFormat, RegistrationReplacesByIdAndSkipsUnusable) {
  Reverse reverse;
  RegisterStringFormat(&reverse);  // takes MIME base 64's place
  EXPECT_EQ(BinaryToFormat("abc", 3, -1), "cba");
  UnregisterStringFormat(&reverse);
  EXPECT_EQ(StringFormat(4196), nullptr);
  RegisterStringFormat(&TStringFormat_MIME64::Instance());
  EXPECT_EQ(BinaryToFormat("abc", 3, -1), "YWJj");

  Reverse unusable;
  unusable.format = -1;
  RegisterStringFormat(&unusable);
  RegisterStringFormat(nullptr);
  EXPECT_EQ(StringFormat(-1), &TStringFormat_MIME64::Instance());
  unusable.format = 777;
  RegisterStringFormat(&unusable);  // a new id is appended
  EXPECT_EQ(BinaryToFormat("abc", 3, 777), "cba");
  UnregisterStringFormat(&unusable);
}

}  // namespace
}  // namespace zorcrypto
