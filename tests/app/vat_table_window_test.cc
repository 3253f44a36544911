// The VAT table as a user edits it: the main window's "MwSt Tabelle" button
// opens the generic table window, without blocking the main window, over
// the data module's own table of an engine document; a rate typed into its
// grid is in the file after the document is opened again, and the VAT
// look-up of the entry panel offers it.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QDialog>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/builtin_templates.h"
#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/main_window.h"
#include "app/program.h"
#include "framework/dataset_command.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/settings.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/format_settings.h"
#include "tests/app/engine_program_fixture.h"

namespace zetapp {
namespace {

class VatTableWindowTest : public zettest::EngineProgramFixture {
 protected:
  void SetUp() override {
    EngineProgramFixture::SetUp();
    zetfw::IniWrite({}, u"DBFile", zettest::W(dir_ / "zettelon.vt2"));
  }
  // The grid's cell in `column` of the current row, edited with F2 and
  // typed into key by key.
  static void TypeCell(zetgui::TDBGrid* grid, int column, const QString& text) {
    grid->SetSelectedIndex(column);
    QTest::keyClick(grid->View(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->Editor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text);
  }

  zet::ScopedFormatSettings english_{zet::CEnglishFormatSettings()};
};

TEST_F(VatTableWindowTest, ModelessEditOfTheDocumentsVatTable) {
  Start();
  TZettelonMain* main = program_->Main();
  zetdb::TDataSet* mwst = program_->Data()->aMwst();
  ASSERT_TRUE(mwst->Active());
  const int rates = mwst->RecordCount();

  main->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
  QApplication::processEvents();
  zetfw::TDBForm* form = zetfw::DBForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(form->DBFrame->DBGrid->ColumnCount(), 2);
  EXPECT_EQ(form->lTitle->text(), QStringLiteral("Mwst Tabelle"));

  // A new rate typed as a user types it: Insert, the rate, its name.
  zetgui::TDBGrid* grid = form->DBFrame->DBGrid;
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_Insert);
  ASSERT_EQ(mwst->State(), zetdb::dsInsert);
  TypeCell(grid, 0, QStringLiteral("4.2"));
  TypeCell(grid, 1, QStringLiteral("Sondersatz"));
  // The main window stays usable meanwhile.
  EXPECT_TRUE(main->isEnabled());
  form->DBFrame->DBNavi->Item(u"btClose")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  // Posted, and not put back into edit state by the grid's closing editor.
  EXPECT_EQ(mwst->State(), zetdb::dsBrowse);
  EXPECT_EQ(mwst->RecordCount(), rates + 1);
  for (const auto& call : messages_->calls()) ADD_FAILURE() << "message: " << zet::WideToUtf8(call.dlg.text);

  // The document opened again holds the rate, and the look-up offers it.
  program_.reset();
  Start();
  mwst = program_->Data()->aMwst();
  ASSERT_TRUE(mwst->Locate("Satz", zetdb::Variant(4.2), 0));
  EXPECT_EQ(mwst->FieldByName("Bezeichnung")->AsString(), "Sondersatz");
  bool offered = false;
  for (int i = 0; i < program_->Main()->eMwst->count(); ++i) {
    offered = offered || program_->Main()->eMwst->itemText(i).startsWith(QStringLiteral("4.2"));
  }
  EXPECT_TRUE(offered);
}

// "Neuer Datensatz", clicked while the cursor is in the name of the row
// before, starts the new row in its rate: a rate typed then lands as the
// rate, not as a name. A row saved without a rate is refused in German.
TEST_F(VatTableWindowTest, NewRecordStartsInTheRateAndARowNeedsOne) {
  Start();
  zetdb::TDataSet* mwst = program_->Data()->aMwst();
  program_->Main()->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
  QApplication::processEvents();
  zetfw::TDBForm* form = zetfw::DBForm();
  ASSERT_TRUE(form->isVisible());
  zetgui::TDBGrid* grid = form->DBFrame->DBGrid;
  QWidget* insert = nullptr;
  for (QToolBar* b : form->findChildren<QToolBar*>()) {
    if (QWidget* w = b->widgetForAction(form->DBFrame->DBNavi->Item(u"btInsert"))) insert = w;
  }
  ASSERT_NE(insert, nullptr);
  grid->View()->setFocus();
  for (const auto& [rate, name] : {std::pair{"7.7", "normal"}, std::pair{"2.5", "reduziert"}}) {
    SCOPED_TRACE(rate);
    QTest::mouseClick(insert, Qt::LeftButton);
    ASSERT_EQ(mwst->State(), zetdb::dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    TypeCell(grid, grid->SelectedIndex(), QString::fromLatin1(rate));
    TypeCell(grid, 1, QString::fromLatin1(name));
    ASSERT_EQ(grid->SelectedIndex(), 1) << "left in the name";
  }
  form->DBFrame->DBNavi->Item(u"btClose")->trigger();
  QApplication::processEvents();
  for (const auto& [rate, name] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduziert"}}) {
    ASSERT_TRUE(mwst->Locate("Satz", zetdb::Variant(rate), 0)) << rate;
    EXPECT_EQ(mwst->FieldByName("Bezeichnung")->AsString(), name);
  }
  for (const auto& call : messages_->calls()) ADD_FAILURE() << "message: " << zet::WideToUtf8(call.dlg.text);

  // A row with a name and no rate is refused in German, the rate's column
  // shown for typing it.
  program_->Main()->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
  QApplication::processEvents();
  ASSERT_TRUE(form->isVisible());
  form->DBFrame->DBNavi->Item(u"btInsert")->trigger();
  TypeCell(grid, 1, QStringLiteral("ohne Satz"));
  form->DBFrame->DBNavi->Item(u"btPost")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(messages_->last_text(),
            u"Bitte einen MwSt Satz eingeben: eine Zeile ohne Satz kann nicht gespeichert werden.");
  EXPECT_EQ(mwst->State(), zetdb::dsInsert);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  mwst->Cancel();
}

// Down past the last rate appends an empty row; "Schliessen" drops it when
// nothing was written into it and posts it when a rate was typed (the
// cell's editor still open), without a message either way. A rate the
// field refuses keeps the window open with the refusal shown.
TEST_F(VatTableWindowTest, CloseDropsAnUntouchedAppendedRowAndPostsATypedOne) {
  Start();
  zetdb::TDataSet* mwst = program_->Data()->aMwst();
  const int rates = mwst->RecordCount();
  const struct {
    const char* typed;  // into the new row's rate; null: nothing
    int added;
    bool refused;
  } cases[] = {{nullptr, 0, false}, {"4.2", 1, false}, {"1.2.3", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed == nullptr ? "untouched" : c.typed);
    const size_t messages = messages_->calls().size();
    program_->Main()->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
    QApplication::processEvents();
    zetfw::TDBForm* form = zetfw::DBForm();
    ASSERT_TRUE(form->isVisible());
    zetgui::TDBGrid* grid = form->DBFrame->DBGrid;
    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid->View(), Qt::Key_Down);
    ASSERT_EQ(mwst->State(), zetdb::dsInsert);
    if (c.typed != nullptr) TypeCell(grid, 0, QString::fromLatin1(c.typed));
    form->DBFrame->DBNavi->Item(u"btClose")->trigger();
    QApplication::processEvents();
    if (c.refused) {
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(mwst->State(), zetdb::dsInsert);
      ASSERT_EQ(messages_->calls().size(), messages + 1);
      EXPECT_NE(zet::WideToUtf8(messages_->last_text()).find("1.2.3"), std::string::npos);
      mwst->Cancel();
      form->close();
      QApplication::processEvents();
      continue;
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(mwst->State(), zetdb::dsBrowse);
    EXPECT_EQ(mwst->RecordCount(), rates + c.added);
    EXPECT_EQ(messages_->calls().size(), messages)
        << "message: " << zet::WideToUtf8(messages_->calls().back().dlg.text);
  }
}

// A message box as the screen shows it: a modal window of its own that
// takes the keyboard from the window under it while it is up. Recorded as
// the fake records it.
class ModalMessageSeam : public zetgui::FakeMessageSeam {
 public:
  zetgui::TModalResult MessageDlg(const zetgui::MessageDlgRequest& request) override {
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    QApplication::processEvents();
    box.hide();
    return FakeMessageSeam::MessageDlg(request);
  }
};

// A rate the field refuses, still in the open cell's editor when the user
// saves or closes: the refusal comes once, the editor keeps the text behind
// the box, and the window stays open over the unsaved row.
TEST_F(VatTableWindowTest, ARefusalOverTheOpenCellComesOnce) {
  auto boxes = std::make_shared<ModalMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install{boxes};
  Start();
  zetdb::TDataSet* mwst = program_->Data()->aMwst();
  for (const char16_t* button : {u"btPost", u"btClose"}) {
    SCOPED_TRACE(zet::WideToUtf8(button));
    const size_t messages = boxes->calls().size();
    program_->Main()->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
    QApplication::processEvents();
    zetfw::TDBForm* form = zetfw::DBForm();
    ASSERT_TRUE(form->isVisible());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    zetgui::TDBGrid* grid = form->DBFrame->DBGrid;
    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid->View(), Qt::Key_Down);
    ASSERT_EQ(mwst->State(), zetdb::dsInsert);
    TypeCell(grid, 0, QStringLiteral("1.2.3"));
    form->DBFrame->DBNavi->Item(button)->trigger();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mwst->State(), zetdb::dsInsert);
    EXPECT_EQ(boxes->calls().size(), messages + 1);
    for (size_t i = messages; i < boxes->calls().size(); ++i) {
      EXPECT_NE(zet::WideToUtf8(boxes->calls()[i].dlg.text).find("1.2.3"), std::string::npos);
    }
    auto* editor = qobject_cast<QLineEdit*>(grid->Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("1.2.3"));
    mwst->Cancel();
    form->close();
    QApplication::processEvents();
  }
}

// Any other box coming up over an open cell (a dialog of a command that
// then reads the table with its controls quiet, such as "Export Excel")
// finds the accepted text written into the field, so the command meets it.
// In the receipts' grid, whose window posts nothing when it is left.
TEST_F(VatTableWindowTest, ABoxOverAnAcceptedCellFindsItWritten) {
  auto boxes = std::make_shared<ModalMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install{boxes};
  Start();
  TZettelonMain* main = program_->Main();
  zetdb::TDataSet* receipts = program_->Data()->aZettelon();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  zetgui::TDBGrid* grid = main->DBFrame1->DBGrid;
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_Insert);
  ASSERT_EQ(receipts->State(), zetdb::dsInsert);
  TypeCell(grid, 5, QStringLiteral("4.2"));
  zetgui::Messages()->MessageDlg(zetgui::MessageDlgRequest{u"Hinweis"});
  QApplication::processEvents();
  EXPECT_EQ(receipts->State(), zetdb::dsInsert);
  EXPECT_EQ(receipts->FieldByName("Betrag")->AsFloat(), 4.2);
  EXPECT_EQ(boxes->calls().size(), 1u);
  receipts->Cancel();
}

// At the window's own size every button of the navigator is on the bar
// (none in its overflow), and "Schliessen" closes the window.
TEST_F(VatTableWindowTest, TheCloseButtonIsOnTheBar) {
  Start();
  program_->Main()->findChild<QAbstractButton*>(QStringLiteral("btMwSt"))->click();
  QApplication::processEvents();
  zetfw::TDBForm* form = zetfw::DBForm();
  ASSERT_TRUE(form->isVisible());
  if (const char* folder = std::getenv("ZET_SCREENSHOT_DIR"); folder != nullptr && *folder != 0) {
    form->grab().save(QString::fromStdString((std::filesystem::path(folder) / "vat_table.png").string()));
  }
  QToolBar* bar = form->DBFrame->DBNavi->ToolBar();
  auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  EXPECT_TRUE(overflow == nullptr || !overflow->isVisible()) << "buttons in the tool bar's overflow";
  auto* close = qobject_cast<QToolButton*>(bar->widgetForAction(form->DBFrame->DBNavi->Item(u"btClose")));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->isVisible());
  EXPECT_TRUE(bar->rect().contains(close->geometry()));
  EXPECT_TRUE(form->rect().contains(QRect(close->mapTo(form, QPoint(0, 0)), close->size())));
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace zetapp
