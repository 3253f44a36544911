// Hexadecimal text in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "framework/hex_text.h"

namespace {

using namespace std::string_literals;

TEST(HexTest, BothDirections) {
  EXPECT_EQ(zetfw::BytesToHex("\x00\x9F\xFFz"s), "009FFF7A");
  EXPECT_EQ(zetfw::HexToBytes("0x009fFF7a"), "\x00\x9F\xFFz"s);
  EXPECT_EQ(zetfw::HexToBytes("ABC"), "\xAB"s);  // an odd digit is dropped
  EXPECT_EQ(zetfw::HexToBytes("12zz34"), "\x12"s);
  uint8_t buffer[3] = {9, 9, 9};
  EXPECT_EQ(zetfw::HexToBytes("A1B2C3D4", buffer), 2u);  // room for two and the 0 byte
  EXPECT_EQ(buffer[0], 0xA1);
  EXPECT_EQ(buffer[1], 0xB2);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(zetfw::HexToBytes("A1", std::span<uint8_t>()), 0u);
}

}  // namespace
