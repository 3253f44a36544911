// TStrings: how text splits into lines and joins again, and when the change
// event fires (a query reparses and closes on every event).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "platform/dataset/string_list.h"

namespace {

// Feeds text through SetText and compares the lines with both joined forms, then counts OnChange
// events across single edits, nested updates and failing calls. CR, LF and CRLF each end one line,
// and a break at the very end adds no empty line after it.
TEST(StringList, TextSplitsAtEveryLineBreakAndJoinsWithNewlines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    const char* joined;
  };
  const Case cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "a"},
      {"a\n", {"a"}, "a"},
      {"a\r\nb", {"a", "b"}, "a\nb"},
      {"a\rb\nc\r\n", {"a", "b", "c"}, "a\nb\nc"},
      {"\n", {""}, ""},
      {"\n\n", {"", ""}, "\n"},
      {"a\n\r\nb", {"a", "", "b"}, "a\n\nb"},
      {"a\r\r\nb", {"a", "", "b"}, "a\n\nb"},
      {"x\t y ", {"x\t y "}, "x\t y "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zetdb::TStrings list;
    list.SetText(c.text);
    EXPECT_EQ(list.Lines(), c.lines);
    EXPECT_EQ(list.JoinedText(), c.joined);
    // Text ends the last line too, which tells one empty line ("\n") from no lines ("");
    // JoinedText gives "" for both.
    EXPECT_EQ(list.Text(), c.lines.empty() ? std::string() : std::string(c.joined) + "\n");
  }
}

TEST(StringList, ChangesFireOnceOutsideAndOncePerOutermostUpdate) {
  zetdb::TStrings list;
  int events = 0;
  list.OnChange = [&](zetdb::TStrings*) { ++events; };
  list.Add("a");
  list.Insert(0, "b");
  list.Put(1, "c");
  list.Delete(0);
  EXPECT_EQ(events, 4);
  list.BeginUpdate();
  list.BeginUpdate();
  list.SetText("x\ny");
  list.Add("z");
  list.EndUpdate();
  // The inner EndUpdate stays silent; the outer one reports both edits as a single event.
  EXPECT_EQ(events, 4);
  list.EndUpdate();
  EXPECT_EQ(events, 5);
  list.BeginUpdate();
  list.EndUpdate();  // nothing changed
  list.Clear();
  list.Clear();  // already empty
  EXPECT_EQ(events, 6);
  // The list is empty by now, so even index 0 is out of range.
  for (int bad : {-1, 0, 1}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(list.Put(bad, "q"), zetdb::EListError);
    EXPECT_THROW(list.Delete(bad), zetdb::EListError);
  }
  EXPECT_THROW(list.Insert(1, "q"), zetdb::EListError);
  EXPECT_EQ(events, 6);
}

}  // namespace
