// Variant: conversions between kinds, the errors of impossible ones, and
// equality.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dataset/db_error.h"
#include "platform/dataset/variant.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Converts variants of many kinds through one table that holds results and error messages side by
// side, then checks equality across kinds and the rounding of currency. A row pairs a value with a
// function that converts it and returns text, so results of different types can be compared as
// strings. Null and the unassigned variant are kept apart: Null refuses to become a number, while
// the unassigned one reads as 0. Text turns into an integer by rounding ties to even, so "2.5"
// gives 2 and "3.5" gives 4.
TEST(Variant, Conversions) {
  // The conversions take no settings argument, yet the table expects month-first dates and a
  // decimal point. As a named local this object lives until the end of the test.
  testing::EnglishSettings english;
  struct Case {
    Variant v;
    std::function<std::string(const Variant&)> get;
    std::string expected;  // "!" + message start for an error
  } cases[] = {
      {Variant(42), [](const Variant& v) { return v.ToString(); }, "42"},
      {Variant(2.5), [](const Variant& v) { return v.ToString(); }, "2.5"},
      {Variant(true), [](const Variant& v) { return v.ToString(); }, "True"},
      {Variant(true), [](const Variant& v) { return std::to_string(v.ToInt64()); }, "-1"},
      {Variant(Currency::FromDouble(1.23456)), [](const Variant& v) { return v.ToString(); }, "1.2346"},
      {Variant::Date(45356.75), [](const Variant& v) { return v.ToString(); }, "03/05/2024 18:00:00"},
      {Variant("12"), [](const Variant& v) { return std::to_string(v.ToInt32()); }, "12"},
      {Variant("2.5"), [](const Variant& v) { return std::to_string(v.ToInt32()); }, "2"},
      {Variant("3.5"), [](const Variant& v) { return std::to_string(v.ToInt32()); }, "4"},
      {Variant("x"), [](const Variant& v) { return std::to_string(v.ToInt32()); },
       "!Could not convert variant of type (String) into type (Integer)"},
      {Variant(int64_t{5000000000}), [](const Variant& v) { return std::to_string(v.ToInt32()); },
       "!Could not convert variant of type (Int64) into type (Integer)"},
      {Variant(1e300), [](const Variant& v) { return std::to_string(v.ToInt64()); },
       "!Could not convert variant of type (Double) into type (Int64)"},
      {Variant::Null(), [](const Variant& v) { return std::to_string(v.ToDouble()); },
       "!Could not convert variant of type (Null) into type (Double)"},
      {Variant::Null(), [](const Variant& v) { return VarToStr(v); }, ""},
      {Variant(), [](const Variant& v) { return std::to_string(v.ToInt32()); }, "0"},
      {Variant("True"), [](const Variant& v) { return std::string(v.ToBool() ? "t" : "f"); }, "t"},
      {Variant("0"), [](const Variant& v) { return std::string(v.ToBool() ? "t" : "f"); }, "f"},
      {Variant("maybe"), [](const Variant& v) { return std::string(v.ToBool() ? "t" : "f"); },
       "!Could not convert variant of type (String) into type (Boolean)"},
      {Variant("03/05/2024"), [](const Variant& v) { return std::to_string(v.ToDateTime()); }, "45356.000000"},
      {Variant(u"\u20AC"), [](const Variant& v) { return v.ToString(); }, "\x80"},
      {Variant::Bytes({65, 66}), [](const Variant& v) { return v.ToString(); }, "AB"},
      {Variant::Array({Variant(1), Variant(255)}),
       [](const Variant& v) { return std::to_string(v.ToBytes().size()); }, "2"},
      {Variant::Array({Variant(256)}), [](const Variant& v) { return std::to_string(v.ToBytes().size()); },
       "!Could not convert variant of type (Array Variant) into type (Array Byte)"},
      {Variant::Array({Variant(1)}), [](const Variant& v) { return v.ToString(); },
       "!Could not convert variant of type (Array Variant) into type (String)"},
      {Variant(int64_t{1} << 60), [](const Variant& v) { return std::to_string(v.ToCurrency().scaled); },
       "!Could not convert variant of type (Int64) into type (Currency)"},
  };
  // Range limits in the table: 5000000000 does not fit 32 bits, 256 does not fit a byte, and 2^60
  // overflows 64 bits once currency multiplies it by 10000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string got;
    // Only EVariantError is turned into text; another exception type would escape and fail the
    // test.
    try {
      got = c.get(c.v);
    } catch (const EVariantError& e) {
      got = std::string("!") + e.what();
    }
    // The strings must match in full, so an error row carries the entire message after its "!".
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Variant, Equality) {
  EXPECT_EQ(Variant::Null(), Variant::Null());
  // Null equals Null but differs from the unassigned variant and from 0.
  EXPECT_NE(Variant::Null(), Variant());
  EXPECT_NE(Variant::Null(), Variant(0));
  EXPECT_EQ(Variant(1), Variant(int64_t{1}));
  EXPECT_EQ(Variant(1), Variant(1.0));
  // A number and a text compare by numeric value; text that is no number makes them unequal and
  // raises nothing.
  EXPECT_EQ(Variant(2), Variant("2"));
  EXPECT_NE(Variant(2), Variant("two"));
  EXPECT_EQ(Variant("a"), Variant(u"a"));
  EXPECT_NE(Variant("a"), Variant("A"));
  // True has the integer value -1, the same as in the conversion table.
  EXPECT_EQ(Variant(true), Variant(-1));
  EXPECT_EQ(Variant(Currency::FromDouble(1.5)), Variant(1.5));
  EXPECT_EQ(Variant::Bytes({1, 2}), Variant::Bytes({1, 2}));
  EXPECT_NE(Variant::Bytes({1, 2}), Variant::Bytes({1}));
  EXPECT_EQ(Variant::Array({Variant(1), Variant("x")}), Variant::Array({Variant(1), Variant("x")}));
  // An array with one element is not equal to that element.
  EXPECT_NE(Variant::Array({Variant(1)}), Variant(1));
}

TEST(Variant, CurrencyRounding) {
  // Scaled holds ten-thousandths: 1.23456 becomes 12345.6 and rounds to 12346.
  EXPECT_EQ(Currency::FromDouble(1.23456).scaled, 12346);
  EXPECT_EQ(Currency::FromDouble(-1.5).scaled, -15000);
  // Called directly, the range error is an EConvertError, not the EVariantError a variant
  // conversion raises.
  EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

}  // namespace
}  // namespace zetdb
