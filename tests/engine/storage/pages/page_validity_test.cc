// Multi-user page validity: the lock periods and work brackets of the
// table-state bookkeeping, and two connections to one file (separate
// handles, as separate processes have) where one commits a page and the
// other re-reads exactly that page, counted by a page manager that counts
// its reads and its State checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/tables/zor_session.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_table_pages_cache_manager.h"
#include "tests/engine/storage/system_files_fixture.h"

namespace {

using namespace zor;
using systest::CodeOf;

TEST(TablePagesCacheManager, LockPeriodsAndWorkBrackets) {
  TZORDiskTablePagesCacheManager cm;
  int32_t state = 0;
  EXPECT_FALSE(cm.GetWorkTableState(0, state));  // no table worked on
  cm.BeginWorkWithTable(0, 7);
  EXPECT_FALSE(cm.GetWorkTableState(0, state));  // no lock
  cm.TableIsSLocked(0, 7);
  EXPECT_FALSE(cm.GetWorkTableState(0, state));  // not loaded
  cm.SetIsMostUpdatedLoaded(0, 7, 41);
  cm.SetIsMostUpdatedLoaded(0, 7, 42);  // only the first load of the period counts
  ASSERT_TRUE(cm.GetWorkTableState(0, state));
  EXPECT_EQ(state, 41);
  cm.TableIsRWLocked(0, 7);
  cm.TableIsSUnlocked(0, 7);
  EXPECT_TRUE(cm.GetWorkTableState(0, state));  // still locked by ltRW
  cm.TableIsRWUnlocked(0, 7);
  EXPECT_FALSE(cm.GetWorkTableState(0, state));
  EXPECT_FALSE(cm.GetIsMostUpdatedLoaded(0, 7));
  cm.TableIsSLocked(0, 7);
  EXPECT_FALSE(cm.GetWorkTableState(0, state));  // a new period needs a new load
  cm.SetIsMostUpdatedLoaded(0, 7, 43);
  // Nested brackets: the innermost table decides; ending it returns to 7.
  cm.BeginWorkWithTable(0, 8);
  EXPECT_FALSE(cm.GetWorkTableState(0, state));
  cm.EndWorkWithTable(0, 8);
  ASSERT_TRUE(cm.GetWorkTableState(0, state));
  EXPECT_EQ(state, 43);
  // Extra unlocks do not go below zero.
  cm.TableIsSUnlocked(0, 7);
  cm.TableIsSUnlocked(0, 7);
  cm.TableIsSLocked(0, 7);
  cm.SetIsMostUpdatedLoaded(0, 7, 44);
  EXPECT_TRUE(cm.GetWorkTableState(0, state));
  // Sessions -2 and -1 have their own entries at 0 and 1.
  TZORDiskTablePagesCacheManager fresh;
  fresh.TableIsSLocked(-2, 1);
  EXPECT_EQ(fresh.SessionInfoCount(), 1u);
  fresh.BeginWorkWithTable(-1, 1);
  EXPECT_EQ(fresh.SessionInfoCount(), 2u);
  EXPECT_FALSE(fresh.GetWorkTableState(-1, state));
  EXPECT_EQ(CodeOf([&] { fresh.TableIsSLocked(-3, 1); }), 20186);
}

class CountingPageManager : public TZORDiskPageManager {
 public:
  using TZORDiskPageManager::TZORDiskPageManager;
  bool InternalReadPage(TZORPage* page) override {
    ++page_reads;
    return TZORDiskPageManager::InternalReadPage(page);
  }
  int page_reads = 0;
  int state_checks = 0;

 protected:
  void SynchronizePage(TZORPage* page) override {
    ++state_checks;
    TZORDiskPageManager::SynchronizePage(page);
  }
};

class PageValidityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TZORDiskPageManager pm(time_);
    pm.CreateAndOpenDatabase(path_, TZORPassword{}, 4096, 8);
    for (int32_t* page : {&p1_, &p2_}) {
      TZORPage* p = pm.AddPage(-2, ptTableRecord);
      std::memcpy(p->PageData(), "first", 5);
      *page = p->PageNo();
      pm.PutPage(p);
    }
    pm.ApplyChanges(zor::kEngineSessionID);
  }
  std::unique_ptr<CountingPageManager> Open(bool multi_user = true) {
    auto pm = std::make_unique<CountingPageManager>(time_);
    bool ro = false, rep = false, multi = multi_user;
    pm->OpenDatabase(path_, TZORPassword{}, ro, rep, false, multi);
    return pm;
  }
  static std::string Read(TZORDiskPageManager& pm, int32_t session, int32_t page_no) {
    TZORPage* p = pm.GetPage(session, page_no, ptTableRecord, true);
    std::string s(reinterpret_cast<char*>(p->PageData()), 5);
    pm.PutPage(p);
    return s;
  }
  // A read period of a session on table kTable: ltS taken, the most-updated
  // file loaded with `table_state`, work bracket open.
  static void BeginRead(TZORDiskPageManager& pm, int32_t session, int32_t table_state, bool load = true) {
    auto& cm = pm.TablePagesCacheManager();
    cm.TableIsSLocked(session, kTable);
    if (load) cm.SetIsMostUpdatedLoaded(session, kTable, table_state);
    cm.BeginWorkWithTable(session, kTable);
  }
  static void EndRead(TZORDiskPageManager& pm, int32_t session) {
    auto& cm = pm.TablePagesCacheManager();
    cm.EndWorkWithTable(session, kTable);
    cm.TableIsSUnlocked(session, kTable);
  }

  static constexpr int32_t kTable = 70;
  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "validity.zdb").string();
  int32_t p1_ = -1, p2_ = -1;
};

TEST_F(PageValidityTest, OnlyThePageAnotherConnectionCommittedIsReadAgain) {
  auto a = Open();
  auto b = Open();
  BeginRead(*b, 0, 5);
  EXPECT_EQ(Read(*b, 0, p1_), "first");
  EXPECT_EQ(Read(*b, 0, p2_), "first");
  EXPECT_EQ(b->page_reads, 2);
  // Stamped under state 5: trusted without asking the file.
  Read(*b, 0, p1_);
  Read(*b, 0, p2_);
  EXPECT_EQ(b->page_reads, 2);
  EXPECT_EQ(b->state_checks, 0);
  EndRead(*b, 0);
  // Outside a read period every cached page is checked by its State.
  Read(*b, 0, p1_);
  EXPECT_EQ(b->state_checks, 1);
  EXPECT_EQ(b->page_reads, 2);

  // Connection A changes p1 and commits; the table's state goes to 6.
  TZORPage* p = a->GetPage(0, p1_, ptTableRecord, true);
  std::memcpy(p->PageData(), "later", 5);
  p->SetIsDirty(true);
  a->PutPage(p);
  a->ApplyChanges(0);

  BeginRead(*b, 0, 6);
  b->state_checks = 0;
  EXPECT_EQ(Read(*b, 0, p1_), "later");  // State differs: read again
  EXPECT_EQ(b->page_reads, 3);
  EXPECT_EQ(Read(*b, 0, p2_), "first");  // State equal: kept
  EXPECT_EQ(b->page_reads, 3);
  EXPECT_EQ(b->state_checks, 2);
  Read(*b, 0, p1_);  // stamped under 6 now
  Read(*b, 0, p2_);
  EXPECT_EQ(b->state_checks, 2);
  // Another session of the same connection has stamps of its own.
  BeginRead(*b, 1, 6);
  Read(*b, 1, p2_);
  EXPECT_EQ(b->state_checks, 3);
  Read(*b, 1, p2_);
  EXPECT_EQ(b->state_checks, 3);
  EndRead(*b, 1);
  EndRead(*b, 0);
  // A new period that has not loaded the most-updated file yet trusts
  // nothing, even under an unchanged table state.
  BeginRead(*b, 0, 6, false);
  Read(*b, 0, p2_);
  EXPECT_EQ(b->state_checks, 4);
  EXPECT_EQ(b->page_reads, 3);
  EndRead(*b, 0);
}

TEST_F(PageValidityTest, SingleUserCachesTrustEveryPage) {
  auto pm = Open(false);
  ASSERT_FALSE(pm->MultiUser());
  Read(*pm, 0, p1_);
  Read(*pm, 0, p1_);
  Read(*pm, 3, p2_);
  Read(*pm, 3, p2_);
  EXPECT_EQ(pm->page_reads, 2);
  EXPECT_EQ(pm->state_checks, 0);
}

}  // namespace
