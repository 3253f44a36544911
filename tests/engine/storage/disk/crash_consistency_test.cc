// A process killed at any write of an allocation or a commit leaves a file
// that opens, reports "needs repair" exactly when its commit flag is not at
// "done", and, when it does not need repair, holds either every old page or
// every new one; its next allocations succeed, and once the pages the dead
// writer never committed are reclaimed, the free-space maps hold exactly
// the committed pages.
//
// ZET_CRASH_EVERY_WRITE=1 kills the allocating writer at every one of its
// writes; by default at every write of the first allocations (file growth,
// new maps) and at a spread of the later ones.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;

constexpr int kPages = 4;  // pages 2 .. 5

void OpenFile(TZORDiskPageManager& pm, const std::string& path, bool& repair) {
  bool ro = false, multi = false;
  pm.OpenDatabase(path, TZORPassword{}, ro, repair, false, multi);
}

std::string Content(TZORDiskPageManager& pm, int32_t no) {
  TZORPage* p = pm.GetPage(0, no, kAnyPageType, true);
  std::string s(reinterpret_cast<char*>(p->PageData()), 5);
  pm.PutPage(p);
  return s;
}

TEST(CrashConsistencyTest, AKillAtEachWriteLeavesAnHonestFile) {
  zettest::TempDir dir;
  const std::string path = (dir / "crash.zdb").string();
  const std::string original = [&] {
    TZORDiskPageManager pm;
    pm.CreateAndOpenDatabase(path, TZORPassword{}, 4096, 8);
    for (int i = 0; i < kPages; ++i) {
      TZORPage* p = pm.AddPage(-2, ptTableRecord);
      std::memcpy(p->PageData(), "old-", 4);
      p->PageData()[4] = static_cast<uint8_t>('0' + i);
      pm.PutPage(p);
    }
    pm.ApplyChanges(zor::kEngineSessionID);
    pm.CloseDatabase();
    return zettest::ReadFile(path);
  }();

  bool finished = false;
  for (int kill_at = 1; !finished && kill_at < 100; ++kill_at) {
    zettest::WriteFile(path, original);
    const int code = zettest::RunInChild([&] {
      TZORDiskPageManager pm;
      bool repair = false;
      OpenFile(pm, path, repair);
      int writes = 0;
      pm.DatabaseFile().SetIoObserver([&](char op, int64_t, int64_t) {
        if (op == 'w' && ++writes == kill_at) raise(SIGKILL);
      });
      // One allocation (extends the file and its maps), then a commit that
      // changes every old page and adds the new one.
      TZORPage* added = pm.AddPage(0, ptTableRecord);
      std::memcpy(added->PageData(), "added", 5);
      pm.PutPage(added);
      for (int i = 0; i < kPages; ++i) {
        TZORPage* p = pm.GetPage(0, 2 + i, ptTableRecord, true);
        std::memcpy(p->PageData(), "new-", 4);
        p->SetIsDirty(true);
        pm.PutPage(p);
      }
      pm.ApplyChanges(0);
      return 0;
    });
    finished = code == 0;
    ASSERT_TRUE(finished || code == -1) << "child failed with " << code;

    const std::string file = zettest::ReadFile(path);
    const uint8_t flag = static_cast<uint8_t>(file[42]);
    TZORDiskPageManager pm;
    bool repair = false;
    ASSERT_NO_THROW(OpenFile(pm, path, repair)) << "kill at write " << kill_at;
    EXPECT_EQ(repair, flag != kWriteChangesDone) << "kill at write " << kill_at;
    if (!repair) {
      std::string prefixes;
      for (int i = 0; i < kPages; ++i) prefixes += Content(pm, 2 + i).substr(0, 4);
      EXPECT_TRUE(prefixes == "old-old-old-old-" || prefixes == "new-new-new-new-")
          << prefixes << " after a kill at write " << kill_at;
    }
    if (finished) {
      EXPECT_FALSE(repair);
      EXPECT_EQ(Content(pm, 6), "added");
      EXPECT_EQ(Content(pm, 2).substr(0, 4), "new-");
    }
  }
  EXPECT_TRUE(finished);
}

// Small pages (8 data bytes, 2 pages an extent): a PFS map and an EAM map
// every 64 pages, so 60 allocations cross into new map groups.
constexpr uint16_t kSmallPageSize = 48;
constexpr int32_t kSpan = 64;  // pages mapped by one PFS page, and by one EAM page
constexpr int kAllocations = 60;

// The map pages sit at 64k (PFS) and 64k + 1 (EAM).
bool IsMapPage(int32_t page) { return page % kSpan == 0 || page % kSpan == 1; }

// The non-map pages whose PFS bit is set, read from the file's bytes.
std::set<int32_t> UsedPages(const std::string& file) {
  uint8_t header[76];
  std::memcpy(header, file.data(), sizeof header);
  int32_t total = 0;
  std::memcpy(&total, header + 30, 4);
  std::set<int32_t> used;
  for (int32_t page = 0; page < total; ++page) {
    const size_t pfs_data = 380 + size_t(page / kSpan * kSpan) * kSmallPageSize + 40;
    const uint8_t byte = static_cast<uint8_t>(file.at(pfs_data + size_t(page % kSpan / 8)));
    if (((byte >> (page % 8)) & 1) && !IsMapPage(page)) used.insert(page);
  }
  return used;
}

int32_t StoredInt32(const std::string& file, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, file.data() + at, 4);
  return v;
}

// Allocates kAllocations pages under session 0 and fills each with its
// number. The page numbers handed out.
std::vector<int32_t> Allocate(TZORDiskPageManager& pm) {
  std::vector<int32_t> pages;
  for (int i = 0; i < kAllocations; ++i) {
    TZORPage* p = pm.AddPage(0, ptTableRecord);
    std::memcpy(p->PageData(), &i, sizeof i);
    pages.push_back(p->PageNo());
    pm.PutPage(p);
  }
  return pages;
}

// The same, committed.
std::vector<int32_t> AllocateAndCommit(TZORDiskPageManager& pm) {
  std::vector<int32_t> pages = Allocate(pm);
  pm.ApplyChanges(0);
  return pages;
}

TEST(CrashConsistencyTest, AKillDuringAllocationsLeavesAllocatableMapsAndLosesNoPage) {
  zettest::TempDir dir;
  const std::string path = (dir / "alloc.zdb").string();
  std::set<int32_t> old_pages;
  const std::string original = [&] {
    TZORDiskPageManager pm;
    pm.CreateAndOpenDatabase(path, TZORPassword{}, kSmallPageSize, 2);
    for (int i = 0; i < 4; ++i) {
      TZORPage* p = pm.AddPage(-2, ptTableRecord);
      old_pages.insert(p->PageNo());
      pm.PutPage(p);
    }
    pm.ApplyChanges(-2);
    pm.CloseDatabase();
    return zettest::ReadFile(path);
  }();
  ASSERT_EQ(UsedPages(original), old_pages);
  const int32_t original_state = StoredInt32(original, 38);

  // Allocation is deterministic: the pages a finished run commits.
  std::set<int32_t> new_pages;
  {
    TZORDiskPageManager pm;
    bool repair = false;
    OpenFile(pm, path, repair);
    for (int32_t page : AllocateAndCommit(pm)) new_pages.insert(page);
    pm.CloseDatabase();
    zettest::WriteFile(path, original);
  }
  ASSERT_EQ(new_pages.size(), size_t(kAllocations));
  ASSERT_GT(*new_pages.rbegin(), kSpan);  // the run grew into a second map group

  const bool every_write = std::getenv("ZET_CRASH_EVERY_WRITE") != nullptr;
  bool finished = false;
  int killed = 0;
  int repairs = 0;
  int reclaimed_runs = 0;
  for (int kill_at = 1; !finished && kill_at < 2000; ++kill_at) {
    if (!every_write && kill_at > 30 && kill_at % 13 != 0) continue;
    zettest::WriteFile(path, original);
    const int code = zettest::RunInChild([&] {
      TZORDiskPageManager pm;
      bool repair = false;
      OpenFile(pm, path, repair);
      int writes = 0;
      pm.DatabaseFile().SetIoObserver([&](char op, int64_t, int64_t) {
        if (op == 'w' && ++writes == kill_at) raise(SIGKILL);
      });
      AllocateAndCommit(pm);
      return 0;
    });
    finished = code == 0;
    ASSERT_TRUE(finished || code == -1) << "child failed with " << code << " (kill at write " << kill_at << ")";
    killed += finished ? 0 : 1;

    const std::string after_kill = zettest::ReadFile(path);
    const bool committed = StoredInt32(after_kill, 38) != original_state;
    TZORDiskPageManager pm;
    bool repair = false;
    ASSERT_NO_THROW(OpenFile(pm, path, repair)) << "kill at write " << kill_at;
    std::set<int32_t> expected = old_pages;
    if (repair) {
      ++repairs;
    } else {
      // The first connection gives back what the dead writer never committed.
      if (pm.ReclaimUnsettledPages([] { return true; }) > 0) ++reclaimed_runs;
      if (committed) expected.insert(new_pages.begin(), new_pages.end());
      EXPECT_EQ(UsedPages(zettest::ReadFile(path)), expected) << "kill at write " << kill_at;
    }
    // The next allocations succeed, and every page they get was free. They
    // are committed, unless the file needs its repair first: then the
    // commit writes nothing and says so.
    std::vector<int32_t> more;
    ASSERT_NO_THROW(more = Allocate(pm)) << "kill at write " << kill_at;
    if (repair) {
      try {
        pm.ApplyChanges(0);
        ADD_FAILURE() << "a commit into a file that needs a repair, after a kill at write " << kill_at;
      } catch (const EZORException& e) {
        EXPECT_EQ(e.NativeError(), err::kDiskPageManagerCommitRefusedNeedsRepair.Code) << e.what();
      }
      pm.CancelChanges(0);
    } else {
      ASSERT_NO_THROW(pm.ApplyChanges(0)) << "kill at write " << kill_at;
    }
    for (int32_t page : more) {
      EXPECT_FALSE(expected.count(page)) << "page " << page << " handed out twice after a kill at write " << kill_at;
      expected.insert(page);
    }
    if (!repair) {
      EXPECT_EQ(UsedPages(zettest::ReadFile(path)), expected) << "kill at write " << kill_at;
      EXPECT_EQ(StoredInt32(zettest::ReadFile(path), 44), 0) << "kill at write " << kill_at;
    }
    pm.CloseDatabase();
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(killed, 30);
  if (!every_write) {
    EXPECT_LT(killed, 60);  // the suite's budget
  }
  EXPECT_GT(repairs, 0);         // kills inside the commit
  EXPECT_GT(reclaimed_runs, 0);  // kills between allocation and commit
}

}  // namespace
