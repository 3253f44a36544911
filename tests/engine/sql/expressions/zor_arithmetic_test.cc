// Arithmetic and math nodes, and decimal rounding in its nine modes, the
// latter also against Python's decimal module.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/core/text/zor_reserved_words.h"
#include "engine/sql/expressions/zor_decimal_rounding.h"
#include "engine/sql/expressions/zor_expr_node_arithmetic.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "tests/engine/sql/sql_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
TZORExprNodePtr I(int32_t v) { return Const(sqltest::Int(v)); }
TZORExprNodePtr D(double v) { return Const(sqltest::Dbl(v)); }
TZORExprNodePtr I64(int64_t v) {
  auto value = std::make_unique<TZORVariant>(bftSignedInt64);
  value->SetAsInt64(v);
  return Const(std::move(value));
}
TZORExprNodePtr Null() { return Const(sqltest::Null()); }

std::unique_ptr<TZORExprNodeArithmetic> Fn(TZORDataOperator op, TZORExprNodePtr a, TZORExprNodePtr b = nullptr,
                                          TZORExprNodePtr c = nullptr) {
  auto node = std::make_unique<TZORExprNodeArithmetic>(op, true, false);
  node->AddChild(std::move(a));
  if (b) node->AddChild(std::move(b));
  if (c) node->AddChild(std::move(c));
  return node;
}

TEST(Arithmetic, OperatorsAndFunctions) {
  // 1 - 2 - 3 as the parser builds it: ADD(1, -2, -3).
  EXPECT_EQ(Fn(doADD, I(1), Fn(doSUB, I(2)), Fn(doSUB, I(3)))->GetDataValue()->AsInteger(), -4);
  auto div = Fn(doDIV, I(7), I(2));
  EXPECT_EQ(div->GetDataValue()->AsInteger(), 3);
  EXPECT_EQ(div->GetDataType(), aftInteger);
  EXPECT_TRUE(Fn(doADD, I(1), Null())->GetDataValue()->IsNull());
  EXPECT_TRUE(Fn(doABS, Null())->GetDataValue()->IsNull());
  EXPECT_EQ(Fn(doABS, I(-5))->GetDataValue()->AsInteger(), 5);
  EXPECT_EQ(Fn(doSQR, I(-5))->GetDataValue()->AsInteger(), 25);
  EXPECT_EQ(Raised([] { Fn(doSQRT, Null())->GetDataValue(); }).NativeError(), 30016);

  auto ceil = Fn(doCEIL, D(2.1));
  EXPECT_EQ(ceil->GetDataValue()->DataType(), bftSignedInt32);
  EXPECT_EQ(ceil->GetDataValue()->AsInteger(), 3);
  EXPECT_EQ(ceil->GetDataType(), aftInteger);
  EXPECT_EQ(Fn(doFLOOR, D(-2.1))->GetDataValue()->AsInteger(), -3);
  EXPECT_EQ(Fn(doSIGN, D(-0.5))->GetDataValue()->AsInteger(), -1);
  auto power = Fn(doPOWER, I(2), I(10));
  EXPECT_EQ(power->GetDataValue()->AsDouble(), 1024.0);
  EXPECT_EQ(power->GetDataType(), aftDouble);
  EXPECT_NEAR(Fn(doATAN, I(1))->GetDataValue()->AsDouble(), M_PI / 4, 1e-15);
  for (int i = 0; i < 20; ++i) {
    const int32_t r = Fn(doRAND, I(3))->GetDataValue()->AsInteger();
    EXPECT_TRUE(r >= 0 && r < 3) << r;
  }
}

TEST(Arithmetic, IntegerOverflowRaisesInsteadOfWrapping) {
  EXPECT_THROW(Fn(doMUL, I(100000), I(100000))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doADD, I(INT32_MAX), I(1))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doADD, I(INT32_MIN), Fn(doSUB, I(1)))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doSUB, I(INT32_MIN))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doABS, I(INT32_MIN))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doSQR, I(65536))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doMUL, I64(INT64_MAX), I(2))->GetDataValue(), zor::EIntOverflow);
  // Within range, and in a wider type, nothing is refused.
  EXPECT_EQ(Fn(doMUL, I64(100000), I(100000))->GetDataValue()->AsInt64(), 10000000000LL);
  EXPECT_EQ(Fn(doADD, I(INT32_MAX), I(-1))->GetDataValue()->AsInteger(), INT32_MAX - 1);
  EXPECT_DOUBLE_EQ(Fn(doMUL, D(1e5), I(100000))->GetDataValue()->AsDouble(), 1e10);
}

TEST(Arithmetic, IntegerResultsBeyondRangeNeverUndefined) {
  for (double v : {3e9, -3e9, 1e300, -1e300, double(INFINITY), double(NAN)}) {
    EXPECT_THROW(Fn(doCEIL, D(v))->GetDataValue(), zor::EIntOverflow) << v;
    EXPECT_THROW(Fn(doFLOOR, D(v))->GetDataValue(), zor::EIntOverflow) << v;
    EXPECT_THROW(Fn(doROUND, D(v))->GetDataValue(), zor::EIntOverflow) << v;
  }
  EXPECT_EQ(Fn(doCEIL, D(2147483646.5))->GetDataValue()->AsInteger(), INT32_MAX);
  // With digits the result stays a double, however large.
  EXPECT_EQ(Fn(doROUND, D(1e300), I(2))->GetDataValue()->AsDouble(), 1e300);
  EXPECT_EQ(Fn(doROUND, D(1e30), I(INT32_MAX))->GetDataValue()->AsDouble(), 1e30);
  EXPECT_EQ(Fn(doROUND, D(123.0), I(INT32_MIN))->GetDataValue()->AsDouble(), 0.0);
}

// Mode words as the parser stores them.
TZORExprNodePtr Mode(TReservedWord word) { return I(word); }

TEST(Rounding, TableOfExamples) {
  struct Case {
    double value;
    int digits;
    TReservedWord mode;  // rwNone: two arguments
    double expected;
  } cases[] = {
      {1.015, 2, rwNone, 1.02},         {1.005, 2, rwNone, 1.0},          {1.005, 2, rwHALFUP, 1.01},
      {2.345, 2, rwHALFDOWN, 2.34},     {2.345, 2, rwHALFUP, 2.35},       {-2.345, 2, rwHALFUP, -2.35},
      {-2.345, 2, rwHALFPOS, -2.34},    {-2.345, 2, rwHALFNEG, -2.35},    {2.345, 2, rwHALFEVEN, 2.34},
      {1234.5, -2, rwNone, 1200},       {1250, -2, rwNone, 1200},         {1350, -2, rwNone, 1400},
      {2.01, 1, rwRNDPOS, 2.1},         {-2.09, 1, rwRNDDOWN, -2.0},      {2.1, 1, rwRNDUP, 2.1},
      {-2.01, 1, rwRNDNEG, -2.1},       {-2.01, 1, rwRNDUP, -2.1},        {2.09, 1, rwRNDDOWN, 2.0},
      // More digits asked than the double holds: the value stands (the
      // allowance alone would have added 0.0000375).
      {68359175790.0, 8, rwRNDDOWN, 68359175790.0},
  };
  for (const Case& c : cases) {
    auto node = c.mode == rwNone ? Fn(doROUND, D(c.value), I(c.digits))
                                 : Fn(doROUND, D(c.value), I(c.digits), Mode(c.mode));
    const TZORVariant* v = node->GetDataValue();
    EXPECT_EQ(v->DataType(), bftDouble);
    EXPECT_DOUBLE_EQ(v->AsDouble(), c.expected) << c.value << " " << c.digits << " " << ReservedWordText(c.mode);
    EXPECT_EQ(node->GetDataType(), aftDouble);
  }
  // One argument: an integer, halves to even.
  for (auto [value, expected] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49999999999999994, 0}}) {
    auto node = Fn(doROUND, D(value));
    EXPECT_EQ(node->GetDataValue()->DataType(), bftSignedInt32);
    EXPECT_EQ(node->GetDataValue()->AsInteger(), expected) << value;
  }
  EXPECT_EQ(Fn(doROUND, D(1.0))->GetDataType(), aftInteger);
  EXPECT_TRUE(IsNanOrInfinity(INFINITY));
  EXPECT_TRUE(IsNanOrInfinity(NAN));
  EXPECT_FALSE(IsNanOrInfinity(1e4000L));
  EXPECT_EQ(RoundToDecimalDigits(2, rmNone, kDoubleMaxRelativeError, 1.23456L), 1.23456L);
}

// Random decimals of at most 12 significant digits, so that every tie is a
// decimal tie far beyond the allowance for representation error.
TEST(Rounding, NineModesAgreeWithPythonDecimal) {
  std::mt19937_64 random(20261212);
  struct Triple {
    std::string text;
    int digits;
    int mode;
  };
  std::vector<Triple> triples;
  std::ostringstream input;
  for (int i = 0; i < 10000; ++i) {
    const int significant = 1 + static_cast<int>(random() % 12);
    uint64_t limit = 1;
    for (int k = 0; k < significant; ++k) limit *= 10;
    uint64_t mantissa = random() % limit;
    // Every fourth value is an exact tie at some position.
    if (i % 4 == 0) mantissa = mantissa / 10 * 10 + 5;
    const int scale = static_cast<int>(random() % 9);
    std::string digits_text = std::to_string(mantissa);
    if (static_cast<int>(digits_text.size()) <= scale)
      digits_text.insert(0, static_cast<size_t>(scale + 1) - digits_text.size(), '0');
    if (scale > 0) digits_text.insert(digits_text.size() - static_cast<size_t>(scale), ".");
    if (random() % 2) digits_text.insert(0, "-");
    const int digits = static_cast<int>(random() % 13) - 4;
    const int mode = 1 + static_cast<int>(random() % 9);
    triples.push_back({digits_text, digits, mode});
    input << digits_text << ' ' << digits << ' ' << mode << '\n';
  }
  const std::string script = std::string(ZET_TEST_DATA) + "/tools/round_oracle.py";
  const zettest::CommandResult result = zettest::RunCommand({zettest::Python3(), script}, input.str());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  int mismatches = 0;
  for (const Triple& t : triples) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const double expected = std::stod(line);
    double value = 0;
    std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
    const double got = static_cast<double>(RoundDoubleToDecimalDigits(t.digits, static_cast<TRoundingMode>(t.mode), value));
    // The engine divides in extended precision and narrows, so it may land
    // one unit in the last place from the correctly rounded double; a wrong
    // rounding decision is many units away.
    const bool close = got == expected || std::nextafter(got, expected) == expected;
    if (!close && ++mismatches <= 10)
      ADD_FAILURE() << t.text << " digits " << t.digits << " mode " << t.mode << ": " << got << " vs " << line;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
