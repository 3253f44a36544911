// A write-protected document as a user meets it in the program's windows:
// every road that would change it (buttons, keys, typing and pasting into
// the entry panel and the settings tab, the grid and its navigator, the VAT
// table window, the letterhead editor, compaction) either refuses with the
// program's own words or is visibly unavailable (disabled, hidden or a
// read-only field), never with a framework's English text, and nothing is
// left pending that would fail at closing. The file stays as it was.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/builtin_templates.h"
#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/letterhead_editor.h"
#include "app/main_window.h"
#include "app/program.h"
#include "framework/dataset_command.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/codepage.h"
#include "tests/app/engine_program_fixture.h"

namespace zetapp {
namespace {

// Walks a user's possible changes to a write-protected document and checks that each is refused in
// words or visibly blocked. The test first fills a document, closes the program, takes away the
// file's write permission and starts the program again. It then builds a list of roads, each
// pairing an action with a check, and runs them in order through one loop that compares message
// counts and data set states. The roads share the window, the message recorder and the VAT
// window's pointers, so their order matters. At the end the file's bytes are compared and the
// document is reopened as writable.
class WriteProtectedDocumentTest : public zettest::EngineProgramFixture {
 protected:
  // The test starts the program twice, and both pointers belong to the program object. Fetching
  // them here renews them on each start; between program_.reset() and the next Start() they must
  // not be used.
  void Start() override {
    EngineProgramFixture::Start();
    main_ = program_->Main();
    data_ = program_->Data();
  }

  TZettelonMain* main_ = nullptr;
  Tdbm* data_ = nullptr;
};

// One road to a change: what the user does, and whether the road was
// visibly unavailable to begin with (then it may end without a word).
struct Road {
  const char* what;
  std::function<void()> take;
  // Asked after take has run, and only when no message came. The letterhead road relies on this,
  // because its answer is gathered while its dialog is open.
  std::function<bool()> unavailable;
};

TEST_F(WriteProtectedDocumentTest, EveryRoadToAChangeRefusesInTheProgramsWordsOrIsUnavailable) {
  // A document with a receipt, a company and a VAT rate, then protected.
  Start();
  main_->btNeuClick();
  QTest::keyClicks(main_->eBetrag, QStringLiteral("12"));
  main_->btOkClick();
  for (auto [table, field, value] : {std::tuple{data_->aFirma(), "Name", "Firma"}, {data_->aMwst(), "Satz", "8.1"}}) {
    table->Append();
    table->FieldByName(field)->SetAsString(value);
    table->Post();
  }
  ASSERT_EQ(data_->aZettelon()->RecordCount(), 1);
  // Read while the program still exists, since the database object that knows the path goes away
  // with the reset below.
  const std::filesystem::path file = zet::WideToUtf8(data_->ZorDatabase1().DatabaseFileName());
  program_.reset();
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  // Taken after protecting the file but before the second start, so that a write made by merely
  // opening the document would also show in the final comparison.
  const std::string bytes = zettest::ReadFile(file);
  Start();
  ASSERT_TRUE(data_->ReadOnly());

  const auto button = [this](const char* name) {
    auto* b = main_->findChild<QAbstractButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  const auto click = [&](const char* name) {
    // The name is captured by value because the returned closure outlives this call's parameter.
    // The button helper is captured by reference and lives to the end of the test.
    return [&, name] {
      button(name)->click();
      QApplication::processEvents();
    };
  };
  const auto disabled = [&](const char* name) { return [&, name] { return !button(name)->isEnabled(); }; };
  // Sends a printable key twice and then an erasing one, so both kinds of edit are tried. The loop
  // below still accepts at most one message for the whole road.
  const auto type_into = [](QLineEdit* edit) {
    return [edit] {
      edit->setFocus();
      QTest::keyClicks(edit, QStringLiteral("77"));
      QTest::keyClick(edit, Qt::Key_Delete);
    };
  };
  const auto paste_into = [](QLineEdit* edit) {
    return [edit] {
      QApplication::clipboard()->setText(QStringLiteral("99"));
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    };
  };
  const auto stays_read_only = [](QLineEdit* edit) { return [edit] { return edit->isReadOnly(); }; };
  zetfw::TDBNavi* navi = main_->DBFrame1->DBNavi;
  // The navigator's writing entries. Those that open a dialog of their own
  // are only looked at: shown, they would be a road that looks open.
  const auto navigator = [](zetfw::TDBNavi** nav, const char* name, bool take) {
    // Takes the address of the navigator variable, not its value: the VAT window's navigator is
    // still null when the list is built and is only looked up when the road is taken.
    return Road{name,
                [nav, name, take] {
                  // With take false nothing is triggered, so no message can come and the road
                  // passes only if the entry is not shown.
                  if (take && (*nav)->Shown(zet::Utf8ToWide(name))) (*nav)->Item(zet::Utf8ToWide(name))->trigger();
                  QApplication::processEvents();
                },
                [nav, name] { return !(*nav)->Shown(zet::Utf8ToWide(name)); }};
  };
  // Both stay null until the road "the VAT table window" fills them. Roads that use them must
  // stand after it in the list.
  zetfw::TDBNavi* vat_navi = nullptr;
  zetgui::TDBGrid* vat_grid = nullptr;
  const auto grid_key = [](zetgui::TDBGrid** grid, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return [grid, key, modifiers] {
      (*grid)->View()->setFocus();
      QTest::keyClick((*grid)->View(), key, modifiers);
      QApplication::processEvents();
    };
  };
  zetgui::TDBGrid* grid = main_->DBFrame1->DBGrid;
  const auto grid_read_only = [](zetgui::TDBGrid** g) {
    return [g] { return ((*g)->Options() & zetgui::dgEditing) == 0; };
  };
  QAction* compact = main_->findChild<QAction*>(QStringLiteral("Datenbankkomprimieren1"));
  ASSERT_NE(compact, nullptr);

  // The letterhead editor, modal: every command that changes the text is
  // tried while it is open.
  bool letterhead_unavailable = false;
  // The handler is set up before the click, because the click does not return while the modal
  // editor is open. Closing the editor at the end of the handler lets it return.
  const auto letterhead = [&] {
    zettest::WhenModal([&](QWidget* dialog) {
      auto* editor = dynamic_cast<TDBRtfForm*>(dialog);
      ASSERT_NE(editor, nullptr);
      letterhead_unavailable = editor->Editor()->isReadOnly() && !editor->FontName()->isEnabled() &&
                               !editor->FontSize()->isEnabled() && !editor->Ruler()->isEnabled();
      for (const char* caption : {"&Neu", "&Öffnen...", "Fett", "Kursiv", "Unterstrichen", "Zentriert",
                                  "Aufzählung", "Schriftart", "Attr. Paste", "&Einfügen", "&Ausschneiden"}) {
        QAction* a = editor->Command(QString::fromUtf8(caption));
        ASSERT_NE(a, nullptr) << caption;
        // The state is read before the trigger, so it shows what the user saw. One enabled command
        // is enough to turn the flag false for good.
        letterhead_unavailable = letterhead_unavailable && !a->isEnabled();
        a->trigger();
      }
      QTest::keyClicks(editor->Editor(), QStringLiteral("Neu"));
      editor->close();
    });
    main_->PageControl1->setCurrentIndex(1);
    button("Button1")->click();
    QApplication::processEvents();
    // Goes back to the first tab, so the roads that follow do not start on the settings tab.
    main_->PageControl1->setCurrentIndex(0);
  };

  // A check that returns a constant false demands a message: "Neu" must raise the count from n to
  // n + 1. The constant true of the VAT window road lets it open silently. Otherwise a silent road
  // must prove itself blocked, as "F2 in the grid" does when the dgEditing bit is clear.
  const std::vector<Road> roads = {
      {"Neu", click("btNeu"), [] { return false; }},
      {"Duplikat", click("btDupli"), [] { return false; }},
      {"the next number (#)", click("SpeedButton12"), disabled("SpeedButton12")},
      {"the date picker", click("SpeedButton10"), disabled("SpeedButton10")},
      {"typing the number", type_into(main_->edNr), stays_read_only(main_->edNr)},
      {"typing the amount", type_into(main_->eBetrag), stays_read_only(main_->eBetrag)},
      {"pasting the amount", paste_into(main_->eBetrag), stays_read_only(main_->eBetrag)},
      {"typing the name", type_into(main_->eName->lineEdit()), stays_read_only(main_->eName->lineEdit())},
      {"choosing the VAT rate",
       [&] {
         main_->eMwst->setFocus();
         QTest::keyClick(main_->eMwst, Qt::Key_Delete);
         // Emits the combo box's signal directly, as choosing the first entry would, but only
         // where a user could choose one.
         if (main_->eMwst->isEnabled() && main_->eMwst->count() > 0) main_->eMwst->activated(0);
       },
       [&] { return !main_->eMwst->isEnabled(); }},
      {"Insert in the grid", grid_key(&grid, Qt::Key_Insert, Qt::NoModifier), grid_read_only(&grid)},
      {"Ctrl+Delete in the grid", grid_key(&grid, Qt::Key_Delete, Qt::ControlModifier), grid_read_only(&grid)},
      {"F2 in the grid", grid_key(&grid, Qt::Key_F2, Qt::NoModifier), grid_read_only(&grid)},
      {"pasting into the grid from its menu",
       [&] {
         // Run before the entry is looked at, so that both this step and the check afterwards see
         // the menu as prepared for display.
         main_->DBFrame1->PreparePopup();
         QAction* paste = main_->DBFrame1->findChild<QAction*>(QStringLiteral("mnEinfuegen"));
         if (paste->isVisible()) paste->trigger();
       },
       [&] { return !main_->DBFrame1->findChild<QAction*>(QStringLiteral("mnEinfuegen"))->isVisible(); }},
      navigator(&navi, "btInsert", true),
      navigator(&navi, "btDelete", true),
      navigator(&navi, "mnDuplicate", true),
      navigator(&navi, "mnPaste", false),
      navigator(&navi, "mnImport", false),
      navigator(&navi, "mnSet", false),
      navigator(&navi, "mnChg", false),
      navigator(&navi, "mnDelAll", false),
      {"the company name", type_into(main_->eFName), stays_read_only(main_->eFName)},
      {"the next number on the settings tab", type_into(main_->eNr), stays_read_only(main_->eNr)},
      {"the rounding switch",
       [&] {
         QTest::mouseClick(main_->eRund05, Qt::LeftButton);
         QApplication::processEvents();
       },
       [&] { return !main_->eRund05->isEnabled(); }},
      {"the VAT mode",
       [&] {
         QTest::mouseClick(main_->eMwstArt->findChild<QRadioButton*>(QStringLiteral("rb1")), Qt::LeftButton);
         QApplication::processEvents();
       },
       [&] { return !main_->eMwstArt->isEnabled(); }},
      {"the letterhead", letterhead, [&] { return letterhead_unavailable; }},
      {"the VAT table window",
       [&] {
         button("btMwSt")->click();
         QApplication::processEvents();
         vat_navi = zetfw::DBForm()->DBFrame->DBNavi;
         vat_grid = zetfw::DBForm()->DBFrame->DBGrid;
       },
       [] { return true; }},
      {"Insert in the VAT table", grid_key(&vat_grid, Qt::Key_Insert, Qt::NoModifier), grid_read_only(&vat_grid)},
      {"F2 in the VAT table", grid_key(&vat_grid, Qt::Key_F2, Qt::NoModifier), grid_read_only(&vat_grid)},
      navigator(&vat_navi, "btInsert", true),
      navigator(&vat_navi, "btDelete", true),
      navigator(&vat_navi, "mnPaste", false),
      navigator(&vat_navi, "mnImport", false),
      {"compacting the document", [&] { compact->trigger(); }, [] { return false; }},
  };
  // A dialog of a road that should have been unavailable is closed again
  // (a failure), so that no such road waits for a user.
  int dialogs = 0;
  // A modal dialog blocks the road that opened it, but its own event loop still serves timers.
  // This one can therefore close the dialog and let the loop go on. The letterhead editor is left
  // out because its road opens and closes it on purpose.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && dynamic_cast<TDBRtfForm*>(modal) == nullptr) {
      ++dialogs;
      modal->close();
    }
  });
  watch.start(50);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const size_t before = messages_->calls().size();
    dialogs = 0;
    road.take();
    EXPECT_EQ(dialogs, 0) << "a dialog opened";
    const auto calls = messages_->calls();
    if (calls.size() == before) {
      EXPECT_TRUE(road.unavailable()) << "nothing happened, without a word, on a road that looks open";
    } else {
      // Exactly one message per road: a second one would mean the same refusal was shown twice.
      EXPECT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back().dlg.text, kReadOnlyRefusal) << zet::WideToUtf8(calls.back().dlg.text);
    }
    // A data set still in insert or edit state would be a pending change that fails later, so each
    // must be back in browse state after every road.
    for (TDataSet* t : {data_->aZettelon(), data_->aFirma(), data_->aMwst(), data_->aBeleg()}) {
      EXPECT_EQ(t->State(), zetdb::dsBrowse) << t->Name();
    }
  }
  EXPECT_EQ(data_->aZettelon()->RecordCount(), 1);
  EXPECT_EQ(data_->aMwst()->RecordCount(), 1);
  // Compared inside EXPECT_TRUE so that a failure does not print the whole file's contents.
  EXPECT_TRUE(zettest::ReadFile(file) == bytes) << "the write-protected file changed";

  // The document made writable and opened again: every road is open again.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  // Reopens within the running program, so the same windows and navigators must drop their
  // read-only state without being built again.
  data_->DBOpen();
  ASSERT_FALSE(data_->ReadOnly());
  for (const char* name : {"btInsert", "btDelete", "mnDuplicate", "mnPaste", "mnSet"}) {
    EXPECT_TRUE(navi->Shown(zet::Utf8ToWide(name))) << name;
  }
  EXPECT_TRUE(main_->DBFrame1->DBGrid->Options() & zetgui::dgEditing);
  ASSERT_TRUE(zetfw::DBForm()->isVisible());  // the VAT table window, still open
  EXPECT_TRUE(vat_navi->Shown(u"btInsert"));
  EXPECT_TRUE(vat_navi->Shown(u"btClose"));
  // The element type is spelled out because the controls have different classes and the list's
  // type could not be deduced from them.
  for (QWidget* control : std::initializer_list<QWidget*>{button("SpeedButton10"), button("SpeedButton12"),
                                                           main_->eMwst, main_->eRund05, main_->eMwstArt}) {
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  }
  // Closing says nothing: nothing is pending.
  const size_t before = messages_->calls().size();
  program_.reset();
  EXPECT_EQ(messages_->calls().size(), before);
}

}  // namespace
}  // namespace zetapp
