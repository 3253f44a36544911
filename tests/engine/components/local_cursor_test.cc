// The local cursor in one process: table maintenance, writes through the
// data set's protocol, the codes a refused write leaves, what connections
// sharing one database data see of each other, and record order.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {
namespace {

class LocalCursorTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("receipts.vt2");
    CreateDatabaseFile(path_);
    session_ = Connect(path_);
    CreateZettelonTable(*session_);
  }
  void TearDown() override {
    session_.reset();
    ComponentsTest::TearDown();
  }

  std::string path_;
  std::unique_ptr<TZORLocalSession> session_;
};

TEST_F(LocalCursorTest, WritesReadBackInEveryOrder) {
  {
    TableDriver table(*session_);
    for (const Row& row : std::vector<Row>{{3, "Carla", 30}, {1, "Bert", 10}, {2, "Anna", 20}})
      ASSERT_EQ(table.Insert(row), 0);
    // The insert wrote the new record's id and the flag 3.
    EXPECT_EQ(table.buffer()[table.cursor().BookmarkOffset() + 6], 3);
    ASSERT_TRUE(table.FindNr(1));
    ASSERT_EQ(table.Update({1, "Bert", 11}), 0);
    ASSERT_TRUE(table.FindNr(3));
    ASSERT_EQ(table.Delete(), 0);
    EXPECT_EQ(table.cursor().GetRecordCount(), 2);
  }
  session_.reset();
  session_ = Connect(path_);
  TableDriver table(*session_);
  table.UseIndex("ByName");
  EXPECT_EQ(table.ReadAll(), std::vector<Row>({{2, "Anna", 20}, {1, "Bert", 11}}));
  table.UseIndex("PK");
  EXPECT_EQ(table.ReadAll(), std::vector<Row>({{1, "Bert", 11}, {2, "Anna", 20}}));
}

TEST_F(LocalCursorTest, ConstraintFailuresLeaveMinusEightWithTheMessage) {
  TableDriver table(*session_);
  ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
  const struct {
    const char* what;
    Row row;
    const char* text;
  } cases[] = {
      {"duplicate key", {1, "Bert", 2}, "C_PK$Nr"},
      {"NULL name", {2, "", 2}, "Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table.Insert(c.row), zor::NativeCode(zor::TZORCursorError::ConstraintFailed));
    EXPECT_NE(table.cursor().ErrorMessage.find(c.text), std::string::npos) << table.cursor().ErrorMessage;
    // The data set raises it with the message unchanged.
    try {
      zor::CheckCursorError(table.cursor().ErrorCode, table.cursor().ErrorMessage);
      ADD_FAILURE();
    } catch (const zor::EZOREngineError& e) {
      EXPECT_EQ(std::string(e.what()), "Ruveduzu Engine Error # -8 " + table.cursor().ErrorMessage);
    }
  }
  EXPECT_EQ(table.cursor().GetRecordCount(), 1);
}

TEST_F(LocalCursorTest, TableMaintenance) {
  {
    TableDriver table(*session_);
    ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
  }
  TZORLocalCursor cursor;
  cursor.Session = session_.get();
  cursor.TableName = "Zettelon";
  CreateZettelonTable(*session_, "Beleg");
  EXPECT_EQ(CodeOf([&] { cursor.RenameTable("BELEG"); }), 30451);
  EXPECT_EQ(CodeOf([&] { cursor.RenameTable("Zettelon"); }), 30452);
  cursor.RenameTable("ZETTELON");  // letter case only
  EXPECT_EQ(cursor.TableName, "ZETTELON");
  std::vector<std::string> tables;
  session_->GetTablesList(tables);
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, std::vector<std::string>({"Beleg", "ZETTELON"}));
  cursor.TableName = "Missing";
  EXPECT_EQ(CodeOf([&] { cursor.RenameTable("Other"); }), 20134);
  EXPECT_EQ(CodeOf([&] { cursor.DeleteTable(); }), 20132);
  EXPECT_EQ(CodeOf([&] { cursor.EmptyTable(); }), 20133);

  // Creating a table of an existing name replaces it and its records.
  CreateZettelonTable(*session_, "zettelon");
  {
    TableDriver table(*session_, "Zettelon");
    EXPECT_EQ(table.cursor().GetRecordCount(), 0);
    ASSERT_EQ(table.Insert({5, "Eva", 5}), 0);
  }
  cursor.TableName = "Zettelon";
  cursor.EmptyTable();
  {
    TableDriver table(*session_, "Zettelon");
    EXPECT_EQ(table.cursor().GetRecordCount(), 0);
  }
  cursor.DeleteTable();
  EXPECT_FALSE(session_->TableExists("Zettelon"));
}

// The cursors of the process on one table share its table data; the last one
// to close frees it, so the next open reads the table from the file again.
TEST_F(LocalCursorTest, TheLastCursorToCloseFreesTheTableData) {
  const zor::TZORDatabaseData& data = *session_->DatabaseData();
  ASSERT_TRUE(data.TableDataList().empty());
  auto second = Connect(path_);
  ASSERT_EQ(second->DatabaseData(), &data);
  {
    auto first = std::make_unique<TableDriver>(*session_);
    {
      TableDriver other(*second);
      EXPECT_EQ(other.cursor().TableData(), first->cursor().TableData());
      ASSERT_EQ(other.Insert({1, "Anna", 1}), 0);
    }
    // One cursor left: the table data stays, with what the other wrote.
    ASSERT_EQ(data.TableDataList().size(), 1u);
    EXPECT_EQ(first->ReadAll(), std::vector<Row>({{1, "Anna", 1}}));
    first.reset();
    EXPECT_TRUE(data.TableDataList().empty());
  }
  TableDriver again(*second);
  EXPECT_EQ(again.ReadAll(), std::vector<Row>({{1, "Anna", 1}}));
  EXPECT_EQ(data.TableDataList().size(), 1u);
}

// A close whose unlock fails still lets go of the table: the failure
// reaches the caller, yet the cursor is no longer listed and the table data
// is freed, so the next open reads the table from the file again.
TEST_F(LocalCursorTest, AFailedUnlockStillClosesTheTable) {
  SessionSettings multi_user;
  multi_user.multi_user = true;
  session_.reset();
  session_ = Connect(path_, multi_user);
  auto* data = dynamic_cast<zor::TZORDiskDatabaseData*>(session_->DatabaseData());
  ASSERT_NE(data, nullptr);
  const int32_t id = session_->SessionID;
  {
    TableDriver table(*session_);
    ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
    ASSERT_EQ(data->TableDataList().size(), 1u);
    // A session id the lock manager does not know makes the unlock fail
    // (20200) before it touches the session's lock: the close says that the
    // lock could not be released (45702), and why.
    session_->SessionID = 99;
    std::string message;
    EXPECT_EQ(CodeOf([&] { table.cursor().CloseTable(); }, &message), zor::err::kDiskTableDataCloseCannotUnlock.Code);
    EXPECT_NE(message.find(zor::err::kTableLocksInvalidSession.Text), std::string::npos) << message;
    session_->SessionID = id;
    EXPECT_TRUE(data->TableDataList().empty());
  }
  {
    TableDriver again(*session_);
    EXPECT_EQ(again.ReadAll(), std::vector<Row>({{1, "Anna", 1}}));
    EXPECT_EQ(data->TableDataList().size(), 1u);
    // The lock the failed close kept is still the session's; it is given
    // back here so that the session leaves holding none.
    EXPECT_TRUE(again.cursor().UnlockTable(zor::ltIS, false));
  }
  EXPECT_TRUE(data->TableDataList().empty());
  EXPECT_TRUE(data->TableLockManager()->SessionLocks(id).Empty());
}

TEST_F(LocalCursorTest, IndexesOfTheCursor) {
  TableDriver table(*session_);
  for (int32_t nr = 1; nr <= 5; ++nr) ASSERT_EQ(table.Insert({nr, std::string(1, char('F' - nr)), 0}), 0);
  zor::TZORIndexDef def;
  def.Name = "ByBetrag";
  def.SetColumnCount(1);
  def.GetIndexColumn(0).FieldName = "Betrag";
  def.GetIndexColumn(0).MaxIndexedSize = 20;
  table.cursor().AddIndex(def);
  EXPECT_EQ(CodeOf([&] { table.cursor().AddIndex(def); }), 20022);
  EXPECT_NE(table.cursor().IndexDefs.GetIndexDefByName("ByBetrag"), nullptr);
  table.cursor().DeleteIndex("ByBetrag");
  EXPECT_EQ(CodeOf([&] { table.cursor().DeleteIndex("ByBetrag"); }), 20021);
  bool created = false;
  const std::string name = table.cursor().FindOrCreateIndex({"Name"}, {"DESC"}, {"CASE"}, created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(table.cursor().IndexExists({"Name"}, {"DESC"}, {"CASE"}));
  table.UseIndex(name);
  std::vector<int32_t> order;
  for (bool ok = table.First(); ok; ok = table.Next()) order.push_back(table.GetInt(0));
  EXPECT_EQ(order, std::vector<int32_t>({1, 2, 3, 4, 5}));  // names E, D, C, B, A descending
}

TEST_F(LocalCursorTest, RecordOrderCountsAVanishedRecordAsTheSmallerOrGreater) {
  TableDriver table(*session_);
  for (int32_t nr = 1; nr <= 3; ++nr) ASSERT_EQ(table.Insert({nr, "N" + std::to_string(4 - nr), 0}), 0);
  std::map<int32_t, zor::TZORPageItemID> ids;
  for (bool ok = table.First(); ok; ok = table.Next()) ids[table.GetInt(0)] = table.CurrentId();
  table.UseIndex("ByName");  // N1 (Nr 3) < N2 (Nr 2) < N3 (Nr 1)
  TZORLocalCursor& cursor = table.cursor();
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[3], ids[1]), -1);
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[1], ids[3]), 1);
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[2], ids[2]), 0);
  ASSERT_TRUE(table.GoTo(ids[2]));
  ASSERT_EQ(table.Delete(), 0);
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[2], ids[3]), -1);
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[3], ids[2]), 1);
  // Without an index: physical order.
  table.UseIndex("");
  EXPECT_EQ(cursor.CompareRecordsOrder(ids[1], ids[3]), -1);
}

// Single-user connections of one process share one database data, but a
// transaction stays its connection's: another connection reads the table as
// committed and cannot change it (-13) until the transaction ends, and its
// own work is not the transaction's to take back.
TEST_F(LocalCursorTest, SingleUserConnectionsKeepTheirTransactionsApart) {
  auto other = Connect(path_);
  TableDriver mine(*session_);
  TableDriver theirs(*other);
  session_->StartTransaction();
  ASSERT_EQ(mine.Insert({1, "Anna", 1}), 0);
  EXPECT_EQ(theirs.ReadAll(), std::vector<Row>());
  EXPECT_EQ(theirs.Insert({2, "Bert", 2}), zor::NativeCode(zor::TZORCursorError::TableLocked));
  session_->Rollback();
  EXPECT_EQ(mine.ReadAll(), std::vector<Row>());
  ASSERT_EQ(theirs.Insert({2, "Bert", 2}), 0);
  EXPECT_EQ(mine.ReadAll(), std::vector<Row>({{2, "Bert", 2}}));
}

// Single-user writes still compare the stored record with the one the
// user started from.
TEST_F(LocalCursorTest, ASingleUserUpdateComparesWithTheEditSnapshot) {
  auto other = Connect(path_);
  TableDriver mine(*session_);
  TableDriver theirs(*other);
  ASSERT_EQ(mine.Insert({1, "Anna", 1}), 0);
  ASSERT_TRUE(mine.FindNr(1));
  ASSERT_EQ(mine.Edit(), 0);  // single-user editing reads nothing
  ASSERT_TRUE(theirs.FindNr(1));
  ASSERT_EQ(theirs.Update({1, "Anna", 5}), 0);
  mine.SetRow({1, "Anna", 9});
  EXPECT_EQ(mine.Post(), zor::NativeCode(zor::TZORCursorError::UpdateRecordModified));
  EXPECT_EQ(mine.Current(), (Row{1, "Anna", 9}));  // the user's values stay
  EXPECT_EQ(mine.Cancel(), 0);
  // A delete of a record shown before another connection's change.
  ASSERT_TRUE(mine.FindNr(1));
  ASSERT_EQ(theirs.Update({1, "Anna", 6}), 0);
  EXPECT_EQ(mine.Delete(), zor::NativeCode(zor::TZORCursorError::DeleteRecordModified));
  ASSERT_TRUE(theirs.FindNr(1));
  ASSERT_EQ(theirs.Delete(), 0);
  EXPECT_EQ(mine.Delete(), zor::NativeCode(zor::TZORCursorError::DeleteRecordDeleted));
  mine.SetRow({1, "Anna", 9});
  std::memcpy(mine.cursor().EditRecordBuffer, mine.buffer(), static_cast<size_t>(mine.cursor().RecordBufferSize()));
  EXPECT_EQ(mine.Post(), zor::NativeCode(zor::TZORCursorError::UpdateRecordDeleted));
}

TEST_F(LocalCursorTest, ABatchThatIsCancelledLeavesTheTableAsItWas) {
  {
    TableDriver table(*session_);
    ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
    table.cursor().BeginBatchUpdate();
    for (int32_t nr = 2; nr <= 50; ++nr) ASSERT_EQ(table.Insert({nr, "B", 0}), 0);
    table.cursor().CancelBatchUpdate();
    EXPECT_EQ(table.cursor().GetRecordCount(), 1);
    ASSERT_EQ(table.Insert({2, "Bert", 2}), 0);
    table.cursor().BeginBatchUpdate();
    ASSERT_EQ(table.Insert({3, "Carla", 3}), 0);
    table.cursor().EndBatchUpdate();
  }
  session_.reset();
  session_ = Connect(path_);
  TableDriver again(*session_);
  EXPECT_EQ(again.cursor().GetRecordCount(), 3);
  EXPECT_EQ(again.ReadAll().size(), 3u);
}

}  // namespace
}  // namespace comptest
