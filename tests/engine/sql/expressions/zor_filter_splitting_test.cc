// Splitting a WHERE condition over a tree of operators: each part goes to
// the lowest operator that can evaluate it, never below an outer join;
// equalities between two operators become join columns.
#include <gtest/gtest.h>

#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_sql_expression.h"
#include "engine/sql/lexer/zor_sql_lexer.h"
#include "platform/text/case_map.h"
#include "tests/engine/core/core_table_util.h"

namespace zor {
namespace {

using zortest::ErrorCodeOf;

// A table (name and columns) or a join of two operators; it keeps the
// filters it is given.
class TreeAO : public TZORAO {
 public:
  TreeAO(std::string table, std::vector<std::string> columns) : table_(std::move(table)), columns_(std::move(columns)) {}
  TreeAO(TreeAO* left, TreeAO* right, bool outer) : left_(left), right_(right), outer_(outer) {}

  bool FieldExists(std::string_view field_name, std::string_view table_name, bool, std::vector<int32_t>& numbers,
                   bool, bool, TZORQualifierMatch) override {
    if (left_ != nullptr) {
      std::vector<int32_t> l, r;
      left_->FieldExists(field_name, table_name, false, l, false, false, TZORQualifierMatch::kAliasOrName);
      right_->FieldExists(field_name, table_name, false, r, false, false, TZORQualifierMatch::kAliasOrName);
      numbers.insert(numbers.end(), l.begin(), l.end());
      numbers.insert(numbers.end(), r.begin(), r.end());
      return !numbers.empty();
    }
    if (!table_name.empty() && zet::AnsiUpperCase(table_name) != table_) return false;
    for (size_t i = 0; i < columns_.size(); ++i)
      if (zet::AnsiUpperCase(field_name) == columns_[i]) numbers.push_back(static_cast<int32_t>(i));
    return !numbers.empty();
  }
  std::string GetFieldNameByColumnNo(int32_t) override { return {}; }
  TZORAdvancedFieldType GetFieldType(int32_t) override { return aftInteger; }
  int32_t GetFieldSize(int32_t) override { return 4; }
  int32_t GetFieldPrecision(int32_t) override { return 0; }
  void GetFieldValue(TZORVariant&, int32_t, bool, bool) override {}
  TZORAO* LeftAO() const override { return left_; }
  TZORAO* RightAO() const override { return right_; }
  bool IsOuterJoin() const override { return outer_; }
  void SetFilter(std::unique_ptr<TZORSQLExpression> filter) override {
    if (filter_) filter_->AddAndMoveNodesFromExpression(*filter);
    else filter_ = std::move(filter);
  }

  // How many parts the filter has (ANDed conditions).
  int32_t Parts() const { return PartsOf(filter_.get()); }
  static int32_t PartsOf(const TZORSQLExpression* e) {
    if (e == nullptr || e->Root() == nullptr) return 0;
    return e->Root()->Operator == doAND ? e->Root()->ChildCount() : 1;
  }

 private:
  std::string table_;
  std::vector<std::string> columns_;
  TreeAO* left_ = nullptr;
  TreeAO* right_ = nullptr;
  bool outer_ = false;
  std::unique_ptr<TZORSQLExpression> filter_;
};

std::unique_ptr<TZORSQLExpression> Parse(const std::string& text) {
  auto expression = std::make_unique<TZORSQLExpression>();
  TZORLexer lexer(text, true, nullptr);
  lexer.GetNextCommand();
  expression->ParseForBooleanExpression(lexer);
  return expression;
}

TEST(FilterSplitting, PartsGoToTheLowestOperatorThatCanEvaluateThem) {
  struct Case {
    const char* where;
    bool outer;
    int32_t a, b, join, left;  // parts at table A, table B, the join, and left over
  } cases[] = {
      {"A.X = 1 AND B.Y = 2", false, 1, 1, 0, 0},
      {"A.X = 1 AND B.Y = 2 AND A.K > 0", false, 2, 1, 0, 0},
      {"A.X = 1 AND B.Y = 2", true, 0, 0, 2, 0},  // nothing below an outer join
      {"A.X = 1 OR B.Y = 2", false, 0, 0, 1, 0},  // OR stays whole
      {"X = Y AND A.X > 0", false, 1, 0, 1, 0},
      {"A.X = 1 AND Z = 3", false, 1, 0, 0, 1},   // no operator has Z
      {"A.X = B.Y + 1", false, 0, 0, 1, 0},       // needs both tables
      {"B.Y IS NULL", false, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TreeAO a("A", {"X", "K"}), b("B", {"Y", "K"});
    TreeAO join(&a, &b, c.outer);
    std::unique_ptr<TZORSQLExpression> where = Parse(c.where);
    where->ApplyFilterParts(&join, nullptr, nullptr, true, false);
    EXPECT_EQ(a.Parts(), c.a);
    EXPECT_EQ(b.Parts(), c.b);
    EXPECT_EQ(join.Parts(), c.join);
    EXPECT_EQ(TreeAO::PartsOf(where.get()), c.left);
  }
}

TEST(FilterSplitting, EqualitiesBetweenTwoOperatorsBecomeJoinColumns) {
  TreeAO a("A", {"X", "K"}), b("B", {"Y", "K"});
  std::unique_ptr<TZORSQLExpression> on = Parse("A.K = B.K AND A.X = 1 AND Y = A.X AND A.X = A.K");
  TZORFields first, second;
  EXPECT_EQ(on->ExtractJoinConditions(&a, &b, first, second), 2);
  ASSERT_EQ(first.ItemCount(), 2);
  ASSERT_EQ(second.ItemCount(), 2);
  // In the operands' order, not the operators'.
  EXPECT_EQ(zet::AnsiUpperCase(first.Items[0].TableName + "." + first.Items[0].FieldName), "A.K");
  EXPECT_EQ(zet::AnsiUpperCase(second.Items[0].TableName + "." + second.Items[0].FieldName), "B.K");
  EXPECT_EQ(zet::AnsiUpperCase(first.Items[1].FieldName), "Y");
  EXPECT_EQ(zet::AnsiUpperCase(second.Items[1].TableName + "." + second.Items[1].FieldName), "A.X");
  EXPECT_EQ(TreeAO::PartsOf(on.get()), 2);

  std::unique_ptr<TZORSQLExpression> single = Parse("B.K = A.K");
  TZORFields l1, l2;
  EXPECT_EQ(single->ExtractJoinConditions(&a, &b, l1, l2), 1);
  EXPECT_TRUE(single->IsEmpty());

  // A column both operators have cannot join them.
  TZORFields f1, f2;
  EXPECT_EQ(ErrorCodeOf([&] { Parse("K = B.K")->ExtractJoinConditions(&a, &b, f1, f2); }), 10404);
  EXPECT_EQ(ErrorCodeOf([&] { Parse("A.X = K")->ExtractJoinConditions(&a, &b, f1, f2); }), 10405);
}

// A WHERE of very many ANDed parts is split in one pass over them: taking
// the parts out one at a time moved all that followed each time, and
// 100,000 parts took four minutes. 200,000 parts, a third for each table
// and a third joining them, land where the short cases put them, and the
// equalities become the join's columns in their order.
TEST(FilterSplitting, ManyAndedPartsSplitInOnePass) {
  constexpr int kEach = 66'667;
  std::string where;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    where += (i ? " AND A.X = " : "A.X = ") + n + " AND B.Y = " + n + " AND A.K = B.K";
  }
  TreeAO a("A", {"X", "K"}), b("B", {"Y", "K"});
  TreeAO join(&a, &b, false);
  std::unique_ptr<TZORSQLExpression> condition = Parse(where);
  condition->ApplyFilterParts(&join, nullptr, nullptr, true, false);
  EXPECT_EQ(a.Parts(), kEach);
  EXPECT_EQ(b.Parts(), kEach);
  EXPECT_EQ(join.Parts(), kEach);
  EXPECT_EQ(TreeAO::PartsOf(condition.get()), 0);

  std::unique_ptr<TZORSQLExpression> on = Parse(where);
  TZORFields first, second;
  EXPECT_EQ(on->ExtractJoinConditions(&a, &b, first, second), kEach);
  EXPECT_EQ(first.ItemCount(), kEach);
  EXPECT_EQ(TreeAO::PartsOf(on.get()), 2 * kEach);
}

// ANDs in parentheses dissolve into the root in one pass as well, the
// parts in the order they are written.
TEST(FilterSplitting, ManyAndsInParenthesesFlattenInOnePass) {
  constexpr int kPairs = 100'000;
  std::string where;
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    where += (i ? " AND (A.X = " : "(A.X = ") + n + " AND B.Y = " + n + ")";
  }
  std::unique_ptr<TZORSQLExpression> condition = Parse(where);
  ASSERT_EQ(TreeAO::PartsOf(condition.get()), 2 * kPairs);
  for (int i = 0; i < 2 * kPairs; ++i) {
    TZORExprNode* part = condition->Root()->Child(i);
    ASSERT_EQ(zet::AnsiUpperCase(AsFieldNode(part->Child(0))->FFieldName), i % 2 ? "Y" : "X") << i;
    ASSERT_EQ(part->Child(1)->Value.AsInteger(), i / 2) << i;
  }
}

TEST(FilterSplitting, MergingFlattensAnds) {
  std::unique_ptr<TZORSQLExpression> kept = Parse("X = 1");
  std::unique_ptr<TZORSQLExpression> added = Parse("Y = 2 AND (Z = 3 AND K = 4)");
  kept->AddAndMoveNodesFromExpression(*added);
  EXPECT_EQ(TreeAO::PartsOf(kept.get()), 4);
  EXPECT_EQ(added->Root(), nullptr);
  TZORSQLExpression empty;
  std::unique_ptr<TZORSQLExpression> one = Parse("X = 1 OR Y = 2");
  empty.AddAndMoveNodesFromExpression(*one);
  ASSERT_NE(empty.Root(), nullptr);
  EXPECT_EQ(empty.Root()->Operator, doOR);
  // An operator that keeps no filter refuses one.
  class NoFilter : public TreeAO {
   public:
    NoFilter() : TreeAO("N", {}) {}
    void SetFilter(std::unique_ptr<TZORSQLExpression> f) override { TZORAO::SetFilter(std::move(f)); }
  } no_filter;
  EXPECT_EQ(ErrorCodeOf([&] { no_filter.SetFilter(Parse("X = 1")); }), 42300);
}

}  // namespace
}  // namespace zor
