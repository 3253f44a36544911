// The merge of two scan conditions on one index, proved by enumeration:
// over every pair of conditions on a two-column index and a small domain of
// keys, the merged conditions select exactly the records the two select
// together, and a contradiction is reported only when nothing satisfies
// both.
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/managers/zor_scan_planner.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;

// Lies outside the real values 0 to 2, so it can mark NULL in the domain without hiding a key.
constexpr int kNull = -1;
const int kDomain[] = {kNull, 0, 1, 2};
const TZORSearchCondition kConditions[] = {scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual};

// The parameter is the direction of column A, true for descending; B is ascending in both runs.
// The table stays empty, as records and keys are bare buffers handed to the index comparison.
class MergeEnumeration : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    AddField(fields_, "A", aftInteger);
    AddField(fields_, "B", aftInteger);
    AddIndex(indexes_, "IX", {{"A", GetParam()}, {"B"}});
    table_ = &db_.CreateTable("T", fields_, &indexes_);
    cursor_ = db_.OpenCursor("T");
    index_id_ = table_->IndexManager()->IndexDefs.GetDef(0)->ObjectID;
    for (int a : kDomain)
      for (int b : kDomain) records_.push_back(Record(a, b));
    // Each condition gets 4 one-column and 16 two-column keys, so there are 5 * 20 = 100 keys and
    // 10,000 ordered pairs, each tried on 16 records.
    for (TZORSearchCondition c : kConditions) {
      // B is filled with NULL only to complete the buffer; a count of 1 keeps it out of the
      // comparison.
      for (int a : kDomain) keys_.push_back({c, 1, Record(a, kNull)});
      for (int a : kDomain)
        for (int b : kDomain) keys_.push_back({c, 2, Record(a, b)});
    }
  }

  // Needs the open cursor for the buffer size and field offsets, so SetUp may call it only after
  // OpenCursor.
  std::vector<uint8_t> Record(int a, int b) const {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->RecordBufferSize()), 0);
    const int values[] = {a, b};
    for (int f = 0; f < 2; ++f) {
      SetNullField(record.data(), f, values[f] == kNull);
      if (values[f] != kNull)
        std::memcpy(record.data() + cursor_->FieldDefs.GetDef(f)->MemoryOffset(), &values[f], 4);
    }
    return record;
  }

  struct Key {
    TZORSearchCondition condition;
    int32_t count;
    std::vector<uint8_t> record;
  };

  std::unique_ptr<TZORScanSearchCondition> Make(Key& key) {
    // The condition is given a pointer to the key's bytes. keys_ is not changed after SetUp, so
    // that pointer stays valid throughout the test.
    auto condition = std::make_unique<TZORScanSearchCondition>(key.record.data());
    condition->Condition = key.condition;
    condition->KeyFieldCount = key.count;
    condition->KeyRecordBufferSize = static_cast<int32_t>(key.record.size());
    condition->IndexID = index_id_;
    return condition;
  }

  bool Holds(const TZORScanSearchCondition& condition, const std::vector<uint8_t>& record) {
    TZORIndex& index = table_->IndexManager()->OpenIndex(index_id_);
    // Only the first KeyFieldCount columns are compared, so a one-column key accepts or refuses
    // all records with the same A alike.
    return ConditionHoldsFor(condition.Condition, index.CompareRecordBuffersByIndex(record.data(), condition.KeyRecordBuffer,
                                                                                    condition.KeyFieldCount));
  }

  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  TZORIndexDefs indexes_;
  TZORMemoryTableDataDouble* table_ = nullptr;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
  int32_t index_id_ = -1;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<Key> keys_;
};

TEST_P(MergeEnumeration, MergedConditionsSelectTheIntersection) {
  TZORScanPlanner planner(*table_, *cursor_);
  int merged_pairs = 0, contradictions = 0;
  for (Key& first : keys_) {
    // The inner loop runs over all keys again, so each pair is tried in both orders and each key
    // is also merged with itself.
    for (Key& second : keys_) {
      auto c1 = Make(first);
      auto c2 = Make(second);
      TZORScanSearchConditionArray conditions;
      conditions.AddCondition(*c1);
      conditions.AddCondition(*c2);
      const bool consistent = planner.MergeScanConditions(conditions);
      if (!consistent) ++contradictions;
      if (consistent && conditions.Count() < 2) ++merged_pairs;
      for (const auto& record : records_) {
        const bool apart = Holds(*c1, record) && Holds(*c2, record);
        // Starting from consistent makes a contradiction select nothing, so the assertion fails if
        // even one record satisfies both conditions.
        bool merged = consistent;
        for (int32_t i = 0; merged && i < conditions.Count(); ++i) merged = Holds(conditions.Item(i), record);
        ASSERT_EQ(merged, apart) << "c1 " << int(first.condition) << "/" << first.count << " c2 "
                                 << int(second.condition) << "/" << second.count;
      }
    }
  }
  // The table does merge and does find contradictions.
  EXPECT_GT(merged_pairs, 1000);
  // The equality above would also hold for a planner that never merged and never reported a
  // contradiction. These floors, out of 10,000 pairs, rule that out.
  EXPECT_GT(contradictions, 1000);
}

INSTANTIATE_TEST_SUITE_P(AscendingAndDescending, MergeEnumeration, ::testing::Bool());

// The third argument is the sign of comparing the first key with the second: 0 for 7 and 7, -1 for
// 10 and 20. The last two are the key lengths, one column each here.
TEST(MergeTable, ExamplesOfTheRules) {
  // a <= 7 and a >= 7 on one column: a = 7.
  EXPECT_EQ(MergeOutcome(scLowerEqual, scGreaterEqual, 0, 1, 1), TZORMergeOutcome::kEqualLonger);
  // a > 10 and a > 20: the second.
  EXPECT_EQ(MergeOutcome(scGreater, scGreater, -1, 1, 1), TZORMergeOutcome::kTakeSecond);
  // a = 5 and a < 5: nothing.
  EXPECT_EQ(MergeOutcome(scEqual, scLower, 0, 1, 1), TZORMergeOutcome::kContradiction);
}

}  // namespace
}  // namespace zor
