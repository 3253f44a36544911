// The As... conversions of every field kind, as a table: a value is set
// through one accessor and read through another, or the conversion fails
// with the framework's message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/field_boolean.h"
#include "platform/dataset/field_date_time.h"
#include "platform/dataset/field_numeric.h"
#include "platform/dataset/field_string.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Checks how field types convert values, and how fields format, validate, store and bind them. The
// fixture opens a data set with one column per type and leaves it inserting, so that a test can
// write to fields at once. The conversion table pairs a setter with a reader for a field, and one
// loop turns the outcome, value or error, into text to compare. Hex and Num make bytes and
// floating point numbers comparable as text. Tests without the fixture build their own data sets
// for binding persistent fields and for calculated and lookup fields.
std::string Hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

// Seventeen significant digits tell any two doubles apart, so comparing the text is as strict as
// comparing the numbers. Values such as 45356 and 0.25 still print without trailing digits.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The column names are the short keys used by the rows of the table, and the tests start with a
// new, empty record in insert state.
class FieldKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size depends on the type: characters for text, bytes for BY and VB, and decimal places
    // for B, where 1.2345 is read back as 1.23. Types without a size use 0.
    struct Def {
      const char* name;
      TFieldType type;
      int size;
    } defs[] = {
        {"S", ftString, 10},      {"FC", ftFixedChar, 5},  {"W", ftWideString, 10}, {"G", ftGuid, 38},
        {"SI", ftSmallint, 0},    {"I", ftInteger, 0},     {"WD", ftWord, 0},       {"AI", ftAutoInc, 0},
        {"LI", ftLargeint, 0},    {"F", ftFloat, 0},       {"C", ftCurrency, 0},    {"B", ftBCD, 2},
        {"BO", ftBoolean, 0},     {"D", ftDate, 0},        {"T", ftTime, 0},        {"DT", ftDateTime, 0},
        {"TS", ftTimeStamp, 0},   {"BY", ftBytes, 4},      {"VB", ftVarBytes, 6},   {"BL", ftBlob, 0},
        {"M", ftMemo, 0},         {"FM", ftFmtMemo, 0},    {"WM", ftWideMemo, 0},   {"GR", ftGraphic, 0},
        {"PO", ftParadoxOle, 0},  {"DO", ftDBaseOle, 0},   {"TB", ftTypedBinary, 0}, {"OB", ftOraBlob, 0},
        {"OC", ftOraClob, 0},
    };
    for (const Def& d : defs) ds.FieldDefs().Add(d.name, d.type, d.size);
    ds.CreateDataSet();
    // Fields refuse writes while browsing, so a record has to be open for editing before a test
    // body runs.
    ds.Append();
  }

  TField* F(const char* name) { return ds.FieldByName(name); }

  // Declared before the data set, so the English settings are in force before it is created and
  // until after it is destroyed.
  testing::EnglishSettings english;
  TMemoryDataSet ds;
};

// One conversion: what to write, how to read it back, and the text that must come out.
struct Row {
  const char* field;
  std::function<void(TField*)> set;
  std::function<std::string(TField*)> get;
  // The text read back, or "!" followed by the start of the error message.
  std::string expected;
};

// The helpers below build setters. They keep their own copy of the value, because the setter runs
// only later, when the loop reaches its row.
std::function<void(TField*)> Str(std::string v) {
  return [v](TField* f) { f->SetAsString(v); };
}
// Goes through the 64-bit accessor, so that values too large for the column, such as 3000000000
// for a 32-bit field, reach the field's range check without being cut.
std::function<void(TField*)> Int(int64_t v) {
  return [v](TField* f) { f->SetAsLargeInt(v); };
}
std::function<void(TField*)> Flt(double v) {
  return [v](TField* f) { f->SetAsFloat(v); };
}
// A date is a count of days with the time of day as its fraction, so 45356.25 is six in the
// morning of 5 March 2024.
std::function<void(TField*)> Date(double v) {
  return [v](TField* f) { f->SetAsDateTime(v); };
}
std::function<void(TField*)> Bytes(std::vector<uint8_t> v) {
  return [v](TField* f) { f->SetAsBytes(v); };
}
// Leaves the field as the loop's Clear made it. The rows use it to show that an empty binary field
// displays "(Blob)" or "(Bytes)", while a filled one displays the word in capitals.
const auto Nothing = [](TField*) {};

// The readers turn each result into text, so that one string column can hold the expected value
// whatever its type.
const auto AsStr = [](TField* f) { return f->AsString(); };
const auto AsInt = [](TField* f) { return std::to_string(f->AsInteger()); };
const auto AsLarge = [](TField* f) { return std::to_string(f->AsLargeInt()); };
const auto AsFlt = [](TField* f) { return Num(f->AsFloat()); };
const auto AsBool = [](TField* f) { return std::string(f->AsBoolean() ? "true" : "false"); };
const auto AsDate = [](TField* f) { return Num(f->AsDateTime()); };
const auto AsHex = [](TField* f) { return Hex(f->AsBytes()); };
// The display text and the edit text can differ: the currency field shows 1234.5 as "$1,234.50"
// but offers "1234.50" for editing.
const auto AsDisplay = [](TField* f) { return f->DisplayText(); };
const auto AsText = [](TField* f) { return f->Text(); };
// Tells an empty value from no value: an empty string counts as a value in the text field S but
// makes I, BO and BL null.
const auto IsNull = [](TField* f) { return std::string(f->IsNull() ? "null" : "value"); };
// Shows the variant type a field hands out, which need not be named after its field type: the BCD
// column gives Currency and a BLOB an array of bytes.
const auto AsVarType = [](TField* f) { return std::string(Variant::TypeName(f->AsVariant().Type())); };

// A failed row is reported with its field and expected text, and the loop goes on, so one run
// shows all rows that differ.
TEST_F(FieldKinds, ConversionTable) {
  // In the rows that use this day, D drops the time, so 45356.75 becomes 45356, and T drops the
  // day, so 45356.25 becomes 0.25. DT keeps both but leaves the time out of its text at midnight.
  const double kMar5 = 45356;  // 2024-03-05
  // Floats go to integers by rounding halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  // The large integer 9007199254740993 is one above 2 to the power of 53, so a detour through a
  // double would lose its last digit. W holds ten UTF-16 units; nine letters and an emoji need
  // eleven, and since half an emoji may not remain, nine are kept. Text over the column's size is
  // cut without an error, as S shows.
  const std::vector<Row> rows = {
      // Text.
      {"S", Str("hello"), AsStr, "hello"},
      {"S", Str("0123456789ABC"), AsStr, "0123456789"},
      {"S", Str(""), IsNull, "value"},
      {"S", Str("42"), AsInt, "42"},
      {"S", Str("4x"), AsInt, "!'4x' is not a valid integer value"},
      {"S", Str("2.5"), AsFlt, "2.5"},
      {"S", Str("abc"), AsFlt, "!'abc' is not a valid floating point value"},
      {"S", Str("yes"), AsBool, "true"},
      {"S", Str("no"), AsBool, "false"},
      {"S", [](TField* f) { f->SetAsBoolean(true); }, AsStr, "T"},
      {"S", Flt(1.25), AsStr, "1.25"},
      {"S", Date(kMar5), AsStr, "03/05/2024"},
      {"S", Str("03/05/2024"), AsDate, "45356"},
      {"S", Str("x"), AsVarType, "String"},
      {"FC", Str("abcdefg"), AsStr, "abcde"},
      {"W", [](TField* f) { f->SetAsWideString(u"Gr\u00FC\u00DFe\u20AC"); }, AsStr, "Gr\xFC\xDF" "e\x80"},
      {"W", Str("\x80"), [](TField* f) { return std::string(f->AsWideString() == u"\u20AC" ? "euro" : "?"); },
       "euro"},
      {"W",
       [](TField* f) { f->SetAsWideString(std::u16string(9, u'a') + u"\U0001F600"); },
       [](TField* f) { return std::to_string(f->AsWideString().size()); }, "9"},
      {"W", Str("x"), AsVarType, "OleStr"},
      {"G", Str("{12345678-1234-1234-1234-123456789ABC}"), AsStr, "{12345678-1234-1234-1234-123456789ABC}"},
      // Integers.
      {"I", Int(-5), AsStr, "-5"},
      {"I", Int(-5), AsFlt, "-5"},
      {"I", Str("12x"), AsInt, "!'12x' is not a valid integer value for field 'I'"},
      {"I", Str(""), IsNull, "null"},
      {"I", Flt(2.5), AsInt, "2"},
      {"I", Flt(3.5), AsInt, "4"},
      {"I", Int(3000000000), AsInt,
       "!3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
      {"I", Int(1), AsBool, "!Cannot access field 'I' as type Boolean"},
      {"I", Int(1), AsDate, "!Cannot access field 'I' as type DateTime"},
      {"I", Int(7), AsVarType, "Integer"},
      {"SI", Int(40000), AsInt, "!40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"SI", Int(-32768), AsInt, "-32768"},
      {"SI", Int(1), AsVarType, "Smallint"},
      {"WD", Int(-1), AsInt, "!-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {"WD", Int(65535), AsInt, "65535"},
      {"AI", Int(5), AsStr, "5"},
      {"LI", Int(9007199254740993), AsStr, "9007199254740993"},
      {"LI", Int(9007199254740993), AsInt, "!'9007199254740993' is not a valid integer value for field 'LI'"},
      {"LI", Str("-9223372036854775808"), AsLarge, "-9223372036854775808"},
      {"LI", Int(1), AsVarType, "Int64"},
      // Floating kinds.
      {"F", Flt(1.0 / 3), AsStr, "0.333333333333333"},
      {"F", Str("1e3"), AsFlt, "1000"},
      {"F", Str("1,5"), AsFlt, "!'1,5' is not a valid floating point value for field 'F'"},
      {"F", Flt(std::nan("")), AsFlt, "!'NAN' is not a valid floating point value for field 'F'"},
      {"F", Flt(2.5), AsInt, "2"},
      {"F", Flt(1e300), AsInt, "!'1E300' is not a valid integer value for field 'F'"},
      {"F", Flt(1), AsBool, "!Cannot access field 'F' as type Boolean"},
      {"F", Flt(1), AsVarType, "Double"},
      {"C", Flt(1234.5), AsDisplay, "$1,234.50"},
      {"C", Flt(1234.5), AsText, "1234.50"},
      {"C", Flt(-2), AsDisplay, "($2.00)"},
      {"C", Flt(1234.5), AsStr, "1234.5"},
      {"B", Flt(1.2345), AsStr, "1.23"},
      {"B", Flt(1.2345), AsVarType, "Currency"},
      {"B", Str("x"), AsStr, "!'x' is not a valid floating point value for field 'B'"},
      // Booleans.
      {"BO", [](TField* f) { f->SetAsBoolean(true); }, AsStr, "True"},
      {"BO", Str("f"), AsBool, "false"},
      {"BO", Str("TR"), AsBool, "true"},
      {"BO", Str("maybe"), AsBool, "!'maybe' is not a valid boolean value for field 'BO'"},
      {"BO", Str(""), IsNull, "null"},
      {"BO", Str("t"), AsInt, "!Cannot access field 'BO' as type Integer"},
      {"BO", Str("t"), AsVarType, "Boolean"},
      // Dates and times.
      {"D", Date(kMar5 + 0.75), AsDate, "45356"},
      {"D", Date(kMar5), AsStr, "03/05/2024"},
      {"D", Str("3/5/2024"), AsDate, "45356"},
      {"D", Str("13/45/2024"), AsDate, "!'13/45/2024' is not a valid date"},
      {"D", Date(1e10), AsDate, "!Invalid value for field 'D'"},
      {"D", Date(kMar5), AsInt, "!Cannot access field 'D' as type Integer"},
      {"D", Date(kMar5), AsVarType, "Date"},
      {"T", Date(0.5), AsStr, "12:00:00"},
      {"T", Date(kMar5 + 0.25), AsDate, "0.25"},
      {"T", Str("10:20:30"), AsDisplay, "10:20:30"},
      {"DT", Date(kMar5 + 0.25), AsStr, "03/05/2024 06:00:00"},
      {"DT", Date(kMar5), AsStr, "03/05/2024"},
      {"DT", Date(-1.25), AsDate, "-1.25"},
      {"DT", Str("03/05/2024 06:00"), AsDate, "45356.25"},
      {"TS", Date(kMar5 + 0.5), AsStr, "03/05/2024 12:00:00"},
      {"TS", Date(kMar5 + 0.5), AsDate, "45356.5"},
      // Byte strings.
      {"BY", Bytes({1, 2}), AsHex, "01020000"},
      {"BY", Bytes({1, 2}), AsDisplay, "(BYTES)"},
      {"BY", Nothing, AsDisplay, "(Bytes)"},
      {"VB", Bytes({1, 2, 3, 4, 5, 6, 7, 8}), AsHex, "010203040506"},
      {"VB", Str("ab"), AsStr, "ab"},
      {"VB", Str("ab"), AsVarType, "Array Byte"},
      {"VB", Str("ab"), AsInt, "!Cannot access field 'VB' as type Integer"},
      // BLOBs.
      {"BL", Bytes({0, 255, 7}), AsHex, "00FF07"},
      {"BL", Bytes({0, 255, 7}), AsDisplay, "(BLOB)"},
      {"BL", Nothing, AsDisplay, "(Blob)"},
      {"BL", Str(""), IsNull, "null"},
      {"BL", Bytes({1}), AsVarType, "Array Byte"},
      {"M", Str("line1\r\nline2"), AsStr, "line1\r\nline2"},
      {"M", Str("x"), AsDisplay, "(MEMO)"},
      {"M", Str("x"), AsVarType, "String"},
      {"M", Str("1"), AsInt, "!Cannot access field 'M' as type Integer"},
      {"FM", Str("{\\rtf1}"), AsStr, "{\\rtf1}"},
      {"WM", [](TField* f) { f->SetAsWideString(u"\u20ACx"); }, AsStr, "\x80x"},
      {"WM", [](TField* f) { f->SetAsWideString(u"\u20ACx"); },
       [](TField* f) { return Hex(static_cast<TBlobField*>(f)->AsBytes()); }, "AC207800"},
      {"WM", Str("x"), AsVarType, "OleStr"},
      {"GR", Bytes({0x42, 0x4D}), AsHex, "424D"},
      {"PO", Bytes({9}), AsHex, "09"},
      {"DO", Bytes({9}), AsHex, "09"},
      {"TB", Bytes({9}), AsHex, "09"},
      {"OB", Bytes({9}), AsHex, "09"},
      {"OC", Str("clob"), AsStr, "clob"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.field) + " -> " + r.expected);
    TField* f = F(r.field);
    // Many rows share a field, so the value of an earlier row must not be read when a setter fails
    // or does nothing.
    f->Clear();
    std::string got;
    // Setter and reader share the block because either may refuse. S accepts the text "4x", for
    // example, and fails only when it is read as an integer.
    try {
      r.set(f);
      got = r.get(f);
    } catch (const std::exception& e) {
      // The mark keeps an error message from being mistaken for a value, and an unexpected error
      // then shows up as a readable mismatch.
      got = std::string("!") + e.what();
    }
    // Errors are compared only over the length of the expected text, so a row may give just the
    // start of a message. Values must match in full.
    if (!r.expected.empty() && r.expected[0] == '!') {
      EXPECT_EQ(got.substr(0, r.expected.size()), r.expected);
    } else {
      EXPECT_EQ(got, r.expected);
    }
  }
}

TEST_F(FieldKinds, DisplayFormatsAndTextHooks) {
  // The cast is not checked at run time, so the class has to fit the type that SetUp gives the
  // column; the same holds for the casts below.
  auto* i = static_cast<TIntegerField*>(F("I"));
  i->SetDisplayFormat("#,##0");
  i->SetAsInteger(1234567);
  EXPECT_EQ(i->DisplayText(), "1,234,567");
  EXPECT_EQ(i->Text(), "1,234,567");
  // Until an edit format is set, the edit text follows the display format, as the line above
  // shows.
  i->SetEditFormat("0");
  EXPECT_EQ(i->Text(), "1234567");

  auto* f = static_cast<TFloatField*>(F("F"));
  f->SetDisplayFormat("#0.00");
  // 0.125 is exact in binary, so this is a true half, and the format rounds it up to 0.13.
  // Converting a float to an integer rounds halves to even instead.
  f->SetAsFloat(0.125);
  EXPECT_EQ(f->DisplayText(), "0.13");
  // The "#" places are optional, so a whole number shows neither decimals nor a separator.
  f->SetDisplayFormat("#0.##");
  f->SetAsFloat(7);
  EXPECT_EQ(f->DisplayText(), "7");

  auto* dt = static_cast<TDateTimeField*>(F("DT"));
  dt->SetDisplayFormat("yyyy-mm-dd hh:nn");
  dt->SetAsDateTime(45356.25);
  EXPECT_EQ(dt->DisplayText(), "2024-03-05 06:00");
  // The display format does not reach the edit text of a date, which stays in the general format
  // of the current settings.
  EXPECT_EQ(dt->Text(), "03/05/2024 06:00:00");

  auto* bo = static_cast<TBooleanField*>(F("BO"));
  // The first word stands for true and the second for false. The start of a word is enough on
  // input, so "n" sets false, and the display width is that of the longer word, "nein".
  bo->SetDisplayValues("ja;nein");
  bo->SetAsString("n");
  EXPECT_EQ(bo->AsString(), "nein");
  EXPECT_EQ(bo->DisplayWidth(), 4);

  TField* s = F("S");
  // The flag is true for DisplayText and false for Text. AsString does not go through this
  // handler, so the handler can call it without calling itself.
  s->OnGetText = [](TField* sender, zet::AnsiString& text, bool display) {
    text = (display ? "<" : "[") + sender->AsString() + (display ? ">" : "]");
  };
  // With this handler set, SetText stores nothing on its own; the handler has to write the value,
  // here "hi" with a mark added.
  s->OnSetText = [](TField* sender, const zet::AnsiString& text) { sender->SetAsString(text + "!"); };
  s->SetText("hi");
  EXPECT_EQ(s->AsString(), "hi!");
  EXPECT_EQ(s->DisplayText(), "<hi!>");
  EXPECT_EQ(s->Text(), "[hi!]");
  EXPECT_EQ(s->DisplayWidth(), 10);
  EXPECT_EQ(s->DisplayName(), "S");
  s->SetDisplayLabel("Label");
  EXPECT_EQ(s->DisplayName(), "Label");

  {
    // Holds for this block only. The settings are looked up at each conversion, so existing fields
    // follow them at once: the comma is now the decimal sign that the English rows refuse.
    zet::ScopedFormatSettings german(zet::GermanFormatSettings());
    F("D")->SetAsDateTime(45356);
    EXPECT_EQ(F("D")->DisplayText(), "05.03.2024");
    F("C")->SetAsString("1234,5");
    EXPECT_EQ(F("C")->AsFloat(), 1234.5);
    EXPECT_EQ(F("C")->DisplayText(), "1.234,50 \x80");
  }
}

TEST_F(FieldKinds, ValidationReadOnlyAndEditingState) {
  TField* i = F("I");
  // The validator sees the new value through the field although it is not stored yet; throwing
  // here keeps the old value.
  i->OnValidate = [](TField* f) {
    if (f->AsInteger() < 0) DatabaseError("negative");
  };
  i->SetAsInteger(5);
  EXPECT_THROW(i->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(i->AsInteger(), 5);  // the refused value was not stored
  i->OnValidate = nullptr;

  i->SetReadOnly(true);
  try {
    i->SetAsInteger(6);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'I' cannot be modified");
  }
  i->SetReadOnly(false);

  // Posting returns to browse state, where fields of any kind refuse to be written.
  ds.Post();
  EXPECT_THROW(F("S")->SetAsString("x"), EDatabaseError);
  EXPECT_THROW(F("BL")->SetAsString("x"), EDatabaseError);
  // Reading a BLOB in browse state works.
  EXPECT_TRUE(F("BL")->IsNull());
}

TEST_F(FieldKinds, OldAndNewValuesWhileEditing) {
  F("I")->SetAsInteger(1);
  F("M")->SetAsString("old");
  // Stores a first version, so that the edit has old values to compare with.
  ds.Post();
  ds.Edit();
  F("I")->SetAsInteger(2);
  F("M")->SetAsString("new");
  // The old value comes from the stored record and the new one from the record being edited, for
  // the memo as well as for the integer.
  EXPECT_EQ(F("I")->OldValue(), Variant(1));
  EXPECT_EQ(F("I")->NewValue(), Variant(2));
  EXPECT_EQ(F("M")->OldValue(), Variant("old"));
  EXPECT_TRUE(ds.Modified());
  // Cancel must also bring back the memo text and not just the plain columns.
  ds.Cancel();
  EXPECT_EQ(F("I")->AsInteger(), 1);
  EXPECT_EQ(F("M")->AsString(), "old");
}

TEST_F(FieldKinds, BlobStreamsOfTheMemoryDataSet) {
  auto* m = static_cast<TBlobField*>(F("M"));
  {
    // The inner blocks decide when a stream is destroyed, and that is when written content reaches
    // the field.
    auto w = ds.CreateBlobStream(m, bmWrite);
    w->WriteAll("abc");
    EXPECT_TRUE(m->IsNull());  // stored when the stream goes
  }
  EXPECT_EQ(m->AsString(), "abc");
  EXPECT_TRUE(m->Modified());
  {
    auto rw = ds.CreateBlobStream(m, bmReadWrite);
    // A read-write stream starts with the present content, so moving to the end adds "def" after
    // "abc" and gives six bytes.
    rw->Seek(0, soEnd);
    rw->WriteBuffer("def", 3);
  }
  EXPECT_EQ(m->AsString(), "abcdef");
  {
    auto r = ds.CreateBlobStream(m, bmRead);
    char c;
    EXPECT_EQ(r->Read(&c, 1), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_THROW(r->WriteBuffer("x", 1), EStreamError);
  }
  EXPECT_EQ(m->BlobSize(), 6);
  {
    auto w = ds.CreateBlobStream(m, bmWrite);  // a write stream starts empty
  }
  EXPECT_TRUE(m->IsNull());
  // A stream that outlives its data set stores nothing and does not crash.
  std::unique_ptr<TStream> late = ds.CreateBlobStream(m, bmWrite);
  ds.Cancel();
  ds.Close();
  late->WriteAll("late");
  // Destroying a write stream normally stores its content; by now the data set is closed and the
  // record is gone.
  late.reset();
}

TEST(FieldDefsAndFields, BindingChecksTypeAndSize) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("A", ftString, 10);
  ds.CreateDataSet();
  // CreateDataSet leaves the data set open, and persistent fields can be attached only while it is
  // closed.
  ds.Close();
  // The constructor argument sets the owner; SetDataSet further down is what binds the field to
  // the data set's columns.
  auto* wrong_size = new TStringField(&ds);
  wrong_size->SetFieldName("A");
  wrong_size->SetSize(20);
  wrong_size->SetDataSet(&ds);
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    // "Expecting" gives the size of the field object, and "actual" the size in the column's
    // definition.
    EXPECT_STREQ(e.what(), "Size mismatch for field 'A', expecting: 20 actual: 10");
  }
  EXPECT_FALSE(ds.Active());
  // Deleting the field also takes it out of the data set, so that the next one can use the name
  // "A".
  delete wrong_size;
  auto* wrong_type = new TIntegerField(&ds);
  wrong_type->SetFieldName("A");
  wrong_type->SetDataSet(&ds);
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Type mismatch for field 'A', expecting: Integer actual: String");
  }
  delete wrong_type;
  auto* right = new TStringField(&ds);
  right->SetFieldName("A");
  right->SetSize(10);
  right->SetDataSet(&ds);
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_FALSE(ds.DefaultFields());
  // With persistent fields only those can be found by name, and the search ignores case, as the
  // next line shows.
  EXPECT_THROW(ds.FieldByName("B"), EDatabaseError);
  EXPECT_EQ(ds.FindField("a"), right);
  // Fields of an open data set cannot be rearranged.
  EXPECT_THROW(right->SetSize(5), EDatabaseError);
}

TEST(FieldDefsAndFields, CalculatedAndLookupFields) {
  TMemoryDataSet rates;
  rates.FieldDefs().Add("Satz", ftFloat);
  rates.FieldDefs().Add("Bez", ftString, 20);
  rates.CreateDataSet();
  // Two rates for the lookup field to find, each with its description.
  for (auto [satz, bez] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduced"}}) {
    rates.Append();
    rates.FieldByName("Satz")->SetAsFloat(satz);
    rates.FieldByName("Bez")->SetAsString(bez);
    rates.Post();
  }

  TMemoryDataSet ds;
  ds.FieldDefs().Add("Betrag", ftCurrency);
  ds.FieldDefs().Add("MwSt", ftFloat);
  ds.CreateDataSet();
  ds.Close();
  // Adding any persistent field stops the data set from making default ones, so the stored columns
  // need fields of their own beside Total and Label.
  for (int i = 0; i < ds.FieldDefs().Count(); ++i) ds.FieldDefs()[i].CreateField(&ds);
  auto* total = new TCurrencyField(&ds);
  total->SetFieldName("Total");
  // A calculated field has no column behind it; its value comes from OnCalcFields.
  total->SetFieldKind(fkCalculated);
  total->SetDataSet(&ds);
  auto* label = new TStringField(&ds);
  label->SetFieldName("Label");
  label->SetSize(20);
  // For each record the value of MwSt is searched in the Satz column of rates, and Bez of the
  // match becomes the label: 7.7 gives "normal".
  label->SetFieldKind(fkLookup);
  label->SetLookupDataSet(&rates);
  label->SetKeyFields("MwSt");
  label->SetLookupKeyFields("Satz");
  label->SetLookupResultField("Bez");
  label->SetDataSet(&ds);
  int calcs = 0;
  // Runs in a state of its own, which allows writing to calculated fields. For 100 and 7.7 percent
  // the total is 100 * 1.077 = 107.7.
  ds.OnCalcFields = [&](TDataSet* d) {
    ++calcs;
    EXPECT_EQ(d->State(), dsCalcFields);
    d->FieldByName("Total")->SetAsFloat(d->FieldByName("Betrag")->AsFloat() * (1 + d->FieldByName("MwSt")->AsFloat() / 100));
  };
  ds.Open();
  ds.Append();
  ds.FieldByName("Betrag")->SetAsFloat(100);
  ds.FieldByName("MwSt")->SetAsFloat(7.7);
  EXPECT_NEAR(total->AsFloat(), 107.7, 1e-9);  // recomputed on every change
  EXPECT_EQ(label->AsString(), "normal");
  ds.Post();
  // Checked again after the post, since the value must also hold for the stored record.
  EXPECT_NEAR(total->AsFloat(), 107.7, 1e-9);
  EXPECT_GT(calcs, 0);
  // Several result fields come back as an array in the order they were named. Calculated and
  // lookup fields are allowed among them, and a key without a match gives null.
  const Variant found = ds.Lookup("MwSt", Variant(7.7), "Total;Label");
  ASSERT_EQ(found.ArrayLength(), 2u);
  EXPECT_NEAR(found[0].ToDouble(), 107.7, 1e-9);
  EXPECT_EQ(found[1], Variant("normal"));
  EXPECT_TRUE(ds.Lookup("MwSt", Variant(99), "Label").IsNull());
  EXPECT_THROW(total->SetAsFloat(1), EDatabaseError) << "calculated fields are written only while calculating";
}

}  // namespace
}  // namespace zetdb
