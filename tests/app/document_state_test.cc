// What the main window shows of its document over engine document files:
// the VAT rate of the current receipt after the document was opened again
// or compacted; a file that is no document, refused and untouched; what a
// failed open leaves behind (none open, said in the caption; the commands
// that need one unavailable; the failed file untouched; the letterhead not
// typed where nothing keeps it).
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/letterhead_editor.h"
#include "app/main_window.h"
#include "engine/components/zor_database.h"
#include "framework/folders.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/os_error.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace zetapp {
namespace {

namespace fs = std::filesystem;
using zettest::W;

class DocumentStateTest : public zettest::EngineProgramFixture {
 protected:
  void SetUp() override {
    EngineProgramFixture::SetUp();
    Start();
    main_ = program_->Main();
    data_ = program_->Data();
    document_ = data_->ZorDatabase1().DatabaseFileName();
  }

  QAction* Action(const char* name) {
    auto* action = main_->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // The tool bar's "Öffnen", clicked with the mouse, answered in the
  // document dialog with `file`.
  void OpenFromTheToolBar(const std::u16string& file) {
    files_->AnswerOpen(file);
    auto* bar = main_->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->widgetForAction(Action("tbOpen")), Qt::LeftButton);
  }

  TZettelonMain* main_ = nullptr;
  Tdbm* data_ = nullptr;
  std::u16string document_;
};

// The receipts table opens before the VAT table: the rate of the current
// receipt is shown once both are open, not only after moving to another
// receipt and back.
TEST_F(DocumentStateTest, TheVatRateShowsAfterReopeningAndCompacting) {
  TDataSet* vat = data_->aMwst();
  for (const auto& [rate, text] : {std::pair{2.6, "reduziert"}, std::pair{8.1, "normal"}}) {
    vat->Append();
    vat->FieldByName("Satz")->SetAsFloat(rate);
    vat->FieldByName("Bezeichnung")->SetAsString(text);
    vat->Post();
  }
  TDataSet* receipts = data_->aZettelon();
  receipts->Append();
  receipts->FieldByName("Betrag")->SetAsFloat(100);
  receipts->FieldByName("MwSt")->SetAsFloat(2.6);
  receipts->Post();
  ASSERT_EQ(main_->eMwst->currentText(), QStringLiteral("2.6"));

  OpenFromTheToolBar(document_);
  EXPECT_EQ(main_->eMwst->currentText(), QStringLiteral("2.6")) << "after \"\u00D6ffnen...\"";
  Action("Datenbankkomprimieren1")->trigger();
  EXPECT_EQ(messages_->last_text(), u"Datenbank komprimiert");
  EXPECT_EQ(main_->eMwst->currentText(), QStringLiteral("2.6")) << "after \"Datenbank komprimieren\"";
}

// "Datenbank komprimieren" while another instance has the document open:
// compaction needs it to itself, so the user is told so in the program's
// words; the document stays open here and is not changed.
TEST_F(DocumentStateTest, CompactingWhileAnotherInstanceHasTheDocumentSaysSoAndChangesNothing) {
  TDataSet* receipts = data_->aZettelon();
  receipts->Append();
  receipts->FieldByName("Betrag")->SetAsFloat(100);
  receipts->Post();
  Tdbm other(std::make_unique<TEngineReceiptDatabase>());
  other.ZorDatabase1().SetDatabaseFileName(document_);
  other.DBOpen();
  const std::string bytes = zettest::ReadFile(zet::WideToUtf8(document_));
  const size_t before = messages_->calls().size();
  Action("Datenbankkomprimieren1")->trigger();
  ASSERT_EQ(messages_->calls().size(), before + 1);
  const std::u16string said = messages_->last_text();
  EXPECT_EQ(said, document_ + u"\nDas Dokument ist noch in einem anderen Programm ge\u00F6ffnet. Es kann erst "
                              u"komprimiert werden, wenn es dort geschlossen ist.");
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_TRUE(receipts->Active());
  EXPECT_EQ(receipts->RecordCount(), 1);
  EXPECT_EQ(zettest::ReadFile(zet::WideToUtf8(document_)), bytes);
  // Closed there, the compaction runs.
  other.ZorDatabase1().Close();
  Action("Datenbankkomprimieren1")->trigger();
  EXPECT_EQ(messages_->last_text(), u"Datenbank komprimiert");
}

// Another instance that opens the document just as the compaction takes it
// for itself, and has closed it again by the time the compaction gives up
// (an instance saving one receipt): the user is told why in the program's
// words, not in the engine's, and nothing changed.
TEST_F(DocumentStateTest, ACompactionRefusedByAnInstanceGoneSinceSaysSoInTheProgramsWords) {
  TDataSet* receipts = data_->aZettelon();
  receipts->Append();
  receipts->FieldByName("Betrag")->SetAsFloat(100);
  receipts->Post();
  const std::string path = zet::WideToUtf8(document_);
  const std::string bytes = zettest::ReadFile(path);
  std::optional<zet::File> other;
  dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1()).Component().MaintenanceIoObserver =
      [&](char operation, int64_t, int64_t) {
        if (operation == 'o')
          other.emplace(zet::File::Open(path, zet::FileAccess::kReadWrite, zet::FileShare::kShared));
        if (operation == 'x') other.reset();
      };
  const size_t before = messages_->calls().size();
  Action("Datenbankkomprimieren1")->trigger();
  ASSERT_EQ(messages_->calls().size(), before + 1);
  EXPECT_EQ(messages_->last_text(), document_ + u"\nDas Dokument ist noch in einem anderen Programm ge\u00F6ffnet. Es "
                                                u"kann erst komprimiert werden, wenn es dort geschlossen ist.");
  EXPECT_EQ(zettest::ReadFile(path), bytes);
  EXPECT_EQ(receipts->RecordCount(), 1);
}

// The disk fills up while the compaction writes its copy, from a page of
// one of the copy's saves on: that save can neither be finished nor undone,
// but the copy is removed and the document is as it was. The user reads
// that the disk is full and the document unchanged, and nothing about a
// file that needs a repair; no repair is offered, and the document stays
// open with its receipts.
TEST_F(DocumentStateTest, ACompactionThatFillsTheDiskSaysSoAndOffersNoRepair) {
  TDataSet* receipts = data_->aZettelon();
  for (int i = 0; i < 30; ++i) {
    receipts->Append();
    receipts->FieldByName("Betrag")->SetAsFloat(100 + i);
    receipts->Post();
  }
  const std::string path = zet::WideToUtf8(document_);
  auto& component = dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1()).Component();
  std::string operations;
  component.MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
  Action("Datenbankkomprimieren1")->trigger();
  ASSERT_EQ(messages_->last_text(), u"Datenbank komprimiert");
  // The second page of the copy's last save of several pages.
  const size_t save = zettest::LastSaveOfSeveralPages(operations);
  ASSERT_NE(save, std::string::npos) << operations;
  const int from = zettest::OrdinalOfOperation(operations, save + 3);
  const std::string bytes = zettest::ReadFile(path);
  int writes = 0;
  component.MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
    if (operation == 'w' && ++writes >= from) throw zet::OsError("write", path + ".tmp", ENOSPC);
  };
  const size_t before = messages_->calls().size();
  Action("Datenbankkomprimieren1")->trigger();
  component.MaintenanceIoObserver = nullptr;
  ASSERT_EQ(messages_->calls().size(), before + 1);
  const std::u16string said = messages_->last_text();
  EXPECT_TRUE(said.starts_with(document_ + u"\nDas Dokument konnte nicht komprimiert werden:\nAuf dem Datentr\u00E4ger "
                                            u"ist nicht genug Platz"))
      << zet::WideToUtf8(said);
  EXPECT_NE(said.find(u"Das Dokument ist unver\u00E4ndert."), std::u16string::npos) << zet::WideToUtf8(said);
  for (const std::u16string& wrong : {std::u16string(u"needs a repair"), std::u16string(u"repariert")})
    EXPECT_EQ(said.find(wrong), std::u16string::npos) << zet::WideToUtf8(said);
  EXPECT_EQ(zettest::ReadFile(path), bytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_TRUE(data_->ZorDatabase1().Connected());
  EXPECT_EQ(receipts->RecordCount(), 30);
}

// The compaction's copy is renamed over the document, but the folder
// cannot be synced afterwards (every fsync refused from the rename on):
// the document is compacted, and the user reads that, and what is not
// certain, never that it was not compacted. It stays open with its
// receipts.
TEST_F(DocumentStateTest, ACompactionWhoseFolderCannotBeSyncedSaysThatTheDocumentIsCompacted) {
  TDataSet* receipts = data_->aZettelon();
  receipts->Append();
  receipts->FieldByName("Betrag")->SetAsFloat(100);
  receipts->Post();
  const std::string path = zet::WideToUtf8(document_);
  const auto before = zet::IdentityOfFile(path);
  // The child opens the document for itself: a description this process
  // kept open would hold the document open beside the child.
  data_->ZorDatabase1().Close();
  const int code = zettest::RunInChild([&]() -> int {
    data_->DBOpen();
    bool filtered = false;
    dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1()).Component().MaintenanceIoObserver =
        [&](char operation, int64_t, int64_t) {
          if (operation == 'r') filtered = zettest::FailEveryFsync(EIO);
        };
    const size_t asked = messages_->calls().size();
    Action("Datenbankkomprimieren1")->trigger();
    if (!filtered) return 77;
    const std::u16string said = messages_->calls().size() == asked + 1 ? messages_->last_text() : u"";
    const bool right = said.starts_with(document_ + u"\nDas Dokument wurde komprimiert.") &&
                       said.find(u"Stromausfall") != std::u16string::npos &&
                       said.find(u"Input/output error") != std::u16string::npos &&
                       messages_->calls().back().dlg.type == zetgui::TMsgDlgType::mtWarning &&
                       data_->ZorDatabase1().Connected() && receipts->RecordCount() == 1;
    if (!right) std::fprintf(stderr, "said: %s\n", zet::WideToUtf8(said).c_str());
    return right ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
  EXPECT_EQ(code, 0);
  EXPECT_NE(zet::IdentityOfFile(path), before);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  data_->DBOpen();
  EXPECT_EQ(receipts->RecordCount(), 1);
}

// The compaction's copy cannot be flushed, from one of its flushes on for
// good: while the copy is being made (its first save), or at its last save.
// The compaction stops and removes its copy, and the user reads that the
// document is unchanged, never that anything needs a repair.
TEST_F(DocumentStateTest, ACompactionWhoseCopyCannotBeFlushedSaysTheDocumentIsUnchanged) {
  TDataSet* receipts = data_->aZettelon();
  for (int i = 0; i < 5; ++i) {
    receipts->Append();
    receipts->FieldByName("Betrag")->SetAsFloat(100 + i);
    receipts->Post();
  }
  const std::string path = zet::WideToUtf8(document_);
  auto& component = dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1()).Component();
  size_t flushes = 0;
  component.MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { flushes += operation == 'f' ? 1 : 0; };
  Action("Datenbankkomprimieren1")->trigger();
  ASSERT_EQ(messages_->last_text(), u"Datenbank komprimiert");
  ASSERT_GE(flushes, 4u);
  const struct {
    const char* what;
    size_t failing;
  } cases[] = {{"its first flush, as the copy is made", 1},
               {"the copy's first save, once its pages are written", 2},
               {"its last flush", flushes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = zettest::ReadFile(path);
    size_t seen = 0;
    component.MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == 'f' && ++seen >= c.failing) throw zet::OsError("flush", path + ".tmp", EIO);
    };
    const size_t before = messages_->calls().size();
    Action("Datenbankkomprimieren1")->trigger();
    component.MaintenanceIoObserver = nullptr;
    ASSERT_EQ(messages_->calls().size(), before + 1);
    const std::u16string said = messages_->last_text();
    EXPECT_TRUE(said.starts_with(document_ + u"\nDas Dokument konnte nicht komprimiert werden:\nDas Dokument ist "
                                             u"unver\u00E4ndert.\n"))
        << zet::WideToUtf8(said);
    EXPECT_NE(said.find(u"Input/output error"), std::u16string::npos) << zet::WideToUtf8(said);
    for (const std::u16string& wrong : {std::u16string(u"repair"), std::u16string(u"repariert")})
      EXPECT_EQ(said.find(wrong), std::u16string::npos) << zet::WideToUtf8(said);
    EXPECT_EQ(zettest::ReadFile(path), bytes);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(receipts->RecordCount(), 5);
  }
}

// The repair's copy is renamed over the document, but the folder cannot be
// synced afterwards: the document is repaired, and the report says in the
// program's words, apart from what the repair could not take over (here
// nothing), that the document may be as it was before the repair after a
// power cut.
TEST_F(DocumentStateTest, ARepairWhoseFolderCannotBeSyncedSaysSoApartFromWhatItLost) {
  TDataSet* receipts = data_->aZettelon();
  receipts->Append();
  receipts->FieldByName("Betrag")->SetAsFloat(100);
  receipts->Post();
  const std::string path = zet::WideToUtf8(document_);
  data_->ZorDatabase1().Close();
  // The last save did not finish, says the commit flag.
  std::string bytes = zettest::ReadFile(path);
  bytes[42] = 1;
  zettest::WriteFile(path, bytes);
  const int code = zettest::RunInChild([&]() -> int {
    bool filtered = false;
    dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1()).Component().MaintenanceIoObserver =
        [&](char operation, int64_t, int64_t) {
          if (operation == 'r') filtered = zettest::FailEveryFsync(EIO);
        };
    messages_->Answer(zetgui::mrYes);
    data_->DBOpen();
    if (!filtered) return 77;
    const std::u16string said = messages_->last_text();
    const bool right =
        said.starts_with(document_ + u"\nDas Dokument wurde repariert.\n") &&
        said.find(u"Der Ordner, in dem das Dokument liegt, konnte nach der Reparatur nicht auf den Datentr\u00E4ger "
                  u"geschrieben werden") != std::u16string::npos &&
        said.find(u"nicht alles konnte") == std::u16string::npos &&
        messages_->calls().back().dlg.type == zetgui::TMsgDlgType::mtWarning && receipts->RecordCount() == 1;
    if (!right) std::fprintf(stderr, "said: %s\n", zet::WideToUtf8(said).c_str());
    return right ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
  EXPECT_EQ(code, 0);
  // Nothing was lost, so nothing is kept beside the document.
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("zettelon."), entry.path() == path ? 0u : std::string::npos)
        << entry.path();
}

// A file of another kind chosen in the document dialog is named as such,
// in German, and never handed to the engine: it is not touched, and the
// document stays open. So is a file that begins like a document but holds
// less than its whole signature, or a signature that goes on differently.
TEST_F(DocumentStateTest, AFileThatIsNoDocumentIsRefusedAndNotTouched) {
  const QString caption = main_->windowTitle();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"rechnung.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n"},
      {"leer.vt2", ""},
      {"abgeschnitten.vt2", "ZER0UZODUDEDEZ"},
      {"fremd.vt2", "ZER0UZODUDEDXXXX" + std::string(4096, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    const auto stamp = fs::last_write_time(file) - std::chrono::hours(24);
    fs::last_write_time(file, stamp);
    const size_t before = messages_->calls().size();

    OpenFromTheToolBar(W(file));
    ASSERT_EQ(messages_->calls().size(), before + 1);
    EXPECT_EQ(messages_->last_text(), u"Die Datei \u201E" + W(file) + u"\u201C ist kein Zettelon-Dokument.");
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
    EXPECT_EQ(zettest::ReadFile(file), c.bytes);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(main_->windowTitle(), caption);
    EXPECT_TRUE(data_->aZettelon()->Active());
    EXPECT_TRUE(Action("Datenbankkomprimieren1")->isEnabled());
  }
}

// A document that fails to open (damaged, the repair declined) leaves none
// open: the caption says so, what needs a document is unavailable, and
// asked for anyway it refuses in the program's words and touches nothing.
TEST_F(DocumentStateTest, AFailedOpenLeavesNoneOpenAndNothingWorksOnTheFailedFile) {
  const fs::path damaged = dir_ / "kaputt.vt2";
  std::string bytes = "ZER0UZODUDEDEZEV";
  bytes.append(4096, '\x5A');
  std::ofstream(damaged, std::ios::binary) << bytes;

  OpenFromTheToolBar(W(damaged));
  ASSERT_FALSE(messages_->calls().empty());
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(main_->windowTitle(), QStringLiteral("Brisa Zettelon   [kein Dokument ge\u00F6ffnet]"));
  EXPECT_FALSE(data_->ZorDatabase1().Connected());
  for (const char* name : {"Datenbankkomprimieren1", "Listeanzeigen1", "MwStTabelle1"}) {
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  }
  for (const char* name : {"btNeu", "btDupli", "btCancel", "btOk", "btVorschau", "btPrint", "btPDF", "Button1"}) {
    auto* button = main_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->isEnabled()) << name;
  }
  for (const char* name : {"SpeedButton10", "SpeedButton12", "btMwSt"}) {
    EXPECT_FALSE(main_->findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled()) << name;
  }
  const std::string after_open = zettest::ReadFile(damaged);
  const auto stamp = fs::last_write_time(damaged) - std::chrono::hours(24);
  fs::last_write_time(damaged, stamp);
  const size_t before = messages_->calls().size();
  main_->Datenbankkomprimieren1Click();
  main_->Button1Click();  // the letterhead editor would keep nothing
  ASSERT_EQ(messages_->calls().size(), before + 2);
  EXPECT_EQ(messages_->calls()[before].dlg.text, kNoDocument);
  EXPECT_EQ(messages_->calls()[before + 1].dlg.text, kNoDocument);
  EXPECT_EQ(zettest::ReadFile(damaged), after_open);
  EXPECT_EQ(fs::last_write_time(damaged), stamp);

  // The document opens again, and everything is back.
  OpenFromTheToolBar(document_);
  EXPECT_TRUE(main_->windowTitle().endsWith(QStringLiteral("zettelon.vt2]"))) << main_->windowTitle().toStdString();
  EXPECT_TRUE(Action("Datenbankkomprimieren1")->isEnabled());
  for (const char* name : {"btNeu", "btCancel", "btPrint", "Button1"}) {
    EXPECT_TRUE(main_->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
  }
}

// "Datei → Neu..." with a name the file system refuses (too long, in a
// folder that is not there) says so in German, the name on a line of its
// own, before the open document is left: it stays open and nothing is
// made.
TEST_F(DocumentStateTest, ANewDocumentTheFileSystemRefusesLeavesTheOpenOneOpen) {
  const QString caption = main_->windowTitle();
  const struct {
    fs::path file;
    const char16_t* reason;
  } cases[] = {
      {dir_ / (std::string(300, 'n') + ".vt2"), u"File name too long"},
      {dir_ / "fehlt" / "neu.vt2", u"No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.reason));
    files_->AnswerSave(W(c.file), 1);
    messages_->Answer(zetgui::mrYes);  // create it
    Action("Neu1")->trigger();
    EXPECT_EQ(messages_->last_text(), u"Das Dokument kann nicht erstellt werden:\n" + W(c.file) + u"\n" +
                                          c.reason + u".\nDas ge\u00F6ffnete Dokument bleibt ge\u00F6ffnet.");
    EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
    EXPECT_EQ(main_->windowTitle(), caption);
    EXPECT_EQ(data_->ZorDatabase1().DatabaseFileName(), document_);
    EXPECT_TRUE(data_->aZettelon()->Active());
    std::error_code ec;
    EXPECT_FALSE(fs::exists(c.file, ec));
  }
}

// A new document the engine fails to make after all: the failure is shown
// and the document that was open is opened again.
class RefusingCreationDatabase : public TEngineReceiptDatabase {
 public:
  void CreateDatabase() override {
    if (DatabaseFileName().find(u"verweigert") != std::u16string::npos) {
      throw std::runtime_error("Das Dokument kann hier nicht angelegt werden.");
    }
    TEngineReceiptDatabase::CreateDatabase();
  }
};

class RefusedCreationTest : public DocumentStateTest {
 protected:
  void Start() override {
    program_ = std::make_unique<TZettelonProgram>();
    program_->Start([] { return std::make_unique<RefusingCreationDatabase>(); });
  }
};

TEST_F(RefusedCreationTest, ANewDocumentTheEngineRefusesOpensTheOpenOneAgain) {
  const QString caption = main_->windowTitle();
  const fs::path file = dir_ / "verweigert.vt2";
  files_->AnswerSave(W(file), 1);
  messages_->Answer(zetgui::mrYes);
  Action("Neu1")->trigger();
  // The engine's own words come as the detail after the program's German lead.
  const std::u16string shown = messages_->last_text();
  EXPECT_EQ(shown.rfind(u"Das Dokument konnte nicht ge\u00F6ffnet werden.\n", 0), 0u);
  EXPECT_NE(shown.find(u"Einzelheiten: Das Dokument kann hier nicht angelegt werden."), std::u16string::npos);
  EXPECT_EQ(main_->windowTitle(), caption);
  EXPECT_EQ(data_->ZorDatabase1().DatabaseFileName(), document_);
  EXPECT_TRUE(data_->aZettelon()->Active());
  EXPECT_FALSE(fs::exists(file));
}

// The letterhead editor on a company table that is not open (no document):
// nothing can be typed, so nothing typed is lost without a word.
TEST_F(DocumentStateTest, TheLetterheadEditorTakesNoTextWithoutADocument) {
  data_->ZorDatabase1().Close();
  ASSERT_FALSE(data_->aFirma()->Active());
  QString typed;
  bool read_only = false;
  zettest::WhenModal([&](QWidget* dialog) {
    auto* editor = dynamic_cast<TDBRtfForm*>(dialog);
    ASSERT_NE(editor, nullptr);
    auto* text = editor->findChild<QTextEdit*>(QStringLiteral("Editor"));
    ASSERT_NE(text, nullptr);
    read_only = text->isReadOnly();
    zettest::TypeText(text, QStringLiteral("Briefkopf"));
    typed = text->toPlainText();
    editor->close();
  });
  ASSERT_NE(main_->EditLetterhead, nullptr);
  main_->EditLetterhead(data_->aFirma());
  EXPECT_TRUE(read_only);
  EXPECT_EQ(typed, QString());
}

}  // namespace
}  // namespace zetapp
