// The data module over damaged, interrupted and write-protected document
// files: a document whose last save did not finish or whose pages are
// damaged is offered the repair in the program's words, the repair waits
// until no other instance has the document open, what it could not save is
// said (and the unrepaired file kept), a table or counter row it lost is made
// anew so the document opens and no number is drawn twice, and a
// write-protected document says so at opening and refuses every change.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_database.h"
#include "engine/storage/file/zor_database_format.h"
#include "framework/settings.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/os/file.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

using zetgui::FakeMessageSeam;

constexpr size_t kFirstPage = 380;  // the file's headers come first
constexpr size_t kPageSize = 4096;  // the program's documents
constexpr size_t kFlagOffset = 42;  // the header's commit flag

class DocumentRepairTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    file_ = dir_ / "zettelon.vt2";
    zetfw::IniWrite({}, u"DBFile", zettest::W(file_));
    messages_ = std::make_shared<FakeMessageSeam>();
    install_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(messages_);
  }
  void TearDown() override {
    modules_.clear();
    install_.reset();
    FrameworkFixture::TearDown();
  }

  // A data module started the way the program starts it.
  Tdbm& Start() {
    modules_.push_back(std::make_unique<Tdbm>(std::make_unique<TEngineReceiptDatabase>()));
    SetDbm(modules_.back().get());
    modules_.back()->DataModuleCreate();
    return *modules_.back();
  }
  // A start with fresh answers: the user answers `answer` to every question
  // (the repair's among them); messages_ holds what the start said.
  Tdbm& StartAnswering(zetgui::TModalResult answer) {
    install_.reset();
    messages_ = std::make_shared<FakeMessageSeam>();
    install_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(messages_);
    messages_->Answer(answer);
    return Start();
  }
  void Stop() {
    SetDbm(nullptr);
    modules_.clear();
  }
  // A start that must fail: the text it failed with (`what` is reported
  // where it opened instead).
  std::string StartRefused(const char* what) {
    try {
      Start();
      ADD_FAILURE() << what;
    } catch (const zetdb::EDatabaseError& e) {
      return e.what();
    }
    return {};
  }
  // A start that must refuse the document without asking the user
  // anything: the refusal's text.
  std::string OpeningRefusal() {
    messages_ = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    const std::string text = StartRefused("a damaged document opened");
    EXPECT_EQ(messages_->calls().size(), 0u);
    return text;
  }

  // A document of `count` receipts, numbered 1 .. count; closed again.
  void MakeDocument(int count) {
    Tdbm& m = Start();
    TDataSet* z = m.aZettelon();
    for (int i = 1; i <= count; ++i) {
      z->Append();
      z->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
      z->FieldByName("Betrag")->SetAsFloat(i);
      z->Post();
    }
    Stop();
    bytes_ = zettest::ReadFile(file_);
  }

  // The numbers of the receipts of the module's document, in index order.
  static std::vector<int> Numbers(Tdbm& m) {
    std::vector<int> out;
    TDataSet* z = m.aZettelon();
    for (z->First(); !z->Eof(); z->Next()) out.push_back(z->FieldByName("Nr")->AsInteger());
    std::sort(out.begin(), out.end());
    return out;
  }

  uint8_t* Page(size_t page) { return reinterpret_cast<uint8_t*>(bytes_.data()) + kFirstPage + page * kPageSize; }
  size_t PageCount() const { return (bytes_.size() - kFirstPage) / kPageSize; }
  uint16_t TypeOf(size_t page) { return zor::ReadUInt16(Page(page) + zor::page_header::kPageType); }
  int32_t ObjectOf(size_t page) { return zor::ReadInt32(Page(page) + zor::page_header::kObjectID); }
  // The data pages of each table, by the table's object id. The script
  // makes Beleg first, so its id is the smallest.
  std::map<int32_t, std::vector<size_t>> DataPages() {
    std::map<int32_t, std::vector<size_t>> pages;
    for (size_t p = 0; p < PageCount(); ++p)
      if (TypeOf(p) == zor::ptTableRecord) pages[ObjectOf(p)].push_back(p);
    return pages;
  }
  std::vector<size_t> PagesOfType(uint16_t type) {
    std::vector<size_t> pages;
    for (size_t p = 0; p < PageCount(); ++p)
      if (TypeOf(p) == type) pages.push_back(p);
    return pages;
  }
  // The receipt numbers a data page of Zettelon holds, read from the names.
  std::set<int> NumbersOnPage(size_t page) {
    std::set<int> numbers;
    const std::string text(reinterpret_cast<const char*>(Page(page)), kPageSize);
    for (size_t at = text.find("Kunde "); at != std::string::npos; at = text.find("Kunde ", at + 1))
      numbers.insert(std::atoi(text.c_str() + at + 6));
    return numbers;
  }
  void Write() { zettest::WriteFile(file_, bytes_); }

  // The files beside the document.
  std::set<std::string> Beside() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.is_regular_file() && entry.path() != file_) names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path file_;
  std::string bytes_;
  std::shared_ptr<FakeMessageSeam> messages_;
  std::unique_ptr<zetgui::ScopedInstall<zetgui::MessageSeam>> install_;
  std::vector<std::unique_ptr<Tdbm>> modules_;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// A save that did not finish: the program asks in its own words; Yes
// repairs (nothing was lost, so no unrepaired file is kept), No opens the
// document as it is.
TEST_F(DocumentRepairTest, ADocumentNotClosedCorrectlyIsRepairedWhenTheUserSaysSo) {
  MakeDocument(30);
  int next = 31;  // a cancelled receipt keeps its number
  for (const zetgui::TModalResult answer : {zetgui::mrYes, zetgui::mrNo}) {
    SCOPED_TRACE(answer == zetgui::mrYes ? "Yes" : "No");
    bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    Write();
    Tdbm& m = StartAnswering(answer);
    EXPECT_EQ(Numbers(m), Range(1, 30));
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), answer == zetgui::mrYes ? 2u : 1u);
    EXPECT_NE(calls[0].dlg.text.find(u"nicht richtig geschlossen"), std::u16string::npos);
    if (answer == zetgui::mrYes) {
      EXPECT_NE(calls[1].dlg.text.find(u"Das Dokument wurde repariert."), std::u16string::npos);
      // The next receipt continues the numbers.
      m.aZettelon()->Append();
      EXPECT_EQ(m.aZettelon()->FieldByName("Nr")->AsInteger(), next++);
      m.aZettelon()->Cancel();
    } else {
      // Shown as it is, the document takes no save before it is repaired:
      // not even the counter's, so no receipt is made.
      EXPECT_NE(calls[0].dlg.text.find(u"nicht geändert werden"), std::u16string::npos);
      try {
        m.aZettelon()->Append();
        ADD_FAILURE() << "a receipt was numbered in a document that needs a repair";
      } catch (const std::exception& e) {
        EXPECT_TRUE(m.ZorDatabase1().IsUnfinishedSave(e)) << e.what();
      }
      EXPECT_EQ(m.aZettelon()->State(), zetdb::dsBrowse);
    }
    Stop();
    EXPECT_EQ(Beside(), std::set<std::string>{});
    bytes_ = zettest::ReadFile(file_);
  }
}

// Damage the commit flag does not show: the first read fails with it, the
// repair is offered as for an unfinished save, and the repaired document
// keeps every receipt but those of the damaged pages; the unrepaired file stays
// beside it, and the message says where.
TEST_F(DocumentRepairTest, DamageTheCommitFlagDoesNotShowIsOfferedTheRepair) {
  MakeDocument(150);
  const std::string sound = bytes_;
  const auto data_pages = DataPages();
  const std::vector<size_t>& receipt_pages = std::max_element(data_pages.begin(), data_pages.end(), [](auto& a, auto& b) {
                                               return a.second.size() < b.second.size();
                                             })->second;
  ASSERT_GE(receipt_pages.size(), 3u);
  struct Case {
    const char* what;
    bool truncate;  // else the page is zeroed
  };
  for (const Case& c : {Case{"the last receipt page zeroed", false}, Case{"the file cut short", true}}) {
    SCOPED_TRACE(c.what);
    bytes_ = sound;
    const size_t last = receipt_pages.back();
    const std::set<int> lost = NumbersOnPage(last);
    ASSERT_FALSE(lost.empty());
    if (c.truncate)
      bytes_.resize(kFirstPage + last * kPageSize);
    else
      std::memset(Page(last), 0, kPageSize);
    Write();
    Tdbm& m = StartAnswering(zetgui::mrYes);
    std::vector<int> expected;
    for (int n = 1; n <= 150; ++n)
      if (!lost.count(n) && (!c.truncate || n < *lost.begin())) expected.push_back(n);
    EXPECT_EQ(Numbers(m), expected) << zet::WideToUtf8(messages_->calls().size() > 1 ? messages_->calls()[1].dlg.text : u"");
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].dlg.text.find(u"beschädigt"), std::u16string::npos);
    const std::set<std::string> kept = Beside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(*kept.begin(), "zettelon.vor-reparatur.vt2");
    EXPECT_EQ(zettest::ReadFile(dir_ / *kept.begin()), bytes_);
    EXPECT_NE(calls[1].dlg.text.find(zettest::W(dir_ / *kept.begin())), std::u16string::npos);
    EXPECT_EQ(calls[1].dlg.type, zetgui::TMsgDlgType::mtWarning);
    Stop();
    std::filesystem::remove(dir_ / *kept.begin());
  }
}

// No to the repair of a document found damaged at opening: the document
// stays closed and as it was, and the user reads why in the program's
// words, with the file's name and the engine's account of the damage.
TEST_F(DocumentRepairTest, ADamagedDocumentWhoseRepairIsDeclinedSaysWhyInTheProgramsWords) {
  MakeDocument(60);
  const std::string sound = bytes_;
  const std::vector<size_t> index_pages = PagesOfType(zor::ptTableIndex);
  const size_t last_receipt_page = DataPages().rbegin()->second.back();
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"the receipts' last index page zeroed", [&] { std::memset(Page(index_pages.back()), 0, kPageSize); }},
      {"the file cut before its last receipt page", [&] { bytes_.resize(kFirstPage + last_receipt_page * kPageSize); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_ = sound;
    c.damage();
    Write();
    messages_ = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    messages_->Answer(zetgui::mrNo);
    const std::u16string refusal = zet::AnsiToWide(StartRefused("a damaged document opened"));
    ASSERT_EQ(messages_->calls().size(), 1u);
    EXPECT_NE(messages_->calls()[0].dlg.text.find(u"Soll es jetzt repariert werden?"), std::u16string::npos);
    for (const std::u16string& part :
         {zettest::W(file_), std::u16string(u"Dieses Dokument ist beschädigt"), std::u16string(u"Native error"),
          std::u16string(u"Das Dokument wurde nicht geöffnet.")})
      EXPECT_NE(refusal.find(part), std::u16string::npos) << zet::WideToUtf8(refusal);
    EXPECT_FALSE(modules_.back()->ZorDatabase1().Connected());
    Stop();
    EXPECT_EQ(zettest::ReadFile(file_), bytes_);
    EXPECT_TRUE(Beside().empty());
  }
}

// Settings that name a file of another kind: the opening refuses it in the
// program's words before the engine sees it, so its bytes and its time of
// change stay as they were, and no document is open.
TEST_F(DocumentRepairTest, AFileThatIsNoDocumentIsRefusedAtOpeningAndNotTouched) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"rechnung.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n"},
      {"leer.vt2", ""},
      {"fremd.vt2", "ZER0UZODUDEDXXXX" + std::string(4096, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir_ / c.name;
    zettest::WriteFile(file, c.bytes);
    const auto stamp = std::filesystem::last_write_time(file) - std::chrono::hours(24);
    std::filesystem::last_write_time(file, stamp);
    zetfw::IniWrite({}, u"DBFile", zettest::W(file));
    const std::string refusal = OpeningRefusal();
    EXPECT_EQ(zet::AnsiToWide(refusal), u"Die Datei \u201E" + zettest::W(file) + u"\u201C ist kein Zettelon-Dokument.");
    EXPECT_FALSE(modules_.back()->ZorDatabase1().Connected());
    Stop();
    EXPECT_EQ(zettest::ReadFile(file), c.bytes);
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
  }
}

// A repair that lost many pages (the file cut before its receipts) reports
// in a box that fits a screen: a few lines of its log and how many more
// there are, what the program made anew, and where the unrepaired document
// is kept.
TEST_F(DocumentRepairTest, ARepairThatLostManyPagesReportsInAFewLinesAndNamesTheKeptOriginal) {
  MakeDocument(300);
  bytes_.resize(kFirstPage + DataPages().rbegin()->second.front() * kPageSize);
  Write();
  messages_->Answer(zetgui::mrYes);
  Tdbm& m = Start();
  EXPECT_TRUE(Numbers(m).empty());
  const auto calls = messages_->calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::u16string& report = calls[1].dlg.text;
  EXPECT_LE(std::count(report.begin(), report.end(), u'\n'), 20) << zet::WideToUtf8(report);
  EXPECT_NE(report.find(u" weitere Meldungen."), std::u16string::npos) << zet::WideToUtf8(report);
  EXPECT_NE(report.find(zettest::W(dir_ / "zettelon.vor-reparatur.vt2")), std::u16string::npos)
      << zet::WideToUtf8(report);
  EXPECT_EQ(zettest::ReadFile(dir_ / "zettelon.vor-reparatur.vt2"), bytes_);
}

// A table whose definition is lost with a zeroed page cannot be copied by
// the repair; the program makes it anew and takes its records from the
// kept unrepaired file's data pages, with the definition it knows: every receipt
// whose page is whole comes back once (a page copied over another counts
// once), and so do the VAT rates. The report says how many; the kept
// unrepaired file stays as it was.
TEST_F(DocumentRepairTest, ATableWhoseDefinitionIsLostGetsItsRecordsFromTheKeptOriginal) {
  MakeDocument(60);
  {
    Tdbm& m = Start();
    for (const double rate : {2.6, 3.8, 8.1}) {
      m.aMwst()->Append();
      m.aMwst()->FieldByName("Satz")->SetAsFloat(rate);
      m.aMwst()->FieldByName("Bezeichnung")->SetAsString("Satz " + std::to_string(rate));
      m.aMwst()->Post();
    }
    Stop();
    bytes_ = zettest::ReadFile(file_);
  }
  const std::string sound = bytes_;
  const std::vector<size_t> definitions = PagesOfType(zor::ptTableMetaData);  // Beleg, Firma, Mwst, Zettelon
  ASSERT_EQ(definitions.size(), 4u);
  const std::vector<size_t> receipt_pages = DataPages().rbegin()->second;
  ASSERT_GE(receipt_pages.size(), 5u);
  const size_t overwritten = receipt_pages[2];
  const std::set<int> lost_with_page = NumbersOnPage(overwritten);
  // With the definition lost, nothing in the file tells the copy from its
  // original: both are taken, so the copied receipts are there twice.
  const std::set<int> copied = NumbersOnPage(receipt_pages[4]);
  std::vector<int> copied_twice(copied.begin(), copied.end());
  for (int n = 1; n <= 60; ++n)
    if (!lost_with_page.count(n)) copied_twice.push_back(n);
  std::sort(copied_twice.begin(), copied_twice.end());
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<int> receipts;
    int rates;
    const char16_t* said;
  };
  const Case cases[] = {
      {"the receipts' definition zeroed", [&] { std::memset(Page(definitions[3]), 0, kPageSize); }, Range(1, 60), 3,
       u"Die Tabelle „Zettelon“ ging verloren und wurde neu angelegt; 60 Einträge wurden aus dem aufbewahrten "
       u"Original übernommen."},
      {"the receipts' definition zeroed and a receipt page copied over another",
       [&] {
         std::memset(Page(definitions[3]), 0, kPageSize);
         std::memcpy(Page(overwritten), Page(receipt_pages[4]), kPageSize);
       },
       copied_twice, 3, u"sind gleich; ob eine eine Kopie der anderen ist, ist nicht zu erkennen"},
      {"the VAT table's definition zeroed", [&] { std::memset(Page(definitions[2]), 0, kPageSize); }, Range(1, 60),
       3, u"Die Tabelle „Mwst“ ging verloren und wurde neu angelegt; 3 Einträge wurden"},
      // A definition page copied over another table's: the repair keeps a
      // table of that name with the other table's columns, which the
      // program cannot use; it is made anew like a lost one.
      {"the counter's definition overwritten by the company's",
       [&] { std::memcpy(Page(definitions[0]), Page(definitions[1]), kPageSize); }, Range(1, 60), 3,
       u"Die Tabelle „Beleg“ ging verloren und wurde neu angelegt; 1 Eintrag wurde"},
      {"the VAT table's definition overwritten by the receipts'",
       [&] { std::memcpy(Page(definitions[2]), Page(definitions[3]), kPageSize); }, Range(1, 60), 3,
       u"Die Tabelle „Mwst“ ging verloren und wurde neu angelegt; 3 Einträge wurden"},
      {"the receipts' definition overwritten by the VAT table's",
       [&] { std::memcpy(Page(definitions[3]), Page(definitions[2]), kPageSize); }, Range(1, 60), 3,
       u"Die Tabelle „Zettelon“ ging verloren und wurde neu angelegt; 60 Einträge wurden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_ = sound;
    c.damage();
    Write();
    Tdbm& m = StartAnswering(zetgui::mrYes);
    TDataSet* z = m.aZettelon();
    EXPECT_EQ(Numbers(m), c.receipts);
    EXPECT_EQ(m.aMwst()->RecordCount(), c.rates);
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].dlg.text.find(c.said), std::u16string::npos) << zet::WideToUtf8(calls[1].dlg.text);
    // What was taken is whole: the receipts read back as they were saved.
    for (z->First(); !z->Eof(); z->Next())
      EXPECT_EQ(z->FieldByName("Name")->AsString(), "Kunde " + std::to_string(z->FieldByName("Nr")->AsInteger()));
    z->Append();
    EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 61);
    z->Cancel();
    Stop();
    EXPECT_EQ(zettest::ReadFile(dir_ / "zettelon.vor-reparatur.vt2"), bytes_);
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
}

// A zeroed page of the catalog (the system directory, the sessions file or
// the table list) names no table, so the repair can copy none: the document
// is made anew and every table takes its records from the kept unrepaired
// file's data pages, told by the table definitions that file still holds.
// No receipt and no VAT rate is lost and the numbers go on.
TEST_F(DocumentRepairTest, AZeroedCatalogPageCostsNoReceipt) {
  MakeDocument(400);
  {
    Tdbm& m = Start();
    for (const double rate : {2.6, 8.1}) {
      m.aMwst()->Append();
      m.aMwst()->FieldByName("Satz")->SetAsFloat(rate);
      m.aMwst()->Post();
    }
    Stop();
    bytes_ = zettest::ReadFile(file_);
  }
  const std::string sound = bytes_;
  for (const uint16_t type : {zor::ptFileSystemDirectory, zor::ptActiveSessionList, zor::ptTableList}) {
    const std::vector<size_t> pages = PagesOfType(type);
    ASSERT_EQ(pages.size(), 1u);
    SCOPED_TRACE("page " + std::to_string(pages[0]) + " of type " + std::to_string(type) + " zeroed");
    bytes_ = sound;
    std::memset(Page(pages[0]), 0, kPageSize);
    Write();
    Tdbm& m = StartAnswering(zetgui::mrYes);
    TDataSet* z = m.aZettelon();
    EXPECT_EQ(Numbers(m), Range(1, 400));
    EXPECT_EQ(m.aMwst()->RecordCount(), 2);
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].dlg.text.find(u"beschädigt"), std::u16string::npos);
    EXPECT_NE(calls[1].dlg.text.find(u"Die Tabelle „Zettelon“ ging verloren und wurde neu angelegt; 400 Einträge "
                                     u"wurden aus dem aufbewahrten Original übernommen."),
              std::u16string::npos)
        << zet::WideToUtf8(calls[1].dlg.text);
    for (z->First(); !z->Eof(); z->Next())
      EXPECT_EQ(z->FieldByName("Name")->AsString(), "Kunde " + std::to_string(z->FieldByName("Nr")->AsInteger()));
    z->Append();
    EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 401);
    z->FieldByName("Betrag")->SetAsFloat(1);
    z->Post();
    Stop();
    EXPECT_EQ(zettest::ReadFile(dir_ / "zettelon.vor-reparatur.vt2"), bytes_);
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
}

// The counter table lost with its definition: its row comes back from the
// kept original's data page, and numbering goes on where it was. The
// counter row lost with its page: nothing else knows the numbers given
// (the last receipts may have been deleted), so the user sets it, proposed
// the number after the highest receipt; numbering goes on from what the
// user set.
TEST_F(DocumentRepairTest, ALostCounterComesBackOnlyFromItsOwnRow) {
  MakeDocument(20);
  const std::string sound = bytes_;
  const size_t counter_page = DataPages().begin()->second.front();
  const size_t counter_definition = PagesOfType(zor::ptTableMetaData).front();
  for (const size_t page : {counter_page, counter_definition}) {
    SCOPED_TRACE(page == counter_page ? "the counter row" : "the counter table's definition");
    const bool row_lost = page == counter_page;
    const std::u16string said = row_lost ? u"vorgeschlagen wird darum 21"
                                         : u"1 Eintrag wurde aus dem aufbewahrten Original übernommen";
    bytes_ = sound;
    std::memset(Page(page), 0, kPageSize);
    Write();
    Tdbm& m = StartAnswering(zetgui::mrYes);
    EXPECT_EQ(Numbers(m), Range(1, 20));
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].dlg.text.find(said), std::u16string::npos) << zet::WideToUtf8(calls[1].dlg.text);
    if (row_lost) {
      EXPECT_THROW(m.aZettelon()->Append(), zetdb::EDatabaseError);
      m.aBeleg()->Edit();
      m.aBeleg()->FieldByName("Nr")->SetAsInteger(21);
      m.aBeleg()->Post();
    }
    m.aZettelon()->Append();
    EXPECT_EQ(m.aZettelon()->FieldByName("Nr")->AsInteger(), 21);
    m.aZettelon()->FieldByName("Betrag")->SetAsFloat(1);
    m.aZettelon()->Post();
    Stop();
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
}

// A compaction killed before its end leaves its copy "zettelon.vt2.tmp"
// beside the document. The next opening removes it, since a compaction
// holds the document for itself for as long as its copy exists (one that
// runs keeps the opening out); a file of that name that is no database
// file, and a copy that another process still has open, stay.
TEST_F(DocumentRepairTest, TheCopyOfAKilledCompactionIsRemovedAtTheNextOpening) {
  MakeDocument(40);
  const std::filesystem::path copy = dir_ / "zettelon.vt2.tmp";
  const int killed = zettest::RunInChild([&] {
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    module.ZorDatabase1().SetDatabaseFileName(zettest::W(file_));
    auto& engine = dynamic_cast<TEngineReceiptDatabase&>(module.ZorDatabase1());
    engine.Component().OnCompactProgress = [](zor::TZORDatabase*, int32_t percent, bool&) {
      if (percent >= 50) raise(SIGKILL);
    };
    module.ZorDatabase1().CompactDatabase();
    return 0;
  });
  ASSERT_EQ(killed, -1);
  ASSERT_TRUE(std::filesystem::exists(copy));
  const std::string left = zettest::ReadFile(copy);
  ASSERT_GT(left.size(), 0u);
  struct Case {
    const char* what;
    std::string bytes;
    bool held_elsewhere;
    bool removed;
  };
  const Case cases[] = {
      {"the killed compaction's copy", left, false, true},
      {"a file of the user's under that name", "Notizen zum Dokument\n", false, false},
      {"a copy another process has open", left, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zettest::WriteFile(copy, c.bytes);
    std::unique_ptr<zettest::HoldingChild> holder;
    if (c.held_elsewhere) {
      holder = std::make_unique<zettest::HoldingChild>([&] {
        static zet::File held;
        held = zet::File::Open(copy.string(), zet::FileAccess::kReadWrite, zet::FileShare::kShared);
        return 0;
      });
      ASSERT_EQ(holder->setup_code(), 0);
    }
    Tdbm& m = Start();
    EXPECT_EQ(Numbers(m), Range(1, 40));
    EXPECT_EQ(messages_->calls().size(), 0u);
    EXPECT_EQ(!std::filesystem::exists(copy), c.removed);
    if (!c.removed) {
      EXPECT_EQ(zettest::ReadFile(copy), c.bytes);
    }
    Stop();
    EXPECT_EQ(zettest::ReadFile(file_), bytes_);
  }
}

// The system refuses the first write of the opening (the probe whether the
// document can be written): a full or failing device is no write
// protection. The user learns what happened in the system's words and may
// try again; giving up leaves the document unopened with a text that says
// so, never read-only and never with an empty text. A document whose last
// save did not finish keeps its repair question for the opening that can
// write it.
TEST_F(DocumentRepairTest, AWriteThatFailsAtOpeningIsSaidAsItIsAndMayBeTriedAgain) {
  MakeDocument(5);
  const struct {
    int error;
    const char* reason;
  } errors[] = {{ENOSPC, "No space left on device"}, {EIO, "Input/output error"}};
  for (const bool unfinished : {false, true}) {
    if (unfinished) bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    for (const auto& e : errors) {
      SCOPED_TRACE(std::string(e.reason) + (unfinished ? ", last save unfinished" : ""));
      Write();
      const int code = zettest::RunInChild([&]() -> int {
        if (!zettest::FailWritesOf(1, 0, e.error)) return 77;
        messages_->Answer(zetgui::mrRetry);
        messages_->Answer(zetgui::mrCancel);
        std::string refusal;
        try {
          Start();
        } catch (const zetdb::EDatabaseError& error) {
          refusal = error.what();
        }
        const auto calls = messages_->calls();
        int failed = 0;
        const auto expect = [&](bool ok, const std::string& what) {
          if (!ok) std::fprintf(stderr, "%s\n", what.c_str()), ++failed;
        };
        expect(zet::AnsiToWide(refusal).find(u"nicht geöffnet") != std::u16string::npos, "refused with: " + refusal);
        expect(calls.size() == 2, std::to_string(calls.size()) + " questions");
        for (const auto& call : calls) {
          const std::string text = zet::WideToUtf8(call.dlg.text);
          expect(text.find("nicht beschrieben") != std::string::npos && text.find(e.reason) != std::string::npos &&
                     text.find("schreibgeschützt") == std::string::npos,
                 "asked: " + text);
          expect(call.dlg.buttons.Contains(zetgui::TMsgDlgBtn::mbRetry), "no retry offered");
        }
        expect(!modules_.back()->ZorDatabase1().Connected(), "the document is open");
        return failed;
      });
      if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
      EXPECT_EQ(code, 0);
      EXPECT_EQ(zettest::ReadFile(file_), bytes_);
    }
  }
  // With a device that writes again, the unfinished save is offered its
  // repair.
  messages_->Answer(zetgui::mrYes);
  Tdbm& m = Start();
  EXPECT_EQ(Numbers(m), Range(1, 5));
  ASSERT_GE(messages_->calls().size(), 1u);
  EXPECT_NE(messages_->calls()[0].dlg.text.find(u"nicht richtig geschlossen"), std::u16string::npos);
  EXPECT_FALSE(m.ReadOnly());
}

// A repair that the disk fills up under (every write refused from its
// first progress on) fails and says so; opening the document as it is then
// cannot write either, and that is said as at any opening, in the program's
// words with the choice to try again, never as the engine's bare text.
TEST_F(DocumentRepairTest, AnOpeningAfterARepairThatMetAFullDiskIsSaidAsAtAnyOpening) {
  MakeDocument(5);
  bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  Write();
  const int code = zettest::RunInChild([&]() -> int {
    int failed = 0;
    const auto expect = [&](bool ok, const std::string& what) {
      if (!ok) std::fprintf(stderr, "%s\n", what.c_str()), ++failed;
    };
    messages_->Answer(zetgui::mrYes);    // repair
    messages_->Answer(zetgui::mrOk);     // it failed
    messages_->Answer(zetgui::mrRetry);  // the opening could not write
    messages_->Answer(zetgui::mrCancel);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    bool filtered = true;
    dynamic_cast<TEngineReceiptDatabase&>(module.ZorDatabase1()).Component().OnRepairProgress =
        [&](zor::TZORDatabase*, int32_t, bool&) {
          static const bool once = zettest::FailEveryWrite(ENOSPC);
          filtered = once;
        };
    std::string refusal;
    try {
      module.DataModuleCreate();
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    SetDbm(nullptr);
    if (!filtered) return 77;
    const auto calls = messages_->calls();
    expect(calls.size() == 4, std::to_string(calls.size()) + " questions and messages");
    if (calls.size() >= 2)
      expect(calls[1].dlg.text.find(u"nicht repariert werden") != std::u16string::npos,
             "told: " + zet::WideToUtf8(calls[1].dlg.text));
    for (size_t i = 2; i < calls.size(); ++i) {
      const std::string text = zet::WideToUtf8(calls[i].dlg.text);
      expect(text.find("nicht beschrieben") != std::string::npos &&
                 text.find("No space left on device") != std::string::npos,
             "asked: " + text);
      expect(calls[i].dlg.buttons.Contains(zetgui::TMsgDlgBtn::mbRetry), "no retry offered");
    }
    expect(zet::AnsiToWide(refusal).find(u"nicht geöffnet") != std::u16string::npos, "refused with: " + refusal);
    return failed;
  });
  if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(zettest::ReadFile(file_), bytes_);
}

// An instance started while another one repairs the document is told so
// at once in the program's words and may try again; once the repair is done
// the document opens. The repair is stopped at each of its file operations
// in turn (its first opening of the document, its work copy's and its
// repaired copy's operations, the sync and the rename):
// it holds the document for itself from its first step to its last, so the
// instance is never let in beside it, nor kept waiting for a lock of the
// document that the stopped repair holds.
TEST_F(DocumentRepairTest, AnInstanceStartedDuringARepairIsToldToTryAgain) {
  MakeDocument(12);
  bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  const std::string unfinished = bytes_;
  std::string operations;
  {
    const std::filesystem::path probe = dir_ / "probe.vt2";
    zettest::WriteFile(probe, unfinished);
    TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zettest::W(probe));
    document.Component().MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
    document.Repair();
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
  ASSERT_NE(operations.find('r'), std::string::npos) << operations;
  // Every step of the repair's own and a spread of its copies' writes and
  // flushes.
  std::vector<size_t> stops;
  for (size_t i = 0; i < operations.size(); ++i)
    if (std::string_view("wasf").find(operations[i]) == std::string_view::npos || i % 17 == 0) stops.push_back(i);
  for (const size_t stop : stops) {
    SCOPED_TRACE("the repair stopped at operation " + std::to_string(stop) + " ('" + operations[stop] + "')");
    bytes_ = unfinished;
    Write();
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t repairing = zettest::StartChild([&]() -> int {
      close(ready[0]);
      close(release[1]);
      TEngineReceiptDatabase document;
      document.SetDatabaseFileName(zettest::W(file_));
      size_t seen = 0;
      document.Component().MaintenanceIoObserver = [&](char, int64_t, int64_t) {
        if (seen++ != stop) return;
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        while (read(release[0], &byte, 1) < 0 && errno == EINTR) {}
      };
      document.Repair();
      return seen > stop ? 0 : 1;
    });
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    messages_ = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    messages_->Answer(zetgui::mrRetry);
    messages_->Answer(zetgui::mrCancel);
    const auto begin = std::chrono::steady_clock::now();
    const std::string refusal = StartRefused("opened while the repair held the document");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_NE(zet::AnsiToWide(refusal).find(u"nicht geöffnet"), std::u16string::npos) << refusal;
    const auto calls = messages_->calls();
    EXPECT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
      EXPECT_NE(call.dlg.text.find(u"wird gerade in einem anderen Programm repariert"), std::u16string::npos)
          << zet::WideToUtf8(call.dlg.text);
      EXPECT_EQ(call.dlg.text.find(u"Native error"), std::u16string::npos) << zet::WideToUtf8(call.dlg.text);
      EXPECT_TRUE(call.dlg.buttons.Contains(zetgui::TMsgDlgBtn::mbRetry));
    }
    Stop();

    (void)!write(release[1], &byte, 1);
    close(release[1]);
    close(ready[0]);
    EXPECT_EQ(zettest::WaitForChild(repairing), 0);
    messages_ = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> again(messages_);
    Tdbm& m = Start();
    EXPECT_EQ(Numbers(m), Range(1, 12));
    EXPECT_EQ(messages_->calls().size(), 0u);  // repaired: nothing to ask
    Stop();
  }
}

// A message seam that fills the disk (every write refused for good) when
// it is asked whether to repair, and answers Yes: the document closes for
// the repair on a full disk.
class FillingDiskAtTheRepairQuestion : public FakeMessageSeam {
 public:
  zetgui::TModalResult MessageDlg(const zetgui::MessageDlgRequest& request) override {
    if (request.text.find(u"Soll es jetzt repariert werden?") != std::u16string::npos) {
      filtered_ = zettest::FailEveryWrite(ENOSPC);
      FakeMessageSeam::MessageDlg(request);
      return zetgui::mrYes;
    }
    return FakeMessageSeam::MessageDlg(request);
  }
  bool filtered() const { return filtered_; }

 private:
  bool filtered_ = false;
};

// Damage met while working (a receipt page zeroed, read in the middle of
// the receipts), the repair accepted, and the disk full from then on: the
// document closes, the repair cannot write, and neither can the opening
// after it. Everything the user reads is in the program's words: that the
// document was not repaired, that it cannot be written with the system's
// reason and the question whether to try again, and at the end that it was
// not opened; never the engine's bare text.
TEST_F(DocumentRepairTest, AFullDiskWhenTheDocumentClosesForARepairWhileWorkingIsSaidInTheProgramsWords) {
  MakeDocument(200);
  const std::vector<size_t> receipt_pages = DataPages().rbegin()->second;
  ASSERT_GE(receipt_pages.size(), 4u);
  std::memset(Page(receipt_pages[receipt_pages.size() / 2]), 0, kPageSize);
  Write();
  const int code = zettest::RunInChild([&]() -> int {
    int failed = 0;
    const auto expect = [&](bool ok, const std::string& what) {
      if (!ok) std::fprintf(stderr, "%s\n", what.c_str()), ++failed;
    };
    auto seam = std::make_shared<FillingDiskAtTheRepairQuestion>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(seam);
    seam->Answer(zetgui::mrYes);     // the repair (answered by the seam)
    seam->Answer(zetgui::mrOk);      // it failed
    seam->Answer(zetgui::mrRetry);   // the document cannot be written
    seam->Answer(zetgui::mrCancel);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.DataModuleCreate();
    std::exception_ptr damage;
    try {
      TDataSet* z = module.aZettelon();
      for (z->First(); !z->Eof(); z->Next()) {}
    } catch (const std::exception& e) {
      expect(module.ZorDatabase1().IsDamage(e), std::string("read: ") + e.what());
      damage = std::current_exception();
    }
    expect(damage != nullptr, "no damage met");
    std::string escaped;
    try {
      module.RepairAfterDamage(damage);
    } catch (const std::exception& e) {
      escaped = e.what();
    }
    SetDbm(nullptr);
    if (!seam->filtered()) return 77;
    const auto calls = seam->calls();
    for (const auto& call : calls) {
      const std::string text = zet::WideToUtf8(call.dlg.text);
      expect(text.find("Dokument") != std::string::npos && text.rfind(zet::WideToUtf8(zettest::W(file_)), 0) == 0,
             "said: " + text);
    }
    expect(calls.size() == 4, std::to_string(calls.size()) + " questions and messages");
    if (calls.size() == 4) {
      expect(calls[1].dlg.text.find(u"nicht repariert werden") != std::u16string::npos, "told: " +
             zet::WideToUtf8(calls[1].dlg.text));
      for (size_t i = 2; i < 4; ++i) {
        expect(calls[i].dlg.text.find(u"nicht beschrieben") != std::u16string::npos &&
                   calls[i].dlg.text.find(u"No space left on device") != std::u16string::npos &&
                   calls[i].dlg.buttons.Contains(zetgui::TMsgDlgBtn::mbRetry),
               "asked: " + zet::WideToUtf8(calls[i].dlg.text));
      }
    }
    expect(zet::AnsiToWide(escaped).find(u"nicht geöffnet") != std::u16string::npos, "escaped: " + escaped);
    return failed;
  });
  if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(zettest::ReadFile(file_) == bytes_);
}

// A repair that loses the counter and the receipts table alike (their
// definition zeroed, or the file cut before them) never hands out a number
// the lost receipts had. Nothing that knows the numbers given is left, so
// the user is told to set the next number in the settings tab (and is
// proposed one above the highest number the kept original still holds in
// its receipts), and no receipt gets a number until then, at this start or
// a later one.
TEST_F(DocumentRepairTest, ARepairThatLosesCounterAndReceiptsNeverHandsOutANumberTwice) {
  MakeDocument(20);
  const std::string sound = bytes_;
  const size_t counter_page = DataPages().begin()->second.front();
  const size_t receipts_definition = PagesOfType(zor::ptTableMetaData).back();
  const size_t receipts_locks = PagesOfType(zor::ptTableLocks).back();
  ASSERT_LT(counter_page, PageCount());
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char16_t* proposed;  // in the report; none where no receipt is left
    std::vector<int> kept;     // the receipts the document has again
  };
  const Case cases[] = {
      // The receipts' pages are whole: the program takes them from the
      // kept original with the definition it knows.
      {"the counter page and the receipts' definition zeroed",
       [&] {
         std::memset(Page(counter_page), 0, kPageSize);
         std::memset(Page(receipts_definition), 0, kPageSize);
       },
       u"die noch zu finden ist, ist 20; vorgeschlagen wird darum 21", Range(1, 20)},
      {"the file cut before the receipts' table", [&] { bytes_.resize(kFirstPage + receipts_locks * kPageSize); },
       nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_ = sound;
    c.damage();
    Write();
    Tdbm& m = StartAnswering(zetgui::mrYes);
    EXPECT_EQ(Numbers(m), c.kept);
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    const std::u16string& report = calls[1].dlg.text;
    EXPECT_NE(report.find(u"Die Tabelle „Zettelon“ ging verloren"), std::u16string::npos) << zet::WideToUtf8(report);
    TDataSet* z = m.aZettelon();
    EXPECT_NE(report.find(u"von Hand gesetzt"), std::u16string::npos) << zet::WideToUtf8(report);
    EXPECT_NE(report.find(u"Einstellung"), std::u16string::npos) << zet::WideToUtf8(report);
    EXPECT_EQ(report.find(u"vorgeschlagen") != std::u16string::npos, c.proposed != nullptr) << zet::WideToUtf8(report);
    if (c.proposed != nullptr) EXPECT_NE(report.find(c.proposed), std::u16string::npos) << zet::WideToUtf8(report);
    // Refused, with the proposal the report made.
    const auto refused = [&](TDataSet* receipts) {
      try {
        receipts->Append();
        ADD_FAILURE() << "a receipt got number " << receipts->FieldByName("Nr")->AsInteger();
        receipts->Cancel();
      } catch (const zetdb::EDatabaseError& e) {
        const std::u16string text = zet::AnsiToWide(e.what());
        EXPECT_NE(text.find(u"von Hand gesetzt"), std::u16string::npos) << e.what();
        if (c.proposed != nullptr) EXPECT_NE(text.find(c.proposed), std::u16string::npos) << e.what();
      }
      EXPECT_NE(receipts->State(), zetdb::dsInsert);
    };
    refused(z);
    // Started again, the program still knows that the number is lost,
    // without asking anything.
    Stop();
    Tdbm& again = StartAnswering(zetgui::mrNone);
    EXPECT_EQ(messages_->calls().size(), 0u);
    z = again.aZettelon();
    refused(z);
    // The user sets the next number on the settings tab (the edit of an
    // empty counter makes its row).
    again.aBeleg()->Edit();
    again.aBeleg()->FieldByName("Nr")->SetAsInteger(500);
    again.aBeleg()->Post();
    z->Append();
    EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 500);
    z->FieldByName("Betrag")->SetAsFloat(1);
    z->Post();
    // Once set, the counter goes on at every later start.
    Stop();
    z = Start().aZettelon();
    z->Append();
    EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 501);
    z->Cancel();
    Stop();
    EXPECT_EQ(zettest::ReadFile(dir_ / "zettelon.vor-reparatur.vt2"), bytes_);
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
}

// Another instance has the document open: the repair would only fail, so
// it is not offered; the user learns why, and an unfinished save opens as
// it is, damage not at all.
TEST_F(DocumentRepairTest, TheRepairWaitsUntilNoOtherInstanceHasTheDocument) {
  MakeDocument(12);
  const std::string sound = bytes_;
  zettest::HoldingChild other([&] {
    static Tdbm* held = [&] {
      auto* module = new Tdbm(std::make_unique<TEngineReceiptDatabase>());
      module->ZorDatabase1().SetDatabaseFileName(zettest::W(file_));
      module->ZorDatabase1().Open();
      return module;
    }();
    return held->ZorDatabase1().Connected() ? 0 : 1;
  });
  ASSERT_EQ(other.setup_code(), 0);

  bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  Write();
  Tdbm& m = Start();
  EXPECT_EQ(Numbers(m), Range(1, 12));
  auto calls = messages_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dlg.type, zetgui::TMsgDlgType::mtWarning);
  EXPECT_NE(calls[0].dlg.text.find(u"noch in einem anderen Programm geöffnet"), std::u16string::npos);
  Stop();

  bytes_ = sound;
  std::memset(Page(DataPages().rbegin()->second.back()), 0, kPageSize);
  Write();
  const std::string refusal = OpeningRefusal();
  EXPECT_NE(refusal.find("anderen Programm"), std::string::npos) << refusal;
  EXPECT_EQ(zettest::ReadFile(file_), bytes_);
  EXPECT_EQ(Beside(), std::set<std::string>{});
}

// A message seam that, when asked whether to repair, lets another instance
// (a process of its own) open the document first, after repairing it
// itself when `repaired`, and keep it open; then answers Yes.
class AnotherInstanceAtTheRepairQuestion : public FakeMessageSeam {
 public:
  AnotherInstanceAtTheRepairQuestion(std::filesystem::path file, bool repaired)
      : file_(std::move(file)), repaired_(repaired) {}
  zetgui::TModalResult MessageDlg(const zetgui::MessageDlgRequest& request) override {
    if (other_ == nullptr && request.text.find(u"Soll es jetzt repariert werden?") != std::u16string::npos) {
      other_ = std::make_unique<zettest::HoldingChild>([this] {
        auto* other = new TEngineReceiptDatabase();
        other->SetDatabaseFileName(zettest::W(file_));
        if (repaired_) other->Repair(nullptr);
        other->Open();
        return other->Connected() ? 0 : 1;
      });
      FakeMessageSeam::MessageDlg(request);
      return zetgui::mrYes;
    }
    return FakeMessageSeam::MessageDlg(request);
  }
  int other_setup_code() const { return other_ != nullptr ? other_->setup_code() : -1; }

 private:
  std::filesystem::path file_;
  bool repaired_;
  std::unique_ptr<zettest::HoldingChild> other_;
};

// Two instances meet the damaged document and both ask whether to repair
// it; the other one says Yes first (or opens the document as it is) and
// keeps it open. The repair this instance was then told to run is refused
// by the other's opening: the user reads that in the program's words, and
// the document the other repaired opens with every receipt, never a bare
// "is in use by another connection".
TEST_F(DocumentRepairTest, ARepairAnotherInstanceGotAheadOfIsSaidInTheProgramsWords) {
  MakeDocument(12);
  const std::string sound = bytes_;
  for (const bool repaired : {true, false}) {
    SCOPED_TRACE(repaired ? "repaired by the other" : "held damaged by the other");
    bytes_ = sound;
    std::memset(Page(DataPages().begin()->second.front()), 0, kPageSize);
    Write();
    const std::string damaged = bytes_;
    install_.reset();
    auto seam = std::make_shared<AnotherInstanceAtTheRepairQuestion>(file_, repaired);
    install_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(seam);
    std::string refusal;
    try {
      Tdbm& m = Start();
      EXPECT_TRUE(repaired) << "a damaged document opened";
      EXPECT_EQ(Numbers(m), Range(1, 12));
    } catch (const zetdb::EDatabaseError& e) {
      refusal = e.what();
    }
    EXPECT_EQ(seam->other_setup_code(), 0);
    for (const auto& call : seam->calls()) {
      EXPECT_EQ(call.dlg.text.find(u"in use by another connection"), std::u16string::npos)
          << zet::WideToUtf8(call.dlg.text);
    }
    if (repaired) EXPECT_EQ(refusal, "");
    if (!repaired) {
      EXPECT_NE(refusal.find("anderen Programm"), std::string::npos) << refusal;
      EXPECT_EQ(refusal.find("in use by another connection"), std::string::npos) << refusal;
      EXPECT_EQ(zettest::ReadFile(file_), damaged);
    }
    Stop();
    install_.reset();
    for (const std::string& name : Beside()) std::filesystem::remove(dir_ / name);
  }
}

// A write-protected document opens read-only: the user is told at once,
// and every change of every table is refused (the tables are read-only;
// where the data set does not refuse first, the program's text says why);
// the file stays as it was.
TEST_F(DocumentRepairTest, AWriteProtectedDocumentSaysSoAndRefusesEveryChange) {
  MakeDocument(3);
  std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  Tdbm& m = Start();
  EXPECT_TRUE(m.ReadOnly());
  EXPECT_EQ(Numbers(m), Range(1, 3));
  const auto calls = messages_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].dlg.text.find(u"schreibgeschützt"), std::u16string::npos);
  const std::string refusal = zet::WideToAnsi(std::u16string(kReadOnlyRefusal));
  const auto refused = [&](const char* what, auto&& change) {
    SCOPED_TRACE(what);
    try {
      change();
      ADD_FAILURE() << "the change was made";
    } catch (const zetdb::EDatabaseError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text == refusal || text.ends_with("Cannot modify a read-only dataset")) << text;
    }
  };
  refused("a new receipt", [&] { m.aZettelon()->Append(); });
  refused("a receipt changed", [&] { m.aZettelon()->Edit(); });
  refused("a receipt deleted", [&] { m.aZettelon()->Delete(); });
  refused("the company", [&] { m.aFirma()->Edit(); });
  refused("a VAT rate", [&] { m.aMwst()->Append(); });
  try {
    NextNr();
    ADD_FAILURE() << "a number was drawn";
  } catch (const zetdb::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), refusal);  // before the counter is touched
  }
  for (TDataSet* t : {m.aZettelon(), m.aFirma(), m.aMwst(), m.aBeleg()}) EXPECT_EQ(t->State(), zetdb::dsBrowse);
  Stop();
  EXPECT_EQ(zettest::ReadFile(file_), bytes_);
}

// A document that cannot be written cannot be repaired. One whose last save
// did not finish opens as it is, and the notice says that it may lack what
// that save was writing until it is opened writable and repaired; one too
// damaged to open says so, and why no repair was offered.
TEST_F(DocumentRepairTest, AWriteProtectedDocumentThatNeedsARepairSaysWhatThatMeans) {
  MakeDocument(3);
  const std::string sound = bytes_;
  const auto protect = [&] {
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  };
  {
    SCOPED_TRACE("an unfinished save");
    bytes_[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    Write();
    protect();
    Tdbm& m = Start();
    EXPECT_TRUE(m.ReadOnly());
    EXPECT_EQ(Numbers(m), Range(1, 3));
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 1u);  // no repair offered
    const std::u16string& text = calls[0].dlg.text;
    EXPECT_NE(text.find(u"schreibgeschützt"), std::u16string::npos) << zet::WideToUtf8(text);
    EXPECT_NE(text.find(u"Das letzte Speichern in diesem Dokument wurde nicht abgeschlossen. Es kann unvollständig "
                        u"sein, bis es mit Schreibrecht geöffnet und repariert wird."),
              std::u16string::npos)
        << zet::WideToUtf8(text);
    EXPECT_EQ(calls[0].dlg.type, zetgui::TMsgDlgType::mtWarning);
    Stop();
    EXPECT_EQ(zettest::ReadFile(file_), bytes_);
  }
  {
    SCOPED_TRACE("damage");
    std::filesystem::permissions(file_, std::filesystem::perms::owner_all);
    bytes_ = sound;
    std::memset(Page(DataPages().rbegin()->second.front()), 0, kPageSize);  // the receipts' page
    Write();
    protect();
    const std::u16string refusal = zet::AnsiToWide(OpeningRefusal());  // no repair offered
    EXPECT_NE(refusal.find(u"Dieses Dokument ist beschädigt:"), std::u16string::npos) << zet::WideToUtf8(refusal);
    EXPECT_NE(refusal.find(u"Es ist schreibgeschützt und kann erst repariert werden, wenn es mit Schreibrecht "
                           u"geöffnet wird."),
              std::u16string::npos)
        << zet::WideToUtf8(refusal);
    Stop();
    EXPECT_EQ(zettest::ReadFile(file_), bytes_);
  }
}

}  // namespace
}  // namespace zetapp
