// Byte-range locks of File: ownership by handle, the per-handle registry,
// read/write compatibility, and what survives closes and process death.
// Other processes are real forked children, since in-process checks alone
// cannot tell a per-handle lock from a per-process one.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace {

using zet::File;
using zet::FileAccess;
using zet::FileDisposition;
using zet::FileShare;
using zet::LockKind;
using zet::LockStatus;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override { zettest::WriteFile(path_, std::string(4096, 'x')); }

  // Shared mode lets several handles have the file open at once, so that only the byte-range locks
  // can conflict.
  File OpenShared(FileAccess access = FileAccess::kReadWrite) {
    return File::Open(path_, access, FileShare::kShared);
  }

  // What a separate process gets when it asks for the range through its own
  // handle.
  LockStatus StatusInChild(int64_t offset, int64_t length, LockKind kind) {
    // The child must open the file itself: a handle inherited through fork shares the parent's
    // open file description and would not act as a separate owner. The status travels back as the
    // child's result code, and a lock granted to the child ends with it.
    int code = zettest::RunInChild([&] {
      File own = OpenShared();
      return static_cast<int>(own.Lock(offset, length, kind).status);
    });
    return static_cast<LockStatus>(code);
  }

  zettest::TempDir dir_;
  std::string path_ = (dir_ / "data.zdb").string();
};

TEST_F(LockTest, SecondHandleInSameProcessConflicts) {
  File a = OpenShared();
  File b = OpenShared();
  ASSERT_TRUE(a.Lock(100, 1, LockKind::kWrite).granted());

  zet::LockResult refused = b.Lock(100, 1, LockKind::kWrite);
  EXPECT_EQ(refused.status, LockStatus::kConflict);
  // POSIX allows either code for a lock held by someone else.
  EXPECT_TRUE(refused.error == EAGAIN || refused.error == EACCES);
  // The range covers bytes 90 to 109, so a single shared byte is enough for a conflict, even for a
  // read lock.
  EXPECT_EQ(b.Lock(90, 20, LockKind::kRead).status, LockStatus::kConflict);
  EXPECT_TRUE(b.Lock(101, 1, LockKind::kWrite).granted());  // the next byte is free

  EXPECT_TRUE(b.IsRegionLocked(100, 1));   // asked of the system
  EXPECT_TRUE(a.IsRegionLocked(95, 10));   // answered from a's own registry
  // Bytes 102 to 151 begin just behind a's lock on 100 and b's on 101.
  EXPECT_FALSE(a.IsRegionLocked(102, 50));

  ASSERT_TRUE(a.Unlock(100, 1).granted());
  EXPECT_TRUE(b.Lock(100, 1, LockKind::kWrite).granted());
}

TEST_F(LockTest, RelockThroughSameHandleIsRefusedAndKeepsTheLock) {
  File a = OpenShared();
  ASSERT_TRUE(a.Lock(10, 5, LockKind::kWrite).granted());

  // Every overlapping request through the holder is refused. Were the read
  // request passed to the system it would silently turn the write lock into
  // a read lock.
  EXPECT_EQ(a.Lock(10, 5, LockKind::kWrite).status, LockStatus::kHeldHere);
  EXPECT_EQ(a.Lock(10, 5, LockKind::kRead).status, LockStatus::kHeldHere);
  EXPECT_EQ(a.Lock(12, 1, LockKind::kWrite).status, LockStatus::kHeldHere);
  // Bytes 0 to 10 meet the held range, 10 to 14, only in byte 10; the next request, from 14 on,
  // meets it only in byte 14.
  EXPECT_EQ(a.Lock(0, 11, LockKind::kRead).status, LockStatus::kHeldHere);
  EXPECT_EQ(a.Lock(14, 100, LockKind::kRead).status, LockStatus::kHeldHere);
  EXPECT_EQ(a.HeldLockCount(), 1u);

  // A read request is the telling one: it would be granted if the write lock had been weakened to
  // a read lock. The probes at 14, 15 and 9 then show that the range still has its exact ends.
  EXPECT_EQ(StatusInChild(10, 5, LockKind::kRead), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(14, 1, LockKind::kWrite), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(15, 1, LockKind::kWrite), LockStatus::kGranted);
  EXPECT_EQ(StatusInChild(9, 1, LockKind::kWrite), LockStatus::kGranted);
}

TEST_F(LockTest, UnlockOfRangeNotHeldExactlyIsRefused) {
  File a = OpenShared();
  File b = OpenShared();
  EXPECT_EQ(a.Unlock(0, 1).status, LockStatus::kNotHeld);

  ASSERT_TRUE(a.Lock(0, 10, LockKind::kWrite).granted());
  // An unlock must name the same offset and length as the lock. The front part, the tail and a
  // larger range are all refused, where plain fcntl would split or drop the lock.
  EXPECT_EQ(a.Unlock(0, 5).status, LockStatus::kNotHeld);
  EXPECT_EQ(a.Unlock(2, 8).status, LockStatus::kNotHeld);
  EXPECT_EQ(a.Unlock(0, 11).status, LockStatus::kNotHeld);

  ASSERT_TRUE(b.Lock(50, 1, LockKind::kWrite).granted());
  EXPECT_EQ(a.Unlock(50, 1).status, LockStatus::kNotHeld);  // b's lock, not a's

  // None of the refused unlocks released anything.
  EXPECT_EQ(StatusInChild(0, 1, LockKind::kRead), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(9, 1, LockKind::kRead), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(50, 1, LockKind::kRead), LockStatus::kConflict);

  EXPECT_TRUE(a.Unlock(0, 10).granted());
  EXPECT_EQ(a.Unlock(0, 10).status, LockStatus::kNotHeld);
  EXPECT_EQ(StatusInChild(0, 10, LockKind::kWrite), LockStatus::kGranted);
}

TEST_F(LockTest, ClosingAnUnrelatedDescriptorKeepsEveryLock) {
  File a = OpenShared();
  ASSERT_TRUE(a.Lock(0, 1, LockKind::kWrite).granted());
  ASSERT_TRUE(a.Lock(200, 8, LockKind::kRead).granted());

  // With traditional POSIX record locks, closing any descriptor of a file drops all the locks the
  // process has on it. Closing a raw descriptor and a second File here would expose such locks.
  int plain = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(plain, 0);
  close(plain);
  File other = OpenShared(FileAccess::kReadOnly);
  other.Close();

  // Each probe asks for the kind that the held lock excludes. A read request on 200 to 207 would
  // be granted and prove nothing.
  EXPECT_EQ(StatusInChild(0, 1, LockKind::kRead), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(200, 8, LockKind::kWrite), LockStatus::kConflict);
  EXPECT_EQ(a.HeldLockCount(), 2u);
}

TEST_F(LockTest, ReadLocksShareAndWriteLocksExclude) {
  struct Case {
    LockKind held, asked;
    LockStatus expected;
  };
  const Case cases[] = {
      {LockKind::kRead, LockKind::kRead, LockStatus::kGranted},
      {LockKind::kRead, LockKind::kWrite, LockStatus::kConflict},
      {LockKind::kWrite, LockKind::kRead, LockStatus::kConflict},
      {LockKind::kWrite, LockKind::kWrite, LockStatus::kConflict},
  };
  for (const Case& c : cases) {
    // Two digits name the case: the kind held, then the kind asked for.
    SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.asked));
    // Both handles are local to the loop body, so their locks are gone before the next case
    // begins.
    File holder = OpenShared();
    ASSERT_TRUE(holder.Lock(300, 4, c.held).granted());
    File other = OpenShared();
    EXPECT_EQ(other.Lock(301, 2, c.asked).status, c.expected);
    // The child asks for bytes 302 to 305, of which the holder has 302 and 303. In the read/read
    // case the second handle also holds a read lock there, which does not stand in the way.
    EXPECT_EQ(StatusInChild(302, 4, c.asked), c.expected);
  }
}

TEST_F(LockTest, ReadOnlyHandleTakesReadLocksOnly) {
  File reader = OpenShared(FileAccess::kReadOnly);
  zet::LockResult refused = reader.Lock(0, 4, LockKind::kWrite);
  EXPECT_EQ(refused.status, LockStatus::kReadOnly);
  EXPECT_EQ(reader.HeldLockCount(), 0u);

  // The refusal above left nothing behind, and the read lock is a real one: others may read, but
  // not write, up to its last byte, 3.
  ASSERT_TRUE(reader.Lock(0, 4, LockKind::kRead).granted());
  EXPECT_EQ(StatusInChild(0, 4, LockKind::kRead), LockStatus::kGranted);
  EXPECT_EQ(StatusInChild(3, 1, LockKind::kWrite), LockStatus::kConflict);
}

TEST_F(LockTest, KilledChildsLocksVanish) {
  zettest::HoldingChild child([&] {
    File* own = new File(OpenShared());  // kept until the process dies
    return own->Lock(200, 10, LockKind::kWrite).granted() ? 0 : 1;
  });
  // Zero means that the child was granted its lock, so the conflict below cannot come from a race
  // with its start.
  ASSERT_EQ(child.setup_code(), 0);

  File a = OpenShared();
  EXPECT_EQ(a.Lock(200, 10, LockKind::kWrite).status, LockStatus::kConflict);
  EXPECT_TRUE(a.IsRegionLocked(209, 1));

  child.Kill();
  // Asked without any wait, so this relies on Kill returning only after the system has released
  // the child's locks.
  EXPECT_FALSE(a.IsRegionLocked(200, 10));
  EXPECT_TRUE(a.Lock(200, 10, LockKind::kWrite).granted());
}

TEST_F(LockTest, RangesAreCheckedAndReachTheLastOffset) {
  const int64_t sentinel = File::kShareLockOffset;
  struct Case {
    int64_t offset, length;
  };
  // The ranges starting at kMax and kMax - 10 would end one byte past the last offset. {1, kMax}
  // ends exactly on it, but like the four ranges after it covers the share-mode byte. Zero length
  // is refused too, although fcntl would take it as "to the end of the file".
  const Case invalid[] = {
      {-1, 1}, {0, 0}, {0, -5}, {kMax, 2}, {kMax - 10, 12}, {1, kMax},
      {sentinel, 1}, {sentinel - 1, 2}, {0, kMax}, {sentinel - 100, 1000},
  };
  File a = OpenShared();
  for (const Case& c : invalid) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    zet::LockResult result = a.Lock(c.offset, c.length, LockKind::kWrite);
    EXPECT_EQ(result.status, LockStatus::kError);
    EXPECT_EQ(result.error, EINVAL);
    // The range is checked before the registry, so the answer is EINVAL and not kNotHeld.
    // IsRegionLocked has no status to return and throws instead.
    EXPECT_EQ(a.Unlock(c.offset, c.length).error, EINVAL);
    EXPECT_THROW(a.IsRegionLocked(c.offset, c.length), zet::OsError);
  }
  EXPECT_EQ(a.HeldLockCount(), 0u);

  // The far ends of the offset space, on both sides of the share-mode byte.
  ASSERT_TRUE(a.Lock(kMax, 1, LockKind::kWrite).granted());
  // Offset plus length is 2^63 here, one more than an int64_t can hold, so the overlap has to be
  // found without forming that sum.
  EXPECT_EQ(a.Lock(sentinel + 1, kMax - sentinel, LockKind::kRead).status,
            LockStatus::kHeldHere);  // overlaps the byte at 2^63 - 1
  // Ends at sentinel - 1, the last byte before the reserved one.
  ASSERT_TRUE(a.Lock(0, sentinel, LockKind::kWrite).granted());
  EXPECT_EQ(StatusInChild(kMax, 1, LockKind::kRead), LockStatus::kConflict);
  EXPECT_EQ(StatusInChild(sentinel - 1, 1, LockKind::kRead), LockStatus::kConflict);
  // The lock at the far end covers one byte only, so its neighbour is free.
  EXPECT_EQ(StatusInChild(kMax - 1, 1, LockKind::kWrite), LockStatus::kGranted);
  EXPECT_TRUE(a.Unlock(kMax, 1).granted());
  EXPECT_TRUE(a.Unlock(0, sentinel).granted());
}

TEST_F(LockTest, ThreadsSharingOneHandleGetEachRangeOnce) {
  File a = OpenShared();
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Everyone races for the shared byte of the round ...
        if (a.Lock(1000 + round, 1, LockKind::kWrite).granted()) granted++;
        // ... and takes and drops a private range.
        int64_t own = 100000 + t * 10;
        // Even if every shared request were granted, the count would reach only 8 * 200 = 1600, so
        // a million stands out as a failure of a private range.
        if (!a.Lock(own, 10, LockKind::kWrite).granted()) granted += 1000000;
        if (!a.Unlock(own, 10).granted()) granted += 1000000;
      }
    });
  }
  // The count and the registry are final only once every thread has finished.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(granted.load(), kRounds);
  // Only the shared bytes remain, one for each round; the private ranges have all been dropped
  // again.
  EXPECT_EQ(a.HeldLockCount(), static_cast<size_t>(kRounds));
  EXPECT_EQ(StatusInChild(1000, kRounds, LockKind::kRead), LockStatus::kConflict);
}

TEST_F(LockTest, CloseAndReopenDropTheHandlesLocks) {
  File a = OpenShared();
  File b = OpenShared();
  ASSERT_TRUE(a.Lock(0, 10, LockKind::kWrite).granted());
  // The reopen gives up the lock in the system as well as in a's registry: b gets the range, and
  // a's next request ends in kConflict rather than kHeldHere.
  a.Reopen();
  EXPECT_TRUE(a.is_open());
  EXPECT_EQ(a.HeldLockCount(), 0u);
  EXPECT_TRUE(b.Lock(0, 10, LockKind::kWrite).granted());
  EXPECT_EQ(a.Lock(0, 10, LockKind::kWrite).status, LockStatus::kConflict);

  // Closing without an unlock is enough to free the range for a, while b itself now answers with
  // EBADF.
  b.Close();
  EXPECT_EQ(b.Lock(0, 1, LockKind::kRead).error, EBADF);
  EXPECT_TRUE(a.Lock(0, 10, LockKind::kWrite).granted());
}

}  // namespace
