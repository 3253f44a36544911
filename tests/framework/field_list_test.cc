// Field lists over every kind of data set, and the field-name text that
// any reader of delimited text (Python's csv module here) reads back.
#include <gtest/gtest.h>

#include "framework/delimited_text.h"
#include "framework/field_list.h"
#include "platform/text/codepage.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/support/test_util.h"

namespace {

using V = std::vector<std::u16string>;

// Checks how a text that lists fields expands to field names, and how field names become delimited
// text that reads back unchanged. Both tests run once for each data set kind from DataSetKinds(),
// and the parameter's make function builds the table, so the same expectations hold whatever
// implements the data set. The first test walks a table of list texts and ends with a closed and a
// null data set. The second passes awkward names through the writer, the library's own reader and
// Python.
class FieldListTest : public ::testing::TestWithParam<zettest::DataSetKind> {};

TEST_P(FieldListTest, ExpansionRemovalAndRepeats) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet* ds = &table->DataSet();
  const V all = {u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Total"};
  struct Case {
    const char16_t* text;
    V entries;
  } cases[] = {
      {u"", all},
      {u"*", all},
      {u" * ", all},
      {u"*,-Total", {u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt"}},
      {u"*,-Nr", {u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Total"}},
      {u"*;-Total;-Total", {u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt"}},
      {u"Name;Betrag;Name", {u"Name", u"Betrag"}},
      {u"Name;Betrag;NAME", {u"Name", u"Betrag"}},
      {u"Name, Betrag", {u"Name", u"Betrag"}},
      {u"Name|Betrag->Summe|Datum=heute", {u"Name", u"Betrag->Summe", u"Datum=heute"}},
      {u"Name->Empf\u00E4nger,*,-Bezeichnung",
       {u"Name->Empf\u00E4nger", u"Nr", u"Datum", u"Name", u"Betrag", u"MwSt", u"Total"}},
      {u"-Nr", {}},
      {u"*,*,-Datum", {u"Nr", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Total", u"*"}},  // one expansion
      {u"Nr\tName", {u"Nr", u"Name"}},
      {u"Nr,,Name,", {u"Nr", u"Name"}},
      {u"Zz;*;-nr", {u"Zz", u"Nr", u"Datum", u"Name", u"Bezeichnung", u"Betrag", u"MwSt", u"Total"}},
  };
  // A star expands once, where it stands: in "*,*,-Datum" the second one stays as a plain entry at
  // the end. Repeats are dropped without regard to case, so NAME after Name adds nothing, but a
  // removal must match case, so "-nr" leaves Nr in place. An entry with an alias does not count as
  // a repeat of its bare field.
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    EXPECT_EQ(zetfw::FldList(ds, c.text), c.entries);
  }
  EXPECT_EQ(zetfw::FldListText(ds, u"Name;Betrag->Summe"), u"Name,Betrag->Summe");
  // A closed data set gives an empty list even for a star, so the checks that need fields come
  // before this line.
  ds->Close();
  EXPECT_EQ(zetfw::FldList(ds, u"*"), V{});
  EXPECT_EQ(zetfw::FieldNamesText(ds), u"");
  EXPECT_EQ(zetfw::FieldNamesText(nullptr), u"");
}

// Names with blanks, separators and quotes: the star still expands to the
// names themselves, and the name text reads back.
TEST_P(FieldListTest, NamesThatNeedQuotingReadBack) {
  // The last name is split into two literals because "\xDFe" would be read as one longer hex
  // escape.
  auto table = GetParam().make({{"Nr", zetdb::ftInteger},
                                {"Name X", zetdb::ftString, 10},
                                {"A;B", zetdb::ftString, 10},
                                {"Zoll\"", zetdb::ftInteger},
                                {"Stra\xDF" "e", zetdb::ftString, 10}});
  zetdb::TDataSet* ds = &table->DataSet();
  const V names = {u"Nr", u"Name X", u"A;B", u"Zoll\"", u"Stra\u00DFe"};
  EXPECT_EQ(zetfw::AllFieldNames(ds), names);
  EXPECT_EQ(zetfw::FldList(ds, u"*"), names);
  EXPECT_EQ(zetfw::FldList(ds, u"*,-Nr"), V(names.begin() + 1, names.end()));
  const std::u16string text = zetfw::FieldNamesText(ds);
  // A blank forces quotes although it is not the separator, and a quote inside a name is doubled:
  // Zoll" becomes "Zoll""".
  EXPECT_EQ(text, u"Nr;\"Name X\";\"A;B\";\"Zoll\"\"\";Stra\u00DFe");
  EXPECT_EQ(zetfw::ReadDelimitedLine(text, u";"), names);

  // Skipping leaves the test at once, so the checks that need no Python stand above.
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import csv,sys;print('|'.join(next(csv.reader([sys.stdin.read()],delimiter=';'))),end='')"},
      zet::WideToUtf8(text));
  EXPECT_EQ(r.output, "Nr|Name X|A;B|Zoll\"|Stra\xC3\x9F" "e");
}

// A TEST_P body runs only through this instantiation.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldListTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
