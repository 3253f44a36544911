// The database file handle: errors of a closed or opened file, share modes,
// byte locks between handles and processes, the retry loop, and the reopen
// of a broken handle.
#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/file/zor_database_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/base/zor_except.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override { zettest::WriteFile(path_, std::string(1000, 'x')); }
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "db").string();
};

using storagetest::CodeOf;

TEST_F(DatabaseFileTest, ClosedAndOpenedFilesRefuseWhatTheyCannotDo) {
  TZORDatabaseFile file;
  uint8_t b[4];
  try {
    file.ReadBuffer(b, 4, 0, err::kDiskPageManagerReadHeader);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation (ReadBuffer) on a closed file - Native error: 30376");
  }
  EXPECT_EQ(CodeOf([&] { file.LockByte(0, 1); }), 30376);
  EXPECT_EQ(CodeOf([&] { file.GetSize(); }), 30376);
  EXPECT_EQ(CodeOf([&] { file.CloseFile(); }), 30376);
  EXPECT_EQ(CodeOf([&] { file.CreateAndOpenFile(""); }), 30374);
  EXPECT_EQ(CodeOf([&] { file.OpenFile(dir_ / "missing", amReadWrite, smShareDenyNone); }), 30364);
  EXPECT_EQ(CodeOf([&] { file.OpenFile(path_, static_cast<TZORAccessMode>(7), smShareDenyNone); }), 30366);
  EXPECT_EQ(CodeOf([&] { file.OpenFile(path_, amReadWrite, static_cast<TZORShareMode>(9)); }), 30367);
  file.OpenFile(path_, amReadWrite, smShareDenyNone);
  EXPECT_EQ(CodeOf([&] { file.OpenFile(path_, amReadWrite, smShareDenyNone); }), 30377);
  EXPECT_EQ(CodeOf([&] { file.CreateAndOpenFile(path_); }), 30377);
}

TEST_F(DatabaseFileTest, ReadsAndWritesAreWholeOrFail) {
  TZORDatabaseFile file;
  file.OpenFile(path_, amReadWrite, smShareDenyNone);
  uint8_t buffer[76];
  std::memset(buffer, 7, sizeof buffer);
  EXPECT_TRUE(file.ReadBuffer(buffer, 76, 0));
  EXPECT_EQ(file.GetPosition(), 76);
  // Reading past the end is a failure, never a partly filled success.
  EXPECT_FALSE(file.ReadBuffer(buffer, 76, 990));
  try {
    file.ReadBuffer(buffer, 76, 990, err::kDiskPageManagerReadHeader);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 10464);
    EXPECT_NE(e.Message().find("Cannot Read from file: '" + path_ + "' Position = 990, Count = 76"), std::string::npos);
    EXPECT_NE(e.Message().find("FileSize = 1000"), std::string::npos);
  }
  file.WriteBuffer("abc", 3, 2000, err::kDiskPageManagerWritePage);
  EXPECT_EQ(file.GetSize(), 2003);
  file.SetSize(500);
  EXPECT_EQ(file.GetSize(), 500);
  EXPECT_EQ(file.GetPosition(), 500);
  TZORDatabaseFile reader;
  reader.OpenFile(path_, amReadOnly, smShareDenyNone);
  EXPECT_EQ(CodeOf([&] { reader.WriteBuffer("a", 1, 0, err::kDiskPageManagerWritePageRegion); }), 10475);
}

TEST_F(DatabaseFileTest, ExclusiveOpenExcludesEveryOtherOpen) {
  TZORDatabaseFile first;
  first.OpenFile(path_, amReadWrite, smExclusive);
  TZORDatabaseFile second;
  try {
    second.OpenFile(path_, amReadOnly, smShareDenyNone);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 30364);
    EXPECT_EQ(e.Message().rfind("Cannot open file:'" + path_ + "' Error code: ", 0), 0u);
  }
  EXPECT_EQ(CodeOf([&] { second.OpenFile(path_, amReadWrite, smExclusive); }), 30364);
  // Re-creating the file while someone has it open is refused too.
  EXPECT_EQ(CodeOf([&] { second.CreateAndOpenFile(path_); }), 30361);
  EXPECT_EQ(zettest::RunInChild([&] {
              TZORDatabaseFile f;
              return CodeOf([&] { f.OpenFile(path_, amReadWrite, smShareDenyNone); }) == 30364 ? 0 : 1;
            }),
            0);
  first.CloseFile();
  second.OpenFile(path_, amReadWrite, smExclusive);
}

TEST_F(DatabaseFileTest, ByteLocksBelongToTheHandle) {
  TZORDatabaseFile file, other;
  file.OpenFile(path_, amReadWrite, smShareDenyNone);
  other.OpenFile(path_, amReadWrite, smShareDenyNone);
  ASSERT_TRUE(file.LockByte(360, 1));
  EXPECT_FALSE(file.LockByte(360, 1));   // again through the same handle
  EXPECT_FALSE(other.LockByte(360, 1));  // a second handle in this process
  EXPECT_TRUE(file.IsByteLocked(360));
  EXPECT_TRUE(other.IsByteLocked(360));
  EXPECT_FALSE(other.UnlockByte(360, 1));  // not held through it
  EXPECT_FALSE(file.WasCriticalError());
  // A child sees the lock while this handle's second attempt is refused.
  EXPECT_EQ(zettest::RunInChild([&] {
              TZORDatabaseFile f;
              f.OpenFile(path_, amReadWrite, smShareDenyNone);
              return !f.LockByte(360, 1) && f.IsByteLocked(360) && f.LockByte(361, 1) ? 0 : 1;
            }),
            0);
  EXPECT_FALSE(file.LockByte(360, 1));
  // Closing an unrelated descriptor of the file keeps every lock.
  other.CloseFile();
  EXPECT_EQ(zettest::RunInChild([&] {
              TZORDatabaseFile f;
              f.OpenFile(path_, amReadWrite, smShareDenyNone);
              return f.LockByte(360, 1) ? 1 : 0;
            }),
            0);
  EXPECT_TRUE(file.UnlockByte(360, 1));
  EXPECT_FALSE(file.IsByteLocked(360));
  // A read-only handle takes shared locks.
  TZORDatabaseFile reader;
  reader.OpenFile(path_, amReadOnly, smShareDenyNone);
  EXPECT_TRUE(reader.LockByte(5, 1));
  EXPECT_FALSE(file.LockByte(5, 1));
}

TEST_F(DatabaseFileTest, AKilledChildsLocksVanish) {
  zettest::HoldingChild child([&] {
    static TZORDatabaseFile f;
    f.OpenFile(path_, amReadWrite, smShareDenyNone);
    return f.LockByte(376, 1) ? 0 : 1;
  });
  ASSERT_EQ(child.setup_code(), 0);
  TZORDatabaseFile file;
  file.OpenFile(path_, amReadWrite, smShareDenyNone);
  EXPECT_FALSE(file.LockByte(376, 1));
  child.Kill();
  EXPECT_TRUE(file.LockByte(376, 1));
}

TEST(TryWithRetriesTest, CountsCallsAndPauses) {
  zet::FakeTime time;
  int calls = 0;
  EXPECT_FALSE(TryWithRetries(4500, 20, [&] { ++calls; return false; }, time));
  EXPECT_EQ(calls, 4500);
  EXPECT_EQ(time.sleep_count(), 4500u);
  EXPECT_EQ(time.total_slept_ms(), 90000u);
  calls = 0;
  EXPECT_TRUE(TryWithRetries(200, 20, [&] { return ++calls == 3; }, time));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(time.sleep_count(), 4502u);
  // The wait lasts its 90 seconds however long a call and a pause take:
  // calls of 10 ms and pauses that end 10 ms late make 40 ms a try.
  time.SetLatency(10);
  calls = 0;
  const uint64_t start = time.NowMs();
  EXPECT_FALSE(TryWithRetries(4500, 20, [&] { time.Advance(10); ++calls; return false; }, time));
  EXPECT_EQ(calls, 2250);
  EXPECT_EQ(time.NowMs() - start, 90000u);
  // A policy without a delay is one call, without a pause.
  calls = 0;
  EXPECT_FALSE(TryWithRetries(5, 0, [&] { ++calls; return false; }, time));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(time.sleep_count(), 4502u + 2250u);
  EXPECT_FALSE(IsCriticalFileError(EAGAIN));
  EXPECT_FALSE(IsCriticalFileError(EACCES));
  EXPECT_FALSE(IsCriticalFileError(ENOLCK));
  EXPECT_TRUE(IsCriticalFileError(EIO));
  EXPECT_TRUE(IsCriticalFileError(EBADF));
}

TEST_F(DatabaseFileTest, ABrokenHandleIsReopenedWithItsLocksOrTheOperationFails) {
  zet::FakeTime time;
  TZORDatabaseFile file(time);
  file.OpenFile(path_, amReadWrite, smShareDenyNone);
  ASSERT_TRUE(file.LockByte(360, 1));
  // Break the handle under the object: its locks vanish with it.
  ::close(file.Handle().descriptor());
  uint8_t b[4];
  EXPECT_TRUE(file.ReadBuffer(b, 4, 0));
  // The reopen took the lock again: nobody else can have it.
  EXPECT_EQ(zettest::RunInChild([&] {
              TZORDatabaseFile f;
              f.OpenFile(path_, amReadWrite, smShareDenyNone);
              return f.LockByte(360, 1) ? 1 : 0;
            }),
            0);
  EXPECT_TRUE(file.IsByteLocked(360));

  // When another handle took the byte meanwhile, the reopen fails and so
  // does the operation, instead of going on without the lock. (The thief is
  // opened first so that no new descriptor takes the broken one's number.)
  TZORDatabaseFile thief;
  thief.OpenFile(path_, amReadWrite, smShareDenyNone);
  ::close(file.Handle().descriptor());
  ASSERT_TRUE(thief.LockByte(360, 1));
  EXPECT_FALSE(file.ReadBuffer(b, 4, 0));
  EXPECT_EQ(CodeOf([&] { file.ReadBuffer(b, 4, 0, err::kDiskPageManagerReadHeader); }), 10464);
  EXPECT_TRUE(thief.UnlockByte(360, 1));
  EXPECT_TRUE(file.ReadBuffer(b, 4, 0));
  EXPECT_FALSE(thief.LockByte(360, 1));
  EXPECT_EQ(time.sleep_count(), 0u);
}

}  // namespace
