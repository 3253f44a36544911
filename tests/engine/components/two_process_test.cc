// Two processes at once in multi-user mode, and a process killed in the
// middle of a transaction.
//
// Two workers each post 1,000 records into one table and, between their
// inserts, edit records of both (so that each edits the other's records
// while the other edits them, and both meet on the same records). A refused
// edit must leave its code (-4, -6, -12 or -13) and no lock. Afterwards
// every posted record is present once, each index agrees with a sort of the
// records, and each record's amount is its first one or one a successful
// edit wrote. The workers pause a tenth of the lock protocol's pauses (real
// pauses, real contention), which keeps the run within seconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/locks/zor_table_lock_manager.h"
#include "platform/text/collation.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

// Sleeps a tenth of what is asked (at least a millisecond when anything is),
// on a clock that runs ten times as fast, so a lock wait lasts a tenth of
// its policy's time.
class ScaledSleeper : public zet::Sleeper {
 public:
  void SleepMs(uint32_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(ms / 10, 1)));
  }
  zet::Clock& PauseClock() override { return clock_; }

 private:
  class TenTimes : public zet::Clock {
   public:
    uint64_t NowMs() override { return zet::TickCountMs() * 10; }
  };
  TenTimes clock_;
};

// Locks the session holds besides the open table's ltIS.
size_t ExtraLocks(TZORLocalSession& session) {
  auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData());
  const zor::TZORTableLockList& list = disk->TableLockManager()->SessionLocks(session.SessionID);
  size_t extra = 0;
  for (int32_t i = 0; i < list.Count(); ++i) extra += list.Item(i).LockType != zor::ltIS;
  return extra;
}

int32_t RecordsPerWorker() {
  const char* value = std::getenv("ZET_TWO_PROCESS_RECORDS");
  return value != nullptr ? std::max(10, std::atoi(value)) : 1000;
}

// One worker's run; its report (one line per event) goes to `report`:
//   I <nr> <amount>        posted
//   E <nr> <amount>        an edit of <nr> posted <amount>
//   R <code> <locks>       an edit refused with <code>, <locks> held after
int Worker(const std::string& path, int id, int32_t count, const std::string& report) {
  ScaledSleeper sleeper;
  auto session = Connect(path, {.multi_user = true, .session_name = "worker" + std::to_string(id),
                                .sleeper = &sleeper});
  TableDriver table(*session);
  std::ofstream out(report);
  out << std::setprecision(17);
  std::mt19937 random(static_cast<uint32_t>(id) * 7919u);
  const int32_t base = id * 100000;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t nr = base + i;
    const double amount = nr + 0.5;
    if (table.Insert({nr, "W" + std::to_string(id) + "-" + std::to_string(random() % 100000) + "-" +
                              std::to_string(i), amount}) != 0)
      return 2;
    out << "I " << nr << " " << amount << "\n";
    if (i % 5 != 0) continue;
    // An edit of one of the first records of either worker, so that both
    // meet on the same records.
    const int32_t owner = random() % 2 == 0 ? 1 : 2;
    const int32_t target = owner * 100000 + 1 + static_cast<int32_t>(random() % 4);
    zor::TZORVariant key;
    key.SetAsInteger(target);
    const zor::TZORVariant* keys[] = {&key};
    if (!table.cursor().Locate("Nr", keys, false, false)) continue;  // not posted yet
    table.GoTo(table.cursor().CurrentRecordID);
    const double edited = target + id * 0.01 + i * 1e-7;
    const int32_t code = table.Edit();
    if (code == 0) {
      // The other meets the record's lock meanwhile; now and then longer
      // than its record lock tries last.
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 10 == 0 ? 250 : 2));
      Row row = table.Current();
      row.betrag = edited;
      table.SetRow(row);
      const int32_t posted = table.Post();
      if (posted != 0) return 3;
      out << "E " << target << " " << edited << "\n";
    } else {
      out << "R " << code << " " << ExtraLocks(*session) << "\n";
    }
  }
  out.flush();
  return out ? 0 : 4;
}

class TwoProcessTest : public ComponentsTest {};

TEST_F(TwoProcessTest, TwoWritersEditingEachOthersRecords) {
  const std::string path = PathOf("receipts.vt2");
  CreateDatabaseFile(path);
  {
    auto session = Connect(path);
    CreateZettelonTable(*session);
  }
  const int32_t count = RecordsPerWorker();
  const std::string reports[2] = {PathOf("w1.txt"), PathOf("w2.txt")};
  // Both children are forked from this thread, then reaped.
  pid_t workers[2];
  for (int w = 0; w < 2; ++w)
    workers[w] = zettest::StartChild([&, w] { return Worker(path, w + 1, count, reports[w]); });
  const int codes[2] = {zettest::WaitForChild(workers[0]), zettest::WaitForChild(workers[1])};
  ASSERT_EQ(codes[0], 0);
  ASSERT_EQ(codes[1], 0);

  std::map<int32_t, std::set<double>> allowed;  // amounts a record may end with
  int refused = 0;
  std::map<int32_t, int> refused_by_code;
  for (const std::string& report : reports) {
    std::ifstream in(report);
    std::string kind;
    while (in >> kind) {
      if (kind == "R") {
        int32_t code = 0, locks = 0;
        in >> code >> locks;
        ++refused;
        ++refused_by_code[code];
        EXPECT_TRUE(code == zor::NativeCode(zor::TZORCursorError::UpdateRecordModified) || code == zor::NativeCode(zor::TZORCursorError::UpdateRecordDeleted) ||
                    code == zor::NativeCode(zor::TZORCursorError::RecordLocked) || code == zor::NativeCode(zor::TZORCursorError::TableLocked))
            << code;
        EXPECT_EQ(locks, 0) << "a refused edit kept a lock";
      } else {
        int32_t nr = 0;
        double amount = 0;
        in >> nr >> amount;
        allowed[nr].insert(amount);
      }
    }
  }
  ASSERT_EQ(allowed.size(), static_cast<size_t>(2 * count));

  auto session = Connect(path);
  TableDriver table(*session);
  std::vector<Row> rows = table.ReadAll();
  EXPECT_EQ(table.cursor().GetRecordCount(), 2 * count);
  ASSERT_EQ(rows.size(), static_cast<size_t>(2 * count));
  std::set<int32_t> seen;
  for (const Row& row : rows) {
    EXPECT_TRUE(seen.insert(row.nr).second) << "record " << row.nr << " twice";
    ASSERT_TRUE(allowed.count(row.nr)) << row.nr;
    EXPECT_TRUE(allowed[row.nr].count(row.betrag)) << row.nr << " ended with " << row.betrag;
  }
  // Each index in the order of a sort of the records.
  std::vector<Row> by_nr = rows, by_name = rows;
  std::sort(by_nr.begin(), by_nr.end(), [](const Row& a, const Row& b) { return a.nr < b.nr; });
  std::sort(by_name.begin(), by_name.end(),
            [](const Row& a, const Row& b) { return zet::CompareAnsi(a.name, b.name) < 0; });
  table.UseIndex("PK");
  EXPECT_EQ(table.ReadAll(), by_nr);
  table.UseIndex("ByName");
  EXPECT_EQ(table.ReadAll(), by_name);
  // The workers met: some edits were refused.
  EXPECT_GT(refused, 0);
  RecordProperty("refused_edits", refused);
  for (const auto& [code, n] : refused_by_code) RecordProperty("refused_" + std::to_string(-code), n);
}

// A process killed while its transaction is open, with edit locks held in
// a second table: the next connection reads the last committed state and
// meets no lock.
TEST_F(TwoProcessTest, AProcessKilledInATransactionLeavesTheLastCommittedState) {
  const std::string path = PathOf("receipts.vt2");
  CreateDatabaseFile(path);
  {
    auto session = Connect(path);
    CreateZettelonTable(*session);
    CreateZettelonTable(*session, "Beleg");
    TableDriver beleg(*session, "Beleg");
    ASSERT_EQ(beleg.Insert({1, "Nummer", 100}), 0);
  }
  for (const bool multi_user : {true, false}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    zettest::HoldingChild child([&] {
      auto* session = Connect(path, {.multi_user = multi_user, .session_name = "victim"}).release();
      auto* table = new TableDriver(*session);
      auto* beleg = new TableDriver(*session, "Beleg");
      const int32_t base = multi_user ? 0 : 1000;
      for (int32_t nr = 1; nr <= 10; ++nr)
        if (table->Insert({base + nr, "committed" + std::to_string(nr), 1}) != 0) return 2;
      session->StartTransaction();
      for (int32_t nr = 11; nr <= 200; ++nr)
        if (table->Insert({base + nr, "open" + std::to_string(nr), 2}) != 0) return 3;
      if (!table->FindNr(base + 1) || table->Update({base + 1, "changed", 3}) != 0) return 4;
      if (!beleg->FindNr(1) || beleg->Edit() != 0) return 5;  // holds the record's lock
      return 0;
    });
    ASSERT_EQ(child.setup_code(), 0);
    child.Kill();

    auto session = Connect(path, {.multi_user = true, .session_name = "next"});
    EXPECT_FALSE(session->RepairNeeded);
    EXPECT_EQ(session->GetDBFileConnectionsCount(), 1);  // the killed connection's slot is free
    TableDriver table(*session);
    size_t committed = 0;
    for (const Row& row : table.ReadAll()) {
      EXPECT_TRUE(row.name.rfind("committed", 0) == 0 || row.name == "after") << row.name;
      committed += row.name.rfind("committed", 0) == 0;
    }
    EXPECT_EQ(committed, multi_user ? 10u : 20u);
    // No table or record lock is left: the edited record edits and the
    // table takes writes.
    TableDriver beleg(*session, "Beleg");
    ASSERT_TRUE(beleg.FindNr(1));
    EXPECT_EQ(beleg.Update({1, "Nummer", 101}), 0);
    EXPECT_EQ(table.Insert({5000 + static_cast<int32_t>(multi_user), "after", 0}), 0);
    EXPECT_EQ(ExtraLocks(*session), 0u);
  }
}

}  // namespace
}  // namespace comptest
