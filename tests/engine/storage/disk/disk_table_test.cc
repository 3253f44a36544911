// Disk database data and disk tables: files made, tables created with
// fields and indexes, records written under sessions, committed, the file
// closed and opened again and read back against a std::map model; a second
// connection; catalog changes through the engine's session; the metadata
// stream and what damaged system files end in.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_error_codes.h"
#include "engine/zor_engine_init.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/values/zor_variant.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/doubles/zor_navigation_model.h"
#include "tests/engine/storage/disk/disk_cursor_double.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using storagetest::CodeOf;

using disktest::AddField;
using disktest::AddIndex;

// ID integer, NAME string(20), with an index on NAME.
void PeopleDefs(TZORFieldDefs& fields, TZORIndexDefs& indexes) {
  AddField(fields, "ID", aftInteger);
  AddField(fields, "NAME", aftString, 20);
  AddIndex(indexes, "BY_NAME", "NAME");
}

using Model = std::map<int32_t, std::string>;  // ID -> NAME

class DiskTableTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }

  std::unique_ptr<TZORDiskDatabaseData> NewData(bool multi_user = false) {
    auto data = std::make_unique<TZORDiskDatabaseData>(time_);
    data->DatabaseName = path_;
    data->PageSize = 4096;
    data->PageCountInExtent = 8;
    data->MaxSessionCount = 8;
    data->Password = password_;
    (void)multi_user;
    return data;
  }
  void CreateFile() { NewData()->CreateDatabase(); }

  using Connection = disktest::Connection;
  std::unique_ptr<Connection> Connect(bool multi_user = false) {
    auto c = std::make_unique<Connection>();
    c->data = NewData();
    c->session = std::make_unique<TZORDiskSessionDouble>(c->data.get());
    c->session->MultiUser = multi_user;
    c->data->ConnectSession(*c->session);
    return c;
  }
  void CreateTable(Connection& c, const char* name, const TZORFieldDefs& fields, const TZORIndexDefs& indexes,
                   const TZORConstraintDefs& constraints = TZORConstraintDefs()) {
    disktest::CreateTable(c, name, fields, indexes, constraints);
  }
  // A table of PeopleDefs.
  void CreatePeopleTable(Connection& c, const char* name) {
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    PeopleDefs(fields, indexes);
    CreateTable(c, name, fields, indexes);
  }

  static bool Insert(TZORDiskCursorDouble& cursor, int32_t id, const std::string& name) {
    TZORVariant v_id, v_name;
    v_id.SetAsInteger(id);
    v_name.SetAsAnsiString(name);
    return cursor.InsertRow({&v_id, &v_name});
  }
  // The rows in the cursor's order.
  static std::vector<std::pair<int32_t, std::string>> ReadAll(TZORDiskCursorDouble& cursor) {
    std::vector<std::pair<int32_t, std::string>> rows;
    cursor.InternalFirst();
    while (cursor.GetRecordBuffer(grmNext) == grrOK) {
      TZORVariant id, name;
      cursor.ReadColumn(0, id);
      cursor.ReadColumn(1, name);
      rows.emplace_back(id.AsInteger(), name.AsAnsiString());
    }
    return rows;
  }
  // Moves the cursor onto the record with that ID (physical order).
  static bool Seek(TZORDiskCursorDouble& cursor, int32_t wanted) {
    cursor.UseIndex("");
    cursor.InternalFirst();
    while (cursor.GetRecordBuffer(grmNext) == grrOK) {
      TZORVariant id;
      cursor.ReadColumn(0, id);
      if (id.AsInteger() == wanted) return true;
    }
    return false;
  }
  static void ExpectMatches(TZORDiskCursorDouble& cursor, const Model& model) {
    cursor.UseIndex("");
    auto rows = ReadAll(cursor);
    std::sort(rows.begin(), rows.end());
    const std::vector<std::pair<int32_t, std::string>> expected(model.begin(), model.end());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<int64_t>(model.size()));
    // Index order: names ascending, the same rows.
    cursor.UseIndex("BY_NAME");
    auto by_name = ReadAll(cursor);
    ASSERT_EQ(by_name.size(), model.size());
    EXPECT_TRUE(std::is_sorted(by_name.begin(), by_name.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
    std::sort(by_name.begin(), by_name.end());
    EXPECT_EQ(by_name, rows);
  }

  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "disk.zdb").string();
  TZORPassword password_;  // of the files NewData makes and opens
};

TEST_F(DiskTableTest, NewFileHasEmptyCatalogAndTwoDirectoryEntries) {
  CreateFile();
  auto c = Connect();
  ASSERT_TRUE(c->data->IsOpen());
  std::vector<zet::AnsiString> tables;
  c->data->GetTablesList(tables);
  EXPECT_TRUE(tables.empty());
  const auto& entries = c->data->SystemDirectory()->FileList();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_GE(c->data->SystemDirectory()->GetFileFirstPageNo(dbftTablesList), 0);
  EXPECT_GE(c->data->SystemDirectory()->GetFileFirstPageNo(dbftActiveSessionsList), 0);
  EXPECT_EQ(c->session->SessionID, 0);
}

TEST_F(DiskTableTest, RandomWritesSurviveCloseAndReopen) {
  CreateFile();
  Model model;
  std::mt19937 random(7);
  {
    auto c = Connect();
    CreatePeopleTable(*c, "PEOPLE");
    TZORDiskCursorDouble cursor(c->data.get(), "PEOPLE", c->session.get());
    int32_t next_id = 1;
    for (int step = 0; step < 400; ++step) {
      const int op = static_cast<int>(random() % 10);
      if (op < 6 || model.empty()) {
        const std::string name = "N" + std::to_string(random() % 1000);
        ASSERT_TRUE(Insert(cursor, next_id, name));
        model[next_id++] = name;
      } else {
        auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
        ASSERT_TRUE(Seek(cursor, it->first));
        if (op < 8) {
          const std::string name = "U" + std::to_string(random() % 1000);
          TZORVariant v_id, v_name;
          v_id.SetAsInteger(it->first);
          v_name.SetAsAnsiString(name);
          ASSERT_TRUE(cursor.UpdateCurrentRow({&v_id, &v_name}));
          it->second = name;
        } else {
          ASSERT_TRUE(cursor.DeleteCurrentRow());
          model.erase(it);
        }
      }
    }
    ExpectMatches(cursor, model);
  }
  // A fresh database data: everything comes from the file.
  auto c = Connect();
  TZORDiskCursorDouble cursor(c->data.get(), "PEOPLE", c->session.get());
  ExpectMatches(cursor, model);
  EXPECT_EQ(cursor.Table().RecordManager()->RecordCount, static_cast<int64_t>(model.size()));
}

TEST_F(DiskTableTest, DeletingTheLastRecordLeavesAnEmptyTable) {
  CreateFile();
  {
    auto c = Connect();
    CreatePeopleTable(*c, "T");
    TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
    ASSERT_TRUE(Insert(cursor, 1, "only"));
    ASSERT_TRUE(Seek(cursor, 1));
    ASSERT_TRUE(cursor.DeleteCurrentRow());
    cursor.InternalFirst();
    EXPECT_EQ(cursor.GetRecordBuffer(grmNext), grrEOF);
  }
  auto c = Connect();
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  EXPECT_EQ(cursor.Table().RecordManager()->RecordCount, 0);
  cursor.InternalFirst();
  EXPECT_EQ(cursor.GetRecordBuffer(grmNext), grrEOF);
}

TEST_F(DiskTableTest, RollbackRestoresCountAndRecords) {
  CreateFile();
  auto c = Connect();
  CreatePeopleTable(*c, "T");
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  ASSERT_TRUE(Insert(cursor, 1, "kept"));
  c->session->StartTransaction();
  ASSERT_TRUE(Insert(cursor, 2, "dropped"));
  ASSERT_TRUE(Insert(cursor, 3, "dropped too"));
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  c->session->Rollback();
  ExpectMatches(cursor, Model{{1, "kept"}});
  c->session->StartTransaction();
  ASSERT_TRUE(Insert(cursor, 4, "committed"));
  c->session->Commit(true);
  ExpectMatches(cursor, Model{{1, "kept"}, {4, "committed"}});
}

TEST_F(DiskTableTest, SecondSessionOfTheProcessSharesTheFile) {
  CreateFile();
  auto c = Connect();
  CreatePeopleTable(*c, "T");
  TZORDiskSessionDouble second(c->data.get());
  c->data->ConnectSession(second);
  EXPECT_EQ(second.SessionID, 1);  // its uncommitted pages are its own
  {
    TZORDiskCursorDouble writer(c->data.get(), "T", c->session.get());
    TZORDiskCursorDouble reader(c->data.get(), "T", &second);
    ASSERT_TRUE(Insert(writer, 1, "one"));
    ExpectMatches(reader, Model{{1, "one"}});
    EXPECT_FALSE(reader.IsRecordLocked());
    EXPECT_TRUE(reader.LockTable(ltX, 1, 1, false));

    // While the first session's transaction holds the table, the second
    // reads it as committed, gets only the locks a transaction's write lock
    // leaves to others, and its changes are refused.
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(commit ? "commit" : "rollback");
      c->session->StartTransaction();
      ASSERT_TRUE(Insert(writer, 2, "two"));
      ExpectMatches(reader, Model{{1, "one"}});
      EXPECT_EQ(writer.GetRecordCount(), 2);
      for (const TZORLockType refused : {ltSIRW, ltXIRW, ltRW, ltX}) EXPECT_FALSE(reader.LockTable(refused, 1, 1, true));
      for (const TZORLockType granted : {ltIS, ltS}) EXPECT_TRUE(reader.LockTable(granted, 1, 1, true));
      EXPECT_EQ(CodeOf([&] { Insert(reader, 3, "three"); }), 43204);
      ASSERT_TRUE(Insert(writer, 4, "four"));
      if (commit)
        c->session->Commit(true);
      else
        c->session->Rollback();
      const Model expected = commit ? Model{{1, "one"}, {2, "two"}, {4, "four"}} : Model{{1, "one"}};
      ExpectMatches(reader, expected);
      ExpectMatches(writer, expected);
      EXPECT_TRUE(reader.LockTable(ltX, 1, 1, false));
    }
  }
  c->data->DisconnectSession(second);
  EXPECT_TRUE(c->data->IsOpen());
}

TEST_F(DiskTableTest, SecondConnectionSeesCommittedChanges) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  auto b = Connect(true);
  EXPECT_NE(a->session->SessionID, b->session->SessionID);
  TZORDiskCursorDouble writer(a->data.get(), "T", a->session.get());
  TZORDiskCursorDouble reader(b->data.get(), "T", b->session.get());
  ExpectMatches(reader, Model{});
  ASSERT_TRUE(Insert(writer, 1, "one"));
  ASSERT_TRUE(Insert(writer, 2, "two"));
  ExpectMatches(reader, Model{{1, "one"}, {2, "two"}});
  ASSERT_TRUE(Seek(writer, 1));
  ASSERT_TRUE(writer.DeleteCurrentRow());
  ExpectMatches(reader, Model{{2, "two"}});
  // And the other way round, after both have written.
  ASSERT_TRUE(Insert(reader, 3, "three"));
  ExpectMatches(writer, Model{{2, "two"}, {3, "three"}});
  // A table the second connection has not seen yet is in its catalog.
  CreatePeopleTable(*a, "LATER");
  EXPECT_TRUE(b->data->TableExists("LATER"));
  // Catalog changes of both connections all stay: none writes back a stale
  // list over the other's.
  CreatePeopleTable(*b, "FROM_B");
  CreatePeopleTable(*a, "FROM_A");
  for (auto* c : {a.get(), b.get()}) {
    std::vector<zet::AnsiString> tables;
    c->data->GetTablesList(tables);
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<zet::AnsiString>{"FROM_A", "FROM_B", "LATER", "T"}));
  }
  TZORDiskCursorDouble later(b->data.get(), "FROM_A", b->session.get());
  ExpectMatches(later, Model{});
}

TEST_F(DiskTableTest, ExclusiveOpensAreRefusedWhileOthersHaveTheTable) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  auto b = Connect(true);
  {
    TZORDiskCursorDouble shared(a->data.get(), "T", a->session.get());
    EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble x(a->data.get(), "T", a->session.get(), true, true); }), 20242);
    EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble x(b->data.get(), "T", b->session.get(), true, true); }), 20208);
  }
  {
    TZORDiskCursorDouble exclusive(a->data.get(), "T", a->session.get(), true, true);
    EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble x(b->data.get(), "T", b->session.get()); }), 20209);
  }
  // Both released: the other connection opens it exclusively.
  TZORDiskCursorDouble exclusive(b->data.get(), "T", b->session.get(), true, true);
  EXPECT_TRUE(Insert(exclusive, 1, "one"));
}

// The catalog lock guards reading a table's catalog entry and definitions,
// which only the first cursor of a table does: while another connection
// holds the catalog, a table this connection has open opens more cursors,
// and one it has not opened waits and is refused.
TEST_F(DiskTableTest, OnlyTheFirstOpenOfATableNeedsTheCatalogLock) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  CreatePeopleTable(*a, "U");
  auto b = Connect(true);
  TZORDiskCursorDouble first(a->data.get(), "T", a->session.get());
  b->data->LockTables();
  {
    TZORDiskCursorDouble second(a->data.get(), "T", a->session.get());
    EXPECT_TRUE(Insert(second, 1, "one"));
  }
  EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble x(a->data.get(), "U", a->session.get()); }), 20210);
  b->data->UnlockTables();
  TZORDiskCursorDouble now(a->data.get(), "U", a->session.get());
  ExpectMatches(first, Model{{1, "one"}});
}

TEST_F(DiskTableTest, LastSessionLeavingInATransactionRollsItBack) {
  CreateFile();
  {
    auto c = Connect();
    CreatePeopleTable(*c, "T");
    {
      TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
      ASSERT_TRUE(Insert(cursor, 1, "kept"));
      c->session->StartTransaction();
      ASSERT_TRUE(Insert(cursor, 2, "never committed"));
    }
  }
  auto c = Connect();
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  ExpectMatches(cursor, Model{{1, "kept"}});
}

// A multi-user read that rebuilds a temporary index inside a transaction
// must not commit the transaction's other changes with it.
TEST_F(DiskTableTest, ReadsInATransactionCommitNothing) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  CreatePeopleTable(*a, "U");
  auto b = Connect(true);
  TZORDiskCursorDouble t(a->data.get(), "T", a->session.get());
  TZORDiskCursorDouble u(a->data.get(), "U", a->session.get());
  TZORDiskCursorDouble other(b->data.get(), "T", b->session.get());
  ASSERT_TRUE(Insert(t, 1, "one"));
  bool created = false;
  t.UseIndex(t.FindOrCreateIndex({"ID"}, {"DESC"}, {"CASE"}, created));
  ASSERT_TRUE(created);
  a->session->StartTransaction();
  ASSERT_TRUE(Insert(u, 1, "dropped"));
  // Another connection changes T: the temporary index is rebuilt by the read.
  ASSERT_TRUE(Insert(other, 2, "two"));
  {
    TZORDiskCursorDouble probe(a->data.get(), "T", a->session.get());
    ExpectMatches(probe, Model{{1, "one"}, {2, "two"}});
  }
  EXPECT_EQ(ReadAll(t), (std::vector<std::pair<int32_t, std::string>>{{2, "two"}, {1, "one"}}));
  a->session->Rollback();
  ExpectMatches(u, Model{});
  TZORDiskCursorDouble u_seen_by_b(b->data.get(), "U", b->session.get());
  ExpectMatches(u_seen_by_b, Model{});
}

// Temporary indexes take their pages from the table's temporary page
// manager: building one adds no page to the database file, and past the
// memory limit its pages go to a temporary file, enciphered when the
// database is.
TEST_F(DiskTableTest, TemporaryIndexesKeepTheirPagesOutOfTheFile) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    std::filesystem::remove(path_);
    zettest::TempDir spill_dir;
    zettest::ScopedTmpDir tmp(spill_dir.path().string());
    password_ = encrypted ? TZORPassword("geheim", craRijndael_256) : TZORPassword();
    CreateFile();
    auto c = Connect();
    CreatePeopleTable(*c, "T");
    {
      storagetest::ScopedFreeMemory limit(4096 * 10 * 2);  // two memory pages
      TZORDiskCursorDouble t(c->data.get(), "T", c->session.get());
      c->session->StartTransaction();
      for (int32_t i = 0; i < 400; ++i) ASSERT_TRUE(Insert(t, i, "zettelname" + std::to_string(i)));
      c->session->Commit(true);
      const int32_t file_pages = t.Table().DiskPageManager().GetPageCount();
      bool created = false;
      t.UseIndex(t.FindOrCreateIndex({"NAME"}, {"DESC"}, {"CASE"}, created));
      ASSERT_TRUE(created);
      EXPECT_EQ(t.Table().DiskPageManager().GetPageCount(), file_pages);
      EXPECT_GT(t.Table().TemporaryPageManager()->PageCount(), 2);
      ASSERT_TRUE(t.Table().TemporaryPageManager()->HasPageFile());
      const std::vector<std::string> spill = storagetest::SpillFiles(spill_dir.path());
      ASSERT_EQ(spill.size(), 1u);
      EXPECT_EQ(spill[0].find("zettelname") == std::string::npos, encrypted);
      const auto rows = ReadAll(t);
      ASSERT_EQ(rows.size(), 400u);
      EXPECT_EQ(rows.front().second, "zettelname99");
      EXPECT_EQ(rows.back().second, "zettelname0");
    }
  }
}

TEST_F(DiskTableTest, SingleAndMultiUserSessionsDoNotMix) {
  CreateFile();
  auto c = Connect(false);
  TZORDiskSessionDouble multi(c->data.get());
  multi.MultiUser = true;
  EXPECT_EQ(CodeOf([&] { c->data->ConnectSession(multi); }), 20235);
}

TEST_F(DiskTableTest, CatalogCreateRenameDeleteThroughTheEngineSession) {
  CreateFile();
  {
    auto c = Connect();
    CreatePeopleTable(*c, "A");
    CreatePeopleTable(*c, "B");
    {
      TZORDiskCursorDouble cursor(c->data.get(), "A", c->session.get());
      ASSERT_TRUE(Insert(cursor, 1, "a"));
    }
    {
      TZORDiskCursorDouble renamer(c->data.get(), "A", c->session.get(), false);
      renamer.RenameTable("C");
    }
    c->data->FreeTableData(c->data->FindTableData(TZORDiskCursorDouble(c->data.get(), "A", c->session.get(), false)));
    {
      TZORDiskCursorDouble deleter(c->data.get(), "B", c->session.get(), false);
      deleter.DeleteTable();
    }
  }
  auto c = Connect();
  std::vector<zet::AnsiString> tables;
  c->data->GetTablesList(tables);
  EXPECT_EQ(tables, std::vector<zet::AnsiString>{"C"});
  TZORDiskCursorDouble cursor(c->data.get(), "C", c->session.get());
  ExpectMatches(cursor, Model{{1, "a"}});
  EXPECT_NE(CodeOf([&] { TZORDiskCursorDouble gone(c->data.get(), "B", c->session.get()); }), 0);
}

TEST_F(DiskTableTest, DeletedTablesGiveTheirPagesBack) {
  CreateFile();
  auto c = Connect();
  CreatePeopleTable(*c, "WARMUP");
  { TZORDiskCursorDouble d(c->data.get(), "WARMUP", c->session.get(), false); d.DeleteTable(); }
  const int32_t pages = c->data->DiskPageManager()->GetPageCount();
  for (int round = 0; round < 3; ++round) {
    CreatePeopleTable(*c, "T");
    {
      TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(Insert(cursor, i, "x" + std::to_string(i)));
    }
    TZORDiskCursorDouble deleter(c->data.get(), "T", c->session.get(), false);
    deleter.DeleteTable();
  }
  EXPECT_LE(c->data->DiskPageManager()->GetPageCount(), pages + 8);
}

TEST_F(DiskTableTest, FailedCreationsLeaveNoCatalogEntry) {
  CreateFile();
  auto c = Connect();
  const int32_t pages = c->data->DiskPageManager()->GetPageCount();
  TZORFieldDefs none;
  TZORIndexDefs indexes;
  EXPECT_EQ(CodeOf([&] { CreateTable(*c, "EMPTY", none, indexes); }), 20128);
  // A BLOB column bzip2 could never compress is refused before anything of
  // the table is made, not at its first value.
  TZORFieldDefs scans;
  AddField(scans, "ID", aftInteger);
  AddField(scans, "SCAN", aftBlob);
  scans.GetDef(1)->BLOBCompressionAlgorithm = acaBZIP;
  scans.GetDef(1)->BLOBCompressionMode = 0;
  EXPECT_EQ(CodeOf([&] { CreateTable(*c, "SCANS", scans, indexes); }), 20257);
  TZORFieldDefs huge;
  AddField(huge, "BIG", aftBytes, 8000);
  {
    TZORDiskCursorDouble creator(c->data.get(), "HUGE", c->session.get(), false);
    EXPECT_EQ(CodeOf([&] { creator.CreateTable(huge, indexes, TZORConstraintDefs()); }), 20174);
  }
  EXPECT_EQ(c->data->DiskPageManager()->GetPageCount(), pages);
  // A second table of a taken name gives back everything it made too.
  TZORFieldDefs fields;
  TZORIndexDefs people_indexes;
  PeopleDefs(fields, people_indexes);
  CreateTable(*c, "DUP", fields, people_indexes);
  const int32_t pages_with_dup = c->data->DiskPageManager()->GetPageCount();
  {
    TZORDiskCursorDouble creator(c->data.get(), "dup", c->session.get(), false);
    EXPECT_EQ(CodeOf([&] { creator.CreateTable(fields, people_indexes, TZORConstraintDefs()); }), 30395);
  }
  c->data->FreeTableData(c->data->TableDataList().back().get());
  EXPECT_EQ(c->data->DiskPageManager()->GetPageCount(), pages_with_dup);
  { TZORDiskCursorDouble d(c->data.get(), "DUP", c->session.get(), false); d.DeleteTable(); }
  std::vector<zet::AnsiString> tables;
  c->data->GetTablesList(tables);
  EXPECT_TRUE(tables.empty());
  // The files made for the failed tables were given back with the cancelled
  // pages.
  EXPECT_LE(c->data->DiskPageManager()->GetPageCount(), pages_with_dup);
  c.reset();
  auto again = Connect();
  tables.clear();
  again->data->GetTablesList(tables);
  EXPECT_TRUE(tables.empty());
}

TEST_F(DiskTableTest, EmptyTableResetsAutoIncrementAndRecords) {
  CreateFile();
  TZORFieldDefs fields;
  TZORIndexDefs indexes;
  PeopleDefs(fields, indexes);
  fields.GetDef(0)->SetFieldDefDataType(aftAutoInc, 0);
  auto c = Connect();
  CreateTable(*c, "T", fields, indexes);
  auto insert_name = [&](TZORDiskCursorDouble& cursor, const char* name) {
    TZORVariant v_name;
    v_name.SetAsAnsiString(name);
    return cursor.InsertRow({nullptr, &v_name});
  };
  {
    TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
    ASSERT_TRUE(insert_name(cursor, "a"));
    ASSERT_TRUE(insert_name(cursor, "b"));
    EXPECT_EQ(ReadAll(cursor).back().first, 2);
  }
  { TZORDiskCursorDouble emptier(c->data.get(), "T", c->session.get(), false); emptier.EmptyTable(); }
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  EXPECT_EQ(cursor.Table().RecordManager()->TableState, 0);
  ASSERT_TRUE(insert_name(cursor, "c"));
  EXPECT_EQ(ReadAll(cursor), (std::vector<std::pair<int32_t, std::string>>{{1, "c"}}));
}

TEST_F(DiskTableTest, MetadataRoundTripKeepsDefinitionsAndRoots) {
  CreateFile();
  TZORFieldDefs fields;
  TZORIndexDefs indexes;
  AddField(fields, "ID", aftInteger);
  AddField(fields, "NAME", aftString, 30);
  AddField(fields, "AMOUNT", aftDouble);
  AddIndex(indexes, "BY_NAME", "NAME");
  AddIndex(indexes, "BY_AMOUNT_DESC", "AMOUNT", true);
  auto c = Connect();
  CreateTable(*c, "T", fields, indexes);
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  TZORDiskTableData& table = cursor.Table();
  ASSERT_EQ(table.FieldManager()->FieldDefs.Count(), 3);
  EXPECT_EQ(table.FieldManager()->FieldDefs.GetDef(2)->Name, "AMOUNT");
  EXPECT_EQ(table.FieldManager()->FieldDefs.GetDef(1)->FieldSize(), 30);
  ASSERT_EQ(table.IndexManager()->IndexDefs.Count(), 2);
  const TZORIndexDef* desc = table.IndexManager()->IndexDefs.GetIndexDefByName("BY_AMOUNT_DESC");
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(desc->GetIndexColumn(0).Descending);
  EXPECT_GE(desc->RootPageNo, 0);
  EXPECT_GE(table.DiskRecordManager()->RecordPageIndex().RootPageNo(), 0);
  // No BLOB column: no BLOB-page index.
  EXPECT_EQ(table.BlobManager()->BlobPageIndex().RootPageNo(), -1);

  // With a BLOB column the index exists, and its root survives a reopen.
  TZORFieldDefs with_blob;
  AddField(with_blob, "ID", aftInteger);
  AddField(with_blob, "DATA", aftBlob);
  CreateTable(*c, "B", with_blob, TZORIndexDefs());
  int32_t root = -1;
  {
    TZORDiskCursorDouble b(c->data.get(), "B", c->session.get());
    root = b.Table().BlobManager()->BlobPageIndex().RootPageNo();
    EXPECT_GE(root, 0);
    TZORVariant id;
    id.SetAsInteger(5);
    ASSERT_TRUE(b.InsertRow({&id, nullptr}));
  }
  TZORDiskCursorDouble b(c->data.get(), "B", c->session.get());
  EXPECT_EQ(b.Table().BlobManager()->BlobPageIndex().RootPageNo(), root);
  b.InternalFirst();
  ASSERT_EQ(b.GetRecordBuffer(grmNext), grrOK);
  TZORVariant id;
  b.ReadColumn(0, id);
  EXPECT_EQ(id.AsInteger(), 5);
}

// Overwrites `count` bytes of page `page_no`'s data part of the file.
void Scribble(const std::string& path, int32_t page_no, int32_t offset, int32_t count, uint8_t value) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(380 + int64_t{page_no} * 4096 + offset);
  std::vector<char> bytes(static_cast<size_t>(count), static_cast<char>(value));
  file.write(bytes.data(), count);
}

TEST_F(DiskTableTest, DamagedTableFilesEndInTheEnginesError) {
  struct Case {
    const char* what;
    bool metadata;
    int32_t offset;
    uint8_t value;
    int code;
  };
  const Case cases[] = {
      {"metadata data", true, 60, 0x5A, 20189},
      {"metadata head", true, 40, 0xFF, 20237},
      {"most-updated data", false, 50, 0x7F, zor::err::kFieldManagerLoadMostUpdatedInvalid.Code},
      {"most-updated head", false, 40, 0xFF, 20237},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(path_);
    CreateFile();
    int32_t page = -1;
    {
      auto c = Connect();
      CreatePeopleTable(*c, "T");
      const auto& item = c->data->TableListFile()->TableList().front();
      page = k.metadata ? item.MetaDataFilePageNo : item.MostUpdatedFilePageNo;
    }
    Scribble(path_, page, k.offset, 16, k.value);
    auto c = Connect();
    const int code = CodeOf([&] { TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get()); });
    EXPECT_EQ(code, k.code);
  }
}

// Stored sizes that the internal files accept but the table never writes:
// refused before anything is allocated for them.
TEST_F(DiskTableTest, ImplausibleStoredSizesAreRefused) {
  TZORFieldDefs fields;
  TZORIndexDefs indexes;
  PeopleDefs(fields, indexes);
  for (bool metadata : {true, false}) {
    SCOPED_TRACE(metadata ? "metadata" : "most-updated");
    std::filesystem::remove(path_);
    CreateFile();
    int32_t page = -1;
    {
      auto c = Connect();
      CreateTable(*c, "T", fields, indexes);
      const auto& item = c->data->TableListFile()->TableList().front();
      page = metadata ? item.MetaDataFilePageNo : item.MostUpdatedFilePageNo;
    }
    // Head: size byte, stored size, decompressed size, algorithm.
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    const int64_t head = 380 + int64_t{page} * 4096 + 40;
    const uint8_t stored_2000[4] = {0xD0, 0x07, 0, 0};
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    if (metadata) {
      file.seekp(head + 5);
      file.write(reinterpret_cast<const char*>(huge), 4);  // a ZLIB stream "of 2 GiB"
    } else {
      file.seekp(head + 1);
      file.write(reinterpret_cast<const char*>(stored_2000), 4);
      file.write(reinterpret_cast<const char*>(stored_2000), 4);
    }
    file.close();
    auto c = Connect();
    EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get()); }), 20164);
  }
}

// The record-page index is walked at a table's first open only while its
// counters are not the ones this process last found it sound at: rows
// another connection appended are seen, and a stored count that went wrong
// on disk after a sound open is still caught at the next one.
TEST_F(DiskTableTest, RecordCountIsCheckedAgainWhenTheCountersChanged) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  auto b = Connect(true);
  int32_t page = -1;
  int64_t count_at = 0;  // the stored record count's place in the file
  {
    TZORDiskCursorDouble writer(a->data.get(), "T", a->session.get());
    ASSERT_TRUE(Insert(writer, 1, "one"));
    ASSERT_TRUE(Insert(writer, 2, "two"));
    page = writer.Table().MostUpdatedFile()->StartPageNo();
    // The most-updated stream: the field manager's part, the table state,
    // then the count.
    count_at = 380 + int64_t{page} * 4096 + kDiskPageHeaderSize + kInternalFileHeadSize +
               writer.Table().FieldManager()->MostUpdatedSize() + 4;
  }
  {
    TZORDiskCursorDouble again(a->data.get(), "T", a->session.get());
    ExpectMatches(again, Model{{1, "one"}, {2, "two"}});
  }
  {
    TZORDiskCursorDouble other(b->data.get(), "T", b->session.get());
    ASSERT_TRUE(Insert(other, 3, "three"));
  }
  {
    TZORDiskCursorDouble reader(a->data.get(), "T", a->session.get());
    ExpectMatches(reader, Model{{1, "one"}, {2, "two"}, {3, "three"}});
  }
  // One more record in the stored count than the index holds, with the
  // page's state moved on as a commit moves it (so that cached copies are
  // read again).
  {
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    auto bump = [&](int64_t at) {
      uint8_t bytes[4];
      file.seekg(at);
      file.read(reinterpret_cast<char*>(bytes), 4);
      WriteInt32(bytes, ReadInt32(bytes) + 1);
      file.seekp(at);
      file.write(reinterpret_cast<const char*>(bytes), 4);
    };
    bump(count_at);
    bump(380 + int64_t{page} * 4096 + page_header::kState);
    ASSERT_TRUE(file.good());
  }
  EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble cursor(a->data.get(), "T", a->session.get()); }),
            err::kDiskTableDataRecordCountMismatch.Code);
  // A connection of its own finds the same.
  auto c = Connect(true);
  EXPECT_EQ(CodeOf([&] { TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get()); }),
            err::kDiskTableDataRecordCountMismatch.Code);
}

// A table's definitions are read at every first open, also when another
// connection changed them after this one last had the table open.
TEST_F(DiskTableTest, DefinitionsAnotherConnectionChangedAreReadAgain) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  auto b = Connect(true);
  {
    TZORDiskCursorDouble cursor(a->data.get(), "T", a->session.get());
    ASSERT_TRUE(Insert(cursor, 2, "two"));
    ASSERT_TRUE(Insert(cursor, 1, "one"));
    EXPECT_EQ(cursor.Table().IndexManager()->IndexDefs.Count(), 1);
  }
  {
    TZORDiskCursorDouble other(b->data.get(), "T", b->session.get(), true, true);
    TZORIndexDefs added;
    AddIndex(added, "BY_ID", "ID");
    other.Table().AddIndex(*added.GetDef(0), &other);
  }
  {
    TZORDiskCursorDouble cursor(a->data.get(), "T", a->session.get());
    ASSERT_EQ(cursor.Table().IndexManager()->IndexDefs.Count(), 2);
    cursor.UseIndex("BY_ID");
    EXPECT_EQ(ReadAll(cursor), (std::vector<std::pair<int32_t, std::string>>{{1, "one"}, {2, "two"}}));
  }
  // A change that leaves the definitions just as long.
  {
    TZORDiskCursorDouble other(b->data.get(), "T", b->session.get(), true, true);
    other.Table().RenameField("NAME", "NOME");
  }
  TZORDiskCursorDouble cursor(a->data.get(), "T", a->session.get());
  EXPECT_EQ(cursor.Table().FieldManager()->FieldDefs.GetDef(1)->Name, "NOME");
}

// --- Rules of writes, deletion, BLOB caches and locks ------------------------------------

// A write in a restricted view shows the record in the cursor's record
// bitmap when it passes the view and hides it when it does not; the bitmap
// stays in use.
TEST_F(DiskTableTest, WritesShowOrHideTheirRecordInTheView) {
  CreateFile();
  auto c = Connect();
  CreatePeopleTable(*c, "T");
  TZORDiskCursorDouble t(c->data.get(), "T", c->session.get());
  for (int32_t id : {2, 4, 5}) ASSERT_TRUE(Insert(t, id, "n" + std::to_string(id)));
  // The view: even IDs.
  t.FilterRecord = [&t](uint8_t* record, void*) {
    TZORVariant id;
    uint8_t* saved = t.CurrentRecordBuffer;
    t.CurrentRecordBuffer = record;
    t.ReadColumn(0, id);
    t.CurrentRecordBuffer = saved;
    return id.AsInteger() % 2 == 0;
  };
  EXPECT_EQ(t.GetRecordCount(), 2);
  ASSERT_TRUE(t.RecordBitmap->Active());
  struct Case {
    int32_t id;
    bool shown;
  };
  for (const Case& k : {Case{6, true}, Case{7, false}}) {
    ASSERT_TRUE(Insert(t, k.id, "x"));
    ASSERT_TRUE(t.RecordBitmap->Active()) << k.id;
    EXPECT_EQ(t.RecordBitmap->IsRecordVisible(t.CurrentRecordID), k.shown) << k.id;
  }
  // An update that leaves the view hides its record.
  ASSERT_TRUE(Seek(t, 6));
  EXPECT_EQ(t.GetRecordCount(), 3);
  TZORVariant id, name;
  id.SetAsInteger(9);
  name.SetAsAnsiString("x");
  ASSERT_TRUE(t.UpdateCurrentRow({&id, &name}));
  ASSERT_TRUE(t.RecordBitmap->Active());
  EXPECT_FALSE(t.RecordBitmap->IsRecordVisible(t.CurrentRecordID));
  EXPECT_EQ(t.GetRecordCount(), 2);
}

// A table whose pages cannot all be freed still leaves the catalog, and
// the failure is raised once that is committed.
TEST_F(DiskTableTest, DeletingATableTellsOfAFailureAfterItsEntryIsGone) {
  CreateFile();
  int32_t index_root = -1;
  {
    auto c = Connect();
    CreatePeopleTable(*c, "T");
    CreatePeopleTable(*c, "U");
    TZORDiskCursorDouble t(c->data.get(), "T", c->session.get());
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(Insert(t, i, "name"));
    index_root = t.Table().IndexManager()->IndexDefs.GetDef(0)->RootPageNo;
  }
  Scribble(path_, index_root, 40, 16, 0x5A);  // the index's root page is damaged
  auto c = Connect();
  {
    TZORDiskCursorDouble deleter(c->data.get(), "T", c->session.get(), false);
    EXPECT_EQ(CodeOf([&] { deleter.DeleteTable(); }), 20028);
  }
  EXPECT_FALSE(c->data->TableExists("T"));
  EXPECT_TRUE(c->data->TableExists("U"));
  TZORDiskCursorDouble u(c->data.get(), "U", c->session.get());
  EXPECT_TRUE(Insert(u, 1, "still works"));
}

// BLOB caches: a delete releases the ones its buffer holds; an edit
// written but not stored survives a release without force and goes with a
// forced one; a cache left behind is told when the table closes; a column
// that names no stored value has no image to give.
TEST_F(DiskTableTest, BlobCachesAreReleasedAndTheOnesLeftAreTold) {
  CreateFile();
  auto c = Connect();
  {
    TZORFieldDefs fields;
    AddField(fields, "ID", aftInteger);
    AddField(fields, "DATA", aftBlob);
    CreateTable(*c, "B", fields, TZORIndexDefs());
  }
  const auto write = [](TZORDiskCursorDouble& b, const std::string& value) {
    TZORStream* s = b.OpenBlobStream(1, bomWrite, false);
    ASSERT_EQ(s->Write(value.data(), int32_t(value.size())), int32_t(value.size()));
    b.InternalCloseBLOB(1);
  };
  const auto read = [](TZORDiskCursorDouble& b) {
    TZORStream* s = b.OpenBlobStream(1, bomRead, false);
    std::string value(size_t(s->GetSize()), '\0');
    s->Read(value.data(), int32_t(value.size()));
    b.InternalCloseBLOB(1);
    return value;
  };
  {
    TZORDiskCursorDouble b(c->data.get(), "B", c->session.get());
    TZORDiskBlobManager& blobs = *b.Table().BlobManager();
    for (int32_t i = 1; i <= 2; ++i) {
      b.InternalInitRecord(b.CurrentRecordBuffer, true);
      TZORVariant id;
      id.SetAsInteger(i);
      b.SetFieldValue(id, 0, true);
      write(b, "value " + std::to_string(i));
      std::memcpy(b.EditBuffer(), b.CurrentRecordBuffer, size_t(b.RecordBufferSize()));
      b.InternalPost(true);
      ASSERT_EQ(b.ErrorCode, zor::TZORCursorError::Ok);
    }
    EXPECT_EQ(blobs.CacheCount(), 0u) << "posting stores and releases";

    // An edit in the buffer: kept by a release without force, dropped by a
    // forced one; the stored value stays.
    ASSERT_TRUE(Seek(b, 1));
    write(b, "edited");
    EXPECT_EQ(blobs.CacheCount(), 1u);
    b.Table().ClearBLOBFieldInRecordBuffer(b.CurrentRecordBuffer, 1);
    b.Table().ClearBlobsCacheInRecordBuffer(b.CurrentRecordBuffer);
    EXPECT_EQ(blobs.CacheCount(), 1u);
    EXPECT_EQ(read(b), "edited");
    b.Table().ClearModifiedBLOBFieldsInRecordBuffer(b.CurrentRecordBuffer);
    EXPECT_EQ(blobs.CacheCount(), 0u);
    EXPECT_EQ(read(b), "value 1");

    // A record deleted while its buffer holds the value read for a stream.
    ASSERT_TRUE(Seek(b, 2));
    b.OpenBlobStream(1, bomRead, false);
    EXPECT_EQ(blobs.CacheCount(), 1u);
    EXPECT_TRUE(b.DeleteCurrentRow());
    EXPECT_EQ(blobs.CacheCount(), 0u);

    // A column that is not NULL but names nothing stored.
    ASSERT_TRUE(Seek(b, 1));
    std::memset(b.CurrentRecordBuffer + b.FieldDefs.GetDef(1)->MemoryOffset(), 0, 10);
    EXPECT_EQ(CodeOf([&] { b.OpenBlobStream(1, bomRead, false); }), 20161);

    // A cache whose buffer moved on is left over when the table closes.
    ASSERT_TRUE(Seek(b, 1));
    b.OpenBlobStream(1, bomRead, false);
    b.InternalFirst();
    ASSERT_EQ(b.GetRecordBuffer(grmNext), grrOK);
    EXPECT_EQ(CodeOf([&] { b.CloseTable(); }), 20150);
  }
  TZORDiskCursorDouble again(c->data.get(), "B", c->session.get());
  ASSERT_TRUE(Seek(again, 1));
  EXPECT_EQ(read(again), "value 1");
}

// The last session leaving while a table lock is listed: the file closes
// all the same and 20201 tells of the lock.
TEST_F(DiskTableTest, ALockLeftAtTheLastDisconnectIsTold) {
  CreateFile();
  {
    auto c = Connect(true);
    CreatePeopleTable(*c, "T");
  }
  auto c = Connect(true);
  auto cursor = std::make_unique<TZORDiskCursorDouble>(c->data.get(), "T", c->session.get());
  EXPECT_EQ(CodeOf([&] { c->data->DisconnectSession(*c->session); }), 20201);
  EXPECT_FALSE(c->data->IsOpen());
  cursor.reset();
  c->session.reset();
  auto again = Connect(true);
  TZORDiskCursorDouble t(again->data.get(), "T", again->session.get());
  EXPECT_TRUE(Insert(t, 1, "opens again"));
}

// A multi-user commit takes a write lock beside each transaction lock;
// when another connection's read lock refuses it, the commit raises 20233
// and changes nothing until it can.
TEST_F(DiskTableTest, ACommitWhoseWriteLocksFailRaises) {
  CreateFile();
  auto a = Connect(true);
  CreatePeopleTable(*a, "T");
  auto b = Connect(true);
  TZORDiskCursorDouble ta(a->data.get(), "T", a->session.get());
  TZORDiskCursorDouble tb(b->data.get(), "T", b->session.get());
  a->session->StartTransaction();
  ASSERT_TRUE(Insert(ta, 1, "pending"));
  ASSERT_TRUE(tb.LockTable(ltS, 1, 0, true));
  EXPECT_EQ(CodeOf([&] { a->session->Commit(false); }), 20233);
  ASSERT_TRUE(tb.UnlockTable(ltS, false));
  a->session->Commit(false);
  ExpectMatches(tb, Model{{1, "pending"}});
}

// A second connection to a file a single-user connection has open (as
// another process has it) can only read.
TEST_F(DiskTableTest, ASecondSingleUserOpenIsReadOnly) {
  CreateFile();
  auto first = Connect();
  CreatePeopleTable(*first, "T");
  {
    TZORDiskCursorDouble t(first->data.get(), "T", first->session.get());
    ASSERT_TRUE(Insert(t, 1, "one"));
  }
  EXPECT_FALSE(first->data->ReadOnly);
  auto second = Connect();
  EXPECT_TRUE(second->data->ReadOnly);
  TZORDiskCursorDouble t(second->data.get(), "T", second->session.get());
  ExpectMatches(t, Model{{1, "one"}});
}

// The pages the free-space map of group 0 marks used (4096-byte pages: one
// PFS map covers the whole test file), read from the file's bytes.
std::set<int32_t> UsedPagesOf(const std::string& path) {
  const std::string file = zettest::ReadFile(path);
  int32_t total = 0;
  std::memcpy(&total, file.data() + 30, 4);
  std::set<int32_t> used;
  for (int32_t page = 0; page < total; ++page) {
    if ((static_cast<uint8_t>(file.at(380 + 40 + size_t(page / 8))) >> (page % 8)) & 1) used.insert(page);
  }
  return used;
}

// A writer that dies inside a transaction leaves pages allocated that no
// commit wrote. The next connection to the file, when nobody else has it
// open, gives them back; while another connection is open (whose own
// pending pages would look the same) it leaves them.
TEST_F(DiskTableTest, PagesOfAWriterThatDiedAreGivenBackByTheNextLoneConnection) {
  CreateFile();
  {
    auto c = Connect(true);
    CreatePeopleTable(*c, "T");
    TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
    ASSERT_TRUE(Insert(cursor, 0, "before"));
  }
  const std::set<int32_t> before = UsedPagesOf(path_);
  auto kill_a_writer = [&] {
    const int code = zettest::RunInChild([&] {
      auto c = Connect(true);
      TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
      c->session->StartTransaction();
      for (int i = 1; i <= 400; ++i) {
        if (!Insert(cursor, i, "pending " + std::to_string(i))) return 1;
      }
      raise(SIGKILL);
      return 2;
    });
    ASSERT_EQ(code, -1);
    ASSERT_GT(UsedPagesOf(path_).size(), before.size() + 5);  // the dead writer's pages
  };
  ASSERT_NO_FATAL_FAILURE(kill_a_writer());
  {
    // Another connection is open: nothing is taken back yet.
    auto first = Connect(true);
    ASSERT_NO_FATAL_FAILURE(kill_a_writer());
    const size_t held = UsedPagesOf(path_).size();
    auto second = Connect(true);
    EXPECT_EQ(UsedPagesOf(path_).size(), held);
  }
  auto alone = Connect(true);
  EXPECT_EQ(UsedPagesOf(path_), before);
  TZORDiskCursorDouble cursor(alone->data.get(), "T", alone->session.get());
  ExpectMatches(cursor, Model{{0, "before"}});
  ASSERT_TRUE(Insert(cursor, 1, "after"));
  ExpectMatches(cursor, Model{{0, "before"}, {1, "after"}});
}

// --- The core's navigation scenario over disk tables ---------------------------------

class DiskModelEngine : public TableCursorModelEngine {
 public:
  DiskModelEngine(zet::FakeTime& time, const std::string& path) {
    data_ = std::make_unique<TZORDiskDatabaseData>(time);
    data_->DatabaseName = path;
    data_->PageSize = 1024;  // small pages: several data pages, deeper trees
    data_->PageCountInExtent = 8;
    data_->MaxSessionCount = 4;
    data_->CreateDatabase();
    session_ = std::make_unique<TZORDiskSessionDouble>(data_.get());
    data_->ConnectSession(*session_);
  }
  ~DiskModelEngine() override {
    cursor_.reset();
    data_->DisconnectSession(*session_);
  }
  void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) override {
    {
      TZORDiskCursorDouble creator(data_.get(), "M", session_.get(), false);
      creator.CreateTable(fields, indexes, TZORConstraintDefs());
    }
    data_->FreeTableData(data_->TableDataList().back().get());
  }
  TZORCursor& OpenCursor() override {
    cursor_.reset();
    cursor_ = std::make_unique<TZORDiskCursorDouble>(data_.get(), "M", session_.get());
    return *cursor_;
  }

 private:
  std::unique_ptr<TZORDiskDatabaseData> data_;
  std::unique_ptr<TZORDiskSessionDouble> session_;
  std::unique_ptr<TZORDiskCursorDouble> cursor_;
};

TEST_F(DiskTableTest, NavigationModelOverDiskTables) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::filesystem::remove(path_);
    DiskModelEngine engine(time_, path_);
    ASSERT_NO_FATAL_FAILURE(RunNavigationModelScenario(engine, seed)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zor
