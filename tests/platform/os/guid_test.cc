// GUIDs: text form, version and variant bits, checked by Python's uuid
// module, and their uniqueness.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/guid.h"
#include "tests/support/test_util.h"

namespace {

// {XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}, X upper-case hexadecimal, Y one of 8 9 A B.
bool HasGuidForm(const std::string& text) {
  // X and Y stand for character classes; every other character, including the 4, the dashes and
  // the braces, must match literally.
  const std::string pattern = "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}";
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    switch (pattern[i]) {
      case 'X': if (!hex) return false; break;
      case 'Y': if (c != '8' && c != '9' && c != 'A' && c != 'B') return false; break;
      default: if (c != pattern[i]) return false;
    }
  }
  return true;
}

TEST(GuidTest, TextFormMatchesBytesAndVersionFour) {
  for (int i = 0; i < 200; ++i) {
    zet::Guid guid = zet::Guid::NewRandom();
    std::string text = guid.ToString();
    ASSERT_EQ(text.size(), 38u);
    ASSERT_TRUE(HasGuidForm(text)) << text;
    EXPECT_EQ(guid.bytes[6] >> 4, 4);
    // The top two bits of byte 8 are 10, which is why the digit at Y can only be 8, 9, A or B.
    EXPECT_EQ(guid.bytes[8] & 0xC0, 0x80);
  }
  zet::Guid fixed;
  // Gives 0A, 1B, 2C and so on; the last value, 265, wraps to 09. The text must show the bytes in
  // array order, and its third group, 7081, shows that ToString does not force a version digit.
  for (int i = 0; i < 16; ++i) fixed.bytes[i] = static_cast<uint8_t>(i * 17 + 10);
  EXPECT_EQ(fixed.ToString(), "{0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F809}");
}

TEST(GuidTest, IsGuidStringTakesExactlyTheTextForm) {
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(zet::IsGuidString(zet::NewGuidString()));
  // Accepted with version digit 7: the form is checked, not the version.
  EXPECT_TRUE(zet::IsGuidString("{0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F809}"));
  // The fifth text has the right length but a dash one place too far along, so counting characters
  // is not enough.
  for (const char* text : {"{0a1b2c3d-4e5f-7081-92a3-b4c5d6e7f809}", "0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F809",
                           "{0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F80}", "{0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F8090}",
                           "{0A1B2C3D-4E5F-7081-92A3B-4C5D6E7F809}", "{0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F8G9}",
                           "(0A1B2C3D-4E5F-7081-92A3-B4C5D6E7F809)", ""})
    EXPECT_FALSE(zet::IsGuidString(text)) << text;
}

TEST(GuidTest, PythonAgreesOnVersionAndVariant) {
  std::string input;
  for (int i = 0; i < 50; ++i) input += zet::NewGuidString() + "\n";
  // Rebuilding the line from the parsed value checks the digits too. A failed assert ends Python
  // with a non-zero exit code.
  const char* script =
      "import sys, uuid\n"
      "for line in sys.stdin.read().split():\n"
      "    u = uuid.UUID(line)\n"
      "    assert u.version == 4 and u.variant == uuid.RFC_4122, line\n"
      "    assert '{' + str(u).upper() + '}' == line, line\n"
      "print('ok')\n";
  zettest::CommandResult result = zettest::RunCommand({zettest::Python3(), "-c", script}, input);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

TEST(GuidTest, NoRepeats) {
  std::set<std::string> seen;
  // The set drops duplicates, so a repeat would leave its size below 10000.
  for (int i = 0; i < 10000; ++i) seen.insert(zet::NewGuidString());
  EXPECT_EQ(seen.size(), 10000u);
}

}  // namespace
