/*
 * Checks the reserved word list against a data file and the look-up that turns a word into its
 * position. The positions double as the values of the rw constants, so the order of the list
 * matters as much as its contents. Look-up ignores the case of ASCII letters and answers -1 for an
 * unknown word, which ReservedWordOf turns into rwNone.
 */
#include "engine/core/text/zor_reserved_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

using zor::FindReservedWord;

// data/reserved_words.txt: "position WORD", one per line, in list order.
TEST(ReservedWords, EveryWordAtItsPosition) {
  std::ifstream in(std::string(ZET_TEST_DATA) + "/data/reserved_words.txt");
  ASSERT_TRUE(in);
  int position = 0;
  std::string word;
  int count = 0;
  while (in >> position >> word) {
    // Positions must run 0, 1, 2 without gaps; stopping here also keeps a bad number in the file
    // from being used as an index below.
    ASSERT_EQ(position, count);
    EXPECT_EQ(zor::ReservedWords[position], word);
    EXPECT_EQ(FindReservedWord(word), position) << word;
    ++count;
  }
  EXPECT_EQ(count, 292);
  EXPECT_EQ(zor::kReservedWordCount, 292);
  // The last word is at 291, so rwNone is one past the end and can't collide with a word.
  EXPECT_EQ(zor::rwNone, 292);
}

TEST(ReservedWords, LookUp) {
  struct Case {
    const char* word;
    int position;
  };
  // 0 is a real position (ABSOLUTE), so callers must test for -1 and not for zero. Blanks are not
  // trimmed: "SELECT " is unknown.
  const Case cases[] = {
      {"select", 179},     {"SeLeCt", 179},         {"SELECT", 179},     {"END-EXEC", 74},
      {"end-exec", 74},    {"CHARACTER_LENGTH", 29}, {"CHAR_LENGTH", 28}, {"ABSOLUTE", 0},
      {"RNDUP", 291},      {"LASTAUTOINC", 234},     {"Total", -1},       {"VARCHAR2", -1},
      {"LARGEINT", -1},    {"MONEY", -1},            {"CHAR", 26},        {"DATE", 53},
      {"TIME", 197},       {"TIMESTAMP", 198},       {"FLOAT", 86},       {"INTEGER", 110},
      {"INT", 109},        {"SMALLINT", 184},        {"VARCHAR", 219},    {"", -1},
      {"SELECT ", -1},     {"BLOBCOMPRESSIONALGORITHMS", -1},
      {"\xC4ND", -1},  // only ASCII letters are upper-cased
  };
  for (const Case& c : cases) EXPECT_EQ(FindReservedWord(c.word), c.position) << c.word;
  EXPECT_EQ(zor::ReservedWordOf("Total"), zor::rwNone);
  EXPECT_EQ(zor::ReservedWordOf("end-exec"), zor::rwEND_EXEC);
  EXPECT_EQ(zor::ReservedWordOf("LastAutoInc"), zor::rwLAST_AUTOINC);
  EXPECT_EQ(zor::ReservedWordText(zor::rwSELECT), "SELECT");
  EXPECT_EQ(zor::ReservedWordText(zor::rwNone), "");
}

TEST(ReservedWords, UniqueAndUpperCase) {
  std::set<std::string_view> seen(zor::ReservedWords.begin(), zor::ReservedWords.end());
  EXPECT_EQ(seen.size(), zor::ReservedWords.size());
  for (std::string_view w : zor::ReservedWords) {
    // The look-up upper-cases its argument, so a list entry with a small letter could not be
    // found.
    for (char c : w) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '_' || c == '-') << w;
  }
}

}  // namespace
