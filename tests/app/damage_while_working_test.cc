// Damage the program meets only after the document opened: a receipt page
// in the middle of the receipts table zeroed, so the document opens without
// a question and the damage shows where a road first reads that page. On
// every road (the grid, the navigator, the journal, compaction) the program
// says that the document is damaged and offers the repair, instead of an
// engine message and a half-read table; Yes repairs, keeps every readable
// receipt and the kept unrepaired file, and numbering goes on above the
// highest number. No leaves the document as it is, and the same damage met
// again is shown as it is, not asked about a second time. An index page of
// the receipts copied over another of theirs is damage the grid meets too.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/main_window.h"
#include "app/program.h"
#include "engine/storage/file/zor_database_format.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "platform/dataset/field.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/codepage.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/receipt_fill.h"

namespace zetapp {
namespace {

constexpr size_t kFirstPage = 380;  // the file's headers come first
constexpr size_t kPageSize = 4096;  // the program's documents
constexpr int kReceipts = 300;

class DamageWhileWorkingTest : public zettest::EngineProgramFixture {
 protected:
  void SetUp() override {
    EngineProgramFixture::SetUp();
    // The program makes its document; the receipts go in at once through
    // the engine (the program's numbering is not what is tested here).
    EngineProgramFixture::Start();
    file_ = std::filesystem::path(zet::WideToUtf8(program_->Data()->ZorDatabase1().DatabaseFileName()));
    program_.reset();
    zettest::FillReceiptsThroughEngine(file_.string(), kReceipts);
    std::string bytes = zettest::ReadFile(file_);
    // The receipts' data pages: the table with the most of them.
    std::vector<size_t> pages;
    for (size_t page = 0; kFirstPage + (page + 1) * kPageSize <= bytes.size(); ++page) {
      const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data()) + kFirstPage + page * kPageSize;
      const std::string text(reinterpret_cast<const char*>(at), kPageSize);
      if (zor::ReadUInt16(at + zor::page_header::kPageType) == zor::ptTableRecord && text.find("Kunde ") != std::string::npos)
        pages.push_back(page);
    }
    ASSERT_GE(pages.size(), 10u);
    char* middle = bytes.data() + kFirstPage + pages[pages.size() / 2] * kPageSize;
    const std::string text(middle, kPageSize);
    for (size_t at = text.find("Kunde "); at != std::string::npos; at = text.find("Kunde ", at + 1))
      lost_.insert(std::atoi(text.c_str() + at + 6));
    ASSERT_FALSE(lost_.empty());
    sound_ = bytes;
    std::memset(middle, 0, kPageSize);
    damaged_ = bytes;
  }

  void Start() override {
    zettest::WriteFile(file_, damaged_);
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path()))
      if (entry.path() != file_ && entry.path().filename().string().starts_with("zettelon"))
        std::filesystem::remove(entry.path());
    EngineProgramFixture::Start();
    main_ = program_->Main();
    data_ = program_->Data();
  }

  // The receipts' numbers as the data module reads them now.
  std::set<int> Numbers() const {
    std::set<int> out;
    TDataSet* z = data_->aZettelon();
    for (z->First(); !z->Eof(); z->Next()) out.insert(z->FieldByName("Nr")->AsInteger());
    return out;
  }

  std::filesystem::path file_;
  std::string sound_;
  std::string damaged_;
  std::set<int> lost_;
  TZettelonMain* main_ = nullptr;
  Tdbm* data_ = nullptr;
};

TEST_F(DamageWhileWorkingTest, EveryRoadToADamagedPageOffersTheRepair) {
  const struct {
    const char* what;
    std::function<void(TZettelonMain*)> road;
  } roads[] = {
      {"the grid, page by page from the first receipt",
       [](TZettelonMain* main) {
         zetgui::TDBGrid* grid = main->DBFrame1->DBGrid;
         grid->View()->setFocus();
         QTest::keyClick(grid->View(), Qt::Key_Home, Qt::ControlModifier);
         for (int i = 0; i < kReceipts && !main->DBFrame1->DBNavi->DataSet()->Eof(); ++i)
           QTest::keyClick(grid->View(), Qt::Key_PageDown);
       }},
      {"the navigator, record by record from the first",
       [](TZettelonMain* main) {
         zetfw::TDBNavi* navi = main->DBFrame1->DBNavi;
         navi->Item(u"btFirst")->trigger();
         for (int i = 0; i < kReceipts && !navi->DataSet()->Eof(); ++i) navi->Item(u"btNext")->trigger();
       }},
      {"the journal",
       [](TZettelonMain* main) { main->findChild<QAction*>(QStringLiteral("Listeanzeigen1"))->trigger(); }},
      {"compaction",
       [](TZettelonMain* main) { main->findChild<QAction*>(QStringLiteral("Datenbankkomprimieren1"))->trigger(); }},
  };
  std::set<int> readable;
  for (int n = 1; n <= kReceipts; ++n)
    if (lost_.count(n) == 0) readable.insert(n);
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    auto messages = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
    Start();
    ASSERT_TRUE(messages->calls().empty()) << zet::WideToUtf8(messages->last_text());
    messages->Answer(zetgui::mrYes);
    road.road(main_);
    QApplication::processEvents();
    const auto calls = messages->calls();
    ASSERT_EQ(calls.size(), 2u) << zet::WideToUtf8(messages->last_text());
    const std::u16string& question = calls[0].dlg.text;
    EXPECT_NE(question.find(u"Dieses Dokument ist beschädigt"), std::u16string::npos) << zet::WideToUtf8(question);
    EXPECT_NE(question.find(u"Soll es jetzt repariert werden?"), std::u16string::npos) << zet::WideToUtf8(question);
    const std::filesystem::path kept = file_.parent_path() / "zettelon.vor-reparatur.vt2";
    EXPECT_NE(calls[1].dlg.text.find(zettest::W(kept)), std::u16string::npos) << zet::WideToUtf8(calls[1].dlg.text);
    EXPECT_EQ(zettest::ReadFile(kept), damaged_);
    EXPECT_EQ(Numbers(), readable);
    data_->aZettelon()->Append();
    EXPECT_EQ(data_->aZettelon()->FieldByName("Nr")->AsInteger(), kReceipts + 1);
    data_->aZettelon()->Cancel();
    program_.reset();
  }
}

// No keeps the document as it is; the damage met again on another road is
// shown as it is, without a second question until the document is opened
// again.
TEST_F(DamageWhileWorkingTest, NoKeepsTheDocumentAndTheSameDamageIsNotAskedAgain) {
  Start();
  messages_->Answer(zetgui::mrNo);
  main_->findChild<QAction*>(QStringLiteral("Listeanzeigen1"))->trigger();
  QApplication::processEvents();
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_NE(messages_->calls()[0].dlg.text.find(u"Soll es jetzt repariert werden?"), std::u16string::npos);
  EXPECT_EQ(zettest::ReadFile(file_), damaged_);
  zetgui::TDBGrid* grid = main_->DBFrame1->DBGrid;
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < kReceipts && !data_->aZettelon()->Eof() && messages_->calls().size() == 1; ++i)
    QTest::keyClick(grid->View(), Qt::Key_PageDown);
  QApplication::processEvents();
  const auto calls = messages_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].dlg.text.find(u"Soll es jetzt repariert werden?"), std::u16string::npos);
  EXPECT_EQ(calls[1].dlg.type, zetgui::TMsgDlgType::mtError);
  // Said in the program's words: the file, the damage, when the repair
  // comes again.
  for (const std::u16string& part : {zettest::W(file_), std::u16string(u"Dieses Dokument ist beschädigt"),
                                     std::u16string(u"Native error"), std::u16string(u"erneut geöffnet")})
    EXPECT_NE(calls[1].dlg.text.find(part), std::u16string::npos) << zet::WideToUtf8(calls[1].dlg.text);
  EXPECT_EQ(zettest::ReadFile(file_), damaged_);
}


// A save that meets damage (here the free-space map, which only a save
// that needs a new page reads) is offered the repair like every other road:
// the question comes first, naming what is lost with it, and is not
// preceded by a notice that the document "was not repaired".
TEST_F(DamageWhileWorkingTest, ASaveThatMeetsDamageIsOfferedTheRepairBeforeAnythingIsSaidNotRepaired) {
  damaged_ = sound_;
  ASSERT_EQ(zor::ReadUInt16(reinterpret_cast<const uint8_t*>(damaged_.data()) + kFirstPage +
                            zor::page_header::kPageType),
            zor::ptPFS);
  std::memset(damaged_.data() + kFirstPage, 0, kPageSize);
  Start();
  // The failed save is said first (its box takes the first answer), then
  // the question.
  messages_->Answer(zetgui::mrOk);
  messages_->Answer(zetgui::mrYes);
  const auto click = [&](const char* name) {
    auto* button = main_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
    QApplication::processEvents();
  };
  std::set<int> saved = Numbers();
  for (int i = 0; i < 400 && messages_->calls().empty(); ++i) {
    click("btNeu");
    const int nr = data_->aZettelon()->FieldByName("Nr")->AsInteger();
    QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("Ein Kunde mit einem langen Namen, der Seiten fuellt"));
    QTest::keyClicks(main_->eBetrag, QStringLiteral("7"));
    click("btOk");
    if (messages_->calls().empty()) saved.insert(nr);
  }
  const auto calls = messages_->calls();
  size_t question = calls.size();
  for (size_t i = 0; i < calls.size() && question == calls.size(); ++i)
    if (calls[i].dlg.text.find(u"Soll es jetzt repariert werden?") != std::u16string::npos) question = i;
  ASSERT_LT(question, calls.size()) << zet::WideToUtf8(messages_->last_text());
  for (size_t i = 0; i < question; ++i)
    EXPECT_EQ(calls[i].dlg.text.find(u"nicht repariert"), std::u16string::npos) << zet::WideToUtf8(calls[i].dlg.text);
  EXPECT_NE(calls[question].dlg.text.find(u"verloren"), std::u16string::npos) << zet::WideToUtf8(calls[question].dlg.text);
  // Repaired: every receipt saved before is there, and saving goes on
  // above the highest number.
  EXPECT_EQ(Numbers(), saved);
  click("btNeu");
  EXPECT_GT(data_->aZettelon()->FieldByName("Nr")->AsInteger(), *saved.rbegin());
  QTest::keyClicks(main_->eName->lineEdit(), QStringLiteral("Nach der Reparatur"));
  QTest::keyClicks(main_->eBetrag, QStringLiteral("8"));
  const size_t before = messages_->calls().size();
  click("btOk");
  EXPECT_EQ(messages_->calls().size(), before) << zet::WideToUtf8(messages_->last_text());
  EXPECT_EQ(Numbers().size(), saved.size() + 1);
}

// An index page of the receipts copied over another one of theirs (every
// ordered pair): the grid, page by page from the first receipt, shows every
// receipt, or meets the damage and offers the repair, which rebuilds the
// index from the data pages and keeps every receipt. It never shows fewer
// without a word (the index's last leaf copied over its first showed 148
// of 400).
class CopiedIndexPageTest : public zettest::EngineProgramFixture {};

TEST_F(CopiedIndexPageTest, TheGridShowsEveryReceiptOrTheRepairIsOfferedAndRebuildsTheIndex) {
  constexpr int kCount = 400;
  EngineProgramFixture::Start();
  const std::filesystem::path file(zet::WideToUtf8(program_->Data()->ZorDatabase1().DatabaseFileName()));
  program_.reset();
  zettest::FillReceiptsThroughEngine(file.string(), kCount);
  const std::string sound = zettest::ReadFile(file);
  auto page = [](std::string& bytes, size_t n) { return bytes.data() + kFirstPage + n * kPageSize; };
  // The receipts' index pages: the largest group of index pages of one key
  // size, other than the record-page indexes' (key size 4).
  std::map<uint16_t, std::vector<size_t>> by_key_size;
  std::string probe = sound;
  for (size_t n = 0; kFirstPage + (n + 1) * kPageSize <= probe.size(); ++n) {
    const auto* at = reinterpret_cast<const uint8_t*>(page(probe, n));
    const uint16_t key_size = zor::ReadUInt16(at + zor::kDiskPageHeaderSize + 12);
    if (zor::ReadUInt16(at + zor::page_header::kPageType) == zor::ptTableIndex && key_size != 4)
      by_key_size[key_size].push_back(n);
  }
  ASSERT_FALSE(by_key_size.empty());
  const std::vector<size_t> index_pages =
      std::max_element(by_key_size.begin(), by_key_size.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
      })->second;
  ASSERT_GE(index_pages.size(), 3u);
  std::set<int> all;
  for (int n = 1; n <= kCount; ++n) all.insert(n);
  for (const size_t from : index_pages) {
    for (const size_t to : index_pages) {
      if (from == to) continue;
      SCOPED_TRACE("page " + std::to_string(from) + " over page " + std::to_string(to));
      std::string damaged = sound;
      std::memcpy(page(damaged, to), page(damaged, from), kPageSize);
      zettest::WriteFile(file, damaged);
      for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path() != file && entry.path().filename().string().starts_with("zettelon"))
          std::filesystem::remove(entry.path());
      auto messages = std::make_shared<zetgui::FakeMessageSeam>();
      zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
      messages->Answer(zetgui::mrYes);
      EngineProgramFixture::Start();
      TZettelonMain* main = program_->Main();
      zetgui::TDBGrid* grid = main->DBFrame1->DBGrid;
      grid->View()->setFocus();
      QTest::keyClick(grid->View(), Qt::Key_Home, Qt::ControlModifier);
      for (int i = 0; i < kCount && !main->DBFrame1->DBNavi->DataSet()->Eof(); ++i)
        QTest::keyClick(grid->View(), Qt::Key_PageDown);
      QApplication::processEvents();
      const auto calls = messages->calls();
      if (!calls.empty()) {
        ASSERT_EQ(calls.size(), 2u) << zet::WideToUtf8(messages->last_text());
        EXPECT_NE(calls[0].dlg.text.find(u"Dieses Dokument ist beschädigt"), std::u16string::npos)
            << zet::WideToUtf8(calls[0].dlg.text);
        EXPECT_NE(calls[1].dlg.text.find(u"Das Dokument wurde repariert"), std::u16string::npos)
            << zet::WideToUtf8(calls[1].dlg.text);
      }
      std::set<int> shown;
      TDataSet* z = program_->Data()->aZettelon();
      for (z->First(); !z->Eof(); z->Next()) shown.insert(z->FieldByName("Nr")->AsInteger());
      EXPECT_EQ(shown, all);
      program_.reset();
    }
  }
}

}  // namespace
}  // namespace zetapp
