// Column nodes bound to a query operator instead of a cursor: the first
// matching column is taken, an ambiguous name cannot be assigned, outer
// columns come from the parent operator, aggregates only sit on grouping
// operators.
#include <gtest/gtest.h>

#include "engine/sql/expressions/zor_ao.h"
#include "engine/sql/expressions/zor_expr_node_aggregated.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "platform/text/case_map.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

// An operator with named columns (table, name) and one current row; the
// columns' table may carry an alias.
class FakeAO : public TZORAO {
 public:
  struct Column {
    std::string table, name;
    TZORAdvancedFieldType type;
    int32_t value;
    std::string alias = {};
  };
  explicit FakeAO(std::vector<Column> columns, bool group_by = false)
      : columns_(std::move(columns)), group_by_(group_by) {}

  bool FieldExists(std::string_view field_name, std::string_view table_name, bool, std::vector<int32_t>& numbers, bool,
                   bool, TZORQualifierMatch match) override {
    numbers.clear();
    const std::string qualifier = zet::AnsiUpperCase(table_name);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      const bool by_alias = !c.alias.empty() && zet::AnsiUpperCase(c.alias) == qualifier;
      const bool by_name = zet::AnsiUpperCase(c.table) == qualifier &&
                           (c.alias.empty() || match == TZORQualifierMatch::kAliasOrName);
      if (zet::AnsiUpperCase(c.name) == zet::AnsiUpperCase(field_name) && (qualifier.empty() || by_alias || by_name))
        numbers.push_back(static_cast<int32_t>(i));
    }
    return !numbers.empty();
  }
  std::string GetFieldNameByColumnNo(int32_t n) override { return columns_[static_cast<size_t>(n)].name; }
  TZORAdvancedFieldType GetFieldType(int32_t n) override { return columns_[static_cast<size_t>(n)].type; }
  int32_t GetFieldSize(int32_t) override { return 0; }
  int32_t GetFieldPrecision(int32_t) override { return 0; }
  void GetFieldValue(TZORVariant& value, int32_t n, bool, bool) override {
    value.Clear(bftSignedInt32);
    value.SetAsInteger(columns_[static_cast<size_t>(n)].value);
  }
  bool IsGroupBy() const override { return group_by_; }

 private:
  std::vector<Column> columns_;
  bool group_by_;
};

TEST(OperatorBinding, ColumnsOfOperators) {
  FakeAO join({{"T1", "ID", aftInteger, 1}, {"T2", "ID", aftInteger, 2}, {"T2", "V", aftSmallint, 9}});
  FakeAO outer({{"O", "K", aftInteger, 42}});

  TZORExprNodeField qualified(nullptr, "id", "t2");
  qualified.AssignAO(&join, nullptr, nullptr);
  EXPECT_EQ(qualified.GetDataValue()->AsInteger(), 2);
  EXPECT_EQ(qualified.GetDataType(), aftInteger);

  // Ambiguous without a qualifier: not assignable, though AssignAO takes
  // the first match.
  TZORExprNodeField ambiguous(nullptr, "ID", "");
  EXPECT_FALSE(ambiguous.CanBeAssigned(&join, nullptr, nullptr, false));
  TZORExprNodeField v(nullptr, "v", "");
  EXPECT_TRUE(v.CanBeAssigned(&join, nullptr, nullptr, false));
  EXPECT_FALSE(v.FGetFromParent);
  v.AssignAO(&join, nullptr, nullptr);
  EXPECT_EQ(v.GetDataValue()->AsInteger(), 9);
  EXPECT_EQ(v.GetDataType(), aftSmallint);

  // A column of the outer query.
  TZORExprNodeField k(nullptr, "K", "");
  EXPECT_TRUE(k.CanBeAssigned(&join, &outer, nullptr, false));
  EXPECT_TRUE(k.FGetFromParent);
  k.AssignAO(&join, &outer, nullptr);
  EXPECT_EQ(k.GetDataValue()->AsInteger(), 42);

  TZORExprNodeField missing(nullptr, "NOPE", "X");
  EXPECT_FALSE(missing.CanBeAssigned(&join, &outer, nullptr, false));
  const EZORException e = Raised([&] { missing.AssignAO(&join, &outer, nullptr); });
  EXPECT_EQ(e.NativeError(), 30197);
  EXPECT_NE(e.Message().find("'X.NOPE'"), std::string::npos) << e.what();

  EXPECT_TRUE(v.CanBeUsedInGroupBy("a; V"));
  EXPECT_FALSE(v.CanBeUsedInGroupBy("ID"));
}

// ... FROM t1 WHERE x > (SELECT AVG(x) FROM t1 AS t2 WHERE t2.y = t1.y):
// the inner scope answers to T2 and, behind the alias, to T1; t1.y must
// still be the outer row's column. A query of one scope that qualifies by
// the table's name behind its alias keeps binding.
TEST(OperatorBinding, QualifierNamesTheScopeByAliasBeforeTableName) {
  FakeAO inner({{"T1", "X", aftInteger, 10, "T2"}, {"T1", "Y", aftInteger, 11, "T2"}});
  FakeAO outer({{"T1", "X", aftInteger, 20}, {"T1", "Y", aftInteger, 21}});
  struct Case {
    const char* table;
    TZORAO* parent;
    bool from_parent;
    int32_t value;
  } cases[] = {
      {"t1", &outer, true, 21},    // the outer table's name
      {"t2", &outer, false, 11},   // the inner alias
      {"t1", nullptr, false, 11},  // one scope: the name behind the alias
      {"", &outer, false, 11},     // unqualified: the inner scope first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.parent ? " with outer scope" : ""));
    TZORExprNodeField y(nullptr, "Y", c.table);
    ASSERT_TRUE(y.CanBeAssigned(&inner, c.parent, nullptr, false));
    EXPECT_EQ(y.FGetFromParent, c.from_parent);
    y.AssignAO(&inner, c.parent, nullptr);
    EXPECT_EQ(y.GetDataValue()->AsInteger(), c.value);
  }
}

TEST(OperatorBinding, AggregatesOnlyOnGroupingOperators) {
  FakeAO rows({{"T", "X", aftInteger, 5}});
  FakeAO grouping({{"T", "X", aftInteger, 5}}, true);
  TZORExprNodeAggregated sum(doSUM, false, std::make_unique<TZORExprNodeField>(nullptr, "X", ""));
  EXPECT_FALSE(sum.CanBeAssigned(&rows, nullptr, nullptr, false));
  EXPECT_TRUE(sum.CanBeAssigned(&grouping, nullptr, nullptr, false));
  sum.AssignAO(&grouping, nullptr, nullptr);
  sum.Init();
  sum.Accumulate();
  sum.Accumulate();
  EXPECT_EQ(sum.GetDataValue()->AsInt64(), 10);
  EXPECT_TRUE(sum.IsAggregated());
  TZORExprNodeAggregated count_all(doCOUNTALL);
  count_all.SetCountAll(17);
  EXPECT_EQ(count_all.GetDataValue()->AsInteger(), 17);
}

}  // namespace
