// The node classes of expression trees, built by hand: NULL rules of
// comparisons and Boolean operators, column binding and reading.
#include <gtest/gtest.h>

#include "engine/sql/expressions/zor_expr_node_boolean.h"
#include "engine/sql/expressions/zor_expr_node_comparison.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_field_name_list.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
TZORExprNodePtr Int(int32_t v) { return Const(sqltest::Int(v)); }
TZORExprNodePtr Str(std::string_view s) { return Const(sqltest::Str(s)); }
TZORExprNodePtr Null(TZORBaseFieldType type = bftSignedInt32) { return Const(sqltest::Null(type)); }
TZORExprNodePtr Bool(bool b) {
  auto v = std::make_unique<TZORVariant>(bftLogical);
  v->SetAsBoolean(b);
  return Const(std::move(v));
}

// -1 NULL, 0 FALSE, 1 TRUE.
int Truth(TZORExprNode& node) {
  const TZORVariant* v = node.GetDataValue();
  // NULL is tested before the Boolean is read, so that it stays distinct from FALSE.
  return v->IsNull() ? -1 : v->AsBoolean() ? 1 : 0;
}

class ColumnTest : public ::testing::Test {
 protected:
  // Row 0 holds 7, 'Mia' and a memo text, and row 1 is NULL in every column. The tests switch
  // between them to compare the same node on a value and on NULL.
  ColumnTest() : table_({{"ID", aftInteger, 0}, {"NAME", aftString, 10}, {"NOTE", aftMemo, 0}}) {
    auto id = sqltest::Int(7);
    auto name = sqltest::Str("Mia");
    auto note = sqltest::Str("long text");
    table_.AddRow({id.get(), name.get(), note.get()});
    table_.AddRow({nullptr, nullptr, nullptr});
  }
  sqltest::MemoryTable table_;
};

TEST_F(ColumnTest, ComparisonOfANullColumnByMode) {
  // Three-valued: NULL = 5 and NULL <> 5 are both FALSE; two-valued: NULL is
  // below every value, so <> and < hold.
  struct Case {
    TZORDataOperator op;
    bool three_valued;
    // The result for the NULL row. Row 0 needs no expectation of its own, since the mode makes no
    // difference when both operands have values.
    int expected;
  } cases[] = {{doEQ, true, 0}, {doNE, true, 0}, {doNE, false, 1}, {doLT, false, 1}, {doGT, false, 0}};
  for (const Case& c : cases) {
    auto field = std::make_unique<TZORExprNodeField>(&table_, "id", "");
    // The comparison takes ownership of the field, so this raw pointer is valid just as long as
    // cmp lives. It is kept to move the field to another row after the tree is built.
    TZORExprNodeField* raw = field.get();
    TZORExprNodeComparison cmp(c.op, std::move(field), Int(5), c.three_valued, false, false);
    raw->AssignCursorBuffer(table_.Row(1), false);
    EXPECT_EQ(Truth(cmp), c.expected) << DataOperatorToText(c.op) << c.three_valued;
    raw->AssignCursorBuffer(table_.Row(0), false);
    // The same tree is now read on row 0, where 7 is compared with 5: <> and > hold, = and < do
    // not. This also shows that no result of the NULL row is kept.
    EXPECT_EQ(Truth(cmp), c.op == doNE || c.op == doGT ? 1 : 0) << DataOperatorToText(c.op);
  }
  // Two NULLs are equal two-valued.
  TZORExprNodeComparison both(doEQ, std::make_unique<TZORExprNodeField>(&table_, "ID", ""), Null(), false, false,
                              false);
  // The buffer is assigned at the comparison this time and has to reach the field below it. If it
  // did not, the field would still read 7 from row 0 and the two sides would differ.
  both.AssignCursorBuffer(table_.Row(1), false);
  EXPECT_EQ(Truth(both), 1);
}

TEST_F(ColumnTest, ReadsBufferAliasesAndBlobs) {
  // A node built with a cursor is bound at once and reads the first row without
  // AssignCursorBuffer.
  TZORExprNodeField name(&table_, "NAME", "");
  EXPECT_EQ(name.GetDataValue()->AsAnsiString(), "Mia");
  EXPECT_TRUE(name.Value.IsDataLinked());
  EXPECT_EQ(name.GetDataType(), aftString);

  TZORExprNodeField note(&table_, "note", "");
  EXPECT_EQ(note.GetDataValue()->AsAnsiString(), "long text");
  // Rebinding has to work for memo columns too, so the text read from row 0 may not linger when
  // the new row is NULL.
  note.AssignCursorBuffer(table_.Row(1), false);
  EXPECT_TRUE(note.GetDataValue()->IsNull());

  // The alias points to column 1, counted from 0, which is NAME. A field opened as "who" therefore
  // takes that column's number and value.
  table_.AddAlias("WHO", 1);
  TZORExprNodeField alias(&table_, "who", "");
  EXPECT_EQ(alias.FFieldNo, 1);
  EXPECT_EQ(alias.GetDataValue()->AsAnsiString(), "Mia");

  // With a cursor the name is looked up in the constructor, so an unknown column fails there and
  // not at the first read.
  EXPECT_EQ(Raised([&] { TZORExprNodeField missing(&table_, "NOPE", ""); }).NativeError(), 30115);
  EXPECT_EQ(Raised([&] { name.AssignCursor(nullptr, nullptr, nullptr); }).NativeError(), 30202);
  // Without a cursor the constructor accepts any name, because binding may follow later. Reading
  // the value or the type before that raises, each with its own code.
  TZORExprNodeField unbound(nullptr, "ID", "");
  EXPECT_EQ(Raised([&] { unbound.GetDataValue(); }).NativeError(), 30196);
  EXPECT_EQ(Raised([&] { unbound.GetDataType(); }).NativeError(), 30284);
}

TEST(BooleanNode, ThreeValuedLogic) {
  // NULL AND FALSE is FALSE; NULL AND TRUE is NULL; NULL OR TRUE is TRUE.
  {
    TZORExprNodeBoolean n(doAND, Null(), Bool(false), true, false);
    EXPECT_EQ(Truth(n), 0);
  }
  {
    TZORExprNodeBoolean n(doAND, Null(), Bool(true), true, false);
    EXPECT_EQ(Truth(n), -1);
  }
  {
    TZORExprNodeBoolean n(doOR, Null(), Bool(true), true, false);
    EXPECT_EQ(Truth(n), 1);
  }
  {
    TZORExprNodeBoolean n(doOR, Null(), Bool(false), true, false);
    EXPECT_EQ(Truth(n), -1);
  }
  {
    TZORExprNodeBoolean n(doNOT, Null(), true, false);
    EXPECT_EQ(Truth(n), -1);
  }
  // 'abc' IN ('ABC', 'x') is TRUE; 2 IN (1, NULL) is FALSE; NULL IN (1) is NULL.
  {
    // The strings match although their case differs and the test sets no flag for it. LIKE further
    // down counts case until FCaseInsensitive is set.
    TZORExprNodeBoolean n(doIN, Str("abc"), Str("ABC"), Str("x"), true, false);
    EXPECT_EQ(Truth(n), 1);
  }
  {
    // Standard SQL would answer NULL here, because the NULL in the list could be 2. This engine
    // lets such a list entry simply not match.
    TZORExprNodeBoolean n(doIN, Int(2), Int(1), Null(), true, false);
    EXPECT_EQ(Truth(n), 0);
  }
  {
    // NOT IN passes the NULL of its left operand through, just as IN would, instead of negating it
    // to TRUE.
    TZORExprNodeBoolean n(doNOTIN, Null(), Int(1), true, false);
    EXPECT_EQ(Truth(n), -1);
  }
  // 5 BETWEEN NULL AND 10 is NULL; 5 NOT BETWEEN 1 AND 4 is TRUE.
  {
    // The upper bound holds, 5 being below 10, so the answer hangs on the NULL bound and stays
    // open.
    TZORExprNodeBoolean n(doBETWEEN, Int(5), Null(), Int(10), true, false);
    EXPECT_EQ(Truth(n), -1);
  }
  {
    // 5 lies above the upper bound 4, so BETWEEN fails and its negation holds.
    TZORExprNodeBoolean n(doNOTBETWEEN, Int(5), Int(1), Int(4), true, false);
    EXPECT_EQ(Truth(n), 1);
  }
  // NULL LIKE '%' is TRUE; anything LIKE NULL is NULL; escape; case.
  {
    // A NULL value is matched as an empty text, which '%' accepts. A NULL pattern in the next case
    // gives NULL instead.
    TZORExprNodeBoolean n(doLIKE, Null(bftVarchar), Str("%"), false, false);
    EXPECT_EQ(Truth(n), 1);
  }
  {
    TZORExprNodeBoolean n(doLIKE, Str("a"), Null(bftVarchar), false, false);
    EXPECT_EQ(Truth(n), -1);
  }
  {
    TZORExprNodeBoolean n(doLIKE, Str("50%"), Str("50!%"), false, false);
    // With '!' as escape the pattern stands for the plain text 50%. Without it the '!' would have
    // to occur in the value, and the match would fail.
    n.EscapeStr = "!";
    EXPECT_EQ(Truth(n), 1);
  }
  {
    TZORExprNodeBoolean n(doNOTLIKE, Str("ABC"), Str("a%"), false, false);
    EXPECT_EQ(Truth(n), 1);
    // The flag changes between two evaluations of one node, so it has to be honoured at each
    // evaluation and not just when the node is built.
    n.FCaseInsensitive = true;
    EXPECT_EQ(Truth(n), 0);
  }
  {
    // The operand types are checked when the node is evaluated, not when it is built.
    TZORExprNodeBoolean n(doLIKE, Int(5), Int(5), false, false);
    EXPECT_EQ(Raised([&] { n.GetDataValue(); }).NativeError(), 30120);
  }
  {
    TZORExprNodeBoolean n(doISNULL, Null(), true, false);
    EXPECT_EQ(Truth(n), 1);
    TZORExprNodeBoolean m(doISNOTNULL, Null(), true, false);
    EXPECT_EQ(Truth(m), 0);
  }
}

TEST(ExprNode, CombinedTypeAndTextSize) {
  TZORExprNodeComparison cmp(doEQ, Int(1), Const(sqltest::Dbl(2.5)), true, false, false);
  EXPECT_EQ(cmp.GetDataType(), aftDouble);  // the operands' type, not the logical one
  TZORExprNodeBoolean none(doAND, true, false);
  EXPECT_EQ(Raised([&] { none.GetDataType(); }).NativeError(), 30283);
  // Str returns the base type, and the cast gives access to members of the constant node. The
  // pointer is released and at once handed to owned, so the node has one owner throughout.
  auto* c = static_cast<TZORExprNodeConst*>(Str("abcd").release());
  TZORExprNodePtr owned(c);
  EXPECT_EQ(c->GetDataSize(), 4);
  EXPECT_TRUE(c->IsLowerCase());
  EXPECT_FALSE(c->IsUpperCase());
}

TEST(ExprNode, PartialComparePatterns) {
  struct Case {
    const char* pattern;
    // TRUE when the pattern is a plain prefix: at least one ordinary character, then a single
    // closing '%' and no other wildcard. Such a LIKE can be run as a comparison of leading
    // characters.
    bool prefix;
  } cases[] = {{"ab%", true}, {"a%", true}, {"%", false}, {"a_%", false}, {"%a%", false}, {"ab", false}};
  for (const Case& c : cases) {
    TZORExprNodeConst node;
    node.Value.SetAsAnsiString(c.pattern);
    EXPECT_EQ(node.IsLikePatternEqualToPartialComparePattern(), c.prefix) << c.pattern;
  }
  TZORExprNodeConst node;
  node.Value.SetAsAnsiString("ab%");
  // Cutting off the '%' leaves the bare prefix, "ab" for "ab%", which is what the partial
  // comparison needs.
  node.TruncateForPartialCompare();
  EXPECT_EQ(node.Value.AsAnsiString(), "ab");
}

TEST(FieldNameList, SplitsTrimsAndUpperCases) {
  // Names are trimmed and upper-cased. An empty entry between two separators is kept, so positions
  // do not shift, but the closing semicolon adds no further entry.
  EXPECT_EQ(SplitFieldNameList(" a ; b\t;;c;"), (std::vector<std::string>{"A", "B", "", "C"}));
  EXPECT_TRUE(SplitFieldNameList("").empty());
}

}  // namespace
