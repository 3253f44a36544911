// The data-aware controls over every kind of data set: they follow the data
// set's record and state, put it into edit state when the user changes
// them, write what the user typed or chose when the data set posts, keep
// a refused text, and change nothing in a read-only data set.
#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/dataset/data_source.h"
#include "platform/gui/qt/db_controls.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/platform/gui/qt_test_app.h"

namespace {

using zetdb::TDataSet;
using zettest::ColumnSpec;

class DataControls : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    zettest::TestApp();
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
  }
  void TearDown() override { window_.reset(); }

  // A table of the kind under test, with a data source over it.
  std::unique_ptr<zettest::TestTable> Make(const std::vector<ColumnSpec>& columns, zetdb::TDataSource& source) {
    auto table = GetParam().make(columns);
    source.SetDataSet(&table->DataSet());
    return table;
  }
  template <class Control>
  Control* Bind(zetdb::TDataSource& source, const char* field) {
    auto* control = new Control(window_.get());
    control->SetDataSource(&source);
    control->SetDataField(field);
    window_->show();
    return control;
  }

  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{messages_};
  std::unique_ptr<QWidget> window_;
};

TEST_P(DataControls, EditFollowsTheRecordAndPostsWhatWasTyped) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  auto* name = Bind<zetgui::TDBEdit>(source, "Name");
  auto* nr = Bind<zetgui::TDBEdit>(source, "Nr");

  EXPECT_EQ(name->text(), QStringLiteral("Kunde 1"));
  EXPECT_TRUE(name->isReadOnly());
  ds.Next();
  EXPECT_EQ(name->text(), QStringLiteral("Kunde 2"));

  QTest::keyClick(name, Qt::Key_End);
  zettest::TypeText(name, QStringLiteral(" M\u00FCller"));
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Kunde 2") << "written before the post";
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Kunde 2 M\xFCller");
  EXPECT_TRUE(name->isReadOnly());

  // Escape gives a change up.
  zettest::TypeText(name, QStringLiteral("x"));
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(name->text(), QStringLiteral("Kunde 2 M\u00FCller"));
  ds.Cancel();

  // A refused text stops the post; the text and the edit state stay.
  QTest::keyClick(nr, Qt::Key_End);
  zettest::TypeText(nr, QStringLiteral("x"));
  EXPECT_THROW(ds.Post(), std::exception);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_EQ(nr->text(), QStringLiteral("2x"));
  QTest::keyClick(nr, Qt::Key_Backspace);
  zettest::TypeText(nr, QStringLiteral("0"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 20);

  // Leaving the control writes a refused text no more than a post does: the
  // error is shown and the focus comes back.
  nr->setFocus();
  QTest::keyClick(nr, Qt::Key_End);
  zettest::TypeText(nr, QStringLiteral("y"));
  EXPECT_FALSE(nr->UpdateRecord());
  EXPECT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(nr->text(), QStringLiteral("20y"));
  ds.Cancel();
  EXPECT_EQ(nr->text(), QStringLiteral("20"));

  // Read-only data set: typing changes nothing.
  table->SetReadOnly(true);
  zettest::TypeText(name, QStringLiteral("z"));
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  EXPECT_EQ(name->text(), QStringLiteral("Kunde 2 M\u00FCller"));
}

TEST_P(DataControls, MemoKeepsLinesAndUmlauts) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  auto* memo = Bind<zetgui::TDBMemo>(source, "Bezeichnung");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  zettest::TypeText(memo, QStringLiteral("\u00C4rger \u00FCber Stra\u00DFe"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Bezeichnung")->AsString(), "Zeile 1\r\nZeile 2\r\n\xC4rger \xFC" "ber Stra\xDF" "e");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Zeile 1\nZeile 2\n\u00C4rger \u00FCber Stra\u00DFe"));
}

TEST_P(DataControls, ChoiceControlsWriteTheChoiceOnPost) {
  zetdb::TDataSource firma_source;
  auto firma = Make({{"Name", zetdb::ftString, 30}, {"Rund5", zetdb::ftBoolean}, {"MwStArt", zetdb::ftInteger}},
                    firma_source);
  TDataSet& f = firma->DataSet();
  f.Append();
  f.FieldByName("Name")->SetAsString("Firma");
  f.FieldByName("Rund5")->SetAsBoolean(false);
  f.FieldByName("MwStArt")->SetAsInteger(1);
  f.Post();

  auto* rund = Bind<zetgui::TDBCheckBox>(firma_source, "Rund5");
  auto* art = Bind<zetgui::TDBRadioGroup>(firma_source, "MwStArt");
  art->SetItems({QStringLiteral("inklusive MwSt"), QStringLiteral("zuz\u00FCglich MwSt")});
  art->SetValues({QStringLiteral("0"), QStringLiteral("1")});
  auto* name = Bind<zetgui::TDBComboBox>(firma_source, "Name");
  name->SetItems({QStringLiteral("Alpha AG"), QStringLiteral("Beta GmbH")});
  EXPECT_FALSE(rund->isChecked());
  EXPECT_EQ(art->ItemIndex(), 1);
  EXPECT_EQ(name->currentText(), QStringLiteral("Firma"));

  QTest::mouseClick(rund, Qt::LeftButton);
  QTest::mouseClick(art->findChild<QRadioButton*>(QStringLiteral("rb0")), Qt::LeftButton);
  EXPECT_EQ(f.State(), zetdb::dsEdit);
  EXPECT_TRUE(rund->isChecked());
  EXPECT_EQ(art->ItemIndex(), 0);
  name->setCurrentIndex(1);
  emit name->activated(1);
  f.Post();
  EXPECT_TRUE(f.FieldByName("Rund5")->AsBoolean());
  EXPECT_EQ(f.FieldByName("MwStArt")->AsInteger(), 0);
  EXPECT_EQ(f.FieldByName("Name")->AsString(), "Beta GmbH");

  // A read-only data set keeps every choice as it is.
  firma->SetReadOnly(true);
  QTest::mouseClick(rund, Qt::LeftButton);
  QTest::mouseClick(art->findChild<QRadioButton*>(QStringLiteral("rb1")), Qt::LeftButton);
  EXPECT_EQ(f.State(), zetdb::dsBrowse);
  EXPECT_TRUE(rund->isChecked());
  EXPECT_EQ(art->ItemIndex(), 0);
}

TEST_P(DataControls, LookupComboPicksTheKeyOfTheListRecord) {
  zetdb::TDataSource vat_source;
  auto vat = Make({{"Satz", zetdb::ftFloat, 0, true}, {"Bezeichnung", zetdb::ftString, 30}}, vat_source);
  TDataSet& v = vat->DataSet();
  for (auto [rate, label] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduziert"}, std::pair{0.0, "frei"}}) {
    v.Append();
    v.FieldByName("Satz")->SetAsFloat(rate);
    v.FieldByName("Bezeichnung")->SetAsString(label);
    v.Post();
  }
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 2);

  auto* rate = Bind<zetgui::TDBLookupComboBox>(source, "MwSt");
  rate->SetListSource(&vat_source);
  rate->SetKeyField("Satz");
  rate->SetListField("Satz;Bezeichnung");
  EXPECT_EQ(rate->count(), 3);
  EXPECT_EQ(rate->currentText(), QStringLiteral("7.7"));
  ds.Next();  // record 2 has no rate
  EXPECT_EQ(rate->currentIndex(), -1);

  emit rate->activated(1);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_DOUBLE_EQ(ds.FieldByName("MwSt")->AsFloat(), 2.5);
  ds.Post();
  EXPECT_EQ(rate->currentText(), QStringLiteral("2.5"));

  // A new rate in the list is offered at once.
  v.Append();
  v.FieldByName("Satz")->SetAsFloat(8.1);
  v.FieldByName("Bezeichnung")->SetAsString("neu");
  v.Post();
  rate->showPopup();
  rate->hidePopup();
  EXPECT_EQ(rate->count(), 4);
  EXPECT_EQ(rate->currentText(), QStringLiteral("2.5"));

  table->SetReadOnly(true);
  emit rate->activated(0);
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  EXPECT_DOUBLE_EQ(ds.FieldByName("MwSt")->AsFloat(), 2.5);
  EXPECT_EQ(rate->currentText(), QStringLiteral("2.5"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataControls, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
