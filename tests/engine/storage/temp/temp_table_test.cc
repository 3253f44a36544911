// The TEMP database's tables: appends and reads, the spill of records,
// index pages and BLOB values to temporary files (present while open, gone
// after close and after SIGKILL, enciphered for an encrypted database),
// the table state after inserts, the rollback rule against a model, and the
// core's navigation scenario.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_temporary_stream.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/storage/temp/zor_temporary_database_data.h"
#include "engine/storage/temp/zor_temporary_table_data.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/doubles/zor_navigation_model.h"
#include "tests/engine/storage/scratch_cursor_double.h"
#include "tests/engine/storage/scratch_table_util.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using namespace scratchtest;
using storagetest::CodeOf;
using storagetest::ScopedFreeMemory;
using storagetest::SpillFiles;

// Page numbers below the memory limit are memory pages, the rest file
// pages; freed numbers of either kind are handed out again, so a temporary
// index rebuilt over and over does not grow its file.
TEST(TemporaryPageManager, NumbersAreReusedAndFilePagesReadBackEqual) {
  EngineInit();
  zettest::TempDir dir;
  // The TMPDIR scope sends the spill files into the test's own directory, where SpillFiles can
  // find them through the process's descriptors.
  zettest::ScopedTmpDir tmp(dir.path().string());
  for (const bool encrypted : {false, true}) {
    std::unique_ptr<TZORTemporaryPageManager> store;
    {
      // A tenth of 81920 bytes is 8192, room for two 4096-byte pages. The store takes its limit
      // while it is built, so the scope can end before the first page is added.
      ScopedFreeMemory limit(2 * 4096 * 10);
      store = std::make_unique<TZORTemporaryPageManager>(
          false, encrypted ? TZORPassword("pw", craBlowfish) : TZORPassword());
    }
    ASSERT_EQ(store->MaxMemoryPageCount(), 2);
    std::vector<int32_t> numbers;
    for (int i = 0; i < 5; ++i) {
      // Pages 0 and 1 stay in memory and 2, 3 and 4 go to the file. Page i is filled with the
      // letter 'a' + i, so that its content tells which page was read.
      TZORPage* page = store->AddPage(0, 12);
      numbers.push_back(page->PageNo());
      std::memset(page->PageData(), 'a' + i, 4096);
      store->PutPage(page);
    }
    store->ApplyChanges(0);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_TRUE(store->HasPageFile());
    const int64_t file_size = store->PageFile()->GetSize();
    std::string raw(4096, '\0');
    // The file starts with page 2, so page n lies at (n - 2) * 4096 and page 3, filled with 'd',
    // at offset 4096. With a password these raw bytes must differ from the page's content.
    store->PageFile()->Seek(4096, soBeginning);
    ASSERT_EQ(store->PageFile()->Read(raw.data(), 4096), 4096);
    EXPECT_EQ(raw == std::string(4096, 'd'), !encrypted) << "page 3 at the file's second page";
    for (int round = 0; round < 20; ++round) {
      // One file page and one memory page are freed, the higher number first, yet the lower comes
      // back first: 1, then 3. ApplyChanges comes between the removal and the two additions.
      store->RemovePage(0, 3);
      store->RemovePage(0, 1);
      store->ApplyChanges(0);
      TZORPage* a = store->AddPage(0, 12);
      TZORPage* b = store->AddPage(0, 12);
      EXPECT_EQ(a->PageNo(), 1);
      EXPECT_EQ(b->PageNo(), 3);
      std::memset(b->PageData(), 'x', 4096);
      store->PutPage(a);
      store->PutPage(b);
      store->ApplyChanges(0);
    }
    // Twenty rounds of freeing and adding must leave the file at its first size, and page 4, which
    // no round touched, must still hold its 'e' bytes.
    EXPECT_EQ(store->PageFile()->GetSize(), file_size);
    TZORPage* page = store->GetPage(0, 4, 12, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->PageData()), 4096), std::string(4096, 'e'));
    store->PutPage(page);
  }
  // Each store dies at the end of its pass through the loop, so by now neither the plain nor the
  // encrypted one may hold a file open.
  EXPECT_TRUE(SpillFiles(dir.path()).empty());
}

// Holds one TEMP database and a session on it. A test makes tables by name through Create and then
// opens its own cursors on them; the table data belongs to the database, so it outlives the cursor
// that created it.
class TempTableTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }

  // The cursor is made unopened because the table does not exist yet; that only finds or makes the
  // table data. The temporary file switch and the spill password must be set before CreateTable.
  // Callers who want small spill limits wrap this call in a ScopedFreeMemory, since the limits are
  // fixed here and not at the inserts.
  TZORTemporaryTableData& Create(const char* name, const TZORFieldDefs& fields, const TZORIndexDefs& indexes,
                                 bool disable_temp_files = false, const TZORPassword& spill = TZORPassword()) {
    TZORScratchCursorDouble creator(&db_, name, &session_, false);
    creator.DisableTempFiles = disable_temp_files;
    auto& table = static_cast<TZORTemporaryTableData&>(creator.Table());
    table.SpillPassword = spill;
    creator.CreateTable(fields, indexes, TZORConstraintDefs());
    return table;
  }
  TZORTemporaryTableData& CreateModelTable(const char* name, bool disable_temp_files = false,
                                           const TZORPassword& spill = TZORPassword()) {
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    ModelTableDefs(fields, indexes);
    return Create(name, fields, indexes, disable_temp_files, spill);
  }
  // Posts a new row through the edit buffer and returns its record id, which the cursor stands on
  // after the post. The check is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  TZORPageItemID Insert(TZORScratchCursorDouble& c, const Row& row) {
    c.InternalInitRecord(c.EditBuffer(), true);
    WriteRow(c, c.Table(), row, c.EditBuffer());
    c.InternalPost(true);
    EXPECT_EQ(c.ErrorCode, zor::TZORCursorError::Ok);
    return c.CurrentRecordID;
  }

  // The session connects to the database when built and disconnects when destroyed, so the
  // database must be declared first.
  TZORTemporaryDatabaseData db_;
  TZORScratchSessionDouble session_{&db_};
};

TEST_F(TempTableTest, RecordsAreAppendedAndNeverUpdatedOrDeleted) {
  TZORScratchSessionDouble other(&db_);
  other.SessionID = 5;
  // Connecting a further session must not renumber the one already there.
  TZORScratchSessionDouble again(&db_);
  EXPECT_EQ(other.SessionID, 5) << "sessions keep their ids in TEMP";
  EXPECT_EQ(db_.DatabaseName, "TEMP");
  // A table without columns is refused with an engine error, and the failed attempt must leave the
  // name free for the creation that follows.
  EXPECT_EQ(CodeOf([&] { Create("T", TZORFieldDefs(), TZORIndexDefs()); }), 10132);

  CreateModelTable("T");
  TZORScratchCursorDouble c(&db_, "T", &session_);
  for (int32_t i = 0; i < 5; ++i) {
    const TZORPageItemID id = Insert(c, {i, "n", i, {}});
    EXPECT_EQ(TemporaryRecordNumber(id), i);
  }
  c.InternalFirst();
  ASSERT_EQ(c.GetRecordBuffer(grmNext), grrOK);
  // The edit starts from a copy of the stored record, as a real update does. Posting with false
  // means update rather than insert; it is refused through ErrorCode, not by an exception, and the
  // stored name must still be "n" afterwards.
  std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  WriteRow(c, c.Table(), {0, "changed", 7, {}}, c.EditBuffer());
  c.InternalPost(false);
  EXPECT_EQ(c.ErrorCode, zor::TZORCursorError::UpdateRefused);
  EXPECT_FALSE(c.DeleteCurrentRow());
  EXPECT_EQ(c.GetRecordCount(), 5);
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(ReadRow(c, c.Table(), c.CurrentRecordBuffer).name, "n");
  // Record positions count from 1 and record numbers from 0, so position 5 is record 4. Position 0
  // is taken as 1: it lands on record 0 and reads back as 1.
  for (int64_t rec_no : {0, 1, 2, 5}) {
    c.Table().InternalSetRecNo(c, rec_no);
    EXPECT_EQ(TemporaryRecordNumber(c.CurrentRecordID), std::max<int64_t>(rec_no - 1, 0)) << rec_no;
    EXPECT_EQ(c.Table().InternalGetRecNo(c), std::max<int64_t>(rec_no, 1));
  }
}

// Every insert raises the table state, so a cursor's restricted view and
// its count follow records another cursor appends.
TEST_F(TempTableTest, AnInsertIsSeenByCountsOfOtherCursors) {
  CreateModelTable("T");
  TZORScratchCursorDouble writer(&db_, "T", &session_);
  TZORScratchCursorDouble reader(&db_, "T", &session_);
  // The filter lets each record through; it is set so that the reader counts through a restricted
  // view, while the expected count stays that of the whole table.
  reader.FilterRecord = [](uint8_t* record, void*) { return record[0] % 2 == 0 || true; };
  for (int32_t i = 0; i < 3; ++i) Insert(writer, {i, "a", i, {}});
  const int32_t state = writer.Table().GetTableState();
  // This first count matters: it gives the reader a result from before the next insert, which the
  // later count of 4 must not repeat.
  EXPECT_EQ(reader.GetRecordCount(), 3);
  Insert(writer, {3, "b", 3, {}});
  EXPECT_NE(writer.Table().GetTableState(), state);
  EXPECT_EQ(reader.GetRecordCount(), 4);
  // "b" sorts after the three "a" rows, so the last entry of the index is the new record.
  // InternalLast stands behind the last record, and the step back with grmPrior reads it.
  reader.UseIndex("BY_NAME");
  reader.InternalLast();
  ASSERT_EQ(reader.GetRecordBuffer(grmPrior), grrOK);
  EXPECT_EQ(ReadRow(reader, reader.Table(), reader.CurrentRecordBuffer).id, 3);
}

// Past the memory limit records go to a record file a page at a time,
// index pages to a page file and BLOB values to the BLOB file's temporary
// file; everything reads back equal. The files exist (unlinked) while the
// table lives and are gone with it.
TEST_F(TempTableTest, ALargeTableSpillsAndReadsBackEqual) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  std::map<int32_t, Row> model;
  {
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    ModelTableDefs(fields, indexes);
    const int32_t record_size = fields.GetMemoryRecordBufferSize();
    // 100 records in memory; index pages at a tenth as well.
    const int64_t free_memory = int64_t{100} * record_size * 10 + 9;
    // The tenth is an integer division: (1000 * record_size + 9) / 10 gives 100 * record_size,
    // exactly 100 records. The scope ends before the inserts, which still spill.
    ScopedFreeMemory limit(free_memory);
    TZORTemporaryTableData& table = Create("T", fields, indexes);
    EXPECT_EQ(table.TemporaryRecordManager()->MaxCachedRecordCount(), 100);
    EXPECT_EQ(table.Pages()->MaxMemoryPageCount(), free_memory / 10 / 4096);
  }
  TZORScratchCursorDouble c(&db_, "T", &session_);
  auto& table = static_cast<TZORTemporaryTableData&>(c.Table());
  TZORTemporaryRecordManager& records = *table.TemporaryRecordManager();
  std::mt19937 rng(7);
  for (int32_t i = 0; i < 3000; ++i) {
    Row row{i, std::string(1 + rng() % 8, char('a' + rng() % 26)), int32_t(rng() % 1000), {}};
    // Six rows, 0 to 2500 in steps of 500, carry values of 300000 to 302500 bytes, enough to push
    // the BLOB file out of memory.
    if (i % 500 == 0) row.data = std::string(300000 + i, char('A' + i % 26));
    Insert(c, row);
    model[i] = row;
    // Records 0 to 99 fill the memory share, so 100 is the first beyond it. It must be readable
    // while it is still waiting to be written.
    if (i == 100) {
      EXPECT_FALSE(records.HasRecordFile()) << "record 100 waits in the tail page";
      c.CurrentRecordID = TemporaryRecordID(100);
      ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
      EXPECT_EQ(ReadRow(c, table, c.CurrentRecordBuffer), row);
    }
    if (i == 110) {
      ASSERT_TRUE(records.HasRecordFile());
      // Records 100 .. 109 are the file's first page: record 100 at 0,
      // record 101 one record further.
      std::vector<uint8_t> stored(size_t(2 * records.RecordBufferSize));
      // With no password set, the file holds the record buffers as they are, so its raw bytes can
      // be compared with what ReadRecord returns. File positions count from record 100, not from
      // record 0.
      records.RecordFile()->Seek(0, soBeginning);
      ASSERT_EQ(records.RecordFile()->Read(stored.data(), int32_t(stored.size())), int32_t(stored.size()));
      std::vector<uint8_t> expected(stored.size());
      records.ReadRecord(100, expected.data());
      records.ReadRecord(101, expected.data() + records.RecordBufferSize);
      EXPECT_EQ(stored, expected);
    }
  }
  EXPECT_EQ(records.CachedRecordCount(), 100);
  EXPECT_TRUE(table.Pages()->HasPageFile());
  EXPECT_FALSE(static_cast<TZORTemporaryStream*>(table.BlobFile())->InMemory());
  EXPECT_EQ(SpillFiles(dir.path()).size(), 3u) << "record, page and BLOB files";
  // The three files are open but already unlinked, so the directory lists nothing.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // An ASSERT that fails in the helper only leaves the helper; the wrapper makes it end the test
  // too. Each entry gives an index, its key column and whether it descends. The physical order is
  // checked by ID, because rows were appended with rising IDs.
  ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(
      c, table, model, {{"", {kID, false}}, {"BY_NAME", {kName, false}}, {"BY_AMOUNT", {kAmount, true}}}));

  c.CloseTable();
  // Deletion goes through a cursor that never opened the table, after the open one has closed it.
  // The files must go with the table, although the database lives on.
  TZORScratchCursorDouble deleter(&db_, "T", &session_, false);
  deleter.DeleteTable();
  EXPECT_TRUE(SpillFiles(dir.path()).empty());
}

TEST_F(TempTableTest, WithoutTemporaryFilesEverythingStaysInMemory) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  {
    // A tenth of 100000 bytes allows only two index pages, and the rows below add 20 BLOB values
    // of 2 MB each, so with temporary files allowed this table would spill.
    ScopedFreeMemory limit(100000);
    CreateModelTable("T", true);
  }
  TZORScratchCursorDouble c(&db_, "T", &session_);
  auto& table = static_cast<TZORTemporaryTableData&>(c.Table());
  for (int32_t i = 0; i < 2000; ++i) Insert(c, {i, "abc", i, i % 100 == 0 ? std::optional<std::string>(std::string(2 << 20, 'x')) : std::nullopt});
  // Shows that the limit was really exceeded; without this the missing files would prove nothing.
  EXPECT_GT(table.TemporaryRecordManager()->CachedRecordCount(), table.TemporaryRecordManager()->MaxCachedRecordCount());
  EXPECT_FALSE(table.TemporaryRecordManager()->HasRecordFile());
  EXPECT_FALSE(table.Pages()->HasPageFile());
  EXPECT_TRUE(SpillFiles(dir.path()).empty());
  EXPECT_EQ(c.GetRecordCount(), 2000);
}

// A table of an encrypted database: its record, page and BLOB files hold
// no plain text of its records; the same table without a password does.
TEST_F(TempTableTest, AnEncryptedDatabasesSpillHoldsNoPlainText) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    // Each pass has its own directory and table name: the plain table stays in the database during
    // the second pass, and its files must not be counted there.
    zettest::TempDir dir;
    zettest::ScopedTmpDir tmp(dir.path().string());
    const TZORPassword password = encrypted ? TZORPassword("geheim", craTwofish_256) : TZORPassword();
    const char* name = encrypted ? "E" : "P";
    {
      ScopedFreeMemory limit(400000);
      CreateModelTable(name, false, password);
    }
    TZORScratchCursorDouble c(&db_, name, &session_);
    std::map<int32_t, Row> model;
    for (int32_t i = 0; i < 1500; ++i) {
      Row row{i, "zettel", i, {}};
      if (i % 300 == 0) row.data = "Zettelon receipt text " + std::string(1 << 20, 'q');
      Insert(c, row);
      model[i] = row;
    }
    const std::vector<std::string> files = SpillFiles(dir.path());
    ASSERT_EQ(files.size(), 3u);
    // The two passes ask for different things: the plain one needs readable text in at least one
    // file, which proves that the search works, and the encrypted one allows it in none.
    bool plain = false;
    for (const std::string& bytes : files)
      plain = plain || bytes.find("zettel") != std::string::npos ||
              bytes.find("Zettelon receipt") != std::string::npos;
    EXPECT_EQ(plain, !encrypted);
    // The enciphered files must still read back as the right rows through the cursor.
    ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(c, c.Table(), model, {{"BY_ID", {kID, false}}}));
  }
}

TEST_F(TempTableTest, NoSpillFileOutlivesAKilledProcess) {
  zettest::TempDir dir;
  zettest::ScopedTmpDir tmp(dir.path().string());
  // The child does the spilling and reports 0 only if at least two spill files are open. The
  // cursor is leaked on purpose, so that no destructor tidies up before the kill.
  zettest::HoldingChild child([this, &dir] {
    ScopedFreeMemory limit(200000);
    CreateModelTable("K");
    auto* c = new TZORScratchCursorDouble(&db_, "K", &session_);  // left to the kill
    for (int32_t i = 0; i < 800; ++i) Insert(*c, {i, "k", i, std::string(1000, 'k')});
    return SpillFiles(dir.path()).size() >= 2 ? 0 : 1;
  });
  // Without this check an empty directory could simply mean that nothing had spilled.
  ASSERT_EQ(child.setup_code(), 0);
  child.Kill();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The model test: inserts, refused updates and deletes, commits and
// rollbacks of two sessions, and now and then an emptied table; the
// appended records stay whatever the transactions do, and after each commit
// and rollback every index (the temporary one too) holds exactly them.
TEST_F(TempTableTest, IndexesAgreeWithTheRecordsAfterEveryCommitAndRollback) {
  {
    ScopedFreeMemory limit(300000);  // spills part of the run
    CreateModelTable("T");
  }
  TZORScratchSessionDouble other(&db_);
  other.SessionID = 1;
  TZORScratchCursorDouble c1(&db_, "T", &session_);
  TZORScratchCursorDouble c2(&db_, "T", &other);
  TZORTableData& table = c1.Table();
  bool created = false;
  // BY_AMOUNT descends, so it cannot serve an ascending request and a new temporary index must be
  // made. It joins the list below and is checked like the others.
  const std::string temporary = c1.FindOrCreateIndex({"AMOUNT"}, {"ASC"}, {"CASE"}, created);
  ASSERT_TRUE(created);
  const std::vector<std::pair<std::string, std::pair<int, bool>>> indexes = {
      {"", {kID, false}}, {"BY_NAME", {kName, false}}, {"BY_AMOUNT", {kAmount, true}}, {temporary, {kAmount, false}}};
  std::mt19937 rng(2154);
  std::map<int32_t, Row> model;
  int checks = 0;
  for (int step = 0; step < 5000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    TZORScratchSessionDouble& session = rng() % 2 ? session_ : other;
    TZORScratchCursorDouble& c = &session == &session_ ? c1 : c2;
    // Out of 100: 0 to 4 start a transaction, 5 to 7 commit, 8 to 11 roll back, 12 empties a table
    // of more than 250 rows, up to 79 insert, 80 to 89 try an update and the rest a delete. A 12
    // on a smaller table becomes an insert, as does 80 or more on an empty one, which keeps the
    // modulo by model.size() below from dividing by zero.
    const int op = int(rng() % 100);
    if (op < 5) {
      if (!session.InTransaction) session.StartTransaction();
    } else if (op < 12) {
      if (!session.InTransaction) continue;
      if (op < 8)
        session.Commit(false);
      else
        session.Rollback();
      // The model is not touched by a rollback: appended rows stay and an emptied table stays
      // empty.
      ++checks;
      ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(c1, table, model, indexes));
    } else if (op == 12 && model.size() > 250) {
      c.EmptyTable();
      model.clear();
    } else if (op < 80 || model.empty()) {
      // IDs run from 0 without gaps and start again after the table is emptied, so a row's ID is
      // also its record number. The choice of a random record below relies on this.
      const int32_t id = int32_t(model.size());
      Row row{id};
      // Few distinct names and amounts, and NULL in about one row of five, give many equal keys,
      // which puts the order by record id to the test.
      if (rng() % 5) row.name = std::string(1 + rng() % 3, char('a' + rng() % 4));
      if (rng() % 5) row.amount = int32_t(rng() % 30);
      if (rng() % 4 == 0) row.data = std::string(1 + rng() % 500, char('A' + rng() % 26));
      Insert(c, row);
      model[id] = row;
    } else {
      c.CurrentRecordID = TemporaryRecordID(rng() % model.size());
      // The position is set by hand, so the end flags that an earlier walk may have left must be
      // cleared before the current record is read.
      c.FirstPosition = c.LastPosition = false;
      ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
      if (op < 90) {
        std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
        // ID -1 never occurs in the model, so an update that got through would fail the next
        // comparison. DATA is left as copied, so no BLOB value is written for a post that is
        // refused.
        WriteRow(c, table, {-1, "x", 1, {}}, c.EditBuffer(), false);
        c.InternalPost(false);
        ASSERT_EQ(c.ErrorCode, zor::TZORCursorError::UpdateRefused);
      } else {
        ASSERT_FALSE(c.DeleteCurrentRow());
      }
    }
  }
  // Guards against a run in which hardly any transaction ended and so little was compared.
  EXPECT_GT(checks, 100);
  ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(c1, table, model, indexes));
}

// --- The core's navigation scenario over TEMP tables ----------------------------------

class TempModelEngine : public TableCursorModelEngine {
 public:
  void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) override {
    // A small memory limit, so that every scenario also reads records and
    // index pages back from the files.
    ScopedFreeMemory limit(60000);
    // A tenth of 60000 bytes leaves room for a single index page in memory.
    TZORScratchCursorDouble creator(&db_, "M", &session_, false);
    creator.CreateTable(fields, indexes, TZORConstraintDefs());
  }
  TZORCursor& OpenCursor() override {
    // The old cursor is closed first; assignment alone would build the new one while the old was
    // still open. The returned reference is good until the next call.
    cursor_.reset();
    cursor_ = std::make_unique<TZORScratchCursorDouble>(&db_, "M", &session_);
    return *cursor_;
  }

 private:
  // Destruction runs in reverse: the cursor closes its table, the session disconnects, and the
  // database goes last.
  TZORTemporaryDatabaseData db_;
  TZORScratchSessionDouble session_{&db_};
  std::unique_ptr<TZORScratchCursorDouble> cursor_;
};

TEST_F(TempTableTest, NavigationModelOverTempTables) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // A new engine for each seed brings an empty database, so the table "M" can be created again.
    TempModelEngine engine;
    ASSERT_NO_FATAL_FAILURE(RunNavigationModelScenario(engine, seed)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zor
