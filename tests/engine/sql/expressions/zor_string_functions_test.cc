// The string-function node, against SQLite's functions (through Python's
// sqlite3 module) where the two agree, and the engine's own rules (NULL as
// the empty text, wide text, types and sizes) by table.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_field.h"
#include "engine/sql/expressions/zor_expr_node_string_function.h"
#include "tests/engine/sql/sql_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
TZORExprNodePtr S(std::string_view s) { return Const(sqltest::Str(s)); }
TZORExprNodePtr I(int32_t v) { return Const(sqltest::Int(v)); }
TZORExprNodePtr W(std::u16string_view s) {
  auto value = std::make_unique<TZORVariant>(bftWideVarchar);
  value->SetAsWideString(s);
  return Const(std::move(value));
}
TZORExprNodePtr Null(TZORBaseFieldType type = bftVarchar) { return Const(sqltest::Null(type)); }

// Children are appended in argument order and a null pointer adds none, so passing nullptr for c
// builds a call without its last argument. The SUBSTRING cases use this for a missing length. A
// SQL NULL is a different thing: it is a child made with Null().
std::unique_ptr<TZORExprNodeStringFunction> Fn(TZORDataOperator op, TZORExprNodePtr a, TZORExprNodePtr b = nullptr,
                                               TZORExprNodePtr c = nullptr) {
  auto node = std::make_unique<TZORExprNodeStringFunction>(op, true, false);
  node->AddChild(std::move(a));
  if (b) node->AddChild(std::move(b));
  if (c) node->AddChild(std::move(c));
  return node;
}

// Each pair of digits becomes one byte, so "4142" gives "AB". An odd last digit is dropped, and a
// pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(StringFunctions, AgainstSqlite) {
  const auto result = zettest::RunCommand(
      {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/engine/sql/tools/string_function_oracle.py", "4114", "300"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  // The lookup below uses at(), so a function name from the script that is not in this map throws
  // instead of being skipped.
  const std::map<std::string, TZORDataOperator> ops = {
      {"UPPER", doUPPER}, {"LOWER", doLOWER}, {"LENGTH", doLENGTH}, {"TRIM", doTRIM},         {"LTRIM", doLTRIM},
      {"RTRIM", doRTRIM}, {"POS", doPOS},     {"CONCAT", doCONCAT}, {"SUBSTRING", doSUBSTRING}};
  std::istringstream lines(result.output);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    // std::getline yields no further field after a tab that ends the line, so a line with an empty
    // expected text splits into four fields and is padded to five below.
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() == 4) f.push_back("");  // an empty expected text
    ASSERT_EQ(f.size(), 5u) << line;
    const TZORDataOperator op = ops.at(f[0]);
    // Texts travel as hex, so a tab or line break inside one cannot split a line, while
    // SUBSTRING's start and length are plain decimals. A "-" stands for an argument that is not
    // passed, which leaves SUBSTRING without a length and the one-argument functions with a single
    // child.
    auto node = op == doSUBSTRING ? Fn(op, S(FromHex(f[1])), I(std::stoi(f[2])), f[3] == "-" ? nullptr : I(std::stoi(f[3])))
                : f[2] == "-"     ? Fn(op, S(FromHex(f[1])))
                                  : Fn(op, S(FromHex(f[1])), S(FromHex(f[2])));
    const TZORVariant* value = node->GetDataValue();
    // These two give a number, which the script writes in decimal; the other results are texts in
    // hex.
    if (op == doLENGTH || op == doPOS) {
      EXPECT_EQ(value->AsInteger(), std::stoi(f[4])) << line;
    } else {
      // The engine's empty text is NULL.
      EXPECT_EQ(value->IsNull(), f[4].empty()) << line;
      EXPECT_EQ(value->AsAnsiString(), FromHex(f[4])) << line;
    }
    ++checked;
  }
  // Without the count, a script that printed little or nothing but ended with exit code 0 would
  // pass.
  EXPECT_EQ(checked, 300 * 10);
}

TEST(StringFunctions, NullsWideTextAndEdges) {
  // Concatenation: NULL adds nothing; all NULL is NULL; "+" in a text
  // chain appends numbers as text.
  EXPECT_EQ(Fn(doCONCAT, S("ab"), Null(), S("c"))->GetDataValue()->AsAnsiString(), "abc");
  EXPECT_EQ(Fn(doCONCAT, Null(), S("x"))->GetDataValue()->AsAnsiString(), "x");
  EXPECT_TRUE(Fn(doCONCAT, Null(), Null())->GetDataValue()->IsNull());
  EXPECT_EQ(Fn(doCONCAT, S("Total: "), I(5))->GetDataValue()->AsAnsiString(), "Total: 5");
  // The first operand is an integer NULL and the second a number, yet the result is the text "5x":
  // one text operand, even the last, is enough, and nothing is added up.
  EXPECT_EQ(Fn(doCONCAT, Null(bftSignedInt32), I(5), S("x"))->GetDataValue()->AsAnsiString(), "5x");

  EXPECT_EQ(Fn(doLENGTH, Null())->GetDataValue()->AsInteger(), 0);
  // A number is measured by its decimal text, five digits here.
  EXPECT_EQ(Fn(doLENGTH, I(12345))->GetDataValue()->AsInteger(), 5);
  // Wide text is counted in characters and not in bytes: two here, although they take four bytes.
  EXPECT_EQ(Fn(doLENGTH, W(u"\u20AC\u4E2D"))->GetDataValue()->AsInteger(), 2);

  EXPECT_EQ(Fn(doPOS, S("b"), S("abc"))->GetDataValue()->AsInteger(), 2);
  EXPECT_EQ(Fn(doPOS, S("x"), S("abc"))->GetDataValue()->AsInteger(), 0);
  EXPECT_EQ(Fn(doPOS, Null(), S("abc"))->GetDataValue()->AsInteger(), 0);
  EXPECT_EQ(Fn(doPOS, S("b"), Null())->GetDataValue()->AsInteger(), 0);
  // The single byte has to be turned into U+20AC before the search; looked for as the code unit
  // 0x80 it would not be found and the result would be 0.
  EXPECT_EQ(Fn(doPOS, S("\x80"), W(u"a\u4E2D\u20AC"))->GetDataValue()->AsInteger(), 3);  // 0x80 is the euro sign

  struct Sub {
    const char* text;
    int32_t start;
    int32_t length;  // -99: no length argument
    const char* result;
  };
  // Positions count from 1, and those before the text still use up length: start 0 with length 2
  // covers positions 0 and 1 and gives "a", and start -5 with length 7 covers -5 to 1 and gives
  // "a" too. A zero or negative length gives nothing. The INT32 rows hold the end position against
  // overflow: 2 + INT32_MAX does not fit in 32 bits, yet the rest of the text, "bc", must come
  // back.
  const Sub subs[] = {
      {"abcdef", 3, -99, "cdef"}, {"abcdef", 2, 3, "bcd"},        {"abc", 5, 2, ""},   {"abc", 2, 0, ""},
      {"abc", 2, -1, ""},         {"abc", 0, 2, "a"},             {"abc", -5, 7, "a"}, {"abc", -1, -99, "abc"},
      {"abc", INT32_MIN, INT32_MAX, ""}, {"abc", 2, INT32_MAX, "bc"}, {"abc", INT32_MAX, INT32_MAX, ""},
  };
  for (const Sub& s : subs) {
    auto node = Fn(doSUBSTRING, S(s.text), I(s.start), s.length == -99 ? nullptr : I(s.length));
    // An empty result is compared through AsAnsiString, so the rows expecting "" do not say
    // whether the value is NULL.
    EXPECT_EQ(node->GetDataValue()->AsAnsiString(), s.result) << s.text << " " << s.start << " " << s.length;
  }
  EXPECT_EQ(Fn(doSUBSTRING, W(u"a\u4E2Dc"), I(2), I(1))->GetDataValue()->AsWideString(), u"\u4E2D");
  EXPECT_TRUE(Fn(doSUBSTRING, Null(), I(1))->GetDataValue()->IsNull());
  // Only a NULL text gives a NULL result; a NULL start or length is an error.
  EXPECT_EQ(Raised([] { Fn(doSUBSTRING, S("abc"), Null(bftSignedInt32))->GetDataValue(); }).NativeError(), 30016);
  EXPECT_EQ(Raised([] { Fn(doSUBSTRING, S("abc"), I(1), Null(bftSignedInt32))->GetDataValue(); }).NativeError(), 30016);

  EXPECT_TRUE(Fn(doTRIM, S("   "))->GetDataValue()->IsNull());
  EXPECT_EQ(Fn(doTRIM, S(" \xA0x\xFF "))->GetDataValue()->AsAnsiString(), "\xA0x\xFF");  // bytes above 0x7F stay
  // The byte DF has no single-byte capital and stays, while E9 becomes C9. The literals are split
  // after \xDF because the following "e" or "E" would otherwise be read as a further hex digit.
  EXPECT_EQ(Fn(doUPPER, S("stra\xDF" "e \xE9t\xE9"))->GetDataValue()->AsAnsiString(), "STRA\xDF" "E \xC9T\xC9");
  auto wide_upper = Fn(doUPPER, W(u"\u0433\u00e9x"));
  EXPECT_EQ(wide_upper->GetDataValue()->AsWideString(), u"\u0413\u00c9X");
  EXPECT_EQ(wide_upper->GetDataValue()->DataType(), bftWideVarchar);
  EXPECT_EQ(Fn(doLOWER, W(u"\u0413\u00c9X"))->GetDataValue()->AsWideString(), u"\u0433\u00e9x");
  // The tab goes as well as the blanks, and the leading blanks stay.
  EXPECT_EQ(Fn(doRTRIM, W(u"  \u4E2D\t "))->GetDataValue()->AsWideString(), u"  \u4E2D");

  // A wide CLOB is read as wide text, not through the single-byte code page.
  const char16_t wide_clob[] = u"\u4E2Dx";
  auto clob = std::make_unique<TZORVariant>();
  // The size is given in bytes: two char16_t units, without the terminator.
  clob->SetData(wide_clob, 4, bftWideClob, true);
  auto upper_clob = Fn(doUPPER, Const(std::move(clob)));
  EXPECT_EQ(upper_clob->GetDataValue()->AsWideString(), u"\u4E2DX");
  EXPECT_EQ(upper_clob->GetDataValue()->DataType(), bftWideVarchar);

  // The value is text, but the node still reports the type of its operand.
  auto upper_int = Fn(doUPPER, I(42));
  EXPECT_EQ(upper_int->GetDataValue()->AsAnsiString(), "42");
  EXPECT_EQ(upper_int->GetDataType(), aftInteger);

  // An operator that is no string function is accepted when the node is built and raises only on
  // evaluation, which is why just GetDataValue stands inside Raised.
  auto unknown = Fn(doSUM, S("x"));
  const EZORException e = Raised([&] { unknown->GetDataValue(); });
  EXPECT_EQ(e.NativeError(), 30131);
}

TEST(StringFunctions, LengthOfAColumnIsItsTextsLength) {
  sqltest::MemoryTable table({{"S", aftString, 12}, {"W", aftWideString, 10}, {"C", aftChar, 6}});
  auto ab = sqltest::Str("ab");
  TZORVariant wide(bftWideVarchar);
  wide.SetAsWideString(u"\u4E2Dxyz");
  auto abc = sqltest::Str("abc");
  table.AddRow({ab.get(), &wide, abc.get()});
  auto column = [&](const char* name) { return std::make_unique<TZORExprNodeField>(&table, name, ""); };
  // The lengths are those of the stored values, not of the declarations: W holds four characters
  // in a column of 10, and C three in a CHAR of 6.
  const struct {
    const char* column;
    int32_t length;
  } cases[] = {{"S", 2}, {"W", 4}, {"C", 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(Fn(doLENGTH, column(c.column))->GetDataValue()->AsInteger(), c.length) << c.column;
    // CONCAT with an empty text and TRIM must hand on the value's own length; a result carrying
    // the column's declared size would show up here as a larger number.
    EXPECT_EQ(Fn(doLENGTH, Fn(doCONCAT, column(c.column), S("")))->GetDataValue()->AsInteger(), c.length)
        << c.column;
    EXPECT_EQ(Fn(doLENGTH, Fn(doTRIM, column(c.column)))->GetDataValue()->AsInteger(), c.length) << c.column;
  }
  // The declared size stays what the column offers.
  EXPECT_EQ(column("S")->GetDataSize(), 13);
}

TEST(StringFunctions, TypesAndSizes) {
  sqltest::MemoryTable table({{"NAME", aftString, 20}, {"WIDE", aftWideString, 10}, {"NOTE", aftMemo, 0},
                              {"WNOTE", aftWideMemo, 0}, {"N", aftInteger, 0}});
  auto column = [&](const char* name) { return std::make_unique<TZORExprNodeField>(&table, name, ""); };
  EXPECT_EQ(Fn(doUPPER, column("NAME"))->GetDataType(), aftString);
  EXPECT_EQ(Fn(doUPPER, column("NAME"))->GetDataSize(), column("NAME")->GetDataSize());
  EXPECT_EQ(Fn(doLOWER, column("WIDE"))->GetDataType(), aftWideString);
  // Of a MEMO or WIDEMEMO a text function gives one again.
  EXPECT_EQ(Fn(doTRIM, column("NOTE"))->GetDataType(), aftMemo);
  EXPECT_EQ(Fn(doSUBSTRING, column("WNOTE"), I(1))->GetDataType(), aftWideMemo);
  EXPECT_EQ(Fn(doSUBSTRING, column("N"), I(1))->GetDataType(), aftInteger);
  EXPECT_EQ(Fn(doUPPER, W(u"x"))->GetDataType(), aftWideString);
  EXPECT_EQ(Fn(doLENGTH, S("x"))->GetDataType(), aftInteger);
  EXPECT_EQ(Fn(doPOS, S("x"), S("y"))->GetDataType(), aftInteger);
  EXPECT_EQ(Fn(doTRIM, S("abc"))->GetDataSize(), Const(sqltest::Str("abc"))->GetDataSize());
  // The result is an integer, and no size is reported for it.
  EXPECT_EQ(Fn(doLENGTH, S("abc"))->GetDataSize(), 0);
  // Without a length argument the size is that of the source text. For a NULL text the constant
  // length is taken, 7 in the next line, and with neither to go by the size is 4096.
  EXPECT_EQ(Fn(doSUBSTRING, S("abcd"), I(1))->GetDataSize(), 4);
  EXPECT_EQ(Fn(doSUBSTRING, Null(), I(1), I(7))->GetDataSize(), 7);
  EXPECT_EQ(Fn(doSUBSTRING, Null(), I(1))->GetDataSize(), 4096);

  // CONCAT wraps operands of another type in a CAST and adds their sizes.
  auto concat = Fn(doCONCAT, S("ab"), I(5));
  // The text literal counts 2 and the cast integer 11. The CAST is looked for only after type and
  // size have been asked for, so the check does not depend on the constructor or AddChild having
  // put it in.
  EXPECT_EQ(concat->GetDataType(), aftString);
  EXPECT_EQ(concat->GetDataSize(), 2 + 11);
  EXPECT_EQ(concat->Child(1)->Operator, doCAST);
  EXPECT_EQ(concat->GetDataValue()->AsAnsiString(), "ab5");
  EXPECT_EQ(concat->GetDataSize(), 2 + 11);  // a second time wraps nothing more
  // Below the CAST lies the constant itself; wrapping again on each call would show another CAST
  // at this place.
  EXPECT_EQ(concat->Child(1)->Child(0)->Operator, doUNDEFINED);
}

}  // namespace
