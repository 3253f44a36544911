// Most-recently-used lists: order, limit, saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/mru_list.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"

namespace {

using zettest::W;

// Checks how MruAdd places an entry, cuts the list to its limit and writes it to a file. The calls
// build on one list, so each expectation depends on the calls before it. A fake message seam
// catches the report of a failed save.
class MruListTest : public zettest::FrameworkFixture {};

TEST_F(MruListTest, OrderLimitAndSaving) {
  std::vector<std::u16string> list{u"a", u"b", u"c", u"d", u"e"};
  zetfw::MruAdd(u"d", list, u"", 0, 0);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"d", u"a", u"b", u"c", u"e"}));
  // "B" matches "b" without regard to case, and position -1 leaves a known entry where it is; the
  // unknown "f" is appended.
  zetfw::MruAdd(u"B", list, u"", 0, -1);  // already there below the top
  EXPECT_EQ(list.size(), 5u);
  zetfw::MruAdd(u"f", list, u"", 0, -1);
  zetfw::MruAdd(u"g", list, u"", 0, 2);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"d", u"a", u"g", u"b", u"c", u"e", u"f"}));
  zetfw::MruAdd(u"", list, u"", 0, 0);
  EXPECT_EQ(list.size(), 7u);
  const std::filesystem::path file = dir_ / "mru.txt";
  // With a limit of 3 the eight entries shrink to the first three.
  zetfw::MruAdd(u"h", list, W(file), 3, 0);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"h", u"d", u"a"}));
  EXPECT_EQ(zettest::ReadFile(file), "h\nd\na\n");

  auto fake = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(fake);
  zetfw::MruAdd(u"i", list, W(dir_ / "missing" / "mru.txt"), 3, 0);
  EXPECT_EQ(list.front(), u"i");  // kept in memory
  EXPECT_EQ(fake->last_text(), u"Datei kann nicht gesichert werden!");
}

}  // namespace
