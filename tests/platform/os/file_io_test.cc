// Positioned reads and writes of File: full transfers, the end of the file
// told apart from errors, sizes, 64-bit offsets and misuse.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "tests/platform/os/os_error_of.h"
#include "tests/support/test_util.h"

namespace {

using zet::EndOfFileError;
using zet::File;
using zet::FileAccess;
using zet::FileDisposition;
using zet::FileShare;
using zet::OsError;

using zettest::ErrorOf;

class FileIoTest : public ::testing::Test {
 protected:
  File Create() {
    return File::Open(path_, FileAccess::kReadWrite, FileShare::kExclusive,
                      FileDisposition::kCreateNew);
  }

  zettest::TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  std::string path_ = (dir_ / "io.bin").string();
};

TEST_F(FileIoTest, ShortReadAtEndOfFileIsReportedNotFilled) {
  File f = Create();
  f.WriteAt(0, "0123456789", 10);
  ASSERT_EQ(f.Size(), 10);

  // 76 bytes asked of a 10-byte file: 10 come back, the rest of the buffer
  // stays as it was.
  std::string buffer(76, '#');
  EXPECT_EQ(f.ReadAt(0, buffer.data(), buffer.size()), 10u);
  EXPECT_EQ(buffer, "0123456789" + std::string(66, '#'));
  // Starting exactly at the end, or far beyond it, gives a count of zero and no exception.
  EXPECT_EQ(f.ReadAt(10, buffer.data(), 5), 0u);
  EXPECT_EQ(f.ReadAt(1000, buffer.data(), 5), 0u);

  try {
    // Only bytes 4 to 9 exist, so 6 of the 8 requested arrive. ReadAt would return that count; the
    // exact form throws instead.
    f.ReadExactAt(4, buffer.data(), 8);
    ADD_FAILURE() << "no end-of-file error";
  } catch (const EndOfFileError& e) {
    // No system call failed, so the code is 0. The offset is where the request began, 4, not where
    // the data ran out, 10.
    EXPECT_EQ(e.error(), 0);
    EXPECT_EQ(e.offset(), 4);
    EXPECT_EQ(e.requested(), 8u);
    EXPECT_EQ(e.transferred(), 6u);
    EXPECT_EQ(e.path(), path_);
    // The bytes that did arrive are in the buffer in spite of the exception.
    EXPECT_EQ(buffer.substr(0, 6), "456789");
  }
  char exact[3];
  f.ReadExactAt(7, exact, 3);
  EXPECT_EQ(std::string(exact, 3), "789");
  f.ReadExactAt(10, exact, 0);  // nothing asked, nothing missing
}

TEST_F(FileIoTest, WritesExtendAndSizeChangesCutOrZeroFill) {
  File f = Create();
  f.WriteAt(20, "abc", 3);  // a hole before the data reads as zeros
  EXPECT_EQ(f.Size(), 23);
  std::string all(23, '?');
  f.ReadExactAt(0, all.data(), all.size());
  EXPECT_EQ(all, std::string(20, '\0') + "abc");

  // Cutting to 21 bytes keeps "a" at offset 20 and drops "bc". Growing to 30 must then show zeros
  // in bytes 21 to 29, not the old "bc".
  f.SetSize(21);
  EXPECT_EQ(f.Size(), 21);
  f.SetSize(30);
  std::string tail(9, '?');
  f.ReadExactAt(21, tail.data(), tail.size());
  EXPECT_EQ(tail, std::string(9, '\0'));
  f.Sync();
  f.SyncAll();
  f.Close();
  EXPECT_EQ(zettest::ReadFile(path_), std::string(20, '\0') + "a" + std::string(9, '\0'));
}

TEST_F(FileIoTest, OffsetsBeyondFourGibibytes) {
  File f = Create();
  // This is 5368709127, above 2^32. Cut to 32 bits it would become 1073741831, and the size check
  // would show it. The shift is done in 64 bits because 5 << 30 does not fit an int.
  const int64_t far = (int64_t{5} << 30) + 7;  // sparse: costs no disk
  f.WriteAt(far, "tail", 4);
  EXPECT_EQ(f.Size(), far + 4);
  char back[4];
  f.ReadExactAt(far, back, 4);
  EXPECT_EQ(std::string(back, 4), "tail");
  struct stat st;
  // Asks the system by name, independently of File's own Size.
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, far + 4);
  f.SetSize(0);
  EXPECT_EQ(f.Size(), 0);
}

TEST_F(FileIoTest, LargeTransfersAndConcurrentThreads) {
  File f = Create();
  // Several threads write and read back their own interleaved blocks
  // through one handle; positioned I/O shares no file offset.
  constexpr int kThreads = 4;
  constexpr size_t kBlock = 256 * 1024;
  constexpr int kBlocks = 8;
  std::vector<std::thread> threads;
  // Each thread touches only its own element, so no lock is needed. The counts are read after the
  // joins.
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string block(kBlock, static_cast<char>('A' + t));
      std::string back(kBlock, '\0');
      for (int b = 0; b < kBlocks; ++b) {
        // Blocks are dealt out in turn: thread 1 in round 2 gets block 2 * 4 + 1 = 9, at byte
        // 2359296. No two threads share a block.
        int64_t at = static_cast<int64_t>((b * kThreads + t) * kBlock);
        f.WriteAt(at, block.data(), block.size());
        f.ReadExactAt(at, back.data(), back.size());
        if (back != block) bad[t]++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad, std::vector<int>(kThreads, 0));
  EXPECT_EQ(f.Size(), static_cast<int64_t>(kThreads * kBlocks * kBlock));

  std::string whole(static_cast<size_t>(f.Size()), '\0');
  f.ReadExactAt(0, whole.data(), whole.size());
  // Each thread compared its blocks in full right after writing them. This later pass looks at the
  // first byte of each block, to catch one overwritten afterwards by another thread: block 9 must
  // begin with 'B', since 9 % 4 is 1.
  for (size_t i = 0; i < whole.size(); i += kBlock) {
    ASSERT_EQ(whole[i], 'A' + static_cast<int>((i / kBlock) % kThreads)) << i;
  }
}

TEST_F(FileIoTest, MisuseIsAnErrorWithTheSystemsCode) {
  zettest::WriteFile(path_, "data");
  File reader = File::Open(path_, FileAccess::kReadOnly, FileShare::kShared);
  char c = 0;
  EXPECT_EQ(ErrorOf([&] { reader.WriteAt(0, "x", 1); }), EBADF);
  EXPECT_EQ(ErrorOf([&] { reader.SetSize(0); }), EBADF);
  EXPECT_EQ(ErrorOf([&] { reader.ReadAt(-1, &c, 1); }), EINVAL);
  // Neither refused call may have changed the content.
  EXPECT_EQ(zettest::ReadFile(path_), "data");

  File writer = File::Open(path_, FileAccess::kReadWrite, FileShare::kShared);
  EXPECT_EQ(ErrorOf([&] { writer.WriteAt(-1, "x", 1); }), EINVAL);
  EXPECT_EQ(ErrorOf([&] { writer.SetSize(-1); }), EINVAL);
  // Two bytes from the largest offset would run past the end of the offset range, so the write is
  // too big. A read at the same place is merely beyond the end of the file and returns 0.
  EXPECT_EQ(ErrorOf([&] { writer.WriteAt(INT64_MAX, "xy", 2); }), EFBIG);
  EXPECT_EQ(reader.ReadAt(INT64_MAX, &c, 1), 0u);

  // The moved-from File is used on purpose below: it must behave exactly like one that was closed.
  File closed = std::move(writer);
  closed.Close();
  closed.Close();  // closing twice is harmless
  for (File* f : {&writer, &closed}) {
    EXPECT_FALSE(f->is_open());
    EXPECT_EQ(ErrorOf([&] { f->ReadAt(0, &c, 1); }), EBADF);
    EXPECT_EQ(ErrorOf([&] { f->WriteAt(0, "x", 1); }), EBADF);
    EXPECT_EQ(ErrorOf([&] { f->Size(); }), EBADF);
    EXPECT_EQ(ErrorOf([&] { f->Sync(); }), EBADF);
  }
}

TEST_F(FileIoTest, ReopenFindsTheFileAgainOrStaysClosed) {
  File f = Create();
  f.WriteAt(0, "abc", 3);
  // The File's own exclusive hold must not block its reopen. Create asked for a new file, but the
  // reopen has to accept the existing one and keep its three bytes.
  f.Reopen();
  char back[3];
  f.ReadExactAt(0, back, 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_EQ(f.access(), FileAccess::kReadWrite);
  EXPECT_EQ(f.share(), FileShare::kExclusive);

  // The name is gone: the reopen fails, the File is closed, and it can try
  // again once the file is back.
  std::string moved = (dir_ / "moved.bin").string();
  ASSERT_EQ(rename(path_.c_str(), moved.c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { f.Reopen(); }), ENOENT);
  // The old file still exists under the other name, yet the File does not stay attached to it.
  EXPECT_FALSE(f.is_open());
  ASSERT_EQ(rename(moved.c_str(), path_.c_str()), 0);
  f.Reopen();
  EXPECT_EQ(f.Size(), 3);
}

}  // namespace
