// Connection slots between processes: forked children hold slots (or the
// single-user connection, or the file's own lock) while the parent connects,
// and a killed child's slots become free.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/base/zor_retry_policy.h"
#include "engine/storage/locks/zor_active_sessions_file.h"
#include "tests/engine/storage/system_files_fixture.h"
#include "tests/platform/os/child_process.h"

namespace {

using namespace zor;
using systest::CodeOf;

class SessionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.Create(50, 0, time_); }

  // A connection in the calling process: the manager and its sessions file.
  struct Connection {
    // The sessions file works on a raw pointer to the manager. Members are destroyed in reverse
    // order, so the manager must stay declared first to outlive it.
    std::unique_ptr<TZORDiskPageManager> pm;
    std::unique_ptr<TZORActiveSessionsFile> sessions;
  };
  Connection Connect(zet::FakeTime& time, bool multi_user = true) {
    Connection c;
    c.pm = db_.Open(time, multi_user);
    c.sessions = std::make_unique<TZORActiveSessionsFile>(c.pm.get());
    c.sessions->OpenFile(db_.sessions_page);
    return c;
  }
  // Runs `use` on a connection opened in a child that stays alive until the
  // HoldingChild is killed or released.
  std::unique_ptr<zettest::HoldingChild> Child(const std::function<bool(TZORActiveSessionsFile&)>& use) {
    return std::make_unique<zettest::HoldingChild>([this, use] {
      // Neither object is ever deleted: the slot must stay held after this lambda returns, while
      // the child waits. A local Connection would be destroyed on return and take its locks with
      // it.
      auto* time = new zet::FakeTime;
      auto* c = new Connection(Connect(*time));
      return use(*c->sessions) ? 0 : 1;
    });
  }

  // Declared before the database, which is created with this clock, so the clock is destroyed
  // last.
  zet::FakeTime time_;
  systest::SystemFilesDb db_;
};

TEST_F(SessionsFileTest, SlotsAreHandedOutInOrderUpToTheMaximum) {
  Connection c = Connect(time_);
  EXPECT_EQ(c.sessions->MaxSessionCount(), 50);
  // The lowest free slot is handed out each time, from 0 to 49. The fifty-first connect finds none
  // and raises 20094.
  for (int32_t want = 0; want < 50; ++want) EXPECT_EQ(c.sessions->MultiUserConnect(), want);
  EXPECT_EQ(CodeOf([&] { c.sessions->MultiUserConnect(); }), 20094);
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 50);  // the caller's own count
  c.sessions->MultiUserDisconnect(7);
  // Giving back a slot that is not held raises, and so does 50, one past the last slot.
  EXPECT_EQ(CodeOf([&] { c.sessions->MultiUserDisconnect(7); }), 20095);
  EXPECT_EQ(CodeOf([&] { c.sessions->MultiUserDisconnect(50); }), 20095);
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 49);
  // Slot 7 is the only gap, so the next connect must fill it.
  EXPECT_EQ(c.sessions->MultiUserConnect(), 7);
  // Slots held through the same object also stand in the way of a single-user connection.
  EXPECT_FALSE(c.sessions->SingleUserConnect());
  // A full table and a refused single-user connection are reported at once, without waiting for
  // somebody to leave.
  EXPECT_EQ(time_.sleep_count(), 0u);
}

TEST_F(SessionsFileTest, AKilledProcessFreesItsSlot) {
  Connection c = Connect(time_);
  for (int32_t want = 0; want < 3; ++want) EXPECT_EQ(c.sessions->MultiUserConnect(), want);
  // The parent already holds 0 to 2, so the child gets 3 only if it sees the locks of another
  // process.
  auto child = Child([](TZORActiveSessionsFile& s) { return s.MultiUserConnect() == 3; });
  ASSERT_EQ(child->setup_code(), 0);
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 4);
  EXPECT_EQ(c.sessions->MultiUserConnect(), 4);
  // Slot 4 goes back first, so that the drop from 4 to 3 below comes from the child's death alone.
  c.sessions->MultiUserDisconnect(4);
  child->Kill();
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 3);
  EXPECT_EQ(c.sessions->MultiUserConnect(), 3);
}

TEST_F(SessionsFileTest, ASingleUserConnectionShutsOthersOut) {
  auto child = Child([](TZORActiveSessionsFile& s) { return s.SingleUserConnect(); });
  ASSERT_EQ(child->setup_code(), 0);
  Connection c = Connect(time_);
  EXPECT_EQ(CodeOf([&] { c.sessions->MultiUserConnect(); }), 20094);
  EXPECT_FALSE(c.sessions->SingleUserConnect());
  // A single-user connection occupies the whole range, so it counts as all 50 slots. That is also
  // why a multi-user connect fails with the same 20094 as a full table.
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 50);
  child->Kill();
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 0);
  ASSERT_TRUE(c.sessions->SingleUserConnect());
  // Now the parent is the single user and a new process must be refused both ways. It opens its
  // own connection, since the locks to be tested are those between processes.
  EXPECT_EQ(zettest::RunInChild([&] {
              zet::FakeTime time;
              Connection other = Connect(time);
              return CodeOf([&] { other.sessions->MultiUserConnect(); }) == 20094 &&
                             !other.sessions->SingleUserConnect()
                         ? 0
                         : 1;
            }),
            0);
  c.sessions->SingleUserDisconnect();
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 0);
  EXPECT_EQ(c.sessions->MultiUserConnect(), 0);
}

TEST_F(SessionsFileTest, SingleUserManagersTakeNoSlot) {
  Connection c = Connect(time_, false);
  // Both connects return 0 and the count stays 0: for a manager opened as single-user the number
  // is no reserved slot, so it may repeat.
  EXPECT_EQ(c.sessions->MultiUserConnect(), 0);
  EXPECT_EQ(c.sessions->MultiUserConnect(), 0);
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 0);
}

TEST_F(SessionsFileTest, AConnectGoesOnWhenTheFileLockCannotBeHad) {
  // Another process holds the sessions file's own lock throughout: the slot
  // search still runs after its tries, and nothing is released that this
  // process never took.
  auto child = Child([](TZORActiveSessionsFile& s) { return s.MultiUserConnect() == 0; });
  ASSERT_EQ(child->setup_code(), 0);
  auto holder = std::make_unique<zettest::HoldingChild>([this] {
    auto* time = new zet::FakeTime;
    auto* pm = db_.Open(*time).release();
    // The plain direct access file on the same page lets this child take the file's lock without
    // taking a slot.
    auto* file = new TZORInternalDBDirectAccessFile(pm, ptActiveSessionList);
    file->OpenFile(db_.sessions_page);
    return file->LockFile() ? 0 : 1;
  });
  ASSERT_EQ(holder->setup_code(), 0);
  Connection c = Connect(time_);
  // Slot 0 belongs to the first child. The search must skip it even without the file lock, because
  // the slot's own lock still shows it as taken.
  EXPECT_EQ(c.sessions->MultiUserConnect(), 1);
  constexpr zor::TZORRetryPolicy kWait = zor::retry::kFileAreaLock;
  // Each failed try is followed by one pause, the last one included, so pauses equal tries.
  EXPECT_EQ(time_.sleep_count(), static_cast<size_t>(kWait.TryCount));
  EXPECT_EQ(time_.total_slept_ms(), static_cast<uint64_t>(kWait.TryCount) * kWait.DelayMs);
  EXPECT_EQ(c.sessions->GetDBFileConnectionsCount(), 2);
  holder->Kill();
  c.sessions->MultiUserDisconnect(1);
  // The second round of pauses comes from the count above, made while the holder was alive. The
  // disconnect follows the kill, gets the lock at once and adds none.
  EXPECT_EQ(time_.sleep_count(), 2 * static_cast<size_t>(kWait.TryCount));
}

}  // namespace
