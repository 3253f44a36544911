// Binary-to-text formats: the registry with its failing formats. (The base
// 64 codec itself is tested with platform/text.)
#include <gtest/gtest.h>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/string_format.h"

namespace zorcrypto {
namespace {

// Exercises the registry that maps format ids to TStringFormat objects, and the two conversions
// that look a format up there. The registry is shared by the tests in the process, so the last
// test, which swaps entries, has to put the base 64 format back before it ends.
TEST(StringFormat, RegistryConversionsCheckTheirInput) {
  // Both halves are valid base 64, for foo and bar; the line break between them is what gets the
  // input refused.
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
  // Id -1 selects MIME base 64. The first three bytes give Zm9v, and the single b left over gives
  // Yg plus two padding signs.
  EXPECT_EQ(BinaryToFormat("foob", 4, -1), "Zm9vYg==");
  EXPECT_EQ(BinaryToFormat("foob\0ar", -1, -1), "Zm9vYg==");  // negative length: up to the zero byte
  // Id 0 yields an empty result, unlike the unknown id 99, which throws.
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
    // Direction 0 decodes and 1 encodes; each gets its own try, so both must raise the failure.
    for (int direction = 0; direction < 2; ++direction) {
      try {
        if (direction) {
          BinaryToFormat("ab", 2, c.id);
        } else {
          FormatToBinary("ab", 2, c.id);
        }
        // EStringFormat is caught ahead of Exception, since the general handler would otherwise
        // take it too and hide a wrong type.
        FAIL() << c.id << " converted";
      } catch (const EStringFormat&) {
        FAIL() << c.id << " wrong type";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), c.failure);
      }
    }
  }
  EXPECT_EQ(StringFormat(-1), &TStringFormat_MIME64::Instance());
  // The lookup itself reports an unknown id with null; the conversions turn that into an
  // exception.
  EXPECT_EQ(StringFormat(2), nullptr);
}

// Reverses what the base StrTo returns, which makes it visible which object handled a conversion.
// The id is a plain field, so a test can change it before registering.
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
  // Unregistering does not bring back the format that was replaced, so the id stays vacant until
  // the next line registers it again.
  EXPECT_EQ(StringFormat(4196), nullptr);
  RegisterStringFormat(&TStringFormat_MIME64::Instance());
  EXPECT_EQ(BinaryToFormat("abc", 3, -1), "YWJj");

  Reverse unusable;
  // Id -1 stands for the default in lookups, so an object claiming it is ignored, as is null.
  unusable.format = -1;
  RegisterStringFormat(&unusable);
  RegisterStringFormat(nullptr);
  EXPECT_EQ(StringFormat(-1), &TStringFormat_MIME64::Instance());
  unusable.format = 777;
  RegisterStringFormat(&unusable);  // a new id is appended
  EXPECT_EQ(BinaryToFormat("abc", 3, 777), "cba");
  // The object lives on this stack frame, so its entry must go before the test returns.
  UnregisterStringFormat(&unusable);
}

}  // namespace
}  // namespace zorcrypto
