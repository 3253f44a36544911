// Two processes on one file in multi-user mode through the table component:
// one edits a record while the other deletes it. The refusal arrives as
// EZOREngineError with the record-locked code, both data sets stay usable,
// CreateTable cannot replace the table the other process has open, and the
// file afterwards holds exactly the changes that were posted.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_session_component.h"
#include "tests/engine/components/locks_file_holder.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

using zor::TZORTable;

// Both processes in multi-user mode, each with its table open.
constexpr Side::Options kMultiUser{.multi_user = true, .open_table = true};

// The code of the engine error `action` raises, or 0.
template <class F>
int32_t EngineErrorOf(F action) {
  try {
    action();
  } catch (const zor::EZOREngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

class TableTwoProcessTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("z.zdb");
    CreateDatabaseFile(path_);
    Side maker(path_, "Maker", {.multi_user = true});
    DefineZettelon(*maker.table);
    maker.table->CreateTable();
    maker.table->Open();
    for (int nr = 1; nr <= 5; ++nr) AppendRow(*maker.table, nr, "N" + std::to_string(nr), nr);
  }

  // Whether a child process can open the table for its exclusive use (and
  // finds the rows).
  bool OtherProcessOpensExclusively() const {
    return zettest::RunInChild([&] {
      zet::FakeTime child_time;
      Side other(path_, "Kind", {.multi_user = true, .sleeper = &child_time});
      other.table->SetExclusive(true);
      other.table->Open();
      return NrsOf(*other.table).size() == 5 ? 0 : 1;
    }) == 0;
  }

  std::string path_;
};

TEST_F(TableTwoProcessTest, AnEditInOneProcessRefusesADeleteInTheOther) {
  // The child edits record 2 and holds the edit (and its record lock).
  zettest::HoldingChild editing([&] {
    static Side* child = new Side(path_, "Kind", kMultiUser);
    if (!child->table->Locate("Nr", 2, 0)) return 3;
    child->table->Edit();
    child->table->FieldByName("Name")->SetAsString("vom Kind");
    return 0;
  });
  ASSERT_EQ(editing.setup_code(), 0);
  {
    Side parent(path_, "Eltern", kMultiUser);
    TZORTable& table = *parent.table;
    ASSERT_TRUE(table.Locate("Nr", 2, 0));
    EXPECT_EQ(EngineErrorOf([&] { table.Delete(); }), zor::NativeCode(zor::TZORCursorError::RecordLocked));
    // Still usable, still on record 2; another record takes the edit.
    EXPECT_EQ(table.State(), zetdb::dsBrowse);
    EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 2);
    ASSERT_TRUE(table.Locate("Nr", 3, 0));
    table.Edit();
    table.FieldByName("Name")->SetAsString("von den Eltern");
    table.Post();
    // The table is open in the child only: CreateTable refuses and deletes
    // nothing. (Its exclusive open tries for seconds before it gives up, so
    // only with ZET_LARGE_TESTS.)
    if (std::getenv("ZET_LARGE_TESTS") != nullptr) {
      table.Close();
      TZORTable again;
      again.SetSessionName("Eltern");
      again.SetDatabaseName("Z");
      again.SetTableName("Zettelon");
      DefineZettelon(again);
      EXPECT_EQ(CodeOf([&] { again.CreateTable(); }), 20208);
      table.Open();
    }
    EXPECT_EQ(table.RecordCount(), 5);
  }
  // The child goes without posting: its edit is lost, its lock with it.
  editing.Kill();

  {
    Side parent(path_, "Eltern", kMultiUser);
    TZORTable& table = *parent.table;
    // A second connection of the parent shows record 5, which the child
    // deletes below. (Two data sets of one multi-user session cannot edit
    // one table at once: the session's edit lock on the table does not
    // nest.)
    Side watcher(path_, "Zuschauer", kMultiUser);
    TZORTable& stale = *watcher.table;
    ASSERT_TRUE(stale.Locate("Nr", 5, 0));
    ASSERT_TRUE(table.Locate("Nr", 4, 0));
    table.Edit();
    table.FieldByName("Name")->SetAsString("vier");
    // While the parent edits record 4, a child can delete record 5 but not 4.
    const int child = zettest::RunInChild([&] {
      Side other(path_, "Kind2", kMultiUser);
      if (!other.table->Locate("Nr", 4, 0)) return 3;
      if (EngineErrorOf([&] { other.table->Delete(); }) != zor::NativeCode(zor::TZORCursorError::RecordLocked)) return 4;
      if (!other.table->Locate("Nr", 5, 0)) return 5;
      other.table->Delete();
      return 0;
    });
    EXPECT_EQ(child, 0);
    // The record it shows is gone: editing and deleting it are refused, the
    // data set browses on and no longer finds it once refreshed.
    EXPECT_EQ(EngineErrorOf([&] { stale.Edit(); }), zor::NativeCode(zor::TZORCursorError::UpdateRecordDeleted));
    EXPECT_EQ(stale.State(), zetdb::dsBrowse);
    EXPECT_EQ(EngineErrorOf([&] { stale.Delete(); }), zor::NativeCode(zor::TZORCursorError::DeleteRecordDeleted));
    stale.Refresh();
    EXPECT_EQ(NrsOf(stale), (std::vector<int>{1, 2, 3, 4}));
    table.Post();
    ASSERT_TRUE(table.Locate("Nr", 2, 0));
    table.Delete();
  }

  Side reader(path_, "Leser", kMultiUser);
  std::vector<std::string> rows;
  for (reader.table->First(); !reader.table->Eof(); reader.table->Next())
    rows.push_back(std::to_string(reader.table->FieldByName("Nr")->AsInteger()) + " " +
                   reader.table->FieldByName("Name")->AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1 N1", "3 von den Eltern", "4 vier"}));
}

// Another process sits on the table's locks file while the table component
// closes: the release of the table lock is refused after its tries, and the
// close says so (45702) rather than report a success while the connection
// keeps the lock. The data set is closed all the same, and once the
// connection has closed the table is free for others.
TEST_F(TableTwoProcessTest, AClosingWhoseTableLockCannotBeReleasedSaysSo) {
  int32_t locks_page = 0;
  {
    auto session = Connect(path_, {.multi_user = true});
    locks_page = LocksFilePageOf(*session, "Zettelon");
  }
  zet::FakeTime time;
  Side parent(path_, "Eltern", {.multi_user = true, .open_table = true, .sleeper = &time});
  const auto holder = HoldLocksFile(path_, locks_page);
  ASSERT_EQ(holder->setup_code(), 0);
  EXPECT_EQ(CodeOf([&] { parent.table->Close(); }), zor::err::kDiskTableDataCloseCannotUnlock.Code);
  EXPECT_FALSE(parent.table->Active());
  holder->Kill();
  parent.table->Open();  // the component works on
  EXPECT_EQ(NrsOf(*parent.table), (std::vector<int>{1, 2, 3, 4, 5}));
  parent.table->Close();
  parent.database->Close();
  EXPECT_TRUE(OtherProcessOpensExclusively());
}

// The same lock met on the other roads a table closes by: with its
// database, and as the table of a live query. Each close says so (45702)
// and closes all the same, the database's close leaves it disconnected,
// and the table is free for others once the connection has closed.
TEST_F(TableTwoProcessTest, ADatabaseOrQueryClosingWhoseTableLockCannotBeReleasedSaysSo) {
  const int32_t locks_page = LocksFilePageOf(*Connect(path_, {.multi_user = true}), "Zettelon");
  for (const bool by_query : {false, true}) {
    SCOPED_TRACE(by_query ? "query" : "database");
    zet::FakeTime time;
    Side parent(path_, "Eltern", {.multi_user = true, .open_table = !by_query, .sleeper = &time});
    zor::TZORQuery query;
    query.SetSessionName("Eltern");
    query.SetDatabaseName("Z");
    query.SetSQL("SELECT Nr FROM Zettelon");
    query.RequestLive = true;
    if (by_query) query.Open();
    const auto holder = HoldLocksFile(path_, locks_page);
    ASSERT_EQ(holder->setup_code(), 0);
    zor::TZORDataSet& closing = by_query ? static_cast<zor::TZORDataSet&>(query) : *parent.table;
    EXPECT_EQ(CodeOf([&] { by_query ? query.Close() : parent.database->Close(); }),
              zor::err::kDiskTableDataCloseCannotUnlock.Code);
    EXPECT_FALSE(closing.Active());
    holder->Kill();
    EXPECT_EQ(CodeOf([&] { parent.database->Close(); }), 0);
    EXPECT_FALSE(parent.database->Connected());
    EXPECT_TRUE(OtherProcessOpensExclusively());
  }
}

}  // namespace
}  // namespace comptest
