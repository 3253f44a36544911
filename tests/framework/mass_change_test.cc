// Mass changes over every kind of data set: set values on a run of records
// (also when the records leave a filtered view), replace a text, delete
// all.
#include <gtest/gtest.h>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/mass_change.h"
#include "platform/dataset/db_error.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"

namespace {

using zetdb::TDataSet;
using zettest::AllNr;
using zettest::CurrentNr;

class MassChangeTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    zetfw::ResetDBModForTesting();
    table_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(ds(), 5);
  }
  void TearDown() override { zetfw::ResetDBModForTesting(); }
  TDataSet& ds() { return table_->DataSet(); }
  std::vector<std::u16string> Column(const char16_t* field) {
    const bool filtered = ds().Filtered();
    ds().SetFiltered(false);
    std::vector<std::u16string> out;
    for (ds().First(); !ds().Eof(); ds().Next()) out.push_back(zetfw::FldStr(&ds(), field));
    ds().SetFiltered(filtered);
    return out;
  }

  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
  std::unique_ptr<zettest::TestTable> table_;
  std::shared_ptr<zetgui::FakeMessageSeam> fake_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_P(MassChangeTest, SetValuesOnRunsOfRecords) {
  // Every record; a quoted value keeps its ";"; an unknown field is ignored.
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Name=\"a;b\";MwSt=8,1;Zz=1", 0, true), 5);
  EXPECT_EQ(Column(u"Name"), std::vector<std::u16string>(5, u"a;b"));
  EXPECT_EQ(Column(u"MwSt"), std::vector<std::u16string>(5, u"8.1"));
  // "~" separates when it comes first; a count from the current record
  // stops at the end (it once ran past it).
  ds().First();
  ds().MoveBy(3);
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Name=x~Bezeichnung=1|2", 10, true), 2);
  EXPECT_EQ(Column(u"Name"), (std::vector<std::u16string>{u"a;b", u"a;b", u"a;b", u"x", u"x"}));
  ds().Last();
  EXPECT_EQ(zetfw::FldStr(&ds(), u"Bezeichnung"), u"1\r\n2");
  // Without post each: the first record only, left in edit state.
  ds().First();
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Name=y", 0, false), 1);
  EXPECT_EQ(ds().State(), zetdb::dsEdit);
  EXPECT_EQ(zetfw::FldStr(&ds(), u"Name"), u"y");
  ds().Cancel();
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Zz=1", 0, true), 0);
  // A refused record is cancelled; the others are posted.
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Nr=", 0, true), 0);
  EXPECT_EQ(AllNr(ds()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(zetfw::DBMod().DBErrors.size(), 5u);
  table_->SetReadOnly(true);
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Name=z", 0, true), 0);
}

TEST_P(MassChangeTest, RecordsThatLeaveTheFilteredViewAreNotSkipped) {
  ds().SetFilter("[Betrag] < 40");  // Nr 1, 2, 3
  ds().SetFiltered(true);
  EXPECT_EQ(zetfw::SetValues(&ds(), u"Betrag=100", 0, true), 3);
  EXPECT_TRUE(ds().IsEmpty());
  ds().SetFiltered(false);
  EXPECT_EQ(Column(u"Betrag"), (std::vector<std::u16string>{u"100", u"100", u"100", u"42", u"52.5"}));
  // The same for a replace.
  ds().SetFilter("[Name] like 'Kunde%'");
  ds().SetFiltered(true);
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"Kunde", 0, true, u"Gast"), 5);
  EXPECT_EQ(Column(u"Name"),
            (std::vector<std::u16string>{u"Gast 1", u"Gast 2", u"Gast 3", u"Gast 4", u"Gast 5"}));
}

TEST_P(MassChangeTest, ReplaceTextWholeOrPartial) {
  ds().First();
  ds().Edit();
  ds().FieldByName("Name")->SetAsString("Bern, Bernstrasse");
  ds().Post();
  ds().Next();
  ds().Edit();
  ds().FieldByName("Name")->SetAsString("Bern");
  ds().Post();
  ds().Next();  // the current record comes back afterwards
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"Bern", 0, false, u"Biel"), 1);
  EXPECT_EQ(CurrentNr(ds()), 3);
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"Bern", 0, true, u"Biel"), 1);
  EXPECT_EQ(Column(u"Name")[0], u"Biel, Bernstrasse");
  EXPECT_EQ(Column(u"Name")[1], u"Biel");
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"kunde", 0, true, u"x"), 0);  // case-sensitive
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"Kunde", 0, true, u"Kunde"), 0);
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Name", u"", 0, true, u"x"), 0);
  // Count below 0: also the records the filter hides, and the filter comes back.
  ds().SetFilter("[Nr] = 1");
  ds().SetFiltered(true);
  EXPECT_EQ(zetfw::ReplaceText(&ds(), u"Bezeichnung", u"Zeile 1", -1, true, u"Erste"), 5);
  EXPECT_TRUE(ds().Filtered());
  EXPECT_EQ(ds().RecordCount(), 1);
  EXPECT_EQ(Column(u"Bezeichnung")[4], u"Erste\r\nZeile 2");
}

TEST_P(MassChangeTest, DeleteAllLeavesWhatCannotBeDeleted) {
  ds().BeforeDelete = [](TDataSet* d) {
    if (d->FieldByName("Nr")->AsInteger() == 3) throw zetdb::EDatabaseError("gesperrt");
  };
  EXPECT_EQ(zetfw::DeleteAll(&ds(), true), 4);
  EXPECT_EQ(AllNr(ds()), std::vector<int>{3});
  ASSERT_EQ(fake_->calls().size(), 1u);
  EXPECT_EQ(fake_->calls()[0].dlg.text, u"4 gel\u00F6scht");
  table_->SetReadOnly(true);
  EXPECT_EQ(zetfw::DeleteAll(&ds(), false), 0);
  EXPECT_EQ(zetfw::DeleteAll(nullptr, false), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MassChangeTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
