// Temporary files: where they are made, what they look like, and that no
// trace is left behind, even by a process that is killed.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/temp_file.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/scoped_env.h"
#include "tests/support/test_util.h"

namespace {

using zet::File;

// Lists bare file names in directory order, which is unspecified, so the callers only ask whether
// the list is empty. A directory that cannot be read throws and fails the test.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class TempFileTest : public ::testing::Test {
 protected:
  // The trailing slash is deliberate: the tests expect exactly one slash before ZOR, so a name
  // built by plain joining would show a double slash and fail.
  void SetUp() override { env_.Set("TMPDIR", dir_.path().string() + "/"); }

  zettest::TempDir dir_;
  zettest::ScopedEnv env_;
};

TEST_F(TempFileTest, PrivateUnlinkedAndUsable) {
  File a = zet::CreateTemporaryFile();
  File b = zet::CreateTemporaryFile();
  // Searching backwards from position 0 can only match at the start, so a result of 0 means the
  // path has this prefix.
  EXPECT_EQ(a.path().rfind(dir_.path().string() + "/ZOR", 0), 0u) << a.path();
  EXPECT_NE(a.path(), b.path());
  EXPECT_TRUE(a.is_temporary());
  EXPECT_TRUE(Entries(dir_.path()).empty());  // the names are gone already

  struct stat st;
  ASSERT_EQ(fstat(a.descriptor(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // With no links left the open descriptor alone keeps the inode alive, and the kernel frees it on
  // the last close, however the process ends.
  EXPECT_EQ(st.st_nlink, 0u);

  a.WriteAt(0, "scratch", 7);
  char back[7];
  a.ReadExactAt(0, back, 7);
  EXPECT_EQ(std::string(back, 7), "scratch");
  EXPECT_EQ(b.Size(), 0);

  try {
    // Reopening needs a name to open, and this file has none any more.
    a.Reopen();
    ADD_FAILURE();
  } catch (const zet::OsError& e) {
    EXPECT_EQ(e.error(), EINVAL);
  }
}

TEST_F(TempFileTest, KilledOwnerLeavesNothing) {
  zettest::HoldingChild child([] {
    // Never deleted, so the descriptor stays open after this lambda returns and the child still
    // holds the file when it is killed.
    File* scratch = new File(zet::CreateTemporaryFile());
    scratch->WriteAt(0, std::string(1 << 20, 'z').data(), 1 << 20);
    return 0;
  });
  ASSERT_EQ(child.setup_code(), 0);
  // Checked while the owner still lives: the name is already gone, so nothing depends on clean-up
  // at exit.
  EXPECT_TRUE(Entries(dir_.path()).empty());
  child.Kill();
  EXPECT_TRUE(Entries(dir_.path()).empty());
}

TEST_F(TempFileTest, MissingFolderIsAnError) {
  env_.Set("TMPDIR", (dir_ / "missing").string());
  try {
    zet::CreateTemporaryFile();
    ADD_FAILURE();
  } catch (const zet::OsError& e) {
    EXPECT_EQ(e.error(), ENOENT);
  }
  // Without the variable the folder is /tmp.
  env_.Unset("TMPDIR");
  EXPECT_EQ(zet::CreateTemporaryFile().path().rfind("/tmp/ZOR", 0), 0u);
}

}  // namespace
