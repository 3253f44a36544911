// Two multi-user connections to one database file, taking turns inside and
// outside transactions, against a model of what each must see.
//
// In one process each connection has a database data of its own, as a
// second process would. After every step both sides read the table in
// physical and index order and ask for the record count; each must see
// exactly the committed records plus its own pending ones, the count must
// agree, and every inserted record must get the next auto-increment value
// after everything committed (or pending in its own transaction). A write
// while the other side's transaction holds its write lock is refused and
// changes nothing. At the end the file, opened single-user, stores a count
// equal to its records.
//
// The same is then run by two real processes at once; each checks its own
// view and reports what it committed, and the parent checks the file.
//
// ZET_MULTI_USER_STEPS (default 250) sets the steps of the in-process model
// per seed, ZET_MULTI_USER_TRANSACTIONS (default 40) the steps of each
// process.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_variant.h"
#include "engine/zor_engine_init.h"
#include "platform/os/clock.h"
#include "tests/engine/doubles/zor_double_errors.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using disktest::AddField;
using disktest::AddIndex;
using disktest::Connection;
using storagetest::CodeOf;

int EnvCount(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// ID auto-increment, NAME string(20) with an index.
void CreateCounterTable(Connection& c) {
  TZORFieldDefs fields;
  TZORIndexDefs indexes;
  AddField(fields, "ID", aftAutoInc);
  AddField(fields, "NAME", aftString, 20);
  AddIndex(indexes, "BY_NAME", "NAME");
  disktest::CreateTable(c, "T", fields, indexes);
}

using Rows = std::map<int32_t, std::string>;  // ID -> NAME

// Letters and fixed-width digits only, so that the collation's order is the
// order of the bytes.
std::string Name(char letter, uint32_t a, int b, int c) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%03u%05d%d", letter, a % 1000, b % 100000, c % 10);
  return text;
}

// Inserts a row; the ID it got, or nullopt when the post failed.
std::optional<int32_t> InsertName(TZORDiskCursorDouble& cursor, const std::string& name) {
  TZORVariant v_name;
  v_name.SetAsAnsiString(name);
  if (!cursor.InsertRow({nullptr, &v_name})) return std::nullopt;
  TZORVariant id;
  cursor.ReadColumn(0, id);
  return id.AsInteger();
}

bool SeekID(TZORDiskCursorDouble& cursor, int32_t wanted) {
  cursor.UseIndex("");
  cursor.InternalFirst();
  while (cursor.GetRecordBuffer(grmNext) == grrOK) {
    TZORVariant id;
    cursor.ReadColumn(0, id);
    if (id.AsInteger() == wanted) return true;
  }
  return false;
}

// The rows in the order of `index_name`, or nullopt when a read failed.
std::optional<std::vector<std::pair<int32_t, std::string>>> Scan(TZORDiskCursorDouble& cursor,
                                                                 const char* index_name) {
  cursor.UseIndex(index_name);
  cursor.InternalFirst();
  std::vector<std::pair<int32_t, std::string>> rows;
  for (;;) {
    const TZORGetRecordResult result = cursor.GetRecordBuffer(grmNext);
    if (result == grrEOF) return rows;
    if (result != grrOK) return std::nullopt;
    TZORVariant id, name;
    cursor.ReadColumn(0, id);
    cursor.ReadColumn(1, name);
    rows.emplace_back(id.AsInteger(), name.AsAnsiString());
  }
}

// What one side sees, checked in physical order, in index order and by the
// record count; "" when it agrees with `expected`.
std::string Disagreement(TZORDiskCursorDouble& cursor, const Rows& expected) {
  const std::vector<std::pair<int32_t, std::string>> want(expected.begin(), expected.end());
  auto physical = Scan(cursor, "");
  if (!physical) return "a physical read failed";
  std::sort(physical->begin(), physical->end());
  if (*physical != want) return "physical order shows " + std::to_string(physical->size()) + " rows, not " +
                                std::to_string(want.size());
  auto by_name = Scan(cursor, "BY_NAME");
  if (!by_name) return "an index read failed";
  if (!std::is_sorted(by_name->begin(), by_name->end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; }))
    return "index order is not sorted";
  std::sort(by_name->begin(), by_name->end());
  if (*by_name != want) return "index order shows other rows";
  const int64_t count = cursor.GetRecordCount();
  if (count != static_cast<int64_t>(want.size()))
    return "record count " + std::to_string(count) + " for " + std::to_string(want.size()) + " rows";
  return "";
}

// One side of the in-process model.
struct Side {
  std::unique_ptr<Connection> connection;
  std::unique_ptr<TZORDiskCursorDouble> cursor;
  bool in_transaction = false;
  bool holds_write_lock = false;  // wrote inside the current transaction
  Rows pending;                   // the rows as this side's transaction sees them
  int32_t pending_counter = 0;
};

struct ModelStats {
  int inserts = 0, updates = 0, deletes = 0, commits = 0, rollbacks = 0, refused = 0;
};

class MultiUserModelTest : public ::testing::TestWithParam<TZORLockType> {
 protected:
  void SetUp() override { EngineInit(); }

  // Runs `steps` random steps; returns false (with a failure recorded) at the
  // first disagreement.
  void RunModel(uint32_t seed, int steps, ModelStats& stats) {
    std::filesystem::remove(path_);
    disktest::NewDatabaseData(path_, time_)->CreateDatabase();
    Side sides[2];
    for (Side& side : sides) side.connection = disktest::Connect(path_, time_, true);
    CreateCounterTable(*sides[0].connection);
    for (Side& side : sides) {
      side.cursor = std::make_unique<TZORDiskCursorDouble>(side.connection->data.get(), "T",
                                                           side.connection->session.get());
      side.cursor->TransactionWriteLock = GetParam();
    }
    Rows committed;
    int32_t counter = 0;
    std::mt19937 random(seed);
    int name_no = 0;

    auto view = [&](const Side& side) -> const Rows& { return side.holds_write_lock ? side.pending : committed; };
    for (int step = 0; step < steps; ++step) {
      const int who = static_cast<int>(random() % 2);
      Side& me = sides[who];
      Side& other = sides[1 - who];
      const bool blocked = other.holds_write_lock;
      const int op = static_cast<int>(random() % 20);
      std::string what;
      // Outside a transaction: 30% start one; inside: 15% commit, 10% roll
      // back; a write otherwise.
      if (op < 6 && !me.in_transaction) {
        what = "start";
        me.connection->session->StartTransaction();
        me.in_transaction = true;
      } else if (op < 3 && me.in_transaction) {
        what = "commit";
        me.connection->session->Commit(false);
        if (me.holds_write_lock) {
          committed = me.pending;
          counter = me.pending_counter;
        }
        me.in_transaction = me.holds_write_lock = false;
        ++stats.commits;
      } else if (op >= 3 && op < 5 && me.in_transaction) {
        what = "rollback";
        me.connection->session->Rollback();
        me.in_transaction = me.holds_write_lock = false;
        ++stats.rollbacks;
      } else {
        // A write: insert, update or delete.
        const Rows& before = view(me);
        // Inserts and deletes balance, so the table stays small.
        const int kind = before.empty() ? 0 : static_cast<int>(random() % 5);
        const std::string name = Name('N', random() % 500, name_no++, 0);
        if (blocked) {
          what = "refused write";
          // Reads go on while the other transaction holds ltXIRW; with ltRW
          // even finding the record is refused, so only an insert is tried.
          EXPECT_EQ(CodeOf([&] { (void)InsertName(*me.cursor, name); }), doubles::kTableLocked.Code) << "step " << step;
          ++stats.refused;
        } else {
          if (me.in_transaction && !me.holds_write_lock) {
            me.pending = committed;
            me.pending_counter = counter;
          }
          Rows& rows = me.in_transaction ? me.pending : committed;
          int32_t& next = me.in_transaction ? me.pending_counter : counter;
          if (kind <= 1) {
            what = "insert";
            const std::optional<int32_t> id = InsertName(*me.cursor, name);
            ASSERT_TRUE(id.has_value()) << "seed " << seed << " step " << step << ": insert failed";
            ASSERT_EQ(*id, next + 1) << "seed " << seed << " step " << step << ": stale auto-increment value";
            next = *id;
            rows[*id] = name;
            ++stats.inserts;
          } else {
            const auto it = std::next(rows.begin(), static_cast<long>(random() % rows.size()));
            ASSERT_TRUE(SeekID(*me.cursor, it->first)) << "seed " << seed << " step " << step;
            if (kind == 2) {
              what = "update";
              TZORVariant v_id, v_name;
              v_id.SetAsInteger(it->first);
              v_name.SetAsAnsiString(name);
              ASSERT_TRUE(me.cursor->UpdateCurrentRow({&v_id, &v_name})) << "seed " << seed << " step " << step;
              it->second = name;
              ++stats.updates;
            } else {
              what = "delete";  // kinds 3 and 4
              ASSERT_TRUE(me.cursor->DeleteCurrentRow()) << "seed " << seed << " step " << step;
              rows.erase(it);
              ++stats.deletes;
            }
          }
          if (me.in_transaction) me.holds_write_lock = true;
        }
      }
      for (int s = 0; s < 2; ++s) {
        // With ltRW held by a transaction the other side cannot read at all.
        if (GetParam() == ltRW && sides[1 - s].holds_write_lock) continue;
        // A read starts and ends a lock period of its own, which would hide
        // a period left over by a write: odd seeds read only now and then.
        if (seed % 2 == 1 && random() % 8 != 0) continue;
        const std::string problem = Disagreement(*sides[s].cursor, view(sides[s]));
        ASSERT_EQ(problem, "") << "seed " << seed << ", side " << s << " after step " << step << " (" << what
                               << " by side " << who << ")";
      }
    }
    for (Side& side : sides) {
      if (side.in_transaction) side.connection->session->Commit(false);
      if (side.holds_write_lock) {
        committed = side.pending;
        counter = side.pending_counter;
      }
    }
    for (Side& side : sides) side.cursor.reset();
    for (Side& side : sides) side.connection.reset();

    // Single-user, from the file alone.
    auto single = disktest::Connect(path_, time_, false);
    TZORDiskCursorDouble cursor(single->data.get(), "T", single->session.get());
    EXPECT_EQ(cursor.Table().RecordManager()->RecordCount, static_cast<int64_t>(committed.size())) << "seed " << seed;
    EXPECT_EQ(Disagreement(cursor, committed), "") << "seed " << seed;
    const std::optional<int32_t> id = InsertName(cursor, "after");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, counter + 1) << "seed " << seed << ": the stored auto-increment counter";
  }

  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "multi.zdb").string();
};

TEST_P(MultiUserModelTest, TwoConnectionsTakingTurnsSeeExactlyTheCommittedRecords) {
  const int steps = EnvCount("ZET_MULTI_USER_STEPS", 250);
  ModelStats stats;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    ASSERT_NO_FATAL_FAILURE(RunModel(seed, steps, stats));
  }
  // The runs reached every kind of step.
  EXPECT_GT(stats.commits, 10);
  EXPECT_GT(stats.rollbacks, 5);
  EXPECT_GT(stats.deletes, 10);
  EXPECT_GT(stats.updates, 10);
  EXPECT_GT(stats.refused, 5);
}

INSTANTIATE_TEST_SUITE_P(WriteLockInATransaction, MultiUserModelTest, ::testing::Values(ltXIRW, ltRW),
                         [](const auto& info) { return info.param == ltXIRW ? "XIRW" : "RW"; });

// The fixed scenarios, each a few steps, so a failure names its case.
class MultiUserScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit();
    disktest::NewDatabaseData(path_, time_)->CreateDatabase();
    a_ = disktest::Connect(path_, time_, true);
    b_ = disktest::Connect(path_, time_, true);
    CreateCounterTable(*a_);
    ca_ = std::make_unique<TZORDiskCursorDouble>(a_->data.get(), "T", a_->session.get());
    cb_ = std::make_unique<TZORDiskCursorDouble>(b_->data.get(), "T", b_->session.get());
  }
  void TearDown() override {
    ca_.reset();
    cb_.reset();
    a_.reset();
    b_.reset();
  }
  int64_t StoredCountAfterReopen() {
    TearDown();
    auto single = disktest::Connect(path_, time_, false);
    TZORDiskCursorDouble cursor(single->data.get(), "T", single->session.get());
    auto rows = Scan(cursor, "");
    EXPECT_TRUE(rows.has_value());
    EXPECT_EQ(cursor.Table().RecordManager()->RecordCount, static_cast<int64_t>(rows ? rows->size() : 0));
    return cursor.Table().RecordManager()->RecordCount;
  }

  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "scenario.zdb").string();
  std::unique_ptr<Connection> a_, b_;
  std::unique_ptr<TZORDiskCursorDouble> ca_, cb_;
};

TEST_F(MultiUserScenarioTest, AfterACommitTheOtherSidesCommitIsSeen) {
  a_->session->StartTransaction();
  ASSERT_EQ(InsertName(*ca_, "one"), 1);
  a_->session->Commit(false);
  b_->session->StartTransaction();
  ASSERT_EQ(InsertName(*cb_, "two"), 2);
  b_->session->Commit(false);
  EXPECT_EQ(Disagreement(*ca_, Rows{{1, "one"}, {2, "two"}}), "");
  // A second transaction of `a` writes from the fresh counters.
  a_->session->StartTransaction();
  ASSERT_EQ(InsertName(*ca_, "three"), 3);
  ASSERT_EQ(InsertName(*ca_, "four"), 4);
  a_->session->Commit(false);
  EXPECT_EQ(Disagreement(*cb_, Rows{{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}}), "");
  EXPECT_EQ(StoredCountAfterReopen(), 4);
}

TEST_F(MultiUserScenarioTest, AfterARollbackBothSidesStayCurrent) {
  a_->session->StartTransaction();
  ASSERT_EQ(InsertName(*ca_, "dropped"), 1);
  a_->session->Rollback();
  ASSERT_EQ(InsertName(*cb_, "two"), 1);
  ASSERT_EQ(InsertName(*ca_, "three"), 2);
  EXPECT_EQ(Disagreement(*ca_, Rows{{1, "two"}, {2, "three"}}), "");
  EXPECT_EQ(Disagreement(*cb_, Rows{{1, "two"}, {2, "three"}}), "");
  EXPECT_EQ(StoredCountAfterReopen(), 2);
}

// A transaction that wrote without reading first, after the other side's
// commit: its counters come from the file, not from its last transaction.
TEST_F(MultiUserScenarioTest, ATransactionsFirstWriteReadsTheCountersAfresh) {
  a_->session->StartTransaction();
  ASSERT_EQ(InsertName(*ca_, "one"), 1);
  a_->session->Commit(false);
  ASSERT_EQ(InsertName(*cb_, "two"), 2);
  a_->session->StartTransaction();
  EXPECT_EQ(InsertName(*ca_, "three"), 3);
  a_->session->Commit(false);
  EXPECT_EQ(StoredCountAfterReopen(), 3);
}

// --- Two processes -------------------------------------------------------------------

// One process's random work: transactions that insert a few rows tagged
// with the process and step and sometimes delete one of its own committed
// rows, then commit or roll back; and single inserts outside a transaction.
// After a random third of the steps (a read starts a lock period of its own,
// which would hide one left over) and at the end it checks its view under
// one shared lock: every row it committed and did not delete is there, none
// it rolled back is, no ID is there twice and the record count agrees. It
// writes the names it committed, one a line.
// Both processes start working when `start_fd` reaches its end, so that
// their steps overlap.
int RunWriterProcess(const std::string& path, const std::string& report, int tag, int steps,
                     TZORLockType transaction_lock, int start_fd) {
  EngineInit();
  std::mt19937 random(static_cast<uint32_t>(tag * 7919));
  auto c = disktest::Connect(path, zet::SystemSleeper(), true);
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  cursor.TransactionWriteLock = transaction_lock;
  char byte = 0;
  while (read(start_fd, &byte, 1) < 0 && errno == EINTR) {
  }
  std::set<std::string> mine;   // committed and not deleted
  std::set<std::string> never;  // rolled back
  std::map<std::string, int32_t> ids;
  for (int t = 0; t < steps; ++t) {
    const bool transaction = random() % 3 != 0;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    bool failed = false;
    if (transaction) c->session->StartTransaction();
    try {
      const int count = transaction ? 1 + static_cast<int>(random() % 4) : 1;
      for (int i = 0; i < count; ++i) {
        const std::string name = Name(tag == 1 ? 'A' : 'B', 0, t, i);
        const std::optional<int32_t> id = InsertName(cursor, name);
        if (!id) return 10;
        added.push_back(name);
        ids[name] = *id;
      }
      if (transaction && !mine.empty() && random() % 3 == 0) {
        const std::string victim = *std::next(mine.begin(), static_cast<long>(random() % mine.size()));
        if (!SeekID(cursor, ids[victim])) return 11;
        if (!cursor.DeleteCurrentRow()) return 12;
        removed.push_back(victim);
      }
    } catch (const EZORException&) {
      failed = true;  // the other process kept the table long enough to time out
    }
    if (!transaction) {
      mine.insert(added.begin(), added.end());
    } else if (!failed && random() % 4 != 0) {
      c->session->Commit(false);
      mine.insert(added.begin(), added.end());
      for (const auto& name : removed) mine.erase(name);
    } else {
      c->session->Rollback();
      never.insert(added.begin(), added.end());
    }
    // A pause between steps lets the other process in: a session that
    // takes the table again at once would starve the other's retries.
    usleep(static_cast<useconds_t>(random() % 4000));
    if (t + 1 < steps && random() % 3 != 0) continue;
    // The scan and the count under one shared lock, so that the other
    // process cannot commit between them.
    if (!cursor.LockTable(ltS, 2250, 40, true)) return 19;
    auto rows = Scan(cursor, "");
    const int64_t count = cursor.GetRecordCount();
    cursor.UnlockTable(ltS, false);
    if (!rows) return 13;
    std::set<std::string> names;
    std::set<int32_t> seen_ids;
    for (const auto& [id, name] : *rows) {
      names.insert(name);
      if (!seen_ids.insert(id).second) return 14;  // an auto-increment value handed out twice
    }
    for (const auto& name : mine)
      if (!names.count(name)) return 15;
    for (const auto& name : never)
      if (names.count(name)) return 16;
    if (count != static_cast<int64_t>(rows->size())) return 17;
  }
  std::ofstream out(report);
  for (const auto& name : mine) out << name << "\n";
  return out ? 0 : 18;
}

class MultiUserProcessTest : public ::testing::TestWithParam<TZORLockType> {};

TEST_P(MultiUserProcessTest, TwoProcessesInterleavingTransactionsKeepRecordsAndCounts) {
  EngineInit();
  zettest::TempDir dir;
  const std::string path = (dir / "processes.zdb").string();
  zet::FakeTime time;
  disktest::NewDatabaseData(path, time)->CreateDatabase();
  {
    auto c = disktest::Connect(path, time, true);
    CreateCounterTable(*c);
  }
  const int steps = EnvCount("ZET_MULTI_USER_TRANSACTIONS", 40);
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int tag = 1; tag <= 2; ++tag) {
    const std::string report = (dir / ("p" + std::to_string(tag) + ".txt")).string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      int code = 99;
      try {
        code = RunWriterProcess(path, report, tag, steps, GetParam(), start[0]);
      } catch (...) {
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);  // both go
  for (pid_t pid : children) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "a writer process died";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer process found its view wrong (see RunWriterProcess)";
  }
  std::set<std::string> committed;
  for (int tag = 1; tag <= 2; ++tag) {
    std::ifstream in((dir / ("p" + std::to_string(tag) + ".txt")).string());
    for (std::string line; std::getline(in, line);) committed.insert(line);
  }
  auto single = disktest::Connect(path, time, false);
  TZORDiskCursorDouble cursor(single->data.get(), "T", single->session.get());
  auto rows = Scan(cursor, "");
  ASSERT_TRUE(rows.has_value());
  std::set<std::string> stored;
  for (const auto& row : *rows) stored.insert(row.second);
  EXPECT_EQ(stored, committed);
  EXPECT_EQ(cursor.Table().RecordManager()->RecordCount, static_cast<int64_t>(rows->size()));
  EXPECT_EQ(Disagreement(cursor, Rows(rows->begin(), rows->end())), "");
}

INSTANTIATE_TEST_SUITE_P(WriteLockInATransaction, MultiUserProcessTest, ::testing::Values(ltXIRW, ltRW),
                         [](const auto& info) { return info.param == ltXIRW ? "XIRW" : "RW"; });

}  // namespace
}  // namespace zor
