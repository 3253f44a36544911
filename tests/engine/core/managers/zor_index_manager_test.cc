// The index manager over the test doubles: indexes in step with writes,
// temporary indexes per session, and the index operations of table data.
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;
using zortest::ErrorCodeOf;

// A row as the model sees it: NULL is nullopt.
struct Row {
  std::optional<int32_t> a;
  std::optional<std::string> b;
  std::optional<int32_t> c;
};

// Orders two optional values with NULL lowest, reversed for descending.
template <class T>
int CompareModel(const std::optional<T>& x, const std::optional<T>& y, bool descending) {
  int r = 0;
  if (!x && !y) r = 0;
  else if (!x) r = -1;
  else if (!y) r = 1;
  else r = *x < *y ? -1 : (*y < *x ? 1 : 0);
  // Negating the whole result moves NULL along with the values: NULL against 3 gives -1, which
  // becomes 1 when descending, so NULLs come last in a descending column.
  return descending ? -r : r;
}

// Tests write through cursor_ and then compare the index stores reached through table_ with an
// order worked out by CompareModel from the stored records, so the expected order does not come
// from the engine's own key comparison.
class IndexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(fields_, "A", aftInteger);
    AddField(fields_, "B", aftString, 4);
    AddField(fields_, "C", aftInteger);
    AddIndex(indexes_, "IA", {{"A"}});
    AddIndex(indexes_, "IB", {{"B", true}});
    AddIndex(indexes_, "IAC", {{"A", true}, {"C"}});
    table_ = &db_.CreateTable("T", fields_, &indexes_);
    cursor_ = db_.OpenCursor("T");
  }

  Row ReadRow(const std::vector<uint8_t>& record) const {
    Row row;
    const TZORFieldDefs& defs = table_->FieldManager()->FieldDefs;
    auto integer = [&](int field) -> std::optional<int32_t> {
      // The null flag decides before the bytes are read, so whatever a NULL field holds at its
      // offset never reaches the model.
      if (IsNullField(record.data(), field)) return std::nullopt;
      int32_t v;
      std::memcpy(&v, record.data() + defs.GetDef(field)->MemoryOffset(), 4);
      return v;
    };
    row.a = integer(0);
    row.c = integer(2);
    if (!IsNullField(record.data(), 1))
      row.b = std::string(reinterpret_cast<const char*>(record.data() + defs.GetDef(1)->MemoryOffset()));
    return row;
  }

  // Every index holds exactly the stored records, in the order the model
  // computes, each entry with the record's current values.
  void ExpectIndexesInStep() {
    const auto& records = table_->Records().Records();
    // The definitions are read from the table on each call, so a temporary index created by a test
    // is checked along with the three from SetUp.
    for (int32_t i = 0; i < table_->IndexManager()->IndexDefs.Count(); ++i) {
      const TZORIndexDef& def = *table_->IndexManager()->IndexDefs.GetDef(i);
      std::vector<int32_t> expected;
      for (const auto& [page, record] : records) expected.push_back(page);
      std::stable_sort(expected.begin(), expected.end(), [&](int32_t x, int32_t y) {
        const Row rx = ReadRow(records.at(x)), ry = ReadRow(records.at(y));
        for (int32_t c = 0; c < def.ColumnCount(); ++c) {
          const TZORIndexColumn& column = def.GetIndexColumn(c);
          // Columns are matched by exact name and whatever is not A or B is read as C, so this
          // check is valid only while the fields keep their names from SetUp.
          int r = column.FieldName == "A"   ? CompareModel(rx.a, ry.a, column.Descending)
                  : column.FieldName == "B" ? CompareModel(rx.b, ry.b, column.Descending)
                                            : CompareModel(rx.c, ry.c, column.Descending);
          if (r != 0) return r < 0;
        }
        // Equal keys fall back to the page number, which leaves exactly one valid order. Two rows
        // with A = 1 on pages 4 and 9 must appear as 4, 9, in a descending index too.
        return x < y;
      });
      const auto& entries = table_->IndexStore(def.ObjectID).Entries;
      std::vector<int32_t> actual;
      for (const TZORIndexEntry& entry : entries) {
        actual.push_back(entry.RecordID.PageNo);
        // A failed ASSERT_EQ only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. An entry whose page is not stored makes at() throw, which fails
        // the test as well.
        ASSERT_EQ(entry.Record, records.at(entry.RecordID.PageNo)) << def.Name;
      }
      // Comparing whole sequences finds missing and surplus entries as well as misplaced ones.
      ASSERT_EQ(actual, expected) << def.Name;
    }
  }

  bool Insert(std::mt19937& random) {
    TZORVariant a, b, c;
    // The cast comes before the subtraction so that the result can go negative: draws of 0 to 6
    // give -3 to 3. With so few values, duplicate keys are frequent.
    if (random() % 5 != 0) a.SetAsInteger(static_cast<int32_t>(random() % 7) - 3);
    if (random() % 5 != 0) b.SetAsAnsiString(std::string(1 + random() % 3, static_cast<char>('A' + random() % 4)));
    if (random() % 5 != 0) c.SetAsInteger(static_cast<int32_t>(random() % 5));
    return cursor_->InsertRow({&a, &b, &c});
  }

  bool MoveToRandom(std::mt19937& random) {
    const int64_t count = cursor_->GetRecordCount();
    if (count == 0) return false;
    // Record numbers start at 1, so the draw covers 1 to count, and the check above keeps the
    // modulus from being zero. The row must then be loaded, because the update and delete calls
    // work on the current one.
    cursor_->SetRecNo(1 + static_cast<int64_t>(random() % count));
    return cursor_->GetRecordBuffer(grmCurrent) == grrOK;
  }

  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  TZORIndexDefs indexes_;
  TZORMemoryTableDataDouble* table_ = nullptr;
  // Declared last and so destroyed first, while the database and table it was opened on still
  // exist.
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST_F(IndexFixture, IndexesStayInStepOverRandomWrites) {
  // The fixed seed makes the generator return the same numbers on each run, so a reported step can
  // be reached again.
  std::mt19937 random(20240611);
  for (int step = 0; step < 400; ++step) {
    const int op = static_cast<int>(random() % 10);
    // Draws 0 to 4 insert, 5 to 7 update, and 8 and 9 delete. With fewer than three rows the step
    // inserts whatever the draw, so MoveToRandom never meets an empty table here.
    if (op < 5 || cursor_->GetRecordCount() < 3) {
      ASSERT_TRUE(Insert(random));
    } else if (op < 8) {
      ASSERT_TRUE(MoveToRandom(random));
      TZORVariant a, c;
      a.SetAsInteger(static_cast<int32_t>(random() % 7) - 3);
      if (random() % 3 != 0) c.SetAsInteger(static_cast<int32_t>(random() % 5));
      TZORVariant b;
      // Updates write the same B each time, which piles up equal keys in IB and puts the page
      // number tie-break to work.
      b.SetAsAnsiString("B");
      ASSERT_TRUE(cursor_->UpdateCurrentRow({&a, &b, &c})) << cursor_->ErrorMessage;
    } else {
      ASSERT_TRUE(MoveToRandom(random));
      ASSERT_TRUE(cursor_->DeleteCurrentRow());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectIndexesInStep()) << "step " << step;
  }
  EXPECT_EQ(table_->RecordManager()->RecordCount, static_cast<int64_t>(table_->Records().Records().size()));
}

TEST_F(IndexFixture, TemporaryIndexRebuiltAfterTableStateChange) {
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Insert(random));
  bool created = false;
  const zet::AnsiString name = cursor_->FindOrCreateIndex({"C"}, {"DESC"}, {"CASE"}, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(name.rfind("TEMPORARY_INDEX_{", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(ExpectIndexesInStep());

  // Records change behind the indexes' back (as after a rollback): the
  // temporary index is out of date until it is synchronised.
  auto records = table_->Records().Records();
  // The map was copied before the change, so it still has the old bytes when the row is put back
  // further down.
  const int32_t page = records.begin()->first;
  std::vector<uint8_t> changed = records.begin()->second;
  // C may be NULL in this row, and the flag has to be cleared or the value written below would not
  // count.
  SetNullField(changed.data(), 2, false);
  // Insert gives C at most 4, so 1000 is the highest key and the descending index must list this
  // row first after the rebuild.
  const int32_t big = 1000;
  std::memcpy(changed.data() + table_->FieldManager()->FieldDefs.GetDef(2)->MemoryOffset(), &big, 4);
  table_->Records().RawUpdate(page, changed.data());
  const TZORIndexDef* temp = table_->IndexManager()->IndexDefs.GetIndexDefByName(name);
  ASSERT_NE(temp, nullptr);
  EXPECT_NE(temp->TableState, table_->GetTableState());
  bool rebuilt = false;
  table_->IndexManager()->SynchronizeTemporaryIndexes(*cursor_, rebuilt);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(temp->TableState, table_->GetTableState());
  EXPECT_EQ(table_->IndexStore(temp->ObjectID).Entries.front().RecordID.PageNo, page);  // 1000 first, descending
  // The states now agree, so a second call has nothing to do. It must also reset the flag, which
  // is still true from the first call.
  table_->IndexManager()->SynchronizeTemporaryIndexes(*cursor_, rebuilt);
  EXPECT_FALSE(rebuilt);

  // A rollback of the session synchronises its cursors' temporary indexes.
  table_->Records().RawUpdate(page, records.begin()->second.data());
  table_->Rollback(db_.Session().SessionID);
  // The definition is looked up by name again instead of through temp, so the check does not
  // depend on the rollback keeping the same object.
  EXPECT_EQ(table_->IndexManager()->IndexDefs.GetIndexDefByName(name)->TableState, table_->GetTableState());
}

TEST_F(IndexFixture, TemporaryIndexesBelongToTheirSession) {
  TZORMemorySessionDouble& other_session = db_.AddSession(1);
  auto other = db_.OpenCursor("T", &other_session);
  // Starts as true so that the first EXPECT_FALSE proves the call wrote to it.
  bool created = true;
  // A stored index serving the columns as its leading ones is taken.
  EXPECT_EQ(cursor_->FindOrCreateIndex({"A"}, {"DESC"}, {"CASE"}, created), "IAC");
  // IA also starts with A but ascending. IAC has A descending, and its further column C does not
  // stand in the way.
  EXPECT_FALSE(created);
  const zet::AnsiString mine = cursor_->FindOrCreateIndex({"C"}, {"ASC"}, {"CASE"}, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(cursor_->FindOrCreateIndex({"C"}, {"ASC"}, {"CASE"}, created), mine);
  EXPECT_FALSE(created);
  // The request is the same as the one that gave mine, yet another session gets an index of its
  // own instead of sharing it.
  const zet::AnsiString theirs = other->FindOrCreateIndex({"C"}, {"ASC"}, {"CASE"}, created);
  EXPECT_TRUE(created);
  EXPECT_NE(theirs, mine);
  EXPECT_TRUE(cursor_->IndexExists({"C"}, {"ASC"}, {"CASE"}));

  // Dropping one session's temporary indexes leaves the other's.
  table_->IndexManager()->DropTemporaryIndexes(db_.Session().SessionID);
  EXPECT_EQ(table_->IndexManager()->IndexDefs.GetIndexDefByName(mine), nullptr);
  ASSERT_NE(table_->IndexManager()->IndexDefs.GetIndexDefByName(theirs), nullptr);
  other->UseIndex(theirs);
  other->InternalFirst();
  EXPECT_EQ(other->GetRecordBuffer(grmNext), grrEOF);  // still usable
  // The three indexes from SetUp plus the other session's temporary one.
  EXPECT_EQ(table_->IndexManager()->IndexDefs.Count(), 4);
}

TEST_F(IndexFixture, RenamesAndUnknownIndexes) {
  // The lower-case name finds field A, and the new name must reach the columns of both indexes
  // that use it.
  table_->RenameField("a", "Alpha");
  const TZORIndexDefs& defs = table_->IndexManager()->IndexDefs;
  EXPECT_EQ(defs.GetIndexDefByName("IA")->GetIndexColumn(0).FieldName, "Alpha");
  EXPECT_EQ(defs.GetIndexDefByName("IAC")->GetIndexColumn(0).FieldName, "Alpha");
  EXPECT_EQ(defs.GetIndexDefByName("IAC")->GetIndexColumn(1).FieldName, "C");
  // Names clash regardless of case: c is refused because field C exists.
  EXPECT_EQ(ErrorCodeOf([&] { table_->RenameField("B", "c"); }), 30344);
  EXPECT_EQ(ErrorCodeOf([&] { table_->IndexManager()->OpenIndex(999); }), 20018);
}

TEST_F(IndexFixture, DeletingAnUnreadableRecordLeavesTheIndexes) {
  std::mt19937 random(3);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Insert(random));
  // No record is stored under this page, so the manager cannot read the keys it would have to
  // remove. DeleteRecord is called directly, without going through a row delete.
  cursor_->CurrentRecordID = {999, 0};
  table_->IndexManager()->DeleteRecord(*cursor_);
  ASSERT_NO_FATAL_FAILURE(ExpectIndexesInStep());
  // The check above compares indexes with records only, so the absolute count rules out that both
  // lost the same row.
  EXPECT_EQ(table_->IndexStore(table_->IndexManager()->IndexDefs.GetDef(0)->ObjectID).Entries.size(), 5u);
}

TEST(UniqueIndex, RefusesDuplicatesButNotTheRecordsOwnKey) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "K", aftInteger);
  AddField(fields, "V", aftInteger);
  db.CreateTable("U", fields);
  auto cursor = db.OpenCursor("U");
  TZORIndexDefs unique;
  TZORIndexDef& def = AddIndex(unique, "UK", {{"K"}}, true);
  TZORVariant one, two, v;
  one.SetAsInteger(1);
  two.SetAsInteger(2);
  v.SetAsInteger(9);
  // An empty table never reports a duplicate.
  cursor->AddIndex(def);
  const int32_t index_id = cursor->IndexDefs.GetIndexDefByName("UK")->ObjectID;
  EXPECT_FALSE(cursor->Table().IsUniqueConstraintFailed(0, index_id, cursor->CurrentRecordBuffer, nullptr, true, {}));
  ASSERT_TRUE(cursor->InsertRow({&one, &v}));
  ASSERT_TRUE(cursor->InsertRow({&two, &v}));
  // Key 1 is already stored. The refusal comes back as false, with the details left in ErrorCode
  // and ErrorMessage, not as an exception.
  EXPECT_FALSE(cursor->InsertRow({&one, &v}));
  EXPECT_EQ(cursor->ErrorCode, zor::TZORCursorError::ConstraintFailed);
  EXPECT_EQ(cursor->ErrorMessage, "Constraint unique 'C_Unique$K' violated. Duplicate found. - Native error: 30320");
  cursor->SetRecNo(1);
  ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
  TZORVariant ten;
  ten.SetAsInteger(10);
  // Only V changes, from 9 to 10. The row's own entry for key 1 must not be taken for a duplicate.
  EXPECT_TRUE(cursor->UpdateCurrentRow({&one, &ten})) << cursor->ErrorMessage;
  // Key 2 belongs to the other row, so here the update is a real duplicate.
  EXPECT_FALSE(cursor->UpdateCurrentRow({&two, &ten}));
  // Dropping the index drops its constraint.
  cursor->DeleteIndex("UK");
  EXPECT_EQ(cursor->ConstraintDefs.Count(), 0);
  // Key 1 is now stored a second time, which shows that nothing enforces uniqueness any more.
  EXPECT_TRUE(cursor->InsertRow({&one, &v}));
}

}  // namespace
}  // namespace zor
