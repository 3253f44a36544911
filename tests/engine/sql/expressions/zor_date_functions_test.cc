// The date-function node: the clock values, TODATE, TOSTRING and EXTRACT.
// The masks themselves are checked against Python in the mask tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/text/zor_calendar.h"
#include "engine/sql/expressions/zor_expr_node_const.h"
#include "engine/sql/expressions/zor_expr_node_date_function.h"
#include "platform/dataset/date_time.h"
#include "platform/text/format_settings.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;
using sqltest::Raised;

using sqltest::Const;
TZORExprNodePtr S(std::string_view s) { return Const(sqltest::Str(s)); }
TZORExprNodePtr Null(TZORBaseFieldType type) { return Const(sqltest::Null(type)); }
// The variant gets its type first and its value second, so one setter serves dates, times and
// timestamps, and the node under test sees the type the case asked for.
TZORExprNodePtr DateTime(TZORBaseFieldType type, zet::TDateTime value) {
  auto v = std::make_unique<TZORVariant>(type);
  v->SetAsTDateTime(value);
  return Const(std::move(v));
}

using Node = TZORExprNodeDateFunction;

class DateFunctions : public ::testing::Test {
 protected:
  // English settings are fixed for each test because the expected texts contain "Mar" and "AM",
  // which would differ under another locale.
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

TEST_F(DateFunctions, ToDateTypesFollowTheValue) {
  struct Case {
    const char* text;
    const char* mask;
    TZORBaseFieldType type;
    zet::TDateTime value;
    // The type the node declares, which follows from the mask, while the type field above it is
    // that of the computed value. The two last rows share one mask and declare aftDateTime, yet
    // midnight yields a bftDate value and 06:00 a bftDateTime.
    TZORAdvancedFieldType declared;
  };
  const Case cases[] = {
      {"2021-03-04", "YYYY-MM-DD", bftDate, EncodeDate(2021, 3, 4), aftDate},
      {"10:30", "HH24:NN", bftTime, EncodeTime(10, 30, 0, 0), aftTime},
      // Midnight of a time mask stays a time; day 0 of a date mask is a date.
      {"00:00", "HH24:NN", bftTime, 0, aftTime},
      {"1899-12-30", "YYYY-MM-DD", bftDate, 0, aftDate},
      {"2021-03-04 00:00:00", "YYYY-MM-DD HH24:NN:SS", bftDate, EncodeDate(2021, 3, 4), aftDateTime},
      {"2021-03-04 06:00:00", "YYYY-MM-DD HH24:NN:SS", bftDateTime, EncodeDateTime(2021, 3, 4, 6, 0, 0, 0), aftDateTime},
  };
  for (const Case& c : cases) {
    Node node(doTODATE, S(c.text), c.mask);
    const TZORVariant* value = node.GetDataValue();
    EXPECT_EQ(value->DataType(), c.type) << c.text;
    // A time is read through AsTTime and everything else through AsTDateTime. The types are
    // compared first, so a value of 0 still tells 00:00 from 1899-12-30.
    EXPECT_DOUBLE_EQ(c.type == bftTime ? value->AsTTime() : value->AsTDateTime(), c.value) << c.text;
    EXPECT_EQ(node.GetDataType(), c.declared) << c.mask;
    EXPECT_EQ(node.GetDataSize(), 0);
  }
  // A NULL text gives a typed NULL. It is bftDateTime even though the mask names just a year.
  Node null_text(doTODATE, Null(bftVarchar), "YYYY");
  EXPECT_TRUE(null_text.GetDataValue()->IsNull());
  EXPECT_EQ(null_text.GetDataValue()->DataType(), bftDateTime);
  // Text that does not fit its mask raises the conversion error, not an EZORException carrying an
  // engine code.
  EXPECT_THROW(Node(doTODATE, S("20x1"), "YYYY").GetDataValue(), EConvertError);
}

TEST_F(DateFunctions, ToStringAndExtract) {
  Node text(doTOSTRING, DateTime(bftDateTime, EncodeDateTime(2024, 3, 9, 14, 5, 0, 0)), "DD.MON.YYYY HH24:NN");
  EXPECT_EQ(text.GetDataValue()->AsAnsiString(), "09.Mar.2024 14:05");
  EXPECT_EQ(text.GetDataValue()->DataType(), bftVarchar);
  EXPECT_EQ(text.GetDataType(), aftString);
  // The declared size is the sum of what the mask parts can produce: DD 2, MON 3, YYYY 4, HH24 and
  // NN 2 each, plus four separators, 17 in all. That equals the length of the text above.
  EXPECT_EQ(text.GetDataSize(), 2 + 1 + 3 + 1 + 4 + 1 + 2 + 1 + 2);
  EXPECT_TRUE(Node(doTOSTRING, Null(bftDate), "YYYY").GetDataValue()->IsNull());
  // AMPM appends its marker without turning HH24 into a twelve-hour clock. Only a time is
  // supplied, so the mask asks for no date parts.
  EXPECT_EQ(Node(doTOSTRING, DateTime(bftTime, EncodeTime(9, 7, 0, 0)), "HH24:NN AMPM").GetDataValue()->AsAnsiString(),
            "09:07 AM");

  struct Extract {
    TZORDateTimeExtractField field;
    TZORBaseFieldType type;
    zet::TDateTime value;
    int expected;
  };
  // One timestamp feeds most rows. The minute row subtracts its day, which leaves the pure time
  // 17:45:59, and the last row asks a date for its hour and expects 0 rather than NULL or an
  // error.
  const zet::TDateTime moment = EncodeDateTime(2021, 3, 4, 17, 45, 59, 0);
  const Extract extracts[] = {
      {dtefYear, bftDateTime, moment, 2021},  {dtefMonth, bftDate, EncodeDate(2021, 3, 4), 3},
      {dtefDay, bftDateTime, moment, 4},      {dtefHour, bftDateTime, moment, 17},
      {dtefMinute, bftTime, moment - EncodeDate(2021, 3, 4), 45}, {dtefSecond, bftDateTime, moment, 59},
      {dtefHour, bftDate, EncodeDate(2021, 3, 4), 0},
  };
  for (const Extract& e : extracts) {
    Node node(doEXTRACT, e.field, DateTime(e.type, e.value));
    const TZORVariant* value = node.GetDataValue();
    EXPECT_EQ(value->DataType(), bftUnsignedInt16);
    EXPECT_EQ(value->AsInteger(), e.expected) << int(e.field);
    EXPECT_EQ(node.GetDataType(), aftWord);
  }
  EXPECT_TRUE(Node(doEXTRACT, dtefYear, Null(bftDate)).GetDataValue()->IsNull());
}

TEST_F(DateFunctions, ClockValues) {
  // The node is evaluated between two clock readings, so its value has to lie between them
  // whatever the time of the run.
  const zet::TDateTime before = zetdb::Now();
  Node sysdate(doSYSDATE);
  const zet::TDateTime now = sysdate.GetDataValue()->AsTDateTime();
  const zet::TDateTime after = zetdb::Now();
  EXPECT_EQ(sysdate.GetDataValue()->DataType(), bftDateTime);
  EXPECT_EQ(sysdate.GetDataType(), aftDateTime);
  // A TDateTime counts days, so 1e-8 is about 0.86 milliseconds of tolerance for rounding.
  EXPECT_GE(now, before - 1e-8);
  EXPECT_LE(now, after + 1e-8);

  Node today(doCURRENT_DATE);
  EXPECT_EQ(today.GetDataValue()->DataType(), bftDate);
  EXPECT_EQ(today.GetDataType(), aftDate);
  const zet::TDateTime day = today.GetDataValue()->AsTDateTime();
  // A current date has no fraction, that is, no time of day.
  EXPECT_EQ(day, std::trunc(day));
  EXPECT_LE(std::abs(day - zetdb::Date()), 1);  // midnight may pass meanwhile

  Node time(doCURRENT_TIME);
  EXPECT_EQ(time.GetDataValue()->DataType(), bftTime);
  EXPECT_EQ(time.GetDataType(), aftTime);
  EXPECT_LT(time.GetDataValue()->AsTTime(), 1);

  // The operand here is another function node instead of a constant, which checks that TOSTRING
  // evaluates its child.
  Node year(doTOSTRING, std::make_unique<Node>(doSYSDATE), "YYYY");
  int y = 0, m = 0, d = 0;
  ASSERT_TRUE(DecodeDate(zetdb::Now(), y, m, d));
  EXPECT_NEAR(std::stoi(year.GetDataValue()->AsAnsiString()), y, 1);  // New Year may pass meanwhile

  // doUPPER is no date function. Building the node succeeds, and the errors come on use, with one
  // code for the value and another for the type.
  Node unknown(doUPPER);
  EXPECT_EQ(Raised([&] { unknown.GetDataValue(); }).NativeError(), 30130);
  EXPECT_EQ(Raised([&] { unknown.GetDataType(); }).NativeError(), 30287);
}

}  // namespace
