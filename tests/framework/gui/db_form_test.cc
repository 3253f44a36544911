// The generic table window: pickers that return the chosen record, the
// look-up into a data-aware edit, modeless editing of the VAT table, and a
// close that posts (a refused post keeps the window open with the user's
// values, a closed data set never does); and TMyAdo's re-opening.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/insert_reopener.h"
#include "framework/settings.h"
#include "platform/dataset/data_source.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"

namespace {

using zetdb::TDataSet;
using zetfw::TDBForm;

// The VAT table of a receipt document: Satz (rate, required, the key) and
// Bezeichnung.
std::vector<zettest::ColumnSpec> VatColumns() {
  return {{"Satz", zetdb::ftFloat, 0, true}, {"Bezeichnung", zetdb::ftString, 30}};
}

void AddRates(TDataSet& ds) {
  // The cursor ends on 7.7, the first rate added, and the look-up test counts its steps in this
  // order.
  for (auto [rate, label] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduziert"}, std::pair{3.7, "Beherbergung"}}) {
    ds.Append();
    ds.FieldByName("Satz")->SetAsFloat(rate);
    ds.FieldByName("Bezeichnung")->SetAsString(label);
    ds.Post();
  }
  ds.First();
}

void Trigger(QWidget* form, const char* action) {
  // The action must exist under this object name, since the result of findChild is used without a
  // check.
  form->findChild<QAction*>(QString::fromLatin1(action))->trigger();
}

// Drives TDBForm the way a user would, over each data set kind: as a modal picker, as a look-up
// for an edit field and as a modeless table window. For modal calls a test first queues its clicks
// with WhenModal, because wahl, select and DBedit return only after the dialog has closed. The
// form and the test share one data set, so its cursor, state and values show what the form did.
// The last test works on TMyAdo and a data set alone.
class FormTest : public zettest::GuiFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    form_ = std::make_unique<TDBForm>();
  }
  void TearDown() override {
    // The form goes before the base fixture is torn down, so no window outlives what it was built
    // on.
    form_.reset();
    GuiFixture::TearDown();
  }
  std::unique_ptr<TDBForm> form_;
};

TEST_P(FormTest, PickersReturnTheChosenRecord) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 20);
  int shown_on = 0;
  std::u16string searched;
  form_->act = [&](TDBForm* f, std::u16string_view what) {
    // SearchStr is emptied on close, so it is copied during the "show" call.
    if (what == u"show") shown_on = zettest::CurrentNr(ds), searched = f->SearchStr;
  };
  zettest::WhenModal([](QWidget* f) { Trigger(f, "btWahlOk"); });
  EXPECT_TRUE(form_->wahl(u"Zettel", &ds, u"12", false, u"Nr,Name"));
  // A bare search value gets a field name put before it: "12" with the fields Nr,Name becomes
  // Nr=12.
  EXPECT_EQ(searched, u"Nr=12");
  EXPECT_EQ(shown_on, 12);
  EXPECT_EQ(zettest::CurrentNr(ds), 12);
  EXPECT_TRUE(form_->SearchStr.empty()) << "emptied on close";
  EXPECT_FALSE(form_->pWahl->isVisible());

  // The picker's own buttons reach the navigator.
  zettest::WhenModal([](QWidget* f) {
    Trigger(f, "btNext");
    Trigger(f, "btWahlOk");
  });
  EXPECT_TRUE(form_->wahl(u"Zettel", &ds, u"Name=Kunde 3", false, u"Nr,Name"));
  // The search stops on Kunde 3, which is record 3, and btNext moves one further before OK.
  EXPECT_EQ(zettest::CurrentNr(ds), 4);

  bool read_only_while_shown = false;
  zettest::WhenModal([&](QWidget* f) {
    // select hides the insert button only while the dialog shows. The check after the call proves
    // that the same form can edit again.
    read_only_while_shown = !static_cast<TDBForm*>(f)->DBFrame->DBNavi->Shown(u"btInsert");
    Trigger(f, "btWahlOk");
  });
  EXPECT_TRUE(form_->select(u"Zettel", &ds, u""));
  EXPECT_TRUE(read_only_while_shown);
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Zettel select"));
  EXPECT_TRUE(form_->DBFrame->DBNavi->Shown(u"btInsert")) << "writable again afterwards";
  zettest::WhenModal([](QWidget* f) { Trigger(f, "btWahlAbbrechen"); });
  EXPECT_FALSE(form_->select(u"Zettel", &ds, u""));

  // OK on an empty data set picks nothing.
  auto empty = GetParam().make(zettest::ReceiptColumns());
  zettest::WhenModal([](QWidget* f) { Trigger(f, "btWahlOk"); });
  EXPECT_FALSE(form_->wahl(u"Leer", &empty->DataSet(), u"", false, u"Nr"));
}

TEST_P(FormTest, LookupWritesThePickedValueIntoTheEdit) {
  auto vat = GetParam().make(VatColumns());
  AddRates(vat->DataSet());
  auto receipts = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = receipts->DataSet();
  zettest::AddReceipts(ds, 2);
  zetdb::TDataSource source;
  source.SetDataSet(&ds);
  QWidget window;
  auto* edit = new zetgui::TDBEdit(&window);
  edit->SetDataSource(&source);
  edit->SetDataField("MwSt");
  window.show();
  EXPECT_EQ(edit->text(), QStringLiteral("7.7"));

  std::u16string searched;
  form_->act = [&](TDBForm* f, std::u16string_view) { searched = f->SearchStr; };
  zettest::WhenModal([&](QWidget* f) {
    // The search Satz=7.7 put the cursor on the first rate, so one step reaches 2.5.
    vat->DataSet().Next();  // 2.5
    Trigger(f, "btWahlOk");
  });
  EXPECT_TRUE(form_->DBedit(u"MwSt", &vat->DataSet(), true, edit, u"Satz", u""));
  EXPECT_EQ(searched, u"Satz=7.7");
  EXPECT_EQ(edit->text(), QStringLiteral("2.5"));
  // The look-up puts the receipt into edit state and writes the value, but leaves posting to the
  // caller.
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  ds.Post();
  EXPECT_DOUBLE_EQ(ds.FieldByName("MwSt")->AsFloat(), 2.5);
}

TEST_P(FormTest, ModelessEditOfTheVatTable) {
  auto vat = GetParam().make(VatColumns());
  TDataSet& ds = vat->DataSet();
  AddRates(ds);
  // Unlike the pickers, exec with these arguments returns while the window is still open, so the
  // test goes on working with it.
  form_->exec(u"Mwst Tabelle", &ds, false, u"");
  ASSERT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->isModal());
  EXPECT_EQ(form_->lTitle->text(), QStringLiteral("Mwst Tabelle"));
  EXPECT_EQ(form_->DBFrame->DBGrid->ColumnCount(), 2);
  EXPECT_TRUE(form_->DBFrame->DBNavi->Shown(u"btClose"));
  EXPECT_TRUE(form_->DBFrame->DBNavi->Shown(u"btInsert"));
  EXPECT_FALSE(form_->pWahl->isVisible());

  // A new rate typed into the grid; without a rate the post is refused,
  // shown, and the window stays open with what was typed.
  zetgui::TDBGrid* grid = form_->DBFrame->DBGrid;
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_Insert);
  ASSERT_EQ(ds.State(), zetdb::dsInsert);
  // Column 1 is Bezeichnung. Satz is left empty on purpose, because it is required and its absence
  // makes the post fail.
  grid->SetSelectedIndex(1);
  QTest::keyClick(grid->View(), Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(grid->Editor());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("Sondersatz"));
  // Closing first moves the typed text from the open cell editor into the record and then tries to
  // post. That is why Sondersatz is in the field although the post was refused.
  form_->DBFrame->DBNavi->Item(u"btClose")->trigger();
  Settle();
  EXPECT_TRUE(form_->isVisible());
  ASSERT_FALSE(messages_->calls().empty());
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(ds.State(), zetdb::dsInsert);
  EXPECT_EQ(ds.FieldByName("Bezeichnung")->AsString(), "Sondersatz");

  ds.FieldByName("Satz")->SetAsFloat(8.1);
  // With the rate filled in, the same pending insert can be posted on close, which brings the
  // three rates to four.
  form_->close();
  Settle();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_TRUE(ds.Locate("Satz", zetdb::Variant(8.1), 0));
  EXPECT_EQ(ds.FieldByName("Bezeichnung")->AsString(), "Sondersatz");
}

TEST_P(FormTest, ClosingPostsOrStaysOpenAndNeverHangsOnAClosedDataSet) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  // OK with a record that cannot be posted: the error shows and the dialog
  // stays; Cancel gives the edit up and closes.
  int oks = 0;
  zettest::WhenModal([&](QWidget* f) {
    ds.Edit();
    ds.FieldByName("Nr")->Clear();
    Trigger(f, "btWahlOk");
    // Counts only if the dialog is still visible after OK. The Cancel that follows is needed as
    // well, or select would never return.
    oks += f->isVisible() ? 1 : 0;
    Trigger(f, "btWahlAbbrechen");
  });
  EXPECT_FALSE(form_->select(u"Zettel", &ds, u""));
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  // The cleared Nr is back to 1, so Cancel undid the edit and did not post it.
  EXPECT_EQ(zettest::CurrentNr(ds), 1);

  // A data set closed while the window shows does not keep it open.
  form_->exec(u"Zettel", &ds, false, u"*");
  ds.Close();
  form_->close();
  EXPECT_FALSE(form_->isVisible());

  // The filter and layout version hold for one showing.
  ds.Open();
  form_->Filter = u"[Nr] >= 2";
  form_->LoadPosVers = u"v1";
  form_->exec(u"Zettel", &ds, false, u"Nr,Name");
  // Three receipts were added, so the filter [Nr] >= 2 leaves 2 and 3.
  EXPECT_EQ(zettest::AllNr(ds), (std::vector<int>{2, 3}));
  form_->DBFrame->DBGrid->SetColumnWidth(1, 123);
  form_->close();
  EXPECT_TRUE(form_->Filter.empty());
  EXPECT_TRUE(form_->LoadPosVers.empty());
  // The layout is stored on close under the grid's name, the window title and the version, here
  // Zettel and v1. The version must therefore still be set when the layout is saved and may be
  // emptied only afterwards.
  EXPECT_TRUE(zetfw::RegRead(u"#t\\Grid", u"DBFrame_Zettelv1").ends_with(u",Name:123"));
}

TEST_P(FormTest, InsertReopenerReadsPostedInsertsAnew) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  TDataSet& ds = table->DataSet();
  ds.SetName("aZettelon");
  zettest::AddReceipts(ds, 3);
  int opened = 0;
  // Set after the receipts are added, so their opening and posts do not count.
  ds.AfterOpen = [&](TDataSet*) { ++opened; };
  zetfw::TMyAdo ado;
  ado.Assign(&ds);
  ds.Edit();
  // The entry under the data set's name records what the pending post is: "0" for an edit, "1" for
  // an insert. Only a "1" makes the post re-open the data set, so the edit leaves the open count
  // at 0.
  EXPECT_EQ(ado.Data().at("aZettelon"), "0");
  ds.Post();
  EXPECT_EQ(opened, 0);
  ds.Append();
  ds.FieldByName("Nr")->SetAsInteger(9);
  EXPECT_EQ(ado.Data().at("aZettelon"), "1");
  ds.Post();
  EXPECT_EQ(opened, 1);
  // Opening again would otherwise lose the place, so the cursor must be brought back to the new
  // record. The entry also returns to "0", so that a later edit does not re-open.
  EXPECT_EQ(zettest::CurrentNr(ds), 9) << "back on the record";
  EXPECT_EQ(ado.Data().at("aZettelon"), "0");
  ds.Refresh();
  EXPECT_EQ(opened, 2);
  // Handlers a program set stay its own.
  auto other = GetParam().make(zettest::ReceiptColumns());
  bool own = false;
  // The handler is in place before Assign, which must not replace it.
  other->DataSet().AfterPost = [&](TDataSet*) { own = true; };
  ado.Assign(&other->DataSet());
  other->DataSet().Append();
  other->DataSet().FieldByName("Nr")->SetAsInteger(1);
  other->DataSet().Post();
  EXPECT_TRUE(own);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
