// The main window on the offscreen platform with the fake dialogs, over a
// document kept in the process: start-up, the road of a receipt through the
// entry panel and its keys, duplicates, output only after a saved receipt,
// the settings tab, compaction, another document and closing. The windows
// are made by the program's own start-up.
#include "app/main_window.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QCalendarWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/about_box.h"
#include "app/builtin_templates.h"
#include "app/date_picker.h"
#include "app/letterhead_editor.h"
#include "app/preset_list_editor.h"
#include "app/data_module.h"
#include "app/preview_window.h"
#include "app/program.h"
#include "app/report_data.h"
#include "engine/crypto/string_format.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/gui/db_form.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/report/qt/report_print.h"
#include "platform/report/view_rasterizer.h"
#include "platform/dataset/date_time.h"
#include "platform/text/calendar.h"
#include "platform/text/format_settings.h"
#include "tests/app/letterhead_samples.h"
#include "tests/fakes/memory_receipt_database.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/spreadsheet_cells.h"

namespace zetapp {
namespace {

using zettest::W;

class MainWindowTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    zettest::TestApp();
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
    zetfw::ResetDBModForTesting();
    zetfw::InstallResources(BuiltInTemplates());
    previous_factory_ = zetreport::SetPrinterFactory([this](const zetgui::PrintJob&) {
      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(printed_.string()));
      return printer;
    });
    Start();
  }
  void TearDown() override {
    Stop();
    zetreport::SetPrinterFactory(previous_factory_);
    zetfw::RemoveResources(BuiltInTemplates());
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
    FrameworkFixture::TearDown();
  }

  // The program's start: window, data module, table window, report data,
  // preview; then the first showing.
  void Start() {
    program_ = std::make_unique<TZettelonProgram>();
    program_->Start([this] {
      auto db = std::make_unique<TMemoryReceiptDatabase>();
      memory_ = db.get();
      return db;
    });
    main_ = program_->Main();
    dbm_ = program_->Data();
    preview_ = program_->Preview();
  }
  void Stop() { program_.reset(); }
  // The program started again on a document whose opening fails.
  void StartWithADocumentThatCannotBeOpened() {
    Stop();
    program_ = std::make_unique<TZettelonProgram>();
    program_->Start([this] {
      auto db = std::make_unique<TMemoryReceiptDatabase>();
      db->FailOpen = true;
      memory_ = db.get();
      return db;
    });
    main_ = program_->Main();
    dbm_ = program_->Data();
    preview_ = program_->Preview();
  }

  TDataSet* Receipts() const { return dbm_->aZettelon(); }
  void Click(const char* name) {
    auto* b = main_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
    QApplication::processEvents();
  }
  void Type(QWidget* control, const QString& text) {
    control->setFocus();
    QTest::keyClicks(control, text);
  }
  void Key(QWidget* control, Qt::Key key) { QTest::keyClick(control, key); }
  // A receipt entered as a user enters it, saved with Enter in the
  // description.
  void Enter(const QString& amount, const QString& name, const QString& text) {
    Click("btNeu");
    Type(main_->eBetrag, amount);
    Type(main_->eName->lineEdit(), name);
    Type(main_->eBezeichnung->lineEdit(), text);
    Key(main_->eBezeichnung->lineEdit(), Qt::Key_Return);
  }

  // Readies the answers for leaving the document through `dialog` ('o' the
  // open dialog, 's' the new-document dialog, 0 none) with `file`, and
  // "Nein" to the question about what could not be saved. The number of
  // messages the question will be the next one after.
  size_t AnswerLeavingWithNo(char dialog, const std::u16string& file) {
    if (dialog == 'o') files_->AnswerOpen(file);
    if (dialog == 's') files_->AnswerSave(file, 1);
    // A new document's name is confirmed first ("Soll sie erstellt werden?").
    const size_t before = messages_->calls().size() + (dialog == 's' ? 1 : 0);
    if (dialog == 's') messages_->Answer(zetgui::mrYes);
    messages_->Answer(zetgui::mrNo);
    return before;
  }

  std::filesystem::path printed_ = dir_ / "printed.pdf";
  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  std::shared_ptr<zetgui::FakePrintSeam> print_ = std::make_shared<zetgui::FakePrintSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  zetgui::ScopedInstall<zetgui::PrintSeam> install_print_{print_};
  zetreport::TrpxPrinterFactory previous_factory_;
  TMemoryReceiptDatabase* memory_ = nullptr;
  std::unique_ptr<TZettelonProgram> program_;
  TZettelonMain* main_ = nullptr;
  Tdbm* dbm_ = nullptr;
  TFPr* preview_ = nullptr;
};

TEST_F(MainWindowTest, AFirstStartOpensANewDocumentOnTheReceiptTab) {
  const std::u16string doc = zetfw::Library().DocFolder + u"zettelon.vt2";
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), doc);
  EXPECT_TRUE(main_->windowTitle().startsWith(QStringLiteral("Brisa Zettelon   [")));
  EXPECT_TRUE(main_->windowTitle().endsWith(QStringLiteral("zettelon.vt2]")));
  EXPECT_EQ(main_->PageControl1->currentIndex(), 0);
  EXPECT_EQ(main_->FormatIndex(), 0);
  EXPECT_EQ(Receipts()->RecordCount(), 0);
  EXPECT_EQ(preview_->Title, u"Zettelon");
  EXPECT_FALSE(main_->StatusPanel->text().isEmpty());
  EXPECT_TRUE(main_->Timer1->isActive());  // the clock goes on every second
  EXPECT_EQ(main_->Timer1->interval(), 1000);
  EXPECT_EQ(zetfw::DBMod().GridStripeColor, zetfw::DBMod().GridStripeDefault);
}

TEST_F(MainWindowTest, AReceiptIsNumberedTypedAndSavedWithEnterInTheDescription) {
  Enter(QStringLiteral("100"), QStringLiteral("Hans Meier"), QStringLiteral("Miete"));
  EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  ASSERT_EQ(Receipts()->RecordCount(), 1);
  EXPECT_EQ(zetfw::FldInt(Receipts(), u"Nr"), 1);
  EXPECT_EQ(zetfw::FldStr(Receipts(), u"Name"), u"Hans Meier");
  EXPECT_EQ(zetfw::FldFloat(Receipts(), u"Total"), 100);
  EXPECT_EQ(Receipts()->FieldByName("Datum")->AsDateTime(), zet::Today());

  // Enter in the amount moves on to the next field and saves nothing.
  Click("btNeu");
  EXPECT_EQ(main_->edNr->text(), QStringLiteral("2"));
  Type(main_->eBetrag, QStringLiteral("5"));
  Key(main_->eBetrag, Qt::Key_Return);
  EXPECT_FALSE(main_->eBetrag->hasFocus());
  EXPECT_EQ(Receipts()->State(), zetdb::dsInsert);
  // Esc gives the receipt up; its number stays used.
  Key(main_->eName->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  EXPECT_EQ(Receipts()->RecordCount(), 1);
  Click("btNeu");
  EXPECT_EQ(zetfw::FldInt(Receipts(), u"Nr"), 3);

  // The automatic number button draws the next one into Nr.
  main_->SpeedButton12Click();
  EXPECT_EQ(zetfw::FldInt(Receipts(), u"Nr"), 4);
}

// Correcting a saved receipt as a user does: the amount typed over its
// selected text, a rate chosen by keyboard and taken back with Delete, and a
// name the receipt columns cannot keep, refused with a message instead of
// being stored with "?".
TEST_F(MainWindowTest, CorrectingAReceiptByKeyboard) {
  dbm_->aMwst()->Append();
  dbm_->aMwst()->FieldByName("Satz")->SetAsFloat(8.1);
  dbm_->aMwst()->FieldByName("Bezeichnung")->SetAsString("Normalsatz");
  dbm_->aMwst()->Post();
  Enter(QStringLiteral("100"), QStringLiteral("Hans Meier"), QStringLiteral("Miete"));
  main_->activateWindow();
  EXPECT_EQ(main_->eBetrag->text(), QStringLiteral("100.00"));

  QTest::mouseClick(main_->eBetrag, Qt::LeftButton);
  Key(main_->eBetrag, Qt::Key_Home);
  QTest::keyClick(main_->eBetrag, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClicks(main_->eBetrag, QStringLiteral("50"));
  EXPECT_EQ(main_->eBetrag->text(), QStringLiteral("50"));
  main_->eMwst->setFocus();
  Key(main_->eMwst, Qt::Key_Down);
  Click("btOk");
  EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  EXPECT_EQ(zetfw::FldFloat(Receipts(), u"Betrag"), 50);
  EXPECT_EQ(zetfw::FldFloat(Receipts(), u"MwSt"), 8.1);

  Key(main_->eMwst, Qt::Key_Delete);
  Click("btOk");
  EXPECT_TRUE(Receipts()->FieldByName("MwSt")->IsNull());
  EXPECT_EQ(main_->eMwst->currentIndex(), -1);

  const size_t before = messages_->calls().size();
  main_->eName->lineEdit()->setFocus();
  QTest::keyClick(main_->eName->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  zettest::TypeText(main_->eName->lineEdit(), QStringLiteral("\u0141ukasz"));
  EXPECT_EQ(messages_->calls().size(), before + 1);
  EXPECT_NE(messages_->last_text().find(u"\u201E\u0141\u201C"), std::u16string::npos);
  Click("btOk");
  EXPECT_EQ(zetfw::FldStr(Receipts(), u"Name"), u"ukasz");
}

// The tool bar as a user meets it: "Neu", "Öffnen", "Info" and "Beenden"
// beside the title, the print, preview and PDF buttons there but hidden.
// "Info" shows the about box with the program's version, centred on the main
// window.
TEST_F(MainWindowTest, TheToolBarAndTheAboutBox) {
  auto* bar = main_->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  QStringList shown;
  for (QToolButton* b : bar->findChildren<QToolButton*>()) {
    if (b->isVisible()) shown << b->text();
  }
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Neu"), QStringLiteral("\u00D6ffnen"), QStringLiteral("Info"),
                                QStringLiteral("Beenden")}));
  for (const char* name : {"tbPrint", "tbVorschau", "tbPDF"}) {
    auto* action = bar->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_FALSE(action->isVisible()) << name;
  }
  EXPECT_TRUE(main_->lVersion->isVisible());

  main_->move(20, 30);  // away from the screen's centre, where dialogs go by themselves
  main_->activateWindow();
  QApplication::processEvents();
  QString version;
  QPoint box_centre;
  zettest::WhenModal([&](QWidget* modal) {
    auto* about = dynamic_cast<TAboutBox*>(modal);
    ASSERT_NE(about, nullptr);
    version = about->VersionLabel()->text();
    box_centre = modal->frameGeometry().center();
    if (const char* folder = std::getenv("ZET_SCREENSHOT_DIR"); folder != nullptr && *folder != 0) {
      modal->grab().save(QString::fromStdString((std::filesystem::path(folder) / "about_box_started.png").string()));
    }
    static_cast<QDialog*>(modal)->accept();
  });
  QToolButton* info = nullptr;
  for (QToolButton* b : bar->findChildren<QToolButton*>()) {
    if (b->text() == QStringLiteral("Info")) info = b;
  }
  ASSERT_NE(info, nullptr);
  QTest::mouseClick(info, Qt::LeftButton);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+(, \\S+)?$")).match(version).hasMatch())
      << version.toStdString();
  const QPoint main_centre = main_->frameGeometry().center();
  EXPECT_LE((box_centre - main_centre).manhattanLength(), 4) << box_centre.x() << "," << box_centre.y() << " vs "
                                                             << main_centre.x() << "," << main_centre.y();

  // Without a window manager a click does not activate the window clicked
  // into: another window of the program may still be the active one when
  // "Info" is clicked in the main window. The box belongs to the main window.
  QWidget other;
  other.setGeometry(500, 400, 200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  box_centre = {};
  zettest::WhenModal([&](QWidget* modal) {
    box_centre = modal->frameGeometry().center();
    static_cast<QDialog*>(modal)->accept();
  });
  info->click();
  EXPECT_LE((box_centre - main_centre).manhattanLength(), 4) << box_centre.x() << "," << box_centre.y() << " vs "
                                                             << main_centre.x() << "," << main_centre.y();
}

// The help menu's pages: where no browser can be started, the user is told
// so, with the address, instead of seeing nothing happen.
TEST_F(MainWindowTest, TheHelpMenuSaysWhenNoBrowserCouldBeStarted) {
  std::vector<std::u16string> opened;
  int answer = 0;
  struct Restore {
    zetfw::ShellOpener previous;
    ~Restore() { zetfw::SetShellOpener(std::move(previous)); }
  } restore{zetfw::SetShellOpener([&](const std::u16string& target, const std::u16string&) {
    opened.push_back(target);
    return answer;
  })};
  for (const int started : {0, 1}) {
    answer = started;
    for (const char* name : {"Homepage1", "Support1", "OnlineShop1", "Updateberprfen1"}) {
      SCOPED_TRACE(std::string(name) + (started ? " started" : " no browser"));
      auto* action = main_->findChild<QAction*>(QString::fromLatin1(name));
      ASSERT_NE(action, nullptr);
      opened.clear();
      const size_t before = messages_->calls().size();
      action->trigger();
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_TRUE(opened.front().starts_with(u"https://")) << zet::WideToUtf8(opened.front());
      if (started) {
        EXPECT_EQ(messages_->calls().size(), before);
      } else {
        ASSERT_EQ(messages_->calls().size(), before + 1);
        EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
        EXPECT_EQ(messages_->last_text(),
                  u"Es konnte kein Web-Browser gestartet werden, um diese Seite zu \u00F6ffnen:\n" + opened.front());
      }
    }
  }
}

TEST_F(MainWindowTest, ADuplicateOfLastYearsReceiptGetsTheNextNumberAndKeepsEverythingElse) {
  Enter(QStringLiteral("54.05"), QStringLiteral("Ida Roth"), QStringLiteral("Kurs"));
  Receipts()->Edit();
  Receipts()->FieldByName("Datum")->SetAsDateTime(zet::Today() - 365);
  Receipts()->FieldByName("MwSt")->SetAsFloat(8.1);
  Receipts()->Post();
  Click("btDupli");
  EXPECT_EQ(Receipts()->State(), zetdb::dsInsert);
  EXPECT_EQ(zetfw::FldInt(Receipts(), u"Nr"), 2);
  EXPECT_EQ(Receipts()->FieldByName("Datum")->AsDateTime(), zet::Today() - 365);
  EXPECT_EQ(zetfw::FldFloat(Receipts(), u"Betrag"), 54.05);
  EXPECT_EQ(zetfw::FldFloat(Receipts(), u"MwSt"), 8.1);
  EXPECT_EQ(zetfw::FldStr(Receipts(), u"Name"), u"Ida Roth");
  EXPECT_EQ(zetfw::FldStr(Receipts(), u"Bezeichnung"), u"Kurs");
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

TEST_F(MainWindowTest, NothingIsPrintedOrExportedWhileTheReceiptCannotBeSaved) {
  // A new receipt without amount: the post is refused.
  Click("btNeu");
  Type(main_->eName->lineEdit(), QStringLiteral("Ohne Betrag"));
  for (const char* button : {"btPDF", "btPrint", "btVorschau"}) {
    SCOPED_TRACE(button);
    const size_t before = messages_->calls().size();
    Click(button);
    ASSERT_EQ(messages_->calls().size(), before + 1);
    EXPECT_NE(messages_->last_text().find(u"Betrag"), std::u16string::npos);
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
    EXPECT_EQ(Receipts()->State(), zetdb::dsInsert);  // the user's values stay
  }
  EXPECT_TRUE(files_->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(printed_));
  EXPECT_FALSE(preview_->isVisible());

  // With the amount it saves, and then prints and exports.
  Type(main_->eBetrag, QStringLiteral("20"));
  files_->AnswerSave(W(dir_ / "beleg"), 1);
  Click("btPDF");
  EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", (dir_ / "beleg.pdf").string()}).exit_code, 0);
  EXPECT_EQ(files_->requests().at(0).file_name.substr(0, 11), u"Zettelon_1_");
  const std::string text = zettest::RunCommand({"pdftotext", (dir_ / "beleg.pdf").string(), "-"}).output;
  EXPECT_NE(text.find("Ohne Betrag"), std::string::npos) << text;
  EXPECT_NE(text.find("** zwei-null **"), std::string::npos) << text;
  // Printing goes to the printer the report layer makes (a PDF file here,
  // whose glyphs Qt draws as outlines).
  Click("btPrint");
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", printed_.string()}).exit_code, 0);
  const std::string info = zettest::RunCommand({"pdfinfo", printed_.string()}).output;
  EXPECT_NE(info.find("Zettelon_1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
}

TEST_F(MainWindowTest, SettingsTabDecidesVatModeRoundingAndPageFormat) {
  dbm_->aFirma()->Append();
  dbm_->aFirma()->Post();
  main_->PageControl1->setCurrentIndex(1);
  main_->eMwstArt->findChildren<QRadioButton*>().at(1)->click();  // "zuzüglich MwSt"
  main_->eRund05->click();
  main_->findChildren<QRadioButton*>().back()->click();  // "A5 quer"
  main_->PageControl1->setCurrentIndex(0);
  EXPECT_EQ(zetfw::FldInt(dbm_->aFirma(), u"MwStArt"), 1);
  EXPECT_TRUE(dbm_->aFirma()->FieldByName("Rund5")->AsBoolean());
  EXPECT_EQ(main_->FormatIndex(), 1);

  Click("btNeu");
  Type(main_->eBetrag, QStringLiteral("20"));
  Receipts()->FieldByName("MwSt")->SetAsFloat(8.1);
  Click("btVorschau");
  EXPECT_NEAR(zetfw::FldFloat(Receipts(), u"Total"), 21.60, 1e-9);
  EXPECT_EQ(preview_->StatusText(), QStringLiteral("ZA5(r)"));
  EXPECT_EQ(preview_->Report().ReportName, u"Zettelon_1");
  // The journal: receipt tab active, the Journal template.
  main_->Listeanzeigen1Click();
  EXPECT_EQ(preview_->StatusText(), QStringLiteral("Journal(r)"));
}

TEST_F(MainWindowTest, ClosingKeepsPendingSettingsAndAChangedPageFormat) {
  dbm_->aFirma()->Append();
  dbm_->aFirma()->Post();
  main_->PageControl1->setCurrentIndex(1);
  Type(main_->eFName, QStringLiteral("Muster AG"));
  main_->eNr->setFocus();
  Key(main_->eNr, Qt::Key_End);
  Key(main_->eNr, Qt::Key_Backspace);
  QTest::keyClicks(main_->eNr, QStringLiteral("57"));
  main_->findChildren<QRadioButton*>().back()->click();
  Stop();
  EXPECT_EQ(zetfw::IniRead({}, u"Format", u""), u"1");
  Start();
  EXPECT_EQ(zetfw::FldStr(dbm_->aFirma(), u"Name"), u"Muster AG");
  EXPECT_EQ(NextNr(), 57);
  EXPECT_EQ(main_->FormatIndex(), 1);
}

TEST_F(MainWindowTest, CompactionReportsItsOutcomeAndTheDocumentStaysUsable) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  memory_->FailNextCompact = true;
  main_->Datenbankkomprimieren1Click();
  EXPECT_NE(messages_->last_text().find(u"No space left on device"), std::u16string::npos) << zet::WideToUtf8(messages_->last_text());
  EXPECT_NE(messages_->last_text().find(u"konnte nicht komprimiert werden:\nAuf dem Datentr\u00E4ger ist nicht genug "
                                        u"Platz"),
            std::u16string::npos)
      << zet::WideToUtf8(messages_->last_text());
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_TRUE(Receipts()->Active());
  EXPECT_EQ(Receipts()->RecordCount(), 1);
  main_->Datenbankkomprimieren1Click();
  EXPECT_EQ(messages_->last_text(), u"Datenbank komprimiert");
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtInformation);
  Enter(QStringLiteral("11"), QStringLiteral("C"), QStringLiteral("D"));
  EXPECT_EQ(Receipts()->RecordCount(), 2);
}

// A write-protected document: the opening says so, and "Neu" and
// "Duplikat" say why they make nothing instead of doing nothing silently.
TEST_F(MainWindowTest, AWriteProtectedDocumentSaysWhyNothingCanBeAdded) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  memory_->ReadOnlyDocument = true;
  dbm_->DBOpen();
  EXPECT_NE(messages_->last_text().find(u"schreibgeschützt"), std::u16string::npos);
  for (const char* button : {"btNeu", "btDupli"}) {
    SCOPED_TRACE(button);
    const size_t before = messages_->calls().size();
    Click(button);
    ASSERT_EQ(messages_->calls().size(), before + 1);
    EXPECT_EQ(messages_->last_text(), kReadOnlyRefusal);
    EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  }
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

// A new receipt that cannot be numbered (the counter cannot be written: a
// full disk) is not made, and "Neu" and "Duplikat" say so in the program's
// words before the document's reason.
TEST_F(MainWindowTest, AReceiptThatCannotBeNumberedIsNotMadeAndSaysWhy) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  const std::string reason = "Cannot Write to file: No space left on device - Native error: 10475";
  dbm_->aBeleg()->BeforePost = [&](TDataSet*) { zetdb::DatabaseError(reason); };
  for (const char* button : {"btNeu", "btDupli"}) {
    SCOPED_TRACE(button);
    const size_t before = messages_->calls().size();
    Click(button);
    ASSERT_EQ(messages_->calls().size(), before + 1);
    EXPECT_EQ(messages_->last_text(), u"Es konnte kein neuer Zettelon angelegt werden:\n" + zet::AnsiToWide(reason));
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
    EXPECT_EQ(Receipts()->State(), zetdb::dsBrowse);
  }
  dbm_->aBeleg()->BeforePost = nullptr;
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

// "Neu" or "Duplikat" over a receipt whose save is refused (no amount) says
// why and does not send the cursor to the number field: what is typed next
// mends that receipt instead of replacing its number.
TEST_F(MainWindowTest, ARefusedNewReceiptKeepsTheCursorOffTheNumber) {
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_));
  Click("btNeu");
  const QString number = main_->edNr->text();
  Type(main_->eName->lineEdit(), QStringLiteral("Ohne Betrag"));
  for (const char* button : {"btNeu", "btDupli"}) {
    SCOPED_TRACE(button);
    const size_t before = messages_->calls().size();
    main_->eName->lineEdit()->setFocus();
    Click(button);
    ASSERT_EQ(messages_->calls().size(), before + 1);
    EXPECT_TRUE(messages_->last_text().starts_with(u"Es konnte kein neuer Zettelon angelegt werden:\n"));
    // The refusal puts the cursor on the amount it names, or leaves it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus, main_->edNr);
    EXPECT_EQ(main_->edNr->text(), number);
  }
  Type(main_->eBetrag, QStringLiteral("5"));
  Click("btOk");
  EXPECT_EQ(Receipts()->RecordCount(), 1);
  EXPECT_EQ(main_->edNr->text(), number);
}

// A save the document refuses (here: no amount; a full disk alike) says why
// at "Ok" instead of leaving the receipt unsaved without a word, and closing
// the window with such a receipt asks before it is given up.
TEST_F(MainWindowTest, ARefusedSaveSaysWhyAndClosingAsksBeforeTheReceiptIsLost) {
  Click("btNeu");
  Click("btOk");
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_TRUE(messages_->last_text().starts_with(u"Der Zettelon konnte nicht gespeichert werden:\n"));
  EXPECT_NE(messages_->last_text().find(u"Betrag"), std::u16string::npos) << zet::WideToUtf8(messages_->last_text());
  EXPECT_EQ(Receipts()->State(), zetdb::dsInsert);
  messages_->Answer(zetgui::mrNo);
  main_->close();
  ASSERT_EQ(messages_->calls().size(), 2u);
  EXPECT_TRUE(messages_->last_text().starts_with(u"Der Zettelon konnte nicht gespeichert werden:\n"));
  EXPECT_TRUE(messages_->last_text().ends_with(u"\nTrotzdem beenden? Er geht dann verloren."));
  EXPECT_EQ(messages_->calls().back().dlg.default_button, zetgui::TMsgDlgBtn::mbNo);  // Enter keeps it
  EXPECT_TRUE(main_->isVisible());  // the user keeps the receipt and can mend it
  Type(main_->eBetrag, QStringLiteral("5"));
  Click("btOk");
  EXPECT_EQ(messages_->calls().size(), 2u);
  EXPECT_EQ(Receipts()->RecordCount(), 1);
  Click("btNeu");
  messages_->Answer(zetgui::mrYes);
  main_->close();
  EXPECT_FALSE(main_->isVisible());
  Stop();
  Start();
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

// Opening another document, creating one and compacting this one leave
// the document as closing does: a receipt that cannot be saved is named,
// and given up only on "Ja" ("Nein", the default, keeps it and the document
// stays); what can be saved is saved, the settings tab's edits included.
TEST_F(MainWindowTest, LeavingTheDocumentAsksBeforeAnUnsavedReceiptIsLost) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  const std::u16string first = dbm_->ZorDatabase1().DatabaseFileName();
  const std::u16string other = W(dir_ / "kasse.vt2");
  auto trigger = [&](const char* name) {
    QAction* action = main_->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  };
  struct Road {
    const char* action;
    char dialog;  // the document dialog: 'o' open, 's' new, 0 none
    const char16_t* question;
  } roads[] = {{"Oeffnen1", 'o', u"\nTrotzdem ein anderes Dokument \u00F6ffnen? Er geht dann verloren."},
               {"Neu1", 's', u"\nTrotzdem ein anderes Dokument \u00F6ffnen? Er geht dann verloren."},
               {"Datenbankkomprimieren1", 0, u"\nTrotzdem komprimieren? Er geht dann verloren."}};
  // The buttons are clicked with the mouse, which takes the focus to them.
  auto press = [&](const char* name) {
    auto* b = main_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.action);
    press("btNeu");
    const int number = Receipts()->FieldByName("Nr")->AsInteger();
    Type(main_->eName->lineEdit(), QStringLiteral("Ohne Betrag"));
    const size_t before = AnswerLeavingWithNo(road.dialog, other);
    trigger(road.action);
    ASSERT_EQ(messages_->calls().size(), before + 1);
    const zetgui::FakeMessageSeam::Call asked = messages_->calls().back();
    EXPECT_TRUE(asked.dlg.text.starts_with(u"Der Zettelon konnte nicht gespeichert werden:\n"));
    EXPECT_TRUE(asked.dlg.text.ends_with(road.question)) << zet::WideToUtf8(asked.dlg.text);
    EXPECT_EQ(asked.dlg.default_button, zetgui::TMsgDlgBtn::mbNo);
    // "Nein": nothing else happened, the receipt is there as typed.
    EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), first);
    TMemoryReceiptDatabase probe;
    probe.SetDatabaseFileName(other);
    EXPECT_FALSE(probe.Exists()) << "no document was made";
    EXPECT_EQ(Receipts()->State(), zetdb::dsInsert);
    EXPECT_EQ(Receipts()->FieldByName("Nr")->AsInteger(), number);
    EXPECT_EQ(main_->eName->currentText(), QStringLiteral("Ohne Betrag"));
    press("btCancel");
  }
  // A receipt that can be saved, and a pending company name, are kept
  // without a question; "Ja" gives an unsaved receipt up.
  Enter(QStringLiteral("12"), QStringLiteral("C"), QStringLiteral("D"));
  main_->PageControl1->setCurrentIndex(1);
  Type(main_->eFName, QStringLiteral("Muster AG"));
  Click("btNeu");  // the entry panel is on the other tab; its button still works
  files_->AnswerOpen(other);
  messages_->Answer(zetgui::mrYes);
  const size_t before = messages_->calls().size();
  trigger("Oeffnen1");
  EXPECT_EQ(messages_->calls().size(), before + 1);
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), other);
  files_->AnswerOpen(first);
  trigger("Oeffnen1");
  EXPECT_EQ(Receipts()->RecordCount(), 2);
  EXPECT_EQ(zetfw::FldStr(dbm_->aFirma(), u"Name"), u"Muster AG");
}

// An edit of the settings tab the document refuses ("Nächste Beleg Nr."
// beyond what the counter holds) is not dropped when the document is left:
// every road asks as it asks for a receipt, "Nein" (the default) keeps the
// edit and the document, "Ja" gives the edit up and goes on.
TEST_F(MainWindowTest, LeavingTheDocumentAsksBeforeARefusedSettingIsLost) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  const int next = zetfw::FldInt(dbm_->aBeleg(), u"Nr");
  const std::u16string first = dbm_->ZorDatabase1().DatabaseFileName();
  const std::u16string other = W(dir_ / "kasse.vt2");
  const QString refused = QStringLiteral("99999999999");
  auto type_refused_number = [&] {
    main_->PageControl1->setCurrentIndex(1);
    main_->eNr->setFocus();
    QTest::keyClick(main_->eNr, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(main_->eNr, refused);
  };
  auto trigger = [&](const char* name) {
    if (name == nullptr) {
      main_->close();
      return;
    }
    QAction* action = main_->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    if (action != nullptr) action->trigger();
  };
  const struct {
    const char* action;  // null: the window is closed
    char dialog;         // the document dialog: 'o' open, 's' new, 0 none
    const char16_t* question;
  } roads[] = {{"Oeffnen1", 'o', u"\nTrotzdem ein anderes Dokument \u00F6ffnen? Die \u00C4nderungen gehen dann verloren."},
               {"Neu1", 's', u"\nTrotzdem ein anderes Dokument \u00F6ffnen? Die \u00C4nderungen gehen dann verloren."},
               {"Datenbankkomprimieren1", 0, u"\nTrotzdem komprimieren? Die \u00C4nderungen gehen dann verloren."},
               {nullptr, 0, u"\nTrotzdem beenden? Die \u00C4nderungen gehen dann verloren."}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.action != nullptr ? road.action : "closing");
    type_refused_number();
    const size_t before = AnswerLeavingWithNo(road.dialog, other);
    trigger(road.action);
    ASSERT_EQ(messages_->calls().size(), before + 1) << zet::WideToUtf8(messages_->last_text());
    const zetgui::FakeMessageSeam::Call asked = messages_->calls().back();
    EXPECT_TRUE(asked.dlg.text.starts_with(u"Die Einstellungen konnten nicht gespeichert werden:\n"))
        << zet::WideToUtf8(asked.dlg.text);
    EXPECT_NE(asked.dlg.text.find(u"'Nr'"), std::u16string::npos) << zet::WideToUtf8(asked.dlg.text);
    EXPECT_TRUE(asked.dlg.text.ends_with(road.question)) << zet::WideToUtf8(asked.dlg.text);
    EXPECT_EQ(asked.dlg.default_button, zetgui::TMsgDlgBtn::mbNo);
    // "Nein": the document, the window and the edit stay.
    EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), first);
    EXPECT_TRUE(Receipts()->Active());
    EXPECT_TRUE(main_->isVisible());
    EXPECT_EQ(main_->eNr->text(), refused);
    EXPECT_EQ(dbm_->aBeleg()->State(), zetdb::dsEdit);
    zetfw::DBCmd(dbm_->aBeleg(), u"cancel", 0);
  }
  // "Ja" gives the edit up and opens the other document.
  type_refused_number();
  files_->AnswerOpen(other);
  messages_->Answer(zetgui::mrYes);
  trigger("Oeffnen1");
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), other);
  files_->AnswerOpen(first);
  trigger("Oeffnen1");
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), first);
  EXPECT_EQ(zetfw::FldInt(dbm_->aBeleg(), u"Nr"), next);
}

TEST_F(MainWindowTest, ANewDocumentFromTheDialogIsEmptyAndOpensAtTheNextStart) {
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  files_->CancelSave();
  main_->mnDB(true);
  EXPECT_EQ(Receipts()->RecordCount(), 1);  // cancelled: nothing happens
  const std::u16string other = W(dir_ / "a folder with a rather long name" / "and another one" / "buero");
  files_->AnswerSave(other, 1);
  messages_->Answer(zetgui::mrYes);  // create it
  main_->mnDB(true);
  EXPECT_EQ(messages_->last_text(), CreateQuestion(other + u".vt2"));
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), other + u".vt2");
  EXPECT_EQ(Receipts()->RecordCount(), 0);
  EXPECT_TRUE(main_->windowTitle().endsWith(QStringLiteral("buero.vt2]")));
  EXPECT_LE(main_->windowTitle().size(), QString::fromUtf16(kProgramTitle.data()).size() + 4 + 50);
  Stop();
  Start();
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), other + u".vt2");
  // And back to the first through the open dialog.
  files_->AnswerOpen(zetfw::Library().DocFolder + u"zettelon.vt2");
  main_->mnDB(false);
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

// In "new" mode a name of no existing file is created only after "Ja";
// "Nein" shows the dialog again with that name, and a file that exists is
// opened without asking.
TEST_F(MainWindowTest, TheNewDocumentDialogAsksBeforeItCreatesAFile) {
  const std::u16string first = dbm_->ZorDatabase1().DatabaseFileName();
  const std::u16string name = W(dir_ / "kasse");
  files_->AnswerSave(name, 1);
  messages_->Answer(zetgui::mrNo);
  files_->CancelSave();
  main_->mnDB(true);
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(messages_->last_text(), name + u".vt2\nDiese Datei ist nicht vorhanden.\nSoll sie erstellt werden?");
  EXPECT_EQ(messages_->calls()[0].dlg.type, zetgui::TMsgDlgType::mtConfirmation);
  ASSERT_EQ(files_->requests().size(), 2u);
  EXPECT_EQ(files_->requests()[1].file_name, name + u".vt2");  // the dialog again, with the name
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), first);  // nothing else happened
  EXPECT_EQ(zetfw::IniRead({}, u"DBFile", u""), u"");

  // A file that is there is opened without a question.
  const std::u16string there = W(dir_ / "vorhanden.vt2");
  std::ofstream(dir_ / "vorhanden.vt2") << "ZER0UZODUDEDEZEV";  // a document's signature
  files_->AnswerSave(there, 1);
  main_->mnDB(true);
  EXPECT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), there);
  EXPECT_EQ(zetfw::IniRead({}, u"DBFile", u""), there);
}

// The buttons of the entry panel and the settings tab reach the preset
// list editor, the date picker and the letterhead editor of the program.
TEST_F(MainWindowTest, PresetListsDatePickerAndLetterheadThroughTheirButtons) {
  zettest::WhenModal([](QWidget* dialog) {
    auto* lists = dynamic_cast<TTextList*>(dialog);
    ASSERT_NE(lists, nullptr);
    lists->fTL()->SetText(u"Hans Meier\r\nEva Huber");
    lists->close();
  });
  main_->findChild<QToolButton*>(QStringLiteral("SpeedButton8"))->click();
  ASSERT_EQ(main_->eName->count(), 2);
  EXPECT_EQ(main_->eName->itemText(1), QStringLiteral("Eva Huber"));
  EXPECT_EQ(zettest::ReadFile(zet::WideToUtf8(main_->NameFile)), "Hans Meier\r\nEva Huber\r\n");
  // The next start offers the saved list.
  Stop();
  Start();
  EXPECT_EQ(main_->eName->count(), 2);

  Click("btNeu");
  zettest::WhenModal([](QWidget* dialog) {
    auto* kal = dynamic_cast<TdbKalForm*>(dialog);
    ASSERT_NE(kal, nullptr);
    kal->Calendar()->setSelectedDate(QDate(2025, 3, 5));
    kal->OkClick();
  });
  main_->findChild<QToolButton*>(QStringLiteral("SpeedButton10"))->click();
  EXPECT_EQ(Receipts()->FieldByName("Datum")->AsDateTime(), 45721);  // 5 March 2025
  Click("btCancel");

  dbm_->aFirma()->Append();
  dbm_->aFirma()->Post();
  zettest::WhenModal([](QWidget* dialog) {
    auto* editor = dynamic_cast<TDBRtfForm*>(dialog);
    ASSERT_NE(editor, nullptr);
    editor->close();
  });
  main_->PageControl1->setCurrentIndex(1);
  Click("Button1");
  EXPECT_EQ(dbm_->aFirma()->State(), zetdb::dsBrowse);
}

// A document that cannot be opened (locked by a process that holds it
// exclusively): the start-up says why and the program runs on without a
// document; what needs one is unavailable, changes nothing and prints
// nothing.
TEST_F(MainWindowTest, ADocumentThatCannotBeOpenedIsReportedAndNothingBreaks) {
  StartWithADocumentThatCannotBeOpened();
  ASSERT_FALSE(messages_->calls().empty());
  EXPECT_NE(messages_->last_text().find(u"Resource temporarily unavailable"), std::u16string::npos);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(Receipts()->Active());
  EXPECT_EQ(main_->windowTitle(), QStringLiteral("Brisa Zettelon   [kein Dokument ge\u00F6ffnet]"));
  for (const char* name : {"btNeu", "btOk", "btPDF"}) {
    EXPECT_FALSE(main_->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
  }
  // The fields look as they do after a failed "\u00D6ffnen...": nothing can
  // be typed into them.
  for (QWidget* field : std::initializer_list<QWidget*>{main_->edNr, main_->eBetrag, main_->eName, main_->eMwst,
                                                        main_->eFName, main_->eNr, main_->eRund05}) {
    EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
  }
  const size_t before = messages_->calls().size();
  main_->btNeuClick();
  main_->btOkClick();
  EXPECT_FALSE(Receipts()->Active());
  main_->btPDFClick();
  ASSERT_EQ(messages_->calls().size(), before + 3);
  EXPECT_EQ(messages_->calls()[before].dlg.text, kNoDocument);
  EXPECT_EQ(messages_->last_text(), u"Der Zettelon konnte nicht gespeichert werden:\nEs ist kein Dokument geöffnet.");
  EXPECT_TRUE(files_->requests().empty());
  main_->PageControl1->setCurrentIndex(1);
  main_->PageControl1->setCurrentIndex(0);
  // Another document opens as usual.
  memory_->FailOpen = false;
  files_->AnswerOpen(zetfw::Library().DocFolder + u"zettelon.vt2");
  main_->mnDB(false);
  EXPECT_TRUE(Receipts()->Active()) << zet::WideToUtf8(messages_->last_text());
}

TEST_F(MainWindowTest, WithoutAnOpenDocumentClosingAsksNothing) {
  StartWithADocumentThatCannotBeOpened();
  Click("btNeu");
  const size_t before = messages_->calls().size();
  EXPECT_TRUE(main_->close());
  EXPECT_EQ(messages_->calls().size(), before);
}

// A document whose tables cannot all be made is reported and left nowhere,
// at start-up and from the document dialog (where the document that was open
// is opened again); the next try makes it whole.
TEST_F(MainWindowTest, ADocumentWhoseCreationFailsIsReportedAndNotLeftHalfMade) {
  const std::u16string name = W(dir_ / "voll.vt2");
  const std::u16string previous = dbm_->ZorDatabase1().DatabaseFileName();
  memory_->FailNextScript = true;
  files_->AnswerSave(name, 1);
  messages_->Answer(zetgui::mrYes);
  main_->findChild<QAction*>(QStringLiteral("Neu1"))->trigger();
  EXPECT_NE(messages_->last_text().find(u"No space left on device"), std::u16string::npos);
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  // The document that was open is open again.
  EXPECT_EQ(dbm_->ZorDatabase1().DatabaseFileName(), previous);
  EXPECT_TRUE(Receipts()->Active());
  TMemoryReceiptDatabase failed;
  failed.SetDatabaseFileName(name);
  EXPECT_FALSE(failed.Exists());
  EXPECT_EQ(zetfw::IniRead({}, u"DBFile", u""), u"");
  files_->AnswerSave(name, 1);
  messages_->Answer(zetgui::mrYes);
  main_->findChild<QAction*>(QStringLiteral("Neu1"))->trigger();
  EXPECT_TRUE(Receipts()->Active());
  EXPECT_EQ(zetfw::IniRead({}, u"DBFile", u""), name);

  // At start-up: the program says why and runs on; the next start creates
  // the document.
  Stop();
  TMemoryReceiptDatabase::ResetDocumentsForTesting();
  program_ = std::make_unique<TZettelonProgram>();
  program_->Start([] {
    auto db = std::make_unique<TMemoryReceiptDatabase>();
    db->FailNextScript = true;
    return db;
  });
  EXPECT_NE(messages_->last_text().find(u"No space left on device"), std::u16string::npos);
  EXPECT_TRUE(program_->Main()->isVisible());
  EXPECT_FALSE(program_->Data()->ZorDatabase1().Exists());
  Stop();
  Start();
  EXPECT_TRUE(Receipts()->Active());
  Enter(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_EQ(Receipts()->RecordCount(), 1);
}

// As a new user would: three receipts typed in, one printed, one exported
// with "PDF erstellen", and the journal exported from its preview.
TEST_F(MainWindowTest, ThreeReceiptsFromEntryToPaperPdfAndJournal) {
  TDataSet* firma = dbm_->aFirma();
  firma->Append();
  firma->FieldByName("Name")->SetAsString("Muster AG");
  firma->FieldByName("Ort")->SetAsString("Bern");
  firma->FieldByName("Waehrung")->SetAsString("CHF");
  firma->FieldByName("Briefkopf")->SetAsString(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Muster AG\\par Hauptgasse 1\\par}");
  firma->Post();
  Enter(QStringLiteral("100"), QStringLiteral("Hans Meier"), QStringLiteral("Miete"));
  Receipts()->Edit();
  Receipts()->FieldByName("MwSt")->SetAsFloat(8.1);
  Receipts()->Post();
  Enter(QStringLiteral("20"), QStringLiteral("Eva Huber"), QStringLiteral("Spende"));
  Enter(QStringLiteral("1234.5"), QStringLiteral("Ida Roth"), QStringLiteral("Kurs"));
  ASSERT_EQ(Receipts()->RecordCount(), 3);

  Click("btPrint");
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", printed_.string()}).exit_code, 0);

  files_->AnswerSave(W(dir_ / "beleg3"), 1);
  Click("btPDF");
  const std::filesystem::path receipt = dir_ / "beleg3.pdf";
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", receipt.string()}).exit_code, 0);
  const std::string text = zettest::RunCommand({"pdftotext", receipt.string(), "-"}).output;
  for (const char* expected : {"Zettelon Nr. 3", "Ida Roth", "Kurs", "1,234.50", "** eins-zwei-drei-vier **",
                               "Muster AG", "Hauptgasse 1", "Bern, "}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }

  main_->Listeanzeigen1Click();
  files_->AnswerSave(W(dir_ / "journal"), 1);
  preview_->btSaveClick();
  const std::filesystem::path journal = dir_ / "journal.pdf";
  EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", journal.string()}).exit_code, 0);
  const std::string list = zettest::RunCommand({"pdftotext", "-layout", journal.string(), "-"}).output;
  for (const char* expected : {"Zettelonen", "Hans Meier", "Eva Huber", "Ida Roth", "92.51", "100.00", "20.00",
                               "1,234.50", "1,347.01", "1,354.50", "Total CHF"}) {
    EXPECT_NE(list.find(expected), std::string::npos) << expected << "\n" << list;
  }
  // The totals follow the last row and the double line closes the list
  // below them.
  const zetreport::TrpxPreparedPages& pages = preview_->Report().PreparedPages;
  ASSERT_EQ(pages.Count(), 1);
  long double last_row = -1, totals = -1, closing = -1;
  for (const auto& object : pages.Page(0).Objects()) {
    const auto* view = dynamic_cast<const zetreport::TrpxView*>(object.get());
    if (view == nullptr) continue;
    if (view->Name == "Brutto") last_row = std::max(last_row, view->ZorTop);
    if (view->Name == "TotalBrutto") totals = view->ZorTop;
    if (view->Name == "Schluss") closing = view->ZorTop;
  }
  EXPECT_LT(last_row, totals);
  EXPECT_LT(totals, closing);
}

// The journal's spreadsheet under German settings, read back by xlrd and
// by LibreOffice, which must see the same cells: a date stays the text the
// list shows (never the number its digits make), an amount with grouping
// is a number cell, a name a text cell.
TEST_F(MainWindowTest, TheJournalsSpreadsheetKeepsGermanDatesAndGroupedAmounts) {
  zet::ScopedFormatSettings german{zet::GermanFormatSettings()};
  Enter(QStringLiteral("1234,5"), QStringLiteral("Ida Roth"), QStringLiteral("Kurs"));
  Receipts()->Edit();
  Receipts()->FieldByName("Datum")->SetAsDateTime(zetdb::EncodeDate(2026, 12, 14));
  Receipts()->Post();
  ASSERT_DOUBLE_EQ(zetfw::FldFloat(Receipts(), u"Betrag"), 1234.5);

  main_->Listeanzeigen1Click();
  files_->AnswerSave(W(dir_ / "journal.xls"), 1);
  preview_->btSaveClick();
  const zettest::SpreadsheetCells read = zettest::ReadSpreadsheets({dir_ / "journal.xls"});
  ASSERT_EQ(read.exit_code, 0) << read.output;
  std::map<std::string, std::string> kinds;  // value: kind
  for (const std::string& line : read.cells.at("journal.xls")) {
    const std::vector<std::string> f = zettest::CellFields(line);
    ASSERT_EQ(f.size(), 4u) << line;
    kinds[f[3]] = f[2];
  }
  EXPECT_EQ(kinds["14.12.2026"], "s") << read.output;
  EXPECT_EQ(kinds.count("14122026.0"), 0u) << read.output;
  EXPECT_EQ(kinds["1234.5"], "n") << read.output;
  EXPECT_EQ(kinds["Ida Roth"], "s") << read.output;
  if (!read.office) GTEST_SKIP() << "read by xlrd alone: LibreOffice is not installed";
}

// The RTF and HTML files "PDF erstellen" writes hold the letterhead as the
// page shows it, a picture with its fonts and logo, not as Arial text.
// LibreOffice opens the RTF, and Qt decodes the HTML's picture.
// The program draws views with Qt while it runs and, when it stops, puts
// back the rasterizer that was installed before it started.
TEST_F(MainWindowTest, StoppingPutsBackTheViewRasterizerItReplaced) {
  struct Marker final : zetreport::TrpxViewRasterizer {
    zetreport::TrpxBitmap DrawClipped(const zetreport::TrpxView&, int, int, double, double, double) const override {
      return {};
    }
    std::string DrawPng(const zetreport::TrpxView&, double) const override { return {}; }
  };
  Stop();
  const auto marker = std::make_shared<const Marker>();
  const auto before = zetreport::InstallViewRasterizer(marker);
  Start();
  const auto running = zetreport::InstalledViewRasterizer();
  EXPECT_NE(running, nullptr);
  EXPECT_NE(running, marker);
  Stop();
  EXPECT_EQ(zetreport::InstalledViewRasterizer(), marker);
  zetreport::InstallViewRasterizer(before);
  Start();
}

TEST_F(MainWindowTest, RtfAndHtmlKeepTheLetterheadAsAPicture) {
  const LetterheadSampleData sample = LetterheadSample(0);  // a red PNG logo and "Muster AG"
  ASSERT_TRUE(sample.has_picture);
  TDataSet* firma = dbm_->aFirma();
  firma->Append();
  firma->FieldByName("Name")->SetAsString("Muster AG");
  firma->FieldByName("Ort")->SetAsString("Bern");
  firma->FieldByName("Briefkopf")->SetAsString(sample.rtf);
  firma->Post();
  Enter(QStringLiteral("100"), QStringLiteral("Hans Meier"), QStringLiteral("Miete"));
  const char* shots = std::getenv("ZET_SCREENSHOT_DIR");

  files_->AnswerSave(W(dir_ / "beleg"), 4);  // HTML Dokument
  Click("btPDF");
  const std::string html = zettest::ReadFile(dir_ / "beleg.htm");
  const std::string img = "<img class=\"v\" alt=\"" + sample.lines.at(0);
  const std::size_t at = html.find(img);
  ASSERT_NE(at, std::string::npos) << html.substr(0, 3000);
  const std::string src = "src=\"data:image/png;base64,";
  const std::size_t data = html.find(src, at) + src.size();
  const std::string png = zorcrypto::MimeDecode(html.substr(data, html.find('"', data) - data));
  const QImage picture = QImage::fromData(QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size())));
  ASSERT_FALSE(picture.isNull());
  if (shots != nullptr && *shots != 0) picture.save(QString::fromStdString((std::filesystem::path(shots) / "letterhead_html.png").string()));
  EXPECT_GT(picture.width(), 1000);  // the page's width at twice the screen's density
  int logo = 0, ink = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.alpha() == 255 && c.red() == 200 && c.green() == 16 && c.blue() == 46) ++logo;
      if (c.alpha() > 128 && c.red() < 80 && c.green() < 80 && c.blue() < 80) ++ink;
    }
  }
  EXPECT_GT(logo, 500) << "the logo";
  EXPECT_GT(ink, 200) << "the text";

  if (!zettest::HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  files_->AnswerSave(W(dir_ / "beleg"), 2);  // Word Dokument
  Click("btPDF");
  const std::string rtf = zettest::ReadFile(dir_ / "beleg.rtf");
  EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);
  const auto converted = zettest::RunCommand({"soffice", "-env:UserInstallation=file://" + (dir_ / "lo").string(),
                                              "--headless", "--convert-to", "pdf", "--outdir",
                                              (dir_ / "lo_out").string(), (dir_ / "beleg.rtf").string()});
  ASSERT_EQ(converted.exit_code, 0) << converted.output;
  const std::string pdf = (dir_ / "lo_out" / "beleg.pdf").string();
  const std::string images = zettest::RunCommand({"pdfimages", "-list", pdf}).output;
  // One picture on the page: the letterhead, at print resolution.
  std::istringstream rows(images);
  std::string line;
  int pictures = 0, widest = 0;
  while (std::getline(rows, line)) {
    std::istringstream fields(line);
    std::string page, num, type;
    int width = 0;
    if (fields >> page >> num >> type >> width && type == "image") {
      ++pictures;
      widest = std::max(widest, width);
    }
  }
  EXPECT_EQ(pictures, 1) << images;
  EXPECT_GT(widest, 2000) << images;
  const std::string text = zettest::RunCommand({"pdftotext", pdf, "-"}).output;
  EXPECT_NE(text.find("Hans Meier"), std::string::npos) << text;
  if (shots != nullptr && *shots != 0) {
    zettest::RunCommand({"pdftoppm", "-r", "60", "-png", "-singlefile", pdf,
                         (std::filesystem::path(shots) / "letterhead_rtf").string()});
  }
}

}  // namespace
}  // namespace zetapp

namespace zetapp {
namespace {

// Pictures of the main window's two tabs, a receipt's preview and the
// journal for a person to look at: written only when ZET_SCREENSHOT_DIR names
// a folder (tests/app/tools/screenshots.sh sets it).
TEST_F(MainWindowTest, Screenshots) {
  const char* folder = std::getenv("ZET_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == 0) GTEST_SKIP() << "ZET_SCREENSHOT_DIR is not set";
  const std::filesystem::path out(folder);
  std::filesystem::create_directories(out);
  TDataSet* firma = dbm_->aFirma();
  firma->Append();
  firma->FieldByName("Name")->SetAsString("Muster AG");
  firma->FieldByName("Ort")->SetAsString("Bern");
  firma->FieldByName("Waehrung")->SetAsString("CHF");
  firma->FieldByName("Zusatz")->SetAsString("MWST CHE-123.456.789");
  firma->FieldByName("MwStArt")->SetAsInteger(0);
  firma->FieldByName("Briefkopf")->SetAsString(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs32\\b Muster AG\\b0\\fs22\\par Hauptgasse 1\\par 3000 Bern\\par}");
  firma->Post();
  dbm_->aMwst()->Append();
  dbm_->aMwst()->FieldByName("Satz")->SetAsFloat(8.1);
  dbm_->aMwst()->FieldByName("Bezeichnung")->SetAsString("Normalsatz");
  dbm_->aMwst()->Post();
  Enter(QStringLiteral("100"), QStringLiteral("Hans Meier"), QStringLiteral("Miete Mai"));
  Enter(QStringLiteral("20"), QStringLiteral("Eva Huber"), QStringLiteral("Spende"));
  Enter(QStringLiteral("54.05"), QStringLiteral("Ida Roth"), QStringLiteral("Kurs Aquarell"));
  Receipts()->First();
  Receipts()->Edit();
  Receipts()->FieldByName("MwSt")->SetAsFloat(8.1);
  Receipts()->Post();
  main_->resize(960, 640);
  QApplication::processEvents();
  ASSERT_TRUE(main_->grab().save(QString::fromStdString((out / "main_receipts.png").string())));
  main_->PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_TRUE(main_->grab().save(QString::fromStdString((out / "main_settings.png").string())));
  main_->PageControl1->setCurrentIndex(0);
  Click("btVorschau");
  preview_->resize(900, 700);
  QApplication::processEvents();
  ASSERT_TRUE(preview_->grab().save(QString::fromStdString((out / "preview.png").string())));
  main_->Listeanzeigen1Click();
  QApplication::processEvents();
  ASSERT_TRUE(preview_->grab().save(QString::fromStdString((out / "journal.png").string())));
}

}  // namespace
}  // namespace zetapp
