// CRC-32 against Python's zlib.crc32 (the common form) and the bare
// register form the engine stores.
#include "platform/text/crc32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

TEST(Crc32, CommonFormAgreesWithZlib) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  // Texts of every length up to 64 and of all byte values, from Python.
  const std::vector<std::string> lines = zettext::PythonLines(
      "import zlib\n"
      "for n in range(65):\n"
      "  b = bytes((i * 131 + n) % 256 for i in range(n))\n"
      "  print(b.hex() if b else '.', '|', zlib.crc32(b))\n");
  ASSERT_EQ(lines.size(), 65u);
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = zettext::Split(line, '|');
    const std::string bytes = zettext::HexBytes(zettext::Trim(fields[0]));
    const uint32_t expected = static_cast<uint32_t>(std::stoul(fields[1]));
    EXPECT_EQ(Crc32(bytes), expected) << line;
    // Continuing over two pieces gives the checksum of the whole.
    const size_t half = bytes.size() / 2;
    EXPECT_EQ(Crc32(std::string_view(bytes).substr(half), Crc32(std::string_view(bytes).substr(0, half))), expected);
  }
}

TEST(Crc32, BareRegisterForm) {
  EXPECT_EQ(Crc32Update(0, "abc", 3), 0xCA6598D0u);
  const char zeros[16] = {};
  EXPECT_EQ(Crc32Update(0, zeros, sizeof zeros), 0u);
  EXPECT_EQ(Crc32Update(0x1234u, "", 0), 0x1234u);
  const std::string text = "The quick brown fox";
  EXPECT_EQ(~Crc32Update(~0u, text.data(), text.size()), Crc32(text));
  EXPECT_EQ(Crc32Update(Crc32Update(0, "ab", 2), "c", 1), 0xCA6598D0u);
}

}  // namespace
}  // namespace zet
