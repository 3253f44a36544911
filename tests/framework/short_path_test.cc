// Paths shortened for captions.
#include <gtest/gtest.h>

#include <string>

#include "framework/short_path.h"

namespace {

// Checks that a path too long for its limit keeps the first letter of its first folder, then
// "/.../", then as many whole trailing folders as fit.
TEST(ShortPathTest, KeepsHeadAndTailFromAFolderBoundary) {
  const std::u16string path60 = u"/home/user/Dokumente/Zettelon/Archiv/2019/Monatsende/abc.vt2";
  ASSERT_EQ(path60.size(), 60u);
  const std::u16string shortened = zetfw::ShortPath(path60, 50);
  EXPECT_EQ(shortened, u"/h/.../Zettelon/Archiv/2019/Monatsende/abc.vt2");
  EXPECT_LE(shortened.size(), 50u);
  const std::u16string path49 = path60.substr(11);
  ASSERT_EQ(path49.size(), 49u);
  EXPECT_EQ(zetfw::ShortPath(path49, 50), path49);
  // A path exactly as long as the limit is already shortened; only a shorter one stays.
  EXPECT_EQ(zetfw::ShortPath(path60, 60), u"/h/.../Dokumente/Zettelon/Archiv/2019/Monatsende/abc.vt2");
  EXPECT_EQ(zetfw::ShortPath(path60, 4), path60);
  EXPECT_EQ(zetfw::ShortPath(u"abcdefghij", 8), u"ab/.../ij");
}

}  // namespace
