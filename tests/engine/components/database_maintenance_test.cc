// Table copies and database maintenance: CopyTable between files, compact,
// repair, change of password and cipher, change of settings, executable
// databases. The checks read the results back through fresh components and
// the file's raw bytes; crash safety is shown by children killed with
// SIGKILL in the middle of a compaction.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_damage_errors.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/gui/seam.h"
#include "platform/os/file_system.h"
#include "platform/os/os_error.h"
#include "platform/os/whole_file.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/fakes/fake_wait_seam.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace comptest {
namespace {

using zor::TZORDatabase;
using zor::TZORTable;

using zetgui::AbortingWaitSeam;

class MaintenanceTest : public TableTest {
 protected:
  // Zettelon with `count` records, Name "Zettel <n>" (a text to look for in
  // the file's raw bytes).
  void Fill(int count, std::string_view table_name = "Zettelon") {
    TZORTable& table = CreateZettelon("Z", table_name);
    table.Open();
    for (int i = 1; i <= count; ++i) AppendRow(table, i, "Zettel " + std::to_string(i), i * 1.5);
    table.Close();
  }

  // Every Nr of the table in the file `path` read through a new component.
  std::vector<int> NrsIn(const std::string& path, const std::string& password = {},
                         zor::TZORCryptoAlgorithm cipher = zor::craRijndael_128,
                         std::string_view table_name = "Zettelon") {
    auto database = MakeDatabase("Check", path);
    database->Password = password;
    database->CryptoAlgorithm = cipher;
    database->Open();
    TZORTable table;
    table.SetDatabaseName("Check");
    table.SetTableName(std::string(table_name));
    table.SetIndexName("PK");
    table.Open();
    std::vector<int> nrs = NrsOf(table);
    table.Close();
    return nrs;
  }

  static std::vector<int> Range(int count) {
    std::vector<int> out;
    for (int i = 1; i <= count; ++i) out.push_back(i);
    return out;
  }
};

TEST_F(MaintenanceTest, CopyTableIntoAnotherFileKeepsRecordsAndIndexes) {
  Fill(120);
  const std::string other = PathOf("other.zdb");
  CreateDatabaseFile(other);
  TZORTable& source = Table();
  ASSERT_TRUE(source.CopyTable("Kopie", other));
  EXPECT_EQ(NrsIn(other, {}, zor::craRijndael_128, "Kopie"), Range(120));

  auto check = MakeDatabase("Other", other);
  check->Open();
  TZORTable& copy = Table("Kopie", "Other");
  copy.SetIndexName("ByName");
  copy.Open();
  copy.First();
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), "Zettel 1");
  copy.Last();
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), "Zettel 99");
  EXPECT_DOUBLE_EQ(copy.FieldByName("Betrag")->AsFloat(), 99 * 1.5);
}

// The copy is made of the definitions a restructure would build: the
// table's own indexes, not a temporary one a search made on the way (a
// MEMORY copy would keep it as one of its indexes).
TEST_F(MaintenanceTest, CopyTableLeavesTemporaryIndexesBehind) {
  Fill(3);
  const std::string other = PathOf("other.zdb");
  CreateDatabaseFile(other);
  // Another component keeps the table open, and so the temporary index
  // made below alive while the copy closes and opens the source.
  Table().Open();
  TZORTable& source = Table();
  source.Open();
  bool created = false;
  const zet::AnsiString temporary = source.FindOrCreateIndex({"Betrag"}, {"DESC"}, {"CASE"}, created);
  ASSERT_TRUE(created);
  source.IndexDefs().SetUpdated(false);
  source.UpdateIndexDefs();
  ASSERT_GE(source.IndexDefs().IndexOf(temporary), 0);
  for (const std::string& target : {other, std::string("MEMORY")}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(source.CopyTable("Kopie", target));
    auto check = MakeDatabase("Other", other);
    check->Open();
    TZORTable& copy = Table("Kopie", target == other ? "Other" : "MEMORY");
    copy.IndexDefs().SetUpdated(false);
    copy.UpdateIndexDefs();
    std::set<std::string> names;
    for (int i = 0; i < copy.IndexDefs().Count(); ++i) names.insert(copy.IndexDefs().Items(i).Name());
    EXPECT_EQ(names, (std::set<std::string>{"PK", "ByName"}));
  }
}

TEST_F(MaintenanceTest, CopyTableRefusals) {
  Fill(3);
  TZORTable& source = Table();
  source.SetIndexName("PK");
  source.Open();
  // Onto itself, also through another spelling of the file: refused, source kept.
  const std::string link = PathOf("link.zdb");
  std::filesystem::create_symlink(path_, link);
  for (const std::string& target : {std::string(), link})
    EXPECT_EQ(CodeOf([&] { source.CopyTable("Zettelon", target); }), 30447) << target;
  EXPECT_EQ(NrsOf(source), (std::vector<int>{1, 2, 3}));
  source.Close();

  // An existing table without overwrite: an error, or with errors ignored
  // false and the message in the log.
  CreateZettelon("Z", "Vorhanden");
  EXPECT_EQ(CodeOf([&] { source.CopyTable("Vorhanden"); }), 30448);
  zet::AnsiString log;
  bool go_on = true;
  EXPECT_FALSE(source.CopyTable("Vorhanden", log, go_on, {}, {}, true, false, true, 0, 100));
  EXPECT_EQ(log, "Table '" + path_ + ".Zettelon' already exists");
  // With overwrite the table is replaced by the copy.
  EXPECT_TRUE(source.CopyTable("Vorhanden", log, go_on, {}, {}, false, true, true, 0, 100));
  TZORTable& replaced = Table("Vorhanden");
  replaced.SetIndexName("PK");
  replaced.Open();
  EXPECT_EQ(NrsOf(replaced), (std::vector<int>{1, 2, 3}));
}

TEST_F(MaintenanceTest, CompactReplacesTheFileWithACompleteSmallerCopy) {
  Fill(600);
  TZORTable& table = Table();
  table.Open();
  table.First();
  while (!table.Eof()) {
    if (table.FieldByName("Nr")->AsInteger() > 20)
      table.Delete();
    else
      table.Next();
  }
  table.Close();
  database_->Close();
  const auto before = std::filesystem::file_size(path_);
  // A leftover of an earlier crash beside the database is only an old copy.
  zet::WriteWholeFile(path_ + ".tmp", "leftover");

  ASSERT_TRUE(database_->CompactDatabase());
  EXPECT_LT(std::filesystem::file_size(path_), before);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  EXPECT_EQ(NrsIn(path_), Range(20));
}

// A data page in the middle of the table zeroed: compacting, and copying
// the table, stop at the first record they cannot read with the damage
// itself (which the caller can offer to repair), never with a copy that
// lacks the records or a log of its own; the file stays as it was.
TEST_F(MaintenanceTest, CompactingADamagedFileRaisesTheDamageAndChangesNothing) {
  Fill(300);
  database_->Close();
  std::string bytes = zettest::ReadFile(path_);
  constexpr size_t kFirstPage = 380;
  const size_t page_size = static_cast<size_t>(database_->PageSize);
  std::vector<size_t> data_pages;
  for (size_t page = 0; kFirstPage + (page + 1) * page_size <= bytes.size(); ++page) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data()) + kFirstPage + page * page_size;
    if (zor::ReadUInt16(at + zor::page_header::kPageType) == zor::ptTableRecord) data_pages.push_back(page);
  }
  ASSERT_GE(data_pages.size(), 3u);
  std::memset(bytes.data() + kFirstPage + data_pages[data_pages.size() / 2] * page_size, 0, page_size);
  zettest::WriteFile(path_, bytes);
  const auto damage = [](const std::function<void()>& body) {
    try {
      body();
    } catch (const zor::EZORException& e) {
      return zor::IsDamageError(e.NativeError()) ? std::string() : std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(damage([&] { database_->CompactDatabase(); }), "");
  EXPECT_EQ(zettest::ReadFile(path_), bytes);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  CreateDatabaseFile(PathOf("other.zdb"), {});
  EXPECT_EQ(damage([&] {
              TZORTable& table = Table();
              table.CopyTable("Kopie", PathOf("other.zdb"), "");
            }),
            "");
}

// A data page of the table copied over another of its data pages, whole
// (as a misplaced write leaves it), in a table with and without a unique
// index. Reading meets it as damage; so must compacting and changing the
// password, which read the same pages: they stop with the damage itself
// (never a copy whose duplicated records then read as sound, nor a
// duplicate key that is no damage), so that the caller offers the repair,
// and the file stays as it was.
TEST_F(MaintenanceTest, ADataPageCopiedOverAnotherStopsCompactionAndPasswordChangeAsDamage) {
  constexpr size_t kFirstPage = 380;
  constexpr int kRows = 300;
  const auto damage = [](const std::function<void()>& body) {
    try {
      body();
    } catch (const zor::EZORException& e) {
      return zor::IsDamageError(e.NativeError()) ? std::string() : std::string(e.what());
    }
    return std::string("no error");
  };
  for (const bool unique : {true, false}) {
    SCOPED_TRACE(unique ? "with a unique index" : "without a unique index");
    tables_.clear();
    database_->Close();
    std::filesystem::remove(path_);
    CreateDatabaseFile(path_);
    TZORTable& table = Table();
    DefineZettelon(table);
    if (!unique) {
      table.IndexDefs().Clear();
      table.IndexDefs().Add("ByName", "Name", 0);
    }
    table.CreateTable();
    table.Open();
    for (int i = 1; i <= kRows; ++i) AppendRow(table, i, "Zettel " + std::to_string(i), i * 1.5);
    table.Close();
    database_->Close();
    const std::string sound = zettest::ReadFile(path_);
    const size_t page_size = static_cast<size_t>(database_->PageSize);
    std::vector<size_t> data_pages;
    for (size_t page = 0; kFirstPage + (page + 1) * page_size <= sound.size(); ++page) {
      const auto* at = reinterpret_cast<const uint8_t*>(sound.data()) + kFirstPage + page * page_size;
      if (zor::ReadUInt16(at + zor::page_header::kPageType) == zor::ptTableRecord) data_pages.push_back(page);
    }
    ASSERT_GE(data_pages.size(), 4u);
    const size_t n = data_pages.size();
    for (const auto& [from, to] : {std::pair{data_pages[0], data_pages[n / 2]},
                                  std::pair{data_pages[n / 2], data_pages[n - 1]},
                                  std::pair{data_pages[n - 1], data_pages[1]}}) {
      SCOPED_TRACE("page " + std::to_string(from) + " over page " + std::to_string(to));
      std::string bytes = sound;
      std::memcpy(bytes.data() + kFirstPage + to * page_size, bytes.data() + kFirstPage + from * page_size,
                  page_size);
      zettest::WriteFile(path_, bytes);
      EXPECT_EQ(damage([&] { database_->CompactDatabase(); }), "");
      EXPECT_EQ(damage([&] { database_->ChangePassword("geheim"); }), "");
      EXPECT_EQ(database_->Password, "");
      EXPECT_TRUE(zettest::ReadFile(path_) == bytes) << "the file changed";
      EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    }
  }
}

TEST_F(MaintenanceTest, MaintenanceRefusesAnOpenFileAndATargetThatIsTheSource) {
  Fill(5);
  database_->Close();
  const auto original = zet::ReadWholeFile(path_, 1 << 24);
  {
    // Another connection of this process holds the file.
    auto other = MakeDatabase("Other", path_);
    other->Open();
    EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(); }), 42501);
    zet::AnsiString log;
    EXPECT_EQ(CodeOf([&] { database_->RepairDatabase(PathOf("r.zdb"), log); }), 42501);
  }
  {
    // Another process holds the file.
    zettest::HoldingChild child([&] {
      auto other = MakeDatabase("Child", path_);
      other->Open();
      other.release();  // held until the child is killed
      return 0;
    });
    EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(); }), 42501);
    child.Kill();
  }
  const std::string link = PathOf("same.zdb");
  std::filesystem::create_symlink(path_, link);
  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(link); }), 42500);
  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(path_); }), 42500);
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), original);
  EXPECT_EQ(NrsIn(path_), Range(5));
}

// From its copy's end to the rename that puts the copy in the database's
// place, a compaction still holds the database for itself: another
// connection of this process (single- or multi-user) is refused as busy, as
// one of another process is, before it could save a record that the copy
// does not hold.
TEST_F(MaintenanceTest, AnotherConnectionOfThisProcessIsKeptOutUntilTheCopyIsInPlace) {
  Fill(50);
  database_->Close();
  for (const char at : {'t', 'y', 'r'}) {
    SCOPED_TRACE(std::string("at '") + at + "'");
    int refused = 0;
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation != at) return;
      for (const bool multi_user : {false, true}) {
        auto other = MakeDatabase("Other", path_, multi_user);
        try {
          other->Open();
          TZORTable table;
          table.SetDatabaseName("Other");
          table.SetTableName("Zettelon");
          table.Open();
          AppendRow(table, 1000, "Daneben", 1);
        } catch (const zor::EZORFileInUse&) {
          ++refused;
        }
      }
    };
    ASSERT_TRUE(database_->CompactDatabase());
    database_->MaintenanceIoObserver = nullptr;
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(NrsIn(path_), Range(50));
  }
}

// An opening of the component met the database while another process had
// it open, single-user as the component opens it, and was read-only; the
// component keeps that state (as one does when the compaction's own first
// look at the file meets another connection that closes right after). The
// compaction's opening is its own: once the other is gone it holds the file
// for itself and puts the copy in its place; while the other still has it,
// it is refused as in use and leaves the file as it was. It never copies
// from an opening that holds nothing and then fails at the rename in
// English (42502, "the target is not held open exclusively").
TEST_F(MaintenanceTest, ACompactionAfterAnOpeningThatFoundTheFileBusyHoldsTheFileItself) {
  Fill(20);
  database_->Close();
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "the other has closed it" : "the other keeps it open");
    const std::string before = zettest::ReadFile(path_);
    zettest::HoldingChild other([&] {
      MakeDatabase("Other", path_).release()->Open();  // kept until the child ends
      return 0;
    });
    ASSERT_EQ(other.setup_code(), 0);
    database_->Open();
    ASSERT_TRUE(database_->ReadOnly);
    database_->Close();
    if (released) other.Release();
    const int32_t code = CodeOf([&] { database_->CompactDatabase(); });
    if (released) {
      EXPECT_EQ(code, 0);
    } else {
      EXPECT_EQ(code, zor::err::kDatabaseMaintenanceFileInUse.Code);
      EXPECT_TRUE(zettest::ReadFile(path_) == before);
    }
    EXPECT_FALSE(database_->Connected());
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    EXPECT_EQ(NrsIn(path_), Range(20));
    database_->ReadOnly = false;
  }
}

// A database file nobody may write (its write permissions taken away) is
// not replaced by a compaction's copy: the compaction is refused before any
// copy is made, and says why (45704), not that the rename failed.
TEST_F(MaintenanceTest, AFileNobodyMayWriteIsNotCompactedInPlace) {
  Fill(5);
  database_->Close();
  const std::string before = zettest::ReadFile(path_);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  std::string operations;
  database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(); }), zor::err::kDatabaseMaintenanceReadOnlyFile.Code);
  database_->MaintenanceIoObserver = nullptr;
  EXPECT_EQ(operations.find('c'), std::string::npos) << operations;
  EXPECT_TRUE(zettest::ReadFile(path_) == before);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

// A folder nobody may write (its write permissions taken away) takes no
// copy and no rename: a compaction, a change of password and a repair are
// refused before any copy is made and say why (45704), not that the copy
// could not be created. The file stays as it was and nothing is left
// beside it; with the folder writable again the same compaction runs.
TEST_F(MaintenanceTest, AFolderNobodyMayWriteIsRefusedBeforeAnyCopy) {
  Fill(5);
  database_->Close();
  namespace fs = std::filesystem;
  const fs::path folder = PathOf("schreibgeschuetzt");
  fs::create_directory(folder);
  const std::string path = (folder / "z.zdb").string();
  fs::copy_file(path_, path);
  database_->SetDatabaseFileName(path);
  const std::string before = zettest::ReadFile(path);
  struct Unprotect {
    fs::path folder;
    ~Unprotect() { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); }
  } unprotect{folder};
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const struct {
    const char* what;
    std::function<void()> maintenance;
  } cases[] = {{"compaction", [&] { database_->CompactDatabase(); }},
               {"change of password", [&] { database_->ChangePassword("neu"); }},
               {"repair", [&] { database_->RepairDatabase(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string operations;
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
    std::string message;
    EXPECT_EQ(CodeOf(c.maintenance, &message), zor::err::kDatabaseMaintenanceReadOnlyFile.Code) << message;
    database_->MaintenanceIoObserver = nullptr;
    EXPECT_EQ(operations.find('c'), std::string::npos) << operations;
    EXPECT_TRUE(zettest::ReadFile(path) == before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"z.zdb"});
    EXPECT_EQ(database_->Password, "");
  }
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(NrsIn(path), Range(5));
}

// The copy's flushes fail for good from one of them on (each in turn): a
// compaction whose copy is not whole and flushed, its last commit's
// included, stops, says so with the flush's failure, and leaves the
// database byte for byte as it was and no copy beside it; never that the
// copy it removed needs a repair, also while the copy is being made. One
// that returns has put a sound copy in place: it opens without asking for
// a repair and holds every record.
TEST_F(MaintenanceTest, ACompactionWhoseCopyCannotBeFlushedStopsAndChangesNothing) {
  Fill(60);
  database_->Close();
  const std::string original = zettest::ReadFile(path_);
  std::string operations;
  database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
  ASSERT_TRUE(database_->CompactDatabase());
  const size_t copy_flushes = static_cast<size_t>(std::count(operations.begin(), operations.end(), 'f'));
  ASSERT_GE(copy_flushes, 2u) << operations;
  // Each save of the copy flushes after its flag (a failure there puts the
  // flag back: the save failed) and after its pages (the save is neither
  // done nor undone). The save that makes the copy (the creation's error),
  // the first table's and the last one's.
  const struct {
    size_t failing;
    int32_t code;
  } cases[] = {{1, zor::err::kDatabaseCreateDatabaseError.Code},
               {2, zor::err::kDatabaseCreateDatabaseError.Code},
               {3, zor::err::kDatabaseCopyTableProblem.Code},
               {4, zor::err::kDatabaseCopyUnfinished.Code},
               {copy_flushes - 1, zor::err::kDatabaseCopyTableProblem.Code},
               {copy_flushes, zor::err::kDatabaseCopyUnfinished.Code}};
  for (const auto& [failing, code] : cases) {
    SCOPED_TRACE("every flush of the copy from its " + std::to_string(failing) + ". of " +
                 std::to_string(copy_flushes) + " on fails");
    zettest::WriteFile(path_, original);
    size_t flushes = 0;
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == 'f' && ++flushes >= failing) throw zet::OsError("flush", path_ + ".tmp", EIO);
    };
    std::string message;
    EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(); }, &message), code);
    EXPECT_NE(message.find(zet::SystemErrorText(EIO)), std::string::npos) << message;
    EXPECT_EQ(message.find("needs a repair"), std::string::npos) << message;
    EXPECT_TRUE(zettest::ReadFile(path_) == original);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  }
  database_->MaintenanceIoObserver = nullptr;
}

// The folder cannot be synced once the copy is renamed over the database
// (every fsync refused from the rename on): the copy is in the database's
// place, so the maintenance is done and says so with 42506, not that the
// database could not be replaced. A compaction leaves the compacted file,
// a change of password the file and the component under the new password,
// a repair says it apart from its log, which stays empty (it lost
// nothing); no copy is left beside the database.
TEST_F(MaintenanceTest, AFolderThatCannotBeSyncedAfterTheRenameLeavesTheCopyInPlaceAndSaysSo) {
  Fill(30);
  database_->Close();
  const struct {
    const char* what;
    std::function<std::string()> maintenance;  // what it reported
    std::string password;                        // the file's afterwards
  } cases[] = {
      {"compaction", [&] { return std::to_string(CodeOf([&] { database_->CompactDatabase(); })); }, ""},
      {"change of password",
       [&] {
         const int32_t code = CodeOf([&] { database_->ChangePassword("neu"); });
         return std::to_string(code) + (database_->Password == "neu" ? "" : " with the old password");
       },
       "neu"},
      {"repair",
       [&] {
         zet::AnsiString log;
         const int32_t code = CodeOf([&] { log = database_->RepairDatabase(); });
         return std::to_string(code) + " " + log;
       },
       "neu"},
  };
  const std::string folder_not_synced = "was replaced by its copy, but its folder could not be synced";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto identity = zet::IdentityOfFile(path_);
    const int code = zettest::RunInChild([&]() -> int {
      bool filtered = false;
      database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
        if (operation == 'r') filtered = zettest::FailEveryFsync(EIO);
      };
      const std::string reported = c.maintenance();
      if (!filtered) return 77;
      const bool said = std::string(c.what) == "repair"
                            ? reported == "0 " &&
                                  database_->RepairFolderNotSynced().find(folder_not_synced) != std::string::npos
                            : reported == std::to_string(zor::err::kDatabaseReplacedFolderNotSynced.Code);
      if (!said) std::fprintf(stderr, "reported: %s\n", reported.c_str());
      return said ? 0 : 1;
    });
    if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
    EXPECT_EQ(code, 0);
    database_->Password = c.password;
    EXPECT_NE(zet::IdentityOfFile(path_), identity) << "the copy is not in the database's place";
    EXPECT_EQ(NrsIn(path_, c.password), Range(30));
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  }
}

// Another file given the database's name while a maintenance holds the
// old one (someone else replaced it): the copy does not take the place of
// a file it was not made from. The maintenance says that the database is
// in use by another, leaves the other file as it is and removes its copy.
TEST_F(MaintenanceTest, AFileGivenTheDatabasesNameMeanwhileIsNotReplaced) {
  Fill(30);
  database_->Close();
  const std::string filled = zettest::ReadFile(path_);
  const std::function<void()> maintenances[] = {[&] { database_->CompactDatabase(); },
                                                [&] { database_->ChangePassword("neu"); },
                                                [&] { database_->RepairDatabase(); }};
  for (const auto& maintenance : maintenances) {
    const std::string other = path_ + ".other";
    zettest::WriteFile(other, "another file");
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == 'r') std::filesystem::rename(other, path_);
    };
    EXPECT_EQ(CodeOf(maintenance), zor::err::kDatabaseMaintenanceFileInUse.Code);
    database_->MaintenanceIoObserver = nullptr;
    EXPECT_EQ(zettest::ReadFile(path_), "another file");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{std::filesystem::path(path_).filename().string()});
    zettest::WriteFile(path_, filled);  // the next round's database
  }
}

TEST_F(MaintenanceTest, AbortThroughTheWaitWindowLeavesTheDatabaseUntouched) {
  Fill(600);
  Fill(10, "Zweite");
  database_->Close();
  database_->SilentMode = false;
  const auto original = zet::ReadWholeFile(path_, 1 << 24);
  auto seam = std::make_shared<AbortingWaitSeam>(3);
  zetgui::ScopedInstall<zetgui::WaitSeam> install(seam);

  std::string message;
  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(); }, &message), 30456);
  EXPECT_NE(message.find("Terminated by User."), std::string::npos) << message;
  EXPECT_EQ(seam->windows_made, 1);
  EXPECT_EQ(seam->last_message, u"Compacting Database...");
  EXPECT_TRUE(seam->closed);
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), original);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));

  // Change of password: nothing changes, and the log says why.
  auto seam2 = std::make_shared<AbortingWaitSeam>(2);
  zetgui::ScopedInstall<zetgui::WaitSeam> install2(seam2);
  const zet::AnsiString log = database_->ChangePassword("geheim");
  EXPECT_NE(log.find("Terminated by User."), std::string::npos) << log;
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), original);
  EXPECT_EQ(database_->Password, "");

  // Progress through the window without an abort reaches 100.
  auto seam3 = std::make_shared<AbortingWaitSeam>(0);
  zetgui::ScopedInstall<zetgui::WaitSeam> install3(seam3);
  std::vector<int> percents;
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_GT(seam3->messages_processed, 10);
  EXPECT_TRUE(seam3->closed);
  EXPECT_EQ(NrsIn(path_), Range(600));
}

TEST_F(MaintenanceTest, ProgressEventsRunInOrderAndStopTheCopy) {
  Fill(300);
  database_->Close();
  std::vector<std::string> calls;
  std::vector<int> percents;
  database_->BeforeCompact = [&](zetdb::TComponent*) { calls.push_back("before"); };
  database_->AfterCompact = [&](zetdb::TComponent*) { calls.push_back("after"); };
  database_->OnCompactProgress = [&](TZORDatabase*, int32_t percent, bool&) { percents.push_back(percent); };
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(MaintenanceTest, ChangePasswordThroughEveryCipherAndBack) {
  Fill(40);
  database_->Close();
  const std::string secret = "Zettel 37";
  for (int c = 0; c < zor::kCryptoAlgorithmCount; ++c) {
    const auto cipher = static_cast<zor::TZORCryptoAlgorithm>(c);
    const std::string password = "Pw-" + std::to_string(c);
    EXPECT_EQ(database_->ChangePassword(password, cipher), "") << c;
    EXPECT_EQ(database_->Password, password);
    EXPECT_EQ(database_->CryptoAlgorithm, cipher);
    EXPECT_EQ(NrsIn(path_, password, cipher), Range(40)) << c;
    const std::string bytes = zet::ReadWholeFile(path_, 1 << 24);
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "plain text under cipher " << c;
  }
  EXPECT_EQ(database_->ChangePassword("", zor::craRijndael_128), "");
  EXPECT_EQ(NrsIn(path_), Range(40));
  EXPECT_NE(zet::ReadWholeFile(path_, 1 << 24).find(secret), std::string::npos);
}

// A copy that cannot start or cannot finish raises, and leaves the database
// file as it was: an open database, a target without room (/proc has no
// free space at all), a target that cannot be made (a folder stands in its
// place), a table the new file's pages cannot hold.
TEST_F(MaintenanceTest, FailuresOfTheCopyRaiseAndChangeNothing) {
  Fill(5);
  std::string message;
  EXPECT_EQ(DatabaseErrorOf([&] { database_->ChangePassword("neu"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(database_->Password, "");
  database_->Close();
  const auto original = zet::ReadWholeFile(path_, 1 << 24);

  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase("/proc/zettelon.tmp"); }, &message), 20303);
  EXPECT_NE(message.find("There is not enough free space on drive"), std::string::npos) << message;

  std::filesystem::create_directory(path_ + ".tmp");
  EXPECT_EQ(CodeOf([&] { database_->ChangePassword("neu"); }, &message), 30449);
  EXPECT_EQ(message.rfind("Create database error: '", 0), 0u) << message;
  EXPECT_EQ(database_->Password, "");
  std::filesystem::remove(path_ + ".tmp");
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), original);

  {
    // 1000 bytes a record: the 1024-byte pages of the new file cannot hold one.
    database_->Open();
    TZORTable& wide = Table("Breit");
    wide.AdvFieldDefs().Add("Text", zor::aftString, 1000, false);
    wide.CreateTable();
    database_->Close();
  }
  const auto with_wide = zet::ReadWholeFile(path_, 1 << 24);
  zet::AnsiString log;
  EXPECT_EQ(CodeOf([&] { database_->ChangeDatabaseSettings(log, false, "", zor::craRijndael_128, 1024, 8, 16); },
                   &message),
            20199);
  EXPECT_EQ(message.rfind("Problem occured while copying table 'Breit': '", 0), 0u) << message;
  EXPECT_EQ(log.rfind("Problem occured while copying table 'Breit'", 0), 0u) << log;
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), with_wide);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  EXPECT_EQ(NrsIn(path_), Range(5));
}

// A target in a folder that does not exist: the copy cannot be made, and
// says so in the maintenance's words (compaction raises "Create database
// error", repair logs it and returns False), with nothing written.
TEST_F(MaintenanceTest, ATargetInAFolderThatDoesNotExistIsACreateDatabaseError) {
  Fill(5);
  database_->Close();
  const auto original = zet::ReadWholeFile(path_, 1 << 24);
  const std::string target = PathOf("nirgends") + "/kopie.zdb";
  std::string message;
  EXPECT_EQ(CodeOf([&] { database_->CompactDatabase(target); }, &message), 30449);
  EXPECT_EQ(message.rfind("Create database error: '", 0), 0u) << message;
  zet::AnsiString log;
  bool repaired = true;
  EXPECT_EQ(CodeOf([&] { repaired = database_->RepairDatabase(target, log); }), 0);
  EXPECT_FALSE(repaired);
  EXPECT_EQ(log.rfind("Create database error: '", 0), 0u) << log;
  EXPECT_EQ(zet::ReadWholeFile(path_, 1 << 24), original);
  EXPECT_FALSE(std::filesystem::exists(PathOf("nirgends")));
}

TEST_F(MaintenanceTest, ChangeDatabaseSettings) {
  Fill(50);
  database_->Close();
  zet::AnsiString log;
  EXPECT_EQ(CodeOf([&] { database_->ChangeDatabaseSettings(log, false, "", zor::craRijndael_128, 4096, 8, 0); }),
            20274);
  ASSERT_TRUE(database_->ChangeDatabaseSettings(log, false, "x", zor::craBlowfish, 8192, 4, 33)) << log;
  EXPECT_EQ(NrsIn(path_, "x", zor::craBlowfish), Range(50));
  database_->Open();
  EXPECT_EQ(database_->PageSize, 8192);
  EXPECT_EQ(database_->PageCountInExtent, 4);
  EXPECT_EQ(database_->MaxConnections, 33);
  // An open database is refused.
  EXPECT_THROW(database_->ChangeDatabaseSettings(log, false, "", zor::craRijndael_128, 4096, 8, 5),
               std::exception);
}

TEST_F(MaintenanceTest, RepairOfASoundDatabaseReturnsAnEmptyLog) {
  Fill(25);
  Fill(0, "Leer");
  database_->Close();
  EXPECT_EQ(database_->RepairDatabase(), "");
  EXPECT_EQ(NrsIn(path_), Range(25));
  EXPECT_EQ(NrsIn(path_, {}, zor::craRijndael_128, "Leer"), std::vector<int>{});
}

// A file with one page of the table's records and one page of one of its
// indexes overwritten: the repair keeps every record of the other pages
// (the indexes are built anew), and its log tells of the records it lost.
TEST_F(MaintenanceTest, RepairKeepsEveryRecordOfUndamagedPagesAndLogsTheLoss) {
  constexpr int32_t kPageSize = 1024;
  constexpr size_t kFirstPage = 380;  // the file's headers come first
  constexpr int kRows = 400;
  const std::string path = PathOf("kaputt.zdb");
  DatabaseSettings settings;
  settings.page_size = kPageSize;
  CreateDatabaseFile(path, settings);
  auto database = MakeDatabase("K", path);
  database->Open();
  {
    TZORTable& table = CreateZettelon("K");
    table.Open();
    char name[32];
    for (int n = 1; n <= kRows; ++n) {
      std::snprintf(name, sizeof name, "Zettel %06d", n);
      AppendRow(table, n, name, n);
    }
    table.Close();
  }
  tables_.clear();
  database->Close();

  std::string bytes = zettest::ReadFile(path);
  const auto page_at = [&](int32_t page) { return reinterpret_cast<uint8_t*>(bytes.data()) + kFirstPage +
                                                  size_t(page) * kPageSize; };
  const auto type_of = [&](int32_t page) { return zor::ReadUInt16(page_at(page) + zor::page_header::kPageType); };
  const int32_t pages = static_cast<int32_t>((bytes.size() - kFirstPage) / kPageSize);
  // The numbers of the records a page holds, read from their names.
  const auto numbers_in = [&](int32_t page) {
    std::set<int> numbers;
    const std::string text(reinterpret_cast<const char*>(page_at(page)), kPageSize);
    static const std::regex kName("Zettel (\\d{6})");
    for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it)
      numbers.insert(std::stoi((*it)[1]));
    return numbers;
  };
  std::vector<int32_t> record_pages, index_pages;
  for (int32_t page = 0; page < pages; ++page) {
    if (type_of(page) == zor::ptTableRecord && !numbers_in(page).empty()) record_pages.push_back(page);
    // A page of the name index (the record-page index holds no names).
    if (type_of(page) == zor::ptTableIndex && !numbers_in(page).empty()) index_pages.push_back(page);
  }
  ASSERT_GE(record_pages.size(), 4u);
  ASSERT_GE(index_pages.size(), 2u);
  const int32_t record_page = record_pages[record_pages.size() / 2];
  const int32_t index_page = index_pages[index_pages.size() / 2];
  const std::set<int> lost = numbers_in(record_page);
  for (int32_t page : {record_page, index_page})
    for (int32_t i = 0; i < kPageSize; ++i) page_at(page)[i] = static_cast<uint8_t>(0xA5 ^ (i * 31));
  zettest::WriteFile(path, bytes);

  const zet::AnsiString log = database->RepairDatabase();
  EXPECT_NE(log, "");
  std::vector<int> expected;
  for (int n = 1; n <= kRows; ++n)
    if (lost.count(n) == 0) expected.push_back(n);
  const std::vector<int> kept = NrsIn(path, {}, zor::craRijndael_128);
  EXPECT_EQ(kept, expected) << log;
  // The records were appended in order, so record #n is the one with Nr n:
  // the log names exactly the lost ones.
  std::set<int> logged;
  static const std::regex kLost("records #(\\d+) to #(\\d+) on data page \\d+ could not be read\\.\r\n");
  for (std::sregex_iterator it(log.begin(), log.end(), kLost), end; it != end; ++it)
    for (int n = std::stoi((*it)[1]); n <= std::stoi((*it)[2]); ++n) logged.insert(n);
  EXPECT_EQ(logged, lost) << log;
}

TEST_F(MaintenanceTest, MakeExecutableDatabaseWritesTheStubThenTheDatabase) {
  Fill(5);
  database_->Close();
  const std::string stub = PathOf("stub.bin");
  zet::WriteWholeFile(stub, std::string(1000, '\x7f') + "STUB");
  const std::string exe = PathOf("zettelon.run");
  database_->MakeExecutableDatabase(stub, exe);
  const std::string out = zet::ReadWholeFile(exe, 1 << 24);
  EXPECT_EQ(out, zet::ReadWholeFile(stub, 1 << 20) + zet::ReadWholeFile(path_, 1 << 24));
  // Writing over one of its own inputs is refused.
  EXPECT_EQ(CodeOf([&] { database_->MakeExecutableDatabase(stub, path_); }), 42503);
  EXPECT_EQ(NrsIn(path_), Range(5));
}

// A child compacts and is killed with SIGKILL at a chosen progress step;
// the database file then holds every record, whether the old file or the
// new one is in its place. ZET_MAINTENANCE_KILL_POINTS raises the number of
// kill points.
TEST_F(MaintenanceTest, CompactionKilledAtAnyPointLosesNothing) {
  Fill(400);
  Fill(30, "Zweite");
  database_->Close();
  int points = 6;
  if (const char* more = std::getenv("ZET_MAINTENANCE_KILL_POINTS")) points = std::max(points, std::atoi(more));
  // Progress steps of the whole compaction: count them once.
  int steps = 0;
  {
    const std::string probe = PathOf("probe.zdb");
    std::filesystem::copy_file(path_, probe);
    auto database = MakeDatabase("Probe", probe);
    database->OnCompactProgress = [&](TZORDatabase*, int32_t, bool&) { ++steps; };
    ASSERT_TRUE(database->CompactDatabase());
  }
  ASSERT_GT(steps, 2);
  for (int p = 0; p <= points; ++p) {
    const int kill_at = 1 + p * (steps + 1) / points;  // the last one is after the final step
    const int code = zettest::RunInChild([&] {
      int seen = 0;
      database_->OnCompactProgress = [&](TZORDatabase*, int32_t, bool&) {
        if (++seen == kill_at) raise(SIGKILL);
      };
      database_->AfterCompact = [&](zetdb::TComponent*) {
        if (kill_at > steps) raise(SIGKILL);
      };
      database_->CompactDatabase();
      return 0;
    });
    EXPECT_EQ(code, -1) << "the child was not killed at step " << kill_at;
    database_->OnCompactProgress = nullptr;
    database_->AfterCompact = nullptr;
    EXPECT_EQ(NrsIn(path_), Range(400)) << "killed at step " << kill_at;
    EXPECT_EQ(NrsIn(path_, {}, zor::craRijndael_128, "Zweite"), Range(30)) << "killed at step " << kill_at;
  }
  // A compaction after the kills cleans up and succeeds.
  EXPECT_TRUE(database_->CompactDatabase());
  EXPECT_EQ(NrsIn(path_), Range(400));
}

}  // namespace
}  // namespace comptest
