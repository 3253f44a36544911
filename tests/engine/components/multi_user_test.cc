// The local cursor between processes: every code a multi-user write can
// leave because of another process (-4 .. -7, -12, -13) produced for real
// by a forked child that changes, deletes or holds what the parent works
// on, and the locks each refused write leaves behind (none but the open
// table's). The parent's pauses go through a fake sleeper, so the long
// retry loops are counted, not waited for.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_retry_policy.h"
#include "engine/components/zor_engine_error.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/locks/zor_table_lock_manager.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/engine/components/locks_file_holder.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

using zor::TZORLockType;

// The lock types a session holds, sorted.
std::vector<TZORLockType> LocksOf(TZORLocalSession& session) {
  auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData());
  const zor::TZORTableLockList& list = disk->TableLockManager()->SessionLocks(session.SessionID);
  std::vector<TZORLockType> types;
  for (int32_t i = 0; i < list.Count(); ++i) types.push_back(list.Item(i).LockType);
  std::sort(types.begin(), types.end());
  return types;
}

const std::vector<TZORLockType> kOpenTableOnly = {zor::ltIS};

class MultiUserTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("receipts.vt2");
    CreateDatabaseFile(path_);
    {
      auto session = Connect(path_);
      CreateZettelonTable(*session);
      TableDriver table(*session);
      for (int32_t nr = 1; nr <= 4; ++nr) ASSERT_EQ(table.Insert({nr, "Name" + std::to_string(nr), 1.0 * nr}), 0);
    }
    session_ = Connect(path_, {.multi_user = true, .session_name = "parent", .sleeper = &time_});
    table_ = std::make_unique<TableDriver>(*session_);
  }
  void TearDown() override {
    table_.reset();
    session_.reset();
    ComponentsTest::TearDown();
  }

  // Runs `body` on the record Nr `nr` in a child process with a connection
  // of its own; true when the child's writes worked.
  bool InChild(int32_t nr, const std::function<int32_t(TableDriver&)>& body) {
    return zettest::RunInChild([&] {
      // Refused locks fail at once instead of after seconds of retries.
      zet::FakeTime child_time;
      auto session = Connect(path_, {.multi_user = true, .session_name = "child", .sleeper = &child_time});
      TableDriver table(*session);
      if (!table.FindNr(nr)) return 2;
      return body(table) == 0 ? 0 : 3;
    }) == 0;
  }

  // A child that holds what `setup` takes on record `nr` until released.
  std::unique_ptr<zettest::HoldingChild> Holding(int32_t nr, const std::function<int32_t(TableDriver&)>& setup,
                                                 bool transaction = false) {
    return std::make_unique<zettest::HoldingChild>([=, this] {
      // Kept until the child ends.
      auto* session =
          Connect(path_, {.multi_user = true, .session_name = "child", .sleeper = new zet::FakeTime}).release();
      if (transaction) session->StartTransaction();
      auto* table = new TableDriver(*session);
      if (!table->FindNr(nr)) return 2;
      return setup(*table) == 0 ? 0 : 3;
    });
  }

  std::string path_;
  zet::FakeTime time_;
  std::unique_ptr<TZORLocalSession> session_;
  std::unique_ptr<TableDriver> table_;
};

TEST_F(MultiUserTest, ChangesOfAnotherProcessRefuseTheWrite) {
  const struct {
    const char* what;
    int32_t nr;
    bool child_deletes;
    bool delete_here;
    int32_t code;
  } cases[] = {
      {"edit of a changed record", 1, false, false, zor::NativeCode(zor::TZORCursorError::UpdateRecordModified)},
      {"edit of a deleted record", 2, true, false, zor::NativeCode(zor::TZORCursorError::UpdateRecordDeleted)},
      {"delete of a changed record", 3, false, true, zor::NativeCode(zor::TZORCursorError::DeleteRecordModified)},
      {"delete of a deleted record", 4, true, true, zor::NativeCode(zor::TZORCursorError::DeleteRecordDeleted)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(table_->FindNr(c.nr));
    const Row shown = table_->Current();
    ASSERT_TRUE(InChild(c.nr, [&](TableDriver& t) {
      return c.child_deletes ? t.Delete() : t.Update({c.nr, "changed", 99});
    }));
    const int32_t code = c.delete_here ? table_->Delete() : table_->Edit();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(table_->Current(), shown);  // the values the user saw are back
    EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
  }
  // Nothing was deleted here: the child's change of record 3 stands.
  EXPECT_EQ(table_->ReadAll(), std::vector<Row>({{1, "changed", 99}, {3, "changed", 99}}));
}

// A write that meets another process's lock is refused once its lock
// policy's time has passed (TryCount x DelayMs on the sleeper's clock),
// however long each try and pause take: on a quiet machine and on one
// that wakes every pause 20 ms late, the refusal comes after the same
// time, with pauses of the policy's delay (or random ones from half the
// delay up to it).
TEST_F(MultiUserTest, LocksOfAnotherProcessRefuseTheWriteAfterEveryTry) {
  const struct {
    const char* what;
    bool child_edits;          // else the child holds a shared table lock
    bool child_in_transaction;
    char write;                // e(dit), p(ost of an insert), d(elete)
    int32_t code;
    zor::TZORRetryPolicy policy;
    bool random_pauses;        // from half the delay up to it
  } cases[] = {
      {"record lock, edit", true, false, 'e', zor::NativeCode(zor::TZORCursorError::RecordLocked),
       zor::retry::kRecordLock, false},
      {"record lock, delete", true, false, 'd', zor::NativeCode(zor::TZORCursorError::RecordLocked),
       zor::retry::kRecordLock, false},
      {"table lock, edit", true, true, 'e', zor::NativeCode(zor::TZORCursorError::TableLocked),
       zor::retry::kEditTableLock, true},
      {"table lock, post", false, false, 'p', zor::NativeCode(zor::TZORCursorError::TableLocked),
       zor::retry::kPostRounds, false},
      {"table lock, delete", false, false, 'd', zor::NativeCode(zor::TZORCursorError::TableLocked),
       zor::retry::kDeleteRounds, false},
  };
  for (const uint32_t latency : {0u, 20u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", pauses " << latency << " ms late");
      auto child = Holding(
          1,
          [&](TableDriver& t) -> int32_t {
            if (c.child_edits) return t.Edit();
            return t.cursor().LockTable(zor::ltS, 1, 0, false) ? 0 : 1;
          },
          c.child_in_transaction);
      ASSERT_EQ(child->setup_code(), 0);
      const size_t pauses_before = time_.sleep_count();
      time_.SetLatency(latency);
      const uint64_t start = time_.NowMs();
      int32_t code = 0;
      if (c.write == 'p') {
        code = table_->Insert({9, "Ida", 9});
      } else {
        ASSERT_TRUE(table_->FindNr(1));
        code = c.write == 'e' ? table_->Edit() : table_->Delete();
      }
      const uint64_t waited = time_.NowMs() - start;
      time_.SetLatency(0);
      EXPECT_EQ(code, c.code);
      EXPECT_GE(waited, static_cast<uint64_t>(c.policy.TotalMs()));
      EXPECT_LT(waited, static_cast<uint64_t>(c.policy.TotalMs() + c.policy.DelayMs + latency));
      std::vector<uint32_t> pauses = time_.sleeps();
      pauses.erase(pauses.begin(), pauses.begin() + static_cast<std::ptrdiff_t>(pauses_before));
      ASSERT_FALSE(pauses.empty());
      for (uint32_t pause : pauses) {
        if (!c.random_pauses) {
          EXPECT_EQ(pause, static_cast<uint32_t>(c.policy.DelayMs));
        } else {
          EXPECT_GE(pause, static_cast<uint32_t>(c.policy.DelayMs / 2));
          EXPECT_LT(pause, static_cast<uint32_t>(c.policy.DelayMs));
        }
      }
      // Without latency and with tries that take no time, the fixed pauses
      // are the policy's tries.
      if (latency == 0 && !c.random_pauses) EXPECT_EQ(pauses.size(), static_cast<size_t>(c.policy.TryCount));
      EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
      child->Release();
    }
  }
  // Nothing was written while the locks were refused.
  EXPECT_EQ(table_->ReadAll().size(), 4u);
}

// A BLOB stream reads under a shared table lock: while another process
// writes the table, opening one gives none (after all the read lock's tries), no error.
TEST_F(MultiUserTest, ABlobStreamOnATableAnotherProcessWritesIsNone) {
  ASSERT_TRUE(table_->FindNr(1));
  auto child = Holding(1, [](TableDriver& t) -> int32_t { return t.cursor().LockTable(zor::ltRW, 1, 0, false) ? 0 : 1; });
  ASSERT_EQ(child->setup_code(), 0);
  const uint64_t start = time_.NowMs();
  EXPECT_EQ(table_->cursor().InternalCreateBlobStream(false, false, 1, zor::bomRead, true), nullptr);
  const uint64_t waited = time_.NowMs() - start;
  EXPECT_GE(waited, static_cast<uint64_t>(zor::retry::kReadTableLock.TotalMs()));
  EXPECT_LT(waited, static_cast<uint64_t>(zor::retry::kReadTableLock.TotalMs() + zor::retry::kReadTableLock.DelayMs));
  EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
  child->Release();
}

TEST_F(MultiUserTest, AConstraintFailureKeepsTheEditsLocksUntilTheNextPost) {
  ASSERT_TRUE(table_->FindNr(2));
  ASSERT_EQ(table_->Edit(), 0);
  EXPECT_EQ(LocksOf(*session_), std::vector<TZORLockType>({zor::ltIS, zor::ltSIRW, zor::ltU}));
  table_->SetRow({1, "Zwei", 2});  // the key of record 1
  EXPECT_EQ(table_->Post(), zor::NativeCode(zor::TZORCursorError::ConstraintFailed));
  EXPECT_NE(table_->cursor().ErrorMessage.find("C_PK$Nr"), std::string::npos);
  EXPECT_EQ(LocksOf(*session_), std::vector<TZORLockType>({zor::ltIS, zor::ltSIRW, zor::ltU}));
  // Meanwhile the record is locked for others.
  EXPECT_FALSE(InChild(2, [](TableDriver& t) { return t.Edit(); }));
  table_->SetRow({5, "Zwei", 2});
  EXPECT_EQ(table_->Post(), 0);
  EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
  EXPECT_TRUE(InChild(5, [](TableDriver& t) { return t.Update({5, "Fünf", 5}); }));
}

TEST_F(MultiUserTest, EditsInATransactionHoldTheirLocksUntilItEnds) {
  session_->StartTransaction();
  ASSERT_TRUE(table_->FindNr(1));
  ASSERT_EQ(table_->Update({1, "Eins", 10}), 0);
  EXPECT_EQ(LocksOf(*session_), std::vector<TZORLockType>({zor::ltIS, zor::ltXIRW}));
  // Another process can neither change the table nor see the change yet.
  EXPECT_FALSE(InChild(2, [](TableDriver& t) { return t.Update({2, "x", 0}); }));
  EXPECT_TRUE(InChild(1, [](TableDriver& t) { return t.Current().name == "Name1" ? 0 : 1; }));
  session_->Commit(true);
  EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
  EXPECT_TRUE(InChild(1, [](TableDriver& t) { return t.Current().name == "Eins" ? 0 : 1; }));
}

// Another process sits on the table's locks file (its own lock) while the
// table is closed here: the release of the table lock is refused after its
// tries. The close says so (45702) instead of reporting success while the
// connection still holds the lock, which keeps others from using the table
// exclusively until the connection closes.
TEST_F(MultiUserTest, AClosingWhoseTableLockCannotBeReleasedSaysSo) {
  const auto holder = HoldLocksFile(path_, LocksFilePageOf(*session_, "Zettelon"));
  ASSERT_EQ(holder->setup_code(), 0);
  const size_t sleeps = time_.sleep_count();
  EXPECT_EQ(CodeOf([&] { table_->cursor().CloseTable(); }), zor::err::kDiskTableDataCloseCannotUnlock.Code);
  EXPECT_EQ(time_.sleep_count() - sleeps, static_cast<size_t>(zor::retry::kLocksFileLock.TryCount));
  EXPECT_EQ(LocksOf(*session_), kOpenTableOnly);
  holder->Kill();
}

}  // namespace
}  // namespace comptest
