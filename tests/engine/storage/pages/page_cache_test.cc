// The page cache over an in-memory store: the life of a page between the
// shared list and the sessions' dirty lists, LRU trimming, commit and
// rollback, and a random run against a model of what each session must see.
#include "engine/storage/pages/zor_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_format.h"
#include "tests/engine/storage/storage_test_util.h"

namespace {

using namespace zor;

// A store of pages in a map; counts its reads and writes.
class MemoryStore final : public TZORPageManager {
 public:
  explicit MemoryStore(int32_t capacity) {
    // The second argument matches the offset at which Put and Stored place the value: a page is
    // 128 bytes, and PageData starts at byte 40, after the header.
    SetPageGeometry(128, 40);
    SetCacheCapacity(capacity);
  }
  ~MemoryStore() override = default;

  // Hands out the lowest freed number if there is one, otherwise the next new one. With pages 0
  // and 1 known and 1 freed, next_ goes from 2 to 3 and back to 2, and the page gets 1. The zeroed
  // entry is stored at once, so Has is true for an added page even before its commit.
  void InternalAddPage(TZORPage* page) override {
    int32_t no = next_++;
    if (!free_.empty()) {
      no = *free_.begin();
      free_.erase(free_.begin());
      --next_;
    }
    page->SetPageNo(no);
    page->AllocPageBuffer();
    store_[no] = std::vector<uint8_t>(128, 0);
  }
  void InternalRemovePage(int32_t page_no) override {
    store_.erase(page_no);
    free_.insert(page_no);
  }
  // Counts the attempt before looking the page up, so failed reads are in the total too. An
  // unknown number answers false, which GetPage turns into error 20299.
  bool InternalReadPage(TZORPage* page) override {
    ++reads;
    auto it = store_.find(page->PageNo());
    if (it == store_.end() || fail_reads) return false;
    if (page->PageBuffer() == nullptr) page->AllocPageBuffer();
    std::memcpy(page->PageBuffer(), it->second.data(), 128);
    page->SetReloaded(true);
    return true;
  }
  void InternalWritePage(TZORPage* page) override {
    ++writes;
    // Copies the bytes, so a later change to the page's buffer does not reach the store without
    // another write.
    store_[page->PageNo()].assign(page->PageBuffer(), page->PageBuffer() + 128);
  }

  // A stored page of the given type and value, as if committed long ago.
  void Put(int32_t no, uint16_t type, int32_t value) {
    std::vector<uint8_t> bytes(128, 0);
    InitDiskPageHeader(bytes.data());
    // The type goes where GetPage looks for it when it compares a page with the type the caller
    // expects.
    WriteUInt16(bytes.data() + 8, type);
    WriteInt32(bytes.data() + 40, value);
    store_[no] = bytes;
    // Keeps next_ above the numbers put by hand, so a page added later does not overwrite one of
    // them: after Put(7, ...) the next new number is 8.
    next_ = std::max(next_, no + 1);
  }
  int32_t Stored(int32_t no) const { return ReadInt32(store_.at(no).data() + 40); }
  bool Has(int32_t no) const { return store_.count(no) != 0; }

  int reads = 0, writes = 0;
  bool fail_reads = false;

 private:
  std::map<int32_t, std::vector<uint8_t>> store_;
  std::set<int32_t> free_;
  int32_t next_ = 0;
};

int32_t ValueOf(TZORPage* p) { return ReadInt32(p->PageData()); }
// The dirty mark is what takes the page out of the shared list and makes it the session's own. The
// caller must hold the page from GetPage or AddPage and still has to put it back.
void Change(TZORPage* p, int32_t v) {
  WriteInt32(p->PageData(), v);
  p->SetIsDirty(true);
}

using storagetest::CodeOf;

TEST(PageCacheTest, GetRefusesBadSessionsTypesAndUnreadablePages) {
  MemoryStore m(10);
  m.Put(1, ptTableRecord, 11);
  EXPECT_EQ(CodeOf([&] { m.GetPage(-1, 1, ptTableRecord, true); }), 20186);
  // The session number is checked before the store is asked for anything.
  EXPECT_EQ(m.reads, 0);
  try {
    m.GetPage(0, 1, ptTableIndex, true);
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.Message(), "Invalid page type. Possible data corruption. Expecting type 12, but found 10 - Native error: 20153");
  }
  // The page that failed is not served later without a read.
  EXPECT_EQ(m.SharedPages().Count(), 0);
  // kAnyPageType accepts whatever type is found, so this shows that the page itself is readable
  // and that only the type check failed above.
  TZORPage* p = m.GetPage(0, 1, kAnyPageType, true);
  EXPECT_EQ(ValueOf(p), 11);
  m.PutPage(p);
  EXPECT_EQ(CodeOf([&] { m.GetPage(0, 7, ptTableRecord, true); }), 20299);
  EXPECT_EQ(m.SharedPages().Count(), 1);
  m.SetIgnoreCRCErrors(true);
  // The wrong type that raised 20153 above is accepted once CRC errors are ignored, so the flag
  // relaxes the type check as well.
  m.PutPage(m.GetPage(0, 1, ptTableIndex, true));
}

TEST(PageCacheTest, UseCountsAndSessionsOfOnePage) {
  MemoryStore m(10);
  m.Put(1, ptTableRecord, 11);
  TZORPage* a = m.GetPage(0, 1, ptTableRecord, true);
  // A second get by the same session returns the same object and raises its use count, so each get
  // needs a PutPage of its own.
  EXPECT_EQ(m.GetPage(0, 1, ptTableRecord, true), a);
  EXPECT_EQ(a->UseCount(), 2);
  // While session 0 holds the shared copy, another session is refused it. Session 0's own commit
  // is refused too, although the page is clean.
  EXPECT_EQ(CodeOf([&] { m.GetPage(1, 1, ptTableRecord, true); }), 20090);
  EXPECT_EQ(CodeOf([&] { m.ApplyChanges(0); }), 20152);
  m.PutPage(a);
  m.PutPage(a);
  EXPECT_EQ(a->UseCount(), 0);
  EXPECT_EQ(m.reads, 1);
  m.ApplyChanges(5);  // a session that never touched a page
  EXPECT_EQ(m.writes, 0);
}

TEST(PageCacheTest, AChangedPageStaysPrivateUntilItsCommit) {
  MemoryStore m(10);
  m.Put(1, ptTableRecord, 11);
  TZORPage* a = m.GetPage(0, 1, ptTableRecord, true);
  Change(a, 22);
  m.PutPage(a);
  EXPECT_EQ(m.SharedPages().Find(1), nullptr);
  // Session 0's copy has left the shared list, so session 1 gets a second object read from the
  // store. Two objects with the same page number can therefore exist at once.
  TZORPage* b = m.GetPage(1, 1, ptTableRecord, true);
  EXPECT_NE(b, a);
  EXPECT_EQ(ValueOf(b), 11);  // the stored version
  m.PutPage(b);
  TZORPage* again = m.GetPage(0, 1, ptTableRecord, true);
  EXPECT_EQ(again, a);  // the session's own dirty copy
  m.PutPage(again);
  m.ApplyChanges(0);
  EXPECT_EQ(m.Stored(1), 22);
  EXPECT_EQ(m.SharedPages().Count(), 1);
  // The commit moves the writer's own object into the shared list in place of session 1's copy.
  // The pointer b is out of the list from here on, which is why it is fetched again before use.
  EXPECT_EQ(m.SharedPages().Find(1), a);
  const int reads = m.reads;
  b = m.GetPage(1, 1, ptTableRecord, true);
  EXPECT_EQ(ValueOf(b), 22);
  EXPECT_EQ(m.reads, reads);  // committed pages stay cached
  m.PutPage(b);
}

TEST(PageCacheTest, ACommitNeverLeavesAnOlderCopyCached) {
  // Full cache: the old copy of page 1 must go even when there is no room
  // for the written one.
  MemoryStore m(2);
  m.Put(1, ptTableRecord, 11);
  m.Put(2, ptTableRecord, 12);
  TZORPage* a = m.GetPage(0, 1, ptTableRecord, true);
  Change(a, 21);
  m.PutPage(a);
  m.PutPage(m.GetPage(1, 1, ptTableRecord, true));  // session 1 caches the old 1
  m.PutPage(m.GetPage(1, 2, ptTableRecord, true));
  // Both places are taken by the old page 1 and by page 2, so the written page 1 meets a full
  // cache.
  EXPECT_EQ(m.SharedPages().Count(), 2);
  m.ApplyChanges(0);
  TZORPage* b = m.GetPage(1, 1, ptTableRecord, true);
  EXPECT_EQ(ValueOf(b), 21);
  m.PutPage(b);

}

TEST(PageCacheTest, InUseOldCopyIsDetachedAtCommit) {
  MemoryStore m(5);
  m.Put(1, ptTableRecord, 11);
  TZORPage* a = m.GetPage(0, 1, ptTableRecord, true);
  Change(a, 21);
  m.PutPage(a);
  // Session 1 still holds this copy when session 0 commits, so it can be neither left in the
  // shared list nor freed.
  TZORPage* old = m.GetPage(1, 1, ptTableRecord, true);
  m.ApplyChanges(0);
  // The old copy is kept outside the lists for its holder, who goes on reading 11. The PutPage
  // that ends its use also ends its life, and the next get sees 21.
  EXPECT_EQ(m.DetachedPageCount(), 1u);
  EXPECT_EQ(ValueOf(old), 11);
  m.PutPage(old);
  EXPECT_EQ(m.DetachedPageCount(), 0u);
  TZORPage* fresh = m.GetPage(1, 1, ptTableRecord, true);
  EXPECT_EQ(ValueOf(fresh), 21);
  m.PutPage(fresh);
}

TEST(PageCacheTest, TrimmingFollowsLeastRecentUse) {
  MemoryStore m(2);
  for (int i = 1; i <= 4; ++i) m.Put(i, ptTableRecord, i);
  // Held until after the first trim, so page 1 is the oldest in the cache but cannot be chosen.
  TZORPage* p1 = m.GetPage(0, 1, ptTableRecord, true);
  m.PutPage(m.GetPage(0, 2, ptTableRecord, true));
  m.PutPage(m.GetPage(0, 3, ptTableRecord, true));
  // 1 in use is skipped; 2 is the least recently used unused page.
  EXPECT_EQ(m.SharedPages().Count(), 2);
  EXPECT_NE(m.SharedPages().Find(1), nullptr);
  EXPECT_NE(m.SharedPages().Find(3), nullptr);
  m.PutPage(p1);
  // Page 1 was put back after page 3, so without this get page 3 would be the older one. With it
  // the order is 1, 3, and the arrival of 4 pushes out 1.
  m.PutPage(m.GetPage(0, 3, ptTableRecord, true));  // 3 now newer than 1
  m.PutPage(m.GetPage(0, 4, ptTableRecord, true));
  EXPECT_EQ(m.SharedPages().Find(1), nullptr);
  EXPECT_NE(m.SharedPages().Find(3), nullptr);
  // Capacity 0: every clean page put back and every committed page is freed.
  MemoryStore z(0);
  z.Put(1, ptTableRecord, 1);
  z.PutPage(z.GetPage(0, 1, ptTableRecord, true));
  EXPECT_EQ(z.SharedPages().Count(), 0);
  TZORPage* n = z.AddPage(0, ptTableRecord);
  z.PutPage(n);
  z.ApplyChanges(0);
  EXPECT_EQ(z.SharedPages().Count(), 0);
}

TEST(PageCacheTest, AddRemoveCommitAndCancel) {
  MemoryStore m(10);
  m.Put(0, ptTableRecord, 0);
  m.Put(1, ptTableRecord, 11);
  // Puts page 1 in the cache first, so that the removal has a cached copy to drop as well as a
  // stored page.
  m.PutPage(m.GetPage(0, 1, ptTableRecord, true));
  m.RemovePage(0, 1);
  m.ApplyChanges(0);
  EXPECT_FALSE(m.Has(1));
  EXPECT_EQ(m.SharedPages().Find(1), nullptr);

  TZORPage* added = m.AddPage(1, ptTableIndex);
  EXPECT_EQ(added->PageNo(), 1);  // the freed number again
  EXPECT_EQ(added->UseCount(), 1);
  EXPECT_TRUE(added->IsDirty());
  EXPECT_EQ(added->PageType(), ptTableIndex);
  EXPECT_LT(added->State(), 0x3FFFFFFF);
  m.PutPage(added);
  // The page is no longer in use, but session 1 has not committed or cancelled it, and that alone
  // makes Destroy refuse.
  EXPECT_EQ(CodeOf([&] { m.Destroy(); }), 20097);
  m.CancelChanges(1);
  EXPECT_FALSE(m.Has(1));  // given back to the store

  // Removing a page added in the same session: given back, never written.
  TZORPage* temp = m.AddPage(2, ptTableRecord);
  // The number is taken while the page is held, since the object need not outlive its return and
  // removal.
  const int32_t temp_no = temp->PageNo();
  m.PutPage(temp);
  m.RemovePage(2, temp_no);
  const int writes = m.writes;
  m.ApplyChanges(2);
  EXPECT_EQ(m.writes, writes);
  EXPECT_FALSE(m.Has(temp_no));

  // Cancel after a removal only forgets it.
  m.RemovePage(3, 0);
  m.CancelChanges(3);
  m.ApplyChanges(3);
  EXPECT_TRUE(m.Has(0));

  // Misuse of dirty pages at commit and rollback.
  TZORPage* busy = m.AddPage(4, ptTableRecord);
  // Both calls refuse a dirty page that is still in use, each with its own code, and leave the
  // change pending: after the PutPage the same cancel succeeds.
  EXPECT_EQ(CodeOf([&] { m.ApplyChanges(4); }), 20086);
  EXPECT_EQ(CodeOf([&] { m.CancelChanges(4); }), 20088);
  m.PutPage(busy);
  m.CancelChanges(4);
  m.Destroy();
}

TEST(PageCacheTest, EnlargingABuffer) {
  MemoryStore m(10);
  TZORPage page(&m);
  EXPECT_EQ(CodeOf([&] { page.EnlargePageBuffer(256); }), 20038);
  page.AllocPageBuffer();
  EXPECT_EQ(CodeOf([&] { page.EnlargePageBuffer(100); }), 20039);
  // Marks the last byte of the 128-byte buffer, so a copy that stops short during the enlargement
  // would show.
  page.PageBuffer()[127] = 9;
  page.EnlargePageBuffer(300);
  EXPECT_EQ(page.PageBuffer()[127], 9);
  int32_t state = 0;
  EXPECT_FALSE(page.GetTableState(0, state));
  page.SetTableState(-2, 7);
  page.SetTableState(3, 9);
  EXPECT_TRUE(page.GetTableState(-2, state));
  EXPECT_EQ(state, 7);
  // Setting -2 and 3 leaves the keys between them unset: a key without a state answers false
  // instead of giving a default value.
  EXPECT_FALSE(page.GetTableState(1, state));
  EXPECT_TRUE(page.GetTableState(3, state));
  EXPECT_EQ(state, 9);
}

// Every page object in exactly one list, in the list it names, clean in the
// shared list and dirty in a dirty list, nothing in use between operations,
// the shared list within its capacity.
void CheckInvariants(const MemoryStore& m, const std::vector<int32_t>& sessions) {
  // Shared by both loops, so a page object listed twice is caught even across lists. It holds
  // pointers and not page numbers, because two sessions may have separate copies of one page.
  std::set<const TZORPage*> seen;
  const auto& shared = m.SharedPages();
  EXPECT_LE(shared.Count(), m.CacheCapacity());
  for (int32_t i = 0; i < shared.Count(); ++i) {
    const TZORPage* p = shared.Item(i);
    EXPECT_TRUE(seen.insert(p).second);
    EXPECT_EQ(p->ParentList(), &shared);
    EXPECT_FALSE(p->IsDirty());
    EXPECT_EQ(p->UseCount(), 0);
    if (i > 0) {
      // Strictly rising numbers mean the shared list is sorted and holds at most one copy of a
      // page.
      EXPECT_LT(shared.Item(i - 1)->PageNo(), p->PageNo());
    }
  }
  for (int32_t s : sessions) {
    const auto* info = m.FindSession(s);
    if (info == nullptr) continue;
    for (int32_t i = 0; i < info->DirtyPages.Count(); ++i) {
      const TZORPage* p = info->DirtyPages.Item(i);
      EXPECT_TRUE(seen.insert(p).second);
      EXPECT_EQ(p->ParentList(), &info->DirtyPages);
      EXPECT_TRUE(p->IsDirty());
      EXPECT_EQ(p->UseCount(), 0);
    }
  }
  EXPECT_EQ(m.DetachedPageCount(), 0u);
}

TEST(PageCacheTest, RandomOperationsAgainstAModel) {
  // With 0 nothing stays cached, with 3 the eight starting pages compete for room, and with 50
  // they all fit.
  for (int32_t capacity : {0, 3, 50}) {
    MemoryStore m(capacity);
    // The seed depends only on the capacity, so a failing step comes up again on the next run.
    std::mt19937 rng(capacity + 1);
    const std::vector<int32_t> sessions = {0, 1, 2};
    std::map<int32_t, int32_t> committed;  // page -> value
    // What a session has done since its last commit or cancel. An added page is entered in dirty
    // too, and a removed page may keep its dirty entry until the commit.
    struct Pending {
      std::map<int32_t, int32_t> dirty;
      std::set<int32_t> added, removed;
    };
    std::map<int32_t, Pending> pending;
    for (int i = 0; i < 8; ++i) {
      m.Put(i, ptTableRecord, 100 + i);
      committed[i] = 100 + i;
    }
    // Each change takes a new number above the starting values 100 to 107, so a stale copy cannot
    // pass for the right one.
    int32_t counter = 1000;
    // The pages session s may ask for: the committed ones and its own additions, less its own
    // removals. A removal pending in another session does not hide a page here.
    auto visible = [&](int32_t s) {
      std::vector<int32_t> pages;
      for (const auto& [no, v] : committed) {
        if (!pending[s].removed.count(no)) pages.push_back(no);
      }
      for (int32_t no : pending[s].added) {
        if (!pending[s].removed.count(no)) pages.push_back(no);
      }
      return pages;
    };
    auto pending_elsewhere = [&](int32_t s, int32_t no) {
      for (auto& [t, p] : pending) {
        if (t != s && (p.dirty.count(no) || p.removed.count(no) || p.added.count(no))) return true;
      }
      return false;
    };
    for (int step = 0; step < 3000; ++step) {
      const int32_t s = sessions[rng() % sessions.size()];
      Pending& mine = pending[s];
      const int op = static_cast<int>(rng() % 100);
      // Out of 100 draws, about 55 read and perhaps change a page, 10 add, 7 remove, 18 commit and
      // 10 cancel.
      if (op < 55) {
        auto pages = visible(s);
        if (pages.empty()) continue;
        const int32_t no = pages[rng() % pages.size()];
        TZORPage* p = m.GetPage(s, no, ptTableRecord, true);
        const int32_t want = mine.dirty.count(no) ? mine.dirty[no] : committed.at(no);
        ASSERT_EQ(ValueOf(p), want) << "step " << step << " session " << s << " page " << no;
        // Change only what no other session has pending, so the model's
        // "last commit wins" holds page by page.
        if (rng() % 2 && !pending_elsewhere(s, no)) {
          Change(p, ++counter);
          mine.dirty[no] = counter;
        }
        m.PutPage(p);
      } else if (op < 65) {
        TZORPage* p = m.AddPage(s, ptTableRecord);
        const int32_t no = p->PageNo();
        ASSERT_FALSE(committed.count(no));
        Change(p, ++counter);
        mine.dirty[no] = counter;
        mine.added.insert(no);
        m.PutPage(p);
      } else if (op < 72) {
        auto pages = visible(s);
        if (pages.empty()) continue;
        const int32_t no = pages[rng() % pages.size()];
        if (pending_elsewhere(s, no)) continue;
        m.RemovePage(s, no);
        mine.removed.insert(no);
      } else if (op < 90) {
        m.ApplyChanges(s);
        // Removals are applied before the changes. A page changed and then removed still has its
        // dirty entry, and the next loop would otherwise bring it back as committed.
        for (int32_t no : mine.removed) {
          committed.erase(no);
          mine.dirty.erase(no);
        }
        for (const auto& [no, v] : mine.dirty) committed[no] = v;
        // Ends the life of the reference mine, so it has to follow the last use of it.
        pending.erase(s);
        // Compares the whole store, so damage to pages this session did not touch is found as
        // well.
        for (const auto& [no, v] : committed) ASSERT_EQ(m.Stored(no), v);
      } else {
        m.CancelChanges(s);
        for (int32_t no : mine.added) EXPECT_FALSE(m.Has(no));
        pending.erase(s);
      }
      CheckInvariants(m, sessions);
      // CheckInvariants uses EXPECT, which does not stop the test, so the run ends here at the
      // first step that went wrong.
      if (HasFailure()) return;
    }
    // Destroy refuses while a session has pending changes, so they are all cancelled first.
    for (int32_t s : sessions) m.CancelChanges(s);
    m.Destroy();
  }
}

}  // namespace
