// Arithmetic and math nodes, and decimal rounding in its nine modes, the
// latter also against Python's decimal module.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/core/text/zor_reserved_words.h"
#include "engine/sql/expressions/zor_checked_arithmetic.h"
#include "engine/sql/expressions/zor_decimal_rounding.h"
#include "engine/sql/expressions/zor_expr_node_arithmetic.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "tests/engine/sql/sql_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
// A 32-bit operand. The operand types decide the type a chain is computed in, so the choice
// between I, I64 and D is part of what a test checks.
TZORExprNodePtr I(int32_t v) { return Const(sqltest::Int(v)); }
TZORExprNodePtr D(double v) { return Const(sqltest::Dbl(v)); }
TZORExprNodePtr I64(int64_t v) {
  auto value = std::make_unique<TZORVariant>(bftSignedInt64);
  value->SetAsInt64(v);
  return Const(std::move(value));
}
TZORExprNodePtr Null() { return Const(sqltest::Null()); }

// Children are added in argument order, and a null pointer means that there is no such operand.
// That is different from Null(), which is an operand whose value is NULL. With a single operand,
// doSUB is negation.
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
  // Two integers divide as integers, so 3.5 is cut to 3 and the result type stays integer.
  EXPECT_EQ(div->GetDataValue()->AsInteger(), 3);
  EXPECT_EQ(div->GetDataType(), aftInteger);
  EXPECT_TRUE(Fn(doADD, I(1), Null())->GetDataValue()->IsNull());
  EXPECT_TRUE(Fn(doABS, Null())->GetDataValue()->IsNull());
  EXPECT_EQ(Fn(doABS, I(-5))->GetDataValue()->AsInteger(), 5);
  EXPECT_EQ(Fn(doSQR, I(-5))->GetDataValue()->AsInteger(), 25);
  // SQRT does not pass a NULL through as ABS does above; it raises an error.
  EXPECT_EQ(Raised([] { Fn(doSQRT, Null())->GetDataValue(); }).NativeError(), 30016);

  auto ceil = Fn(doCEIL, D(2.1));
  // CEIL turns a double into a 32-bit integer, in the value as well as in the declared type.
  EXPECT_EQ(ceil->GetDataValue()->DataType(), bftSignedInt32);
  EXPECT_EQ(ceil->GetDataValue()->AsInteger(), 3);
  EXPECT_EQ(ceil->GetDataType(), aftInteger);
  // FLOOR goes towards minus infinity; cutting off the fraction would give -2.
  EXPECT_EQ(Fn(doFLOOR, D(-2.1))->GetDataValue()->AsInteger(), -3);
  EXPECT_EQ(Fn(doSIGN, D(-0.5))->GetDataValue()->AsInteger(), -1);
  auto power = Fn(doPOWER, I(2), I(10));
  // POWER answers a double even for two integers, so an exact 1024 is still compared as a double.
  EXPECT_EQ(power->GetDataValue()->AsDouble(), 1024.0);
  EXPECT_EQ(power->GetDataType(), aftDouble);
  EXPECT_NEAR(Fn(doATAN, I(1))->GetDataValue()->AsDouble(), M_PI / 4, 1e-15);
  // The draws are random, so the test can check the range alone: 0 is allowed, the argument 3 is
  // not.
  for (int i = 0; i < 20; ++i) {
    const int32_t r = Fn(doRAND, I(3))->GetDataValue()->AsInteger();
    EXPECT_TRUE(r >= 0 && r < 3) << r;
  }
}

TEST(Arithmetic, IntegerOverflowRaisesInsteadOfWrapping) {
  // The product 10000000000 is beyond INT32_MAX, 2147483647. Two 32-bit operands are not widened
  // to make room for it.
  EXPECT_THROW(Fn(doMUL, I(100000), I(100000))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doADD, I(INT32_MAX), I(1))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doADD, I(INT32_MIN), Fn(doSUB, I(1)))->GetDataValue(), zor::EIntOverflow);
  // INT32_MIN has no positive counterpart in 32 bits, since 2147483648 is one past the maximum;
  // negation and ABS must both notice that.
  EXPECT_THROW(Fn(doSUB, I(INT32_MIN))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doABS, I(INT32_MIN))->GetDataValue(), zor::EIntOverflow);
  // 65536 squared is 2^32, which would wrap to exactly 0.
  EXPECT_THROW(Fn(doSQR, I(65536))->GetDataValue(), zor::EIntOverflow);
  EXPECT_THROW(Fn(doMUL, I64(INT64_MAX), I(2))->GetDataValue(), zor::EIntOverflow);
  // Within range, and in a wider type, nothing is refused.
  EXPECT_EQ(Fn(doMUL, I64(100000), I(100000))->GetDataValue()->AsInt64(), 10000000000LL);
  EXPECT_EQ(Fn(doADD, I(INT32_MAX), I(-1))->GetDataValue()->AsInteger(), INT32_MAX - 1);
  // One double operand makes the whole product a double, so the integer limit does not apply.
  EXPECT_DOUBLE_EQ(Fn(doMUL, D(1e5), I(100000))->GetDataValue()->AsDouble(), 1e10);
}

// What an evaluation gave: the value's type, NULL-ness and bytes, or the
// error it raised.
std::string Outcome(const std::function<const TZORVariant*()>& evaluate) {
  // Results are compared as bytes, not with ==. A NaN then equals the same NaN, and -0.0 differs
  // from 0.0, which == would get the other way round. The type is part of the text, so an equal
  // number in another type counts as a difference.
  try {
    const TZORVariant* v = evaluate();
    if (v->IsNull()) return "NULL of type " + std::to_string(v->DataType());
    return "type " + std::to_string(v->DataType()) + ": " +
           std::string(static_cast<const char*>(v->pData()), static_cast<size_t>(v->DataSize()));
  } catch (const EZORException& e) {
    // An error is part of the outcome, so two evaluations agree when both fail with the same
    // number. An exception of a type not caught here ends the test.
    return "error " + std::to_string(e.NativeError());
  } catch (const std::overflow_error&) {
    return "overflow";
  }
}

TEST(Arithmetic, EveryOperandTypeGivesTheValueTypesOwnResult) {
  // The node computes 32- and 64-bit integers and doubles itself and leaves
  // everything else to the value type; either way each chain must give
  // exactly what the value type's own (checked) arithmetic gives.
  auto i16 = [](int16_t v) {
    auto value = std::make_unique<TZORVariant>(bftSignedInt16);
    value->SetAsSmallint(v);
    return value;
  };
  auto i64 = [](int64_t v) {
    auto value = std::make_unique<TZORVariant>(bftSignedInt64);
    value->SetAsInt64(v);
    return value;
  };
  std::vector<std::unique_ptr<TZORVariant>> values;
  // The operands are picked for their edges: 0 as a divisor, INT32_MIN with -1, whose quotient
  // does not fit 32 bits, and the two ends of the 32-bit range.
  for (int32_t v : {7, -7, 0, -1, INT32_MIN, INT32_MAX}) values.push_back(sqltest::Int(v));
  // 5000000000 does not fit 32 bits, so mixing it with the values above makes a chain change its
  // width on the way.
  for (int64_t v : {int64_t{5000000000}, INT64_MIN}) values.push_back(i64(v));
  for (double v : {2.5, -0.0, 0.0, 1e308, double(NAN)}) values.push_back(sqltest::Dbl(v));
  // From here on come operands the node does not compute itself: a 16-bit integer, NULLs with and
  // without a given type, and text that reads as a number.
  values.push_back(i16(3));
  values.push_back(sqltest::Null());
  values.push_back(sqltest::Null(bftDouble));
  values.push_back(sqltest::Str("5"));
  // The node takes its constant over, so each use gets a copy; the entry in values is needed again
  // for the reference and for later combinations.
  auto constant = [&](size_t i) {
    auto copy = std::make_unique<TZORVariant>();
    copy->Assign(*values[i], true);
    return Const(std::move(copy));
  };
  // The table holds plain function pointers, so Division, a member function, is wrapped in a
  // lambda without captures to fit beside the two free functions.
  const std::pair<TZORDataOperator, void (*)(TZORVariant&, const TZORVariant&)> ops[] = {
      {doADD, CheckedAdd}, {doMUL, CheckedMul}, {doDIV, [](TZORVariant& a, const TZORVariant& b) { a.Division(b); }}};
  int checked = 0;
  for (const auto& [op, apply] : ops) {
    for (size_t a = 0; a < values.size(); ++a) {
      for (size_t b = 0; b < values.size(); ++b) {
        for (size_t c = 0; c <= values.size(); ++c) {  // c == size: two operands only
          // Built outside Outcome, so an error while building the tree fails the test; what is
          // compared is evaluation alone.
          auto node = Fn(op, constant(a), constant(b), c < values.size() ? constant(c) : nullptr);
          // Declared outside the lambda because Outcome reads through the returned pointer after
          // the lambda has ended.
          TZORVariant reference;
          const std::string expected = Outcome([&] {
            // The reference works from left to right in place: a, then b applied to it, then c. If
            // b already raises, c is never applied, and the node has to report that same first
            // error.
            reference.Assign(*values[a], true);
            apply(reference, *values[b]);
            if (c < values.size()) apply(reference, *values[c]);
            return &reference;
          });
          // Stops at the first difference, as one wrong rule could otherwise repeat through
          // thousands of combinations.
          ASSERT_EQ(Outcome([&] { return node->GetDataValue(); }), expected)
              << DataOperatorToText(op) << " operands " << a << " " << b << " " << c;
          ++checked;
        }
      }
    }
  }
  for (size_t a = 0; a < values.size(); ++a) {
    auto node = Fn(doSUB, constant(a));
    TZORVariant reference;
    const std::string expected = Outcome([&] {
      reference.Assign(*values[a], true);
      CheckedNegate(reference);
      return &reference;
    });
    EXPECT_EQ(Outcome([&] { return node->GetDataValue(); }), expected) << "negation of " << a;
  }
  const int n = static_cast<int>(values.size());
  // Guards against loops that silently skip cases. With 17 values it is 3 operators * 17 * 17 * 18
  // = 15606, where 18 is the 17 third operands plus the case without one.
  EXPECT_EQ(checked, 3 * n * n * (n + 1));
}

TEST(Arithmetic, IntegerResultsBeyondRangeNeverUndefined) {
  for (double v : {3e9, -3e9, 1e300, -1e300, double(INFINITY), double(NAN)}) {
    // CEIL, FLOOR and ROUND with one argument end in a 32-bit integer, and converting a double
    // outside that range, or a NaN, is undefined in C++. The range must therefore be checked
    // before the conversion.
    EXPECT_THROW(Fn(doCEIL, D(v))->GetDataValue(), zor::EIntOverflow) << v;
    EXPECT_THROW(Fn(doFLOOR, D(v))->GetDataValue(), zor::EIntOverflow) << v;
    EXPECT_THROW(Fn(doROUND, D(v))->GetDataValue(), zor::EIntOverflow) << v;
  }
  // The last value that still fits: it rounds up to 2147483647 exactly, so the check may not
  // refuse too early.
  EXPECT_EQ(Fn(doCEIL, D(2147483646.5))->GetDataValue()->AsInteger(), INT32_MAX);
  // With digits the result stays a double, however large.
  EXPECT_EQ(Fn(doROUND, D(1e300), I(2))->GetDataValue()->AsDouble(), 1e300);
  // Extreme digit counts must not overflow while the scale is computed: INT32_MAX digits leave the
  // value as it is, and INT32_MIN rounds to a power of ten so large that 123 becomes 0.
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
    // rwNone builds a node with two operands, so those rows test the default mode, which takes
    // ties to the even digit: 1.015 gives 1.02, but 1.005 gives 1.0. Negative digits round left of
    // the point, so 1350 at -2 gives 1400.
    auto node = c.mode == rwNone ? Fn(doROUND, D(c.value), I(c.digits))
                                 : Fn(doROUND, D(c.value), I(c.digits), Mode(c.mode));
    const TZORVariant* v = node->GetDataValue();
    EXPECT_EQ(v->DataType(), bftDouble);
    // The double nearest to 1.005 lies slightly below it, yet HALFUP expects 1.01: a value that
    // close to a tie is treated as the tie its decimal text shows.
    EXPECT_DOUBLE_EQ(v->AsDouble(), c.expected) << c.value << " " << c.digits << " " << ReservedWordText(c.mode);
    EXPECT_EQ(node->GetDataType(), aftDouble);
  }
  // One argument: an integer, halves to even.
  for (auto [value, expected] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49999999999999994, 0}}) {
    auto node = Fn(doROUND, D(value));
    EXPECT_EQ(node->GetDataValue()->DataType(), bftSignedInt32);
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and cutting off the fraction
    // would give 1, because the addition itself rounds up.
    EXPECT_EQ(node->GetDataValue()->AsInteger(), expected) << value;
  }
  EXPECT_EQ(Fn(doROUND, D(1.0))->GetDataType(), aftInteger);
  EXPECT_TRUE(IsNanOrInfinity(INFINITY));
  EXPECT_TRUE(IsNanOrInfinity(NAN));
  // Finite in extended precision but infinite as a double, so the check must not narrow its
  // argument first.
  EXPECT_FALSE(IsNanOrInfinity(1e4000L));
  // With rmNone the value comes back unchanged, although 2 digits are asked for.
  EXPECT_EQ(RoundToDecimalDigits(2, rmNone, kDoubleMaxRelativeError, 1.23456L), 1.23456L);
}

// Random decimals of at most 12 significant digits, so that every tie is a
// decimal tie far beyond the allowance for representation error.
TEST(Rounding, NineModesAgreeWithPythonDecimal) {
  // The fixed seed, with plain remainders instead of library distributions, gives the same cases
  // on each run, so a reported mismatch can be repeated.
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
    // Pads with zeros so that a digit remains before the point: mantissa 5 with scale 3 becomes
    // "0005" and then "0.005".
    if (static_cast<int>(digits_text.size()) <= scale)
      digits_text.insert(0, static_cast<size_t>(scale + 1) - digits_text.size(), '0');
    if (scale > 0) digits_text.insert(digits_text.size() - static_cast<size_t>(scale), ".");
    if (random() % 2) digits_text.insert(0, "-");
    // From -4 to 8, so rounding left of the point is covered, as are requests for more digits than
    // the text has.
    const int digits = static_cast<int>(random() % 13) - 4;
    // The numbers 1 to 9 go to the script and are also cast to TRoundingMode below, so both sides
    // must number the modes alike.
    const int mode = 1 + static_cast<int>(random() % 9);
    triples.push_back({digits_text, digits, mode});
    // One line for each case; the answers are matched to triples by position alone, so the script
    // has to keep the order.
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
    // Parses the same text the script received, so both sides start from one decimal number.
    std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
    const double got = static_cast<double>(RoundDoubleToDecimalDigits(t.digits, static_cast<TRoundingMode>(t.mode), value));
    // The engine divides in extended precision and narrows, so it may land
    // one unit in the last place from the correctly rounded double; a wrong
    // rounding decision is many units away.
    const bool close = got == expected || std::nextafter(got, expected) == expected;
    // Counts each mismatch but prints just the first ten; the check after the loop still reports
    // the full number.
    if (!close && ++mismatches <= 10)
      ADD_FAILURE() << t.text << " digits " << t.digits << " mode " << t.mode << ": " << got << " vs " << line;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
