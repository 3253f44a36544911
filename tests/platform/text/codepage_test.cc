// The 1252 codec and the UTF-8/UTF-16 conversions, checked against Python's
// codecs (fixtures written by tools/make_fixtures.py).
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/platform/text/text_test_util.h"

namespace zet {
namespace {

using zettext::FixtureLines;
using zettext::HexBytes;
using zettext::HexUnits;
using zettext::Split;
using zettext::Trim;

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Cp1252, MatchesPythonCodecAndKeepsTheUndefinedBytes) {
  const auto lines = FixtureLines("cp1252.txt");
  ASSERT_EQ(lines.size(), 256u);
  int undefined = 0;
  for (const auto& line : lines) {
    const auto f = Split(line, ' ');
    const auto b = static_cast<unsigned char>(std::stoul(f[0], nullptr, 16));
    if (f[1] == "-") {
      ++undefined;
      EXPECT_EQ(Cp1252ToWideChar(b), char16_t{b}) << line;  // the C1 control of the same value
    } else {
      EXPECT_EQ(Cp1252ToWideChar(b), static_cast<char16_t>(std::stoul(f[1], nullptr, 16))) << line;
    }
  }
  EXPECT_EQ(undefined, 5);
  EXPECT_EQ(Cp1252ToWideChar(0x80), u'\u20AC');
  EXPECT_EQ(Cp1252ToWideChar(0x9F), u'\u0178');
}

TEST(Cp1252, EveryByteRoundTripsThroughWideAndUtf8) {
  const std::string all = AllBytes();
  const WideString wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_TRUE(IsValidUtf8(AnsiToUtf8(all)));
  for (int b = 0; b < 256; ++b) {
    unsigned char back = 0;
    ASSERT_TRUE(WideCharToCp1252(Cp1252ToWideChar(static_cast<unsigned char>(b)), &back));
    EXPECT_EQ(back, b);
  }
}

TEST(Cp1252, UnmappableCharactersBecomeOneQuestionMarkEach) {
  struct Case {
    std::u16string wide;
    std::string ansi;
  } cases[] = {
      {u"\u03A9", "?"},                     // Greek capital omega
      {u"a\u20ACb", "a\x80" "b"},          // the euro sign has a byte
      {u"\U0001F600", "?"},                 // a surrogate pair is one character
      {u"\xD83D", "?"},                     // lone high surrogate
      {u"\xDE00x", "?x"},                   // lone low surrogate
      {u"\xD83D\xD83D\xDE00", "??"},        // lone high, then a pair
      {u"\u0080\u0081\u009F", "?\x81?"},    // only the five undefined C1 controls map
      {u"\uFFFD", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << WideToUtf8(c.wide);
}

TEST(Utf8, DecodingMatchesPythonReplaceAndStrictValidity) {
  const auto lines = FixtureLines("utf8_decode.txt");
  ASSERT_GT(lines.size(), 400u);
  for (const auto& line : lines) {
    const auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 3u) << line;
    const std::string bytes = HexBytes(f[0]);
    EXPECT_EQ(Utf8ToWide(bytes), HexUnits(f[1])) << line;
    EXPECT_EQ(IsValidUtf8(bytes), Trim(f[2]) == "valid") << line;
  }
}

TEST(Utf8, EncodingMatchesPythonAndReplacesLoneSurrogates) {
  const auto lines = FixtureLines("utf16_encode.txt");
  ASSERT_GT(lines.size(), 300u);
  for (const auto& line : lines) {
    const auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 2u) << line;
    EXPECT_EQ(WideToUtf8(HexUnits(f[0])), HexBytes(f[1])) << line;
  }
}

TEST(Utf8, RandomBytesNeverBreakTheDecoder) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(rng() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    const WideString w = Utf8ToWide(bytes);
    const std::string again = WideToUtf8(w);
    ASSERT_TRUE(IsValidUtf8(again));
    // Valid input survives the round trip; invalid input is stable after one.
    if (IsValidUtf8(bytes)) {
      ASSERT_EQ(again, bytes);
    }
    ASSERT_EQ(Utf8ToWide(again), w);
  }
}

TEST(DecodeText, Utf8WhenValidElse1252) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},           // UTF-8
      {"Gr\xFC\xDF" "e", u"Grüße"},                     // the same in 1252
      {"\xEF\xBB\xBF" "abc", u"abc"},                   // byte-order mark dropped
      {"\xEF\xBB\xBF", u""},
      {"\x80 5", u"\u20AC 5"},                          // a lone 0x80 is not UTF-8
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeText(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(DecodeTextToAnsi(c.bytes), WideToAnsi(c.wide)) << c.bytes;
  }
  // A 1252 text is taken byte for byte, whatever it holds.
  EXPECT_EQ(DecodeTextToAnsi("\xEF\xBB\xBF\xFF"), "\xEF\xBB\xBF\xFF");
}

}  // namespace
}  // namespace zet
