// Filters served by indexes: the scan conditions a filter gives the core's
// scan planner, and filters evaluated through index scans against the same
// filters evaluated row by row on a table without indexes (the full scan
// is the oracle; the filter differential test holds that one against
// SQLite).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/managers/zor_scan_condition.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;
using zortest::ErrorCodeOf;

void AddColumns(TZORFieldDefs& fields) {
  AddField(fields, "ID", aftInteger);
  AddField(fields, "A", aftInteger);
  AddField(fields, "B", aftInteger);
  AddField(fields, "S", aftString, 5);
  AddField(fields, "F", aftDouble);
  fields.RecalcFieldOffsets();
}

void AddIndexes(TZORIndexDefs& indexes) {
  AddIndex(indexes, "IA", {{"A"}});
  AddIndex(indexes, "IAD", {{"A", true}});
  AddIndex(indexes, "IAB", {{"A"}, {"B"}});
  AddIndex(indexes, "IBDA", {{"B", true}, {"A"}});
  AddIndex(indexes, "IS", {{"S"}});
  AddIndex(indexes, "ISCI", {{"S", false, true}});
  AddIndex(indexes, "ISD", {{"S", true}});
  AddIndex(indexes, "IF", {{"F"}});
}

// One scan condition as the test reads it back.
struct Made {
  std::string index;
  TZORSearchCondition condition;
  int32_t key_fields;
  std::string key;  // the key values, "~" for NULL, space-separated
  bool registered;  // the filter's nodes are taken out while the scan runs
  bool operator==(const Made&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Made& m) {
  return os << m.index << " sc" << static_cast<int>(m.condition) << " k" << m.key_fields << " [" << m.key << "] "
            << (m.registered ? "registered" : "re-checked");
}

class ScanConditionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit();
    AddColumns(fields_);
    TZORIndexDefs indexes;
    AddIndexes(indexes);
    // The table's own definitions carry the object ids the scans name.
    indexes_ = &db_.CreateTable("T", fields_, &indexes).IndexManager()->IndexDefs;
    cursor_ = db_.OpenCursor("T");
  }

  // The conditions `filter` gives, equalities extended as the planner does.
  std::vector<Made> Conditions(const std::string& filter, int32_t session_id = 0) {
    TZORSQLExpression expression;
    expression.ParseForFilter(static_cast<TZORCursor*>(cursor_.get()), filter, false, false);
    TZORScanSearchConditionArray conditions;
    expression.CreateIndexScanConditions(*indexes_, conditions, session_id);
    std::vector<Made> result;
    for (int32_t i = 0; i < conditions.Count(); ++i) {
      TZORScanSearchCondition& c = conditions.Item(i);
      const TZORIndexDef& def = *indexes_->GetDefByObjectId(c.IndexID);
      if (c.Condition == scEqual)
        while (expression.ExtendMultiFieldIndexCondition(c, def)) {
        }
      Made made{def.Name, c.Condition, c.KeyFieldCount, "", c.ParentExpressionNodes.size() == size_t(c.KeyFieldCount)};
      for (int32_t k = 0; k < c.KeyFieldCount; ++k) {
        uint8_t* saved = cursor_->CurrentRecordBuffer;
        cursor_->CurrentRecordBuffer = c.KeyRecordBuffer;
        TZORVariant v;
        cursor_->GetFieldValue(v, fields_.GetDefNumberByName(def.GetIndexColumn(k).FieldName), true);
        cursor_->CurrentRecordBuffer = saved;
        made.key += (k ? " " : "") + (v.IsNull() ? std::string("~") : v.AsAnsiString());
      }
      result.push_back(made);
    }
    return result;
  }

  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  TZORIndexDefs* indexes_ = nullptr;
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST_F(ScanConditionFixture, ConditionsFromFilterParts) {
  struct Case {
    const char* filter;
    std::vector<Made> expected;
  } cases[] = {
      // Equality on the first column, extended by equalities only.
      {"A = 5 AND B > 3",
       {{"IA", scEqual, 1, "5", true}, {"IAD", scEqual, 1, "5", true}, {"IAB", scEqual, 1, "5", true},
        {"IBDA", scLower, 1, "3", true}}},
      {"B = 2 AND A = 5",
       {{"IBDA", scEqual, 2, "2 5", true}, {"IA", scEqual, 1, "5", true}, {"IAD", scEqual, 1, "5", true},
        {"IAB", scEqual, 2, "5 2", true}}},
      // The column as the second operand is mirrored.
      {"5 < A", {{"IA", scGreater, 1, "5", true}, {"IAD", scLower, 1, "5", true}, {"IAB", scGreater, 1, "5", true}}},
      {"5 >= A",
       {{"IA", scLowerEqual, 1, "5", false}, {"IAD", scGreaterEqual, 1, "5", false},
        {"IAB", scLowerEqual, 1, "5", false}}},
      {"5 = A", {{"IA", scEqual, 1, "5", true}, {"IAD", scEqual, 1, "5", true}, {"IAB", scEqual, 1, "5", true}}},
      {"5 <> A", {}},
      // NULL sorts below every value (so last in a descending index): a
      // range that reaches the NULL keys is re-checked row by row, since a
      // three-valued comparison is false for NULL.
      {"A < 5", {{"IA", scLower, 1, "5", false}, {"IAD", scGreater, 1, "5", false}, {"IAB", scLower, 1, "5", false}}},
      {"A >= 5",
       {{"IA", scGreaterEqual, 1, "5", true}, {"IAD", scLowerEqual, 1, "5", true},
        {"IAB", scGreaterEqual, 1, "5", true}}},
      {"A <= 5",
       {{"IA", scLowerEqual, 1, "5", false}, {"IAD", scGreaterEqual, 1, "5", false},
        {"IAB", scLowerEqual, 1, "5", false}}},
      // IS [NOT] NULL: a NULL key; IS NULL extends an equality.
      {"A IS NOT NULL",
       {{"IA", scGreater, 1, "~", true}, {"IAD", scLower, 1, "~", true}, {"IAB", scGreater, 1, "~", true}}},
      {"A = 1 AND B IS NULL",
       {{"IA", scEqual, 1, "1", true}, {"IAD", scEqual, 1, "1", true}, {"IAB", scEqual, 2, "1 ~", true},
        {"IBDA", scEqual, 2, "~ 1", true}}},
      // Text: the index's case must be the comparison's.
      {"S = 'ab'", {{"IS", scEqual, 1, "ab", true}, {"ISD", scEqual, 1, "ab", true}}},
      {"UPPER(S) = 'AB'", {{"ISCI", scEqual, 1, "AB", true}}},
      {"UPPER(S) = 'ab'", {}},
      {"LOWER(S) > 'ab'", {{"ISCI", scGreater, 1, "ab", true}}},
      // Never: <>, LIKE, parts of OR and NOT, a text longer than the column,
      // a constant the column's type does not hold, two columns.
      {"A <> 5", {}},
      {"S LIKE 'a%'", {}},
      {"A = 1 OR B = 2", {}},
      {"NOT (A = 1)", {}},
      {"S = 'abcde'", {{"IS", scEqual, 1, "abcde", true}, {"ISD", scEqual, 1, "abcde", true}}},
      {"S = 'abcdef'", {}},
      {"A = 2.5", {}},
      {"A = B", {}},
      // Only the AND chain from the root.
      {"(A = 1 OR B = 1) AND F > 1.5", {{"IF", scGreater, 1, "1.5", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Conditions(c.filter), c.expected) << c.filter;
}

// The operator for swapped operands: the order comparisons turn round,
// = and <> stay, and no other operator has a mirror.
TEST(MirrorDataOperator, TurnsTheComparisonsRoundAndNothingElse) {
  const std::map<TZORDataOperator, TZORDataOperator> mirrored = {
      {doEQ, doEQ}, {doNE, doNE}, {doGT, doLT}, {doLT, doGT}, {doGE, doLE}, {doLE, doGE}};
  for (int op = 0; op < kDataOperatorCount; ++op) {
    const auto it = mirrored.find(static_cast<TZORDataOperator>(op));
    EXPECT_EQ(MirrorDataOperator(static_cast<TZORDataOperator>(op)), it == mirrored.end() ? doUNDEFINED : it->second)
        << op;
  }
}

TEST_F(ScanConditionFixture, TemporaryIndexOfAnotherSessionIsNotOffered) {
  TZORIndexDef* def = indexes_->GetIndexDefByName("IF");
  def->Temporary = true;
  def->SessionID = 7;
  EXPECT_EQ(Conditions("F = 1", 7).size(), 1u);
  EXPECT_TRUE(Conditions("F = 1", 8).empty());
}

TEST_F(ScanConditionFixture, ExtractedNodesLeaveAndComeBackOnce) {
  TZORSQLExpression expression;
  expression.ParseForFilter(static_cast<TZORCursor*>(cursor_.get()), "A = 5 AND (B = 1 OR B = 2) AND S = 'x'", false,
                            false);
  TZORScanSearchConditionArray conditions;
  expression.CreateIndexScanConditions(*indexes_, conditions, 0);
  ASSERT_GE(conditions.Count(), 2);
  TZORExprNode* root = expression.Root();
  ASSERT_EQ(root->ChildCount(), 3);
  // A condition numbered twice, and numbers outside the array, take
  // nothing more.
  expression.RemoveExtractedNodes(conditions, 0, 0);
  expression.RemoveExtractedNodes(conditions, 300, -1);
  EXPECT_EQ(root->ChildCount(), 2);
  const int32_t last = conditions.Count() - 1;  // the condition on S
  expression.RemoveExtractedNodes(conditions, last, 0);
  EXPECT_EQ(root->ChildCount(), 1);
  EXPECT_EQ(root->Child(0)->Operator, doOR);
  expression.RestoreExtractedNodes();
  EXPECT_EQ(root->ChildCount(), 3);
  expression.RestoreExtractedNodes();
  EXPECT_EQ(root->ChildCount(), 3);

  // A root that is the condition itself leaves an empty filter.
  TZORSQLExpression single;
  single.ParseForFilter(static_cast<TZORCursor*>(cursor_.get()), "A = 5", false, false);
  TZORScanSearchConditionArray one;
  single.CreateIndexScanConditions(*indexes_, one, 0);
  ASSERT_GE(one.Count(), 1);
  single.RemoveExtractedNodes(one, 0, -1);
  EXPECT_TRUE(single.IsEmpty());
  single.RestoreExtractedNodes();
  EXPECT_FALSE(single.IsEmpty());
}

TEST_F(ScanConditionFixture, NodesWithoutWhatAConditionNeedsRaise) {
  TZORSQLExpression expression;
  expression.ParseForFilter(static_cast<TZORCursor*>(cursor_.get()), "A = 5 AND A IS NULL", false, false);
  TZORIndexDefs empty;
  TZORIndexDef& no_columns = empty.AddCreated();
  no_columns.Name = "NONE";
  TZORScanSearchConditionArray conditions;
  EXPECT_EQ(ErrorCodeOf([&] { expression.Root()->Child(0)->AddAsIndexScanCondition(conditions, no_columns, &expression); }),
            20057);
  EXPECT_EQ(ErrorCodeOf([&] { expression.Root()->Child(1)->AddAsIndexScanCondition(conditions, no_columns, &expression); }),
            20255);
  EXPECT_EQ(conditions.Count(), 0);
}

// --- Index scans against full scans ----------------------------------------------

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}
  int Int(int low, int high) { return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1)); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  std::string Word() {
    std::string s;
    for (int n = Int(1, 3); n > 0; --n) s += "abAB"[Int(0, 3)];
    return s;
  }

  std::string Leaf() {
    static const char* const ops[] = {"=", "<", ">", "<=", ">=", "<>"};
    const std::string op = ops[Int(0, Chance(90) ? 4 : 5)];
    switch (Int(0, 9)) {
      case 0: case 1: {
        const std::string column = Chance(50) ? "A" : "B";
        const std::string k = std::to_string(Int(-3, 3));
        return Chance(70) ? column + " " + op + " " + k : k + " " + op + " " + column;
      }
      case 2: return std::string(Chance(50) ? "A" : "B") + " " + op + " " + std::to_string(Int(-6, 6) / 2.0);
      case 3: return "F " + op + " " + (Chance(50) ? std::to_string(Int(-3, 3)) : std::to_string(Int(-6, 6) / 2.0));
      case 4: return "S " + op + " '" + Word() + "'";
      case 5: {
        std::string w = Word();
        const bool upper = Chance(50);
        std::transform(w.begin(), w.end(), w.begin(), [&](char c) { return upper ? std::toupper(c) : std::tolower(c); });
        return std::string(upper ? "UPPER(S) " : "LOWER(S) ") + op + " '" + w + "'";
      }
      case 6: {
        static const char* const columns[] = {"A", "B", "S", "F"};
        return std::string(columns[Int(0, 3)]) + (Chance(50) ? " IS NULL" : " IS NOT NULL");
      }
      case 7: return std::string(Chance(50) ? "A" : "S") + " " + op + " NULL";
      case 8: return "S LIKE '" + Word() + "%'";
      default: return "A " + op + " B";
    }
  }

  std::string Filter() {
    std::string f = Leaf();
    for (int n = Int(0, 2); n > 0; --n) {
      if (Chance(15)) f = "(" + f + ") OR " + Leaf();
      else if (Chance(10)) f = "NOT (" + f + ") AND " + Leaf();
      else f += " AND " + Leaf();
    }
    return f;
  }

 private:
  std::mt19937_64 random_;
};

// The ids the cursor shows under `filter`, forward and backward.
std::string Rows(TZORMemoryCursorDouble& cursor, const std::string& filter, const char* order) {
  cursor.UseIndex(order);
  cursor.ActivateFilters(filter, false, false);
  std::set<int32_t> forward, backward;
  cursor.InternalFirst();
  while (cursor.GetRecordBuffer(grmNext) == grrOK) {
    TZORVariant id;
    cursor.GetFieldValue(id, 0, true);
    forward.insert(id.AsInteger());
  }
  cursor.InternalLast();
  while (cursor.GetRecordBuffer(grmPrior) == grrOK) {
    TZORVariant id;
    cursor.GetFieldValue(id, 0, true);
    backward.insert(id.AsInteger());
  }
  cursor.DeactivateFilters();
  std::ostringstream out;
  for (int32_t id : forward) out << id << " ";
  if (forward != backward) out << "(backward differs)";
  return out.str();
}

TEST(IndexScans, AgreeWithFullScans) {
  EngineInit();
  TZORFieldDefs fields;
  AddColumns(fields);
  TZORIndexDefs indexes;
  AddIndexes(indexes);
  TZORTestDatabase db;
  db.CreateTable("T", fields, &indexes);
  db.CreateTable("U", fields);
  std::unique_ptr<TZORMemoryCursorDouble> indexed = db.OpenCursor("T");
  std::unique_ptr<TZORMemoryCursorDouble> plain = db.OpenCursor("U");
  Generator gen(20261212);
  // Few distinct values: duplicates, NULLs (a fifth of the values) and
  // ties in every index.
  for (int id = 1; id <= 80; ++id) {
    TZORVariant v[5];
    v[0].SetAsInteger(id);
    if (!gen.Chance(20)) v[1].SetAsInteger(gen.Int(-3, 3));
    if (!gen.Chance(20)) v[2].SetAsInteger(gen.Int(-3, 3));
    if (!gen.Chance(20)) v[3].SetAsAnsiString(gen.Word());
    if (!gen.Chance(20)) v[4].SetAsDouble(gen.Int(-6, 6) / 2.0);
    ASSERT_TRUE(indexed->InsertRow({&v[0], &v[1], &v[2], &v[3], &v[4]})) << indexed->ErrorMessage;
    ASSERT_TRUE(plain->InsertRow({&v[0], &v[1], &v[2], &v[3], &v[4]})) << plain->ErrorMessage;
  }
  static const char* const orders[] = {"", "IA", "IAD", "IBDA", "ISCI"};
  int mismatches = 0, selective = 0;
  int count = 400;  // ZET_INDEX_SCAN_FILTERS for a longer run
  if (const char* text = std::getenv("ZET_INDEX_SCAN_FILTERS")) count = std::max(1, std::atoi(text));
  for (int i = 0; i < count; ++i) {
    const std::string filter = gen.Filter();
    const std::string expected = Rows(*plain, filter, "");
    const char* order = orders[i % 5];
    const std::string got = Rows(*indexed, filter, order);
    if (!expected.empty() && expected.size() < 150) ++selective;
    if (got != expected && ++mismatches <= 10)
      ADD_FAILURE() << filter << " (order " << order << ")\n  full scan:  " << expected << "\n  index scan: " << got;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(selective, count / 3);
}

}  // namespace
}  // namespace zor
