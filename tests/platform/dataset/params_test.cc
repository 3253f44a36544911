// TParams: ParseSQL as a table of cases, and the parameter values.
#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "platform/dataset/params.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Runs ParseSQL over a table of statements, comparing the text with its ? placeholders and the
// names of the created parameters, then exercises typed values, copying between lists and filling
// from a field. In the value tests ParseSQL has to come first, since it creates the parameters
// that ParamByName later finds. Quoted literals and a lone colon pass through unchanged, while a
// doubled colon shrinks to one and creates no parameter. A name used twice yields two parameters,
// in statement order.
struct ParseCase {
  const char* sql;
  const char* text;
  std::vector<std::string> names;
};

TEST(Params, ParseSQL) {
  const ParseCase cases[] = {
      {"select * from t", "select * from t", {}},
      {"select * from t where a = :a", "select * from t where a = ?", {"a"}},
      {"where a=:a and b=:b", "where a=? and b=?", {"a", "b"}},
      {"where a=:a or b=:a", "where a=? or b=?", {"a", "a"}},
      {"values(:x,:y)", "values(?,?)", {"x", "y"}},
      {"where a=:x+1", "where a=?+1", {"x"}},
      {"where a>=:von\r\nand a<=:bis;", "where a>=?\r\nand a<=?;", {"von", "bis"}},
      {"where a = 'x:y' and b = :b", "where a = 'x:y' and b = ?", {"b"}},
      {"where a = \"x :y\" and b = :b", "where a = \"x :y\" and b = ?", {"b"}},
      {"where a = `:q` and b = :b", "where a = `:q` and b = ?", {"b"}},
      {"where a = 'it''s :x'", "where a = 'it''s :x'", {}},
      {"where a = '\":\"' and b = :b", "where a = '\":\"' and b = ?", {"b"}},
      {"select 10::int", "select 10:int", {}},
      {"select a : b", "select a : b", {}},
      {"where a = :\"my param\" and b = :[x y]", "where a = ? and b = ?", {"my param", "x y"}},
      {"where a = :'q'", "where a = ?", {"q"}},
      {"where t.a = :t.b", "where t.a = ?.b", {"t"}},
      {"where a = :\xDCmlaut", "where a = ?", {"\xDCmlaut"}},
      {"where a = :", "where a = :", {}},
      {"where a = :\"unterminated", "where a = ?", {"unterminated"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.sql);
    TParams params;
    // Seeded so that a creating parse is seen to replace the list: "old" must not turn up among
    // the names.
    params.CreateParam(ftInteger, "old", ptInput);
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.text);
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
    EXPECT_EQ(names, c.names);
    // Without creating, the list stays as it is.
    TParams keep;
    keep.CreateParam(ftInteger, "old", ptInput);
    EXPECT_EQ(keep.ParseSQL(c.sql, false), c.text);
    EXPECT_EQ(keep.Count(), 1);
  }
}

TEST(Params, TypedValues) {
  TParams params;
  params.ParseSQL("where a=:A and b=:b and c=:c and d=:d", true);
  TParam& a = params.ParamByName("a");  // ignoring case
  // ParamByName hands out the list's own element, so a value set through the reference shows
  // through params as well.
  EXPECT_EQ(&a, &params[0]);
  EXPECT_FALSE(a.Bound());
  EXPECT_TRUE(a.IsNull());
  // A null parameter reads as zero or empty text instead of raising an error.
  EXPECT_EQ(a.AsInteger(), 0);
  EXPECT_EQ(a.AsString(), "");
  a.SetAsInteger(42);
  EXPECT_EQ(a.DataType(), ftInteger);
  EXPECT_TRUE(a.Bound());
  EXPECT_EQ(a.AsString(), "42");
  params.ParamByName("b").SetAsString("x");
  EXPECT_EQ(params[1].DataType(), ftString);
  // A parameter fresh from ParseSQL takes its type from the first value, here a double; the text
  // "7" set later is therefore read as 7.0.
  params.ParamByName("c").SetValue(Variant(2.5));
  EXPECT_EQ(params[2].DataType(), ftFloat);
  params.ParamByName("c").SetValue(Variant("7"));  // the type stays
  EXPECT_EQ(params[2].DataType(), ftFloat);
  EXPECT_EQ(params[2].AsFloat(), 7.0);
  params.ParamByName("d").SetAsDate(45356);
  EXPECT_EQ(params[3].DataType(), ftDate);
  params.ParamByName("d").Clear();
  EXPECT_TRUE(params[3].IsNull());
  EXPECT_EQ(params[3].DataType(), ftDate);
  try {
    params.ParamByName("zz");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'zz' not found");
  }

  TParams other;
  other.ParseSQL(":b :c :q", true);
  // Values go across by name, not by position: b is second in params but first here, and q has no
  // partner, so it stays null.
  other.AssignValues(params);
  EXPECT_EQ(other[0].AsString(), "x");
  EXPECT_EQ(other[1].AsFloat(), 7.0);
  EXPECT_TRUE(other[2].IsNull());

  TParams copy;
  // Assign also creates the parameters, so an empty list ends up with all four.
  copy.Assign(params);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy[0].AsInteger(), 42);
}

TEST(Params, FromFields) {
  TMemoryDataSet ds;
  testing::MakeReceipts(ds, 1);
  TParams params;
  // AssignField sets name, type and value together, so the new parameter needs no setup.
  params.Add().AssignField(*ds.FieldByName("Betrag"));
  EXPECT_EQ(params[0].Name(), "Betrag");
  EXPECT_EQ(params[0].DataType(), ftCurrency);
  EXPECT_EQ(params[0].AsFloat(), 1.5);
}

}  // namespace
}  // namespace zetdb
