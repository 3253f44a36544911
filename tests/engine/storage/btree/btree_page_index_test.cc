// The page-number B-trees: record counts per data page and bytes taken per
// BLOB page, over a small page size so the trees get several levels.
#include "engine/storage/btree/zor_btree_page_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/core/base/zor_except.h"
#include "tests/engine/storage/btree/btree_test_store.h"

namespace {

using namespace zor;
using zortest::MapStore;

constexpr int32_t kSession = 0;

// Gives 0 when the call raises nothing, so an expected code also proves that the call threw. Only
// EZORException is caught; an exception of another type passes through and fails the test.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

// An index object has no tree until CreateIndex, and searching it before then raises 20116. Once
// the tree exists but is empty, searches for a page return false, a record number raises 20113,
// and the space of an unlisted page is -1.
TEST(BTreePageIndex, EmptyIndexAnswersNothing) {
  MapStore store(128);
  TZORBTreeRecordPageIndex records(&store);
  TZORBTreeBlobPageIndex blobs(&store);
  int32_t page_no = 0, rank = 0;
  EXPECT_EQ(ErrorOf([&] { records.FindPageForNewRecord(kSession, page_no); }), 20116) << "no tree yet";
  records.CreateIndex(kSession);
  blobs.CreateIndex(kSession);
  records.SetMaxRecordsOnPage(4);
  EXPECT_FALSE(records.FindPageForNewRecord(kSession, page_no));
  EXPECT_FALSE(blobs.FindPageForNewBlob(kSession, 10, page_no));
  EXPECT_FALSE(records.GetFirstRecordPage(kSession, page_no));
  EXPECT_EQ(ErrorOf([&] { records.GetRecordByRecNo(kSession, 0, page_no, rank); }), 20113);
  EXPECT_EQ(blobs.GetBlobPageAllocatedSpace(kSession, 5), -1);
  records.Validate(kSession, 0);
}

TEST(BTreePageIndex, RecordCountsFollowThePagesInPageOrder) {
  MapStore store(128);  // a leaf holds 11 entries: 400 pages give three levels
  TZORBTreeRecordPageIndex index(&store);
  index.CreateIndex(kSession);
  index.SetMaxRecordsOnPage(5);
  std::map<int32_t, int32_t> model;  // page -> records
  std::mt19937 rng(3);
  for (int step = 0; step < 3000; ++step) {
    // 400 possible pages, 1000 to 2197 in steps of 3, so neighbours in the index never have
    // consecutive numbers.
    const int32_t page = 1000 + int32_t(rng() % 400) * 3;
    auto it = model.find(page);
    // Two steps in three add, so pages tend to fill up and the refusal at five records is reached.
    // A delete drawn for a page the model lacks does nothing.
    if (rng() % 3 != 0) {
      if (it != model.end() && it->second == 5) {
        // The refused add must leave the count alone: the model skips it too, and Validate later
        // compares the totals.
        EXPECT_EQ(ErrorOf([&] { index.AddRecord(kSession, page, 1); }), 20106);
        continue;
      }
      index.AddRecord(kSession, page, 1);
      ++model[page];
    } else if (it != model.end()) {
      // The last argument is the model's count less one: 2 for a page of 3 records, 0 when the
      // page is about to lose its entry.
      index.DeleteRecord(kSession, page, it->second - 1);
      if (--it->second == 0) model.erase(it);
    }
  }
  ASSERT_GT(model.size(), 200u);
  int64_t total = 0;
  for (auto& [page, count] : model) total += count;
  index.Validate(kSession, int32_t(total));
  EXPECT_EQ(ErrorOf([&] { index.Validate(kSession, int32_t(total) + 1); }), 20292);
  // Page order forwards and backwards.
  int32_t page_no = 0;
  ASSERT_TRUE(index.GetFirstRecordPage(kSession, page_no));
  for (auto it = model.begin(); it != model.end(); ++it) {
    ASSERT_EQ(page_no, it->first);
    int32_t next = 0;
    const bool more = index.GetNextRecordPage(kSession, page_no, next);
    // On the last page the call must return false; the page number copied after it is not used
    // again.
    ASSERT_EQ(more, std::next(it) != model.end());
    page_no = next;
  }
  ASSERT_TRUE(index.GetLastRecordPage(kSession, page_no));
  EXPECT_EQ(page_no, model.rbegin()->first);
  int32_t prior = 0;
  ASSERT_TRUE(index.GetPriorRecordPage(kSession, page_no, prior));
  EXPECT_EQ(prior, std::next(model.rbegin())->first);
  // Record numbers and back.
  int64_t rec_no = 0;
  for (auto& [page, count] : model) {
    // rec_no runs on across pages while rank restarts at 0. With counts 3 and 2, record 3 is rank
    // 0 of the second page.
    for (int32_t rank = 0; rank < count; ++rank, ++rec_no) {
      int32_t p = 0, r = 0;
      index.GetRecordByRecNo(kSession, rec_no, p, r);
      ASSERT_EQ(p, page);
      ASSERT_EQ(r, rank);
      int64_t back = 0;
      index.GetRecNoByRecord(kSession, page, rank, back);
      ASSERT_EQ(back, rec_no);
    }
  }
  int32_t p = 0, r = 0;
  // Record numbers start at 0, so the total itself is already one past the end.
  EXPECT_EQ(ErrorOf([&] { index.GetRecordByRecNo(kSession, total, p, r); }), 20113);
  EXPECT_EQ(ErrorOf([&] { index.GetRecordByRecNo(kSession, -1, p, r); }), 20113);
  // A page with room is found, and only a page with room.
  int32_t free_page = 0;
  // Finding no page is accepted here. When one is found, at() also throws if the model has no such
  // page.
  if (index.FindPageForNewRecord(kSession, free_page)) {
    EXPECT_LT(model.at(free_page), 5);
  }
  // Removing the last record of a page removes its entry.
  const int32_t first = model.begin()->first;
  // The model is not updated with this delete, so nothing below compares against it.
  index.DeleteRecord(kSession, first, 0);
  EXPECT_EQ(ErrorOf([&] { index.GetNextRecordPage(kSession, first, page_no); }), 20104);
  EXPECT_EQ(ErrorOf([&] { index.DeleteRecord(kSession, first, 0); }), 20111);
  TZORKeyPath path;
  // The path is freshly constructed and no search has set it, so it stands on no entry.
  EXPECT_EQ(ErrorOf([&] { index.GetValueAtPosition(kSession, path); }), 20107);
  // Emptying keeps the index usable, and a search returns false instead of raising; only DropIndex
  // resets the root to -1.
  index.EmptyIndex(kSession);
  EXPECT_FALSE(index.GetFirstRecordPage(kSession, page_no));
  index.DropIndex(kSession);
  EXPECT_EQ(index.RootPageNo(), -1);
  store.ApplyChanges(kSession);
  EXPECT_EQ(store.Live(), 0u);
}

TEST(BTreePageIndex, BlobSpaceIsStrictlyBelowTheDataAreaLessTwo) {
  MapStore store(128);  // data area 88
  TZORBTreeBlobPageIndex index(&store);
  index.CreateIndex(kSession);
  // The byte count comes before the page number here, the reverse of AddRecord's order. Both are
  // integers, so swapped arguments would still compile.
  index.AddBlob(kSession, 40, 7);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 7), 40);
  int32_t page_no = -1;
  EXPECT_FALSE(index.FindPageForNewBlob(kSession, 46, page_no)) << "40 + 46 = 86 = 88 - 2 does not fit";
  // 40 + 45 = 85 is below 86, so it fits. The search reserves nothing: the page still holds 40
  // afterwards.
  EXPECT_TRUE(index.FindPageForNewBlob(kSession, 45, page_no));
  EXPECT_EQ(page_no, 7);
  EXPECT_EQ(ErrorOf([&] { index.AddBlob(kSession, 46, 7); }), 20106);
  // Taking away more than the page holds is refused rather than wrapped.
  EXPECT_EQ(ErrorOf([&] { index.DeleteBlob(kSession, 41, 7); }), 20112);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 7), 40);
  // Taking away exactly what is held removes the entry, so the answer becomes -1 and not 0.
  index.DeleteBlob(kSession, 40, 7);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 7), -1);
  // A value that does not fit 16 bits is refused for a new entry too.
  EXPECT_EQ(ErrorOf([&] { index.AddBlob(kSession, 70000, 8); }), 20106);
}

}  // namespace
