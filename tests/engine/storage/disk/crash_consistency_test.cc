// A process killed at any write of an allocation or a commit leaves a file
// that opens, reports "needs repair" exactly when its commit flag is not at
// "done", and, when it does not need repair, holds either every old page or
// every new one.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
