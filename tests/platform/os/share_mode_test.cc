// Share modes of File::Open: exclusive and shared opens between handles and
// processes, and the create dispositions that must not destroy a file
// someone has open.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace {

using zet::File;
using zet::FileAccess;
using zet::FileDisposition;
using zet::FileInUseError;
using zet::FileShare;
using zet::OsError;

constexpr FileAccess kRO = FileAccess::kReadOnly;
constexpr FileAccess kRW = FileAccess::kReadWrite;
constexpr FileShare kExcl = FileShare::kExclusive;
constexpr FileShare kShared = FileShare::kShared;

class ShareModeTest : public ::testing::Test {
 protected:
  void SetUp() override { zettest::WriteFile(path_, "content"); }

  // 0: opened, 1: FileInUseError, 2: another failure; from a child process.
  int OpenInChild(FileAccess access, FileShare share) {
    return zettest::RunInChild([&] {
      try {
        File f = File::Open(path_, access, share);
        return 0;
      } catch (const FileInUseError&) {
        return 1;
      } catch (const OsError&) {
        return 2;
      }
    });
  }

  zettest::TempDir dir_;
  std::string path_ = (dir_ / "data.zdb").string();
};

TEST_F(ShareModeTest, ExclusiveExcludesEveryOtherOpen) {
  struct Case {
    FileAccess first_access;
    FileShare first;
    FileAccess second_access;
    FileShare second;
    bool second_opens;
  };
  const Case cases[] = {
      {kRW, kShared, kRW, kShared, true},  {kRO, kShared, kRW, kShared, true},
      {kRW, kShared, kRO, kShared, true},  {kRW, kExcl, kRW, kShared, false},
      {kRW, kExcl, kRO, kShared, false},   {kRW, kShared, kRW, kExcl, false},
      {kRO, kShared, kRW, kExcl, false},   {kRW, kExcl, kRW, kExcl, false},
      {kRO, kExcl, kRO, kShared, false},   {kRO, kShared, kRO, kExcl, false},
      {kRO, kExcl, kRO, kExcl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.first_access) << static_cast<int>(c.first) << " then "
                 << static_cast<int>(c.second_access) << static_cast<int>(c.second));
    File first = File::Open(path_, c.first_access, c.first);
    if (c.second_opens) {
      EXPECT_NO_THROW(File::Open(path_, c.second_access, c.second));
      EXPECT_EQ(OpenInChild(c.second_access, c.second), 0);
    } else {
      try {
        File::Open(path_, c.second_access, c.second);
        ADD_FAILURE() << "second open succeeded";
      } catch (const FileInUseError& e) {
        EXPECT_EQ(e.error(), EBUSY);
        EXPECT_EQ(e.path(), path_);
        EXPECT_EQ(e.operation(), "open");
      }
      EXPECT_EQ(OpenInChild(c.second_access, c.second), 1);
    }
  }
  // Every handle is gone again: an exclusive open works.
  EXPECT_NO_THROW(File::Open(path_, kRW, kExcl));
}

TEST_F(ShareModeTest, KilledExclusiveHolderReleasesTheFile) {
  zettest::HoldingChild child([&] {
    new File(File::Open(path_, kRW, kExcl));
    return 0;
  });
  ASSERT_EQ(child.setup_code(), 0);
  EXPECT_THROW(File::Open(path_, kRO, kShared), FileInUseError);
  child.Kill();
  EXPECT_NO_THROW(File::Open(path_, kRW, kExcl));
}

TEST_F(ShareModeTest, MovedHandleKeepsItsShareLock) {
  File original = File::Open(path_, kRW, kExcl);
  File moved = std::move(original);
  EXPECT_FALSE(original.is_open());
  EXPECT_THROW(File::Open(path_, kRO, kShared), FileInUseError);
  moved.Close();
  EXPECT_NO_THROW(File::Open(path_, kRO, kShared));
}

TEST_F(ShareModeTest, CreateDispositions) {
  // Opening what is not there, creating what is.
  try {
    File::Open((dir_ / "missing").string(), kRW, kShared);
    ADD_FAILURE();
  } catch (const OsError& e) {
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_EQ(e.system_message(), strerror(ENOENT));
    EXPECT_NE(std::string(e.what()).find((dir_ / "missing").string()), std::string::npos);
  }
  try {
    File::Open(path_, kRW, kExcl, FileDisposition::kCreateNew);
    ADD_FAILURE();
  } catch (const OsError& e) {
    EXPECT_EQ(e.error(), EEXIST);
  }
  EXPECT_EQ(zettest::ReadFile(path_), "content");

  std::string fresh = (dir_ / "fresh.zdb").string();
  File created = File::Open(fresh, kRW, kExcl, FileDisposition::kCreateNew);
  EXPECT_EQ(created.Size(), 0);
  EXPECT_EQ(OpenInChild(kRO, kShared), 0);  // path_, not fresh: unrelated
  created.Close();

  // Re-creating a file that is open elsewhere fails and leaves it alone.
  {
    File reader = File::Open(path_, kRO, kShared);
    EXPECT_THROW(File::Open(path_, kRW, kExcl, FileDisposition::kCreateAlways), FileInUseError);
    EXPECT_EQ(zettest::ReadFile(path_), "content");
  }
  zettest::HoldingChild child([&] {
    new File(File::Open(path_, kRO, kShared));
    return 0;
  });
  ASSERT_EQ(child.setup_code(), 0);
  EXPECT_THROW(File::Open(path_, kRW, kExcl, FileDisposition::kCreateAlways), FileInUseError);
  EXPECT_EQ(zettest::ReadFile(path_), "content");
  child.Release();

  // Unused, it is replaced by an empty file, which the new handle holds.
  File again = File::Open(path_, kRW, kExcl, FileDisposition::kCreateAlways);
  EXPECT_EQ(again.Size(), 0);
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
  EXPECT_EQ(OpenInChild(kRO, kShared), 1);
}

TEST_F(ShareModeTest, OnlyRegularFilesOpen) {
  try {
    File::Open(dir_.path().string(), kRO, kShared);
    ADD_FAILURE();
  } catch (const OsError& e) {
    EXPECT_EQ(e.error(), EISDIR);
  }
  // A FIFO must neither hang the open nor be accepted.
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (FileAccess access : {kRO, kRW}) {
    try {
      File::Open(fifo, access, kShared);
      ADD_FAILURE();
    } catch (const OsError& e) {
      EXPECT_EQ(e.error(), EINVAL);
    }
  }
}

// An exclusive read-only open of a file nobody may write (here a running
// program, which even root cannot open for writing) cannot take a write lock
// on the share byte; it must still keep other exclusive openers out and
// notice shared ones that came first.
TEST_F(ShareModeTest, ExclusiveReadOnlyOpenOfUnwritableFile) {
  std::string program = (dir_ / "sleeper").string();
  std::filesystem::copy_file("/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the program runs, which is when writing it becomes impossible
  // (up to 30 s: a loaded machine may take its time to start it).
  bool busy = false;
  for (int i = 0; i < 6000 && !busy; ++i) {
    int fd = open(program.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ETXTBSY) busy = true;
    if (fd >= 0) close(fd);
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(busy);

  {
    File exclusive = File::Open(program, kRO, kExcl);
    char head[4];
    exclusive.ReadExactAt(0, head, 4);
    EXPECT_EQ(std::string(head + 1, 3), "ELF");
    EXPECT_THROW(File::Open(program, kRO, kExcl), FileInUseError);
    EXPECT_THROW(File::Open(program, kRW, kShared), OsError);  // ETXTBSY
  }
  {
    File shared = File::Open(program, kRO, kShared);
    EXPECT_THROW(File::Open(program, kRO, kExcl), FileInUseError);
  }
  EXPECT_NO_THROW(File::Open(program, kRO, kExcl));

  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace
