// Navigation cases the model test does not reach by chance: a vanished
// current record, key searches without an index, and the filter given back
// whole by every search, also when the search raises.
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/managers/zor_scan_planner.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/core/engine_service_fakes.h"
#include "tests/engine/doubles/zor_filter_double.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;
using zortest::ErrorCodeOf;

// Gives each test its own table of 30 rows with A = 1 to 30 and B = A % 3, so a filter on one
// value of B selects ten rows. IA and IAB both start with A and no index starts with B, which lets
// a test choose whether a filter can be served by an index.
class NavigationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(fields_, "A", aftInteger);
    AddField(fields_, "B", aftInteger);
    AddIndex(indexes_, "IA", {{"A"}});
    AddIndex(indexes_, "IAB", {{"A"}, {"B"}});
    table_ = &db_.CreateTable("T", fields_, &indexes_);
    cursor_ = db_.OpenCursor("T");
    for (int a = 1; a <= 30; ++a) {
      TZORVariant va, vb;
      va.SetAsInteger(a);
      vb.SetAsInteger(a % 3);
      // A fatal failure in SetUp keeps the test body from running, so no test works on a
      // half-filled table.
      ASSERT_TRUE(cursor_->InsertRow({&va, &vb}));
    }
    // Leaves the cursor ahead of the first record; the next grmNext then fetches that record.
    cursor_->InternalFirst();
  }

  int32_t CurrentA() const {
    TZORVariant value;
    cursor_->GetFieldValue(value, 0, true);
    return value.AsInteger();
  }

  // Builds a filter with one term for this fixture's cursor. Columns count from 0, so 0 is A and 1
  // is B.
  std::unique_ptr<TZORFilterDouble> Filter(int32_t column, TZORDataOperator op, int32_t constant) {
    auto filter = std::make_unique<TZORFilterDouble>(cursor_.get());
    TZORVariant value;
    value.SetAsInteger(constant);
    filter->AddTerm(column, op, value);
    return filter;
  }

  // Members are destroyed in reverse order, so the cursor goes before the database that opened it.
  // The table pointer is borrowed and valid only as long as the database.
  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  TZORIndexDefs indexes_;
  TZORMemoryTableDataDouble* table_ = nullptr;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST_F(NavigationFixture, VanishedRecordReportsErrorAndIndexMovesGoOnFromItsKey) {
  cursor_->UseIndex("IA");
  // In IA order the record number equals A while all 30 rows exist.
  cursor_->SetRecNo(10);
  ASSERT_EQ(cursor_->GetRecordBuffer(grmCurrent), grrOK);
  ASSERT_EQ(CurrentA(), 10);
  // Another cursor deletes the record.
  auto other = db_.OpenCursor("T");
  // Copying the record id puts the second cursor on the same row without any search, and the first
  // cursor is not told of the deletion.
  other->CurrentRecordID = cursor_->CurrentRecordID;
  ASSERT_TRUE(other->DeleteCurrentRow());
  // Reading the current record reports the error and does not slip to a neighbour. The next move
  // still works from the key of the deleted row: it finds A = 11, which is now number 10, as only
  // nine rows remain before it.
  EXPECT_EQ(cursor_->GetRecordBuffer(grmCurrent), grrError);
  ASSERT_EQ(cursor_->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(CurrentA(), 11);
  EXPECT_EQ(cursor_->GetRecNo(), 10);
}

TEST_F(NavigationFixture, RecordNumbersBelowOneMeanTheFirstRecord) {
  // B = 2 selects A = 2, 5, ..., 29, ten rows. Numbers 0, -5 and 1 must therefore all land on A =
  // 2, and 1000 must land on the last row, A = 29, with number 10.
  cursor_->FilterExpression = Filter(1, doEQ, 2);
  cursor_->DisableRecordBitmap();
  for (int64_t wanted : {int64_t{0}, int64_t{-5}, int64_t{1}}) {
    cursor_->SetRecNo(wanted);
    ASSERT_EQ(cursor_->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(CurrentA(), 2) << wanted;
    EXPECT_EQ(cursor_->GetRecNo(), 1);
  }
  cursor_->SetRecNo(1000);
  ASSERT_EQ(cursor_->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(CurrentA(), 29);
  EXPECT_EQ(cursor_->GetRecNo(), 10);
  EXPECT_EQ(cursor_->GetRecordCount(), 10);
}

TEST_F(NavigationFixture, KeySearchNeedsAnIndexAndMissesKeepThePosition) {
  EXPECT_EQ(ErrorCodeOf([&] { cursor_->FindKey(scEqual); }), 20258);
  cursor_->UseIndex("IA");
  cursor_->SetRecNo(4);
  ASSERT_EQ(cursor_->GetRecordBuffer(grmCurrent), grrOK);
  // Remembered so that each missed search below can be shown to leave the cursor on record 4.
  const TZORPageItemID before = cursor_->CurrentRecordID;
  TZORVariant key;
  // The key 99 is above every A. An exact search must miss, while the search for a lower key
  // succeeds and moves the cursor.
  key.SetAsInteger(99);
  cursor_->SetFieldValue(key, 0, true, cursor_->KeyBuffer);
  cursor_->KeyFieldCount = 1;
  EXPECT_FALSE(cursor_->FindKey(scEqual));
  EXPECT_EQ(cursor_->CurrentRecordID, before);
  EXPECT_TRUE(cursor_->FindKey(scLower));
  TZORFilterDoubleServices services;
  // Declared after the services it refers to, so it is destroyed before them.
  zortest::ScopedSQLServices installed(&services);
  const TZORVariant* values[1] = {&key};
  // The successful scLower search moved the cursor, so it is put back before Locate is tried.
  cursor_->SetRecNo(4);
  EXPECT_FALSE(cursor_->Locate("A", values, false, false));
  EXPECT_EQ(cursor_->CurrentRecordID, before);
  EXPECT_TRUE(cursor_->IsAnyRecordMatchCondition("A", doGT, *values[0]) == false);
  // The array passed to Locate holds a pointer to this variable and no copy, so the earlier calls
  // had to finish with 99 before it changes.
  key.SetAsInteger(7);
  // Even a successful check for a matching record must not move the cursor.
  EXPECT_TRUE(cursor_->IsAnyRecordMatchCondition("A", doEQ, key));
  EXPECT_EQ(cursor_->CurrentRecordID, before);
  EXPECT_EQ(ErrorCodeOf([&] { table_->Locate(*cursor_, nullptr); }), 10272);
}

// Each term of a filter stays in exactly one place through every search:
// terms a chosen index condition guarantees are taken out for the scan and
// given back once; a term inside a nested AND stays where it is.
TEST_F(NavigationFixture, FilterTermsTakenOutAndGivenBackOnce) {
  auto filter = std::make_unique<TZORFilterDouble>(cursor_.get());
  TZORVariant five, one;
  five.SetAsInteger(5);
  one.SetAsInteger(1);
  // The group is a nested AND inside the root, so the filter holds three terms: the group, A > 5
  // within it, and B = 1 beside it.
  TZORFilterTerm& group = filter->AddGroup();
  filter->AddTerm(0, doGT, five, &group);  // nested: served by IA, not taken out
  filter->AddTerm(1, doEQ, one);           // B = 1: no index starts with B
  // Ownership passes to the cursor on the next line; the plain pointer is kept only to inspect the
  // terms, and is not used once another filter takes this one's place.
  TZORFilterDouble* raw = filter.get();
  cursor_->FilterExpression = std::move(filter);
  cursor_->DisableRecordBitmap();
  EXPECT_EQ(cursor_->GetRecordCount(), 8);  // A in 7, 10, ..., 28
  ASSERT_EQ(cursor_->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(CurrentA(), 7);
  EXPECT_EQ(raw->TermCount(), 3);
  EXPECT_FALSE(raw->HasDuplicates());
  // Every removal must be matched by one restore. Together with the count of 3 and the check for
  // duplicates, this rules out both a lost term and one given back twice.
  EXPECT_EQ(raw->RemoveCalls, raw->RestoreCalls);

  // A root term taken out comes back even when the scan raises.
  auto root = Filter(0, doEQ, 12);
  TZORFilterDouble* root_raw = root.get();
  cursor_->FilterExpression = std::move(root);
  // This callback raises in the middle of the scan, after the planner has taken the root term out,
  // so the term can only come back if the restoring also happens on the way out of an exception.
  cursor_->FilterRecord = [](uint8_t*, void*) -> bool { throw std::runtime_error("refused"); };
  cursor_->DisableRecordBitmap();
  cursor_->InternalFirst();
  EXPECT_THROW(cursor_->GetRecordBuffer(grmNext), std::runtime_error);
  EXPECT_EQ(root_raw->TermCount(), 1);
  EXPECT_EQ(root_raw->RemoveCalls, root_raw->RestoreCalls);
  // Without this check the equality above would also hold at 0 = 0, when no term had been taken
  // out at all.
  EXPECT_GT(root_raw->RemoveCalls, 0);
  // With the callback gone, the same filter must still work: it finds A = 12 once and then reaches
  // the end.
  cursor_->FilterRecord = nullptr;
  cursor_->InternalFirst();
  ASSERT_EQ(cursor_->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(CurrentA(), 12);
  EXPECT_EQ(cursor_->GetRecordBuffer(grmNext), grrEOF);
}

// An equality on the first column is extended over the next index column
// only from another equality; a range condition is never extended.
TEST_F(NavigationFixture, ExtensionOnlyFromEqualities) {
  auto filter = std::make_unique<TZORFilterDouble>(cursor_.get());
  TZORVariant four, one;
  four.SetAsInteger(4);
  one.SetAsInteger(1);
  filter->AddTerm(0, doEQ, four);
  filter->AddTerm(1, doEQ, one);
  TZORFilterDouble* raw = filter.get();
  cursor_->FilterExpression = std::move(filter);
  TZORScanPlanner planner(*table_, *cursor_);
  TZORScanSearchConditionArray conditions;
  // The planner is driven by hand in two steps: the first collects the starting conditions, and
  // the second adds index conditions derived from their expressions to the same array.
  planner.BuildScanConditions(conditions, true, nullptr, nullptr);
  planner.CreateIndexScanConditionsFromExpressions(conditions, 0);
  const int32_t iab = table_->IndexManager()->IndexDefs.GetIndexDefByName("IAB")->ObjectID;
  // Stays 0 when no condition uses IAB, so a missing condition fails the check just as one that
  // was not extended does.
  int extended = 0;
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (conditions.Item(i).IndexID == iab) extended = conditions.Item(i).KeyFieldCount;
  // A = 4 supplies the first key field of IAB and B = 1 the second.
  EXPECT_EQ(extended, 2);
  (void)raw;

  auto ranged = std::make_unique<TZORFilterDouble>(cursor_.get());
  ranged->AddTerm(0, doGT, four);
  ranged->AddTerm(1, doEQ, one);
  cursor_->FilterExpression = std::move(ranged);
  TZORScanSearchConditionArray range_conditions;
  planner.BuildScanConditions(range_conditions, true, nullptr, nullptr);
  planner.CreateIndexScanConditionsFromExpressions(range_conditions, 0);
  // With A > 4 in place of the equality, B = 1 must not become part of a key, so no condition may
  // have more than one key field.
  for (int32_t i = 0; i < range_conditions.Count(); ++i) EXPECT_LE(range_conditions.Item(i).KeyFieldCount, 1);
}

TEST_F(NavigationFixture, RangeAndFilterMergeOrContradict) {
  cursor_->UseIndex("IA");
  TZORBuffer bound(cursor_->AllocateKeyRecordBuffer());
  // The buffer is initialised before the field is written; ApplyRange is then told that only one
  // key field counts.
  cursor_->InternalInitKeyBuffer(bound.get());
  TZORVariant ten;
  ten.SetAsInteger(10);
  cursor_->SetFieldValue(ten, 0, true, bound.get());
  cursor_->ApplyRange(bound.get(), nullptr, 1, 0, true, false);
  // The range starts from 10 and the filter asks for A > 20. Both bound IA from below, so merging
  // must leave one condition with the stricter key, 20.
  cursor_->FilterExpression = Filter(0, doGT, 20);
  TZORScanPlanner planner(*table_, *cursor_);
  TZORScanSearchConditionArray conditions;
  planner.BuildScanConditions(conditions, true, nullptr, nullptr);
  planner.CreateIndexScanConditionsFromExpressions(conditions, 0);
  ASSERT_TRUE(planner.MergeScanConditions(conditions));
  int ia_conditions = 0;
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (conditions.Item(i).Expression == nullptr && conditions.Item(i).IndexID == cursor_->IndexID) {
      ++ia_conditions;
      EXPECT_EQ(conditions.Item(i).Condition, scGreater);
      int32_t key;
      // The key is copied out byte by byte because the field's offset in the buffer need not be
      // aligned for an int32_t.
      std::memcpy(&key, conditions.Item(i).KeyRecordBuffer + cursor_->FieldDefs.GetDef(0)->MemoryOffset(), 4);
      EXPECT_EQ(key, 20);
    }
  EXPECT_EQ(ia_conditions, 1);
  // The count follows the stricter bound: A = 21 to 30, ten rows.
  EXPECT_EQ(cursor_->GetRecordCount(), 10);

  // A filter A = 5 with a range ending before 5: contradictory, no record.
  TZORVariant five;
  five.SetAsInteger(5);
  cursor_->SetFieldValue(five, 0, true, bound.get());
  // Here the buffer is the end of the range and the last flag excludes the key itself, so A < 5
  // meets A = 5. Merging returns false, and navigation must then reach the end at once.
  cursor_->ApplyRange(nullptr, bound.get(), 0, 1, false, true);
  cursor_->FilterExpression = Filter(0, doEQ, 5);
  TZORScanSearchConditionArray contradictory;
  planner.BuildScanConditions(contradictory, true, nullptr, nullptr);
  planner.CreateIndexScanConditionsFromExpressions(contradictory, 0);
  EXPECT_FALSE(planner.MergeScanConditions(contradictory));
  cursor_->InternalFirst();
  EXPECT_EQ(cursor_->GetRecordBuffer(grmNext), grrEOF);
}

// On a cursor without an index, an equality on a unique one-column index is
// one index look-up, and the next move ends the view.
TEST_F(NavigationFixture, UniqueKeyFilterIsOneLookUp) {
  TZORIndexDefs unique;
  // The index is added but not chosen with UseIndex, so the look-up has to come from the planner
  // finding it for the filter.
  cursor_->AddIndex(AddIndex(unique, "UA", {{"A"}}, true));
  cursor_->FilterExpression = Filter(0, doEQ, 17);
  cursor_->DisableRecordBitmap();
  cursor_->InternalFirst();
  // Taken after InternalFirst so that only the moves below are counted. Walking the rows up to A =
  // 17 would need far more than the two reads allowed.
  const int64_t before = table_->Records().Reads;
  ASSERT_EQ(cursor_->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(CurrentA(), 17);
  EXPECT_LE(table_->Records().Reads - before, 2);
  EXPECT_EQ(cursor_->GetRecordBuffer(grmNext), grrEOF);
  // Still measured from the same starting count, so the move that ends the view may add only a few
  // reads and cannot be a scan of the remaining rows.
  EXPECT_LE(table_->Records().Reads - before, 4);
}

// An expression that would extend any condition it is offered.
class GreedyExpression : public zortest::FakeExpression {
 public:
  bool IsEmpty() const override { return false; }
  bool GetResult() override { return true; }
  // Notes the kind of each condition offered and lengthens its key, so a wrong offer shows up both
  // in the list and in the number of key fields.
  bool ExtendMultiFieldIndexCondition(TZORScanSearchCondition& condition, const TZORIndexDef&) override {
    offered.push_back(condition.Condition);
    ++condition.KeyFieldCount;
    return true;
  }
  // Adds one condition on IAB that comes from an expression but is a range, the case that must not
  // be offered for extension.
  void CreateIndexScanConditions(const TZORIndexDefs& defs, TZORScanSearchConditionArray& conditions,
                                 int32_t) override {
    TZORScanSearchCondition made;
    made.AllocateKeyRecordBuffer(8);
    made.Condition = scGreater;
    made.KeyFieldCount = 1;
    made.IndexID = defs.GetIndexDefByName("IAB")->ObjectID;
    made.CreatedFromExpression = true;
    conditions.AddCondition(made);
  }
  std::vector<TZORSearchCondition> offered;
};

// Only equalities made from expressions are offered for extension: not a
// range condition made from an expression, and not the cursor's own key or
// range conditions, whose keys belong to their owners.
TEST_F(NavigationFixture, OnlyExpressionEqualitiesAreOfferedForExtension) {
  cursor_->UseIndex("IAB");
  TZORBuffer bound(cursor_->AllocateKeyRecordBuffer());
  cursor_->InternalInitKeyBuffer(bound.get());
  cursor_->ApplyRange(bound.get(), nullptr, 1, 0, false, false);
  GreedyExpression greedy;
  // An equality on the first column of IAB that uses the cursor's own key buffer. It looks ready
  // for extension, but it was not made from an expression, and lengthening it would involve a key
  // that belongs to the cursor.
  TZORScanSearchCondition key(cursor_->KeyBuffer);
  key.Condition = scEqual;
  key.KeyFieldCount = 1;
  key.KeyRecordBufferSize = cursor_->KeyBufferSize();
  key.IndexID = cursor_->IndexID;
  TZORScanPlanner planner(*table_, *cursor_);
  TZORScanSearchConditionArray conditions;
  // The planner now has three conditions to leave alone: the cursor's range, this key, and the
  // range made by the greedy expression.
  planner.BuildScanConditions(conditions, true, &greedy, &key);
  planner.CreateIndexScanConditionsFromExpressions(conditions, 0);
  EXPECT_TRUE(greedy.offered.empty());
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (conditions.Item(i).Expression == nullptr) {
      // The range and the key were both given one key field, and it must still be one after
      // planning.
      EXPECT_EQ(conditions.Item(i).KeyFieldCount, 1);
    }
  }
}

TEST(FieldManagerRecords, BlobHandlesAreNotComparedAndBlockSizeZeroIsRefused) {
  TZORBaseFieldManager manager(nullptr);
  AddField(manager.FieldDefs, "I", aftInteger);
  TZORFieldDef& blob = AddField(manager.FieldDefs, "M", aftMemo);
  // The offsets and buffer sizes used below depend on this call, so it comes after both fields are
  // added.
  manager.RecalcFieldOffsets();
  const size_t size = static_cast<size_t>(manager.FieldDefs.GetMemoryRecordBufferSize());
  std::vector<uint8_t> one(size, 0), two(size, 0);
  // The two buffers differ only in this byte of the memo field and must still compare equal. A
  // difference in the page item id, set next, does count.
  two[static_cast<size_t>(blob.MemoryOffset()) + 7] = 0x5A;  // the cache handle
  EXPECT_TRUE(manager.CompareRecordBuffers(one.data(), two.data()));
  two[static_cast<size_t>(blob.MemoryOffset()) + 2] = 1;  // the page item id
  EXPECT_FALSE(manager.CompareRecordBuffers(one.data(), two.data()));
  // Both targets start filled with 0xEE, so the zero handle checked after the round trip must have
  // been written by the conversion and is not left over from an empty buffer.
  std::vector<uint8_t> disk(static_cast<size_t>(manager.FieldDefs.GetDiskRecordBufferSize()), 0xEE), back(size, 0xEE);
  manager.MemRecordBufferToDiskRecordBuffer(two.data(), disk.data());
  manager.DiskRecordBufferToMemRecordBuffer(disk.data(), back.data());
  EXPECT_EQ(back[static_cast<size_t>(blob.MemoryOffset()) + 2], 1);
  EXPECT_EQ(back[static_cast<size_t>(blob.MemoryOffset()) + 7], 0);  // handles are zero after a read
  EXPECT_TRUE(manager.BlobFieldsPresent());
  // The same call returned true just before, so the zero block size alone causes the error, and
  // the message names the field.
  blob.BLOBBlockSize = 0;
  std::string message;
  EXPECT_EQ(ErrorCodeOf([&] { manager.BlobFieldsPresent(); }, &message), 10421);
  EXPECT_EQ(message, "BLOB block size should be > 0 for field M - Native error: 10421");
}

}  // namespace
}  // namespace zor
