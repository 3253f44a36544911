// The program's restore inside a repair, which makes anew what the repair
// lost, taking it back from the unrepaired document it keeps: it fails
// the repair rather than report done with receipts left behind, never
// hands out a number a receipt had, and its report survives the program.
// An aborted repair says what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_table.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/records/zor_disk_record_manager.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"
#include "tests/app/damaged_document.h"
#include "tests/app/started_instance.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/fakes/fake_password_seam.h"
#include "tests/fakes/fake_time.h"
#include "tests/fakes/fake_wait_seam.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

using zetgui::FakeMessageSeam;

// The text of every question and message of a start, one after another.
std::string Said(const FakeMessageSeam& messages) {
  std::string said;
  for (const FakeMessageSeam::Call& call : messages.calls()) said += zet::WideToUtf8(call.dlg.text) + "\n---\n";
  return said;
}

bool Contains(const std::string& text, std::u16string_view part) {
  return text.find(zet::WideToUtf8(std::u16string(part))) != std::string::npos;
}

class RepairRestoreTest : public zettest::DamagedDocumentTest {
 protected:
  // The program started on the damaged document, every question answered
  // Yes (the repair's among them), its repair heard by `observer`: what it
  // was refused with ("" when it opened); what it said is in messages_.
  std::string StartRepairing(const zettest::ObservedDocument::Observer& observer) {
    messages_ = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    for (int i = 0; i < 8; ++i) messages_->Answer(zetgui::mrYes);
    try {
      auto document = std::make_unique<zettest::ObservedDocument>(observer);
      // A refused write is tried again after a pause, which need not pass.
      document->Component().LockWaitSleeper = &no_pauses_;
      document->Component().Password = password_;
      Tdbm module(std::move(document));
      SetDbm(&module);
      module.DataModuleCreate();
      SetDbm(nullptr);
      return {};
    } catch (const zetdb::EDatabaseError& e) {
      SetDbm(nullptr);
      return zet::WideToUtf8(zet::AnsiToWide(e.what()));
    }
  }

  // The sound document with the counter's page zeroed and the pages `more`.
  std::string WithoutCounter(const std::vector<size_t>& more) {
    std::string damaged = sound_;
    for (const size_t page : more) std::memset(Page(damaged, page), 0, kPageSize);
    std::memset(Page(damaged, DataPages().begin()->second.front()), 0, kPageSize);
    return damaged;
  }

  // A document of 12 receipts and the company's row, whose letterhead
  // (a large value, on pages of its own) is returned.
  std::string MakeCompanyDocument() {
    std::string letterhead = "{\\rtf1\\ansi ";
    for (int i = 0; letterhead.size() < 9000; ++i) letterhead += "Muster AG, Zeile " + std::to_string(i) + "\\par ";
    letterhead += "}";
    MakeDocument(12, [&](Tdbm& module) {
      TDataSet* firma = module.aFirma();
      firma->Append();
      firma->FieldByName("Name")->SetAsString("Muster AG");
      firma->FieldByName("Ort")->SetAsString("Bern");
      firma->FieldByName("Briefkopf")->SetAsString(letterhead);
      firma->Post();
    });
    return letterhead;
  }
  // Checks the open module's company row.
  static void ExpectCompany(Tdbm& module, const std::string& letterhead) {
    TDataSet* firma = module.aFirma();
    ASSERT_EQ(firma->RecordCount(), 1);
    firma->First();
    EXPECT_EQ(firma->FieldByName("Name")->AsString(), "Muster AG");
    EXPECT_EQ(firma->FieldByName("Ort")->AsString(), "Bern");
    EXPECT_EQ(firma->FieldByName("Briefkopf")->AsString(), letterhead);
  }

  // A repair that StartRepairing saw refused with `refused`, after the
  // system refused a write with `error`, failed as a whole: the document is
  // byte for byte `damaged`, nothing lies beside it, and the program said
  // in German that it was not repaired and is unchanged (for a full disk:
  // that the disk is full, and what to do), never that it was repaired.
  void ExpectFailedAsAWhole(const std::string& damaged, const std::string& refused, int error) {
    EXPECT_EQ(zettest::ReadFile(file_), damaged);
    EXPECT_EQ(Beside(), std::set<std::string>{});
    const std::string said = Said(*messages_) + refused;
    EXPECT_TRUE(Contains(refused, u"ist unverändert")) << said;
    EXPECT_TRUE(Contains(refused, error == ENOSPC ? u"nicht genug Platz" : u"konnte nicht repariert")) << said;
    EXPECT_FALSE(Contains(said, u"wurde repariert")) << said;
  }

  std::shared_ptr<FakeMessageSeam> messages_;
  zet::FakeTime no_pauses_;
  const char* password_ = "";  // of the document StartRepairing opens
};

// A write of the restore that the system refuses. A full disk refuses the
// writes, reservations and size changes of the file; a failing device its
// writes and flushes.
struct Refusal {
  int error;
  std::string_view operations;
};
constexpr Refusal kRefusals[] = {{ENOSPC, "was"}, {EIO, "wf"}};

// The restore's writes into the repaired copy refused from one after
// another on (by default every third), for good, as a full disk and as a
// failing device refuse them,
// after two kinds of damage: the table list zeroed (every table made anew,
// every record taken back from the kept original) and the counter's page
// zeroed with a page of receipts (the counter written anew). The repair
// fails as a whole: the document is byte for byte as it was, nothing lies
// beside it, and the program says in German that it was not repaired and
// is unchanged (for a full disk: that the disk is full, and what to do),
// never that it was repaired.
TEST_F(RepairRestoreTest, ARestoreThatCannotWriteFailsTheRepairAndLeavesTheDocumentAsItWas) {
  MakeDocument(20);
  const std::vector<size_t> receipt_pages = DataPages().rbegin()->second;
  std::string catalog_lost = sound_;
  std::memset(Page(catalog_lost, PagesOfType(zor::ptTableList).front()), 0, kPageSize);
  const struct {
    const char* what;
    std::string damaged;
  } damages[] = {{"the table list zeroed", catalog_lost},
                 {"the counter page and a receipt page zeroed", WithoutCounter({receipt_pages[1]})}};
  for (const auto& damage : damages) {
    for (const Refusal& refusal : kRefusals) {
      // How many writes of the refused kinds the restore makes.
      Reset(damage.damaged);
      int writes = 0;
      ASSERT_EQ(StartRepairing([&](char operation, bool restoring) {
                  if (restoring && refusal.operations.find(operation) != std::string_view::npos) ++writes;
                }),
                "");
      ASSERT_GT(writes, 0);
      for (int first = 0; first < writes; ++first) {
        // Every third write (the two refusals in turn) and the last; with
        // ZET_REPAIR_EVERY_STEP=1 every one.
        const int phase = refusal.error == ENOSPC ? 0 : 1;
        if (std::getenv("ZET_REPAIR_EVERY_STEP") == nullptr && (first + phase) % 3 != 0 && first + 1 != writes)
          continue;
        SCOPED_TRACE(std::string(damage.what) + ", " + zet::SystemErrorText(refusal.error) + " from the restore's write " +
                     std::to_string(first + 1) + " of " + std::to_string(writes) + " on");
        Reset(damage.damaged);
        int seen = 0;
        const std::string refused = StartRepairing([&](char operation, bool restoring) {
          if (!restoring || refusal.operations.find(operation) == std::string_view::npos) return;
          if (seen++ >= first) throw zet::OsError("write", file_.string(), refusal.error);
        });
        ExpectFailedAsAWhole(damage.damaged, refused, refusal.error);
        if (HasFailure()) return;
      }
    }
  }
}

// The engine's copy of the tables (the repair proper, before the restore)
// cannot write, from one of its writes on, as a disk that fills up while
// the copy grows refuses them; the room comes back once the copy is gone.
// The document, plain and enciphered, has lost the counter's page and its
// last page of receipts, so the copy passes over what it cannot read. A
// record it read but could not write fails the repair as a whole, as in
// the restore: the document is byte for byte as it was, nothing lies
// beside it, and the program says in German that it was not repaired (for
// a full disk: that the disk is full), never that it was repaired.
TEST_F(RepairRestoreTest, AnEngineCopyThatCannotWriteFailsTheRepairAndLeavesTheDocumentAsItWas) {
  MakeDocument(8);
  const std::string plain = WithoutCounter({DataPages().rbegin()->second.back()});
  {
    zor::TZORDatabase encipher;
    encipher.SetDatabaseName("Encipher");
    encipher.SetDatabaseFileName(file_.string());
    ASSERT_EQ(encipher.ChangePassword("geheim", zor::craRijndael_128), "");
  }
  sound_ = zettest::ReadFile(file_);
  const std::string enciphered = WithoutCounter({DataPages().rbegin()->second.back()});
  int run = -1;
  for (const auto& [password, damaged] : {std::pair{"", plain}, std::pair{"geheim", enciphered}}) {
    password_ = password;
    for (const Refusal& refusal : kRefusals) {
      ++run;
      // The copy's writes lie between the copy's own opening of the
      // document (its second, after the check before the repair) and its
      // closing ('x').
      int openings = 0;
      bool copying = false;
      const auto copy_writes = [&](char operation) {
        if (operation == 'o') copying = ++openings == 2;
        if (operation == 'x') copying = false;
        return copying && refusal.operations.find(operation) != std::string_view::npos;
      };
      Reset(damaged);
      int writes = 0;
      ASSERT_EQ(StartRepairing([&](char operation, bool) { writes += copy_writes(operation) ? 1 : 0; }), "");
      ASSERT_GT(writes, 0);
      for (int first = 0; first < writes; ++first) {
        // Every 15th write, each of the four runs from another one on, and
        // the last; with ZET_REPAIR_EVERY_STEP=1 every one.
        if (std::getenv("ZET_REPAIR_EVERY_STEP") == nullptr && (first + 4 * run) % 15 != 0 && first + 1 != writes)
          continue;
        SCOPED_TRACE(std::string(*password_ == '\0' ? "plain, " : "enciphered, ") +
                     zet::SystemErrorText(refusal.error) + " from the copy's write " + std::to_string(first + 1) +
                     " of " + std::to_string(writes) + " on");
        Reset(damaged);
        openings = 0;
        int seen = 0;
        const std::string refused = StartRepairing([&](char operation, bool) {
          if (copy_writes(operation) && seen++ >= first) throw zet::OsError("write", file_.string(), refusal.error);
        });
        ExpectFailedAsAWhole(damaged, refused, refusal.error);
        if (HasFailure()) return;
      }
    }
  }
}

// Another program gives the name chosen for the kept copy of the damaged
// document to a file of its own during the repair, just before the kept
// copy was to take it: the repair never writes over that file and fails
// as a whole. The document is byte for byte as it was, the other file
// untouched, nothing else beside them, and the program says in German what
// happened; the next repair keeps the damaged document under the next free
// name and names that one.
TEST_F(RepairRestoreTest, ARepairWhoseKeptNameIsTakenMeanwhileFailsAndSaysSo) {
  MakeDocument(20);
  const std::string damaged = WithoutCounter({});
  Reset(damaged);
  const std::filesystem::path taken = file_.parent_path() / "zettelon.vor-reparatur.vt2";
  const std::string other = "eine Datei eines anderen Programms";
  const std::string refused = StartRepairing([&](char operation, bool) {
    if (operation == 'k') zettest::WriteFile(taken, other);
  });
  const std::string said = Said(*messages_) + refused;
  EXPECT_TRUE(Contains(refused, u"Das Dokument konnte nicht repariert werden: Während der Reparatur hat ein "
                                u"anderes Programm die Datei „" +
                                    zet::Utf8ToWide(taken.string()) + u"“ angelegt"))
      << said;
  EXPECT_TRUE(Contains(refused, u"Das Dokument ist unverändert")) << said;
  EXPECT_TRUE(Contains(refused, u"wird die Reparatur wieder angeboten")) << said;
  EXPECT_FALSE(Contains(said, u"wurde repariert")) << said;
  EXPECT_EQ(refused.find("Native error"), std::string::npos) << refused;
  EXPECT_EQ(zettest::ReadFile(file_), damaged);
  EXPECT_EQ(Beside(), std::set<std::string>{"zettelon.vor-reparatur.vt2"});
  EXPECT_EQ(zettest::ReadFile(taken), other);

  ASSERT_EQ(StartRepairing([](char, bool) {}), "");
  EXPECT_TRUE(Contains(Said(*messages_), u"zettelon.vor-reparatur-2.vt2")) << Said(*messages_);
  EXPECT_EQ(Beside(), (std::set<std::string>{"zettelon.vor-reparatur.vt2", "zettelon.vor-reparatur-2.vt2"}));
  EXPECT_EQ(zettest::ReadFile(file_.parent_path() / "zettelon.vor-reparatur-2.vt2"), damaged);
  EXPECT_EQ(zettest::ReadFile(taken), other);
}

// The counter's page is lost, and with it what else a repair might take
// the next number from: a page of receipts (the last, one in the middle,
// the first; with every index page too), receipts deleted before the loss
// (the last three, and so after a compaction), a data page copied over the
// last page of receipts (every page reads, but the records it held are
// gone). Only the counter knows the numbers given, so none of these gives
// a number by itself: every start refuses to number, in German, until the
// user sets it, and proposes one above the highest number a receipt still
// has (the receipts' index in the kept original holds those of the lost
// pages).
TEST_F(RepairRestoreTest, ALostCounterNeverHandsOutANumberAReceiptHad) {
  MakeDocument(40);
  const std::string whole = sound_;
  const std::vector<size_t> receipt_pages = DataPages().rbegin()->second;
  ASSERT_GE(receipt_pages.size(), 3u);
  std::vector<size_t> last_and_indexes = PagesOfType(zor::ptTableIndex);
  last_and_indexes.push_back(receipt_pages.back());
  std::string copied_over_last = WithoutCounter({});
  std::memcpy(Page(copied_over_last, receipt_pages.back()), Page(copied_over_last, receipt_pages.front()), kPageSize);
  // The document without its last three receipts (the counter stays at
  // 41), as it is and compacted.
  std::string deleted;
  std::string deleted_compacted;
  {
    TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zettest::W(file_));
    document.ExecSQL("DELETE FROM Zettelon WHERE Nr > 37;\n");
    document.Close();
    sound_ = zettest::ReadFile(file_);
    deleted = WithoutCounter({});
    document.CompactDatabase();
    sound_ = zettest::ReadFile(file_);
    deleted_compacted = WithoutCounter({});
  }
  sound_ = whole;
  const struct {
    const char* what;
    std::string damaged;
    int proposed;  // 0: not looked at
  } cases[] = {
      {"the last receipts page", WithoutCounter({receipt_pages.back()}), 41},
      {"a receipts page in the middle", WithoutCounter({receipt_pages[receipt_pages.size() / 2]}), 41},
      {"the first receipts page", WithoutCounter({receipt_pages.front()}), 41},
      {"the last receipts page and every index page", WithoutCounter(last_and_indexes), 0},
      {"the last three receipts deleted before", deleted, 38},
      {"the last three receipts deleted and the document compacted before", deleted_compacted, 38},
      {"a receipts page copied over the last one", copied_over_last, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the counter page zeroed, ") + c.what);
    Reset(c.damaged);
    for (int start = 0; start < 2; ++start) {
      const std::string said = zettest::StartAndSave(zetgui::mrYes);
      EXPECT_EQ(said.rfind("refused ", 0), 0u) << said;
      EXPECT_TRUE(Contains(said, u"von Hand gesetzt")) << said;
      if (c.proposed != 0)
        EXPECT_TRUE(Contains(said, u"vorgeschlagen wird darum " + zet::AnsiToWide(std::to_string(c.proposed))))
            << said;
    }
  }
}

// The document cut inside a page of receipts, as a copy that stopped or a
// disk that lost the file's tail leaves it: the repair writes past the cut
// (the receipts' index pages that were there), and the cut page's lost
// tail then reads as zeros in the file. No receipt comes back with values
// it never had (an amount of 0.00): each receipt the repaired document
// holds is the one that was saved, and the cut page's receipts are named
// as not read (they stay in the kept original).
TEST_F(RepairRestoreTest, ADocumentCutInsideAPageOfReceiptsGetsNoReceiptWithValuesItNeverHad) {
  MakeDocument(400);
  const std::vector<size_t> receipt_pages = DataPages().rbegin()->second;
  const std::vector<size_t> indexes = PagesOfType(zor::ptTableIndex);
  ASSERT_GT(indexes.back(), receipt_pages.front());
  // Cut in the last receipts page before an index page, at a spread of
  // places within it.
  size_t page = receipt_pages.front();
  for (const size_t p : receipt_pages)
    if (p < indexes.back()) page = p;
  for (const size_t into : {size_t{100}, kPageSize / 3, kPageSize / 2, kPageSize * 3 / 4, kPageSize - 100}) {
    SCOPED_TRACE("cut " + std::to_string(into) + " bytes into page " + std::to_string(page));
    Reset(sound_.substr(0, kFirstPage + page * kPageSize + into));
    ASSERT_EQ(StartRepairing([](char, bool) {}), "") << Said(*messages_);
    EXPECT_TRUE(Contains(Said(*messages_), u"on data page " + zet::AnsiToWide(std::to_string(page)) +
                                                u" could not be read"))
        << Said(*messages_);
    TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zettest::W(file_));
    const std::unique_ptr<TDataSet> receipts = document.NewTable("Zettelon", "");
    receipts->Open();
    int held = 0;
    for (receipts->First(); !receipts->Eof(); receipts->Next()) {
      const int nr = receipts->FieldByName("Nr")->AsInteger();
      EXPECT_EQ(receipts->FieldByName("Betrag")->AsFloat(), nr) << "receipt " << nr;
      EXPECT_EQ(receipts->FieldByName("Name")->AsString(), "Kunde " + std::to_string(nr)) << "receipt " << nr;
      ++held;
    }
    EXPECT_GT(held, 0);
  }
}

// A document whose header counts far more pages than the file holds (the
// count damaged, up to the largest a header can hold), with its catalog
// intact and with its table list zeroed. Opening it is damage, which
// offers the repair; the repair walks only the pages the file holds, takes
// every receipt back, names none of the pages the file never had as lost,
// and says that the header counted them. The document then takes saves.
// (How fast: bench/repair_header_count.cc.)
TEST_F(RepairRestoreTest, AHeaderCountingPagesTheFileNeverHadIsRepairedAndSaysSo) {
  MakeDocument(12);
  const size_t table_list = PagesOfType(zor::ptTableList).front();
  for (const int32_t counted : {2000000, INT32_MAX}) {
    for (const bool catalog_lost : {false, true}) {
      SCOPED_TRACE(std::to_string(counted) + (catalog_lost ? " pages counted, the table list zeroed" : " pages counted"));
      std::string damaged = sound_;
      zor::TZORDBHeader header;
      header.Decode(reinterpret_cast<const uint8_t*>(damaged.data()));
      header.TotalPageCount = counted;
      header.Encode(reinterpret_cast<uint8_t*>(damaged.data()));
      if (catalog_lost) std::memset(Page(damaged, table_list), 0, kPageSize);
      Reset(damaged);
      ASSERT_EQ(StartRepairing([](char, bool) {}), "") << Said(*messages_);
      const std::string said = Said(*messages_);
      EXPECT_TRUE(Contains(said, u"Dieses Dokument ist beschädigt")) << said;
      const std::string held = std::to_string((sound_.size() - kFirstPage) / kPageSize);
      if (catalog_lost)
        EXPECT_TRUE(Contains(said, u"Die Tabelle „Zettelon“ ging verloren und wurde neu angelegt; 12 Einträge")) << said;
      EXPECT_TRUE(Contains(said, u"header counts " + zet::AnsiToWide(std::to_string(counted)) +
                                     u" pages, but the file never had more than " + zet::AnsiToWide(held)))
          << said;
      // The zeroed table list is the one page named as lost.
      EXPECT_FALSE(Contains(said, u"Die Seiten ")) << said;
      EXPECT_EQ(Contains(said, u"Die Seite " + zet::AnsiToWide(std::to_string(table_list)) +
                                   u" des aufbewahrten Originals ist nicht lesbar"),
                catalog_lost)
          << said;
      EXPECT_FALSE(Contains(said, u"could not be read")) << said;
      std::multiset<int> expected;
      for (int nr = 1; nr <= 12; ++nr) expected.insert(nr);
      EXPECT_EQ(zettest::ReceiptNumbersIn(file_), expected);
      EXPECT_EQ(zettest::StartAndSave(), "saved 13");
    }
  }
}

// A document with the company's row and the next number set by the user
// (500), copied by a compaction, by a change of password (enciphering it)
// or by a repair, then with each page of its catalog zeroed, and with the
// table list and the receipts' record-page index zeroed together: the
// repair makes every table anew and each takes its records back from the
// kept original, told by its definition as the copy stored it. Every
// receipt and the company's row come back, and the next receipt is 500.
TEST_F(RepairRestoreTest, ACopiedDocumentGetsEveryTableBackAfterItsCatalogIsLost) {
  const std::string letterhead = MakeCompanyDocument();
  {
    zettest::Answering answers(zetgui::mrYes);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.DataModuleCreate();
    module.aBeleg()->Edit();
    module.aBeleg()->FieldByName("Nr")->SetAsInteger(500);
    module.aBeleg()->Post();
    SetDbm(nullptr);
  }
  const std::string made = zettest::ReadFile(file_);
  auto passwords = std::make_shared<zetgui::FakePasswordSeam>();
  zetgui::ScopedInstall<zetgui::PasswordSeam> install(passwords);
  for (int i = 0; i < 200; ++i) passwords->AnswerOk(u"geheim");
  const struct {
    const char* road;
    std::function<void(zor::TZORDatabase&)> copy;
  } roads[] = {
      {"compacted", [](zor::TZORDatabase& d) { ASSERT_TRUE(d.CompactDatabase()); }},
      {"enciphered by a change of password", [](zor::TZORDatabase& d) { d.ChangePassword("geheim"); }},
      {"repaired", [](zor::TZORDatabase& d) { d.RepairDatabase(); }},
  };
  for (const auto& road : roads) {
    zettest::WriteFile(file_, made);
    int32_t record_pages = -1;
    {
      TEngineReceiptDatabase document;
      document.SetDatabaseFileName(zettest::W(file_));
      road.copy(document.Component());
      const std::unique_ptr<TDataSet> receipts = document.NewTable("Zettelon", "");
      receipts->Open();
      const auto* cursor = dynamic_cast<const zor::TZORLocalCursor*>(dynamic_cast<zor::TZORTable&>(*receipts).Handle());
      record_pages = dynamic_cast<const zor::TZORDiskTableData*>(cursor->TableData())
                         ->DiskRecordManager()
                         ->RecordPageIndex()
                         .RootPageNo();
    }
    const std::string copied = zettest::ReadFile(file_);
    const auto page_of_type = [&](uint16_t type) {
      for (size_t p = 0; kFirstPage + (p + 1) * kPageSize <= copied.size(); ++p) {
        std::string bytes = copied;
        if (zor::ReadUInt16(Page(bytes, p) + zor::page_header::kPageType) == type) return p;
      }
      ADD_FAILURE() << "no page of type " << type;
      return size_t{0};
    };
    const size_t table_list = page_of_type(zor::ptTableList);
    const struct {
      const char* what;
      std::vector<size_t> pages;
    } damages[] = {
        {"the system directory", {page_of_type(zor::ptFileSystemDirectory)}},
        {"the sessions file", {page_of_type(zor::ptActiveSessionList)}},
        {"the table list", {table_list}},
        {"the table list and the receipts' record-page index", {table_list, static_cast<size_t>(record_pages)}},
    };
    for (const auto& damage : damages) {
      SCOPED_TRACE(std::string(road.road) + ", " + damage.what + " zeroed");
      std::string damaged = copied;
      for (const size_t page : damage.pages) std::memset(Page(damaged, page), 0, kPageSize);
      Reset(damaged);
      ASSERT_EQ(StartRepairing([](char, bool) {}), "") << Said(*messages_);
      const std::string said = Said(*messages_);
      EXPECT_TRUE(Contains(said, u"„Zettelon“ ging verloren und wurde neu angelegt; 12 Einträge")) << said;
      EXPECT_TRUE(Contains(said, u"„Firma“ ging verloren und wurde neu angelegt; 1 Eintrag")) << said;
      std::multiset<int> expected;
      for (int nr = 1; nr <= 12; ++nr) expected.insert(nr);
      EXPECT_EQ(zettest::ReceiptNumbersIn(file_), expected);
      {
        zettest::Answering answers(zetgui::mrYes);
        Tdbm module(std::make_unique<TEngineReceiptDatabase>());
        SetDbm(&module);
        module.DataModuleCreate();
        ExpectCompany(module, letterhead);
        SetDbm(nullptr);
      }
      EXPECT_EQ(zettest::StartAndSave(), "saved 500");
      if (HasFailure()) return;
    }
  }
}

// The table list zeroed with every index page, the record-page indexes of
// all tables among them: nothing in the kept original leads from a
// definition to its data pages, and no table's pages can be told from
// another's. No receipt is taken (none could be given to the wrong table),
// and the report says how many entries the kept original still holds on
// readable pages that may be the receipts; the kept original is the
// damaged document byte for byte.
TEST_F(RepairRestoreTest, ReceiptsWhosePagesCannotBeToldApartAreCountedInTheReport) {
  MakeDocument(12);
  std::string damaged = sound_;
  std::vector<size_t> zeroed = PagesOfType(zor::ptTableIndex);
  zeroed.push_back(PagesOfType(zor::ptTableList).front());
  for (const size_t page : zeroed) std::memset(Page(damaged, page), 0, kPageSize);
  Reset(damaged);
  ASSERT_EQ(StartRepairing([](char, bool) {}), "") << Said(*messages_);
  const std::string said = Said(*messages_);
  const std::string line_start = zet::WideToUtf8(u"Die Tabelle „Zettelon“ ging verloren und wurde leer neu angelegt: ");
  const size_t at = said.find(line_start);
  ASSERT_NE(at, std::string::npos) << said;
  const std::string line = said.substr(at, said.find('\n', at) - at);
  const std::string count_start = "Dort stehen noch ";
  const size_t count_at = line.find(count_start);
  ASSERT_NE(count_at, std::string::npos) << line;
  // The receipts, and whatever other table's entries may be laid out alike.
  EXPECT_GE(std::atoi(line.c_str() + count_at + count_start.size()), 12) << line;
  EXPECT_TRUE(Contains(line, u" Einträge auf lesbaren Seiten, die ihr gehören können.")) << line;
  EXPECT_EQ(zettest::ReceiptNumbersIn(file_), std::multiset<int>{});
  EXPECT_EQ(zettest::ReadFile(folder_->path() / "zettelon.vor-reparatur.vt2"), damaged);
}

// The table list zeroed: every table is made anew, the company's row with
// its letterhead (a large value, on pages of its own) taken back from the
// kept original as the receipts are. The program is killed after the
// repaired document took the damaged one's place, before it showed its
// report, or while the report is up: the next start shows the report, and
// the one after it no more. The company's row is whole.
TEST_F(RepairRestoreTest, TheReportOfARepairKilledBeforeItWasShownIsShownAtTheNextStart) {
  const std::string letterhead = MakeCompanyDocument();
  std::string damaged = sound_;
  std::memset(Page(damaged, PagesOfType(zor::ptTableList).front()), 0, kPageSize);
  for (const bool while_shown : {false, true}) {
    SCOPED_TRACE(while_shown ? "killed while the report is shown" : "killed before the report is shown");
    Reset(damaged);
    zettest::StoppingChild repairing([&](const std::function<void()>& stop_here) -> int {
      auto messages = std::make_shared<zettest::StoppingAtReport>(while_shown ? stop_here : [] {});
      zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
      Tdbm module(std::make_unique<zettest::ObservedDocument>([&](char operation, bool) {
        if (operation == '.' && !while_shown) stop_here();
      }));
      SetDbm(&module);
      module.DataModuleCreate();
      SetDbm(nullptr);
      return 0;
    });
    ASSERT_TRUE(repairing.Stopped());
    EXPECT_EQ(repairing.Release(true), -1);
    for (int start = 0; start < 2; ++start) {
      auto messages = std::make_shared<FakeMessageSeam>();
      zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
      Tdbm module(std::make_unique<TEngineReceiptDatabase>());
      SetDbm(&module);
      module.DataModuleCreate();
      const std::string said = Said(*messages);
      if (start == 0) {
        ASSERT_EQ(messages->calls().size(), 1u) << said;
        EXPECT_TRUE(Contains(said, u"Das Dokument wurde repariert, aber nicht alles")) << said;
        EXPECT_TRUE(Contains(said, u"Die Tabelle „Firma“ ging verloren und wurde neu angelegt; 1 Eintrag")) << said;
        EXPECT_TRUE(Contains(said, u"Die Tabelle „Zettelon“ ging verloren und wurde neu angelegt; 12 Einträge"))
            << said;
        EXPECT_TRUE(Contains(said, u"zettelon.vor-reparatur.vt2")) << said;
        // What cannot be read is named.
        EXPECT_TRUE(Contains(said, u"Die Seite " + zet::Utf8ToWide(std::to_string(PagesOfType(zor::ptTableList)[0])) +
                                       u" des aufbewahrten Originals ist nicht lesbar"))
            << said;
      } else {
        EXPECT_EQ(messages->calls().size(), 0u) << said;
      }
      ExpectCompany(module, letterhead);
      SetDbm(nullptr);
    }
  }
}

// A report an earlier repair left in the document (one the program was
// stopped before showing, or could not drop once shown) does not stand in
// the way of the next repair, and is not lost with the next repair's
// catalog: where the document's system directory or table list is lost,
// it is taken from the kept original like the other tables' records. Both
// reports are shown, once; a report shown and dropped does not come back
// with a later loss of the catalog.
TEST_F(RepairRestoreTest, AReportLeftByAnEarlierRepairIsShownWithTheNextOne) {
  MakeDocument(5);
  {
    TEngineReceiptDatabase database;
    database.SetDatabaseFileName(zettest::W(file_));
    database.ExecSQL("CREATE TABLE Reparaturbericht (\n  Bericht WIDEMEMO\n);\n");
    const std::unique_ptr<TDataSet> report = database.NewTable("Reparaturbericht", "");
    report->Open();
    report->Append();
    report->FieldByName("Bericht")->SetAsWideString(u"Ein früherer Bericht.");
    report->Post();
  }
  sound_ = zettest::ReadFile(file_);
  const std::string with_report = sound_;
  // The bytes of `file` with its one page of `type` zeroed.
  const auto without = [&](const std::string& file, uint16_t type) {
    sound_ = file;
    std::string damaged = file;
    std::memset(Page(damaged, PagesOfType(type).front()), 0, kPageSize);
    sound_ = with_report;
    return damaged;
  };
  const struct {
    const char* what;
    std::string damaged;
  } damages[] = {
      {"the counter page", WithoutCounter({})},
      {"the system directory", without(with_report, zor::ptFileSystemDirectory)},
      {"the table list", without(with_report, zor::ptTableList)},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(std::string(damage.what) + " zeroed");
    Reset(damage.damaged);
    ASSERT_EQ(StartRepairing([](char, bool) {}), "");
    const std::string said = Said(*messages_);
    EXPECT_TRUE(Contains(said, u"Ein früherer Bericht.\n\nDas Dokument wurde repariert")) << said;
    auto messages = std::make_shared<FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
    {
      Tdbm module(std::make_unique<TEngineReceiptDatabase>());
      SetDbm(&module);
      module.DataModuleCreate();
      EXPECT_EQ(messages->calls().size(), 0u) << Said(*messages);
      EXPECT_EQ(module.aZettelon()->RecordCount(), 5);
      SetDbm(nullptr);
    }
    // Shown and dropped: the next loss of the table list does not bring
    // it back.
    Reset(without(zettest::ReadFile(file_), zor::ptTableList));
    ASSERT_EQ(StartRepairing([](char, bool) {}), "");
    EXPECT_FALSE(Contains(Said(*messages_), u"Ein früherer Bericht.")) << Said(*messages_);
    EXPECT_TRUE(Contains(Said(*messages_), u"Das Dokument wurde repariert")) << Said(*messages_);
  }
}

// The table list zeroed and with it the first page of the company's
// letterhead: the company's row comes back without the letterhead, and the
// report names the value it could not read.
TEST_F(RepairRestoreTest, ACompanyRowWhoseLetterheadCannotBeReadComesBackWithoutIt) {
  MakeCompanyDocument();
  std::string damaged = sound_;
  std::memset(Page(damaged, PagesOfType(zor::ptTableList).front()), 0, kPageSize);
  std::memset(Page(damaged, PagesOfType(zor::ptTableBlob).front()), 0, kPageSize);
  Reset(damaged);
  ASSERT_EQ(StartRepairing([](char, bool) {}), "");
  const std::string said = Said(*messages_);
  EXPECT_TRUE(Contains(said, u"Der Wert „Briefkopf“ von Eintrag 1 auf Seite")) << said;
  EXPECT_TRUE(Contains(said, u"der Tabelle „Firma“ konnte nicht gelesen werden; der Eintrag wurde ohne ihn übernommen"))
      << said;
  Tdbm module(std::make_unique<TEngineReceiptDatabase>());
  SetDbm(&module);
  module.DataModuleCreate();
  ExpectCompany(module, "");
  SetDbm(nullptr);
}

// The user presses Abort in the repair's wait window: the repair stops,
// the document is byte for byte as it was with nothing beside it, and the
// program says in German that the document was not repaired and is
// unchanged, and that opening it again offers the repair again; it does,
// and then repairs it.
TEST_F(RepairRestoreTest, AnAbortedRepairSaysSoAndTheNextOpeningOffersItAgain) {
  MakeDocument(40);
  std::string damaged = sound_;
  std::memset(Page(damaged, DataPages().rbegin()->second.back()), 0, kPageSize);
  Reset(damaged);
  {
    zetgui::ScopedInstall<zetgui::WaitSeam> aborting(std::make_shared<zetgui::AbortingWaitSeam>(1));
    const std::string refused = StartRepairing([](char, bool) {});
    EXPECT_TRUE(Contains(refused, u"Die Reparatur wurde abgebrochen")) << refused;
    EXPECT_TRUE(Contains(refused, u"unverändert")) << refused;
    EXPECT_TRUE(Contains(refused, u"wird die Reparatur wieder angeboten")) << refused;
    EXPECT_EQ(refused.find("Native error"), std::string::npos) << refused;
  }
  EXPECT_EQ(zettest::ReadFile(file_), damaged);
  EXPECT_EQ(Beside(), std::set<std::string>{});
  const std::string again = zettest::StartAndSave(zetgui::mrYes);
  EXPECT_EQ(again, "saved 41");
}

}  // namespace
}  // namespace zetapp
