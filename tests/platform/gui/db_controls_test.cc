// The data-aware controls over every kind of data set: they follow the data
// set's record and state, put it into edit state when the user changes
// them, write what the user typed or chose when the data set posts, keep
// a refused text, and change nothing in a read-only data set.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/platform/gui/typed_numbers.h"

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
    // A control made after the window was shown needs its own showing.
    control->show();
    window_->show();
    return control;
  }
  // A VAT table: rates 7.7 "normal", 2.5 "reduziert", 0 "frei".
  std::unique_ptr<zettest::TestTable> VatTable(zetdb::TDataSource& vat_source) {
    auto vat = Make({{"Satz", zetdb::ftFloat, 0, true}, {"Bezeichnung", zetdb::ftString, 30}}, vat_source);
    TDataSet& v = vat->DataSet();
    for (auto [rate, label] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduziert"}, std::pair{0.0, "frei"}}) {
      v.Append();
      v.FieldByName("Satz")->SetAsFloat(rate);
      v.FieldByName("Bezeichnung")->SetAsString(label);
      v.Post();
    }
    return vat;
  }
  // A look-up combo of the VAT table's rates for field MwSt of `source`.
  zetgui::TDBLookupComboBox* RateCombo(zetdb::TDataSource& source, zetdb::TDataSource& vat_source) {
    auto* rate = Bind<zetgui::TDBLookupComboBox>(source, "MwSt");
    rate->SetListSource(&vat_source);
    rate->SetKeyField("Satz");
    rate->SetListField("Satz;Bezeichnung");
    return rate;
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
  zettest::TypeText(nr, QStringLiteral("-"));
  EXPECT_THROW(ds.Post(), std::exception);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_EQ(nr->text(), QStringLiteral("2-"));
  QTest::keyClick(nr, Qt::Key_Backspace);
  zettest::TypeText(nr, QStringLiteral("0"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 20);

  // Leaving the control writes a refused text no more than a post does: the
  // error is shown and the focus comes back.
  nr->setFocus();
  QTest::keyClick(nr, Qt::Key_End);
  zettest::TypeText(nr, QStringLiteral("+"));
  EXPECT_FALSE(nr->UpdateRecord());
  EXPECT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(nr->text(), QStringLiteral("20+"));
  ds.Cancel();
  EXPECT_EQ(nr->text(), QStringLiteral("20"));

  // Read-only data set: typing changes nothing.
  table->SetReadOnly(true);
  zettest::TypeText(name, QStringLiteral("z"));
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  EXPECT_EQ(name->text(), QStringLiteral("Kunde 2 M\u00FCller"));
}

// Typing replaces a selection, as in every text field, also with the very
// key that puts the data set into edit state.
TEST_P(DataControls, TypingReplacesTheSelection) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  auto* amount = Bind<zetgui::TDBEdit>(source, "Betrag");
  auto* name = Bind<zetgui::TDBComboBox>(source, "Name");
  auto* memo = Bind<zetgui::TDBMemo>(source, "Bezeichnung");
  window_->activateWindow();
  const struct {
    QWidget* control;
    QString typed;
  } cases[] = {{amount, QStringLiteral("50")}, {name->lineEdit(), QStringLiteral("Neu")}, {memo, QStringLiteral("X")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->metaObject()->className());
    c.control->setFocus();
    QTest::keyClick(c.control, Qt::Key_A, Qt::ControlModifier);
    zettest::TypeText(c.control, c.typed);
  }
  EXPECT_EQ(amount->text(), QStringLiteral("50"));
  EXPECT_EQ(name->currentText(), QStringLiteral("Neu"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("X"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Betrag")->AsFloat(), 50);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Neu");
  EXPECT_EQ(ds.FieldByName("Bezeichnung")->AsString(), "X");
}

// Keys go where the application sends them: to the focus widget, which for
// an editable combo is the combo itself (its line edit hands the focus on
// to it), not its line edit. Typing there starts the edit of a saved
// record, replaces a selection, refuses what the column cannot keep with a
// message; Escape gives the change up, leaving the combo writes it.
TEST_P(DataControls, KeysTypedIntoAComboWhereTheApplicationSendsThem) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  auto* name = Bind<zetgui::TDBComboBox>(source, "Name");
  auto* nr = Bind<zetgui::TDBEdit>(source, "Nr");
  nr->move(0, 60);
  nr->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::mouseClick(name->lineEdit(), Qt::LeftButton);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  };
  auto type = [&](const QString& text) { zettest::TypeText(QApplication::focusWidget(), text); };

  key(Qt::Key_End);
  type(QStringLiteral("x"));
  EXPECT_EQ(ds.State(), zetdb::dsEdit) << "typing starts the edit of the saved record";
  EXPECT_EQ(name->currentText(), QStringLiteral("Kunde 1x"));
  key(Qt::Key_Escape);
  EXPECT_EQ(name->currentText(), QStringLiteral("Kunde 1"));
  // Leaving the combo writes what was typed, before any post.
  type(QStringLiteral("y"));
  QTest::mouseClick(nr, Qt::LeftButton);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Kunde 1y");
  ds.Cancel();
  EXPECT_EQ(name->currentText(), QStringLiteral("Kunde 1"));
  QTest::mouseClick(name->lineEdit(), Qt::LeftButton);

  key(Qt::Key_A, Qt::ControlModifier);
  const size_t before = messages_->calls().size();
  type(QStringLiteral("\u0141ukasz"));
  EXPECT_EQ(messages_->calls().size(), before + 1) << "the refused key is told";
  EXPECT_EQ(name->currentText(), QStringLiteral("ukasz"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "ukasz");
}

// Text columns of Windows-1252 cannot keep "Ł" or "ż": every text control
// refuses such characters where they are typed, pasted or chosen, and says
// which; nothing turns into "?". A wide column takes them all.
TEST_P(DataControls, CharactersOutsideTheCodePageAreRefusedWithAMessage) {
  zetdb::TDataSource source;
  auto table = Make({{"Name", zetdb::ftString, 40}, {"Text", zetdb::ftMemo}, {"Wide", zetdb::ftWideString, 40}},
                    source);
  TDataSet& ds = table->DataSet();
  ds.Append();
  ds.FieldByName("Name")->SetAsString("A");
  ds.Post();
  auto* edit = Bind<zetgui::TDBEdit>(source, "Name");
  auto* combo = Bind<zetgui::TDBComboBox>(source, "Name");
  combo->SetItems({QStringLiteral("\u0141\u00F3d\u017A")});
  auto* memo = Bind<zetgui::TDBMemo>(source, "Text");
  auto* wide = Bind<zetgui::TDBEdit>(source, "Wide");
  window_->activateWindow();
  const QString polish = QStringLiteral("\u0141ukasz \u017B\u00F3\u0142\u0107");
  auto refusals = [this] { return messages_->calls().size(); };

  const struct {
    QWidget* control;
    std::function<QString()> text;
  } cases[] = {{edit, [&] { return edit->text(); }},
               {combo->lineEdit(), [&] { return combo->currentText(); }},
               {memo, [&] { return memo->toPlainText(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->metaObject()->className());
    c.control->setFocus();
    QTest::keyClick(c.control, Qt::Key_A, Qt::ControlModifier);
    const size_t before = refusals();
    zettest::TypeText(c.control, polish);
    EXPECT_EQ(c.text(), QStringLiteral("ukasz \u00F3")) << "the storable ones are typed";
    ASSERT_EQ(refusals(), before + 4) << "one message per refused key";
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtWarning);
    EXPECT_NE(messages_->last_text().find(u"\u201E\u0107\u201C"), std::u16string::npos);
    // Pasting refuses the whole text and names every refused character.
    QApplication::clipboard()->setText(QStringLiteral("Zo\u015B\u0107a"));
    QTest::keyClick(c.control, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.text(), QStringLiteral("ukasz \u00F3"));
    ASSERT_EQ(refusals(), before + 5);
    EXPECT_NE(messages_->last_text().find(u"\u201E\u015B\u201C, \u201E\u0107\u201C"), std::u16string::npos);
    ds.Post();
  }
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "ukasz \xF3");
  EXPECT_EQ(ds.FieldByName("Text")->AsString(), "ukasz \xF3");

  // The context menu's paste is checked as the paste keys are.
  ds.Edit();
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(4, 4), edit->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(edit, &right_click);
  QMenu* menu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) menu = m;
  }
  ASSERT_NE(menu, nullptr);
  QAction* paste = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText))) paste = a;
  }
  ASSERT_NE(paste, nullptr);
  const size_t before_menu = refusals();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(paste).center());
  EXPECT_EQ(refusals(), before_menu + 1);
  EXPECT_EQ(edit->text(), QStringLiteral("ukasz \u00F3"));
  ds.Cancel();

  // A preset item the column cannot keep is refused when chosen.
  const size_t before = refusals();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(refusals(), before + 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("ukasz \u00F3"));

  // A wide column keeps every character.
  wide->setFocus();
  zettest::TypeText(wide, polish);
  ds.Post();
  EXPECT_EQ(refusals(), before + 1);
  EXPECT_EQ(ds.FieldByName("Wide")->AsWideString(), polish.toStdU16String());

  // Writing such a text past the controls fails loudly instead of storing "?".
  ds.Edit();
  EXPECT_THROW(zetgui::SetFieldText(ds.FieldByName("Name"), polish), zetdb::EDatabaseError);
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "ukasz \xF3");
}

// Amounts typed or pasted into the amount's edit under the three locales'
// settings (typed_numbers.h): the control shows the text as it came, and
// writing it stores the amount meant or refuses the text with a message
// that quotes it (and names both readings of a text that reads two ways),
// the text kept for mending. Typed and pasted give the same answer.
TEST_P(DataControls, TypedOrPastedAmountsHaveOneMeaningOrAreRefused) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  for (const zettest::TypedNumber& c : zettest::TypedNumbers()) {
    for (const bool pasted : {false, true}) {
      SCOPED_TRACE(c.locale + " " + c.typed + (pasted ? " pasted" : " typed"));
      zet::ScopedFormatSettings settings{c.settings};
      const QString text = QString::fromUtf8(c.typed);
      // An edit shown under these settings, typed into with the focus.
      std::unique_ptr<zetgui::TDBEdit> edit{Bind<zetgui::TDBEdit>(source, "Betrag")};
      window_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
      const size_t messages = messages_->calls().size();
      const double before = ds.FieldByName("Betrag")->AsFloat();
      edit->setFocus();
      ASSERT_TRUE(edit->hasFocus());
      QTest::keyClick(edit.get(), Qt::Key_A, Qt::ControlModifier);
      zettest::TypeOrPaste(edit.get(), text, pasted);
      EXPECT_EQ(edit->text(), text);
      EXPECT_EQ(messages_->calls().size(), messages) << "nothing is refused while it comes in";
      EXPECT_EQ(edit->UpdateRecord(), c.meaning.stored.has_value());
      if (c.meaning.stored) {
        ds.Post();
        EXPECT_DOUBLE_EQ(ds.FieldByName("Betrag")->AsFloat(), *c.meaning.stored);
        EXPECT_EQ(messages_->calls().size(), messages);
        continue;
      }
      // The message quotes the text as it came, which stays to be mended.
      ASSERT_EQ(messages_->calls().size(), messages + 1);
      zettest::ExpectRefusalNamesTheText(c, zet::WideToUtf8(messages_->last_text()));
      EXPECT_EQ(edit->text(), text);
      EXPECT_THROW(ds.Post(), std::exception);
      ds.Cancel();
      EXPECT_DOUBLE_EQ(ds.FieldByName("Betrag")->AsFloat(), before);
    }
  }
}

// What no number holds is refused as it is typed, with a message naming the
// character, in a whole number and in an amount; separators and grouping go
// into a whole number and are read (or refused) when it is written. A text
// field takes every character.
TEST_P(DataControls, NumberFieldsRefuseLettersVisiblyAsTheyAreTyped) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  const zet::FormatSettings c = zet::CEnglishFormatSettings();
  const zet::FormatSettings de = zet::GermanFormatSettings();
  const struct {
    const zet::FormatSettings& settings;
    const char* field;
    const char* typed;
    const char* shown;
    int refused_as_typed;
    char16_t last_refused;
    const char* stored;  // the field's text after posting; null: refused then
  } cases[] = {
      {c, "Nr", "1x2-", "12-", 1, u'x', nullptr},
      {c, "Nr", "3.5", "3.5", 0, 0, nullptr},
      {c, "Nr", "1,000", "1,000", 0, 0, "1000"},
      {de, "Nr", "1.000", "1.000", 0, 0, "1000"},
      {de, "Nr", "12,5", "12,5", 0, 0, nullptr},
      {c, "Betrag", "12a,5%", "12,5", 2, u'%', "12.50"},
      {c, "MwSt", "-2.5E1", "-2.5E1", 0, 0, "-25"},
      {c, "Name", "1x2,5%", "1x2,5%", 0, 0, "1x2,5%"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.typed);
    zet::ScopedFormatSettings settings{k.settings};
    auto* edit = Bind<zetgui::TDBEdit>(source, k.field);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const size_t messages = messages_->calls().size();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    zettest::TypeText(edit, QString::fromUtf8(k.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(k.shown));
    ASSERT_EQ(messages_->calls().size(), messages + k.refused_as_typed);
    if (k.refused_as_typed > 0) {
      EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtWarning);
      EXPECT_NE(messages_->last_text().find(std::u16string{u'\u201E', k.last_refused, u'\u201C'}), std::u16string::npos)
          << zet::WideToUtf8(messages_->last_text());
    }
    EXPECT_EQ(edit->UpdateRecord(), k.stored != nullptr);
    if (k.stored != nullptr) {
      ds.Post();
      EXPECT_EQ(ds.FieldByName(k.field)->Text(), k.stored);
    }
    ds.Cancel();
    delete edit;
  }
}

// Every control is unavailable while its data set is closed: bound to one
// that is closed already (a program started without its document) as well
// as when it closes later; available once it opens.
TEST_P(DataControls, ControlsOfAClosedDataSetAreUnavailable) {
  zetdb::TDataSource source;
  auto table = Make({{"Name", zetdb::ftString, 30},
                     {"Text", zetdb::ftMemo},
                     {"Rund5", zetdb::ftBoolean},
                     {"MwStArt", zetdb::ftInteger},
                     {"MwSt", zetdb::ftFloat},
                     {"Bild", zetdb::ftBlob}},
                    source);
  TDataSet& ds = table->DataSet();
  ds.Close();
  const std::vector<QWidget*> controls = {
      Bind<zetgui::TDBEdit>(source, "Name"),        Bind<zetgui::TDBMemo>(source, "Text"),
      Bind<zetgui::TDBComboBox>(source, "Name"),    Bind<zetgui::TDBCheckBox>(source, "Rund5"),
      Bind<zetgui::TDBRadioGroup>(source, "MwStArt"), Bind<zetgui::TDBLookupComboBox>(source, "MwSt"),
      Bind<zetgui::TDBImage>(source, "Bild")};
  for (const auto& [open, when] : {std::pair{false, "bound while closed"}, std::pair{true, "opened"},
                                   std::pair{false, "closed again"}}) {
    if (open) ds.Open();
    if (!open && ds.Active()) ds.Close();
    for (QWidget* control : controls) {
      EXPECT_EQ(control->isEnabled(), open) << control->metaObject()->className() << ", " << when;
    }
  }
}

// A record that cannot be edited (another program holds it): a key typed
// into a text control says so once, and types nothing.
TEST_P(DataControls, ARefusedEditIsSaidOnceAndTheKeyTypesNothing) {
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  ds.BeforeEdit = [](TDataSet*) { throw zetdb::EDatabaseError("Record is locked"); };
  auto* name = Bind<zetgui::TDBComboBox>(source, "Name");
  auto* nr = Bind<zetgui::TDBEdit>(source, "Nr");
  auto* memo = Bind<zetgui::TDBMemo>(source, "Bezeichnung");
  nr->move(0, 60);
  memo->move(0, 120);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  const struct {
    QWidget* control;
    std::function<QString()> text;
  } controls[] = {{name->lineEdit(), [&] { return name->currentText(); }},
                  {nr, [&] { return nr->text(); }},
                  {memo, [&] { return memo->toPlainText(); }}};
  for (const auto& c : controls) {
    QTest::mouseClick(c.control, Qt::LeftButton);
    const QString before = c.text();
    const size_t said = messages_->calls().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_EQ(messages_->calls().size(), said + 1) << c.control->metaObject()->className();
    EXPECT_EQ(c.text(), before);
    EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  }
  EXPECT_EQ(messages_->last_text(), u"Record is locked");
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
  auto vat = VatTable(vat_source);
  TDataSet& v = vat->DataSet();
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 2);

  auto* rate = RateCombo(source, vat_source);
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

// A list that becomes available after the record was shown (a document
// opens its receipts before its VAT table) shows the record's choice at
// once, not only once the record changes.
TEST_P(DataControls, LookupComboShowsTheChoiceWhenItsListComesLater) {
  zetdb::TDataSource vat_source;
  auto vat = VatTable(vat_source);
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  zettest::AddReceipts(table->DataSet(), 1);
  vat_source.SetDataSet(nullptr);
  auto* rate = RateCombo(source, vat_source);
  EXPECT_EQ(rate->currentIndex(), -1);
  vat_source.SetDataSet(&vat->DataSet());
  EXPECT_EQ(rate->count(), 3);
  EXPECT_EQ(rate->currentText(), QStringLiteral("7.7"));
}

// A chosen key can be taken back: Delete empties the field (NULL), unless
// the data set is read-only.
TEST_P(DataControls, DeleteInTheLookupComboClearsTheKey) {
  zetdb::TDataSource vat_source;
  auto vat = VatTable(vat_source);
  zetdb::TDataSource source;
  auto table = Make(zettest::ReceiptColumns(), source);
  TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  auto* rate = RateCombo(source, vat_source);
  window_->activateWindow();
  rate->setFocus();
  QTest::keyClick(rate, Qt::Key_Down);  // the next rate, as the keyboard chooses it
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_DOUBLE_EQ(ds.FieldByName("MwSt")->AsFloat(), 2.5);
  ds.Post();

  QTest::keyClick(rate, Qt::Key_Delete);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  EXPECT_TRUE(ds.FieldByName("MwSt")->IsNull());
  EXPECT_EQ(rate->currentIndex(), -1);
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("MwSt")->IsNull());

  ds.Edit();
  ds.FieldByName("MwSt")->SetAsFloat(7.7);
  ds.Post();
  table->SetReadOnly(true);
  QTest::keyClick(rate, Qt::Key_Delete);
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  EXPECT_DOUBLE_EQ(ds.FieldByName("MwSt")->AsFloat(), 7.7);
  EXPECT_EQ(rate->currentText(), QStringLiteral("7.7"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataControls, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
