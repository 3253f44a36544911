// Local sessions: which connections share one database data (by the file's
// identity and the session name), what a second connection takes from the
// file, creating files, transactions, and the end of the component layer.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_database_data_list.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {
namespace {

using zor::DatabaseDataList;

class LocalSessionTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("receipts.vt2");
  }
  std::string path_;
};

TEST_F(LocalSessionTest, SingleUserConnectionsShareOneDatabaseDataAndTakeTheFilesSettings) {
  DatabaseSettings settings;
  settings.page_size = 8192;
  settings.page_count_in_extent = 16;
  settings.max_connections = 7;
  settings.password = "geheim";
  settings.cipher = zor::craBlowfish;
  CreateDatabaseFile(path_, settings);

  auto first = Connect(path_, {.password = "geheim"});
  auto second = std::make_unique<TZORLocalSession>();
  second->DatabaseName = "Other";
  second->DatabaseFileName = path_;
  second->Password() = zor::TZORPassword("geheim", zor::craRijndael_256);
  second->PageSize = 1024;
  second->PageCountInExtent = 2;
  second->MaxSessionCount = 99;
  second->SetConnected(true);

  EXPECT_EQ(first->DatabaseData(), second->DatabaseData());
  EXPECT_EQ(DiskDatabaseCount(), 1u);
  // Each has an id of its own, so that its uncommitted pages are its own.
  EXPECT_EQ(first->SessionID, 0);
  EXPECT_EQ(second->SessionID, 1);
  EXPECT_EQ(second->PageSize, 8192);
  EXPECT_EQ(second->PageCountInExtent, 16);
  EXPECT_EQ(second->MaxSessionCount, 7);
  EXPECT_EQ(second->Password().CryptoAlgorithm, zor::craBlowfish);

  // Disconnecting one keeps the data for the other; the last frees it.
  second->SetConnected(false);
  EXPECT_FALSE(second->GetConnected());
  EXPECT_EQ(DiskDatabaseCount(), 1u);
  first->SetConnected(false);
  EXPECT_EQ(DiskDatabaseCount(), 0u);
}

TEST_F(LocalSessionTest, ASecondConnectionUnderAnotherPasswordIsRefused) {
  CreateDatabaseFile(path_, {.password = "geheim"});
  auto first = Connect(path_, {.password = "geheim"});
  EXPECT_EQ(CodeOf([&] { Connect(path_, {.password = "falsch"}); }), 20298);
  // The refused session left nothing behind; the first still works.
  EXPECT_EQ(DiskDatabaseCount(), 1u);
  std::vector<std::string> tables;
  first->GetTablesList(tables);
  EXPECT_TRUE(tables.empty());
  // The first connection's password is checked against the file itself.
  first.reset();
  EXPECT_EQ(CodeOf([&] { Connect(path_, {.password = "falsch"}); }), 30445);
  EXPECT_EQ(DiskDatabaseCount(), 0u);
}

TEST_F(LocalSessionTest, TheFilesIdentityDecidesWhatIsShared) {
  CreateDatabaseFile(path_);
  const std::string link = PathOf("link.vt2");
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  const std::string spelled = (dir_.path() / "." / "receipts.vt2").string();

  auto by_name = Connect(path_);
  auto by_link = Connect(link);
  auto by_spelling = Connect(spelled);
  EXPECT_EQ(by_name->DatabaseData(), by_link->DatabaseData());
  EXPECT_EQ(by_name->DatabaseData(), by_spelling->DatabaseData());

  // A database named "memory" in lower case is a file like any other.
  auto lower = std::make_unique<TZORLocalSession>();
  lower->DatabaseName = "memory";
  lower->DatabaseFileName = path_;
  lower->SetConnected(true);
  EXPECT_EQ(lower->DatabaseData(), by_name->DatabaseData());
  EXPECT_NE(dynamic_cast<zor::TZORDiskDatabaseData*>(lower->DatabaseData()), nullptr);
}

TEST_F(LocalSessionTest, ANewFileUnderAnOpenFilesOldNameIsAnotherDatabase) {
  CreateDatabaseFile(path_);
  auto open = Connect(path_);
  std::filesystem::rename(path_, PathOf("moved.vt2"));
  CreateDatabaseFile(path_);
  auto fresh = Connect(path_);
  EXPECT_NE(open->DatabaseData(), fresh->DatabaseData());
  // The moved file is still the one the first connection works on.
  auto moved = Connect(PathOf("moved.vt2"));
  EXPECT_EQ(open->DatabaseData(), moved->DatabaseData());
}

TEST_F(LocalSessionTest, MultiUserConnectionsShareByTheSessionName) {
  CreateDatabaseFile(path_);
  auto a = Connect(path_, {.multi_user = true, .session_name = "A"});
  auto a_again = Connect(path_, {.multi_user = true, .session_name = "a"});
  auto b = Connect(path_, {.multi_user = true, .session_name = "B"});
  EXPECT_EQ(a->DatabaseData(), a_again->DatabaseData());
  EXPECT_NE(a->DatabaseData(), b->DatabaseData());
  EXPECT_EQ(DiskDatabaseCount(), 2u);
  // Connection slots are the session ids; every connection has one.
  EXPECT_NE(a->SessionID, b->SessionID);
  EXPECT_NE(a->SessionID, a_again->SessionID);
  EXPECT_EQ(a->GetDBFileConnectionsCount(), 3);
}

TEST_F(LocalSessionTest, CreatingAFileTheProcessHasOpenIsRefused) {
  CreateDatabaseFile(path_);
  EXPECT_EQ(DiskDatabaseCount(), 0u);  // a created file is closed again
  auto open = Connect(path_);
  CreateZettelonTable(*open);
  EXPECT_EQ(CodeOf([&] { CreateDatabaseFile(path_); }), 20092);
  EXPECT_TRUE(open->TableExists("ZETTELON"));
  EXPECT_EQ(DiskDatabaseCount(), 1u);
  // The session's own file operations leave the file alone.
  open->DeleteDatabase();
  open->RenameDatabase(PathOf("other.vt2"));
  EXPECT_TRUE(std::filesystem::exists(path_));
}

TEST_F(LocalSessionTest, TransactionsOfTheSession) {
  CreateDatabaseFile(path_);
  auto session = Connect(path_);
  EXPECT_EQ(CodeOf([&] { session->Commit(true); }), 20229);
  EXPECT_EQ(CodeOf([&] { session->Rollback(); }), 20229);
  session->StartTransaction();
  session->StartTransaction();  // the session itself refuses nothing
  EXPECT_TRUE(session->InTransaction);
  session->Commit(false);
  EXPECT_FALSE(session->InTransaction);
}

// A connection that leaves in the middle of its transaction takes the
// transaction with it: the next connection, which gets its slot, commits
// nothing of it.
TEST_F(LocalSessionTest, DisconnectingInATransactionRollsItBack) {
  CreateDatabaseFile(path_);
  {
    auto session = Connect(path_);
    CreateZettelonTable(*session);
  }
  auto stays = Connect(path_, {.multi_user = true, .session_name = "A"});
  auto leaves = Connect(path_, {.multi_user = true, .session_name = "A"});
  const int32_t slot = leaves->SessionID;
  {
    TableDriver table(*leaves);
    leaves->StartTransaction();
    ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
  }
  leaves->SetConnected(false);
  EXPECT_FALSE(leaves->InTransaction);
  auto next = Connect(path_, {.multi_user = true, .session_name = "A"});
  EXPECT_EQ(next->SessionID, slot);
  next->StartTransaction();
  next->Commit(true);
  TableDriver table(*stays);
  EXPECT_TRUE(table.ReadAll().empty());
}

TEST_F(LocalSessionTest, TheEndOfTheLayerFreesEveryDatabaseWhateverIsAttached) {
  CreateDatabaseFile(path_);
  CreateDatabaseFile(PathOf("second.vt2"));
  auto a = Connect(path_);
  auto b = Connect(path_);
  auto c = Connect(PathOf("second.vt2"), {.multi_user = true, .session_name = "x"});
  TableDriver* leaked_cursor = nullptr;
  CreateZettelonTable(*a);
  auto cursor = std::make_unique<TableDriver>(*a);
  leaked_cursor = cursor.get();
  ASSERT_EQ(leaked_cursor->Insert({1, "Anna", 2.5}), 0);
  EXPECT_EQ(DiskDatabaseCount(), 2u);
  zor::FinishComponentsUnit();
  // Sessions and cursors that outlive it hold nothing any more.
  EXPECT_FALSE(a->GetConnected());
  EXPECT_FALSE(c->GetConnected());
  cursor.reset();
  a.reset();
  // The file was closed whole: it opens again with the record.
  auto again = Connect(path_);
  TableDriver table(*again);
  EXPECT_EQ(table.ReadAll(), std::vector<Row>({{1, "Anna", 2.5}}));
}

}  // namespace
}  // namespace comptest
