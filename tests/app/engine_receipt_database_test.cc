// Documents as engine database files: a new document made by the data
// module, receipts numbered and saved, the file closed and read again by a
// second database object; a file name outside ASCII names the file on disk;
// a new document never overwrites a file; a file that is no document, and
// compaction (not available yet), end in errors that leave the file as it
// was.
#include "app/engine_receipt_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "app/data_module.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "framework/dataset_command.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "platform/os/file.h"
#include "platform/os/os_error.h"
#include "tests/framework/framework_fixture.h"
#include "tests/support/test_util.h"

namespace zetapp {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EngineReceiptDatabaseTest : public zettest::FrameworkFixture {
 protected:
  // The operations of one compaction of a copy of `file` ('w' a write of
  // the copy, 'f' a flush of it, and the compaction's own steps), in order.
  std::string CompactionOperations(const std::filesystem::path& file) {
    const std::filesystem::path probe = dir_ / "probe.vt2";
    std::filesystem::copy_file(file, probe);
    std::string operations;
    {
      TEngineReceiptDatabase database;
      database.SetDatabaseFileName(zettest::W(probe));
      database.Component().MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
      database.CompactDatabase();
    }
    std::filesystem::remove(probe);
    return operations;
  }

  void TearDown() override {
    SetDbm(nullptr);
    module_.reset();
    FrameworkFixture::TearDown();
  }

  Tdbm& Start() {
    module_ = std::make_unique<Tdbm>(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(module_.get());
    module_->DataModuleCreate();
    return *module_;
  }

  std::unique_ptr<Tdbm> module_;
};

TEST_F(EngineReceiptDatabaseTest, ReceiptsSavedInANewDocumentAreInTheFileWhenReopened) {
  // A folder name outside ASCII: the engine gets the name as UTF-8.
  const std::filesystem::path file = dir_ / "Bel\xC3\xA4ge" / "zettelon.vt2";
  std::filesystem::create_directories(file.parent_path());
  zetfw::IniWrite({}, u"DBFile", zettest::W(file));
  ASSERT_FALSE(std::filesystem::exists(file));

  Tdbm& m = Start();
  ASSERT_TRUE(m.ZorDatabase1().Connected());
  EXPECT_EQ(m.ZorDatabase1().DatabaseFileName(), zettest::W(file));
  EXPECT_TRUE(std::filesystem::exists(file));
  std::set<int> numbers;
  const double amounts[] = {12.5, 7, 100, 0.05};
  for (double amount : amounts) {
    TDataSet* z = m.aZettelon();
    z->Append();
    numbers.insert(z->FieldByName("Nr")->AsInteger());
    z->FieldByName("Name")->SetAsString("K\xC3\xBCnzli AG");
    z->FieldByName("Betrag")->SetAsFloat(amount);
    z->Post();
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4}));
  module_.reset();
  SetDbm(nullptr);

  // A second database object, without the data module, reads what the file holds.
  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(file));
  ASSERT_TRUE(database.Exists());
  auto zettelon = database.NewTable("Zettelon", "Zettelon");
  zettelon->Open();
  EXPECT_TRUE(database.Connected());
  ASSERT_EQ(zettelon->RecordCount(), 4);
  std::set<int> stored;
  double sum = 0;
  for (zettelon->First(); !zettelon->Eof(); zettelon->Next()) {
    stored.insert(zettelon->FieldByName("Nr")->AsInteger());
    sum += zettelon->FieldByName("Betrag")->AsFloat();
    EXPECT_EQ(zettelon->FieldByName("Name")->AsString(), "K\xC3\xBCnzli AG");
  }
  EXPECT_EQ(stored, numbers);
  EXPECT_DOUBLE_EQ(sum, 119.55);
  auto beleg = database.NewTable("Beleg", "");
  beleg->Open();
  EXPECT_EQ(beleg->FieldByName("Nr")->AsInteger(), 5);
  // Closing the database closes its tables.
  database.Close();
  EXPECT_FALSE(zettelon->Active());
  EXPECT_FALSE(beleg->Active());

  // Started again, the program numbers on.
  Tdbm& again = Start();
  again.aZettelon()->Append();
  EXPECT_EQ(again.aZettelon()->FieldByName("Nr")->AsInteger(), 5);
  again.aZettelon()->Cancel();
}

// A receipt whose edit has begun (a field typed into, the record locked by
// the edit) is deleted as a shown one is: the delete does not meet the
// edit's own record lock, and the other receipts stay.
TEST_F(EngineReceiptDatabaseTest, AReceiptBeingEditedIsDeleted) {
  zetfw::IniWrite({}, u"DBFile", zettest::W(dir_ / "zettelon.vt2"));
  TDataSet* z = Start().aZettelon();
  for (const char* name : {"Anna", "Bert"}) {
    z->Append();
    z->FieldByName("Name")->SetAsString(name);
    z->FieldByName("Betrag")->SetAsFloat(10);
    z->Post();
  }
  z->Edit();
  z->FieldByName("Name")->SetAsString("Bertha");
  ASSERT_NO_THROW(z->Delete());
  EXPECT_EQ(z->State(), zetdb::dsBrowse);
  module_.reset();
  SetDbm(nullptr);

  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(dir_ / "zettelon.vt2"));
  auto stored = database.NewTable("Zettelon", "Zettelon");
  stored->Open();
  ASSERT_EQ(stored->RecordCount(), 1);
  EXPECT_EQ(stored->FieldByName("Name")->AsString(), "Anna");
}

TEST_F(EngineReceiptDatabaseTest, FailuresLeaveTheFileAsItWas) {
  const std::filesystem::path file = dir_ / "doc.vt2";
  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(file));
  // A missing file does not open.
  EXPECT_FALSE(database.Exists());
  EXPECT_ANY_THROW(database.Open());
  EXPECT_FALSE(std::filesystem::exists(file));

  database.CreateDatabase();
  EXPECT_FALSE(database.Connected());
  database.Open();
  database.ExecSQL("CREATE TABLE Beleg (Nr INTEGER DEFAULT 0);");
  // A statement the engine rejects raises.
  EXPECT_ANY_THROW(database.ExecSQL("CREATE TABLE ("));
  database.Close();
  const std::string bytes = ReadBytes(file);
  ASSERT_FALSE(bytes.empty());

  // A second creation does not touch the document, nor does a compaction
  // refused because the document is still open.
  EXPECT_ANY_THROW(database.CreateDatabase());
  database.Open();
  EXPECT_ANY_THROW(database.CompactDatabase());
  database.Close();
  EXPECT_EQ(ReadBytes(file), bytes);
  database.Open();
  auto beleg = database.NewTable("Beleg", "");
  beleg->Open();
  EXPECT_EQ(beleg->RecordCount(), 0);
  database.Close();

  // A file that is no document is refused.
  const std::filesystem::path text = dir_ / "text.vt2";
  { std::ofstream(text) << std::string(8192, 'x'); }
  TEngineReceiptDatabase other;
  other.SetDatabaseFileName(zettest::W(text));
  EXPECT_ANY_THROW(other.Open());
  EXPECT_FALSE(other.Connected());
}

// Compaction keeps every record of the document.
TEST_F(EngineReceiptDatabaseTest, CompactionKeepsEveryRecord) {
  const std::filesystem::path file = dir_ / "compact.vt2";
  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(file));
  database.CreateDatabase();
  database.Open();
  database.ExecSQL("CREATE TABLE Beleg (Nr INTEGER, Name VARCHAR(30));");
  {
    auto beleg = database.NewTable("Beleg", "");
    beleg->Open();
    for (int i = 1; i <= 300; ++i) {
      beleg->Append();
      beleg->FieldByName("Nr")->SetAsInteger(i);
      beleg->FieldByName("Name")->SetAsString("Zettelon " + std::to_string(i));
      beleg->Post();
    }
    beleg->First();
    for (int i = 0; i < 150; ++i) beleg->Delete();
  }
  database.Close();

  database.CompactDatabase();
  database.Open();
  auto beleg = database.NewTable("Beleg", "");
  beleg->Open();
  EXPECT_EQ(beleg->RecordCount(), 150);
  int sum = 0;
  for (beleg->First(); !beleg->Eof(); beleg->Next()) sum += beleg->FieldByName("Nr")->AsInteger();
  EXPECT_EQ(sum, (151 + 300) * 150 / 2);
  database.Close();
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// A compaction refused because another instance has the document open is
// told as such by the refusal itself, whether the file layer refuses the
// compaction's hold or the check before it sees the other handle: the
// other instance may have closed the document by the time it is asked.
TEST_F(EngineReceiptDatabaseTest, ACompactionRefusedForAnotherInstanceIsBusy) {
  const std::filesystem::path file = dir_ / "busy.vt2";
  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(file));
  database.CreateDatabase();
  std::string refusal;
  {
    const zet::File other = zet::File::Open(file.string(), zet::FileAccess::kReadWrite, zet::FileShare::kShared);
    try {
      database.CompactDatabase();
      ADD_FAILURE() << "compacted while another instance had the document open";
    } catch (const std::exception& e) {
      refusal = e.what();
      EXPECT_TRUE(database.IsBusy(e)) << e.what();
    }
  }
  EXPECT_FALSE(database.InUse()) << refusal;
  database.CompactDatabase();
}

// A compaction that meets a full disk (its copy cannot be made, written or
// synced) fails as such, so the program can say that the disk is full;
// another failure of the device is no full disk. A write or flush of the
// copy refused for good once a save of the copy has begun writing its
// pages leaves that save neither done nor undone: that is the copy's
// failure, no damage of the document (which would offer the repair of a
// sound document), and it is said as the write's or flush's failure, not
// as a file that needs a repair. Either way the document is as it was and
// no copy is left beside it.
TEST_F(EngineReceiptDatabaseTest, ACompactionOnAFullDiskSaysSoAndLeavesTheDocumentAsItWas) {
  const std::filesystem::path file = dir_ / "voll.vt2";
  zetfw::IniWrite({}, u"DBFile", zettest::W(file));
  {
    Tdbm& m = Start();
    TDataSet* z = m.aZettelon();
    for (int i = 1; i <= 40; ++i) {
      z->Append();
      z->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
      z->FieldByName("Betrag")->SetAsFloat(i);
      z->Post();
    }
    SetDbm(nullptr);
    module_.reset();
  }
  const std::string bytes = ReadBytes(file);
  // The copy's last save of several pages (the receipts' records): its
  // flag, a flush, then its pages.
  const std::string operations = CompactionOperations(file);
  const size_t flag = zettest::LastSaveOfSeveralPages(operations);
  ASSERT_NE(flag, std::string::npos) << operations;
  const auto nth = [&](size_t at) { return zettest::OrdinalOfOperation(operations, at); };
  const struct {
    char at;
    int from;  // the first refused operation of its kind
    int error;
    bool no_room;
  } cases[] = {{'c', 1, ENOSPC, true},
               {'w', 1, ENOSPC, true},
               {'y', 1, ENOSPC, true},
               {'w', 1, EIO, false},
               {'w', nth(flag + 3), ENOSPC, true},  // the save's second page
               {'w', nth(flag + 3), EIO, false},
               {'f', nth(flag + 1) + 1, EIO, false}};  // the flush after its pages
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.at + "' " + std::to_string(c.from) + " on, " +
                 zet::SystemErrorText(c.error));
    TEngineReceiptDatabase database;
    database.SetDatabaseFileName(zettest::W(file));
    int seen = 0;
    database.Component().MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == c.at && ++seen >= c.from) throw zet::OsError("write", file.string() + ".tmp", c.error);
    };
    try {
      database.CompactDatabase();
      ADD_FAILURE() << "compacted";
    } catch (const std::exception& e) {
      EXPECT_EQ(database.IsNoRoom(e), c.no_room) << e.what();
      EXPECT_FALSE(database.IsDamage(e)) << e.what();
      EXPECT_EQ(std::string(e.what()).find("needs a repair"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  }
}

// A receipt saved when the disk is full: whatever page the save needs
// first (here a data page of the receipts), the text the program shows
// names the full disk; once there is room again the same receipt saves.
TEST_F(EngineReceiptDatabaseTest, ASaveOnAFullDiskSaysTheDiskIsFull) {
  zetfw::IniWrite({}, u"DBFile", zettest::W(dir_ / "voll.vt2"));
  Tdbm& m = Start();
  auto* session = dynamic_cast<zor::TZORLocalSession*>(
      dynamic_cast<TEngineReceiptDatabase&>(m.ZorDatabase1()).Component().Handle());
  ASSERT_NE(session, nullptr);
  zor::TZORDatabaseFile& file = session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
  // The disk is full past the file's present end: new pages get no space.
  const int64_t end = file.GetSize();
  bool full = true;
  file.SetIoObserver([&](char op, int64_t offset, int64_t count) {
    if (full && (op == 'a' || op == 'w') && offset + count > end) throw zet::OsError("allocate", "voll.vt2", ENOSPC);
  });
  TDataSet* z = m.aZettelon();
  int saved = 0;
  for (; saved < 2000; ++saved) {
    z->Append();
    z->FieldByName("Name")->SetAsString("Kunde " + std::to_string(saved));
    z->FieldByName("Betrag")->SetAsFloat(saved);
    if (!zetfw::DBCmd(z, u"post", 0)) break;
  }
  ASSERT_LT(saved, 2000);
  EXPECT_NE(zetfw::DBMod().DBLastError.find(u"No space left on device"), std::u16string::npos)
      << zet::WideToUtf8(zetfw::DBMod().DBLastError);
  full = false;
  EXPECT_TRUE(zetfw::DBCmd(z, u"post", 0)) << zet::WideToUtf8(zetfw::DBMod().DBLastError);
  file.SetIoObserver(nullptr);
  EXPECT_EQ(z->RecordCount(), saved + 1);
}

}  // namespace
}  // namespace zetapp
