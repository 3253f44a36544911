// Operations on files by name: the guarded delete, rename and replace that
// refuse files open elsewhere, renames that never overwrite, and the
// figures (free space, times) checked against Python's view of the system.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/whole_file.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/os_error_of.h"
#include "tests/support/test_util.h"

namespace {

using zet::File;
using zet::FileAccess;
using zet::FileInUseError;
using zet::FileShare;
using zet::OsError;

using zettest::ErrorOf;

class FileSystemTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    zettest::WriteFile(path, content);
    return path;
  }

  zettest::TempDir dir_;
};

TEST_F(FileSystemTest, ExistsAndPlainDelete) {
  std::string file = Make("a.txt", "a");
  std::string link = (dir_ / "link").string();
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_TRUE(zet::FileExists(file));
  EXPECT_TRUE(zet::FileExists(link));
  EXPECT_FALSE(zet::FileExists(dir_.path().string()));
  EXPECT_FALSE(zet::FileExists((dir_ / "none").string()));
  EXPECT_FALSE(zet::FileExists((dir_ / "a.txt/below").string()));

  zet::DeleteFile(file);
  EXPECT_FALSE(zet::FileExists(file));
  EXPECT_FALSE(zet::FileExists(link));  // dangling now
  EXPECT_EQ(ErrorOf([&] { zet::DeleteFile(file); }), ENOENT);
}

// Python's os.stat is the oracle of what names one file.
TEST_F(FileSystemTest, IdentityNamesTheFileNotThePath) {
  std::string file = Make("a.db", "a");
  std::string other = Make("b.db", "b");
  std::string link = (dir_ / "link.db").string();
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string spelled = (dir_ / "." / "a.db").string();
  zettest::CommandResult python = zettest::RunCommand(
      {zettest::Python3(), "-c", "import os,sys; s=os.stat(sys.argv[1]); print(s.st_dev, s.st_ino)", link});
  ASSERT_EQ(python.exit_code, 0) << python.output;
  auto id = zet::IdentityOfFile(file);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(std::to_string(id->device) + " " + std::to_string(id->inode) + "\n", python.output);
  EXPECT_EQ(zet::IdentityOfFile(spelled), id);
  EXPECT_EQ(zet::IdentityOfFile(link), id);
  EXPECT_NE(zet::IdentityOfFile(other), id);
  EXPECT_FALSE(zet::IdentityOfFile((dir_ / "none").string()).has_value());

  // An open file keeps its identity when its name moves on.
  File open = File::Open(file, FileAccess::kReadOnly, FileShare::kShared);
  zet::RenameFile(file, (dir_ / "moved.db").string());
  Make("a.db", "new file under the old name");
  EXPECT_EQ(open.Identity(), *id);
  EXPECT_NE(zet::IdentityOfFile(file), id);
}

TEST_F(FileSystemTest, RenameNeverReplaces) {
  std::string from = Make("from", "new");
  std::string to = Make("to", "old");
  EXPECT_EQ(ErrorOf([&] { zet::RenameFile(from, to); }), EEXIST);
  EXPECT_EQ(zettest::ReadFile(from), "new");
  EXPECT_EQ(zettest::ReadFile(to), "old");

  std::string free_name = (dir_ / "sub" / "moved").string();
  std::filesystem::create_directory(dir_ / "sub");
  zet::RenameFile(from, free_name);
  EXPECT_FALSE(zet::FileExists(from));
  EXPECT_EQ(zettest::ReadFile(free_name), "new");
  EXPECT_EQ(ErrorOf([&] { zet::RenameFile(from, to); }), ENOENT);
}

TEST_F(FileSystemTest, GuardedOperationsRefuseFilesOpenElsewhere) {
  std::string db = Make("db", "data");
  std::string other = Make("other", "copy");
  std::string target = (dir_ / "renamed").string();

  auto expect_refused = [&] {
    EXPECT_TRUE(zet::IsFileInUse(db));
    EXPECT_THROW(zet::DeleteUnusedFile(db), FileInUseError);
    EXPECT_THROW(zet::RenameUnusedFile(db, target), FileInUseError);
    EXPECT_THROW(zet::ReplaceFile(other, db), FileInUseError);  // db is the target
    EXPECT_THROW(zet::ReplaceFile(db, target), FileInUseError);  // db is the source
    EXPECT_EQ(zettest::ReadFile(db), "data");
    EXPECT_EQ(zettest::ReadFile(other), "copy");
    EXPECT_FALSE(zet::FileExists(target));
  };

  {  // a shared reader in this process
    File reader = File::Open(db, FileAccess::kReadOnly, FileShare::kShared);
    expect_refused();
  }
  {  // an exclusive writer in another
    zettest::HoldingChild child([&] {
      new File(File::Open(db, FileAccess::kReadWrite, FileShare::kExclusive));
      return 0;
    });
    ASSERT_EQ(child.setup_code(), 0);
    expect_refused();
    child.Kill();
  }

  EXPECT_FALSE(zet::IsFileInUse(db));
  EXPECT_FALSE(zet::IsFileInUse((dir_ / "missing").string()));
  zet::RenameUnusedFile(db, target);
  EXPECT_EQ(zettest::ReadFile(target), "data");
  zet::DeleteUnusedFile(target);
  EXPECT_FALSE(zet::FileExists(target));
  EXPECT_EQ(ErrorOf([&] { zet::DeleteUnusedFile(target); }), ENOENT);
}

TEST_F(FileSystemTest, ReplacePutsTheCopyInPlaceAtomically) {
  std::string original = Make("db", "old contents");
  std::string copy = Make("db.tmp", "new contents");
  struct stat before;
  ASSERT_EQ(stat(copy.c_str(), &before), 0);

  zet::ReplaceFile(copy, original);
  EXPECT_FALSE(zet::FileExists(copy));
  EXPECT_EQ(zettest::ReadFile(original), "new contents");
  struct stat after;
  ASSERT_EQ(stat(original.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied

  // With no file in the way it is a plain rename.
  std::string fresh = (dir_ / "fresh").string();
  zet::ReplaceFile(original, fresh);
  EXPECT_EQ(zettest::ReadFile(fresh), "new contents");

  EXPECT_EQ(ErrorOf([&] { zet::ReplaceFile(fresh, fresh); }), EINVAL);
  EXPECT_EQ(ErrorOf([&] { zet::ReplaceFile(original, fresh); }), ENOENT);
  EXPECT_EQ(zettest::ReadFile(fresh), "new contents");
}

// A whole file written through its temporary copy: a failure names the
// file the caller gave, never the copy, and leaves nothing behind; a name
// too long for the copy's suffix is written all the same.
TEST_F(FileSystemTest, WriteWholeFileNamesTheTargetAndTakesLongNames) {
  struct Case {
    std::string target;
    int error;
  } cases[] = {
      {(dir_ / "none" / "kopf.rtf").string(), ENOENT},
      {(dir_ / (std::string(256, 'n') + ".rtf")).string(), ENAMETOOLONG},
      {(dir_ / "kopf.rtf" / "unter.rtf").string(), ENOTDIR},
  };
  Make("kopf.rtf", "alt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      zet::WriteWholeFile(c.target, "neu");
      ADD_FAILURE() << "written";
    } catch (const OsError& e) {
      EXPECT_EQ(e.error(), c.error);
      EXPECT_EQ(e.path(), c.target);
      EXPECT_EQ(std::string(e.what()).find(".tmp"), std::string::npos) << e.what();
    }
  }
  // 250 bytes: room for the name, none for ".{GUID}.tmp" behind it.
  const std::string long_name = (dir_ / (std::string(246, 'l') + ".rtf")).string();
  zet::WriteWholeFile(long_name, "lang");
  EXPECT_EQ(zettest::ReadFile(long_name), "lang");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{(dir_ / "kopf.rtf").string(), long_name}));
}

// Replacing a file the caller holds exclusively: nobody could open it in
// between, the rename is done all the same, and a handle that is not such
// a hold (shared, or of a file the name no longer names) is refused.
TEST_F(FileSystemTest, ReplaceHeldFilePutsTheCopyInPlaceOfTheHeldFile) {
  std::string original = Make("db", "old contents");
  std::string copy = Make("db.copy", "new contents");
  {
    File shared = File::Open(original, FileAccess::kReadOnly, FileShare::kShared);
    EXPECT_EQ(ErrorOf([&] { zet::ReplaceHeldFile(copy, shared); }), EINVAL);
  }
  File held = File::Open(original, FileAccess::kReadOnly, FileShare::kExclusive);
  EXPECT_THROW(zet::ReplaceFile(copy, original), FileInUseError);  // the plain form finds it in use
  zet::ReplaceHeldFile(copy, held);
  EXPECT_FALSE(zet::FileExists(copy));
  EXPECT_EQ(zettest::ReadFile(original), "new contents");
  // The held handle now names a file the path no longer names: another
  // file has taken its place, which is the name in use by someone else.
  std::string again = Make("db.again", "third");
  EXPECT_THROW(zet::ReplaceHeldFile(again, held), FileInUseError);
  EXPECT_EQ(zettest::ReadFile(original), "new contents");
}

// A copy made to take a file's place gets its group (as root: any group)
// and its read, write and execute bits, never the set-id bits, and its
// owner can always go on writing it.
TEST_F(FileSystemTest, TakeAccessOfGivesTheCopyTheFilesBitsAndGroup) {
  const gid_t group = geteuid() == 0 ? 4242 : getegid();
  const struct {
    mode_t from;
    mode_t to;
  } cases[] = {{0604, 0604}, {0640, 0640}, {0444, 0644}, {0000, 0600}, {04770, 0770}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from));
    const std::string from = Make("from", "a");
    const std::string to = Make("to", "b");
    ASSERT_EQ(chown(from.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(from.c_str(), c.from), 0);
    EXPECT_TRUE(zet::TakeAccessOf(to, from));
    struct stat st;
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.to);
    EXPECT_EQ(st.st_gid, group);
    std::filesystem::remove(from);
    std::filesystem::remove(to);
  }
  EXPECT_FALSE(zet::TakeAccessOf((dir_ / "to").string(), (dir_ / "none").string()));
}

TEST_F(FileSystemTest, FreeSpaceAndModifiedTimeMatchPython) {
  std::string file = Make("timed", "x");
  // 2001-02-03 04:05:06.789012345 UTC, set by Python.
  const int64_t ns = 981173106789012345;
  auto set = zettest::RunCommand({zettest::Python3(), "-c",
                                  "import os,sys; os.utime(sys.argv[1], ns=(0, int(sys.argv[2])))",
                                  file, std::to_string(ns)});
  ASSERT_EQ(set.exit_code, 0) << set.output;
  auto since_epoch = zet::FileModifiedTime(file).time_since_epoch();
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count(), ns);
  EXPECT_EQ(ErrorOf([&] { zet::FileModifiedTime((dir_ / "none").string()); }), ENOENT);

  auto df = zettest::RunCommand({zettest::Python3(), "-c",
                                 "import os,sys; v=os.statvfs(sys.argv[1]); print(v.f_bavail*v.f_frsize)",
                                 dir_.path().string()});
  ASSERT_EQ(df.exit_code, 0) << df.output;
  double expected = std::strtod(df.output.c_str(), nullptr);
  double ours = static_cast<double>(zet::FreeDiskSpace(dir_.path().string()));
  // Other programs write to the same disk meanwhile.
  EXPECT_NEAR(ours, expected, 256.0 * 1024 * 1024);
  EXPECT_GT(ours, 0);
  EXPECT_EQ(ErrorOf([&] { zet::FreeDiskSpace((dir_ / "none").string()); }), ENOENT);
}

}  // namespace
