// A save whose end the device refuses: every write from one point of the
// receipt's save on fails (a full disk, or a failing device), so the save
// can neither be finished nor undone, and the engine cannot tell whether
// the receipt is in the document. The program says so under a lead of its own, not that the
// receipt was not saved, also when the user tries again. The user cancels
// and ends the program; the device works again; the next start repairs the
// document, and the repair's report names the receipt: kept (it need not be
// typed again) or missing (it must be). Where the program's memory of it is
// gone (its settings could not be written), the report names the receipt
// the document ends with.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/main_window.h"
#include "app/program.h"
#include "engine/components/zor_local_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/receipt_fill.h"

namespace zetapp {
namespace {

constexpr int kReceipts = 30;
constexpr int64_t kHeaderSize = 76;  // the file header, which holds the commit flag

class UncertainSaveTest : public zettest::EngineProgramFixture {
 protected:
  void SetUp() override {
    EngineProgramFixture::SetUp();
    Start();
    file_ = zet::WideToUtf8(data_->ZorDatabase1().DatabaseFileName());
    program_.reset();
    zettest::FillReceiptsThroughEngine(file_, kReceipts);
  }
  void Start() override {
    EngineProgramFixture::Start();
    main_ = program_->Main();
    data_ = program_->Data();
  }

  zor::TZORDatabaseFile& File() {
    auto& document = dynamic_cast<TEngineReceiptDatabase&>(data_->ZorDatabase1());
    auto* session = dynamic_cast<zor::TZORLocalSession*>(document.Component().Handle());
    return session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
  }
  void Click(const char* name) {
    auto* button = main_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
    QApplication::processEvents();
  }
  std::set<int> Numbers() const {
    std::set<int> out;
    TDataSet* z = data_->aZettelon();
    for (z->First(); !z->Eof(); z->Next()) out.insert(z->FieldByName("Nr")->AsInteger());
    return out;
  }

  std::string file_;
  TZettelonMain* main_ = nullptr;
  Tdbm* data_ = nullptr;
};

TEST_F(UncertainSaveTest, TheRepairAfterASaveWhoseEndFailedNamesTheReceipt) {
  enum class From { kDoneFlag, kFirstPage };
  constexpr const char16_t* kKept =
      u"(Kunde neu), dessen Speichern nicht best\u00E4tigt werden konnte, ist im Dokument: er muss nicht neu "
      u"erfasst werden.";
  const struct {
    const char* what;
    From from;             // the first write that fails
    int error;             // how it fails: a full disk, a failing device
    bool kept;             // the receipt is in the repaired document
    bool memory_lost;      // the program's memory of the save is gone by the next start
    const char16_t* said;  // in the repair's report
  } cases[] = {
      {"the flag that would say done", From::kDoneFlag, ENOSPC, true, false, kKept},
      {"the flag, on a failing device", From::kDoneFlag, EIO, true, false, kKept},
      {"the save's first page", From::kFirstPage, ENOSPC, false, false,
       u"(Kunde neu), dessen Speichern nicht best\u00E4tigt werden konnte, ist nicht im Dokument: er muss neu "
       u"erfasst werden."},
      {"the flag, and the settings lost", From::kDoneFlag, ENOSPC, true, true,
       u"(Kunde neu) hat die h\u00F6chste Nummer"},
  };
  const std::string filled = zettest::ReadFile(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zettest::WriteFile(file_, filled);
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    Start();
    ASSERT_TRUE(messages_->calls().empty()) << zet::WideToUtf8(messages_->last_text());
    Click("btNeu");
    const int nr = data_->aZettelon()->FieldByName("Nr")->AsInteger();
    ASSERT_EQ(nr, kReceipts + 1);
    QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("Kunde neu"));
    QTest::keyClicks(main_->eBetrag, QStringLiteral("7"));
    // The device fails from that write of the save on, for good.
    bool failing = false;
    int64_t previous = 0;  // the size of the write before
    File().SetIoObserver([&](char operation, int64_t offset, int64_t count) {
      if (operation != 'w') return;
      const bool point = c.from == From::kDoneFlag ? offset == 0 && count == kHeaderSize && previous > kHeaderSize
                                                   : count > kHeaderSize;
      previous = count;
      failing = failing || point;
      if (failing) throw zet::OsError("write", file_, c.error);
    });
    // Saved, and tried again after the repair was declined (the device
    // still fails): never "not saved".
    for (int attempt = 0; attempt < 2; ++attempt) {
      messages_->Answer(zetgui::mrOk);
      messages_->Answer(zetgui::mrNo);
      const size_t before = messages_->calls().size();
      Click("btOk");
      const auto calls = messages_->calls();
      ASSERT_GT(calls.size(), before);
      bool uncertain_said = false;
      for (size_t i = before; i < calls.size(); ++i) {
        const std::u16string& text = calls[i].dlg.text;
        EXPECT_EQ(text.find(u"konnte nicht gespeichert werden"), std::u16string::npos) << zet::WideToUtf8(text);
        EXPECT_EQ(text.find(u"geht bei der Reparatur verloren"), std::u16string::npos) << zet::WideToUtf8(text);
        uncertain_said = uncertain_said ||
                         (text.starts_with(u"Ob der Zettelon gespeichert wurde, ist nicht sicher:\n") &&
                          text.find(u"die Reparatur sagt dann, ob er erhalten ist") != std::u16string::npos);
      }
      EXPECT_TRUE(uncertain_said) << zet::WideToUtf8(calls.back().dlg.text);
    }
    ASSERT_TRUE(failing);
    Click("btCancel");
    program_.reset();  // the device works again from here on
    if (c.memory_lost) zetfw::IniWrite({}, u"UnsicherGespeichert", u"");

    auto answers = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install_answers(answers);
    answers->Answer(zetgui::mrYes);
    Start();
    const auto calls = answers->calls();
    ASSERT_EQ(calls.size(), 2u) << zet::WideToUtf8(answers->last_text());
    EXPECT_NE(calls[0].dlg.text.find(u"Soll es jetzt repariert werden?"), std::u16string::npos);
    const std::u16string& report = calls[1].dlg.text;
    EXPECT_NE(report.find(u"Das Dokument wurde repariert."), std::u16string::npos) << zet::WideToUtf8(report);
    EXPECT_NE(report.find(u"Der Zettelon Nr. " + zet::AnsiToWide(std::to_string(nr)) + u" " + c.said),
              std::u16string::npos)
        << zet::WideToUtf8(report);
    std::set<int> want;
    for (int n = 1; n <= kReceipts; ++n) want.insert(n);
    if (c.kept) want.insert(nr);
    EXPECT_EQ(Numbers(), want);
    // Said once: the next start has nothing more to say.
    program_.reset();
    Start();
    EXPECT_EQ(answers->calls().size(), 2u) << zet::WideToUtf8(answers->last_text());
    program_.reset();
  }
}

}  // namespace
}  // namespace zetapp
