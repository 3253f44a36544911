// The small dialogs on the offscreen platform with the fake dialogs: the
// preset text lists, the date picker, the window colour and the about box.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/about_box.h"
#include "app/colour_chooser.h"
#include "app/date_picker.h"
#include "app/preset_list_editor.h"
#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "platform/gui/qt/qt_text.h"
#include "framework/folders.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "platform/os/os_error.h"
#include "platform/text/format_settings.h"
#include "tests/app/app_fixture.h"
#include "tests/framework/dataset_kinds.h"

namespace zetapp {
namespace {

using zettest::W;
namespace fs = std::filesystem;

class SmallDialogsTest : public zettest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    zetfw::ResetDBModForTesting();
    zetfw::AppStart(true);
  }
  fs::path Doc(const std::string& name) { return fs::path(zet::WideToUtf8(zetfw::DocFolder())) / name; }
  zet::ScopedFormatSettings german_{zet::GermanFormatSettings()};
};

// --- preset lists ---------------------------------------------------------------

TEST_F(SmallDialogsTest, EditingAMissingListCreatesItEvenEmpty) {
  TTextList lists;
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(lists.windowTitle(), QStringLiteral("Name.dat"));
    EXPECT_EQ(lists.fTL()->Liste()->count(), 0);
    // The frame's own file buttons are hidden, its close button shown.
    EXPECT_FALSE(lists.fTL()->Button(QStringLiteral("Speichern"))->isVisible());
    EXPECT_TRUE(lists.fTL()->btClose()->isVisible());
    // The separator after the file buttons goes with them: the bar opens
    // with the first list command.
    const QList<QAction*> actions = lists.fTL()->findChild<QToolBar*>()->actions();
    const auto first = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->isVisible(); });
    ASSERT_NE(first, actions.end());
    EXPECT_EQ((*first)->text(), QStringLiteral("Einfügen"));
    lists.fTL()->btClose()->trigger();
  });
  EXPECT_TRUE(lists.exec(u"Name.dat").empty());
  ASSERT_TRUE(fs::exists(Doc("Name.dat")));
  EXPECT_EQ(zettest::ReadFile(Doc("Name.dat")), "");
}

TEST_F(SmallDialogsTest, TheListCommands) {
  // An older list in 1252, kept through a second name: the new list
  // replaces the file in one step, so the old one stays whole beside it.
  fs::create_directories(Doc(""));
  zettest::WriteFile(Doc("Name.dat"), "M\xFCller AG\r\nBeta\r\nAlpha\r\n");
  fs::create_hard_link(Doc("Name.dat"), dir_ / "old.dat");
  TTextList lists;
  TfTextList* f = lists.fTL();
  std::vector<zet::WideString> seen;
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(f->Lines(), (std::vector<zet::WideString>{u"Müller AG", u"Beta", u"Alpha"}));
    EXPECT_TRUE(f->eText()->text().isEmpty());
    // An entry that exists changes nothing but is selected.
    f->eText()->setText(QStringLiteral("Beta"));
    f->btInsertClick();
    EXPECT_FALSE(f->geaendert);
    EXPECT_EQ(f->Liste()->currentRow(), 1);
    // A new entry goes after the selected item; Enter in the field inserts.
    f->eText()->setText(QStringLiteral("Gamma"));
    QTest::keyClick(f->eText(), Qt::Key_Return);
    EXPECT_TRUE(f->geaendert);
    EXPECT_EQ(f->Lines(), (std::vector<zet::WideString>{u"Müller AG", u"Beta", u"Gamma", u"Alpha"}));
    EXPECT_EQ(f->Liste()->currentRow(), 2);
    // Change replaces the selected item; clicking an item fills the field.
    f->eText()->setText(QStringLiteral("Delta"));
    f->btChgClick();
    f->Liste()->setCurrentRow(0);
    f->ListeClick();
    EXPECT_EQ(f->eText()->text(), QStringLiteral("Müller AG"));
    // Remove asks; No keeps the item.
    messages_->Answer(zetgui::mrNo);
    f->btDeleteClick();
    EXPECT_EQ(f->Liste()->count(), 4);
    EXPECT_EQ(messages_->last_text(), u"Löschen?");
    messages_->Answer(zetgui::mrYes);
    f->btDeleteClick();
    EXPECT_EQ(f->Lines(), (std::vector<zet::WideString>{u"Beta", u"Delta", u"Alpha"}));
    f->btSortClick();
    EXPECT_EQ(f->Lines(), (std::vector<zet::WideString>{u"Alpha", u"Beta", u"Delta"}));
    // Up and down move the selected item; at the top it stays, and the list
    // still counts as changed.
    f->Liste()->setCurrentRow(2);
    f->btUpClick();
    EXPECT_EQ(f->Lines(), (std::vector<zet::WideString>{u"Alpha", u"Delta", u"Beta"}));
    f->btDownClick();
    f->Liste()->setCurrentRow(0);
    f->geaendert = false;
    f->btUpClick();
    EXPECT_TRUE(f->geaendert);
    EXPECT_EQ(f->Text(), u"Alpha\r\nBeta\r\nDelta");
    seen = f->Lines();
    lists.close();
  });
  const std::vector<zet::WideString> lines = lists.exec(u"Name.dat");
  EXPECT_EQ(lines, seen);
  EXPECT_EQ(zettest::ReadFile(Doc("Name.dat")), "Alpha\r\nBeta\r\nDelta\r\n");
  EXPECT_EQ(zettest::ReadFile(dir_ / "old.dat"), "M\xFCller AG\r\nBeta\r\nAlpha\r\n");

  // "New" asks and empties the list; the text of the frame replaces it.
  zettest::WhenModal([&](QWidget*) {
    messages_->Answer(zetgui::mrYes);
    f->btNewClick();
    EXPECT_EQ(f->Liste()->count(), 0);
    EXPECT_EQ(messages_->last_text(), u"Alles löschen?");
    f->SetText(u"eins\r\nzwei\r\n\r\n");
    lists.close();
  });
  EXPECT_EQ(lists.exec(u"Name.dat"), (std::vector<zet::WideString>{u"eins", u"zwei", u""}));
}

TEST_F(SmallDialogsTest, EntriesWithValuesAndListsWithoutFiles) {
  TTextList lists;
  TfTextList* f = lists.fTL();
  std::vector<zet::WideString> list = {u"a=1"};
  zettest::WhenModal([&](QWidget*) {
    f->eValue()->setVisible(true);
    f->Liste()->setCurrentRow(0);
    f->ListeClick();
    EXPECT_EQ(f->eText()->text(), QStringLiteral("a"));
    EXPECT_EQ(f->eValue()->text(), QStringLiteral("1"));
    f->eText()->setText(QStringLiteral("b"));
    f->eValue()->setText(QStringLiteral("2"));
    f->btInsertClick();
    lists.close();
  });
  EXPECT_TRUE(lists.exec(list));
  EXPECT_EQ(list, (std::vector<zet::WideString>{u"a=1", u"b=2"}));
  f->eValue()->setVisible(false);
  // Unchanged: false, and the list stays.
  zettest::WhenModal([&](QWidget*) { lists.close(); });
  EXPECT_FALSE(lists.exec(list));
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(SmallDialogsTest, ListFilesThatCannotBeWritten) {
  // Closing on a file that cannot be written: an unchanged list says
  // nothing (the file is as it was); a changed one says in the program's
  // words that it was not saved. Both reach the caller.
  TTextList lists;
  zettest::WhenModal([&](QWidget*) { lists.close(); });
  EXPECT_TRUE(lists.exec(W(dir_ / "missing" / "Name.dat")).empty());
  EXPECT_TRUE(messages_->calls().empty());
  zettest::WhenModal([&](QWidget*) {
    lists.fTL()->eText()->setText(QStringLiteral("Eva Huber"));
    lists.fTL()->btInsertClick();
    lists.close();
  });
  EXPECT_EQ(lists.exec(W(dir_ / "missing" / "Name.dat")), std::vector<zet::WideString>{u"Eva Huber"});
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_TRUE(messages_->last_text().starts_with(u"Die Liste konnte nicht gespeichert werden:\n"))
      << zet::WideToUtf8(messages_->last_text());
  // The frame's own save reports it.
  files_->AnswerSave(W(dir_ / "missing" / "x.txt"), 1);
  lists.fTL()->btSaveClick();
  EXPECT_EQ(messages_->last_text(), u"Datei kann nicht gesichert werden!");
  EXPECT_FALSE(lists.fTL()->gesichert);
  files_->AnswerSave(W(dir_ / "x"), 1);
  lists.fTL()->geaendert = true;
  lists.fTL()->btSaveClick();
  EXPECT_TRUE(lists.fTL()->gesichert);
  EXPECT_FALSE(lists.fTL()->geaendert);
  EXPECT_TRUE(fs::exists(dir_ / "x.txt"));
}

// --- date picker ------------------------------------------------------------------

TEST_F(SmallDialogsTest, TheDatePicker) {
  TdbKalForm kal;
  // No date: the calendar starts today; "&Abbruch" gives 0.
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(kal.Calendar()->selectedDate(), QDate::currentDate());
    QTest::keyClick(&kal, Qt::Key_Escape);
  });
  EXPECT_EQ(kal.exec(0.0), 0);
  // A date text starts there; OK gives the date without time and its texts.
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(kal.Calendar()->selectedDate(), QDate(2025, 3, 5));
    kal.OkButton()->click();
  });
  EXPECT_EQ(kal.exec(u"5.3.2025"), 45721);
  EXPECT_EQ(kal.datum6Pt, u"05.03.25");
  EXPECT_EQ(kal.datum8Pt, u"05.03.2025");
  // An unreadable text starts today; an edit gets the chosen date.
  QLineEdit edit;
  edit.setText(QStringLiteral("kein Datum"));
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(kal.Calendar()->selectedDate(), QDate::currentDate());
    kal.Calendar()->setSelectedDate(QDate(2024, 12, 31));
    kal.OkButton()->click();
  });
  EXPECT_EQ(kal.exec(&edit), 45657);
  EXPECT_EQ(edit.text(), QStringLiteral("31.12.2024"));
}

// Enter presses "&Ok" also in the grid of days, after a day was clicked
// and moved from with the keys.
TEST_F(SmallDialogsTest, EnterInTheCalendarConfirmsTheDate) {
  TdbKalForm kal;
  for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "Enter");
    zettest::WhenModal([&](QWidget*) {
      auto* days = kal.Calendar()->findChild<QAbstractItemView*>();
      ASSERT_NE(days, nullptr);
      QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(days->currentIndex()).center());
      ASSERT_EQ(kal.Calendar()->selectedDate(), QDate(2025, 3, 5));
      QTest::keyClick(days, Qt::Key_Right);
      QTest::keyClick(days, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      if (kal.isVisible()) {
        ADD_FAILURE() << "Enter did not close the date picker";
        kal.CancelButton()->click();
      }
    });
    EXPECT_EQ(kal.exec(u"5.3.2025"), 45722);  // 6 March 2025
    EXPECT_EQ(kal.datum8Pt, u"06.03.2025");
  }
}

TEST_F(SmallDialogsTest, TheDatePickerOnTheReceiptDate) {
  auto table = std::make_unique<zettest::MemoryTable>(zettest::ReceiptColumns());
  zetdb::TDataSet& receipts = table->DataSet();
  receipts.Append();
  receipts.FieldByName("Nr")->SetAsInteger(1);
  receipts.Post();
  TdbKalForm kal;
  QLineEdit edit;
  // An empty date starts today; "&Abbruch" leaves the field alone.
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(kal.Calendar()->selectedDate(), QDate::currentDate());
    kal.CancelButton()->click();
  });
  EXPECT_EQ(kal.exec(&edit, &receipts, u"Datum"), 0);
  EXPECT_TRUE(receipts.FieldByName("Datum")->IsNull());
  EXPECT_EQ(receipts.State(), zetdb::dsBrowse);
  // A receipt in browse state goes into edit state and takes the date.
  zettest::WhenModal([&](QWidget*) {
    kal.Calendar()->setSelectedDate(QDate(2025, 3, 5));
    kal.OkButton()->click();
  });
  EXPECT_EQ(kal.exec(&edit, &receipts, u"Datum"), 45721);
  EXPECT_EQ(receipts.State(), zetdb::dsEdit);
  EXPECT_EQ(receipts.FieldByName("Datum")->AsDateTime(), 45721);
  EXPECT_TRUE(edit.isModified());
  receipts.Post();
  // A field that refuses the date: it is typed into the edit instead.
  edit.clear();
  zettest::WhenModal([&](QWidget*) { kal.OkButton()->click(); });
  kal.exec(&edit, &receipts, u"Nr");
  EXPECT_EQ(receipts.FieldByName("Nr")->AsInteger(), 1);
  EXPECT_FALSE(edit.text().isEmpty());
}

// --- window colour -----------------------------------------------------------------

TEST_F(SmallDialogsTest, TheWindowColourIsChosenStoredAndRestored) {
  QWidget window;  // a window of the program
  window.show();
  TSkin skin;
  skin.Ini(kDefaultFormColor);
  EXPECT_EQ(skin.Color(), 0xF0CAA6);
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xA6, 0xCA, 0xF0));
  // "Grau", saved: the decimal text 14342874, and every window in it.
  zettest::WhenModal([&](QWidget*) {
    skin.ListeClick(14);
    EXPECT_EQ(skin.Track(0)->value(), 0xDA);
    skin.SaveButton()->click();
  });
  skin.exec();
  EXPECT_EQ(zetfw::IniRead({}, u"FormColor"), u"14342874");
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xDA, 0xDA, 0xDA));
  TSkin next_start;
  next_start.Ini(kDefaultFormColor);
  EXPECT_EQ(next_start.Color(), 0xDADADA);

  // The track bars: red 255, green 200, blue 120.
  zettest::WhenModal([&](QWidget*) {
    skin.Track(0)->setValue(255);
    skin.Track(1)->setValue(200);
    skin.Track(2)->setValue(120);
    EXPECT_EQ(skin.Sample()->text(), QStringLiteral("#ffc878"));
    EXPECT_EQ(skin.Color(), 0x78C8FF);
    // A named colour with a component below the track bars' range stays
    // exact.
    skin.ListeClick(8);
    EXPECT_EQ(skin.Color(), 0x48A4FF);
    skin.CancelButton()->click();
  });
  skin.exec();
  EXPECT_EQ(zetfw::IniRead({}, u"FormColor"), u"14342874");  // "Abbrechen" stores nothing
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xDA, 0xDA, 0xDA));

  // The arrow keys choose as a click does; taking the focus chooses nothing.
  zettest::WhenModal([&](QWidget*) {
    QListWidget* list = skin.Liste();
    const TColor before = skin.Color();
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(skin.Color(), before);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(skin.Color(), 0xD5FFD5);  // "Hellgrün"
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(skin.Color(), 0xC2E2E1);  // "Hellbraun"
    EXPECT_EQ(skin.palette().color(QPalette::Window), QColor(0xE1, 0xE2, 0xC2));
    QTest::keyClick(list, Qt::Key_Down);
    skin.SaveButton()->click();
  });
  skin.exec();
  EXPECT_EQ(zetfw::IniRead({}, u"FormColor"), u"6538997");  // "Hellbraun II", 0x63C6F5
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xF5, 0xC6, 0x63));

  // A stored text that is no number gives black.
  zetfw::IniWrite({}, u"FormColor", u"blau");
  next_start.Ini(kDefaultFormColor);
  EXPECT_EQ(next_start.Color(), 0);
}

// --- about box ------------------------------------------------------------------------

TEST_F(SmallDialogsTest, TheAboutBox) {
  std::vector<std::u16string> opened;
  const zetfw::ShellOpener previous = zetfw::SetShellOpener([&](const std::u16string& target, const std::u16string&) {
    opened.push_back(target);
    return 1;
  });
  zetfw::Library().TitleSuffix = u" Pro";
  zetfw::Library().VersionText = u"Version 2.1";
  zettest::WriteFile(program_dir_ / "zettelon", "");  // the build date is the program file's
  const zet::WideString built = zetfw::DateToStr(zetfw::BuildDate());
  TAboutBox about;
  zettest::WhenModal([&](QWidget*) {
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(about.ProgramLabel()->text(), QStringLiteral("Zettelon Pro"));
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("Version 2.1, ") + zetgui::ToQString(built));
    EXPECT_EQ(about.ShopLabel()->text(), QStringLiteral("Shop: https://www.morvath.de/shop/"));
    EXPECT_EQ(about.Memo()->textCursor().position(), 1);
    EXPECT_FALSE(about.Memo()->textCursor().hasSelection());
    QTest::mouseClick(about.Logo(), Qt::LeftButton);
    QTest::mouseClick(about.Contact(2), Qt::LeftButton);
    QTest::mouseClick(about.ShopLabel(), Qt::LeftButton);
    about.SupportButton()->click();
    about.accept();
  });
  about.exec();
  zetfw::SetShellOpener(previous);
  EXPECT_EQ(opened, (std::vector<std::u16string>{std::u16string(kMakerHome), std::u16string(kMakerHome),
                                                 std::u16string(kMakerShop), std::u16string(kMakerSupport)}));
}

}  // namespace
}  // namespace zetapp
