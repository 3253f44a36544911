// The boxes the program shows when something went wrong, as a user meets
// them (the desktop's own message boxes, on the offscreen platform), over a
// real document: a German sentence of the program's own says what happened
// and what to do, and the engine's or the system's text follows as the
// detail, every character as the system wrote it; and one box at a time.
//   - a save whose end the device refuses (the system's reason in German,
//     UTF-8): the box that says so stays alone until it is answered, and
//     the repair's question comes after it; declined, the next start asks
//     again, and declined again, the save that follows is refused in the
//     program's words;
//   - a damaged page: the repair's question and its report, whose engine
//     lines each follow a sentence of the program's;
//   - a receipt that another connection holds: "Record is locked" as the
//     detail.
// With ZET_SCREENSHOT_DIR set (tests/app/tools/screenshots.sh), every box is
// saved there as a PNG file.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/main_window.h"
#include "app/program.h"
#include "engine/components/zor_local_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"
#include "engine/storage/file/zor_database_format.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/modal_answers.h"
#include "tests/app/receipt_fill.h"
#include "tests/support/test_util.h"

namespace zetapp {
namespace {

using zettest::ModalAnswers;
using zettest::Press;
using zettest::Shoot;

// The system's text for a full disk under a German locale: UTF-8.
constexpr char kNoSpaceGerman[] = "Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBC" "gbar";
constexpr int64_t kHeaderSize = 76;  // the file header, which holds the commit flag

constexpr size_t kFirstPage = 380;  // the file's headers come first
constexpr size_t kPageSize = 4096;  // the program's documents

class ErrorBoxesTest : public zettest::EngineProgramFixture {
 protected:
  // The program's document (made by its first start) with `receipts`
  // receipts.
  void MakeDocument(int receipts) {
    Start();
    file_ = zet::WideToUtf8(program_->Data()->ZorDatabase1().DatabaseFileName());
    program_.reset();
    zettest::FillReceiptsThroughEngine(file_, receipts);
  }
  void Start() override {
    EngineProgramFixture::Start();
    main_ = program_->Main();
  }
  zor::TZORDatabaseFile& File() { return zettest::DatabaseFileOf(*program_->Data()); }
  void Click(const char* name) { zettest::ClickButton(main_, name); }
  // A new receipt with a name and an amount typed into the entry panel.
  void TypeReceipt() {
    Click("btNeu");
    QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("Kunde neu"));
    QTest::keyClicks(main_->eBetrag, QStringLiteral("7"));
  }
  // The next box is expected, shot as `name`, its text kept in `text`, and
  // answered with `button`.
  void Expect(const char* what, const char* name, const char* button, QString* text) {
    dialogs_.Expect<QMessageBox>(what, [=](QMessageBox* box) {
      Shoot(box, name);
      Press(box, QString::fromUtf8(button), text);
    });
  }

  // Every character as it was written: nothing read twice (UTF-8 read as
  // 1252 gives "Ã"), nothing unreadable.
  static void ReadsAsWritten(const QString& text) {
    EXPECT_FALSE(text.contains(QChar(0x00C3)) || text.contains(QChar(0xFFFD))) << text.toStdString();
  }

  // The desktop's message boxes, over the fixture's fakes.
  zetgui::ScopedInstall<zetgui::MessageSeam> install_qt_{std::make_shared<zetgui::QtMessageSeam>()};
  ModalAnswers dialogs_;
  std::string file_;
  TZettelonMain* main_ = nullptr;
};

TEST_F(ErrorBoxesTest, AnUncertainSaveIsSaidAloneAndTheRepairAskedForAfterIt) {
  MakeDocument(3);
  Start();
  TypeReceipt();
  // The device fails from the save's last write on: the flag that says done.
  bool failing = false;
  int64_t previous = 0;
  File().SetIoObserver([&](char operation, int64_t offset, int64_t count) {
    if (operation != 'w') return;
    failing = failing || (offset == 0 && count == kHeaderSize && previous > kHeaderSize);
    previous = count;
    if (failing) throw zet::OsError("write", file_, ENOSPC, kNoSpaceGerman);
  });
  QString uncertain;
  QString question;
  QPointer<QMessageBox> first;
  dialogs_.Expect<QMessageBox>("the uncertain save", [&](QMessageBox* box) {
    first = box;
    // A while for whatever else would come up meanwhile.
    QTest::qWait(500);
    Shoot(box, "uncertain_save");
    Press(box, QStringLiteral("OK"), &uncertain);
  });
  dialogs_.Expect<QMessageBox>("the repair's question", [&](QMessageBox* box) {
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the question came up over the box";
    Shoot(box, "repair_question_after_uncertain_save");
    Press(box, QStringLiteral("&Nein"), &question);
  });
  Click("btOk");
  ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
  ASSERT_TRUE(failing);
  EXPECT_TRUE(uncertain.startsWith(QString::fromUtf8("Ob der Zettelon gespeichert wurde, ist nicht sicher:\n"
                                                     "Der Datenträger hat das Ende des Speicherns abgelehnt")))
      << uncertain.toStdString();
  EXPECT_TRUE(uncertain.contains(QString::fromUtf8("\n\nEinzelheiten: A save to database file"))) << uncertain.toStdString();
  EXPECT_TRUE(uncertain.contains(QString::fromUtf8(kNoSpaceGerman))) << uncertain.toStdString();
  EXPECT_TRUE(uncertain.endsWith(QString::fromUtf8("Erfassen Sie ihn erst neu, wenn sie sagt, dass er fehlt.")));
  EXPECT_TRUE(question.endsWith(QStringLiteral("Soll es jetzt repariert werden?"))) << question.toStdString();
  for (const QString& text : {uncertain, question}) ReadsAsWritten(text);
  Click("btCancel");
  program_.reset();  // the device works again

  // The next start asks again; declined, the document takes no save.
  QString asked;
  QString refused;
  Expect("the question at the start", "repair_question_at_start", "&Nein", &asked);
  Start();
  ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
  EXPECT_TRUE(asked.contains(QString::fromUtf8("nicht richtig geschlossen"))) << asked.toStdString();
  // A receipt whose save was not in doubt, changed and saved: the damage
  // is said (the repair was declined), then why the receipt was not saved.
  QString notice;
  Expect("the notice of the damage", "damage_notice_needs_repair_first", "OK", &notice);
  Expect("the refused save", "save_needs_repair_first", "OK", &refused);
  program_->Data()->aZettelon()->Prior();
  QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("x"));
  Click("btOk");
  ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
  EXPECT_TRUE(notice.contains(QString::fromUtf8("\nEin früheres Speichern in diesem Dokument wurde nicht "
                                                "abgeschlossen. Bis es repariert ist, nimmt es keine Änderung an")))
      << notice.toStdString();
  EXPECT_TRUE(notice.endsWith(QString::fromUtf8("Die Reparatur wird wieder angeboten, wenn das Dokument erneut "
                                                "geöffnet wird.")));
  EXPECT_TRUE(refused.startsWith(QString::fromUtf8(
      "Der Zettelon konnte nicht gespeichert werden:\nEin früheres Speichern in diesem Dokument wurde nicht "
      "abgeschlossen")))
      << refused.toStdString();
  EXPECT_TRUE(refused.contains(QString::fromUtf8("dann wird die Reparatur angeboten")));
  for (const QString& text : {notice, refused}) {
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nEinzelheiten: Cannot save to database file"))) << text.toStdString();
    ReadsAsWritten(text);
  }
  Click("btCancel");
}

TEST_F(ErrorBoxesTest, TheRepairsQuestionAndReportSayTheEnginesLinesInGerman) {
  MakeDocument(300);
  // The receipts' last data page (the one the opening reads) zeroed.
  std::string bytes = zettest::ReadFile(file_);
  size_t last = 0;
  for (size_t page = 0; kFirstPage + (page + 1) * kPageSize <= bytes.size(); ++page) {
    const char* at = bytes.data() + kFirstPage + page * kPageSize;
    if (zor::ReadUInt16(reinterpret_cast<const uint8_t*>(at) + zor::page_header::kPageType) == zor::ptTableRecord &&
        std::string_view(at, kPageSize).find("Kunde ") != std::string_view::npos)
      last = page;
  }
  ASSERT_GT(last, 0u);
  std::memset(bytes.data() + kFirstPage + last * kPageSize, 0, kPageSize);
  zettest::WriteFile(file_, bytes);
  QString question;
  QString report;
  Expect("the repair's question", "repair_question_damage", "&Ja", &question);
  Expect("the repair's report", "repair_report", "OK", &report);
  Start();
  ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
  EXPECT_TRUE(question.contains(QString::fromUtf8("Dieses Dokument ist beschädigt: Ein Teil davon kann nicht gelesen "
                                                  "werden.\n\nEinzelheiten: ")))
      << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("Native error"))) << question.toStdString();
  EXPECT_TRUE(question.endsWith(QStringLiteral("Soll es jetzt repariert werden?"))) << question.toStdString();
  // Each of the engine's lines in brackets after the program's sentence.
  EXPECT_TRUE(report.contains(QStringLiteral("(Repairing table"))) << report.toStdString();
  for (const QString& line : report.split(QLatin1Char('\n'))) {
    const qsizetype english = line.indexOf(QStringLiteral("Repairing table"));
    if (english >= 0) {
      EXPECT_TRUE(english > 1 && line[english - 1] == QLatin1Char('(')) << line.toStdString();
    }
  }
  for (const QString& text : {question, report}) ReadsAsWritten(text);
}

TEST_F(ErrorBoxesTest, AReceiptAnotherConnectionHoldsIsRefusedInTheProgramsWords) {
  MakeDocument(3);
  // Another connection edits the last receipt, the one the program shows.
  TEngineReceiptDatabase other;
  other.SetDatabaseFileName(zet::Utf8ToWide(file_));
  other.Open();
  const std::unique_ptr<TDataSet> held = other.NewTable("Zettelon", "Zettelon");
  held->Open();
  held->Last();
  held->Edit();
  Start();
  QString refused;
  Expect("the refusal", "record_locked", "OK", &refused);
  QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("x"));
  ASSERT_TRUE(dialogs_.AnsweredAfterWaiting());
  EXPECT_TRUE(refused.startsWith(QString::fromUtf8("Dieser Eintrag wird gerade in einem anderen Programm bearbeitet.")))
      << refused.toStdString();
  EXPECT_TRUE(refused.endsWith(QStringLiteral("Record is locked"))) << refused.toStdString();
  held->Cancel();
}

}  // namespace
}  // namespace zetapp
