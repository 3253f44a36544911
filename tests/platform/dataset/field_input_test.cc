// What a text means for a field on every road: the characters a 1252 text
// field cannot keep, and a number's text read under German and English
// settings, refused where it reads two ways or is none.
#include "platform/dataset/field_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dataset/db_error.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// Checks text against fields of several types before it would be stored, with no record ever
// added: the fields serve only for their type and name. SetUp builds a fresh in-memory data set
// per test, and CreateDataSet has to run before F can look a field up. One test sends text through
// the character check, the other reads numbers from a table under switched format settings.
class FieldInputTest : public testing::Test {
 protected:
  void SetUp() override {
    ds_.FieldDefs().Add("S", ftString, 40);
    ds_.FieldDefs().Add("WS", ftWideString, 40);
    ds_.FieldDefs().Add("M", ftMemo);
    ds_.FieldDefs().Add("I", ftInteger);
    ds_.FieldDefs().Add("C", ftCurrency);
    ds_.CreateDataSet();
  }
  const TField* F(const char* name) { return ds_.FieldByName(name); }

  TMemoryDataSet ds_;
};

TEST_F(FieldInputTest, CharactersOutsideTheCodePageAreNamedOnceAndRefused) {
  // "ó" and "€" are in the code page; "Ł", "ź" and an emoji (a surrogate
  // pair) are not.
  const std::u16string text = u"\u0141\u00F3d\u017A \u20AC \U0001F600 \u0141";
  // The barred letter U+0141 stands in the text twice but is reported once, in order of first
  // appearance. The surrogate pair comes back whole, not as two halves.
  EXPECT_EQ(UnstorableCharacters(F("S"), text), u"\u0141\u017A\U0001F600");
  EXPECT_EQ(UnstorableCharacters(F("M"), text), u"\u0141\u017A\U0001F600");
  EXPECT_EQ(UnstorableCharacters(F("WS"), text), u"");
  EXPECT_EQ(UnstorableCharacters(nullptr, text), u"");
  EXPECT_EQ(UnstorableCharacters(F("S"), u"M\u00FCller \u20AC \u201EZitat\u201C \u2013"), u"");
  try {
    CheckStorable(F("S"), text);
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message is in code page bytes, which cannot spell the refused characters, so it names
    // them by code point; widening it allows the comparison with a u"" literal.
    EXPECT_EQ(zet::AnsiToWide(e.what()),
              u"Die Zeichen \u201EU+0141\u201C, \u201EU+017A\u201C, \u201EU+1F600\u201C k\u00F6nnen in diesem Feld "
              u"nicht gespeichert werden.\nDas Feld nimmt nur die Zeichen westeurop\u00E4ischer Sprachen auf "
              u"(Zeichensatz Windows-1252).");
  }
  EXPECT_NO_THROW(CheckStorable(F("WS"), text));
}

TEST_F(FieldInputTest, NumbersAreReadAsTheEntryFieldsReadThem) {
  // In a currency field under German settings "99.50" can only be a decimal, but "12.500" may be
  // grouped thousands or a fraction and is refused. An integer field has no fraction, so "1.000"
  // is plainly 1000.
  struct Case {
    bool german;
    const char* field;
    const char* text;
    std::optional<double> value;  // nullopt: refused
    // Bytes \x84 and \x93 are the 1252 quotation marks. Literals are split after them where a hex
    // digit follows, since \x would swallow it.
    const char* said;             // the refusal's beginning
  } cases[] = {
      {true, "C", "1.234,56", 1234.56, ""},
      {true, "C", "1234.56", 1234.56, ""},
      {true, "C", "99.50", 99.5, ""},
      {true, "C", " -7,5 ", -7.5, ""},
      {true, "C", "12.500", std::nullopt, "Die Eingabe \x84" "12.500\x93 im Feld \x84" "C\x93 ist mehrdeutig: 12500 oder 12,5?"},
      {true, "C", "1,234.50", std::nullopt, "Die Eingabe \x84" "1,234.50\x93 im Feld \x84" "C\x93 ist keine Zahl."},
      {true, "C", "zehn", std::nullopt, "Die Eingabe \x84zehn\x93"},
      {true, "C", "42 St\xFC" "ck", std::nullopt, "Die Eingabe"},
      {true, "I", "1.000", 1000, ""},
      {true, "I", "3.5", std::nullopt, "Die Eingabe"},
      {true, "I", "3,5", std::nullopt, "Die Eingabe"},
      {false, "C", "1,234.50", 1234.5, ""},
      {false, "C", "12,5", 12.5, ""},
      {false, "C", "12,500", std::nullopt, "Die Eingabe \x84" "12,500\x93 im Feld \x84" "C\x93 ist mehrdeutig"},
      {false, "I", "-2147483648", -2147483648.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.german ? "German " : "English ") + c.text);
    zet::ScopedFormatSettings settings(c.german ? zet::GermanFormatSettings() : zet::CEnglishFormatSettings());
    if (c.value) {
      EXPECT_EQ(NumberFieldValue(F(c.field), c.text).ToDouble(), *c.value);
      continue;
    }
    try {
      NumberFieldValue(F(c.field), c.text);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "taken";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.said).size()), c.said) << e.what();
    }
  }
}

}  // namespace
}  // namespace zetdb
