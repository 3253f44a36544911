// Aggregates driven as the grouping operator drives them, CASE, COALESCE
// and CAST nodes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/sql/expressions/zor_expr_node_aggregated.h"
#include "engine/sql/expressions/zor_expr_node_case.h"
#include "engine/sql/expressions/zor_expr_node_cast.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
// Builds a new node at each call, because the node it is handed to takes it over and a node cannot
// sit in two trees.
TZORExprNodePtr I(int32_t v) { return Const(sqltest::Int(v)); }
TZORExprNodePtr S(std::string_view s) { return Const(sqltest::Str(s)); }
TZORExprNodePtr Null() { return Const(sqltest::Null()); }

// One column X over the given rows (nullptr: NULL).
class AggregateTest : public ::testing::Test {
 protected:
  // A second call replaces the table and destroys the one before. An aggregate that ran over the
  // old table must go through Run again, which binds it to the new one, before it is evaluated.
  void Rows(TZORAdvancedFieldType type, int32_t size, const std::vector<std::unique_ptr<TZORVariant>>& values) {
    table_ = std::make_unique<sqltest::MemoryTable>(
        std::vector<std::tuple<std::string, TZORAdvancedFieldType, int32_t>>{{"X", type, size}});
    for (const auto& v : values) table_->AddRow({v.get()});
  }
  // Runs the aggregate over every row and returns its value.
  const TZORVariant* Run(TZORExprNode& aggregate) {
    // The cursor is bound first, so that the column X can find its field, and Init then starts an
    // empty group. That makes one node usable for several runs.
    aggregate.AssignCursor(table_.get(), nullptr, nullptr);
    aggregate.Init();
    for (size_t r = 0; r < table_->RowCount(); ++r) {
      // The column reads from the buffer assigned last, so each row has to be assigned before
      // Accumulate takes its value.
      aggregate.AssignCursorBuffer(table_->Row(r), false);
      aggregate.Accumulate();
    }
    // The pointer leads into the aggregate's own result, so callers read it while the node is
    // alive and before they run it again.
    return aggregate.GetDataValue();
  }
  TZORExprNodePtr X() { return std::make_unique<TZORExprNodeField>(nullptr, "X", ""); }
  std::unique_ptr<sqltest::MemoryTable> table_;
};

// The NULL comes last, after the listed values. Ints({}, true) is therefore one row holding NULL,
// not an empty table.
std::vector<std::unique_ptr<TZORVariant>> Ints(std::initializer_list<int> values, bool with_null) {
  std::vector<std::unique_ptr<TZORVariant>> rows;
  for (int v : values) rows.push_back(sqltest::Int(v));
  if (with_null) rows.push_back(sqltest::Null());
  return rows;
}

TEST_F(AggregateTest, CountSumAvgSkipNulls) {
  Rows(aftInteger, 0, Ints({1, 2}, true));
  TZORExprNodeAggregated count_all(doCOUNTALL);
  // COUNTALL has no argument and counts rows, here 1, 2 and NULL, so 3; COUNT(X) below leaves the
  // NULL out and gives 2.
  EXPECT_EQ(Run(count_all)->AsInteger(), 3);
  EXPECT_TRUE(count_all.IsAggregatedCountAll());
  TZORExprNodeAggregated count(doCOUNT, false, X());
  EXPECT_EQ(Run(count)->AsInteger(), 2);
  TZORExprNodeAggregated sum(doSUM, false, X());
  EXPECT_EQ(Run(sum)->AsInt64(), 3);
  // The column is 32 bits wide but its sum is kept in 64, and the declared type has to agree with
  // the type of the value.
  EXPECT_EQ(sum.Value.DataType(), bftSignedInt64);
  EXPECT_EQ(sum.GetDataType(), aftLargeint);
  TZORExprNodeAggregated avg(doAVG, false, X());
  // The divisor is the number of values that are not NULL: 3 / 2 = 1.5, where counting the NULL
  // row would give 1.
  EXPECT_DOUBLE_EQ(Run(avg)->AsDouble(), 1.5);
  EXPECT_EQ(avg.GetDataType(), aftDouble);
}

TEST_F(AggregateTest, NoValuesGiveNullAndCountZero) {
  Rows(aftInteger, 0, Ints({}, true));
  // The single row is NULL, so none of the four ever receives a value; NULL is expected, not 0.
  // COUNT differs and answers 0.
  for (TZORDataOperator op : {doSUM, doAVG, doMIN, doMAX}) {
    TZORExprNodeAggregated node(op, false, X());
    EXPECT_TRUE(Run(node)->IsNull()) << DataOperatorToText(op);
  }
  TZORExprNodeAggregated count(doCOUNT, false, X());
  EXPECT_EQ(Run(count)->AsInteger(), 0);
}

TEST_F(AggregateTest, SumOfIntegersIn64Bits) {
  Rows(aftInteger, 0, Ints({INT32_MAX, INT32_MAX, 2}, false));
  TZORExprNodeAggregated sum(doSUM, false, X());
  // 2147483647 + 2147483647 + 2 is 4294967296, exactly 2^32, so a sum wrapped to 32 bits would
  // show up as 0.
  EXPECT_EQ(Run(sum)->AsInt64(), 2LL * INT32_MAX + 2);
  // Past 64 bits it raises instead of wrapping.
  std::vector<std::unique_ptr<TZORVariant>> rows;
  // One INT64_MAX still fits the sum; adding the second is what must raise.
  for (int i = 0; i < 2; ++i) {
    auto v = std::make_unique<TZORVariant>(bftSignedInt64);
    v->SetAsInt64(INT64_MAX);
    rows.push_back(std::move(v));
  }
  Rows(aftLargeint, 0, rows);
  TZORExprNodeAggregated big(doSUM, false, X());
  EXPECT_THROW(Run(big), zor::EIntOverflow);
}

TEST_F(AggregateTest, DistinctCountsDistinctValues) {
  Rows(aftInteger, 0, Ints({3, 1, 3, 3, 2, 1}, true));
  TZORExprNodeAggregated count(doCOUNT, true, X());
  // Of 3, 1, 3, 3, 2, 1 and NULL the distinct values are 3, 1 and 2: the count is 3, the sum 6 and
  // the average 6 / 3 = 2. With repeats the sum would be 13.
  EXPECT_EQ(Run(count)->AsInteger(), 3);
  TZORExprNodeAggregated sum(doSUM, true, X());
  EXPECT_EQ(Run(sum)->AsInt64(), 6);
  TZORExprNodeAggregated avg(doAVG, true, X());
  EXPECT_DOUBLE_EQ(Run(avg)->AsDouble(), 2.0);
  // Init starts a new group: nothing of the previous one is remembered.
  EXPECT_EQ(Run(count)->AsInteger(), 3);
  TZORExprNodeAggregated plain(doCOUNT, false, X());
  EXPECT_EQ(Run(plain)->AsInteger(), 6);
}

TEST_F(AggregateTest, MinMaxIgnoreCaseAndNonNumericSumRaises) {
  std::vector<std::unique_ptr<TZORVariant>> rows;
  // The mixed case matters: by bytes "Banana" sorts before "apple", since 'B' is less than 'a',
  // and both expectations below would be swapped.
  rows.push_back(sqltest::Str("apple"));
  rows.push_back(sqltest::Str("Banana"));
  rows.push_back(sqltest::Null(bftVarchar));
  Rows(aftString, 10, rows);
  TZORExprNodeAggregated max(doMAX, false, X());
  EXPECT_EQ(Run(max)->AsAnsiString(), "Banana");
  TZORExprNodeAggregated min(doMIN, false, X());
  EXPECT_EQ(Run(min)->AsAnsiString(), "apple");
  // One more than the column's declared size of 10.
  EXPECT_EQ(min.GetDataSize(), 11);
  TZORExprNodeAggregated sum(doSUM, false, X());
  // SUM and AVG refuse text with an error number each, so a caller can tell which of them failed.
  EXPECT_EQ(Raised([&] { Run(sum); }).NativeError(), 30132);
  TZORExprNodeAggregated avg(doAVG, false, X());
  EXPECT_EQ(Raised([&] { Run(avg); }).NativeError(), 30133);
}

TEST(CaseNode, SimpleSearchedAndCoalesce) {
  {  // CASE 'ABC' WHEN 'abc' THEN 1 END
    // The operand and the WHEN value differ in case alone, and the branch is still taken.
    auto node = TZORExprNodeCase::CreateSimpleCase(S("ABC"));
    node->AddWhenExpression(S("abc"));
    node->AddResultExpression(I(1));
    EXPECT_EQ(node->GetDataValue()->AsInteger(), 1);
  }
  {  // CASE NULL WHEN NULL THEN 1 END
    // In the simple form a NULL operand matches a NULL WHEN value, whereas a NULL condition in the
    // searched form below does not select its branch.
    auto node = TZORExprNodeCase::CreateSimpleCase(Null());
    node->AddWhenExpression(Null());
    node->AddResultExpression(I(1));
    EXPECT_EQ(node->GetDataValue()->AsInteger(), 1);
  }
  {  // A NULL condition is not TRUE: the next WHEN, the ELSE or NULL answers.
     // WHEN FALSE without ELSE is NULL.
    auto node = TZORExprNodeCase::CreateSearchedCase();
    node->AddWhenExpression(Null());
    node->AddResultExpression(I(1));
    EXPECT_TRUE(node->GetDataValue()->IsNull());
    // The ELSE is added after the node has already been evaluated once; the next evaluation must
    // use it and not the NULL found before.
    node->SetElseResultExpression(I(3));
    EXPECT_EQ(node->GetDataValue()->AsInteger(), 3);
    auto next = TZORExprNodeCase::CreateSearchedCase();
    next->AddWhenExpression(Null());
    next->AddResultExpression(I(1));
    next->AddWhenExpression(std::make_unique<TZORExprNodeComparison>(doEQ, I(2), I(2), true, true, false));
    next->AddResultExpression(I(2));
    EXPECT_EQ(next->GetDataValue()->AsInteger(), 2);
    auto other = TZORExprNodeCase::CreateSearchedCase();
    other->AddWhenExpression(std::make_unique<TZORExprNodeComparison>(doEQ, I(1), I(2), true, true, false));
    other->AddResultExpression(I(1));
    EXPECT_TRUE(other->GetDataValue()->IsNull());
    other->SetElseResultExpression(I(9));
    EXPECT_EQ(other->GetDataValue()->AsInteger(), 9);
  }
  {  // COALESCE(NULL, NULL, 3)
    // The arguments are pushed one at a time because owning pointers cannot be copied out of an
    // initializer list.
    std::vector<TZORExprNodePtr> args;
    args.push_back(Null());
    args.push_back(Null());
    args.push_back(I(3));
    auto node = TZORExprNodeCase::CreateCoalesce(std::move(args));
    EXPECT_EQ(node->GetDataValue()->AsInteger(), 3);
  }
}

TEST(CaseNode, SizeUnifiesBranchTypesWithCasts) {
  auto node = TZORExprNodeCase::CreateSearchedCase();
  node->AddWhenExpression(std::make_unique<TZORExprNodeComparison>(doEQ, I(1), I(1), true, true, false));
  node->AddResultExpression(S("abcdef"));
  node->SetElseResultExpression(I(12));
  EXPECT_EQ(node->GetDataType(), aftString);
  // The larger of the two branches wins: "abcdef" needs 6 characters, a 32-bit integer up to 11,
  // as in -2147483648.
  EXPECT_EQ(node->GetDataSize(), 11);  // the integer's text size
  // The ELSE was passed in as a plain constant, so the cast found here was put around it by the
  // CASE node itself, which makes both branches text.
  EXPECT_NE(dynamic_cast<TZORExprNodeCast*>(node->FElseResultExpression), nullptr);
  // Children run WHEN, THEN, ELSE, so the ELSE is number 2. Putting in the cast must change the
  // child list and the member alike, or a walk over the children would reach a different node.
  EXPECT_EQ(node->Child(2), node->FElseResultExpression);
  EXPECT_EQ(node->GetDataValue()->AsAnsiString(), "abcdef");
}

TEST(CastNode, ConvertsAndCutsText) {
  // The third argument is the wanted text size: "12345" cut to 3 characters is "123". A null
  // pointer there means that no size was given.
  TZORExprNodeCast cut(I(12345), aftString, I(3));
  EXPECT_EQ(cut.GetDataValue()->AsAnsiString(), "123");
  EXPECT_EQ(cut.GetDataSize(), 3);
  TZORExprNodeCast number(S("42"), aftInteger, nullptr);
  EXPECT_EQ(number.GetDataValue()->AsInteger(), 42);
  EXPECT_EQ(number.GetDataValue()->DataType(), bftSignedInt32);
  TZORExprNodeCast null(Null(), aftInteger, nullptr);
  EXPECT_TRUE(null.GetDataValue()->IsNull());
  // A NULL result still carries the target type, although the source was an untyped NULL constant.
  EXPECT_EQ(null.GetDataValue()->DataType(), bftSignedInt32);
  TZORExprNodeCast text(I(7), aftString, nullptr);
  // Without a size the text gets room for the longest 32-bit integer, 11 characters with the sign,
  // though "7" needs one.
  EXPECT_EQ(text.GetDataSize(), 11);
  EXPECT_EQ(text.GetDataType(), aftString);
}

}  // namespace
