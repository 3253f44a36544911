// The engine value and the data-set framework's Variant, each way: which
// setter and which kind each side takes, what neither side has a form for,
// and that a variant the engine cannot hold is refused where a program
// hands one over (a Locate key), not taken as its text.
#include "engine/components/zor_variant_conversion.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/format_settings.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace {

using namespace zor;

int32_t RaisedCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EZORException& e) {
    if (message != nullptr) *message = e.Message();
    return e.NativeError();
  }
  return 0;
}

TEST(VariantConversion, WritesThroughTheSetterOfTheKind) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  struct Case {
    zetdb::Variant in;
    TZORBaseFieldType type;  // a value without a type adopts the setter's
    const char* text;        // nullptr: NULL
  };
  const Case cases[] = {
      {zetdb::Variant(), bftUnknown, nullptr},
      {zetdb::Variant::Null(), bftUnknown, nullptr},
      {zetdb::Variant::Smallint(-7), bftSignedInt16, "-7"},
      {zetdb::Variant(70000), bftSignedInt32, "70000"},
      {zetdb::Variant(2.5), bftDouble, "2.5"},
      {zetdb::Variant(zetdb::Currency::FromScaled(12345)), bftCurrency, "1.2345"},
      {zetdb::Variant::Date(43000.5), bftDateTime, nullptr},
      {zetdb::Variant(zet::WideString(u"B\u00e4r")), bftWideVarchar, nullptr},
      {zetdb::Variant(true), bftLogical, "True"},
      {zetdb::Variant::Byte(200), bftUnsignedInt8, "200"},
      {zetdb::Variant::Word(60000), bftUnsignedInt16, "60000"},
      {zetdb::Variant::LongWord(4000000000u), bftUnsignedInt32, "4000000000"},
      {zetdb::Variant(5000000000LL), bftSignedInt64, "5000000000"},
      {zetdb::Variant("Zettelon"), bftVarchar, "Zettelon"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(zetdb::Variant::TypeName(k.in.Type()));
    TZORVariant v;
    SetAsVariant(v, k.in);
    if (k.in.IsClear()) {
      EXPECT_TRUE(v.IsNull());
      continue;
    }
    EXPECT_EQ(v.DataType(), k.type);
    if (k.text != nullptr) {
      EXPECT_EQ(v.AsAnsiString(), k.text);
    }
  }
  TZORVariant date;
  SetAsVariant(date, zetdb::Variant::Date(43000.5));
  EXPECT_DOUBLE_EQ(date.AsTDateTime(), 43000.5);
  TZORVariant wide;
  SetAsVariant(wide, zetdb::Variant(zet::WideString(u"B\u00e4r")));
  EXPECT_EQ(wide.AsWideString(), u"B\u00e4r");
  // A typed value keeps its type.
  TZORVariant typed(bftDouble);
  SetAsVariant(typed, zetdb::Variant(7));
  EXPECT_EQ(typed.DataType(), bftDouble);
  EXPECT_EQ(typed.AsDouble(), 7.0);

  // No form for arrays: refused with the class library's type code, the
  // value untouched.
  for (const auto& [variant, code] : {std::pair{zetdb::Variant::Bytes({1, 2}), "8209"},
                                      std::pair{zetdb::Variant::Array({1, 2}), "8204"}}) {
    TZORVariant v;
    v.SetAsInteger(5);
    std::string message;
    EXPECT_EQ(RaisedCode([&] { SetAsVariant(v, variant); }, &message), 30113);
    EXPECT_NE(message.find(std::string("Unsupported Variant Type ") + code), std::string::npos) << message;
    EXPECT_EQ(v.AsInteger(), 5);
  }
}

TEST(VariantConversion, ReadsIntoTheKindOfTheType) {
  struct Case {
    std::function<void(TZORVariant&)> make;
    zetdb::Variant out;
  };
  const Case cases[] = {
      {[](TZORVariant& v) { v.Clear(bftSignedInt32); }, zetdb::Variant::Null()},
      {[](TZORVariant& v) { v.SetAsAnsiString("Beleg"); }, zetdb::Variant("Beleg")},
      {[](TZORVariant& v) { v.SetAsWideString(u"Z\u00e4hler"); }, zetdb::Variant(zet::WideString(u"Z\u00e4hler"))},
      {[](TZORVariant& v) { v.SetAsShortint(-5); }, zetdb::Variant::Smallint(-5)},
      {[](TZORVariant& v) { v.SetAsSmallint(-300); }, zetdb::Variant::Smallint(-300)},
      {[](TZORVariant& v) { v.SetAsInteger(-70000); }, zetdb::Variant(-70000)},
      {[](TZORVariant& v) { v.SetAsInt64(-5000000000LL); }, zetdb::Variant(-5000000000LL)},
      {[](TZORVariant& v) { v.SetAsByte(250); }, zetdb::Variant::Byte(250)},
      {[](TZORVariant& v) { v.SetAsWord(65000); }, zetdb::Variant::Word(65000)},
      {[](TZORVariant& v) { v.SetAsCardinal(4000000000u); }, zetdb::Variant::LongWord(4000000000u)},
      {[](TZORVariant& v) { v.SetAsSingle(0.5f); }, zetdb::Variant(0.5)},
      {[](TZORVariant& v) { v.SetAsDouble(1.25); }, zetdb::Variant(1.25)},
      {[](TZORVariant& v) { v.SetAsExtended(-2.5L); }, zetdb::Variant(-2.5)},
      {[](TZORVariant& v) { v.SetAsCurrency(19.95); }, zetdb::Variant(19.95)},
      {[](TZORVariant& v) { v.SetAsTDate(43000); }, zetdb::Variant::Date(43000)},
      {[](TZORVariant& v) { v.SetAsTTime(0.75); }, zetdb::Variant::Date(0.75)},
      {[](TZORVariant& v) { v.SetAsTDateTime(43000.25); }, zetdb::Variant::Date(43000.25)},
      {[](TZORVariant& v) { v.SetAsBoolean(true); }, zetdb::Variant(true)},
  };
  for (const Case& k : cases) {
    TZORVariant v;
    k.make(v);
    SCOPED_TRACE(std::string(BaseFieldTypeToSqlName(v.DataType())));
    const zetdb::Variant out = AsVariant(v);
    EXPECT_EQ(out.Type(), k.out.Type());
    EXPECT_TRUE(out == k.out);
    // Written back into a value of the type it came from, it is the value.
    if (!v.IsNull()) {
      TZORVariant back(v.DataType());
      SetAsVariant(back, out);
      EXPECT_EQ(back.Compare(v, true, false, false), cmprEqual);
    }
  }

  // A BLOB is read as text, which it cannot be; the other types have no
  // kind at all.
  TZORVariant blob;
  const char bytes[] = {1, 0, 2};
  blob.SetData(bytes, 3, bftBlob, true);
  EXPECT_EQ(RaisedCode([&] { AsVariant(blob); }), 30052);
  for (const TZORBaseFieldType type : {bftClob, bftWideClob, bftBytes, bftVarBytes}) {
    TZORVariant v;
    v.SetData(bytes, 3, type, true);
    std::string message;
    EXPECT_EQ(RaisedCode([&] { AsVariant(v); }, &message), 30114) << int(type);
    EXPECT_NE(message.find("Unsupported Variant Type " + std::string(BaseFieldTypeToSqlName(type))),
              std::string::npos)
        << message;
  }
}

class VariantConversionLocate : public sqltest::SqlTest {};

// A Locate key the engine has no form for is refused; it used to be taken
// as its text and searched for.
TEST_F(VariantConversionLocate, AnArrayOfBytesIsNoKey) {
  Run("CREATE TABLE z (Nr INTEGER, Text VARCHAR(10))");
  Run("INSERT INTO z VALUES (1, 'a'), (2, 'b')");
  TZORTable table;
  table.SetDatabaseName("Belege");
  table.SetTableName("z");
  table.Open();
  EXPECT_TRUE(table.Locate("Nr", 2, 0));
  EXPECT_EQ(RaisedCode([&] { table.Locate("Text", zetdb::Variant::Bytes({'a'}), 0); }), 30113);
  EXPECT_EQ(RaisedCode([&] { table.Locate("Nr;Text", zetdb::Variant::Array({1, zetdb::Variant::Bytes({'a'})}), 0); }),
            30113);
  table.Close();
}

}  // namespace
