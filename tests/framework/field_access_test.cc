// Field access over every kind of data set: type letters, the readers that
// never raise, SetFld's conversions of typed values, BLOB helpers and
// VarText.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/variant_text.h"
#include "platform/dataset/field_blob.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zetdb::Variant;
using zettest::ColumnSpec;

// One column for each field type under test, named by a short code. The order matters:
// TypeLettersAndLetterSets addresses columns by position, counted from 0, and expects SI at
// position 3. New columns belong at the end.
std::vector<ColumnSpec> EveryKind() {
  return {
      {"S", zetdb::ftString, 20},      {"FC", zetdb::ftFixedChar, 4}, {"WS", zetdb::ftWideString, 10},
      {"SI", zetdb::ftSmallint},       {"I", zetdb::ftInteger},       {"W", zetdb::ftWord},
      {"B", zetdb::ftBoolean},         {"F", zetdb::ftFloat},         {"FP", zetdb::ftFloat, 0, false, 2},
      {"C", zetdb::ftCurrency},        {"BCD", zetdb::ftBCD, 4},      {"D", zetdb::ftDate},
      {"T", zetdb::ftTime},            {"DT", zetdb::ftDateTime},     {"TS", zetdb::ftTimeStamp},
      {"AI", zetdb::ftAutoInc},        {"BL", zetdb::ftBlob},         {"M", zetdb::ftMemo},
      {"WM", zetdb::ftWideMemo},       {"LI", zetdb::ftLargeint},     {"G", zetdb::ftGuid, 38},
      {"GR", zetdb::ftGraphic},        {"FM", zetdb::ftFmtMemo},      {"BY", zetdb::ftBytes, 4},
  };
}

class FieldAccessTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  // Builds a new, empty table for each test, so a test has to append a record before it can read
  // or set values.
  void SetUp() override {
    zetfw::ResetDBModForTesting();
    table_ = GetParam().make(EveryKind());
  }
  TDataSet& ds() { return table_->DataSet(); }

  // English formats hold for the whole test unless a narrower scope replaces them, as ExportText
  // does with German ones.
  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
  std::unique_ptr<zettest::TestTable> table_;
};

TEST_P(FieldAccessTest, TypeLettersAndLetterSets) {
  struct Case {
    const char16_t* field;
    // Mode 0 is the coarse reading, in which whole numbers, floats and currency are all "n".
    const char16_t* mode0;
    // Mode 1 splits numbers into "i", "f" and "c", but still reports an auto-increment field as
    // "i".
    const char16_t* mode1;
    // Any other mode, here 5, differs from mode 1 in one row of the table: the auto-increment
    // field is "a".
    const char16_t* plain;
    const char16_t* in_set;   // letters IsType accepts
    const char16_t* not_set;  // letters it refuses
  } cases[] = {
      {u"S", u"s", u"s", u"s", u"s,t", u"n,m"},
      {u"FC", u"s", u"s", u"s", u"t", u"x"},
      {u"WS", u"s", u"s", u"s", u"t,s", u"b"},
      {u"SI", u"n", u"i", u"i", u"i,n", u"f"},
      {u"I", u"n", u"i", u"i", u"n", u"c"},
      {u"W", u"n", u"i", u"i", u"i", u"t"},
      {u"B", u"b", u"b", u"b", u"b", u"n"},
      {u"F", u"n", u"f", u"f", u"n,f", u"i"},
      {u"C", u"n", u"c", u"c", u"c,i,n,f", u"d"},
      {u"BCD", u"n", u"c", u"c", u"i", u"s"},
      {u"D", u"d", u"d", u"d", u"d", u"n"},
      {u"T", u"d", u"d", u"d", u"d", u"t"},
      {u"DT", u"d", u"d", u"d", u"d", u"s"},
      {u"TS", u"d", u"d", u"d", u"d", u"b"},
      {u"AI", u"n", u"i", u"a", u"i,n,a", u"f"},
      {u"BL", u"x", u"x", u"x", u"x", u"m"},
      {u"M", u"m", u"m", u"m", u"m,t", u"s"},
      {u"WM", u"m", u"m", u"m", u"t", u"x"},
      {u"LI", u"", u"", u"", u"", u"n,i,s,t,x"},
      {u"G", u"", u"", u"", u"", u"s,t"},
      {u"GR", u"", u"", u"", u"", u"x"},
      {u"FM", u"", u"", u"", u"", u"m,t"},
      {u"BY", u"", u"", u"", u"", u"x"},
      {u"Nope", u"", u"", u"", u"", u"s,n"},
  };
  for (const Case& c : cases) {
    // Some kinds of data set don't keep a column's declared number format, so the two columns that
    // depend on it are left out for them.
    if (!GetParam().keeps_number_declarations &&
        (c.field == std::u16string_view(u"BCD") || c.field == std::u16string_view(u"FP")))
      continue;
    SCOPED_TRACE(zet::WideToUtf8(c.field));
    EXPECT_EQ(zetfw::TypeLetter(&ds(), c.field, 0), c.mode0);
    EXPECT_EQ(zetfw::TypeLetter(&ds(), c.field, 1), c.mode1);
    EXPECT_EQ(zetfw::TypeLetter(&ds(), c.field, 5), c.plain);
    // Takes a list such as "c,i,n,f" apart by reading one letter and erasing it with its comma.
    // The last letter has no comma, hence the min. For types without a letter, such as LI, the
    // list is empty and the loop doesn't run.
    zetfw::WideString set = c.in_set;
    while (!set.empty()) {
      const zetfw::WideString letter = set.substr(0, 1);
      EXPECT_TRUE(zetfw::IsType(&ds(), c.field, letter)) << zet::WideToUtf8(letter);
      set.erase(0, std::min<size_t>(2, set.size()));
    }
    zetfw::WideString refused = c.not_set;
    while (!refused.empty()) {
      const zetfw::WideString letter = refused.substr(0, 1);
      EXPECT_FALSE(zetfw::IsType(&ds(), c.field, letter)) << zet::WideToUtf8(letter);
      refused.erase(0, std::min<size_t>(2, refused.size()));
    }
  }
  // A position instead of a name (an empty text is position 0).
  EXPECT_EQ(zetfw::TypeLetter(&ds(), u"3", 1), u"i");
  EXPECT_EQ(zetfw::TypeLetter(&ds(), u"", 0), u"s");
  EXPECT_EQ(zetfw::TypeLetter(&ds(), u"99", 0), u"");
  // Longer letters: a part of the type name decides alone; with "," the
  // letter set is asked too.
  EXPECT_TRUE(zetfw::IsType(&ds(), u"S", u"String"));
  // LI has no type letter at all, yet it is found by its type name, and case doesn't matter.
  EXPECT_TRUE(zetfw::IsType(&ds(), u"LI", u"largeint"));
  EXPECT_TRUE(zetfw::IsType(&ds(), u"S", u"str"));
  EXPECT_FALSE(zetfw::IsType(&ds(), u"S", u"xy"));
  // With a comma the order counts: "i,n" is accepted for an integer field, "n,i" is not, though
  // each letter alone would be.
  EXPECT_TRUE(zetfw::IsType(&ds(), u"I", u"i,n"));
  EXPECT_FALSE(zetfw::IsType(&ds(), u"I", u"n,i"));
  EXPECT_FALSE(zetfw::IsType(nullptr, u"S", u"s"));
}

TEST_P(FieldAccessTest, ReadersNeverRaise) {
  // Sets three fields and leaves the rest NULL, so one record serves both the checks on NULL and
  // those on values.
  ds().Append();
  ds().FieldByName("S")->SetAsString("abc");
  ds().FieldByName("I")->SetAsInteger(-7);
  ds().FieldByName("F")->SetAsFloat(2.5);
  ds().Post();

  // NULL fields: numbers and dates give 0, booleans false, others an empty
  // text; a missing field an empty text.
  EXPECT_EQ(zetfw::FldVar(&ds(), u"D").Type(), zetdb::VarType::kInteger);
  EXPECT_EQ(zetfw::FldVar(&ds(), u"D"), Variant(0));
  EXPECT_EQ(zetfw::FldVar(&ds(), u"C"), Variant(0));
  EXPECT_EQ(zetfw::FldVar(&ds(), u"B"), Variant(false));
  EXPECT_EQ(zetfw::FldVar(&ds(), u"M"), Variant(""));
  // A type without a letter gives an empty text when NULL, not 0, although LI holds whole numbers.
  EXPECT_EQ(zetfw::FldVar(&ds(), u"LI"), Variant(""));
  EXPECT_EQ(zetfw::FldVar(&ds(), u"Missing"), Variant(""));
  EXPECT_EQ(zetfw::FldVar(nullptr, u"S"), Variant(""));
  EXPECT_EQ(zetfw::FldVar(&ds(), u"I"), Variant(-7));

  EXPECT_EQ(zetfw::FldStr(&ds(), u"S"), u"abc");
  // A NULL date reads as an empty text here, while FldVar above gives the number 0 for the same
  // field.
  EXPECT_EQ(zetfw::FldStr(&ds(), u"D"), u"");
  EXPECT_EQ(zetfw::FldStr(&ds(), u"Missing"), u"");
  EXPECT_EQ(zetfw::FldInt(&ds(), u"I"), -7);
  EXPECT_EQ(zetfw::FldInt(&ds(), u"F"), 2);  // rounds half to even
  EXPECT_EQ(zetfw::FldInt(&ds(), u"S"), 0);  // "abc" is no number
  EXPECT_EQ(zetfw::FldInt(&ds(), u"Missing"), 0);
  EXPECT_EQ(zetfw::FldFloat(&ds(), u"F"), 2.5);
  EXPECT_EQ(zetfw::FldFloat(&ds(), u"C"), 0);
  EXPECT_EQ(zetfw::FldFloat(&ds(), u"BL"), 0);
}

TEST_P(FieldAccessTest, ExportText) {
  ds().Append();
  ds().FieldByName("S")->SetAsString("it's");
  ds().FieldByName("C")->SetAsFloat(5);
  ds().FieldByName("BCD")->SetAsFloat(-1234.5);
  ds().FieldByName("FP")->SetAsFloat(3.14159);
  ds().FieldByName("F")->SetAsFloat(3.14159);
  ds().FieldByName("I")->SetAsInteger(12);
  ds().FieldByName("M")->SetAsString("a\r\nb");
  ds().FieldByName("WS")->SetAsWideString(u"\u20AC \u0416");
  // Bytes that are no readable text, so the export has to show them in hexadecimal: 0x414201FF.
  static_cast<zetdb::TBlobField*>(ds().FieldByName("BL"))->SetBlobBytes("AB\x01\xFF");
  ds().Post();
  struct Case {
    const char16_t* field;
    // The quote goes around texts alone and is doubled inside them, so it's becomes 'it''s'.
    // Numbers ignore it, and a NULL date stays empty instead of becoming a pair of quotes.
    const char16_t* quote;
    const char16_t* english;
    const char16_t* german;
  } cases[] = {
      {u"S", u"'", u"'it''s'", u"'it''s'"},
      {u"S", u"", u"it's", u"it's"},
      {u"M", u"\"", u"\"a\r\nb\"", u"\"a\r\nb\""},
      {u"WS", u"", u"\u20AC \u0416", u"\u20AC \u0416"},
      {u"I", u"'", u"12", u"12"},
      {u"C", u"", u"5.00", u"5,00"},
      {u"BCD", u"'", u"-1234.50", u"-1234,50"},
      {u"FP", u"", u"3.14", u"3,14"},
      {u"F", u"", u"3.14159", u"3,14159"},
      {u"BL", u"", u"0x4142" u"01FF", u"0x414201FF"},
      {u"D", u"'", u"", u""},
      {u"Missing", u"", u"", u""},
  };
  for (const Case& c : cases) {
    if (!GetParam().keeps_number_declarations &&
        (c.field == std::u16string_view(u"BCD") || c.field == std::u16string_view(u"FP")))
      continue;
    SCOPED_TRACE(zet::WideToUtf8(c.field));
    EXPECT_EQ(zetfw::FldText(&ds(), c.field, c.quote), c.english);
    // Lives until the end of the round, when the English settings return, so the first check of
    // the next round is again made under them. The settings change the decimal sign, as in 5.00
    // and 5,00, and add no thousands separator.
    zet::ScopedFormatSettings german(zet::GermanFormatSettings());
    EXPECT_EQ(zetfw::FldText(&ds(), c.field, c.quote), c.german);
  }
  // A get-text handler's display text wins.
  ds().FieldByName("I")->OnGetText = [](zetdb::TField*, zet::AnsiString& text, bool) { text = "zw\xF6lf"; };
  EXPECT_EQ(zetfw::FldText(&ds(), u"I"), u"zw\u00F6lf");
}

TEST_P(FieldAccessTest, SetFldConvertsTypedValues) {
  // The cases run in order on one record and build on each other. "zehn" is refused and must leave
  // the 42 stored just before, and the empty text clears F so that the two refused numbers after
  // it can be seen to store nothing.
  struct Case {
    const char16_t* field;
    Variant value;
    // What SetFld answers. True doesn't mean that a value was stored: "kein Datum" is accepted and
    // leaves the date NULL.
    bool result;
    // AsString gives single-byte text, so for the wide memo the euro sign reads as \x80 and the
    // Cyrillic letter, which the code page lacks, as "?".
    const char* expected;  // the field's AsString afterwards; nullptr: NULL
  } cases[] = {
      {u"F", Variant(u"\"12,50\""), true, "12.5"},
      {u"F", Variant(u"1'234.5"), true, "1234.5"},
      {u"I", Variant(u"42 St\u00FCck"), true, "42"},
      {u"I", Variant(u"zehn"), false, "42"},  // no digit: no number, not 0
      {u"C", Variant(7.25), true, "7.25"},
      {u"F", Variant(u""), true, nullptr},
      // Refused where the entry fields refuse them: two readings, both
      // separators (the tolerant reading would take 1.234); nothing stored.
      {u"F", Variant(u"12,500"), false, nullptr},
      {u"F", Variant(u"1.234,50"), false, nullptr},
      {u"S", Variant(u"\"quoted\""), true, "quoted"},
      {u"S", Variant(u"\u0141\u00F3d\u017A"), false, "quoted"},
      {u"S", Variant::Null(), true, nullptr},
      {u"B", Variant(u"ja"), true, "True"},
      {u"B", Variant(u"nein"), true, "False"},
      {u"D", Variant(u"2024-03-05"), true, "03/05/2024"},
      {u"D", Variant(u"5.3.2024"), true, "03/05/2024"},
      {u"D", Variant(u"kein Datum"), true, nullptr},
      {u"T", Variant(u"00:00:00"), true, "00:00:00"},  // midnight is a time, not nothing
      {u"DT", Variant(u"03/05/2024 14:05:09"), true, "03/05/2024 14:05:09"},
      {u"M", Variant(u"a,b"), true, "a,b"},
      {u"M", Variant(u"a|b"), true, "a\r\nb"},
      {u"M", Variant(u"a;b|c"), true, "a;b\r\nc"},
      {u"M", Variant(u"x<br>y"), true, "x\r\ny"},
      {u"WM", Variant(u"\u20AC|\u0416"), true, "\x80\r\n?"},
      {u"BL", Variant(u"0x4142"), true, "AB"},
      {u"BL", Variant(u"plain"), true, "plain"},
      {u"LI", Variant(u"5"), false, nullptr},
      {u"G", Variant(u"x"), false, nullptr},
      {u"Missing", Variant(u"5"), false, nullptr},
  };
  // One inserted record takes all the cases and is not posted.
  ds().Append();
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.field) + " = " + zet::WideToUtf8(zetfw::VarText(c.value)));
    EXPECT_EQ(zetfw::SetFld(&ds(), c.field, c.value), c.result);
    // A missing field has no content to compare, so its answer above is the whole check.
    if (zetfw::FindFld(&ds(), c.field) == nullptr) continue;
    const zetdb::TField* f = ds().FieldByName(zet::WideToAnsi(c.field));
    if (c.expected == nullptr) {
      EXPECT_TRUE(f->IsNull());
    } else {
      EXPECT_EQ(f->AsString(), c.expected);
    }
  }
  // No case, refused or not, may post or cancel the record.
  EXPECT_EQ(ds().State(), zetdb::dsInsert);
}

TEST_P(FieldAccessTest, SetFldPutsTheRecordIntoEditStateOrFails) {
  // An empty data set cannot be edited: nothing is set.
  EXPECT_FALSE(zetfw::SetFld(&ds(), u"S", Variant(u"x")));
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  // Posts a record without values, so that there is something to edit. SetFld then enters edit
  // state on its own, and posting or cancelling is left to the caller.
  ds().Append();
  ds().Post();
  EXPECT_TRUE(zetfw::SetFld(&ds(), u"S", Variant(u"x")));
  EXPECT_EQ(ds().State(), zetdb::dsEdit);
  ds().Cancel();
  // A set-text handler takes the text; the answer is false.
  zet::AnsiString seen;
  ds().FieldByName("S")->OnSetText = [&](zetdb::TField*, const zet::AnsiString& text) { seen = text; };
  ds().Edit();
  EXPECT_FALSE(zetfw::SetFld(&ds(), u"S", Variant(u"\"\u00E4\"")));
  EXPECT_EQ(seen, "\xE4");
  ds().Cancel();
  // A read-only table can't enter edit state, so SetFld answers false instead of raising an error.
  table_->SetReadOnly(true);
  EXPECT_FALSE(zetfw::SetFld(&ds(), u"I", Variant(1)));
}

TEST_P(FieldAccessTest, BlobContents) {
  zettest::TempDir dir;
  const std::u16string in = zet::Utf8ToWide((dir / "in.png").string());
  const std::u16string out = zet::Utf8ToWide((dir / "out.bin").string());
  // The eight bytes that begin a PNG file plus 100 filler bytes, which gives the size of 108
  // checked below. There is no real picture behind them, so BlobType has just these first bytes to
  // tell "png" by.
  zettest::WriteFile(dir / "in.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'x'));

  ds().Append();
  ds().Post();
  EXPECT_EQ(zetfw::BlobSize(&ds(), u"BL"), 0);
  EXPECT_EQ(zetfw::BlobType(&ds(), u"BL"), u"");
  // An empty BLOB is answered with false, not written as an empty file.
  EXPECT_FALSE(zetfw::BlobToFile(&ds(), u"BL", out));
  // Loading a file answers true (it once answered false after succeeding).
  EXPECT_TRUE(zetfw::FileToBlob(&ds(), u"BL", in));
  // Loading a file leaves the record in edit state, and the caller has to post it.
  EXPECT_EQ(ds().State(), zetdb::dsEdit);
  ds().Post();
  EXPECT_EQ(zetfw::BlobSize(&ds(), u"BL"), 108);
  EXPECT_EQ(zetfw::BlobType(&ds(), u"BL"), u"png");
  EXPECT_EQ(zetfw::BlobHex(&ds(), u"BL").substr(0, 8), "89504E47");
  EXPECT_TRUE(zetfw::BlobToFile(&ds(), u"BL", out));
  EXPECT_EQ(zettest::ReadFile(dir / "out.bin"), zettest::ReadFile(dir / "in.png"));
  // A missing file leaves the record as it was.
  EXPECT_THROW(zetfw::FileToBlob(&ds(), u"BL", zet::Utf8ToWide((dir / "none").string())), std::exception);
  // Still in browse state, so the file has to be read before the record is put into edit state. In
  // the other order a missing file would leave an edit open.
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  // Without a file the field is cleared.
  EXPECT_TRUE(zetfw::FileToBlob(&ds(), u"BL", u""));
  // An empty file name clears the field to NULL and still counts as success.
  EXPECT_TRUE(ds().FieldByName("BL")->IsNull());
  ds().Post();
  // Memos and other fields are no BLOB here.
  EXPECT_FALSE(zetfw::FileToBlob(&ds(), u"M", in));
  EXPECT_FALSE(zetfw::HexToBlob(u"4142", &ds(), u"S"));
  ds().Edit();
  // The prefix and the digits are accepted in either case, and BlobHex answers in capitals without
  // the prefix. A graphic field takes bytes like a BLOB, though TypeLetter has no letter for it.
  EXPECT_TRUE(zetfw::HexToBlob(u"0X00ff", &ds(), u"GR"));
  EXPECT_EQ(zetfw::BlobHex(&ds(), u"GR"), "00FF");
  EXPECT_EQ(zetfw::BlobHex(&ds(), u"M"), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FieldAccessTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

// Covers each kind of value under German settings: the decimal sign and the date order follow
// them, while a boolean stays "True". NULL, an unset value and an array all give an empty text.
TEST(VarTextTest, TextOfEveryKindOfValue) {
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  EXPECT_EQ(zetfw::VarText(Variant::Null()), u"");
  EXPECT_EQ(zetfw::VarText(Variant()), u"");
  EXPECT_EQ(zetfw::VarText(Variant(12.5)), u"12,5");
  EXPECT_EQ(zetfw::VarText(Variant(-3)), u"-3");
  EXPECT_EQ(zetfw::VarText(Variant(true)), u"True");
  EXPECT_EQ(zetfw::VarText(Variant(u"\u20AC")), u"\u20AC");
  // Dates are days since 30 December 1899 with the time as a fraction, so 45356 is 5 March 2024
  // and .5 is noon.
  EXPECT_EQ(zetfw::VarText(Variant::Date(45356.5)), u"05.03.2024 12:00:00");
  EXPECT_EQ(zetfw::VarText(Variant::Array({Variant(1), Variant(2)})), u"");
}

}  // namespace
