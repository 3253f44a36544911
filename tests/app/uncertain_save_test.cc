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
#include <functional>
#include <memory>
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
#include "tests/app/damaged_document.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/receipt_fill.h"
#include "tests/platform/os/child_process.h"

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

  zor::TZORDatabaseFile& File() { return zettest::DatabaseFileOf(*program_->Data()); }
  void Click(const char* name) { zettest::ClickButton(main_, name); }
  // The first write of the save that fails: the header's flag that would
  // say done (the save's last write), the save's first page, or its second
  // (the first one written new, the others old: the document is damaged
  // beyond the unfinished save).
  enum class From { kDoneFlag, kFirstPage, kSecondPage };
  // Starts the program on the filled document and saves a new receipt
  // ("Kunde neu", 7) while the device fails (with `error`) from the save's
  // write `from` on, for good; the save is tried again after the repair
  // the program offers is declined, and then cancelled, and the program
  // ends. Checks that each try was said as uncertain, never as not saved.
  // The receipt's number.
  int SaveWhoseEndFails(From from, int error) {
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    Start();
    EXPECT_TRUE(messages_->calls().empty()) << zet::WideToUtf8(messages_->last_text());
    Click("btNeu");
    const int nr = data_->aZettelon()->FieldByName("Nr")->AsInteger();
    EXPECT_EQ(nr, kReceipts + 1);
    QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("Kunde neu"));
    QTest::keyClicks(main_->eBetrag, QStringLiteral("7"));
    // The device fails from that write of the save on, for good.
    bool failing = false;
    int64_t previous = 0;  // the size of the write before
    int pages = 0;         // of the save, written or tried
    File().SetIoObserver([&](char operation, int64_t offset, int64_t count) {
      if (operation != 'w') return;
      pages += count > kHeaderSize ? 1 : 0;
      const bool point = from == From::kDoneFlag ? offset == 0 && count == kHeaderSize && previous > kHeaderSize
                         : from == From::kFirstPage ? pages == 1
                                                    : pages == 2;
      previous = count;
      failing = failing || point;
      if (failing) throw zet::OsError("write", file_, error);
    });
    // Saved, and tried again after the repair was declined (the device
    // still fails): never "not saved".
    for (int attempt = 0; attempt < 2; ++attempt) {
      messages_->Answer(zetgui::mrOk);
      messages_->Answer(zetgui::mrNo);
      const size_t before = messages_->calls().size();
      Click("btOk");
      const auto calls = messages_->calls();
      EXPECT_GT(calls.size(), before);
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
    EXPECT_TRUE(failing);
    Click("btCancel");
    program_.reset();  // the device works again from here on
    return nr;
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
      // The settings folder read-only: the note is gone with the program.
      // The document's damage beyond the unfinished save, which the next
      // opening meets first, does not keep the report from naming where
      // the document ends.
      {"the second page, on a failing device, and the settings lost", From::kSecondPage, EIO, false, true,
       u"(Kunde 30) hat die h\u00F6chste Nummer"},
  };
  const std::string filled = zettest::ReadFile(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zettest::WriteFile(file_, filled);
    const int nr = SaveWhoseEndFails(c.from, c.error);
    if (HasFailure()) return;
    if (c.memory_lost) zetfw::IniWrite({}, u"UnsicherGespeichert", u"");

    auto answers = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install_answers(answers);
    answers->Answer(zetgui::mrYes);
    Start();
    const auto calls = answers->calls();
    ASSERT_EQ(calls.size(), 2u) << zet::WideToUtf8(answers->last_text());
    EXPECT_NE(calls[0].dlg.text.find(u"Soll es jetzt repariert werden?"), std::u16string::npos);
    if (c.from == From::kSecondPage)
      EXPECT_NE(calls[0].dlg.text.find(u"ist beschädigt"), std::u16string::npos) << zet::WideToUtf8(calls[0].dlg.text);
    const std::u16string& report = calls[1].dlg.text;
    EXPECT_NE(report.find(u"Das Dokument wurde repariert."), std::u16string::npos) << zet::WideToUtf8(report);
    // Named by its number, or where the document now ends.
    const int named = c.kept || !c.memory_lost ? nr : kReceipts;
    EXPECT_NE(report.find(u"Der Zettelon Nr. " + zet::AnsiToWide(std::to_string(named)) + u" " + c.said),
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

// The save's last write fails; at the next start the repair runs and puts
// the repaired document in place, and the program is killed before it
// shows its report, or while the report is up. The start after that shows
// the report the repair left in the document, with what became of the
// receipt, and the one after it says nothing more: the receipt is named
// once.
TEST_F(UncertainSaveTest, TheReportOfARepairKilledBeforeItWasShownNamesTheReceiptOnce) {
  const std::string filled = zettest::ReadFile(file_);
  for (const bool while_shown : {false, true}) {
    SCOPED_TRACE(while_shown ? "killed while the report is shown" : "killed before the report is shown");
    zettest::WriteFile(file_, filled);
    const int nr = SaveWhoseEndFails(From::kDoneFlag, ENOSPC);
    if (HasFailure()) return;

    zettest::StoppingChild repairing([&](const std::function<void()>& stop_here) -> int {
      auto messages = std::make_shared<zettest::StoppingAtReport>(while_shown ? stop_here : [] {});
      zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
      program_ = std::make_unique<TZettelonProgram>();
      program_->Start([&] {
        return std::make_unique<zettest::ObservedDocument>([&](char operation, bool) {
          if (operation == '.' && !while_shown) stop_here();
        });
      });
      program_.reset();
      return 0;
    });
    ASSERT_TRUE(repairing.Stopped());
    EXPECT_EQ(repairing.Release(true), -1);

    auto answers = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install_answers(answers);
    Start();
    const auto calls = answers->calls();
    ASSERT_EQ(calls.size(), 1u) << zet::WideToUtf8(answers->last_text());
    const std::u16string& report = calls[0].dlg.text;
    EXPECT_NE(report.find(u"Das Dokument wurde repariert."), std::u16string::npos) << zet::WideToUtf8(report);
    EXPECT_NE(report.find(u"Der Zettelon Nr. " + zet::AnsiToWide(std::to_string(nr)) +
                          u" (Kunde neu), dessen Speichern nicht best\u00E4tigt werden konnte, ist im Dokument: er "
                          u"muss nicht neu erfasst werden."),
              std::u16string::npos)
        << zet::WideToUtf8(report);
    std::set<int> want;
    for (int n = 1; n <= nr; ++n) want.insert(n);
    EXPECT_EQ(Numbers(), want);
    program_.reset();
    Start();
    EXPECT_EQ(answers->calls().size(), 1u) << zet::WideToUtf8(answers->last_text());
    program_.reset();
  }
}

}  // namespace
}  // namespace zetapp
