// The MEMORY database's tables: creation and deletion, record writes with
// their indexes and BLOB values, the rollback rule (records stay, indexes
// agree) against a model, and the core's navigation scenario.
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/memory/zor_memory_table_data.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/doubles/zor_navigation_model.h"
#include "tests/engine/storage/scratch_cursor_double.h"
#include "tests/engine/storage/scratch_table_util.h"
#include "tests/engine/storage/storage_test_util.h"

namespace zor {
namespace {

using namespace scratchtest;
using storagetest::CodeOf;

// Gives each test a database of its own, with one session on it, so tables made by one test cannot
// meet those of another. SetUp runs EngineInit every time, which is harmless when start-up was
// already done.
class MemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }

  void Create(const char* name, const TZORFieldDefs& fields, const TZORIndexDefs& indexes) {
    // The final false lets the cursor be built on a name that has no table yet; left out, the
    // constructor ends in kProcessTableDataMissing.
    TZORScratchCursorDouble creator(&db_, name, &session_, false);
    creator.CreateTable(fields, indexes, TZORConstraintDefs());
  }
  void CreateModelTable(const char* name) {
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    ModelTableDefs(fields, indexes);
    Create(name, fields, indexes);
  }
  TZORMemoryTableData& Table(const char* name) {
    TZORScratchCursorDouble finder(&db_, name, &session_, false);
    return static_cast<TZORMemoryTableData&>(finder.Table());
  }

  // Must stay declared before session_, which is built from its address and has to be destroyed
  // first.
  TZORMemoryDatabaseData db_;
  TZORScratchSessionDouble session_{&db_};
};

TEST_F(MemoryTableTest, TablesExistFromCreationToDeletion) {
  TZORScratchSessionDouble other(&db_);
  EXPECT_EQ(session_.SessionID, 0);
  EXPECT_EQ(other.SessionID, 0) << "every MEMORY session works as session 0";
  EXPECT_EQ(db_.DatabaseName, "MEMORY");

  EXPECT_EQ(CodeOf([&] { Create("T", TZORFieldDefs(), TZORIndexDefs()); }), 10025);
  EXPECT_FALSE(db_.TableExists("T")) << "a table that failed to be made is not listed";
  EXPECT_EQ(CodeOf([&] { TZORScratchCursorDouble c(&db_, "T", &session_); }), err::kProcessTableDataMissing.Code);
  TZORFieldDefs bzip;
  TZORFieldDef& b = AddField(bzip, "B", aftBlob);
  b.BLOBCompressionAlgorithm = acaBZIP;
  b.BLOBCompressionMode = 0;
  // This refusal must leave the name free too, because CreateModelTable takes T straight
  // afterwards.
  EXPECT_EQ(CodeOf([&] { Create("T", bzip, TZORIndexDefs()); }), 20257);

  CreateModelTable("T");
  // Made as T and found as t: table names match without regard to case.
  EXPECT_TRUE(db_.TableExists("t"));
  EXPECT_EQ(CodeOf([&] { CreateModelTable("T"); }), err::kProcessTableDataExists.Code);
  {
    TZORScratchCursorDouble c(&db_, "t", &session_);
    EXPECT_TRUE(c.InsertRow({nullptr}));
    TZORScratchCursorDouble deleter(&db_, "T", &session_, false);
    // Cursor c is still open here, and an open cursor is what makes deletion fail with 20017. The
    // same call succeeds further down, once both blocks have closed their cursors.
    EXPECT_EQ(CodeOf([&] { deleter.DeleteTable(); }), 20017);
  }
  {
    // Closing the last cursor keeps the table and its records.
    TZORScratchCursorDouble c(&db_, "T", &session_);
    EXPECT_EQ(c.GetRecordCount(), 1);
  }
  TZORScratchCursorDouble deleter(&db_, "T", &session_, false);
  deleter.DeleteTable();
  EXPECT_FALSE(db_.TableExists("T"));
  EXPECT_TRUE(db_.TableDataList().empty());
}

TEST_F(MemoryTableTest, TheSharedDatabaseIsMadeAtStartUp) {
  // SetUp has already made the shared database, so it has to go before its absence can be tested.
  FreeSharedMemoryDatabase();
  EXPECT_EQ(CodeOf([] { SharedMemoryDatabase(); }), err::kMemoryDatabaseNotCreated.Code);
  EngineInit();
  TZORMemoryDatabaseData& shared = SharedMemoryDatabase();
  EngineInit();
  EXPECT_EQ(&SharedMemoryDatabase(), &shared) << "start-up again keeps the database";
  EXPECT_EQ(shared.DatabaseName, "MEMORY");
}

// BLOB values belong to the stored record or to the buffer they were
// written into: a value never posted leaves the stored one as it was, a
// copied buffer gets a value of its own, and deleting frees the record's.
TEST_F(MemoryTableTest, BlobValuesBelongToTheirRecord) {
  CreateModelTable("T");
  TZORScratchCursorDouble c(&db_, "T", &session_);
  TZORMemoryTableData& table = static_cast<TZORMemoryTableData&>(c.Table());
  // Fills the edit buffer, posts it as a new record and returns the ID the post left the cursor
  // on; later steps find the record by that ID.
  const auto insert = [&](const Row& row) {
    c.InternalInitRecord(c.EditBuffer(), true);
    WriteRow(c, table, row, c.EditBuffer());
    c.InternalPost(true);
    EXPECT_EQ(c.ErrorCode, zor::TZORCursorError::Ok);
    return c.CurrentRecordID;
  };
  const auto read = [&](const TZORPageItemID& id) {
    c.CurrentRecordID = id;
    // Both flags must be down: while either is set the cursor stands before or after the records,
    // and grmCurrent gives an error instead of the record.
    c.FirstPosition = c.LastPosition = false;
    EXPECT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
    return ReadRow(c, table, c.CurrentRecordBuffer);
  };
  const TZORPageItemID first = insert({1, "a", 1, std::string(5000, 'x')});
  EXPECT_EQ(table.BlobBlockCount(), 1u);

  // An edit whose new value is cancelled: the stored value stays.
  read(first);
  // The edit starts as a byte copy of the stored record, so until DATA is written the buffer
  // refers to the stored value.
  std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  WriteRow(c, table, {1, "a", 1, std::string("new")}, c.EditBuffer());
  EXPECT_EQ(table.BlobBlockCount(), 2u);
  // Drops just the value this edit wrote, taking the count from 2 back to 1; freeing the stored
  // value here would break the read that follows.
  table.ClearModifiedBLOBFieldsInRecordBuffer(c.EditBuffer());
  EXPECT_EQ(table.BlobBlockCount(), 1u);
  EXPECT_EQ(read(first).data, std::string(5000, 'x'));

  // A record inserted from a copy of another's buffer gets its own value.
  std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  // The false leaves DATA unwritten, so the empty value in the row is ignored and the buffer still
  // refers to the first record's 5000 bytes when it is posted.
  WriteRow(c, table, {2, "b", 2, {}}, c.EditBuffer(), false);
  c.InternalPost(true);
  const TZORPageItemID second = c.CurrentRecordID;
  EXPECT_EQ(table.BlobBlockCount(), 2u);
  c.CurrentRecordID = first;
  c.FirstPosition = false;
  c.DeleteCurrentRow();
  EXPECT_EQ(table.BlobBlockCount(), 1u);
  EXPECT_EQ(read(second).data, std::string(5000, 'x'));

  // Writing NULL over a value frees it when posted; an insert cancelled
  // drops its written value.
  read(second);
  std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  // Without the false, the empty value is really written as NULL, and the post then frees the old
  // block.
  WriteRow(c, table, {2, "b", 2, {}}, c.EditBuffer());
  c.InternalPost(false);
  EXPECT_EQ(table.BlobBlockCount(), 0u);
  EXPECT_EQ(read(second).data, std::nullopt);
  c.InternalInitRecord(c.EditBuffer(), true);
  WriteRow(c, table, {3, "c", 3, std::string("zz")}, c.EditBuffer());
  EXPECT_EQ(table.BlobBlockCount(), 1u);
  // A new row has no stored record behind it, so every value in the buffer can be freed.
  table.ClearBLOBFieldsInRecordBuffer(c.EditBuffer());
  EXPECT_EQ(table.BlobBlockCount(), 0u);
}

// The model test: two sessions (both id 0) insert, update and delete in and
// out of transactions; commits and rollbacks leave every record change in
// place (the MEMORY database's rule), and after each of them every index,
// the temporary one included, holds exactly the records.
TEST_F(MemoryTableTest, IndexesAgreeWithTheRecordsAfterEveryCommitAndRollback) {
  CreateModelTable("T");
  TZORScratchSessionDouble other(&db_);
  TZORScratchCursorDouble c1(&db_, "T", &session_);
  TZORScratchCursorDouble c2(&db_, "T", &other);
  TZORMemoryTableData& table = static_cast<TZORMemoryTableData&>(c1.Table());
  bool created = false;
  const std::string temporary = c1.FindOrCreateIndex({"NAME"}, {"DESC"}, {"CASE"}, created);
  ASSERT_TRUE(created);
  // Each entry pairs an index name with its field and a descending flag; the empty name, the order
  // without an index, has no field and so carries -1.
  const std::vector<std::pair<std::string, std::pair<int, bool>>> indexes = {
      {"", {-1, false}},          {"BY_ID", {kID, false}},        {"BY_NAME", {kName, false}},
      {"BY_AMOUNT", {kAmount, true}}, {temporary, {kName, true}}};

  std::mt19937 rng(1953);
  std::map<int32_t, Row> model;
  std::map<int32_t, TZORPageItemID> where;
  int32_t next_id = 1;
  // Names are one to three equal letters from a to d, 12 in all, and amounts run from 0 to 19, so
  // equal and NULL keys are frequent and the indexes must keep their records apart.
  const auto random_row = [&](int32_t id) {
    Row row{id};
    if (rng() % 5 != 0) row.name = std::string(1 + rng() % 3, char('a' + rng() % 4));
    if (rng() % 5 != 0) row.amount = int32_t(rng() % 20);
    if (rng() % 3 == 0) row.data = std::string(1 + rng() % 300, char('A' + rng() % 26));
    return row;
  };
  // Puts the cursor on the record through its remembered ID and loads the edit buffer from it. A
  // failed ASSERT leaves just this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test.
  const auto stand_on = [&](TZORScratchCursorDouble& c, int32_t id) {
    c.UseIndex("");
    c.CurrentRecordID = where.at(id);
    c.FirstPosition = c.LastPosition = false;
    ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
    std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  };
  const auto blob_count = [&] {
    size_t n = 0;
    for (const auto& [id, row] : model) n += row.data.has_value();
    return n;
  };
  int checks = 0;
  for (int step = 0; step < 5000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    TZORScratchSessionDouble& session = rng() % 2 ? session_ : other;
    TZORScratchCursorDouble& c = &session == &session_ ? c1 : c2;
    const int op = int(rng() % 100);
    if (op < 4) {
      if (!session.InTransaction) session.StartTransaction();
      continue;
    }
    if (op < 10) {
      if (!session.InTransaction) continue;
      // Neither branch touches the model, since a rollback here keeps the record changes just as a
      // commit does.
      if (op < 7)
        session.Commit(false);
      else
        session.Rollback();
      ++checks;
      ASSERT_EQ(table.BlobBlockCount(), blob_count());
      ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(c1, table, model, indexes));
      continue;
    }
    // Below 40 records every change is an insert. From 40 to 119, op 10 to 54 inserts, 55 to 79
    // updates and 80 to 99 deletes. At 120 inserts stop, so the table never grows past that.
    const bool grow = model.size() < 40 || (model.size() < 120 && op < 55);
    if (grow || model.empty()) {
      const Row row = random_row(next_id++);
      c.InternalInitRecord(c.EditBuffer(), true);
      WriteRow(c, table, row, c.EditBuffer());
      c.InternalPost(true);
      ASSERT_EQ(c.ErrorCode, zor::TZORCursorError::Ok);
      model[row.id] = row;
      where[row.id] = c.CurrentRecordID;
    } else if (op < 80) {
      const int32_t id = std::next(model.begin(), long(rng() % model.size()))->first;
      ASSERT_NO_FATAL_FAILURE(stand_on(c, id));
      Row row = random_row(id);
      const bool write_data = rng() % 2;
      // DATA stays unwritten in this case, so the model must expect the value already stored.
      if (!write_data) row.data = model[id].data;
      WriteRow(c, table, row, c.EditBuffer(), write_data);
      if (rng() % 8 == 0) {  // the edit is cancelled
        // The model is left alone, and a block that stayed behind would show in the next count
        // check.
        table.ClearModifiedBLOBFieldsInRecordBuffer(c.EditBuffer());
        continue;
      }
      c.InternalPost(false);
      ASSERT_EQ(c.ErrorCode, zor::TZORCursorError::Ok);
      // The update keeps the record's ID, so its entry in where stays valid.
      model[id] = row;
    } else {
      const int32_t id = std::next(model.begin(), long(rng() % model.size()))->first;
      ASSERT_NO_FATAL_FAILURE(stand_on(c, id));
      ASSERT_TRUE(c.DeleteCurrentRow());
      model.erase(id);
      where.erase(id);
    }
    ASSERT_EQ(table.BlobBlockCount(), blob_count());
  }
  // Guards against a run that hardly tests anything. A session is in a transaction about 4 steps
  // in 10, and 6% of steps try to end one, so 5000 steps give roughly 120 checks; a new seed or
  // other op shares could fall below the limit.
  EXPECT_GT(checks, 100);
  // Covers the changes made since the last commit or rollback.
  ASSERT_NO_FATAL_FAILURE(ExpectIndexesAgreeWithModel(c1, table, model, indexes));
}

// --- The core's navigation scenario over MEMORY tables --------------------------------

class MemoryModelEngine : public TableCursorModelEngine {
 public:
  void CreateTable(const TZORFieldDefs& fields, const TZORIndexDefs& indexes) override {
    TZORScratchCursorDouble creator(&db_, "M", &session_, false);
    creator.CreateTable(fields, indexes, TZORConstraintDefs());
  }
  TZORCursor& OpenCursor() override {
    // Closes the old cursor before the new one is built; assignment alone would have both open for
    // a moment. A reference from an earlier call is dead from here on.
    cursor_.reset();
    cursor_ = std::make_unique<TZORScratchCursorDouble>(&db_, "M", &session_);
    return *cursor_;
  }

 private:
  TZORMemoryDatabaseData db_;
  TZORScratchSessionDouble session_{&db_};
  // Declared last so that it is destroyed first, while its session and database still exist.
  std::unique_ptr<TZORScratchCursorDouble> cursor_;
};

TEST_F(MemoryTableTest, NavigationModelOverMemoryTables) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // A fresh engine for each seed brings an empty database; table M from the previous seed would
    // make creation fail.
    MemoryModelEngine engine;
    ASSERT_NO_FATAL_FAILURE(RunNavigationModelScenario(engine, seed)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zor
