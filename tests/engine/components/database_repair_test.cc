// The repair of a damaged database file: it salvages every record the data
// pages still hold (not only what the table's counts and index lists agree
// on), names what it could not save, keeps the unrepaired file beside the
// repaired one whenever anything was lost, and runs only while nobody else
// has the file open. It touches no file but its own copies (those a stopped
// repair of the same file left among them), gives them the file's
// permissions, and asks each file system it writes on for room first.
//
// The damage is made the way it happens: a save interrupted between its
// page writes leaves some pages old and some new (every mix of one save's
// pages is tried, also with other connections saving on top), a page of
// each kind of a table is zeroed, and a repair is killed midway.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_database_data_list.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_damage_errors.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "engine/storage/records/zor_disk_record_manager.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/gui/seam.h"
#include "platform/os/file_system.h"
#include "platform/os/guid.h"
#include "platform/os/os_error.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace comptest {
namespace {

using zor::TZORDatabase;
using zor::TZORTable;

constexpr int32_t kPageSize = 1024;
constexpr size_t kFirstPage = 380;  // the file's headers come first
constexpr size_t kFlagOffset = 42;   // the header's commit flag

// One save's changed pages, before and after it, and the mixes of them
// an interrupted save can leave: a kill leaves a prefix of them new (pages
// are written in page order), a power cut that loses unsynced writes any
// mix. Every mix with ZET_REPAIR_EVERY_MIX=1, by default the prefixes and
// each page alone new or alone old.
struct InterruptedSave {
  std::string before;
  std::string after;
  std::vector<int32_t> changed;
  std::set<uint32_t> masks;

  // The file as the interrupted save left it: the pages of `mask` new, the
  // others old, the commit flag saying "writing".
  std::string Mix(uint32_t mask) const {
    std::string mixed = before;
    std::memcpy(mixed.data(), after.data(), kFirstPage);
    mixed[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    for (size_t i = 0; i < changed.size(); ++i) {
      const size_t at = kFirstPage + size_t(changed[i]) * kPageSize;
      if (mask & (1u << i)) std::memcpy(mixed.data() + at, after.data() + at, kPageSize);
    }
    return mixed;
  }
};

// The interrupted save adds one record either to a data page that has
// room (the page's slot marks and the counts then can disagree) or on a
// data page of its own (records per page: 20 here).
struct SaveCase {
  const char* what;
  int rows;  // saved before the interrupted save
  bool new_data_page;
};
constexpr SaveCase kSaveCases[] = {
    {"into a data page with room", 30, false},
    {"onto a data page of its own", 40, true},
};

class RepairTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    database_->Close();
    tables_.clear();
    std::filesystem::remove(path_);
    path_ = PathOf("kaputt.zdb");
    DatabaseSettings settings;
    settings.page_size = kPageSize;
    CreateDatabaseFile(path_, settings);
    database_ = MakeDatabase("K", path_);
  }

  // Appends the records first .. last to Zettelon (made when missing); Name
  // "Zettel <nnnnnn>", a text to find in the file's raw bytes. The Nr of
  // each record whose save returned goes to `saved`.
  void Append(int first, int last, std::vector<int>* saved = nullptr) {
    database_->Open();
    TZORTable& table = Table("Zettelon", "K");
    if (!database_->TableExists("Zettelon")) {
      DefineZettelon(table);
      table.CreateTable();
    }
    table.Open();
    char name[32];
    for (int n = first; n <= last; ++n) {
      std::snprintf(name, sizeof name, "Zettel %06d", n);
      AppendRow(table, n, name, n);
      if (saved != nullptr) saved->push_back(n);
    }
    table.Close();
    tables_.clear();
    database_->Close();
  }

  // The case's records saved, then one more: the pages that one save
  // changes in place, and the mixes of them to try.
  InterruptedSave SaveOneAfter(const SaveCase& c) {
    InterruptedSave save;
    NewFile("");
    Append(1, c.rows);
    save.before = zettest::ReadFile(path_);
    Append(c.rows + 1, c.rows + 1);
    save.after = zettest::ReadFile(path_);
    if (save.before.size() != save.after.size()) {
      ADD_FAILURE() << "the save grew the file; the test wants pages changed in place";
      return save;
    }
    bool new_data_page = false;
    for (int32_t page = 0; page < PageCount(save.after); ++page) {
      if (std::memcmp(Page(save.after, page), Page(save.before, page), kPageSize) == 0) continue;
      save.changed.push_back(page);
      if (TypeOf(save.after, page) == zor::ptTableRecord)
        new_data_page = TypeOf(save.before, page) != zor::ptTableRecord;
    }
    if (save.changed.size() < 3 || save.changed.size() > 10 || new_data_page != c.new_data_page) {
      ADD_FAILURE() << save.changed.size() << " pages changed by one save, new data page " << new_data_page;
      return save;
    }
    const uint32_t all = (1u << save.changed.size()) - 1;
    for (uint32_t mask = 0; mask <= all; ++mask) {
      const bool prefix = (mask & (mask + 1)) == 0;
      const bool single = std::popcount(mask) == 1 || std::popcount(all & ~mask) == 1;
      if (prefix || single || std::getenv("ZET_REPAIR_EVERY_MIX") != nullptr) save.masks.insert(mask);
    }
    return save;
  }

  // Sorted, without the interrupted save's own record (it may or may not
  // have made it).
  static std::vector<int> WithoutInterrupted(std::vector<int> nrs, const SaveCase& c) {
    std::sort(nrs.begin(), nrs.end());
    nrs.erase(std::remove(nrs.begin(), nrs.end(), c.rows + 1), nrs.end());
    return nrs;
  }

  // Every Nr of Zettelon in `path` (under `password`) in physical order, or
  // nothing when the table cannot be read.
  std::optional<std::vector<int>> Nrs(const std::string& path, const std::string& password = "") {
    auto check = MakeDatabase("Check", path);
    check->Password = password;
    try {
      check->Open();
      TZORTable table;
      table.SetDatabaseName("Check");
      table.SetTableName("Zettelon");
      table.Open();
      std::vector<int> nrs = NrsOf(table);
      table.Close();
      return nrs;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // The names in the folder besides the database file itself.
  std::set<std::string> OtherFiles() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
      if (entry.path() != path_) names.insert(entry.path().filename().string());
    return names;
  }

  void RemoveOtherFiles() const {
    for (const std::string& name : OtherFiles()) std::filesystem::remove(Beside(name));
  }

  // Opens the database and reads the receipts' numbers in the order of
  // `index` ("" for the order of the data pages), from the first record on
  // or from the last one back; the database stays open.
  std::vector<int> OpenAndReadNrs(const char* index = "", bool backwards = false) {
    database_->Open();
    TZORTable table;
    table.SetDatabaseName("K");
    table.SetTableName("Zettelon");
    table.SetIndexName(index);
    table.Open();
    if (!backwards) return NrsOf(table);
    std::vector<int> nrs;
    for (table.Last(); !table.Bof(); table.Prior()) nrs.push_back(table.FieldByName("Nr")->AsInteger());
    return nrs;
  }

  std::string Beside(const std::string& name) const {
    return (std::filesystem::path(path_).parent_path() / name).string();
  }

  static uint8_t* Page(std::string& bytes, int32_t page) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + kFirstPage + size_t(page) * kPageSize;
  }
  static int32_t PageCount(const std::string& bytes) {
    return static_cast<int32_t>((bytes.size() - kFirstPage) / kPageSize);
  }
  static uint16_t TypeOf(std::string& bytes, int32_t page) {
    return zor::ReadUInt16(Page(bytes, page) + zor::page_header::kPageType);
  }
  // A new file alone in its folder, enciphered with `password` unless it
  // is empty; the component, closed, is set to open it.
  void NewFile(const std::string& password) {
    database_->Close();
    std::filesystem::remove(path_);
    RemoveOtherFiles();
    DatabaseSettings settings;
    settings.page_size = kPageSize;
    settings.password = password;
    CreateDatabaseFile(path_, settings);
    database_->Password = password;
  }
  // The same holding the records 1 .. rows: its bytes.
  std::string FileWithRows(int rows, const std::string& password = "") {
    NewFile(password);
    Append(1, rows);
    return zettest::ReadFile(path_);
  }

  // The pages of `bytes` of one type, in file order.
  static std::vector<int32_t> PagesOfType(std::string& bytes, uint16_t type) {
    std::vector<int32_t> pages;
    for (int32_t page = 0; page < PageCount(bytes); ++page)
      if (TypeOf(bytes, page) == type) pages.push_back(page);
    return pages;
  }

  // Writes `bytes` as the file, its first data page zeroed when asked,
  // alone in its folder. What it wrote; the records lost with the page go
  // to `lost`.
  std::string WriteDamaged(std::string bytes, bool zero_first_data_page, std::set<int>* lost = nullptr) {
    if (zero_first_data_page) {
      int32_t page = 0;
      while (page < PageCount(bytes) && TypeOf(bytes, page) != zor::ptTableRecord) ++page;
      if (page == PageCount(bytes)) ADD_FAILURE() << "no data page";
      if (lost != nullptr) *lost = NumbersIn(bytes, page);
      std::memset(Page(bytes, page), 0, kPageSize);
    }
    zettest::WriteFile(path_, bytes);
    RemoveOtherFiles();
    return bytes;
  }
  // Runs the SQL script `sql` on the open database.
  void Exec(const std::string& sql) {
    zor::TZORQuery query;
    query.SetDatabaseName("K");
    query.SetSQL(sql);
    query.ExecSQL();
  }
  // Appends a record of each Nr to the open database's table `name`, its
  // other columns left as they are.
  void AppendNrs(const std::string& name, const std::vector<int>& nrs) {
    TZORTable& table = Table(name, "K");
    table.Open();
    for (const int nr : nrs) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(nr);
      table.Post();
    }
    table.Close();
  }
  // The root page of the record-page index of the open database's table.
  int32_t RecordPagesRoot(const std::string& name) {
    TZORTable& table = Table(name, "K");
    table.Open();
    const auto* cursor = dynamic_cast<const zor::TZORLocalCursor*>(table.Handle());
    const auto* data = dynamic_cast<const zor::TZORDiskTableData*>(cursor->TableData());
    const int32_t root = data->DiskRecordManager()->RecordPageIndex().RootPageNo();
    table.Close();
    return root;
  }
  // The file's bytes with the pages `pages` zeroed, written alone in its
  // folder and repaired: where the unrepaired file is kept (asserted).
  std::string RepairWithout(const std::string& bytes, const std::vector<int32_t>& pages) {
    std::string damaged = bytes;
    for (const int32_t page : pages) std::memset(Page(damaged, page), 0, kPageSize);
    zettest::WriteFile(path_, damaged);
    RemoveOtherFiles();
    const zet::AnsiString log = database_->RepairDatabase();
    const std::string kept = database_->RepairOriginalKeptAs();
    EXPECT_FALSE(kept.empty()) << log;
    return kept;
  }
  // The Nrs of the open database's table, sorted.
  std::vector<int> SortedNrs(const std::string& name) {
    TZORTable& table = Table(name, "K");
    table.Open();
    std::vector<int> nrs = NrsOf(table);
    table.Close();
    std::sort(nrs.begin(), nrs.end());
    return nrs;
  }

  // The numbers of the records whose names a page holds.
  static std::set<int> NumbersIn(std::string& bytes, int32_t page) {
    std::set<int> numbers;
    const std::string text(reinterpret_cast<const char*>(Page(bytes, page)), kPageSize);
    static const std::regex kName("Zettel (\\d{6})");
    for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it)
      numbers.insert(std::stoi((*it)[1]));
    return numbers;
  }
};

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// A save killed between its page writes: each page it changes is either
// still old or already new, and the commit flag says "writing". Whatever
// the mix, the repair keeps every record saved before, once, and keeps the
// unrepaired file whenever it reports a loss.
TEST_F(RepairTest, EveryMixOfOneInterruptedSavesPagesKeepsEveryEarlierRecord) {
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.what);
    const InterruptedSave save = SaveOneAfter(c);
    int lossy = 0;
    for (const uint32_t mask : save.masks) {
      const std::string mixed = save.Mix(mask);
      zettest::WriteFile(path_, mixed);
      RemoveOtherFiles();

      SCOPED_TRACE("new pages mask " + std::to_string(mask));
      zet::AnsiString log;
      ASSERT_NO_THROW(log = database_->RepairDatabase());
      const std::optional<std::vector<int>> nrs = Nrs(path_);
      ASSERT_TRUE(nrs.has_value()) << log;
      EXPECT_EQ(WithoutInterrupted(*nrs, c), Range(1, c.rows)) << log;
      // A reported loss keeps the unrepaired file, byte for byte, beside the document.
      const std::set<std::string> others = OtherFiles();
      EXPECT_EQ(others.size(), log.empty() ? 0u : 1u) << log;
      if (!others.empty()) {
        ++lossy;
        EXPECT_EQ(zettest::ReadFile(Beside(*others.begin())), mixed);
      }
    }
    EXPECT_LT(lossy, static_cast<int>(save.masks.size()));  // a repair that lost nothing replaces the file
  }
}

// The same mixes, but before anyone repairs, another connection tries to go
// on saving on the file the interrupted save left (as the program's other
// instances do). The file says that a save did not finish: whatever the
// mix, the later save is refused as damage (by the open, or by the save
// itself, which writes nothing into a file that needs a repair: 45700)
// instead of landing on pages nobody can vouch for and being reported
// saved. The repair keeps every record saved before the interrupted save.
TEST_F(RepairTest, EveryMixOfOneInterruptedSavesPagesRefusesLaterSavesUntilRepaired) {
  constexpr int kLater = 12;  // enough to fill the page with room and start another
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.what);
    const InterruptedSave save = SaveOneAfter(c);
    int refused_by_the_save = 0;
    for (const uint32_t mask : save.masks) {
      zettest::WriteFile(path_, save.Mix(mask));
      RemoveOtherFiles();
      SCOPED_TRACE("new pages mask " + std::to_string(mask));
      std::vector<int> expected = Range(1, c.rows);
      const int first_later = c.rows + 2;
      try {
        Append(first_later, first_later + kLater - 1, &expected);
        ADD_FAILURE() << "saved into a file whose last save did not finish";
      } catch (const zor::EZORException& e) {
        EXPECT_TRUE(zor::IsDamageError(e.NativeError())) << e.what();
        refused_by_the_save += e.NativeError() == zor::err::kDiskPageManagerCommitRefusedNeedsRepair.Code ? 1 : 0;
        tables_.clear();
        database_->Close();
      }
      EXPECT_EQ(expected, Range(1, c.rows));

      zet::AnsiString log;
      ASSERT_NO_THROW(log = database_->RepairDatabase());
      const std::optional<std::vector<int>> nrs = Nrs(path_);
      ASSERT_TRUE(nrs.has_value()) << log;
      EXPECT_EQ(WithoutInterrupted(*nrs, c), expected) << log;
    }
    EXPECT_GT(refused_by_the_save, 0);
  }
}

// One page of the table zeroed at a time, for each kind of page it has:
// the repair loses at most the records of that page, says so, and keeps the
// unrepaired file whenever it lost something. Only the table's definition cannot be
// made up again: without it the table is left out, and the unrepaired file is kept.
TEST_F(RepairTest, AZeroedPageOfEachKindLosesAtMostItsRecordsAndKeepsTheOriginal) {
  constexpr int kRows = 80;
  Append(1, kRows);
  const std::string original = zettest::ReadFile(path_);
  std::string probe = original;
  std::map<uint16_t, std::vector<int32_t>> pages_of_type;
  for (int32_t page = 0; page < PageCount(probe); ++page) pages_of_type[TypeOf(probe, page)].push_back(page);
  const auto& data_pages = pages_of_type[zor::ptTableRecord];
  ASSERT_GE(data_pages.size(), 4u);
  struct Case {
    const char* what;
    int32_t page;
    bool table_lost;
  };
  const Case cases[] = {
      {"the locks file", pages_of_type[zor::ptTableLocks].at(0), false},
      {"the definition", pages_of_type[zor::ptTableMetaData].at(0), true},
      {"the most-updated file", pages_of_type[zor::ptTableMostUpdated].at(0), false},
      {"the first data page", data_pages.front(), false},
      {"a data page in the middle", data_pages[data_pages.size() / 2], false},
      {"the last data page", data_pages.back(), false},
      {"the first index page", pages_of_type[zor::ptTableIndex].at(0), false},
      {"the last index page", pages_of_type[zor::ptTableIndex].back(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", page " + std::to_string(c.page));
    std::string damaged = original;
    // The records the page holds (the name index's pages hold names too,
    // but no records).
    const std::set<int> on_page =
        TypeOf(damaged, c.page) == zor::ptTableRecord ? NumbersIn(damaged, c.page) : std::set<int>{};
    std::memset(Page(damaged, c.page), 0, kPageSize);
    zettest::WriteFile(path_, damaged);
    RemoveOtherFiles();

    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    const std::optional<std::vector<int>> nrs = Nrs(path_);
    if (c.table_lost) {
      EXPECT_FALSE(nrs.has_value());
      EXPECT_NE(log.find("Zettelon"), std::string::npos) << log;
    } else {
      ASSERT_TRUE(nrs.has_value()) << log;
      std::set<int> expected;
      for (int n = 1; n <= kRows; ++n)
        if (on_page.count(n) == 0) expected.insert(n);
      EXPECT_EQ(std::set<int>(nrs->begin(), nrs->end()), expected) << log;
      EXPECT_EQ(nrs->size(), expected.size()) << log;
    }
    const bool lost = c.table_lost || !on_page.empty();
    EXPECT_EQ(!log.empty(), lost) << log;
    const std::set<std::string> others = OtherFiles();
    ASSERT_EQ(others.size(), lost ? 1u : 0u) << log;
    if (lost) {
      EXPECT_EQ(zettest::ReadFile(Beside(*others.begin())), damaged);
    }
  }
}

// What the application makes of a repaired copy (OnCompleteRepair) is
// made in that copy before it takes the file's place: while it runs the
// file is still the damaged one, held by the repair (nobody else opens it),
// and the copy of the unrepaired file lies beside it to be read, under a
// name of the repair's own: the name it keeps (given to the completion, to
// tell the user) is nobody's yet. What the completion writes comes with
// the repair. A completion that fails fails the repair: the file stays as
// it was, with nothing beside it, and the failure reaches the caller as it
// was raised.
TEST_F(RepairTest, TheCompletionIsWrittenIntoTheRepairedCopyBeforeItTakesTheFilesPlace) {
  Append(1, 60);
  std::set<int> lost;
  const std::string damaged = WriteDamaged(zettest::ReadFile(path_), true, &lost);
  ASSERT_FALSE(lost.empty());
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the completion fails" : "the completion adds a record");
    WriteDamaged(damaged, false);
    std::string kept_while_completing;
    std::string kept_name;
    bool file_held = false;
    database_->OnCompleteRepair = [&](TZORDatabase& repaired, const zet::AnsiString& kept_original,
                                      const zet::AnsiString& kept_as, const zet::AnsiString&) {
      EXPECT_EQ(zettest::ReadFile(path_), damaged);
      file_held = zet::IsFileInUse(path_);
      kept_while_completing = zettest::ReadFile(kept_original);
      kept_name = kept_as;
      EXPECT_FALSE(std::filesystem::exists(kept_as)) << kept_as;
      if (fails) throw std::runtime_error("the completion failed");
      TZORTable table;
      table.SetDatabaseName(repaired.DatabaseName());
      table.SetTableName("Zettelon");
      table.Open();
      AppendRow(table, 1000, "Zettel 001000", 1000);
      table.Close();
    };
    zet::AnsiString log;
    try {
      log = database_->RepairDatabase();
      EXPECT_FALSE(fails) << "the repair reported success";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(fails) << e.what();
      EXPECT_STREQ(e.what(), "the completion failed");
    }
    database_->OnCompleteRepair = nullptr;
    EXPECT_TRUE(file_held);
    EXPECT_EQ(kept_while_completing, damaged);
    if (fails) {
      EXPECT_EQ(zettest::ReadFile(path_), damaged);
      EXPECT_TRUE(OtherFiles().empty());
      continue;
    }
    std::vector<int> expected;
    for (int n = 1; n <= 60; ++n)
      if (lost.count(n) == 0) expected.push_back(n);
    expected.push_back(1000);
    const std::optional<std::vector<int>> nrs = Nrs(path_);
    ASSERT_TRUE(nrs.has_value()) << log;
    EXPECT_EQ(std::set<int>(nrs->begin(), nrs->end()), std::set<int>(expected.begin(), expected.end())) << log;
    EXPECT_EQ(OtherFiles(), std::set<std::string>{std::filesystem::path(database_->RepairOriginalKeptAs()).filename()});
    EXPECT_EQ(database_->RepairOriginalKeptAs(), kept_name);
    EXPECT_EQ(zettest::ReadFile(database_->RepairOriginalKeptAs()), damaged);
  }
}

// Another file takes the name chosen for the kept copy after the repair
// chose it (while the completion runs, or just before the copy is to take
// it): the repair never writes over that file. It fails as a whole: the
// database is as it was, the other file untouched, nothing of the
// repair's beside them, and the failure names the name (42803). The next
// repair keeps its copy under the next free name.
TEST_F(RepairTest, ARepairWhoseKeptNameIsTakenMeanwhileFailsAndLeavesTheOtherFile) {
  Append(1, 60);
  const std::string damaged = WriteDamaged(zettest::ReadFile(path_), true);
  const std::string other = "a file of somebody else's";
  for (const char when : {'c', 'k'}) {
    SCOPED_TRACE(when == 'c' ? "taken while the completion runs" : "taken just before the copy is named");
    WriteDamaged(damaged, false);
    RemoveOtherFiles();
    std::string kept_name;
    database_->OnCompleteRepair = [&](TZORDatabase&, const zet::AnsiString&, const zet::AnsiString& kept_as,
                                      const zet::AnsiString&) {
      kept_name = kept_as;
      if (when == 'c') zettest::WriteFile(kept_as, other);
    };
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == 'k' && when == 'k') zettest::WriteFile(kept_name, other);
    };
    std::string message;
    EXPECT_EQ(CodeOf([&] { database_->RepairDatabase(); }, &message), zor::err::kDatabaseRepairKeptNameTaken.Code);
    database_->OnCompleteRepair = nullptr;
    database_->MaintenanceIoObserver = nullptr;
    ASSERT_FALSE(kept_name.empty());
    EXPECT_NE(message.find(kept_name), std::string::npos) << message;
    EXPECT_EQ(database_->RepairOriginalKeptAs(), "");
    EXPECT_EQ(zettest::ReadFile(path_), damaged);
    EXPECT_EQ(OtherFiles(), std::set<std::string>{std::filesystem::path(kept_name).filename()});
    EXPECT_EQ(zettest::ReadFile(kept_name), other);
    // Asked again, the repair takes the next name.
    ASSERT_NO_THROW(database_->RepairDatabase());
    const std::string kept = database_->RepairOriginalKeptAs();
    EXPECT_EQ(std::filesystem::path(kept).filename(), "kaputt.before-repair-2.zdb");
    EXPECT_EQ(zettest::ReadFile(kept), damaged);
    EXPECT_EQ(zettest::ReadFile(kept_name), other);
  }
}

// Every name the kept copy may take is taken (earlier repairs kept 1000
// originals, or other files have those names): the repair says so (42804,
// never that a name was taken meanwhile), writes over none of them and
// leaves the database as it was with nothing of its own beside it. With
// one of the names free again, it keeps its copy there.
TEST_F(RepairTest, ARepairWithNoFreeNameForItsKeptCopySaysSoAndLeavesEverythingAsItWas) {
  Append(1, 60);
  const std::string damaged = WriteDamaged(zettest::ReadFile(path_), true);
  RemoveOtherFiles();
  const auto name_of = [](int n) {
    return "kaputt.before-repair" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".zdb";
  };
  std::set<std::string> taken;
  for (int n = 1; n <= 1000; ++n) {
    zettest::WriteFile(Beside(name_of(n)), "kept " + std::to_string(n));
    taken.insert(name_of(n));
  }
  std::string message;
  EXPECT_EQ(CodeOf([&] { database_->RepairDatabase(); }, &message), zor::err::kDatabaseRepairNoKeptName.Code);
  EXPECT_NE(message.find(name_of(1000)), std::string::npos) << message;
  EXPECT_EQ(database_->RepairOriginalKeptAs(), "");
  EXPECT_EQ(zettest::ReadFile(path_), damaged);
  EXPECT_EQ(OtherFiles(), taken);
  EXPECT_EQ(zettest::ReadFile(Beside(name_of(1000))), "kept 1000");

  std::filesystem::remove(Beside(name_of(537)));
  ASSERT_NO_THROW(database_->RepairDatabase());
  EXPECT_EQ(std::filesystem::path(database_->RepairOriginalKeptAs()).filename(), name_of(537));
  EXPECT_EQ(zettest::ReadFile(database_->RepairOriginalKeptAs()), damaged);
  EXPECT_EQ(zettest::ReadFile(Beside(name_of(536))), "kept 536");
  RemoveOtherFiles();
}

// A page of the catalog zeroed (the system directory, the sessions file or
// the table list), in a plain and in an enciphered file: in the enciphered
// one the page fails its checksum before anything reads its type. Either
// way it is damage to the repair, which puts an empty database with the
// file's settings (its password among them) in its place and keeps the
// unrepaired file, from whose data pages a table made anew takes every
// record back.
TEST_F(RepairTest, AZeroedCatalogPageIsRepairedAlikeInAPlainAndAnEncipheredFile) {
  constexpr int kRows = 120;
  for (const std::string password : {"", "geheim"}) {
    const std::string original = FileWithRows(kRows, password);
    std::string probe = original;
    for (const uint16_t type : {zor::ptFileSystemDirectory, zor::ptActiveSessionList, zor::ptTableList}) {
      SCOPED_TRACE((password.empty() ? "plain, page of type " : "enciphered, page of type ") + std::to_string(type));
      const std::vector<int32_t> pages = PagesOfType(probe, type);
      ASSERT_EQ(pages.size(), 1u);
      std::string damaged = original;
      std::memset(Page(damaged, pages[0]), 0, kPageSize);
      zettest::WriteFile(path_, damaged);
      RemoveOtherFiles();

      // What the program meets first: damage, which offers the repair.
      std::string opening = "opened";
      try {
        database_->Open();
      } catch (const zor::EZORException& e) {
        opening = zor::IsDamageError(e.NativeError()) ? "" : e.what();
      }
      database_->Close();
      EXPECT_EQ(opening, "");
      zet::AnsiString log;
      ASSERT_NO_THROW(log = database_->RepairDatabase());
      EXPECT_NE(log.find("catalog cannot be read"), std::string::npos) << log;
      const std::string kept = database_->RepairOriginalKeptAs();
      EXPECT_EQ(zettest::ReadFile(kept), damaged);
      ASSERT_NO_THROW(database_->Open());
      EXPECT_FALSE(database_->TableExists("Zettelon"));
      TZORTable& table = Table("Zettelon", "K");
      DefineZettelon(table);
      table.CreateTable();
      EXPECT_EQ(database_->TakeRecordsFromDataPages(kept, "Zettelon").Taken, kRows);
      tables_.clear();
      database_->Close();
      const std::optional<std::vector<int>> nrs = Nrs(path_, password);
      ASSERT_TRUE(nrs.has_value());
      std::vector<int> sorted = *nrs;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, Range(1, kRows));
    }
  }
}


// Tables of the same columns, A (Nr) holding 61 and B (Nr, its primary
// key) holding 1 .. 5, and with `twin` a third, C, defined as A is and
// holding 7. With a page of the catalog zeroed (in a plain and an
// enciphered file) the repair names no table; each table made anew takes
// from the kept file's data pages its own records, told apart by its
// definition (B's key and constraint, which names B). A and its twin
// cannot be told apart: neither takes anything, and the answer says so,
// instead of both taking the same records. Where the catalog still reads
// (the sessions page zeroed), it tells them apart. B's highest number is
// certain, its index being whole; A's is not, since a page of the file
// cannot be read and A has no index, unless the catalog leads to A's own
// count of its records.
TEST_F(RepairTest, ATableLostWithTheCatalogTakesItsOwnRecordsOrNoneWhenItCannotBeToldApart) {
  struct Kept {
    const char* name;
    bool keyed;
    std::vector<int> rows;
  };
  const auto define = [](TZORTable& table, bool keyed) {
    table.FieldDefs().Clear();
    table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, keyed);
    table.IndexDefs().Clear();
    if (keyed) table.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  };
  for (const bool twin : {false, true}) {
    for (const std::string password : {"", "geheim"}) {
      std::vector<Kept> tables = {{"A", false, {61}}, {"B", true, {1, 2, 3, 4, 5}}};
      if (twin) tables.push_back({"C", false, {7}});
      NewFile(password);
      database_->Open();
      for (const Kept& t : tables) {
        TZORTable& table = Table(t.name, "K");
        define(table, t.keyed);
        table.CreateTable();
        table.Open();
        for (const int nr : t.rows) {
          table.Append();
          table.FieldByName("Nr")->SetAsInteger(nr);
          table.Post();
        }
        table.Close();
      }
      tables_.clear();
      database_->Close();
      const std::string original = zettest::ReadFile(path_);
      std::string probe = original;
      for (const uint16_t type : {zor::ptFileSystemDirectory, zor::ptActiveSessionList, zor::ptTableList}) {
        SCOPED_TRACE(std::string(twin ? "with a twin of A, " : "") + (password.empty() ? "plain, " : "enciphered, ") +
                     "page of type " + std::to_string(type) + " zeroed");
        const std::vector<int32_t> pages = PagesOfType(probe, type);
        ASSERT_EQ(pages.size(), 1u);
        std::string damaged = original;
        std::memset(Page(damaged, pages[0]), 0, kPageSize);
        zettest::WriteFile(path_, damaged);
        RemoveOtherFiles();
        zet::AnsiString log;
        ASSERT_NO_THROW(log = database_->RepairDatabase());
        const std::string kept = database_->RepairOriginalKeptAs();
        ASSERT_FALSE(kept.empty()) << log;
        const bool catalog_read = type == zor::ptActiveSessionList;
        database_->Open();
        for (const Kept& t : tables) {
          SCOPED_TRACE(t.name);
          TZORTable& table = Table(t.name, "K");
          define(table, t.keyed);
          table.CreateTable();
          const bool apart = catalog_read || t.keyed || !twin;
          const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(kept, t.name);
          EXPECT_EQ(taken.Found, apart ? zor::TZORSalvageFound::kTable : zor::TZORSalvageFound::kNotToldApart);
          EXPECT_EQ(taken.Taken, apart ? static_cast<int64_t>(t.rows.size()) : 0);
          EXPECT_TRUE(taken.LeftOut.empty());
          EXPECT_EQ(taken.UnreadablePages, pages);
          table.Open();
          std::vector<int> nrs = NrsOf(table);
          std::sort(nrs.begin(), nrs.end());
          EXPECT_EQ(nrs, apart ? t.rows : std::vector<int>{});
          table.Close();
          const zor::TZORHighestValue highest = database_->HighestValueInDataPages(kept, t.name, "Nr");
          EXPECT_EQ(highest.Value, apart ? std::optional<int64_t>(t.rows.back()) : std::nullopt);
          // Certain with a whole index, or with the table's own count
          // (which only the catalog leads to).
          EXPECT_EQ(highest.Certain, t.keyed || catalog_read);
        }
        tables_.clear();
        database_->Close();
      }
    }
  }
}

// A data page of a table copied over the page that holds its highest
// numbers: every page of the file reads, yet the highest number read is
// not the highest the table had. Neither a file without unreadable pages
// vouches for it, nor anything else than the table's own count (which
// tells that records are missing) or an index over the column read whole
// (which still holds the overwritten numbers).
TEST_F(RepairTest, AHighestValueIsCertainOnlyWhereTheCountOrAWholeIndexVouchesForIt) {
  constexpr int kRows = 600;  // a few data pages
  const std::string kept = PathOf("kept.zdb");
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "with an index over the column" : "without an index");
    NewFile("");
    database_->Open();
    TZORTable& table = Table("T", "K");
    table.FieldDefs().Clear();
    table.FieldDefs().Add("Nr", zetdb::ftInteger, 0, keyed);
    table.IndexDefs().Clear();
    if (keyed) table.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
    table.CreateTable();
    table.Open();
    database_->StartTransaction();
    for (int nr = 1; nr <= kRows; ++nr) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(nr);
      table.Post();
    }
    database_->Commit();
    table.Close();
    tables_.clear();
    database_->Close();
    std::string damaged = zettest::ReadFile(path_);
    const std::vector<int32_t> pages = PagesOfType(damaged, zor::ptTableRecord);
    ASSERT_GE(pages.size(), 3u);
    std::memcpy(Page(damaged, pages.back()), Page(damaged, pages.front()), kPageSize);
    zettest::WriteFile(kept, damaged);
    database_->Open();
    const zor::TZORHighestValue highest = database_->HighestValueInDataPages(kept, "T", "Nr");
    database_->Close();
    EXPECT_EQ(highest.Certain, keyed);
    ASSERT_TRUE(highest.Value.has_value());
    if (keyed) EXPECT_EQ(*highest.Value, kRows);
    else EXPECT_LT(*highest.Value, kRows);
    std::filesystem::remove(kept);
  }
}

// Two tables of one definition, A (Nr) holding 100 .. 102 or nothing and B
// (Nr) holding 200 .. 206, in a plain and an enciphered file, with the
// table list and A's definition zeroed. The one definition left may be
// either table's: A's most-updated file (and A's data pages, when it has
// any) show that a table of that form lost its definition. Neither table
// takes a row, rather than A taking B's, and the answer says how many rows
// the file holds that may be the table's.
TEST_F(RepairTest, ATableWhoseDefinitionIsLostWithTheCatalogTakesNoRowOfATableAlikeToIt) {
  for (const std::string password : {"", "geheim"}) {
    for (const std::vector<int>& a_rows : {std::vector<int>{100, 101, 102}, std::vector<int>{}}) {
      SCOPED_TRACE(std::string(password.empty() ? "plain, " : "enciphered, ") + "A holding " +
                   std::to_string(a_rows.size()) + " rows");
      NewFile(password);
      database_->Open();
      Exec("CREATE TABLE A (Nr INTEGER);\nCREATE TABLE B (Nr INTEGER);\n");
      AppendNrs("A", a_rows);
      AppendNrs("B", Range(200, 206));
      tables_.clear();
      database_->Close();
      std::string original = zettest::ReadFile(path_);
      const std::vector<int32_t> definitions = PagesOfType(original, zor::ptTableMetaData);  // A, B
      ASSERT_EQ(definitions.size(), 2u);
      const std::string kept =
          RepairWithout(original, {PagesOfType(original, zor::ptTableList).front(), definitions[0]});
      database_->Open();
      for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        Exec(std::string("CREATE TABLE ") + name + " (Nr INTEGER);\n");
        const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(kept, name);
        EXPECT_EQ(taken.Found, zor::TZORSalvageFound::kNotToldApart);
        EXPECT_EQ(taken.NotToldApart, static_cast<int64_t>(a_rows.size() + 7));
        EXPECT_EQ(taken.Taken, 0);
        EXPECT_EQ(SortedNrs(name), std::vector<int>{});
      }
      tables_.clear();
      database_->Close();
    }
  }
}

// The record-page index of a table lost with the catalog (the table list
// zeroed): the table's data pages are found by the records its index
// names (Z, keyed), or, for a table without an index, as the one table
// whose data pages no definition claims (K alone). Where two tables lost
// their record-page indexes (K and L, of other definitions but records of
// one size), neither can be told: none is taken, and each answer says how
// many records the pages that may be its hold.
TEST_F(RepairTest, ATableWhoseRecordPageIndexIsLostWithTheCatalogIsFoundWhereNoOtherTableCanOwnItsPages) {
  NewFile("");
  database_->Open();
  CreateZettelon("K", "Z");
  Exec("CREATE TABLE K (Nr INTEGER, Text VARCHAR(20));\nCREATE TABLE L (Nr INTEGER, Kurz VARCHAR(20));\n");
  {
    TZORTable& z = Table("Z", "K");
    z.Open();
    for (int n = 1; n <= 120; ++n) AppendRow(z, n, "Z " + std::to_string(n), n);
    z.Close();
  }
  AppendNrs("K", Range(1, 30));
  AppendNrs("L", Range(31, 55));
  const int32_t z_root = RecordPagesRoot("Z"), k_root = RecordPagesRoot("K"), l_root = RecordPagesRoot("L");
  tables_.clear();
  database_->Close();
  std::string original = zettest::ReadFile(path_);
  const int32_t table_list = PagesOfType(original, zor::ptTableList).front();
  struct Expected {
    const char* name;
    zor::TZORSalvageFound found;
    std::vector<int> nrs;
    int64_t not_told_apart;
  };
  const struct {
    const char* what;
    std::vector<int32_t> zeroed;
    std::vector<Expected> expected;
  } cases[] = {
      {"Z's record-page index", {table_list, z_root}, {{"Z", zor::TZORSalvageFound::kTable, Range(1, 120), 0}}},
      {"K's record-page index", {table_list, k_root}, {{"K", zor::TZORSalvageFound::kTable, Range(1, 30), 0}}},
      {"K's and L's record-page indexes",
       {table_list, k_root, l_root},
       {{"K", zor::TZORSalvageFound::kNotToldApart, {}, 55}, {"L", zor::TZORSalvageFound::kNotToldApart, {}, 55}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the table list and ") + c.what + " zeroed");
    const std::string kept = RepairWithout(original, c.zeroed);
    database_->Open();
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(e.name);
      if (std::string(e.name) == "Z") {
        CreateZettelon("K", "Z");
      } else {
        Exec(std::string("CREATE TABLE ") + e.name +
             (std::string(e.name) == "K" ? " (Nr INTEGER, Text VARCHAR(20));\n" : " (Nr INTEGER, Kurz VARCHAR(20));\n"));
      }
      const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(kept, e.name);
      EXPECT_EQ(taken.Found, e.found);
      EXPECT_EQ(taken.NotToldApart, e.not_told_apart);
      EXPECT_EQ(SortedNrs(e.name), e.nrs);
    }
    tables_.clear();
    database_->Close();
  }
}

// A table without a key holding 400 equal rows: its full data pages are
// alike, and nothing in the file says that any of them is a copy. A repair
// of the sound file, of the file flagged as not finished, and the taking
// from the data pages after a catalog loss keep all 400 and say which
// pages repeat each other. In a table with a key whose indexes are lost
// (the catalog intact, or lost too), a data page copied over another is
// read too: its records, refused as keys taken before, are named as
// repeats, not a failure.
TEST_F(RepairTest, DataPagesThatAreOnlyAlikeAreAllKeptAndSaidToRepeatEachOther) {
  NewFile("");
  database_->Open();
  Exec("CREATE TABLE Gleich (Nr INTEGER, Text VARCHAR(20));\n");
  AppendNrs("Gleich", std::vector<int>(400, 7));
  tables_.clear();
  database_->Close();
  const std::string sound = zettest::ReadFile(path_);
  const std::vector<int> all(400, 7);
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "the file flagged as not finished" : "the sound file");
    std::string file = sound;
    if (flagged) file[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    zettest::WriteFile(path_, file);
    RemoveOtherFiles();
    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    EXPECT_NE(log.find("both were kept"), std::string::npos) << log;
    EXPECT_EQ(log.find("left out"), std::string::npos) << log;
    database_->Open();
    EXPECT_EQ(SortedNrs("Gleich"), all);
    tables_.clear();
    database_->Close();
  }
  {
    SCOPED_TRACE("the catalog lost");
    std::string probe = sound;
    const std::string kept = RepairWithout(sound, {PagesOfType(probe, zor::ptTableList).front()});
    database_->Open();
    Exec("CREATE TABLE Gleich (Nr INTEGER, Text VARCHAR(20));\n");
    const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(kept, "Gleich");
    EXPECT_EQ(taken.Taken, 400);
    EXPECT_FALSE(taken.RepeatedPages.empty());
    for (const zor::TZORRepeatedPage& repeat : taken.RepeatedPages) EXPECT_FALSE(repeat.LeftOut);
    EXPECT_EQ(SortedNrs("Gleich"), all);
    tables_.clear();
    database_->Close();
  }
  std::string original = FileWithRows(120);
  const std::vector<int32_t> data_pages = PagesOfType(original, zor::ptTableRecord);
  ASSERT_GE(data_pages.size(), 4u);
  const std::set<int> overwritten = NumbersIn(original, data_pages[1]);
  const std::set<int> copied = NumbersIn(original, data_pages[3]);
  std::memcpy(Page(original, data_pages[1]), Page(original, data_pages[3]), kPageSize);
  std::vector<int> all_but_overwritten;
  for (int n = 1; n <= 120; ++n)
    if (overwritten.count(n) == 0) all_but_overwritten.push_back(n);
  {
    SCOPED_TRACE("a keyed table's data page copied over another, its indexes lost");
    std::string damaged = original;
    for (const int32_t page : PagesOfType(original, zor::ptTableIndex)) std::memset(Page(damaged, page), 0, kPageSize);
    zettest::WriteFile(path_, damaged);
    RemoveOtherFiles();
    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    EXPECT_NE(log.find("data page " + std::to_string(data_pages[3]) + " repeats data page " +
                       std::to_string(data_pages[1]) + "; both were kept"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Duplicate found"), std::string::npos) << log;
    std::optional<std::vector<int>> nrs = Nrs(path_);
    ASSERT_TRUE(nrs.has_value()) << log;
    std::sort(nrs->begin(), nrs->end());
    EXPECT_EQ(*nrs, all_but_overwritten);
  }
  {
    SCOPED_TRACE("a keyed table's data page copied over another, its indexes lost with the catalog");
    // Every index page zeroed, the record-page index's among them: the
    // table is the one whose data pages no definition claims.
    std::vector<int32_t> zeroed = PagesOfType(original, zor::ptTableIndex);
    zeroed.push_back(PagesOfType(original, zor::ptTableList).front());
    const std::string kept = RepairWithout(original, zeroed);
    database_->Open();
    TZORTable& table = Table("Zettelon", "K");
    DefineZettelon(table);
    table.CreateTable();
    zor::TZORRecordsTaken taken;
    ASSERT_NO_THROW(taken = database_->TakeRecordsFromDataPages(kept, "Zettelon"));
    EXPECT_EQ(taken.Found, zor::TZORSalvageFound::kTable);
    EXPECT_EQ(taken.Taken, static_cast<int64_t>(120 - overwritten.size()));
    EXPECT_EQ(taken.LeftOut.size(), copied.size());
    for (const auto& left : taken.LeftOut) EXPECT_TRUE(left.Repeated) << left.Why;
    EXPECT_EQ(SortedNrs("Zettelon"), all_but_overwritten);
    tables_.clear();
    database_->Close();
  }
}

// Tables whose definitions hold defaults and limits, made by SQL (which
// stores an integer default as a 64-bit value and a logical one as text).
// A compaction, a change of password and a repair copy each table with
// its definition as it was: defaults and limits read back in the form
// they had. After each copy, and in a file made by a copy that stored
// them in its columns' types (as copies did before), the table list
// zeroed: every table made anew by the same SQL is found by its
// definition and takes its row back.
TEST_F(RepairTest, ACopiedTableKeepsItsDefinitionAndIsFoundByItAfterACatalogLoss) {
  const std::string script =
      "CREATE TABLE Beleg (Nr INTEGER DEFAULT 0);\n"
      "CREATE TABLE Firma (Name VARCHAR(30), Pw INTEGER DEFAULT 0, Rund5 LOGICAL DEFAULT false, Nr INTEGER);\n"
      "CREATE TABLE Grenzen (Nr INTEGER MINVALUE 1 MAXVALUE 99 DEFAULT 5, Text VARCHAR(10) DEFAULT 'leer');\n"
      "CREATE TABLE Zahl (Nr INTEGER);\n";
  const std::vector<std::string> names = {"Beleg", "Firma", "Grenzen", "Zahl"};
  // Each column's default and limits: their type and text.
  const auto forms = [&]() {
    std::vector<std::string> found;
    for (const std::string& name : names) {
      TZORTable& table = Table(name, "K");
      table.Open();
      for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i) {
        const zor::TZORAdvFieldDef& def = table.AdvFieldDefs().Defs(i);
        std::string form = name + "." + def.Name;
        for (const zor::TZORVariant* value : {&def.DefaultValue, &def.MinValue, &def.MaxValue}) {
          form += " " + std::to_string(static_cast<int>(value->DataType()));
          if (!value->IsNull()) form += "=" + value->AsAnsiString();
        }
        found.push_back(form);
      }
      table.Close();
    }
    tables_.clear();
    return found;
  };
  // The table list zeroed, every table made anew by the script: each takes
  // its one row back.
  const auto expect_found_after_catalog_loss = [&](const std::string& password) {
    std::string copied = zettest::ReadFile(path_);
    database_->Password = password;
    const std::string kept = RepairWithout(copied, {PagesOfType(copied, zor::ptTableList).front()});
    database_->Open();
    Exec(script);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const zor::TZORRecordsTaken taken = database_->TakeRecordsFromDataPages(kept, name);
      EXPECT_EQ(taken.Found, zor::TZORSalvageFound::kTable);
      EXPECT_EQ(taken.Taken, 1);
    }
    tables_.clear();
    database_->Close();
  };
  const auto make = [&]() {
    NewFile("");
    database_->Open();
    Exec(script);
    for (const std::string& name : names) AppendNrs(name, {1});
    tables_.clear();
  };
  make();
  const std::vector<std::string> made = forms();
  database_->Close();
  const struct {
    const char* road;
    std::function<void()> copy;
    std::string password;
  } roads[] = {
      {"a compaction", [&] { ASSERT_TRUE(database_->CompactDatabase()); }, ""},
      {"a change of password", [&] { database_->ChangePassword("geheim"); }, "geheim"},
      {"a repair", [&] { database_->RepairDatabase(); }, ""},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    make();
    database_->Close();
    road.copy();
    database_->Password = road.password;
    database_->Open();
    EXPECT_EQ(forms(), made);
    database_->Close();
    expect_found_after_catalog_loss(road.password);
  }
  {
    SCOPED_TRACE("made by a copy that cast its values");
    make();
    std::vector<zor::TZORAdvFieldDefs> definitions(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      TZORTable& table = Table(names[i], "K");
      table.Open();
      definitions[i].Assign(table.AdvFieldDefs());
      table.Close();
    }
    tables_.clear();
    NewFile("");
    database_->Open();
    // A table made from declared definitions takes its values in its
    // columns' types.
    for (size_t i = 0; i < names.size(); ++i) {
      TZORTable& table = Table(names[i], "K");
      table.AdvFieldDefs().Assign(definitions[i]);
      table.CreateTable();
      AppendNrs(names[i], {1});
    }
    tables_.clear();
    EXPECT_NE(forms(), made);
    database_->Close();
    expect_found_after_catalog_loss("");
  }
}

// The repaired copy's rename over the file fails (the system refuses it):
// the file stays as it was and nothing is left beside it; the copy of the
// unrepaired file, named for the user just before, is its double and goes
// too, so no name is reported for it, and the failure says why.
TEST_F(RepairTest, ARepairWhoseRenameFailsLeavesTheFileAsItWasAndNothingBesideIt) {
  Append(1, 60);
  const std::string damaged = WriteDamaged(zettest::ReadFile(path_), true);
  const int code = zettest::RunInChild([&]() -> int {
    // The kept copy is named without replacing (renameat2); the rename over
    // the file replaces it.
    if (!zettest::FailEveryCallOf(__NR_rename, EIO) || !zettest::FailEveryCallOf(__NR_renameat, EIO)) return 77;
    auto database = MakeDatabase("Umbenennen", path_);
    std::string message;
    const int32_t got = CodeOf([&] { database->RepairDatabase(); }, &message);
    if (got == 0 || message.find(zet::SystemErrorText(EIO)) == std::string::npos) {
      std::fprintf(stderr, "%d %s\n", got, message.c_str());
      return 2;
    }
    return database->RepairOriginalKeptAs().empty() ? 0 : 3;
  });
  if (code == 77) GTEST_SKIP() << "the system allows no seccomp filter";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(zettest::ReadFile(path_), damaged);
  EXPECT_EQ(OtherFiles(), std::set<std::string>{});
}

// A page of the free-space maps zeroed: reading does not need the maps, so
// the file opens and reads; the first save that looks for room meets the
// page of the wrong type. That is damage (which offers the repair), not an
// engine error every later save repeats, and the repair, which writes new
// maps, keeps every record and saves again.
TEST_F(RepairTest, AZeroedFreeSpaceMapPageIsDamageWhenASaveMeetsIt) {
  constexpr int kRows = 80;
  Append(1, kRows);
  const std::string original = zettest::ReadFile(path_);
  std::string probe = original;
  for (const uint16_t type : {uint16_t{zor::ptPFS}, uint16_t{zor::ptEAM}}) {
    SCOPED_TRACE("a map page of type " + std::to_string(type));
    int32_t page = 0;
    while (page < PageCount(probe) && TypeOf(probe, page) != type) ++page;
    ASSERT_LT(page, PageCount(probe));
    std::string damaged = original;
    std::memset(Page(damaged, page), 0, kPageSize);
    zettest::WriteFile(path_, damaged);
    RemoveOtherFiles();
    int saved = kRows;
    try {
      Append(kRows + 1, kRows + 1);
      saved = kRows + 1;
    } catch (const zor::EZORException& e) {
      EXPECT_TRUE(zor::IsDamageError(e.NativeError())) << e.what();
      tables_.clear();
      database_->Close();
    }
    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    EXPECT_EQ(log, "");
    ASSERT_NO_THROW(Append(saved + 1, saved + 1));
    const std::optional<std::vector<int>> nrs = Nrs(path_);
    ASSERT_TRUE(nrs.has_value());
    std::vector<int> sorted = *nrs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Range(1, saved + 1));
  }
}

// A file cut at a page boundary is shorter than its header says. Whatever
// the cut takes (catalog, definitions, locks, data or index pages), opening
// and reading it either works or fails with damage (which the repair
// mends), never with a bare read error; the repair then keeps what the
// remaining pages hold, each record once.
TEST_F(RepairTest, AFileCutAtAPageBoundaryIsDamageAndIsRepaired) {
  constexpr int kRows = 80;
  Append(1, kRows);
  const std::string original = zettest::ReadFile(path_);
  int repaired = 0;
  for (int32_t pages = 1; pages < PageCount(original); ++pages) {
    SCOPED_TRACE("cut after " + std::to_string(pages) + " pages");
    zettest::WriteFile(path_, original.substr(0, kFirstPage + size_t(pages) * kPageSize));
    RemoveOtherFiles();
    try {
      OpenAndReadNrs();
    } catch (const zor::EZORException& e) {
      EXPECT_TRUE(zor::IsDamageError(e.NativeError())) << e.what();
    }
    tables_.clear();
    database_->Close();
    // Without its first pages (the system directory) nothing can be read:
    // the repair refuses and leaves the file as it was.
    const std::string cut = zettest::ReadFile(path_);
    try {
      database_->RepairDatabase();
      ++repaired;
    } catch (const zor::EZORException& e) {
      EXPECT_EQ(zettest::ReadFile(path_), cut) << e.what();
      continue;
    }
    if (const std::optional<std::vector<int>> nrs = Nrs(path_)) {
      EXPECT_EQ(std::set<int>(nrs->begin(), nrs->end()).size(), nrs->size());
      for (int nr : *nrs) EXPECT_TRUE(nr >= 1 && nr <= kRows) << nr;
    }
  }
  EXPECT_GT(repaired, PageCount(original) / 2);
}

// A data page of the table copied over another of its data pages, whole
// (header, checksum and all, as a misplaced write or a copying tool
// leaves it), in a plain and in an enciphered file. Type, object id and
// checksum are right and mostly the count too; only the table's index can
// tell. Every read meets it as damage, through the pages (physical order)
// and through each index; the repair keeps each record once: all but the
// ones the copy overwrote, which it names, and it keeps the unrepaired file.
TEST_F(RepairTest, ADataPageCopiedOverAnotherIsDamageAndTheRepairKeepsEachRecordOnce) {
  constexpr int kRows = 300;
  for (const std::string password : {"", "geheim"}) {
    SCOPED_TRACE(password.empty() ? "plain" : "enciphered");
    const std::string original = FileWithRows(kRows, password);
    std::string probe = original;
    const std::vector<int32_t> data_pages = PagesOfType(probe, zor::ptTableRecord);
    ASSERT_GE(data_pages.size(), 10u);
    int pairs = 0;
    for (const int32_t from : data_pages) {
      for (const int32_t to : data_pages) {
        if (from == to) continue;
        SCOPED_TRACE("page " + std::to_string(from) + " over page " + std::to_string(to));
        std::string damaged = original;
        std::memcpy(Page(damaged, to), Page(damaged, from), kPageSize);
        zettest::WriteFile(path_, damaged);
        RemoveOtherFiles();
        // Every copy through the pages; a spread of them (those repaired
        // below) through the indexes too.
        const bool spread = ++pairs % 29 == 0 || std::getenv("ZET_REPAIR_EVERY_MIX") != nullptr;
        for (const char* index : {"", "PK", "ByName"}) {
          if (*index != '\0' && !spread) continue;
          SCOPED_TRACE(std::string("read in the order of index '") + index + "'");
          std::string met = "no error";
          try {
            OpenAndReadNrs(index);
          } catch (const zor::EZORException& e) {
            met = zor::IsDamageError(e.NativeError()) ? "" : e.what();
          }
          database_->Close();
          EXPECT_EQ(met, "");
        }
        if (!spread) continue;
        zet::AnsiString log;
        ASSERT_NO_THROW(log = database_->RepairDatabase());
        const std::optional<std::vector<int>> nrs = Nrs(path_, password);
        ASSERT_TRUE(nrs.has_value()) << log;
        const std::set<int> kept(nrs->begin(), nrs->end());
        EXPECT_EQ(kept.size(), nrs->size()) << "a record is in the repaired table twice\n" << log;
        if (password.empty()) {
          std::set<int> expected;
          const std::set<int> overwritten = NumbersIn(probe, to);
          for (int n = 1; n <= kRows; ++n)
            if (overwritten.count(n) == 0) expected.insert(n);
          EXPECT_EQ(kept, expected) << log;
        } else {
          EXPECT_GE(kept.size(), static_cast<size_t>(kRows - 30)) << log;
        }
        EXPECT_NE(log.find("data page " + std::to_string(to)), std::string::npos) << log;
        EXPECT_EQ(zettest::ReadFile(Beside("kaputt.before-repair.zdb")), damaged);
      }
    }
  }
}

// An index page copied over another index page of the table (of the same
// index or of the other one): its entries, order or links cannot be right
// where it now stands. Reading in each order either works or meets damage,
// never another error, and whatever the index order reads is a record of
// the table once; the repair, which takes the records from the data pages,
// keeps every one of them.
TEST_F(RepairTest, AnIndexPageCopiedOverAnotherIsDamageAndTheRepairKeepsEveryRecord) {
  constexpr int kRows = 300;
  Append(1, kRows);
  const std::string original = zettest::ReadFile(path_);
  std::string probe = original;
  std::vector<int32_t> index_pages;
  for (int32_t page = 0; page < PageCount(probe); ++page)
    if (TypeOf(probe, page) == zor::ptTableIndex) index_pages.push_back(page);
  ASSERT_GE(index_pages.size(), 6u);
  int damage_met = 0, pairs = 0;
  const size_t n = index_pages.size();
  for (size_t i = 0; i < n; ++i) {
    // Over each page, its neighbour in the file and a page half the list
    // away (mostly of the other index).
    for (const size_t j : {(i + 1) % n, (i + n / 2) % n}) {
      const int32_t from = index_pages[j], to = index_pages[i];
      SCOPED_TRACE("page " + std::to_string(from) + " over page " + std::to_string(to));
      std::string damaged = original;
      std::memcpy(Page(damaged, to), Page(damaged, from), kPageSize);
      zettest::WriteFile(path_, damaged);
      RemoveOtherFiles();
      bool met = false;
      for (const char* index : {"", "PK", "ByName"}) {
        SCOPED_TRACE(std::string("read in the order of index '") + index + "'");
        try {
          const std::vector<int> nrs = OpenAndReadNrs(index);
          EXPECT_EQ(std::set<int>(nrs.begin(), nrs.end()).size(), nrs.size());
          for (int nr : nrs) EXPECT_TRUE(nr >= 1 && nr <= kRows) << nr;
        } catch (const zor::EZORException& e) {
          EXPECT_TRUE(zor::IsDamageError(e.NativeError())) << e.what();
          met = true;
        }
        database_->Close();
      }
      damage_met += met ? 1 : 0;
      if (++pairs % 3 != 0 && std::getenv("ZET_REPAIR_EVERY_MIX") == nullptr) continue;
      zet::AnsiString log;
      ASSERT_NO_THROW(log = database_->RepairDatabase());
      const std::optional<std::vector<int>> nrs = Nrs(path_);
      ASSERT_TRUE(nrs.has_value()) << log;
      EXPECT_EQ(*nrs, Range(1, kRows)) << log;
    }
  }
  EXPECT_GT(damage_met, pairs / 2);
}

// An index page copied over its neighbour on the same level (either way):
// the copy links to its own place, so a walk along the level would read it
// where the overwritten page's entries were and miss those without an error
// (an index leaf of 126 receipts gone from the grid). Every read in each
// order either reads every record once or meets damage.
TEST_F(RepairTest, AnIndexPageCopiedOverItsNeighbourIsDamageNotAShortRead) {
  constexpr int kRows = 300;
  Append(1, kRows);
  const std::string original = zettest::ReadFile(path_);
  std::string probe = original;
  constexpr int kRightLink = zor::kDiskPageHeaderSize + 6;  // the index page's right neighbour
  std::vector<std::pair<int32_t, int32_t>> neighbours;
  for (int32_t page = 0; page < PageCount(probe); ++page) {
    if (TypeOf(probe, page) != zor::ptTableIndex) continue;
    const int32_t right = zor::ReadInt32(Page(probe, page) + kRightLink);
    if (right >= 0 && right < PageCount(probe)) neighbours.emplace_back(page, right);
  }
  ASSERT_GE(neighbours.size(), 2u);
  for (const auto& [left, right] : neighbours) {
    for (const auto& [from, to] : {std::pair{right, left}, std::pair{left, right}}) {
      SCOPED_TRACE("page " + std::to_string(from) + " over page " + std::to_string(to));
      std::string damaged = original;
      std::memcpy(Page(damaged, to), Page(damaged, from), kPageSize);
      zettest::WriteFile(path_, damaged);
      RemoveOtherFiles();
      for (const char* index : {"", "PK", "ByName"}) {
        SCOPED_TRACE(std::string("read in the order of index '") + index + "'");
        try {
          std::vector<int> nrs = OpenAndReadNrs(index);
          std::sort(nrs.begin(), nrs.end());
          EXPECT_EQ(nrs, Range(1, kRows));
        } catch (const zor::EZORException& e) {
          EXPECT_TRUE(zor::IsDamageError(e.NativeError())) << e.what();
        }
        database_->Close();
      }
    }
  }
}

// Every index page of the table copied over every other one (pages of the
// same index, of the other index and of the record-page index), in a plain
// and in an enciphered file: each walk, in the order of each index and of
// the data pages, forwards and backwards, reads every record once or meets
// damage. None ends short without a word (the copy of the name index's last
// leaf over its first one read 17 of 300 records backwards).
TEST_F(RepairTest, NoIndexPageCopiedOverAnotherLeavesAWalkSilentlyShort) {
  constexpr int kRows = 120;  // two levels in each index
  for (const std::string password : {"", "geheim"}) {
    SCOPED_TRACE(password.empty() ? "plain" : "enciphered");
    const std::string original = FileWithRows(kRows, password);
    std::string probe = original;
    const std::vector<int32_t> index_pages = PagesOfType(probe, zor::ptTableIndex);
    ASSERT_GE(index_pages.size(), 8u);
    int short_walks = 0;
    for (const int32_t from : index_pages) {
      for (const int32_t to : index_pages) {
        if (from == to) continue;
        std::string damaged = original;
        std::memcpy(Page(damaged, to), Page(damaged, from), kPageSize);
        zettest::WriteFile(path_, damaged);
        for (const char* index : {"", "PK", "ByName"}) {
          for (const bool backwards : {false, true}) {
            std::string outcome;
            try {
              std::vector<int> nrs = OpenAndReadNrs(index, backwards);
              std::sort(nrs.begin(), nrs.end());
              if (nrs != Range(1, kRows)) outcome = std::to_string(nrs.size()) + " records";
            } catch (const zor::EZORException& e) {
              if (!zor::IsDamageError(e.NativeError())) outcome = e.what();
            }
            if (outcome.empty()) continue;
            ++short_walks;
            ADD_FAILURE() << "page " << from << " over page " << to << ", index '" << index << "' "
                          << (backwards ? "backwards" : "forwards") << ": " << outcome;
          }
        }
        database_->Close();
      }
    }
    EXPECT_EQ(short_walks, 0);
  }
}

// The repair writes two copies: its work copy beside the file and the
// repaired copy at the target. Each file system is asked for room for what
// is written on it (for both copies when they share one), before anything
// is written: 20303 otherwise, with the file as it was and no copy left.
// A file system of 1 MiB of a child process's own holds a file of about
// 600 KB once, not twice; the other file system is the test's folder.
TEST_F(RepairTest, AsksEachFileSystemForRoomForTheCopiesWrittenOnIt) {
  constexpr int kRows = 4000;
  Append(1, kRows);
  const std::string file = zettest::ReadFile(path_);
  ASSERT_GT(file.size(), 520u * 1024);
  ASSERT_LT(file.size(), 800u * 1024);
  const std::string small = PathOf("small");
  const std::string large = PathOf("large");
  struct Case {
    const char* what;
    bool file_on_small;
    std::optional<bool> target_on_small;  // none: the repair in place
    int32_t code;
  };
  const Case cases[] = {
      {"file on the large one, target on the small one", false, true, 0},
      {"file on the small one, target on the large one", true, false, 20303},
      {"in place on the small one", true, std::nullopt, 20303},
      {"in place on the large one", false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {small, large}) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directory(folder);
    }
    const int code = zettest::RunInChild([&]() -> int {
      if (!zettest::MountPrivate(small, "tmpfs", "size=1m")) return 77;
      const std::string path = (c.file_on_small ? small : large) + "/zettel.zdb";
      const std::string target =
          c.target_on_small ? (*c.target_on_small ? small : large) + "/repariert.zdb" : std::string();
      // With the commit flag saying "writing", as the repair meets it.
      std::string damaged = file;
      damaged[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
      zettest::WriteFile(path, damaged);
      auto database = MakeDatabase("Platz", path);
      // A refusal, too, comes between the repair's Before and After.
      int before = 0, after = 0;
      database->BeforeRepair = [&](zetdb::TComponent*) { ++before; };
      database->AfterRepair = [&](zetdb::TComponent*) { ++after; };
      int32_t got = 0;
      try {
        if (target.empty()) {
          database->RepairDatabase();
        } else {
          zet::AnsiString log;
          database->RepairDatabase(target, log);
        }
      } catch (const zor::EZORException& e) {
        got = e.NativeError();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "not the engine's error: %s\n", e.what());
        return 2;
      }
      if (got != c.code) {
        std::fprintf(stderr, "code %d\n", got);
        return 3;
      }
      if (before != 1 || after != 1) {
        std::fprintf(stderr, "Before %d times, After %d times\n", before, after);
        return 8;
      }
      std::set<std::string> files;
      for (const std::string& folder : {small, large})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().string());
      if (got != 0) {
        if (zettest::ReadFile(path) != damaged) return 4;
        if (files != std::set<std::string>{path}) return 5;
        return 0;
      }
      const std::string repaired = target.empty() ? path : target;
      if (Nrs(repaired) != Range(1, kRows)) return 6;
      return files == std::set<std::string>{path, repaired} ? 0 : 7;
    });
    if (code == 77) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(code, 0);
  }
}

// A repair killed midway (at some write of its work copy or of the copy it
// builds) leaves those copies beside the file. The next repair holds the
// file, so no repair of it can be running then: it removes exactly the
// copies of the stopped one, repairs the file, and keeps the unrepaired
// file when it lost something. Everything else stays: a user's files, the
// file kept by an earlier repair, another document's leftovers, names that
// only look alike, a folder and a link of the very form.
TEST_F(RepairTest, TheNextRepairRemovesWhatAKilledRepairLeftAndNothingElse) {
  constexpr int kRows = 200;
  Append(1, kRows);
  std::string unfinished = zettest::ReadFile(path_);
  unfinished[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  const std::string guid = zet::NewGuidString();
  std::string lower_guid = guid;
  for (char& ch : lower_guid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    bool zeroed_data_page;
    int kill_at_write;  // of the two copies; 0: while the unrepaired file is kept
  };
  const Case cases[] = {
      {"unfinished save, killed at the first write", false, 1},
      {"unfinished save, killed at the 40th write", false, 40},
      {"a zeroed data page, killed at the 10th write", true, 10},
      {"a zeroed data page, killed while the unrepaired file is copied", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<int> lost;
    const std::string damaged = WriteDamaged(unfinished, c.zeroed_data_page, &lost);
    for (const std::string& name :
         {std::string("kaputt.zdb.tmp"), std::string("kaputt.before-repair.zdb"), "kaputt.zdb." + guid + ".work.txt",
          "kaputt.zdb." + lower_guid + ".work", "anderes.zdb." + guid + ".work", "kaputt.zdb" + guid + ".repair"})
      zettest::WriteFile(Beside(name), "somebody's file");
    std::filesystem::create_directory(Beside("kaputt.zdb." + guid + ".repair"));
    std::filesystem::create_symlink("kaputt.zdb.tmp", Beside("kaputt.zdb." + guid + ".work"));
    const std::set<std::string> kept_before = OtherFiles();

    const int code = zettest::RunInChild([&]() -> int {
      auto database = MakeDatabase("Abgebrochen", path_);
      int writes = 0;
      bool armed = false;
      // From the first progress on, both copies are open: the kill comes at
      // the n-th write to either.
      database->OnRepairProgress = [&](TZORDatabase*, int32_t, bool&) {
        if (armed) return;
        armed = true;
        zor::TZORDatabaseDataList& list = zor::DatabaseDataList();
        for (size_t i = 0; i < list.Count(); ++i) {
          auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(list.Item(i));
          if (disk == nullptr) continue;
          zor::TZORDatabaseFile& file = disk->DiskPageManager()->DatabaseFile();
          if (!file.FileName().ends_with(".work") && !file.FileName().ends_with(".repair")) continue;
          file.SetIoObserver([&](char operation, int64_t, int64_t) {
            if (operation == 'w' && ++writes == c.kill_at_write) raise(SIGKILL);
          });
        }
      };
      // Once the copies are made, the unrepaired file is copied beside the
      // file: the process dies when that copy reaches half its size.
      database->AfterRepair = [&](zetdb::TComponent*) {
        if (c.kill_at_write != 0) return;
        const rlimit no_core{0, 0};
        const rlimit half{damaged.size() / 2, damaged.size() / 2};
        setrlimit(RLIMIT_CORE, &no_core);
        setrlimit(RLIMIT_FSIZE, &half);
      };
      database->RepairDatabase();
      return 0;
    });
    ASSERT_EQ(code, -1) << "the repair was not killed";
    std::set<std::string> left;
    for (const std::string& name : OtherFiles())
      if (kept_before.count(name) == 0) left.insert(name);
    // The copies it was making: its work copy and the repaired copy, or
    // the repaired copy and part of the unrepaired one.
    ASSERT_EQ(left.size(), 2u);
    const auto count = [&](const char* suffix) {
      return std::count_if(left.begin(), left.end(), [&](const std::string& name) { return name.ends_with(suffix); });
    };
    EXPECT_EQ(count(".work"), c.kill_at_write != 0 ? 1 : 0);
    EXPECT_EQ(count(".repair"), 1);
    EXPECT_EQ(count(".original"), c.kill_at_write != 0 ? 0 : 1);
    EXPECT_EQ(zettest::ReadFile(path_), damaged);

    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    std::set<std::string> kept;
    for (const std::string& name : OtherFiles())
      if (kept_before.count(name) == 0) kept.insert(name);
    // Only the unrepaired file, when the repair lost something.
    ASSERT_EQ(kept.size(), lost.empty() ? 0u : 1u) << log;
    if (!kept.empty()) {
      EXPECT_EQ(zettest::ReadFile(Beside(*kept.begin())), damaged);
    }
    EXPECT_EQ(kept_before, [&] {
      std::set<std::string> now = OtherFiles();
      for (const std::string& name : kept) now.erase(name);
      return now;
    }());
    EXPECT_EQ(zettest::ReadFile(Beside("kaputt.zdb.tmp")), "somebody's file");
    EXPECT_EQ(zettest::ReadFile(Beside("kaputt.before-repair.zdb")), "somebody's file");
    std::set<int> expected;
    for (int n = 1; n <= kRows; ++n)
      if (lost.count(n) == 0) expected.insert(n);
    const std::optional<std::vector<int>> nrs = Nrs(path_);
    ASSERT_TRUE(nrs.has_value()) << log;
    EXPECT_EQ(std::set<int>(nrs->begin(), nrs->end()), expected) << log;
    std::filesystem::remove_all(Beside("kaputt.zdb." + guid + ".repair"));
  }
}

// A copy of the whole file the repair cannot write (here: the process may
// not write files that large, as on a disk that fills meanwhile) stops the
// repair with a text that says so (not one about replacing the file), and
// leaves the file as it was and nothing beside it.
TEST_F(RepairTest, ACopyOfTheFileThatCannotBeWrittenStopsTheRepairAndLeavesNothing) {
  Append(1, 60);
  std::string damaged = zettest::ReadFile(path_);
  damaged[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  struct Case {
    const char* what;
    bool into_another_file;
    bool keeping;  // a page lost: the limit comes once the copies are made
  };
  const Case cases[] = {
      {"the work copy, repairing in place", false, false},
      {"the work copy, repairing into another file", true, false},
      {"the copy of the unrepaired file kept", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteDamaged(damaged, c.keeping);
    const int code = zettest::RunInChild([&]() -> int {
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
      const rlimit half{file.size() / 2, file.size() / 2};
      auto database = MakeDatabase("Begrenzt", path_);
      if (c.keeping)
        database->AfterRepair = [&](zetdb::TComponent*) { setrlimit(RLIMIT_FSIZE, &half); };
      else
        setrlimit(RLIMIT_FSIZE, &half);
      std::string message;
      const int32_t got = CodeOf(
          [&] {
            if (c.into_another_file) {
              zet::AnsiString log;
              database->RepairDatabase(Beside("repariert.zdb"), log);
            } else {
              database->RepairDatabase();
            }
          },
          &message);
      if (got != 43000) {
        std::fprintf(stderr, "%d %s\n", got, message.c_str());
        return 2;
      }
      return message.find("File too large") != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zettest::ReadFile(path_), file);
    EXPECT_EQ(OtherFiles(), std::set<std::string>{});
  }
}

// The repaired copy's writes or flushes refused for good once one of its
// saves has begun writing pages: that save is neither done nor undone, so
// the copy would need a repair itself. The repair stops with what the
// write or flush met (it goes on with no table, logging each as lost), and
// leaves the file as it was and nothing beside it.
TEST_F(RepairTest, ARepairedCopyThatCannotFinishASaveStopsTheRepairAndLeavesNothing) {
  Append(1, 60);
  std::string damaged = zettest::ReadFile(path_);
  damaged[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  const std::string file = WriteDamaged(damaged, false);
  std::string operations;
  {
    const std::string probe = PathOf("probe.zdb");
    std::filesystem::copy_file(path_, probe);
    auto database = MakeDatabase("Probe", probe);
    database->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) { operations += operation; };
    ASSERT_EQ(database->RepairDatabase(), "");
    std::filesystem::remove(probe);
  }
  // The last save of several pages: its flag, a flush, then its pages.
  const size_t flag = zettest::LastSaveOfSeveralPages(operations);
  ASSERT_NE(flag, std::string::npos) << operations;
  const auto nth = [&](size_t at) { return zettest::OrdinalOfOperation(operations, at); };
  const struct {
    char at;
    int from;  // the first refused operation of its kind
    int error;
  } cases[] = {{'w', nth(flag + 3), ENOSPC}, {'f', nth(flag + 1) + 1, EIO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.at + "' " + std::to_string(c.from) + " on");
    int seen = 0;
    database_->MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      if (operation == c.at && ++seen >= c.from) throw zet::OsError("write", path_, c.error);
    };
    std::string message;
    EXPECT_NE(CodeOf([&] { database_->RepairDatabase(); }, &message), 0);
    database_->MaintenanceIoObserver = nullptr;
    EXPECT_NE(message.find(zet::SystemErrorText(c.error)), std::string::npos) << message;
    EXPECT_EQ(message.find("needs a repair"), std::string::npos) << message;
    EXPECT_TRUE(zettest::ReadFile(path_) == file);
    EXPECT_EQ(OtherFiles(), std::set<std::string>{});
  }
}

// The repaired copy takes the file's place, and the unrepaired file is
// kept beside it: both are open to the same people as the file was (its
// permission bits and, where the user may set it, its group), not to
// whoever the process's defaults let in. So is a compacted copy.
TEST_F(RepairTest, TheCopiesThatTakeTheFilesPlaceKeepItsPermissionsAndGroup) {
  Append(1, 60);
  const std::string sound = zettest::ReadFile(path_);
  // Bits no process default gives, and (as root) a group nobody's files have.
  constexpr mode_t kMode = 0604;
  const gid_t group = geteuid() == 0 ? 4242 : getegid();
  struct Case {
    const char* what;
    bool zeroed_data_page;  // the repair keeps the unrepaired file
    bool compact;
  };
  const Case cases[] = {
      {"repair that lost nothing", false, false},
      {"repair that lost a page", true, false},
      {"compaction", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDamaged(sound, c.zeroed_data_page);
    ASSERT_EQ(chown(path_.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(path_.c_str(), kMode), 0);
    if (c.compact) {
      ASSERT_NO_THROW(database_->CompactDatabase());
    } else {
      ASSERT_NO_THROW(database_->RepairDatabase());
    }
    std::vector<std::string> files{path_};
    for (const std::string& name : OtherFiles()) files.push_back(Beside(name));
    ASSERT_EQ(files.size(), c.zeroed_data_page ? 2u : 1u);
    for (const std::string& file : files) {
      struct stat st;
      ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 07777, kMode) << file;
      EXPECT_EQ(st.st_gid, group) << file;
    }
    chmod(path_.c_str(), 0644);
  }
}

// Another connection has the file open: the repair refuses before it
// writes anything (a copy made now would miss what the other connection
// writes next), and a file that happens to bear a name a repair once used
// is never taken for a leftover and deleted.
TEST_F(RepairTest, RunsOnlyWhenNobodyElseHasTheFileOpenAndTouchesNoOtherFile) {
  Append(1, 20);
  const std::string stale = path_ + ".tmp";
  zettest::WriteFile(stale, "somebody's file");
  {
    zettest::HoldingChild other([&] {
      static auto held = Connect(path_, {.multi_user = true, .session_name = "Other"});
      return 0;
    });
    ASSERT_EQ(other.setup_code(), 0);
    const std::string before = zettest::ReadFile(path_);
    EXPECT_EQ(CodeOf([&] { database_->RepairDatabase(); }), 42501);
    EXPECT_EQ(zettest::ReadFile(path_), before);
    EXPECT_EQ(OtherFiles(), (std::set<std::string>{"kaputt.zdb.tmp"}));
  }
  EXPECT_EQ(database_->RepairDatabase(), "");
  EXPECT_EQ(Nrs(path_), Range(1, 20));
  EXPECT_EQ(zettest::ReadFile(stale), "somebody's file");
  EXPECT_EQ(OtherFiles(), (std::set<std::string>{"kaputt.zdb.tmp"}));
}

// The repair offered at open while another connection keeps the file open:
// the offer would only fail, so it is not made; the user is told why and
// the file opens as it is.
TEST_F(RepairTest, TheRepairOfferedAtOpenWaitsUntilNobodyElseHasTheFile) {
  Append(1, 5);
  std::string bytes = zettest::ReadFile(path_);
  bytes[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
  zettest::WriteFile(path_, bytes);
  auto messages = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
  zettest::HoldingChild other([&] {
    static auto held = Connect(path_, {.multi_user = true, .session_name = "Other"});
    return 0;
  });
  ASSERT_EQ(other.setup_code(), 0);
  messages->Answer(zetgui::mrYes);
  auto database = MakeDatabase("Offen", path_, true);
  database->SilentMode = false;
  EXPECT_EQ(CodeOf([&] { database->Open(); }), 0);
  EXPECT_TRUE(database->Connected());
  const auto calls = messages->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dlg.type, zetgui::TMsgDlgType::mtWarning);
  EXPECT_NE(calls[0].dlg.text.find(u"another connection"), std::u16string::npos);
  database->Close();
}

}  // namespace
}  // namespace comptest

