// Base 64 against the coreutils tool, and the lenient decoding rules.
#include "platform/text/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "tests/support/test_util.h"

namespace zet {
namespace {

std::string RandomText(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Base64, AgreesWithCoreutils) {
  ASSERT_TRUE(zettest::HaveProgram("base64"));
  std::mt19937 rng(51);
  for (size_t len : {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 76, 77, 4095, 4096, 4097}) {
    const std::string data = RandomText(rng, len);
    const zettest::CommandResult r = zettest::RunCommand({"base64", "-w0"}, data);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(Base64Encode(data), r.output) << len;
    EXPECT_EQ(Base64Decode(r.output), data) << len;
  }
}

TEST(Base64, DecodingRules) {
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
  for (const auto& [text, bytes] : kCases) EXPECT_EQ(Base64Decode(text), bytes) << text;
}

}  // namespace
}  // namespace zet
