// Token lists: separator detection, cutting, positions and the small text
// helpers the field lists of the framework are built on.
#include <gtest/gtest.h>

#include <vector>

#include "framework/text_tokens.h"
#include "platform/text/codepage.h"

namespace {

using zetfw::WideString;

// Checks the helpers that treat one string as a list of entries, and a vector of "name=value"
// strings as a small table. GetSep finds the separator, and CutTok and GetTok fall back on such
// detection when they are given none. CutTok shortens the caller's text, while GetTok only reads
// by position.
TEST(GetSepTest, DetectsTheLastCandidatePresent) {
  EXPECT_EQ(zetfw::GetSep(u"abc"), u"\t");
  // Rank decides, not place: the semicolon beats the comma here, and in "a|b,c" the bar wins
  // although the comma comes later.
  EXPECT_EQ(zetfw::GetSep(u"a,b;c"), u";");
  EXPECT_EQ(zetfw::GetSep(u"a<br>b"), u"<br>");
  EXPECT_EQ(zetfw::GetSep(u"a|b,c"), u"|");
  EXPECT_EQ(zetfw::GetSep(u"a\u00A6b|c"), u"\u00A6");
  EXPECT_EQ(zetfw::GetSep(u"a;b\tc"), u"\t");
  // With candidates: the first one that occurs, else the first.
  EXPECT_EQ(zetfw::GetSep(u"a,b", u";,"), u",");
  EXPECT_EQ(zetfw::GetSep(u"a,b;c", u";,"), u";");
  EXPECT_EQ(zetfw::GetSep(u"abc", u";,"), u";");
}

TEST(CutTokTest, CutsTheFirstToken) {
  WideString text = u"a;b;c";
  EXPECT_EQ(zetfw::CutTok(text, u";"), u"a");
  EXPECT_EQ(text, u"b;c");
  text = u"a,b;c";  // ";" detected
  EXPECT_EQ(zetfw::CutTok(text), u"a,b");
  EXPECT_EQ(text, u"c");
  // Without a separator the whole rest is the token and the text becomes empty. An empty token may
  // also be an empty entry, so a loop should test the text.
  EXPECT_EQ(zetfw::CutTok(text), u"c");
  EXPECT_EQ(text, u"");
  EXPECT_EQ(zetfw::CutTok(text), u"");
  text = u"x<br>y";
  EXPECT_EQ(zetfw::CutTok(text), u"x");
  EXPECT_EQ(text, u"y");
}

TEST(GetTokTest, PositionsIncludingEmptyEntries) {
  // Positions start at 1 and empty entries count, so "a,,b" has three. Positions outside the list
  // give an empty text, which looks the same as an empty entry.
  struct Case {
    const char16_t* text;
    const char16_t* sep;
    int n;
    const char16_t* expected;
  } cases[] = {
      {u"a,,b", u"", 1, u"a"}, {u"a,,b", u"", 2, u""},  {u"a,,b", u"", 3, u"b"},
      {u"a,,b", u"", 4, u""},  {u"a,,b", u"", 0, u""},  {u"a,,b", u"", -1, u""},
      {u"1,0", u"", 2, u"0"},  {u"x|y|z", u"|", 3, u"z"}, {u"a;b", u",", 1, u"a;b"},
      {u"", u"", 1, u""},      {u"a,", u",", 2, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zetfw::GetTok(c.text, c.sep, c.n), c.expected)
        << zet::WideToUtf8(c.text) << " " << c.n;
  }
}

TEST(InListTest, WholeEntriesOnly) {
  const std::u16string_view yes = u"j,ja,o,oui,y,yes,w,wahr,x,true,an,on";
  EXPECT_TRUE(zetfw::InList(u"ja", yes));
  EXPECT_FALSE(zetfw::InList(u"JA", yes));
  EXPECT_TRUE(zetfw::InList(u"JA", yes, true));
  EXPECT_FALSE(zetfw::InList(u"a", yes));   // part of "ja" is no entry
  EXPECT_FALSE(zetfw::InList(u"ja,o", u"ja;o", false, u";"));
  EXPECT_TRUE(zetfw::InList(u"\u00C4", u"x;\u00E4", true, u";"));
}

TEST(TextHelpersTest, PositionsReplaceTrimPad) {
  // Positions start at 1, and 0 means not found; an empty search text is never found.
  EXPECT_EQ(zetfw::PosCI(u"B", u"abcb"), 2);
  EXPECT_EQ(zetfw::LastPos(u"B", u"abcb"), 4);
  EXPECT_EQ(zetfw::PosCI(u"", u"abc"), 0);
  EXPECT_EQ(zetfw::PosCI(u"x", u""), 0);
  EXPECT_EQ(zetfw::LastPos(u"z", u"abc"), 0);
  // Empty text passes, so a caller that needs a number must check for it separately.
  EXPECT_TRUE(zetfw::IsDigits(u""));
  EXPECT_TRUE(zetfw::IsDigits(u"0123"));
  EXPECT_FALSE(zetfw::IsDigits(u"12a"));
  EXPECT_EQ(zetfw::DelAll(u"a-b-c", u"-"), u"abc");
  EXPECT_EQ(zetfw::ReplaceAll(u"aXbxc", u"x", u"yy"), u"aXbyyc");
  // The replacement contains the searched text, so the search has to go on behind what was
  // inserted or it would never end.
  EXPECT_EQ(zetfw::ReplaceAll(u"aXbxc", u"x", u"x-x", true), u"ax-xbx-xc");
  EXPECT_EQ(zetfw::ReplaceAll(u"abc", u"", u"z"), u"abc");
  EXPECT_EQ(zetfw::TrimSep(u";;a;b;;", u";"), u"a;b");
  EXPECT_EQ(zetfw::TrimSep(u"<br><br>", u"<br>"), u"");
  EXPECT_EQ(zetfw::PadText(u"ab", 5, u'.'), u"ab...");
  EXPECT_EQ(zetfw::PadText(u"abcdef", 3), u"abcdef");
}

TEST(ListValueTest, ReadsSetsAndRemovesNamesWithoutRegardToCase) {
  std::vector<WideString> list{u"Name=Ann", u"City="};
  EXPECT_EQ(zetfw::ListValue(list, u"name", u"x", 0), u"Ann");
  EXPECT_EQ(zetfw::ListValue(list, u"City", u"Bern", 0), u"Bern");  // empty gives the given value
  EXPECT_EQ(zetfw::ListValue(list, u"Zip", u"3000", 0), u"3000");
  // Mode 1 rewrites the entry in place with the name as given here, so "Name" becomes "NAME"; an
  // unknown name is added at the end.
  zetfw::ListValue(list, u"NAME", u"Bo", 1);
  zetfw::ListValue(list, u"Zip", u"3000", 1);
  EXPECT_EQ(list, (std::vector<WideString>{u"NAME=Bo", u"City=", u"Zip=3000"}));
  zetfw::ListValue(list, u"zip", u"", 1);  // an empty value removes the entry
  // With -1 the given value is not stored, and "City=" stays as it was.
  zetfw::ListValue(list, u"City", u"ignored", -1);
  EXPECT_EQ(list, (std::vector<WideString>{u"NAME=Bo", u"City="}));
}

}  // namespace
