// The repair of a damaged database file: it salvages every record the data
// pages still hold (not only what the table's counts and index lists agree
// on), names what it could not save, keeps the unrepaired file beside the
// repaired one whenever anything was lost, and runs only while nobody else
// has the file open, never touching files it did not make.
//
// The damage is made the way it happens: a save interrupted between its
// page writes leaves some pages old and some new (every mix of one save's
// pages is tried), and a page of each kind of a table is zeroed.
#include <signal.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "engine/storage/file/zor_database_format.h"
#include "platform/gui/seam.h"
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
  // "Zettel <nnnnnn>", a text to find in the file's raw bytes.
  void Append(int first, int last) {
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
    }
    table.Close();
    tables_.clear();
    database_->Close();
  }

  // Every Nr of Zettelon in `path` in physical order, or nothing when the
  // table cannot be read.
  std::optional<std::vector<int>> Nrs(const std::string& path) {
    auto check = MakeDatabase("Check", path);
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
  constexpr int kRows = 40;
  Append(1, kRows);
  const std::string before = zettest::ReadFile(path_);
  Append(kRows + 1, kRows + 1);
  std::string after = zettest::ReadFile(path_);
  ASSERT_EQ(before.size(), after.size()) << "the save grew the file; the test wants pages changed in place";
  std::vector<int32_t> changed;
  for (int32_t page = 0; page < PageCount(after); ++page)
    if (std::memcmp(Page(after, page), before.data() + kFirstPage + size_t(page) * kPageSize, kPageSize) != 0)
      changed.push_back(page);
  ASSERT_GE(changed.size(), 3u);
  ASSERT_LE(changed.size(), 10u);
  // The pages are written in page order, so a kill leaves a prefix of them
  // new; a power cut that loses unsynced writes may leave any mix. Every
  // mix with ZET_REPAIR_EVERY_MIX=1, by default the prefixes and each page
  // alone new or alone old.
  const uint32_t all = (1u << changed.size()) - 1;
  std::set<uint32_t> masks;
  for (uint32_t mask = 0; mask <= all; ++mask) {
    const bool prefix = (mask & (mask + 1)) == 0;
    const bool single = std::popcount(mask) == 1 || std::popcount(all & ~mask) == 1;
    if (prefix || single || std::getenv("ZET_REPAIR_EVERY_MIX") != nullptr) masks.insert(mask);
  }

  int lossy = 0;
  for (const uint32_t mask : masks) {
    std::string mixed = before;
    std::memcpy(mixed.data(), after.data(), kFirstPage);
    mixed[kFlagOffset] = static_cast<char>(zor::kWriteChangesWriting);
    for (size_t i = 0; i < changed.size(); ++i)
      if (mask & (1u << i)) std::memcpy(Page(mixed, changed[i]), Page(after, changed[i]), kPageSize);
    zettest::WriteFile(path_, mixed);
    for (const std::string& name : OtherFiles()) std::filesystem::remove(Beside(name));

    SCOPED_TRACE("new pages mask " + std::to_string(mask));
    zet::AnsiString log;
    ASSERT_NO_THROW(log = database_->RepairDatabase());
    const std::optional<std::vector<int>> nrs = Nrs(path_);
    ASSERT_TRUE(nrs.has_value()) << log;
    std::vector<int> sorted = *nrs;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty() && sorted.back() == kRows + 1) sorted.pop_back();  // the interrupted save's own record
    EXPECT_EQ(sorted, Range(1, kRows)) << log;
    // A reported loss keeps the unrepaired file, byte for byte, beside the document.
    const std::set<std::string> others = OtherFiles();
    EXPECT_EQ(others.size(), log.empty() ? 0u : 1u) << log;
    if (!others.empty()) {
      ++lossy;
      EXPECT_EQ(zettest::ReadFile(Beside(*others.begin())), mixed);
    }
  }
  EXPECT_LT(lossy, static_cast<int>(masks.size()));  // a repair that lost nothing replaces the file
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
    for (const std::string& name : OtherFiles()) std::filesystem::remove(Beside(name));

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
    if (lost) EXPECT_EQ(zettest::ReadFile(Beside(*others.begin())), damaged);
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
