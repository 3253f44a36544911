// Table and record locks: the compatibility table, the worked cases of one
// process with several sessions, the commit and rollback steps, forked
// processes that hold locks and die, and random lock and unlock sequences of
// several sessions against a small model. Lock bytes are checked through a
// second handle at offsets computed here from the file layout.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/core/base/zor_retry_policy.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/locks/zor_table_lock_manager.h"
#include "engine/storage/locks/zor_table_lock_types.h"
#include "engine/storage/locks/zor_table_locks_file.h"
#include "engine/storage/pages/zor_table_pages_cache_manager.h"
#include "tests/engine/storage/system_files_fixture.h"
#include "tests/platform/os/child_process.h"

namespace {

using namespace zor;
using systest::CodeOf;

constexpr TZORLockType kTypes[] = {ltIS, ltS, ltSIRW, ltXIRW, ltRW, ltU, ltX};

TEST(TableLockTypes, StrengthFollowsFromTheCompatibilityTable) {
  // The stated facts, each both ways where the table says so.
  for (TZORLockType t : kTypes) EXPECT_TRUE(LockTypeAsStrongAs(ltX, t));
  for (TZORLockType strong : {ltXIRW, ltRW}) {
    for (TZORLockType weak : {ltIS, ltS, ltSIRW, ltU}) EXPECT_TRUE(LockTypeAsStrongAs(strong, weak));
  }
  EXPECT_FALSE(LockTypeAsStrongAs(ltXIRW, ltRW));
  EXPECT_FALSE(LockTypeAsStrongAs(ltRW, ltXIRW));
  for (TZORLockType strong : {ltS, ltSIRW}) {
    for (TZORLockType weak : {ltIS, ltU}) EXPECT_TRUE(LockTypeAsStrongAs(strong, weak));
    EXPECT_FALSE(LockTypeAsStrongAs(strong, ltXIRW));
  }
  EXPECT_FALSE(LockTypeAsStrongAs(ltS, ltSIRW));
  EXPECT_TRUE(LockTypeAsStrongAs(ltIS, ltU) && LockTypeAsStrongAs(ltU, ltIS));
  EXPECT_FALSE(LockTypeAsStrongAs(ltIS, ltS));
  for (TZORLockType a : kTypes) {
    for (TZORLockType b : kTypes) EXPECT_EQ(LockTypesCompatible(a, b), LockTypesCompatible(b, a));
  }
}

class TableLockTest : public ::testing::Test {
 protected:
  void Open(int32_t slots, int tables, bool exclusive = false) {
    slots_ = slots;
    db_.Create(slots, tables, time_);
    pm_ = db_.Open(time_, !exclusive, exclusive);
    manager_ = std::make_unique<TZORDatabaseTableLockManager>(slots, pm_.get());
    for (int i = 0; i < tables; ++i) {
      files_.push_back(std::make_unique<TZORTableLocksFile>(pm_.get()));
      if (!exclusive) files_.back()->OpenFile(db_.locks_pages[static_cast<size_t>(i)]);
    }
    if (!exclusive) probe_.OpenFile(db_.path, amReadWrite, smShareDenyNone);
  }
  TZORTableLocksFile& File(int i) { return *files_[static_cast<size_t>(i)]; }
  // Whether session s's byte of type t on table i is held, seen from
  // another handle.
  bool Byte(int table, int32_t s, TZORLockType t) {
    return probe_.IsByteLocked(systest::SystemFilesDb::StreamByteOffset(db_.locks_pages[static_cast<size_t>(table)],
                                                                        t * slots_ + s));
  }
  bool FileLockHeld(int table) {
    return probe_.IsByteLocked(380 + int64_t{db_.locks_pages[static_cast<size_t>(table)]} * 4096);
  }
  bool Lock(int32_t s, TZORLockType t, int table = 0, int32_t tries = 1, int32_t delay = 0, bool allow = false) {
    return manager_->LockTable(s, t, File(table), tries, delay, false, allow);
  }
  bool Unlock(int32_t s, TZORLockType t, int table = 0) {
    return manager_->UnlockTable(s, t, File(table), false, false);
  }

  zet::FakeTime time_;
  systest::SystemFilesDb db_;
  int32_t slots_ = 0;
  std::unique_ptr<TZORDiskPageManager> pm_;
  std::unique_ptr<TZORDatabaseTableLockManager> manager_;
  std::vector<std::unique_ptr<TZORTableLocksFile>> files_;
  TZORDatabaseFile probe_;
};

TEST_F(TableLockTest, SessionsOfOneProcessMeetByTheirBytes) {
  Open(50, 1);
  EXPECT_EQ(File(0).MaxSessionCount(), 50);
  ASSERT_TRUE(Lock(0, ltS));
  ASSERT_TRUE(Lock(1, ltS));
  EXPECT_TRUE(Byte(0, 0, ltS) && Byte(0, 1, ltS));
  // ltRW waits for both ltS locks: 3 x 100 ms, in pauses of 50 to 99 ms
  // (so more than three tries).
  EXPECT_FALSE(Lock(2, ltRW, 0, 3, 100));
  EXPECT_GE(time_.total_slept_ms(), 300u);
  EXPECT_LT(time_.total_slept_ms(), 300u + 99u);
  EXPECT_GT(time_.sleep_count(), 3u);
  for (uint32_t ms : time_.sleeps()) EXPECT_TRUE(ms >= 50 && ms <= 99) << ms;
  EXPECT_FALSE(Byte(0, 2, ltRW));
  EXPECT_TRUE(Unlock(0, ltS));
  EXPECT_FALSE(Lock(2, ltRW));
  EXPECT_TRUE(Unlock(1, ltS));
  EXPECT_TRUE(Lock(2, ltRW));
  EXPECT_TRUE(Byte(0, 2, ltRW));
  EXPECT_TRUE(Unlock(2, ltRW));

  // ltSIRW does not nest; ltXIRW passes another's ltSIRW only when allowed.
  EXPECT_TRUE(Lock(3, ltSIRW));
  EXPECT_FALSE(Lock(3, ltSIRW));
  EXPECT_FALSE(Lock(4, ltXIRW, 0, 1, 0, false));
  EXPECT_TRUE(Lock(4, ltXIRW, 0, 1, 0, true));
  EXPECT_TRUE(Unlock(3, ltSIRW));
  EXPECT_TRUE(Unlock(4, ltXIRW));

  // A covered lock costs no byte until its cover goes.
  ASSERT_TRUE(Lock(5, ltXIRW));
  EXPECT_TRUE(Lock(5, ltS));
  EXPECT_FALSE(Byte(0, 5, ltS));
  EXPECT_TRUE(Unlock(5, ltXIRW));
  EXPECT_TRUE(Byte(0, 5, ltS) && !Byte(0, 5, ltXIRW));
  EXPECT_TRUE(Lock(5, ltS));  // counted
  EXPECT_TRUE(Unlock(5, ltS));
  EXPECT_TRUE(Byte(0, 5, ltS));
  EXPECT_TRUE(Unlock(5, ltS));
  EXPECT_FALSE(Byte(0, 5, ltS));
  EXPECT_EQ(CodeOf([&] { Unlock(5, ltS); }), 20202);
  EXPECT_TRUE(manager_->UnlockTable(5, ltS, File(0), true, false));

  // Ids outside the slots would address other sessions' bytes.
  EXPECT_EQ(CodeOf([&] { Lock(50, ltS); }), 20200);
  EXPECT_EQ(CodeOf([&] { Lock(-1, ltS); }), 20200);
  EXPECT_EQ(CodeOf([&] { File(0).UnlockTable(-1, ltS); }), 20200);
  EXPECT_TRUE(manager_->SessionLocks(0).Empty());
}

TEST_F(TableLockTest, ExclusiveLocksHoldTheFileLock) {
  Open(4, 1);
  ASSERT_TRUE(Lock(0, ltIS));
  EXPECT_FALSE(Lock(1, ltX));
  EXPECT_TRUE(Unlock(0, ltIS));
  ASSERT_TRUE(Lock(1, ltS));
  ASSERT_TRUE(Lock(1, ltX));
  EXPECT_TRUE(FileLockHeld(0));
  EXPECT_FALSE(Lock(0, ltIS));
  // The ltX holder releases its earlier ltS at once: it has the file lock
  // already and must not wait for itself.
  const size_t pauses = time_.sleep_count();
  EXPECT_TRUE(Unlock(1, ltS));
  EXPECT_EQ(time_.sleep_count(), pauses);
  EXPECT_FALSE(Byte(0, 1, ltS));
  // A record lock under ltX is covered; when ltX goes it becomes a real one
  // with its record, which other sessions then see.
  const TZORPageItemID record{77, 3};
  EXPECT_TRUE(manager_->LockRecord(1, File(0), record, 15, 100));
  EXPECT_FALSE(Byte(0, 1, ltU));
  EXPECT_TRUE(Unlock(1, ltX));
  EXPECT_FALSE(FileLockHeld(0));
  EXPECT_TRUE(Byte(0, 1, ltU));
  EXPECT_TRUE(manager_->IsRecordLocked(0, File(0), record));
  EXPECT_FALSE(manager_->IsRecordLocked(0, File(0), TZORPageItemID{77, 4}));
  EXPECT_FALSE(manager_->IsRecordLocked(1, File(0), record));
  EXPECT_TRUE(manager_->UnlockRecord(1, File(0), record));
  EXPECT_FALSE(manager_->UnlockRecord(1, File(0), record));
  EXPECT_FALSE(manager_->IsRecordLocked(0, File(0), record));
}

TEST_F(TableLockTest, RecordLocks) {
  Open(4, 2);
  const TZORPageItemID record{12, 1}, other{12, 2};
  ASSERT_TRUE(manager_->LockRecord(0, File(0), record, 15, 100));
  EXPECT_FALSE(manager_->LockRecord(0, File(0), other, 15, 100));  // one per session and table
  EXPECT_EQ(time_.sleep_count(), 0u);
  EXPECT_TRUE(manager_->LockRecord(0, File(1), record, 15, 100));  // another table
  // Another session waits 15 x 100 ms for the same record, gets another one.
  EXPECT_FALSE(manager_->LockRecord(1, File(0), record, 15, 100));
  EXPECT_EQ(time_.sleep_count(), 15u);
  EXPECT_EQ(time_.total_slept_ms(), 1500u);
  // On a loaded machine each pause ends 50 ms late: the wait still lasts
  // 1.5 seconds, in fewer tries.
  time_.SetLatency(50);
  const uint64_t start = time_.NowMs();
  EXPECT_FALSE(manager_->LockRecord(1, File(0), record, 15, 100));
  EXPECT_EQ(time_.NowMs() - start, 1500u);
  EXPECT_EQ(time_.sleep_count(), 15u + 10u);
  time_.SetLatency(0);
  EXPECT_TRUE(manager_->LockRecord(1, File(0), other, 15, 100));
  EXPECT_TRUE(manager_->UnlockRecord(0, File(0), record));
  EXPECT_TRUE(manager_->LockRecord(2, File(0), record, 1, 100));
  for (int32_t s : {0, 1, 2}) manager_->UnlockRecord(s, File(0), record);
  manager_->UnlockRecord(0, File(1), record);
  EXPECT_TRUE(manager_->SessionLocks(0).Empty() && manager_->SessionLocks(1).Empty());
}

TEST_F(TableLockTest, CommitAndTransactionEndSteps) {
  Open(4, 2);
  ASSERT_TRUE(Lock(0, ltXIRW, 0));
  ASSERT_TRUE(Lock(0, ltXIRW, 1));
  ASSERT_TRUE(Lock(1, ltS, 1));
  // Table 1 cannot get ltRW while session 1 reads it: tries for 900 x 100
  // ms with pauses of 50 to 99 ms, then every ltRW taken so far is given
  // back.
  EXPECT_FALSE(manager_->AddRWLocksBeforeCommit(0));
  EXPECT_GE(time_.total_slept_ms(), 90000u);
  EXPECT_LT(time_.total_slept_ms(), 90000u + 99u);
  for (uint32_t ms : time_.sleeps()) ASSERT_TRUE(ms >= 50 && ms <= 99);
  EXPECT_FALSE(Byte(0, 0, ltRW) || Byte(1, 0, ltRW));
  EXPECT_TRUE(Unlock(1, ltS, 1));
  EXPECT_TRUE(manager_->AddRWLocksBeforeCommit(0));
  EXPECT_TRUE(Byte(0, 0, ltRW) && Byte(1, 0, ltRW));
  // A record lock makes the transaction's end take ltSIRW on its table.
  ASSERT_TRUE(manager_->LockRecord(0, File(0), TZORPageItemID{5, 0}, 1, 0));
  EXPECT_TRUE(manager_->ClearTransactionLocks(0));
  EXPECT_FALSE(Byte(0, 0, ltRW) || Byte(0, 0, ltXIRW) || Byte(1, 0, ltRW) || Byte(1, 0, ltXIRW));
  EXPECT_TRUE(Byte(0, 0, ltSIRW) && Byte(0, 0, ltU));
  const TZORTableLockList& list = manager_->SessionLocks(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.LockExists(ltSIRW, db_.locks_pages[0]) && list.LockExists(ltU, db_.locks_pages[0]));
  // Again, with ltSIRW already there and ltX held as well: done, not refused.
  ASSERT_TRUE(Lock(0, ltX, 0));
  EXPECT_TRUE(manager_->ClearTransactionLocks(0));
  EXPECT_TRUE(manager_->AddRWLocksBeforeCommit(1));  // nothing listed
}

// The page cache trusts what a session loaded only while the session holds
// a lock that keeps others from writing. The lock manager reports every
// grant and release, also the releases of a transaction's end, which the
// table never sees; a report missed there kept the period open for ever.
TEST_F(TableLockTest, LockPeriodsEndWhenATransactionsLocksAreReleased) {
  Open(4, 1);
  File(0).SetTableID(70);
  TZORDiskTablePagesCacheManager& cm = pm_->TablePagesCacheManager();
  cm.BeginWorkWithTable(0, 70);
  int32_t state = 0;
  const auto trusted = [&] { return cm.GetWorkTableState(0, state); };
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    // Two writes of one transaction, a read between them.
    ASSERT_TRUE(Lock(0, ltXIRW));
    cm.SetIsMostUpdatedLoaded(0, 70, 5);
    ASSERT_TRUE(Lock(0, ltXIRW));
    ASSERT_TRUE(Lock(0, ltS));
    ASSERT_TRUE(Unlock(0, ltS));
    EXPECT_TRUE(trusted());
    EXPECT_EQ(state, 5);
    if (commit) {
      ASSERT_TRUE(manager_->AddRWLocksBeforeCommit(0));
    }
    ASSERT_TRUE(manager_->ClearTransactionLocks(0));
    EXPECT_FALSE(trusted());
    EXPECT_FALSE(cm.GetIsMostUpdatedLoaded(0, 70));
    // A load outside any lock is never trusted later.
    cm.SetIsMostUpdatedLoaded(0, 70, 6);
    EXPECT_FALSE(cm.GetIsMostUpdatedLoaded(0, 70));
  }
  // A write outside a transaction: its release ends the period too.
  ASSERT_TRUE(Lock(0, ltRW));
  cm.SetIsMostUpdatedLoaded(0, 70, 7);
  ASSERT_TRUE(Unlock(0, ltRW));
  EXPECT_FALSE(cm.GetIsMostUpdatedLoaded(0, 70));
}

TEST_F(TableLockTest, AnExclusiveDatabaseNeverTouchesLocksFiles) {
  Open(4, 1, true);
  ASSERT_TRUE(pm_->Exclusive());
  // The locks file is not even open: any use would raise.
  for (TZORLockType t : kTypes) {
    EXPECT_TRUE(Lock(0, t));
    EXPECT_TRUE(Lock(1, t));
    EXPECT_TRUE(Unlock(0, t));
  }
  EXPECT_TRUE(manager_->SessionLocks(0).Empty());
}

TEST_F(TableLockTest, LocksConflictAcrossProcessesAndDieWithThem) {
  Open(4, 1);
  auto child_with = [&](TZORLockType type) {
    return std::make_unique<zettest::HoldingChild>([this, type] {
      auto* time = new zet::FakeTime;
      auto* pm = db_.Open(*time).release();
      auto* manager = new TZORDatabaseTableLockManager(4, pm);
      auto* file = new TZORTableLocksFile(pm);
      file->OpenFile(db_.locks_pages[0]);
      return manager->LockTable(1, type, *file, 1, 0, false, false) ? 0 : 1;
    });
  };
  {
    auto reader = child_with(ltS);
    ASSERT_EQ(reader->setup_code(), 0);
    EXPECT_TRUE(Byte(0, 1, ltS));
    EXPECT_FALSE(Lock(0, ltRW));
    EXPECT_FALSE(Lock(0, ltX));
    EXPECT_TRUE(Lock(0, ltS));
    EXPECT_TRUE(Unlock(0, ltS));
    reader->Kill();
  }
  EXPECT_FALSE(Byte(0, 1, ltS));
  EXPECT_TRUE(Lock(0, ltRW));
  // A child cannot get ltX while this process holds ltRW; once it is
  // released the child's ltX shuts every lock of this process out.
  {
    auto refused = child_with(ltX);
    EXPECT_EQ(refused->setup_code(), 1);
  }
  EXPECT_TRUE(Unlock(0, ltRW));
  auto owner = child_with(ltX);
  ASSERT_EQ(owner->setup_code(), 0);
  EXPECT_TRUE(FileLockHeld(0));
  EXPECT_FALSE(Lock(0, ltIS));
  owner->Kill();
  EXPECT_TRUE(Lock(0, ltIS));
  EXPECT_TRUE(Unlock(0, ltIS));
}

TEST_F(TableLockTest, ATransactionEndThatCannotReleaseGivesUp) {
  Open(4, 1);
  ASSERT_TRUE(Lock(0, ltXIRW));
  // Another process sits on the locks file's own lock: the release cannot
  // be done, and the pass ends with False instead of going round for ever.
  zettest::HoldingChild holder([this] {
    auto* time = new zet::FakeTime;
    auto* pm = db_.Open(*time).release();
    auto* file = new TZORTableLocksFile(pm);
    file->OpenFile(db_.locks_pages[0]);
    return file->LockFile() ? 0 : 1;
  });
  ASSERT_EQ(holder.setup_code(), 0);
  EXPECT_FALSE(manager_->ClearTransactionLocks(0));
  EXPECT_EQ(time_.sleep_count(), static_cast<size_t>(zor::retry::kLocksFileLock.TryCount));
  EXPECT_TRUE(manager_->SessionLocks(0).LockExists(ltXIRW, db_.locks_pages[0]));
  EXPECT_TRUE(Byte(0, 0, ltXIRW));
  holder.Kill();
  EXPECT_TRUE(manager_->ClearTransactionLocks(0));
  EXPECT_FALSE(Byte(0, 0, ltXIRW));
  EXPECT_TRUE(manager_->SessionLocks(0).Empty());
}

// Random table locks of four sessions on two tables, one try each, against
// a model built from the compatibility table: a grant of a type another
// session holds (listed, covered or not) incompatibly is refused; listed
// and covered locks need no byte; releasing a lock makes the locks it
// covered real. The lock bytes are compared with the model after each step.
TEST_F(TableLockTest, RandomSequencesFollowTheModel) {
  Open(4, 2);
  struct Item {
    int count = 0;
    bool physical = false;
  };
  // model[session][table][type]
  std::map<int, std::map<int, std::map<int, Item>>> model;
  std::mt19937 random(20261212);
  const TZORLockType table_types[] = {ltIS, ltS, ltSIRW, ltXIRW, ltRW, ltX};
  int refused = 0, covered_grants = 0, released_covers = 0;
  for (int step = 0; step < 3000; ++step) {
    const int s = static_cast<int>(random() % 4);
    const int table = static_cast<int>(random() % 2);
    auto& mine = model[s][table];
    if (random() % 3 != 0 || mine.empty()) {
      const TZORLockType t = table_types[random() % 6];
      const bool allow = random() % 2 == 0;
      bool expected = true;
      bool physical = false;
      if (mine.count(t)) {
        expected = t != ltSIRW;
      } else {
        bool covered = false;
        for (const auto& [held, item] : mine) covered = covered || LockTypeAsStrongAs(static_cast<TZORLockType>(held), t);
        if (!covered) {
          for (int o = 0; o < 4; ++o) {
            if (o == s) continue;
            for (const auto& [held, item] : model[o][table]) {
              if (!LockTypesCompatibleForGrant(static_cast<TZORLockType>(held), t, allow)) expected = false;
            }
          }
          physical = true;
        } else {
          ++covered_grants;
        }
      }
      refused += expected ? 0 : 1;
      ASSERT_EQ(Lock(s, t, table, 1, 0, allow), expected) << "step " << step << " session " << s << " type " << t;
      if (expected) {
        if (mine.count(t)) {
          ++mine[t].count;
        } else {
          mine[t] = Item{1, physical};
        }
      }
    } else {
      auto it = mine.begin();
      std::advance(it, random() % mine.size());
      const TZORLockType t = static_cast<TZORLockType>(it->first);
      const bool ignore_count = random() % 4 == 0;
      ASSERT_TRUE(manager_->UnlockTable(s, t, File(table), false, ignore_count)) << "step " << step;
      if (--it->second.count == 0 || ignore_count) {
        const bool was_physical = it->second.physical;
        mine.erase(it);
        if (was_physical) {
          for (auto& [held, item] : mine) {
            if (LockTypeAsStrongAs(t, static_cast<TZORLockType>(held)) && !item.physical) {
              item.physical = true;
              ++released_covers;
            }
          }
        }
      }
    }
    for (int o = 0; o < 4; ++o) {
      for (int tb = 0; tb < 2; ++tb) {
        bool x_held = false;
        for (TZORLockType t : table_types) {
          const auto& items = model[o][tb];
          const bool held = items.count(t) && items.at(t).physical;
          if (t == ltX) {
            x_held = x_held || held;
          } else {
            ASSERT_EQ(Byte(tb, o, t), held) << "step " << step << " session " << o << " table " << tb << " type " << t;
          }
        }
        if (x_held) {
          ASSERT_TRUE(FileLockHeld(tb));
        }
      }
    }
  }
  EXPECT_GT(refused, 300);
  EXPECT_GT(covered_grants, 100);
  EXPECT_GT(released_covers, 50);
  // Everything still listed can be released.
  for (int s = 0; s < 4; ++s) {
    for (int tb = 0; tb < 2; ++tb) {
      for (const auto& [t, item] : model[s][tb]) {
        EXPECT_TRUE(manager_->UnlockTable(s, static_cast<TZORLockType>(t), File(tb), false, true));
      }
    }
    EXPECT_NO_THROW(manager_->SessionLocks(s).Destroy());
  }
  for (int tb = 0; tb < 2; ++tb) EXPECT_FALSE(FileLockHeld(tb));
}

}  // namespace
