// The B-tree record index over a table of the engine's test doubles: key
// order with cut text values, uniqueness decided by full keys, navigation,
// record numbers, range scans, and the refusals of bad index definitions.
#include "engine/storage/btree/zor_btree_record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_record_manager.h"
#include "engine/core/managers/zor_scan_condition.h"
#include "engine/storage/file/zor_database_format.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"
#include "tests/engine/storage/btree/btree_test_store.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;
using zortest::ErrorCodeOf;
using zortest::MapStore;

// One table row as a scan delivered it. The buffer is a copy of the whole memory record, so it
// stays valid after the scan moves on and can later serve as a key source.
struct Record {
  TZORPageItemID id;
  std::vector<uint8_t> buffer;
};

// Holds one table with an integer K and a text S, and builds indexes over it on demand. Records()
// gives the rows in physical order, from which the tests derive what Walk() and the searches must
// return.
class RecordIndexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(fields_, "K", aftInteger);
    AddField(fields_, "S", aftString, 40);  // longer than the 20 bytes an index keeps
    table_ = &db_.CreateTable("T", fields_);
    cursor_ = db_.OpenCursor("T");
    manager_ = std::make_unique<TZORBaseIndexManager>(table_, nullptr);
    // Index pages go to store_, so a test can commit them and ask whether a later call changed any
    // page.
    manager_->PageManager = &store_;
  }

  // An empty k becomes NULL. The ASSERT leaves only this helper: a failed insert marks the test as
  // failed, but the caller runs on.
  void Insert(std::optional<int32_t> k, std::string s) {
    TZORVariant vk, vs;
    if (k) vk.SetAsInteger(*k); else vk.SetNull();
    vs.SetAsAnsiString(s);
    ASSERT_TRUE(cursor_->InsertRow({&vk, &vs}));
  }

  // Every record of the table in physical order.
  std::vector<Record> Records() {
    // One buffer is reused for each read and push_back copies it. Any result other than grrOK ends
    // the loop, so an error looks like the end of the table here.
    std::vector<Record> out;
    const int32_t size = table_->FieldManager()->FieldDefs.GetMemoryRecordBufferSize();
    std::vector<uint8_t> buffer(size_t(size), 0);
    TZORNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    info.RecordBuffer = buffer.data();
    for (;;) {
      table_->RecordManager()->GetRecordBuffer(Session(), info);
      if (info.GetRecordResult != grrOK) break;
      out.push_back({info.RecordID, buffer});
      // Without this the next call would ask for the first record again and the loop would not
      // end.
      info.FirstPosition = false;
    }
    return out;
  }
  std::optional<int32_t> KeyOf(const Record& r) const {
    // The null flag has to be tested first, because the bytes of a NULL field are no value to
    // compare.
    if (IsNullField(r.buffer.data(), 0)) return std::nullopt;
    return ReadInt32(r.buffer.data() + table_->FieldManager()->FieldDefs.GetDef(0)->MemoryOffset());
  }

  // The index keeps working through the fixture's manager and pages, so the returned object must
  // go before the fixture does; a local in the test body satisfies that.
  std::unique_ptr<TZORBTreeRecordIndex> Build(const TZORIndexDef& def) {
    auto index = std::make_unique<TZORBTreeRecordIndex>(manager_.get());
    index->CreateIndex(*cursor_, def);
    return index;
  }

  // The record ids in index order through GetRecordBuffer.
  std::vector<TZORPageItemID> Walk(TZORBTreeRecordIndex& index, bool forward) {
    // Unlike Records(), this loop never clears FirstPosition or LastPosition. It relies on
    // GetRecordBuffer to do so after a successful move; otherwise it would read the same end entry
    // for ever.
    std::vector<TZORPageItemID> ids;
    std::vector<uint8_t> buffer(size_t(table_->FieldManager()->FieldDefs.GetMemoryRecordBufferSize()), 0);
    TZORNavigationInfo info;
    info.GetRecordMode = forward ? grmNext : grmPrior;
    info.FirstPosition = forward;
    info.LastPosition = !forward;
    info.RecordBuffer = buffer.data();
    // The cache lives across the whole loop, so each call can use the position the previous one
    // left. It is optional: other calls in these tests pass nullptr.
    TZORIndexPositionCache cache(index.CreateIndexPosition());
    for (;;) {
      index.GetRecordBuffer(Session(), info, &cache, 1);
      if (info.GetRecordResult != grrOK) break;
      ids.push_back(info.RecordID);
    }
    return ids;
  }

  int32_t Session() { return db_.Session().SessionID; }

  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  // Owned by db_; the fixture only borrows it.
  TZORMemoryTableDataDouble* table_ = nullptr;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
  // Pages of 256 bytes are small enough that 300 entries, each with a 6-byte record id, cannot fit
  // in one page, so the large test runs over a real tree.
  MapStore store_{256};
  // Declared after store_ and db_, so it is destroyed before the pages and the table it points to.
  std::unique_ptr<TZORBaseIndexManager> manager_;
};

TEST_F(RecordIndexFixture, KeyOrderWalksRecordNumbersAndRangeScansAgreeWithTheModel) {
  // The fixed seed makes each run insert the same rows.
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    std::optional<int32_t> k;
    // About one row in ten keeps a NULL key and the rest draw from 0 to 39. That is at most 41
    // different keys for 300 rows, so duplicates are certain.
    if (rng() % 10) k = int32_t(rng() % 40);
    Insert(k, "x" + std::to_string(rng() % 1000));
  }
  TZORIndexDefs defs;
  TZORIndexDef& def = AddIndex(defs, "IK", {{"K", true}});  // descending: NULLs last
  auto index = Build(def);
  index->CheckIntegrity(Session());
  std::vector<Record> records = Records();
  std::vector<Record> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Record& a, const Record& b) {
    const auto ka = KeyOf(a), kb = KeyOf(b);
    // With ka = 7 and kb = NULL this yields true, with ka = NULL it yields false, and 9 comes
    // before 7.
    if (ka != kb) return ka && (!kb || *ka > *kb);  // descending, NULL after every value
    // Equal keys are ordered by ascending record id even though the key itself descends.
    return std::tie(a.id.PageNo, a.id.PageItemNo) < std::tie(b.id.PageNo, b.id.PageItemNo);
  });
  std::vector<TZORPageItemID> expected;
  for (const Record& r : sorted) expected.push_back(r.id);
  EXPECT_EQ(Walk(*index, true), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Walk(*index, false), expected);
  // Turned back to forward order because the last walk of this test compares with it again.
  std::reverse(expected.begin(), expected.end());

  // Moves off the ends answer BOF / EOF and leave the position flags alone.
  {
    std::vector<uint8_t> buffer(size_t(table_->FieldManager()->FieldDefs.GetMemoryRecordBufferSize()), 0);
    TZORNavigationInfo info;
    info.RecordBuffer = buffer.data();
    info.GetRecordMode = grmPrior;
    info.FirstPosition = true;
    index->GetRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrBOF) << "nothing lies before the first entry";
    info.FirstPosition = false;
    info.RecordID = sorted.front().id;
    // The index needs the current record's key as well as its id to find where it stands, so the
    // buffer must hold that same record.
    std::memcpy(buffer.data(), sorted.front().buffer.data(), buffer.size());
    index->GetRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrBOF);
    EXPECT_FALSE(info.FirstPosition);
    EXPECT_EQ(info.RecordID, sorted.front().id);
    info.GetRecordMode = grmNext;
    // RecordID still names the first entry, which has successors. The EOF shows that the flag
    // decides the position, not the id.
    info.LastPosition = true;
    index->GetRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrEOF);
  }

  // Record numbers both ways.
  for (size_t i = 0; i < sorted.size(); i += 7) {
    // Record numbers start at 1: sorted[0] is number 1 and sorted[7] is number 8.
    EXPECT_EQ(index->GetRecNoByRecordID(Session(), sorted[i].id, sorted[i].buffer.data()), int64_t(i) + 1);
    EXPECT_EQ(index->GetRecordIDByRecNo(Session(), int64_t(i) + 1), sorted[i].id);
  }
  EXPECT_EQ(index->GetRecordIDByRecNo(Session(), int64_t(sorted.size())), sorted.back().id);
  // With 300 rows, number 300 is the last valid one and 301 raises the error.
  EXPECT_EQ(ErrorCodeOf([&] { index->GetRecordIDByRecNo(Session(), int64_t(sorted.size()) + 1); }), 20075);

  // An equal-condition scan returns the key's records in id order going
  // forward, the reverse going backward, then False.
  const Record& probe = sorted[sorted.size() / 2];
  std::vector<TZORPageItemID> equal;
  for (const Record& r : sorted)
    if (KeyOf(r) == KeyOf(probe)) equal.push_back(r.id);
  // At least two matches are needed, or the continuing call with restart = false would never have
  // to deliver a record.
  ASSERT_GE(equal.size(), 2u);
  TZORScanSearchCondition condition(const_cast<uint8_t*>(probe.buffer.data()));
  condition.Condition = scEqual;
  condition.KeyFieldCount = 1;
  for (bool forward : {true, false}) {
    auto info = index->CreateSearchInfo();
    std::vector<TZORPageItemID> found;
    TZORPageItemID id;
    bool restart = true;
    // Only the first call restarts the scan. Later calls continue from what id and info carry
    // over, so both must stay untouched between calls.
    while (index->FindRecord(Session(), restart, forward, &condition, nullptr, probe.buffer.data(), id, *info)) {
      found.push_back(id);
      restart = false;
      // Stops a scan that never answers False. One id too many is already enough to make the
      // comparison below fail.
      if (found.size() > equal.size()) break;
    }
    std::vector<TZORPageItemID> want = equal;
    if (!forward) std::reverse(want.begin(), want.end());
    EXPECT_EQ(found, want) << (forward ? "forward" : "backward");
    // The same scan without a record buffer is refused in either direction.
    EXPECT_EQ(ErrorCodeOf([&] { index->FindRecord(Session(), true, forward, &condition, nullptr, nullptr, id, *info); }),
              20078);
  }
  // A range estimate never exceeds the table.
  EXPECT_LE(index->GetApproxRangeRecordCount(Session(), int64_t(sorted.size()), &condition, &condition),
            int64_t(sorted.size()));

  // Deleting and re-entering records keeps the tree in order.
  for (size_t i = 0; i < records.size(); i += 2) ASSERT_TRUE(index->DeleteEntry(Session(), records[i].buffer.data(), records[i].id));
  index->CheckIntegrity(Session());
  // This entry went in the loop above, so a second delete finds nothing and says so instead of
  // raising an error.
  EXPECT_FALSE(index->DeleteEntry(Session(), records[0].buffer.data(), records[0].id));
  for (size_t i = 0; i < records.size(); i += 2) index->InsertEntry(Session(), records[i].buffer.data(), records[i].id);
  index->CheckIntegrity(Session());
  // The entries came back in physical order, not key order, yet the walk must match the original
  // sequence.
  EXPECT_EQ(Walk(*index, true), expected);

  index->EmptyIndex(Session());
  // An empty index has its own code, distinct from the 20075 for a number past the end.
  EXPECT_EQ(ErrorCodeOf([&] { index->GetRecordIDByRecNo(Session(), 1); }), 20074);
  index->DropIndex(Session());
}

TEST_F(RecordIndexFixture, UniqueIndexOverCutTextComparesTheWholeValues) {
  // Exactly as long as the text an index keeps, so both rows get identical stored keys. Build can
  // succeed on this unique index only if the full values are compared.
  const std::string prefix(20, 'p');
  Insert(1, prefix + "-first");
  Insert(2, prefix + "-second");
  TZORIndexDefs defs;
  TZORIndexDef& def = AddIndex(defs, "US", {{"S"}}, true);
  auto index = Build(def);
  ASSERT_EQ(index->KeyRef()->ShortKeySize(), 23) << "null flag, 20 bytes, two added zeros";
  index->CheckIntegrity(Session());
  std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(index->CanInsertRecord(Session(), records[0].buffer.data())) << "the same value";
  // Same 20-byte prefix, different tail: no collision.
  std::vector<uint8_t> other = records[0].buffer;
  const int32_t offset = table_->FieldManager()->FieldDefs.GetDef(1)->MemoryOffset();
  // The 7 extra bytes are the six characters of "-third" and the terminating zero.
  std::memcpy(other.data() + offset, (prefix + "-third").c_str(), prefix.size() + 7);
  EXPECT_TRUE(index->CanInsertRecord(Session(), other.data()));
  // Without the full keys the two stored values compare equal.
  auto* kr = index->KeyRef();
  TZORKeyBuffer k0 = kr->AllocShortKeyBuffer(), k1 = kr->AllocShortKeyBuffer();
  kr->MakeShortKeyFromRecordBuffer(records[0].buffer.data(), k0.data());
  kr->MakeShortKeyFromRecordBuffer(records[1].buffer.data(), k1.data());
  // The third argument turns the full comparison off; with only the stored 20 bytes to look at,
  // the keys tie.
  EXPECT_EQ(kr->CompareShortKeys(k0.data(), k1.data(), false, Session(), nullptr, nullptr), 0);
  // A reference is six bytes: the page number in four, then the item number in two. The full
  // comparison needs it to reach the record with the uncut text.
  uint8_t r0[6], r1[6];
  WriteInt32(r0, records[0].id.PageNo);
  WriteUInt16(r0 + 4, records[0].id.PageItemNo);
  WriteInt32(r1, records[1].id.PageNo);
  WriteUInt16(r1 + 4, records[1].id.PageItemNo);
  EXPECT_EQ(kr->CompareShortKeys(k0.data(), k1.data(), true, Session(), r0, r1), -1) << "\"-first\" < \"-second\"";
  // Swapping the keys means swapping the references too, since each reference must belong to its
  // key.
  EXPECT_EQ(kr->CompareShortKeys(k1.data(), k0.data(), true, Session(), r1, r0), 1);
}

TEST_F(RecordIndexFixture, PartialTextComparisonAndEmptyRangeEstimates) {
  Insert(1, "ABC");
  Insert(2, "B");
  TZORIndexDefs defs;
  TZORIndexDef& def = AddIndex(defs, "IS", {{"S"}});
  auto index = Build(def);
  std::vector<Record> records = Records();
  std::vector<uint8_t> search = records[0].buffer;
  const int32_t offset = table_->FieldManager()->FieldDefs.GetDef(1)->MemoryOffset();
  // Three bytes, so the terminating zero overwrites the "C" and the search text ends after "AB".
  std::memcpy(search.data() + offset, "AB", 3);
  auto* kr = index->KeyRef();
  TZORKeyBuffer stored = kr->AllocShortKeyBuffer(), probe = kr->AllocShortKeyBuffer();
  kr->MakeShortKeyFromRecordBuffer(records[0].buffer.data(), stored.data());
  kr->MakeShortKeyFromRecordBuffer(search.data(), probe.data());
  // Compared as whole values, the shorter "AB" sorts before "ABC".
  EXPECT_EQ(kr->CompareShortKeys(probe.data(), stored.data(), false, Session(), nullptr, nullptr), -1);
  kr->SetPartialCompare(search.data(), true);
  // The length comes from the text in the search record: "AB" gives 2.
  EXPECT_EQ(kr->CompareLength(0), 2);
  EXPECT_EQ(kr->CompareShortKeys(probe.data(), stored.data(), false, Session(), nullptr, nullptr), 0)
      << "\"AB\" is a prefix of \"ABC\"";
  // The setting stays on the key reference, so it has to be switched off before the estimates
  // below use the index; -1 means no length limit.
  kr->SetPartialCompare(search.data(), false);
  EXPECT_EQ(kr->CompareLength(0), -1);
  // A range that selects nothing is estimated at 0, never above the table.
  std::vector<uint8_t> high = records[0].buffer;
  std::memcpy(high.data() + offset, "Z", 2);
  TZORScanSearchCondition from(high.data()), to(high.data());
  // Together with the upper bound this asks for S > "Z" and S <= "Z", which no value meets.
  from.Condition = scGreater;
  from.KeyFieldCount = to.KeyFieldCount = 1;
  to.Condition = scLowerEqual;
  EXPECT_EQ(index->GetApproxRangeRecordCount(Session(), 2, &from, &to), 0);
  // The range is now "AB" to "Z" and covers both rows. The result is an estimate, so only its
  // limits are checked.
  from.KeyRecordBuffer = search.data();
  from.Condition = scGreaterEqual;
  const int64_t all = index->GetApproxRangeRecordCount(Session(), 2, &from, &to);
  EXPECT_GE(all, 0);
  EXPECT_LE(all, 2);
}

// Navigation edges: an empty index has no first or last entry to stand on
// (the table answers an empty table before it asks its index); the search
// for a vanished record's neighbour passes over every entry with the
// record's key; a record number is asked with the record's own key, and a
// key that is not its entry's gives -1; an update that keeps the key
// changes no page.
TEST_F(RecordIndexFixture, EmptyIndexesEqualKeysRecordNumbersAndUnchangedKeys) {
  TZORIndexDefs defs;
  TZORIndexDef& def = AddIndex(defs, "IK", {{"K"}});
  {
    // The scope drops this index before rows are inserted; a fresh one is then built from the same
    // definition.
    auto empty = Build(def);
    std::vector<uint8_t> buffer(size_t(table_->FieldManager()->FieldDefs.GetMemoryRecordBufferSize()), 0);
    TZORNavigationInfo info;
    info.RecordBuffer = buffer.data();
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    empty->GetRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrError);
    info.GetRecordMode = grmPrior;
    info.FirstPosition = false;
    info.LastPosition = true;
    empty->GetRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrError);
  }
  Insert(3, "a");
  for (int i = 0; i < 3; ++i) Insert(5, "b" + std::to_string(i));
  Insert(7, "c");
  auto index = Build(def);
  const std::vector<Record> records = Records();  // K = 3, 5, 5, 5, 7
  // The second of the three rows with K = 5, so equal keys lie on both sides of it.
  const Record& middle = records[2];
  // Asks for the neighbour of a given id and key. The two are separate parameters so that an id
  // which no longer exists can be paired with a real key.
  const auto closest = [&](const TZORPageItemID& id, const std::vector<uint8_t>& key_record, TZORGetRecordMode mode) {
    std::vector<uint8_t> buffer = key_record;
    TZORNavigationInfo info;
    info.RecordBuffer = buffer.data();
    info.RecordID = id;
    info.GetRecordMode = mode;
    index->GetClosestRecordBuffer(Session(), info, nullptr, 1);
    EXPECT_EQ(info.GetRecordResult, grrOK);
    return info.RecordID;
  };
  // The answer is the row with 7, not the third 5; backward it is the row with 3, not the first 5.
  EXPECT_EQ(closest(middle.id, middle.buffer, grmNext), records[4].id);
  EXPECT_EQ(closest(middle.id, middle.buffer, grmPrior), records[0].id);
  // A page beyond the last record's page sorts this id after all the 5s. Going back must still
  // skip them and reach 3.
  const TZORPageItemID vanished{records.back().id.PageNo + 10, 0};
  EXPECT_EQ(closest(vanished, middle.buffer, grmNext), records[4].id);
  EXPECT_EQ(closest(vanished, middle.buffer, grmPrior), records[0].id);

  // 3 is number 1 and the first 5 is number 2, so the middle 5 is number 3.
  EXPECT_EQ(index->GetRecNoByRecordID(Session(), middle.id, middle.buffer.data()), 3);
  std::vector<uint8_t> other_key = middle.buffer;
  // The id exists, but no entry pairs it with key 6.
  WriteInt32(other_key.data() + table_->FieldManager()->FieldDefs.GetDef(0)->MemoryOffset(), 6);
  EXPECT_EQ(index->GetRecNoByRecordID(Session(), middle.id, other_key.data()), -1);

  // Building the index left changed pages behind. They must be committed first, or the final check
  // would see them instead of the effect of the update.
  store_.ApplyChanges(Session());
  std::vector<uint8_t> edited = middle.buffer;
  std::vector<uint8_t> current = middle.buffer;
  current[size_t(table_->FieldManager()->FieldDefs.GetDef(1)->MemoryOffset())] = 'z';  // S changes, K stays
  cursor_->EditRecordBuffer = edited.data();
  // The cursor outlives this test's local vectors, so its own buffer pointer is put back once the
  // updates are done.
  uint8_t* saved = cursor_->CurrentRecordBuffer;
  cursor_->CurrentRecordBuffer = current.data();
  cursor_->CurrentRecordID = middle.id;
  index->UpdateRecord(*cursor_, true);
  // Both values of the flag are run, and neither may touch a page when K is the same in the two
  // buffers.
  index->UpdateRecord(*cursor_, false);
  cursor_->CurrentRecordBuffer = saved;
  cursor_->EditRecordBuffer = nullptr;
  EXPECT_FALSE(store_.HasPendingChanges(Session()));
}

TEST_F(RecordIndexFixture, BadIndexDefinitionsAreRefused) {
  TZORFieldDefs fields;
  AddField(fields, "K", aftInteger);
  AddField(fields, "B", aftBlob);
  TZORMemoryTableDataDouble& table = db_.CreateTable("B", fields);
  TZORBaseIndexManager manager(&table, nullptr);
  manager.PageManager = &store_;
  TZORIndexDefs defs;
  TZORIndexDef& missing = AddIndex(defs, "IX", {{"NOPE"}});
  TZORIndexDef& blob = AddIndex(defs, "IB", {{"B"}});
  // The same index object takes both refusals, so the first failed open must leave it able to
  // report the second.
  TZORBTreeRecordIndex index(&manager);
  std::string message;
  EXPECT_EQ(ErrorCodeOf([&] { index.OpenIndex(missing); }, &message), 20043);
  EXPECT_NE(message.find("Cannot find index field 'NOPE'"), std::string::npos);
  EXPECT_EQ(ErrorCodeOf([&] { index.OpenIndex(blob); }), 20295);
}

TEST(KeyPath, NumbersOrderAndDepthChecks) {
  TZORKeyPath path;
  // The arguments are page number, entry number and the page's entry count, from the root
  // downwards.
  path.AddItem(5, 0, 3);
  path.AddItem(9, 2, 4);
  EXPECT_EQ(path.GetBitmapRecNoByIndexPosition(9), 13);
  TZORKeyPath back;
  // The number carries depth and entry numbers only, so page numbers come back as -1. Decoding
  // must use the same 9 as encoding.
  back.FillItemsByBitmapRecNo(13, 9);
  ASSERT_EQ(back.Count, 2);
  EXPECT_EQ(back.Items[0].EntryNo, 0);
  EXPECT_EQ(back.Items[1].EntryNo, 2);
  EXPECT_EQ(back.Items[0].PageNo, -1);
  // Despite the name the result is a fraction of 1. Entry 0 of 3 adds nothing, and each of the 4
  // entries below covers 1/12, so entry 2 gives 2/12, about 0.167.
  EXPECT_DOUBLE_EQ(path.GetApproxRecNoInPercents(), 0.0 / 3 + 2.0 / 12);
  TZORKeyPath shallow;
  shallow.AddItem(5, 0, 3);
  // Paths of different depth cannot come from one tree, so comparing them is an error, not an
  // order.
  EXPECT_EQ(ErrorCodeOf([&] { path.Compare(shallow); }), 20051);
  TZORKeyPath other;
  other.AddItem(5, 0, 3);
  // Both paths take entry 0 of root page 5 but arrive at different pages, 8 and 9. That
  // contradiction is reported as 20052.
  other.AddItem(8, 2, 4);
  EXPECT_EQ(ErrorCodeOf([&] { path.Compare(other); }), 20052);
  // With the pages in agreement the entry numbers decide: 2 lies before 3, hence -1.
  other.Items[1] = {9, 3, 4};
  EXPECT_EQ(path.Compare(other), -1);
  TZORKeyPath deep;
  // Fills the path to its limit without an error, so only the extra item is refused.
  for (int i = 0; i < TZORKeyPath::kMaxLevels; ++i) deep.AddItem(i, 0, 1);
  EXPECT_EQ(ErrorCodeOf([&] { deep.AddItem(99, 0, 1); }), 20051) << "a path has room for 32 levels";
}

}  // namespace
}  // namespace zor
