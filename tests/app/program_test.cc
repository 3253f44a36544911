// The program as shipped: RunProgram, the start-up `main` takes, with the
// desktop's own Qt dialogs (no fakes) on the offscreen platform, over an
// engine document in a fresh home. A user walks the main road with the
// mouse and the keyboard: a new document through the document dialog, a
// VAT rate typed into the VAT table's window, a receipt typed into the
// entry panel with that rate and saved, "PDF erstellen" through the save
// dialog (which speaks German), printing into a PDF file through the print
// dialog, a receipt without amount refused with its message, compaction
// (the receipt's rate still shown after it), the letterhead typed in its
// editor and seen in the next PDF, the about box, closing with an unsaved
// receipt (Enter keeps it) and closing the main window. The files are read
// by qpdf, pdftotext and pdfinfo.
//
// With ZET_SCREENSHOT_DIR set (tests/app/tools/screenshots.sh) the windows
// met on the way are saved there as PNG files.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/about_box.h"
#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/letterhead_editor.h"
#include "app/program.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "platform/gui/qt/db_grid.h"
#include "tests/app/modal_answers.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"

namespace zetapp {
namespace {

namespace fs = std::filesystem;
using zettest::ModalAnswers;
using zettest::Press;
using zettest::Shoot;

class ProgramTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    zettest::TestApp();
    zetfw::ResetDBModForTesting();
  }

  // Runs the program as `main` does, with `walk` as the user, from the
  // moment its loop runs; the user's last act closes the main window (it is
  // closed for them when the walk stops early). The program's exit code.
  int RunWith(const std::function<void()>& walk) {
    // The user starts once the program's message loop runs (the start-up
    // processes pending events once before it, and the walk must not run
    // there).
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
      if (QThread::currentThread()->loopLevel() == 0) return;
      start.stop();
      walk();
      if (main_ != nullptr && main_->isVisible()) main_->close();
    });
    start.start(10);
    // Should a fault keep the program from ending, it is ended with a
    // failure instead of hanging the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the program did not end";
      QCoreApplication::exit(99);
    });
    watchdog.start(8 * 60 * 1000);  // before CTest's ten minutes
    return RunProgram([] { return std::make_unique<TEngineReceiptDatabase>(); });
  }

  // A window of the program (by its name), once it is on the screen.
  static QWidget* ShownWindow(const char* name) {
    QWidget* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible()) found = w;
      }
      return found != nullptr;
    })) << name << " is not shown";
    if (found != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(found));
    }
    return found;
  }
  template <class Widget = QWidget>
  Widget* Child(QWidget* parent, const char* name) {
    auto* w = parent->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // The window brought to the front, as a click on it does: keys and
  // shortcuts then reach it.
  static void Activate(QWidget* window) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  static void Click(QWidget* w) {
    if (w == nullptr) {
      ADD_FAILURE() << "nothing to click";
      return;
    }
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // Clicks into a field and types, as a keyboard would: the keys go to the
  // widget with the focus (for a combo the combo, not its line edit).
  static void Type(QWidget* field, const QString& text) {
    // A click into a window makes it the active one.
    if (!field->window()->isActiveWindow()) Activate(field->window());
    Click(field);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus != nullptr && (focus == field || focus == field->focusProxy())) << "the click gives no focus";
    zettest::TypeText(focus != nullptr ? focus : field, text);
  }
  // The main window's tool bar button with this caption.
  QWidget* ToolButton(const QString& caption) {
    auto* bar = Child<QToolBar>(main_, "ToolBar1");
    if (bar == nullptr) return nullptr;
    for (QAction* a : bar->actions()) {
      if (a->text() == caption) return bar->widgetForAction(a);
    }
    ADD_FAILURE() << "no tool bar button " << caption.toStdString();
    return nullptr;
  }

  // What a user does in a save dialog: the whole name typed over the one
  // proposed, then "Save" clicked.
  static void SaveAs(QFileDialog* dialog, const fs::path& file) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (name == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "the save dialog has no file name field or buttons";
      dialog->reject();
      return;
    }
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    zettest::TypeText(name, QString::fromStdString(file.string()));
    Click(buttons->button(QDialogButtonBox::Save));
  }
  // A PDF file qpdf finds sound; its text by pdftotext.
  static std::string CheckedPdfText(const fs::path& file) {
    EXPECT_TRUE(fs::exists(file)) << file;
    const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file.string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    return zettest::RunCommand({"pdftotext", "-enc", "UTF-8", file.string(), "-"}).output;
  }

  QWidget* main_ = nullptr;
  ModalAnswers dialogs_;
};

TEST_F(ProgramTest, AUserWalksTheMainRoadThroughTheRealDialogs) {
  const fs::path document = home_ / "buero";
  const fs::path exported = dir_ / "beleg.pdf";
  const fs::path printed = dir_ / "gedruckt.pdf";
  const fs::path with_letterhead = dir_ / "mit Briefkopf.pdf";
  QString question, error, compacted;

  const int code = RunWith([&] {
    main_ = ShownWindow("ZettelonMain");
    ASSERT_NE(main_, nullptr);
    Shoot(main_, "main_window");

    // A new document through the tool bar's "Neu": a name without
    // extension, and "Ja" to the question whether to create it.
    dialogs_.Expect<QFileDialog>("the document dialog", [&](QFileDialog* d) {
      Shoot(d, "document_dialog");
      SaveAs(d, document);
    });
    dialogs_.Expect<QMessageBox>("the question to create the document",
                                 [&](QMessageBox* box) { Press(box, QStringLiteral("&Ja"), &question); });
    Click(ToolButton(QStringLiteral("Neu")));
    ASSERT_TRUE(dialogs_.Answered());
    EXPECT_TRUE(question.contains(QStringLiteral("Soll sie erstellt werden?"))) << question.toStdString();
    EXPECT_TRUE(fs::exists(document.string() + ".vt2"));
    EXPECT_TRUE(main_->windowTitle().endsWith(QStringLiteral("buero.vt2]"))) << main_->windowTitle().toStdString();

    // A VAT rate typed into the VAT table's window (a new document's table
    // is empty): Insert, the rate with a decimal comma (C.UTF-8's separator
    // is the point), its name; "Schliessen" saves it.
    Click(Child(main_, "btMwSt"));
    auto* vat_window = dynamic_cast<zetfw::TDBForm*>(ShownWindow("DBForm"));
    ASSERT_NE(vat_window, nullptr);
    QTableView* vat_grid = vat_window->DBFrame->DBGrid->View();
    Activate(vat_window);
    Click(vat_grid->viewport());
    QTest::keyClick(vat_grid, Qt::Key_Insert);
    for (const QString& cell : {QStringLiteral("2,6"), QStringLiteral("reduziert")}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
      QWidget* editor = QApplication::focusWidget();
      ASSERT_TRUE(editor != nullptr && editor != vat_grid) << "F2 opens no cell editor";
      zettest::TypeText(editor, cell);
      QTest::keyClick(editor, Qt::Key_Tab);
    }
    QToolBar* vat_bar = vat_window->DBFrame->DBNavi->ToolBar();
    Click(vat_bar->widgetForAction(vat_window->DBFrame->DBNavi->Item(u"btClose")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vat_window->isVisible(); }));

    // A receipt typed into the entry panel with that rate, its amount with a
    // decimal comma; Enter in the description saves.
    Activate(main_);
    Click(Child(main_, "btNeu"));
    Type(Child(main_, "eBetrag"), QStringLiteral("12,50"));
    auto* rate = Child<QComboBox>(main_, "eMwst");
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->count(), 1) << "the rate is offered";
    Click(rate);  // its list drops down: the first rate, taken with Enter
    QWidget* rates = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (rates = QApplication::activePopupWidget()) != nullptr; }));
    if (rates != nullptr) {
      // The keys go to the list that has the focus in the drop-down.
      QTest::keyClick(rate->view(), Qt::Key_Down);
      QTest::keyClick(rate->view(), Qt::Key_Return);
    }
    EXPECT_EQ(rate->currentText(), QStringLiteral("2.6"));
    auto* name = Child<QComboBox>(main_, "eName");
    auto* text = Child<QComboBox>(main_, "eBezeichnung");
    ASSERT_TRUE(name != nullptr && text != nullptr);
    Type(name->lineEdit(), QStringLiteral("Hans Müller"));
    Type(text->lineEdit(), QStringLiteral("Miete März"));
    QTest::keyClick(text->lineEdit(), Qt::Key_Return);
    zetdb::TDataSet* receipts = dbm()->aZettelon();
    EXPECT_EQ(receipts->State(), zetdb::dsBrowse) << "Enter in the description saves";
    EXPECT_EQ(zetfw::FldFloat(receipts, u"Betrag"), 12.5);
    EXPECT_EQ(zetfw::FldFloat(receipts, u"MwSt"), 2.6);

    // "PDF erstellen" through the save dialog, in German whatever the
    // system's locale, each filter naming its patterns once.
    QStringList save_dialog_texts, save_dialog_filters;
    dialogs_.Expect<QFileDialog>("the save dialog of \"PDF erstellen\"", [&](QFileDialog* d) {
      Shoot(d, "save_dialog");
      save_dialog_texts << d->windowTitle();
      for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        if (auto* l = d->findChild<QLabel*>(QString::fromLatin1(label))) save_dialog_texts << l->text();
      }
      if (auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* b : buttons->buttons()) save_dialog_texts << b->text();
      }
      save_dialog_filters = d->nameFilters();
      SaveAs(d, exported);
    });
    Click(Child(main_, "btPDF"));
    ASSERT_TRUE(dialogs_.Answered());
    EXPECT_EQ(save_dialog_texts.join(QStringLiteral("|")).toStdString(),
              "Speichern unter|Suchen in:|Datei&name:|Dateien des Typs:|S&peichern|Abbrechen");
    EXPECT_EQ(save_dialog_filters.value(0), QStringLiteral("PDF Dokument (*.pdf)"));
    const std::string receipt = CheckedPdfText(exported);
    for (const char* expected : {"Hans Müller", "Miete März", "12.50"}) {
      EXPECT_NE(receipt.find(expected), std::string::npos) << expected << " in\n" << receipt;
    }

    // A "Ł" typed into the saved receipt's name is refused with a message;
    // the name stays as it was.
    QString refusal;
    dialogs_.Expect<QMessageBox>("the refusal of \"\u0141\"", [&](QMessageBox* box) {
      Press(box, QStringLiteral("OK"), &refusal);
    });
    Type(name->lineEdit(), QStringLiteral("\u0141"));
    ASSERT_TRUE(dialogs_.Answered());
    EXPECT_TRUE(refusal.contains(QStringLiteral("\u201E\u0141\u201C"))) << refusal.toStdString();
    EXPECT_EQ(name->currentText(), QStringLiteral("Hans M\u00FCller"));

    // The preview's "Drucken..." into a PDF file: the print dialog's file
    // entry (the last of its printers) and a file name.
    Click(Child(main_, "btVorschau"));
    QWidget* preview = ShownWindow("FPr");
    ASSERT_NE(preview, nullptr);
    dialogs_.Expect<QPrintDialog>("the print dialog", [&](QPrintDialog* d) {
      auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
      auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
      auto* buttons = d->findChild<QDialogButtonBox*>();
      if (printers == nullptr || file == nullptr || buttons == nullptr) {
        ADD_FAILURE() << "the print dialog has no printer list, file name or buttons";
        d->reject();
        return;
      }
      Click(printers);
      QTest::keyClick(printers, Qt::Key_End);
      QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
      zettest::TypeText(file, QString::fromStdString(printed.string()));
      Click(buttons->button(QDialogButtonBox::Ok));
    });
    Click(Child(preview, "btPrint"));
    ASSERT_TRUE(dialogs_.Answered());
    CheckedPdfText(printed);
    const std::string info = zettest::RunCommand({"pdfinfo", printed.string()}).output;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible(); }));

    // A receipt without amount is refused with the reason in a message box.
    Click(Child(main_, "btNeu"));
    Type(name->lineEdit(), QStringLiteral("Ohne Betrag"));
    dialogs_.Expect<QMessageBox>("the error box", [&](QMessageBox* box) {
      Shoot(box, "error_box");
      Press(box, QStringLiteral("OK"), &error);
    });
    Click(Child(main_, "btPDF"));
    ASSERT_TRUE(dialogs_.Answered());
    // Said in the program's words, the data set's own text as the detail.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Der Zettelon konnte nicht gespeichert werden:\n"
                                                "Im Feld \u201EBetrag\u201C fehlt ein Wert.")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\n\nEinzelheiten: Field 'Betrag' must have a value"))) << error.toStdString();
    QTest::keyClick(name->lineEdit(), Qt::Key_Escape);  // gives the receipt up

    // "Datenbank komprimieren" from the menu, by the keyboard.
    dialogs_.Expect<QMessageBox>("the message after compaction",
                                 [&](QMessageBox* box) { Press(box, QStringLiteral("OK"), &compacted); });
    // Alt+D is also "&Drucken": each press takes the next of the two.
    Activate(main_);
    QWidget* menu = nullptr;
    for (int press = 0; press < 2 && menu == nullptr; ++press) {
      QTest::keyClick(main_, Qt::Key_D, Qt::AltModifier);
      (void)QTest::qWaitFor([&] { return (menu = QApplication::activePopupWidget()) != nullptr; }, 2000);
    }
    ASSERT_NE(menu, nullptr) << "Alt+D opens no menu";
    for (int i = 0; i < 6; ++i) QTest::keyClick(menu, Qt::Key_Down);  // from "Neu..." on
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(dialogs_.Answered());
    EXPECT_EQ(compacted, QStringLiteral("Datenbank komprimiert"));
    EXPECT_EQ(rate->currentText(), QStringLiteral("2.6")) << "the receipt's rate after compaction";

    // The company's name and letterhead on the settings tab; the editor
    // saves into the record when it closes (Alt+X, "Beenden").
    auto* tabs = Child<QTabWidget>(main_, "PageControl1");
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    Type(Child(main_, "eFName"), QStringLiteral("Muster Treuhand AG"));
    dialogs_.Expect<TDBRtfForm>("the letterhead editor", [&](TDBRtfForm* editor) {
      auto* text_edit = editor->findChild<QTextEdit*>(QStringLiteral("Editor"));
      if (text_edit == nullptr) {
        ADD_FAILURE() << "the letterhead editor has no text";
        editor->reject();
        return;
      }
      Type(text_edit, QStringLiteral("Treuhand Briefkopf Zürich"));
      Shoot(editor, "letterhead_editor_typed");
      QTest::keyClick(editor, Qt::Key_X, Qt::AltModifier);
    });
    Click(Child(main_, "Button1"));
    ASSERT_TRUE(dialogs_.Answered());
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    dialogs_.Expect<QFileDialog>("the save dialog of the next PDF",
                                 [&](QFileDialog* d) { SaveAs(d, with_letterhead); });
    Click(Child(main_, "btPDF"));
    ASSERT_TRUE(dialogs_.Answered());
    const std::string second = CheckedPdfText(with_letterhead);
    EXPECT_NE(second.find("Treuhand Briefkopf Zürich"), std::string::npos) << second;
    EXPECT_NE(second.find("Hans Müller"), std::string::npos) << second;

    // The about box from the tool bar's "Info".
    dialogs_.Expect<TAboutBox>("the about box", [&](TAboutBox* about) {
      Shoot(about, "about_box");
      QTest::keyClick(about, Qt::Key_Escape);
    });
    Click(ToolButton(QStringLiteral("Info")));
    ASSERT_TRUE(dialogs_.Answered());

    // Closing with a receipt that cannot be saved asks; Enter answers
    // "Nein" and keeps it, Esc gives it up, and then "Beenden" closes.
    Click(Child(main_, "btNeu"));
    QString default_button;
    dialogs_.Expect<QMessageBox>("the question before the receipt is lost", [&](QMessageBox* box) {
      Shoot(box, "closing_question");
      question = box->text();
      default_button = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    Click(ToolButton(QStringLiteral("Beenden")));
    ASSERT_TRUE(dialogs_.Answered());
    EXPECT_TRUE(question.endsWith(QStringLiteral("Trotzdem beenden? Er geht dann verloren."))) << question.toStdString();
    EXPECT_EQ(default_button, QStringLiteral("&Nein"));
    ASSERT_TRUE(main_->isVisible());
    QTest::keyClick(name->lineEdit(), Qt::Key_Escape);  // "Abbrechen": the receipt is given up

    // The tool bar's "Beenden" ends the program.
    Click(ToolButton(QStringLiteral("Beenden")));
  });
  EXPECT_EQ(code, 0);
}

// The receipts of the document, each "Nr|Name|Betrag", and the counter,
// read through a connection of their own.
std::pair<std::vector<std::string>, int> DocumentHolds(const fs::path& file) {
  TEngineReceiptDatabase document;
  document.SetDatabaseFileName(zettest::W(file));
  std::vector<std::string> receipts;
  auto z = document.NewTable("Zettelon", "Zettelon");
  z->Open();
  for (z->First(); !z->Eof(); z->Next()) {
    receipts.push_back(std::to_string(z->FieldByName("Nr")->AsInteger()) + "|" + z->FieldByName("Name")->AsString() +
                       "|" + std::to_string(static_cast<int>(z->FieldByName("Betrag")->AsFloat())));
  }
  auto counter = document.NewTable("Beleg", "");
  counter->Open();
  return {receipts, counter->IsEmpty() ? 0 : counter->FieldByName("Nr")->AsInteger()};
}

// After a text the receipt grid refused in a cell of the last receipt,
// each road to a new receipt by the mouse ends in a new receipt that the
// entry panel then takes what is typed into: the button "Neu" (with the
// refused text given up by Esc, and with it still in the cell: the button
// settles it, saying the refusal once more), the navigator's "Neuer
// Datensatz" and Insert in the grid, both followed by a click into the
// panel. The receipts before are unchanged and each new one took one
// number. (The same roads by key, with X events: new_receipt_process_test.py.)
TEST_F(ProgramTest, EveryRoadToANewReceiptAfterARefusedCellMakesOne) {
  enum Road { kButton, kNavigator, kGridInsert };
  const struct {
    const char* name;
    int column;  // 0 "Nr", 5 "Betrag"
    const char* refused;
    bool escape;  // the refused text given up with Esc first
    Road road;
  } roads[] = {{"Nr, Esc, the button", 0, "123,45", true, kButton},
               {"Betrag, the button", 5, "1.234,56", false, kButton},
               {"Nr, Esc, the navigator", 0, "123,45", true, kNavigator},
               {"Betrag, Esc, Insert in the grid", 5, "1.234,56", true, kGridInsert}};
  fs::path document;
  std::vector<std::string> expected;
  const int code = RunWith([&] {
    main_ = ShownWindow("ZettelonMain");
    ASSERT_NE(main_, nullptr);
    document = zet::WideToUtf8(dbm()->ZorDatabase1().DatabaseFileName());
    auto* betrag = Child(main_, "eBetrag");
    auto* name = Child<QComboBox>(main_, "eName");
    auto* text = Child<QComboBox>(main_, "eBezeichnung");
    auto* frame = Child<zetfw::TDBFrame>(main_, "DBFrame1");
    ASSERT_TRUE(betrag != nullptr && name != nullptr && text != nullptr && frame != nullptr);
    QTableView* view = frame->DBGrid->View();
    auto receipt = [&](const std::string& who, int amount) {
      Type(betrag, QString::number(amount));
      Type(name->lineEdit(), QString::fromStdString(who));
      Type(text->lineEdit(), QStringLiteral("Zweck"));
      QTest::keyClick(text->lineEdit(), Qt::Key_Return);  // saves
      expected.push_back(std::to_string(dbm()->aZettelon()->FieldByName("Nr")->AsInteger()) + "|" + who + "|" +
                         std::to_string(amount));
    };
    Activate(main_);
    for (const char* who : {"Anna", "Bert", "Carl"}) {
      Click(Child(main_, "btNeu"));
      receipt(who, 10);
    }
    for (const auto& r : roads) {
      SCOPED_TRACE(r.name);
      const QModelIndex cell = view->model()->index(frame->DBGrid->Model()->ActiveRow(), r.column);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QString refusal;
      dialogs_.Expect<QMessageBox>("the refusal of the cell", [&](QMessageBox* box) {
        if (r.column == 0) Shoot(box, "grid_refusal");
        refusal = box->text();
        box->accept();
      });
      zettest::TypeText(QApplication::focusWidget(), QString::fromLatin1(r.refused));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
      // The program's sentence first, the data set's text as the detail.
      if (r.column == 0) {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("\u201E123,45\u201C ist keine ganze Zahl"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.endsWith(QStringLiteral("\n\nEinzelheiten: '123,45' is not a valid integer value for field 'Nr'")))
            << refusal.toStdString();
      }
      // The editor is open again with the refused text, and has the keys.
      Activate(main_);
      QWidget* editor = frame->DBGrid->Editor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(QApplication::focusWidget(), editor);
      if (r.escape) QTest::keyClick(editor, Qt::Key_Escape);
      const int counter = DocumentHolds(document).second;
      if (!r.escape) dialogs_.Expect<QMessageBox>("the refusal, settled", [](QMessageBox* box) { box->accept(); });
      switch (r.road) {
        case kButton: Click(Child(main_, "btNeu")); break;
        case kNavigator: frame->DBNavi->Item(u"btInsert")->trigger(); break;
        case kGridInsert: QTest::keyClick(view, Qt::Key_Insert); break;
      }
      ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
      receipt(r.name, 77);
      EXPECT_EQ(dbm()->aZettelon()->State(), zetdb::dsBrowse);
      const auto holds = DocumentHolds(document);
      EXPECT_EQ(holds.first, expected);
      EXPECT_EQ(holds.second, counter + 1) << "one number for the new receipt";
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(DocumentHolds(document).first, expected);
}

// Esc in a cell editor of the receipt grid clicks "Abbrechen", as from any
// control of the window: the receipt's edit is given up (also a cell the
// user left with Tab), and a new receipt made in the grid is given up
// without its typed text landing in the receipt shown in its place.
TEST_F(ProgramTest, EscInACellOfTheReceiptGridGivesUpTheReceiptsEdit) {
  fs::path document;
  std::vector<std::string> expected;
  const int code = RunWith([&] {
    main_ = ShownWindow("ZettelonMain");
    ASSERT_NE(main_, nullptr);
    document = zet::WideToUtf8(dbm()->ZorDatabase1().DatabaseFileName());
    auto* frame = Child<zetfw::TDBFrame>(main_, "DBFrame1");
    auto* text = Child<QComboBox>(main_, "eBezeichnung");
    ASSERT_TRUE(frame != nullptr && text != nullptr);
    Activate(main_);
    for (const char* who : {"Anna", "Bert"}) {
      Click(Child(main_, "btNeu"));
      Type(Child(main_, "eBetrag"), QStringLiteral("10"));
      Type(Child<QComboBox>(main_, "eName")->lineEdit(), QString::fromLatin1(who));
      Type(text->lineEdit(), QStringLiteral("Zweck"));
      QTest::keyClick(text->lineEdit(), Qt::Key_Return);  // saves
      expected.push_back(std::to_string(dbm()->aZettelon()->FieldByName("Nr")->AsInteger()) + "|" + who + "|10");
    }
    QTableView* view = frame->DBGrid->View();
    for (const bool new_row : {false, true}) {
      SCOPED_TRACE(new_row ? "a new receipt made by Insert" : "the last receipt");
      const QModelIndex name = view->model()->index(frame->DBGrid->Model()->ActiveRow(), 2);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
      if (new_row) QTest::keyClick(view, Qt::Key_Insert);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      zettest::TypeText(QApplication::focusWidget(), QStringLiteral("Xaver"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // written; the next cell's editor opens
      ASSERT_NE(frame->DBGrid->Editor(), nullptr);
      zettest::TypeText(QApplication::focusWidget(), QStringLiteral("weg"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      // Settled before the next key, with no events run in between: a user's
      // next key may already be waiting.
      EXPECT_EQ(frame->DBGrid->Editor(), nullptr);
      EXPECT_EQ(dbm()->aZettelon()->State(), zetdb::dsBrowse);
      EXPECT_EQ(dbm()->aZettelon()->FieldByName("Name")->AsString(), "Bert");
      QTest::keyClick(view, Qt::Key_Up);  // leaving the receipt writes nothing
      QTest::keyClick(view, Qt::Key_Down);
      EXPECT_EQ(DocumentHolds(document).first, expected);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(DocumentHolds(document).first, expected);
}

}  // namespace
}  // namespace zetapp
