// The in-memory engine's record array and page store, against models and
// the worked cases: slots, record numbers both ways, moves at the ends, the
// position estimate, page numbers handed out again, changes kept private
// until applied, and the store's stream form.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_memory_stream.h"
#include "engine/storage/memory/zor_memory_page_manager.h"
#include "engine/storage/memory/zor_memory_record_manager.h"
#include "tests/engine/storage/storage_test_util.h"

namespace zor {
namespace {

using storagetest::CodeOf;

constexpr int32_t kRecordSize = 8;

struct Records {
  TZORMemoryRecordManager manager{kRecordSize, 4};
  // Adds a record whose bytes all hold `tag`; returns its slot.
  int32_t Add(uint8_t tag) {
    std::vector<uint8_t> record(kRecordSize, tag);
    TZORPageItemID id;
    EXPECT_TRUE(manager.AddRecord(0, record.data(), id));
    return id.PageNo;
  }
  bool Delete(int32_t slot) {
    TZORPageItemID id{slot, 0};
    return manager.DeleteRecord(0, id);
  }
  // The slots a walk by grmNext from the first position meets.
  std::vector<int32_t> Walk(bool forward) {
    std::vector<int32_t> slots;
    std::vector<uint8_t> buffer(kRecordSize);
    TZORNavigationInfo info;
    info.RecordBuffer = buffer.data();
    info.GetRecordMode = forward ? grmNext : grmPrior;
    info.FirstPosition = forward;
    info.LastPosition = !forward;
    for (;;) {
      manager.GetRecordBuffer(0, info);
      if (info.GetRecordResult != grrOK) break;
      slots.push_back(info.RecordID.PageNo);
    }
    return slots;
  }
};

TEST(MemoryRecordManager, SlotsAndRecordNumbersOfTheWorkedCases) {
  {  // The first record takes slot 0, and again after every record went.
    Records r;
    EXPECT_EQ(r.Add(1), 0);
    EXPECT_EQ(r.Add(2), 1);
    EXPECT_TRUE(r.Delete(0));
    EXPECT_TRUE(r.Delete(1));
    EXPECT_EQ(r.manager.RecordCount, 0);
    EXPECT_EQ(r.Add(3), 0);
  }
  {  // The middle one of three goes: slots 0 and 2 are records 1 and 2.
    Records r;
    for (uint8_t t = 0; t < 3; ++t) r.Add(t);
    EXPECT_TRUE(r.Delete(1));
    EXPECT_FALSE(r.Delete(1));
    EXPECT_EQ(r.manager.GetRecNo({0, 0}), 1);
    EXPECT_EQ(r.manager.GetRecNo({2, 0}), 2);
    TZORPageItemID id;
    ASSERT_TRUE(r.manager.GetRecordIDByRecNo(2, id));
    EXPECT_EQ(id.PageNo, 2);
    EXPECT_FALSE(r.manager.GetRecordIDByRecNo(0, id));
    EXPECT_FALSE(r.manager.GetRecordIDByRecNo(3, id));
    EXPECT_EQ(r.Walk(true), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(r.Walk(false), (std::vector<int32_t>{2, 0}));
  }
  {  // Slots 0..7 live, 8 deleted, 9 live: record 9 is slot 9.
    Records r;
    for (uint8_t t = 0; t < 10; ++t) r.Add(t);
    r.Delete(8);
    TZORPageItemID id;
    ASSERT_TRUE(r.manager.GetRecordIDByRecNo(9, id));
    EXPECT_EQ(id.PageNo, 9);
    EXPECT_EQ(r.manager.GetRecNo({9, 0}), 9);
  }
  {  // The last record goes: the last slot moves back and is taken again.
    Records r;
    for (uint8_t t = 0; t < 5; ++t) r.Add(t);
    TZORPageItemID last{4, 0};
    EXPECT_TRUE(r.manager.DeleteRecord(0, last));
    EXPECT_EQ(last.PageNo, 3);
    EXPECT_EQ(r.manager.LastRecordID(), 3);
    EXPECT_EQ(r.Add(9), 4);
  }
}

TEST(MemoryRecordManager, MovesAtTheEndsAndOfDeadSlots) {
  Records r;
  std::vector<uint8_t> buffer(kRecordSize);
  TZORNavigationInfo info;
  info.RecordBuffer = buffer.data();
  info.GetRecordMode = grmNext;
  r.manager.GetRecordBuffer(0, info);
  EXPECT_EQ(info.GetRecordResult, grrEOF) << "empty table";
  for (uint8_t t = 0; t < 4; ++t) r.Add(t);
  r.Delete(2);
  struct Case {
    TZORGetRecordMode mode;
    bool first, last;
    int32_t from;
    TZORGetRecordResult result;
    int32_t to;
  };
  const Case cases[] = {
      {grmNext, true, false, 0, grrOK, 0},     {grmPrior, true, false, 0, grrBOF, 0},
      {grmCurrent, true, false, 0, grrError, 0}, {grmNext, false, true, 0, grrEOF, 0},
      {grmPrior, false, true, 0, grrOK, 3},    {grmCurrent, false, true, 0, grrError, 0},
      {grmCurrent, false, false, 2, grrError, 0}, {grmCurrent, false, false, 1, grrOK, 1},
      {grmNext, false, false, 1, grrOK, 3},    {grmPrior, false, false, 3, grrOK, 1},
      {grmNext, false, false, 3, grrEOF, 0},   {grmPrior, false, false, 0, grrBOF, 0},
      {grmNext, false, false, 2, grrOK, 3},    {grmPrior, false, false, 2, grrOK, 1},
      {grmCurrent, false, false, 99, grrError, 0}, {grmPrior, false, false, 99, grrOK, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " first " << c.first << " last " << c.last
                                    << " from " << c.from);
    info.GetRecordMode = c.mode;
    info.FirstPosition = c.first;
    info.LastPosition = c.last;
    info.RecordID = {c.from, 0};
    r.manager.GetRecordBuffer(0, info);
    EXPECT_EQ(info.GetRecordResult, c.result);
    if (c.result == grrOK) {
      EXPECT_EQ(info.RecordID.PageNo, c.to);
      EXPECT_EQ(buffer[0], uint8_t(c.to));
      EXPECT_FALSE(info.FirstPosition || info.LastPosition);
    }
  }
}

// The estimate spreads the live slots over the record numbers: the first
// live slot is record 1, the last one the record count.
TEST(MemoryRecordManager, ApproximateRecordNumbersRunFromFirstToLast) {
  struct Case {
    int32_t slots;                  // records added, slots 0 .. slots - 1
    std::vector<int32_t> deleted;   // then deleted
    std::vector<std::pair<int32_t, int64_t>> estimates;  // slot -> estimate
  };
  const Case cases[] = {
      {1, {}, {{0, 1}, {1, -1}}},
      {10, {}, {{0, 1}, {3, 4}, {9, 10}, {10, -1}, {-1, -1}}},
      {11, {1, 2, 3, 4, 5}, {{0, 1}, {5, 3}, {10, 6}}},
      {4, {0}, {{0, -1}, {1, 1}, {2, 2}, {3, 3}}},
      {101, {}, {{50, 51}, {100, 101}}},
      {5, {0, 1, 2, 3}, {{4, 1}}},
  };
  for (const Case& c : cases) {
    Records r;
    for (int32_t i = 0; i < c.slots; ++i) r.Add(uint8_t(i));
    for (int32_t slot : c.deleted) r.Delete(slot);
    for (auto [slot, expected] : c.estimates)
      EXPECT_EQ(r.manager.GetApproximateRecNo(0, {slot, 0}), expected)
          << c.slots << " slots, " << c.deleted.size() << " deleted, slot " << slot;
  }
}

// Random adds, updates and deletes against a map of slot -> tag: counts,
// record numbers both ways, walks both ways and the bytes of each record.
TEST(MemoryRecordManager, AgreesWithAMapOverRandomChanges) {
  std::mt19937 rng(19);
  Records r;
  std::map<int32_t, uint8_t> model;
  for (int step = 0; step < 3000; ++step) {
    const int op = int(rng() % 10);
    if (op < 5 || model.empty()) {
      const auto tag = uint8_t(rng());
      const int32_t slot = r.Add(tag);
      ASSERT_TRUE(model.empty() || slot == model.rbegin()->first + 1);
      model[slot] = tag;
    } else if (op < 8) {
      auto it = std::next(model.begin(), long(rng() % model.size()));
      ASSERT_TRUE(r.Delete(it->first));
      model.erase(it);
    } else {
      auto it = std::next(model.begin(), long(rng() % model.size()));
      it->second = uint8_t(rng());
      std::vector<uint8_t> record(kRecordSize, it->second);
      ASSERT_TRUE(r.manager.UpdateRecord(0, record.data(), {it->first, 0}));
    }
    if (step % 50 != 0) continue;
    ASSERT_EQ(r.manager.RecordCount, int64_t(model.size()));
    std::vector<int32_t> slots;
    for (const auto& [slot, tag] : model) slots.push_back(slot);
    ASSERT_EQ(r.Walk(true), slots);
    std::reverse(slots.begin(), slots.end());
    ASSERT_EQ(r.Walk(false), slots);
    int64_t rec_no = 0;
    for (const auto& [slot, tag] : model) {
      ++rec_no;
      ASSERT_EQ(r.manager.GetRecNo({slot, 0}), rec_no);
      TZORPageItemID id;
      ASSERT_TRUE(r.manager.GetRecordIDByRecNo(rec_no, id));
      ASSERT_EQ(id.PageNo, slot);
      ASSERT_EQ(r.manager.StoredRecord(id)[kRecordSize - 1], tag);
    }
  }
}

TEST(MemoryRecordManager, RecordSizeZeroIsRefused) {
  EXPECT_EQ(CodeOf([] { TZORMemoryRecordManager m(0, 10); }), 10011);
}

// --- Page store ----------------------------------------------------------------------

TEST(MemoryPageManager, FreedNumbersComeBackAndChangesStayPrivateUntilApplied) {
  TZORMemoryPageManager store;
  EXPECT_EQ(store.PageSize(), 4096);
  EXPECT_EQ(store.PageHeaderSize(), 0);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 60; ++i) {
    TZORPage* page = store.AddPage(0, 12);
    numbers.push_back(page->PageNo());
    page->PageData()[0] = uint8_t(i + 1);
    store.PutPage(page);
  }
  store.ApplyChanges(0);
  EXPECT_EQ(numbers.front(), 0);
  EXPECT_EQ(numbers.back(), 59);
  EXPECT_EQ(store.AllocatedPageCount(), 100) << "grows in steps of 50";
  EXPECT_EQ(store.PageCount(), 60);

  // A change that is cancelled leaves the store as it was.
  TZORPage* page = store.GetPage(0, 7, 12, false);
  page->PageData()[0] = 0xEE;
  page->SetIsDirty(true);
  store.PutPage(page);
  EXPECT_EQ(store.StoredPage(7)[0], 8);
  store.CancelChanges(0);
  EXPECT_EQ(store.StoredPage(7)[0], 8);
  page = store.GetPage(0, 7, 12, false);
  EXPECT_EQ(page->PageData()[0], 8);
  page->PageData()[0] = 0xEE;
  page->SetIsDirty(true);
  store.PutPage(page);
  store.ApplyChanges(0);
  EXPECT_EQ(store.StoredPage(7)[0], 0xEE);

  // A freed number is handed out again, starting empty.
  store.RemovePage(0, 7);
  store.ApplyChanges(0);
  EXPECT_FALSE(store.IsPageInUse(7));
  page = store.AddPage(0, 12);
  EXPECT_EQ(page->PageNo(), 7);
  EXPECT_EQ(page->PageData()[0], 0);
  store.PutPage(page);
  // An added page that is cancelled gives its number back.
  store.CancelChanges(0);
  EXPECT_FALSE(store.IsPageInUse(7));
  EXPECT_EQ(store.PageCount(), 59);
  EXPECT_EQ(CodeOf([&] { store.GetPage(0, 7, 12, false); }), 10392);
}

TEST(MemoryPageManager, StreamFormRoundTripsAndDamageIsRefused) {
  TZORMemoryPageManager store;
  for (int i = 0; i < 3; ++i) {
    TZORPage* page = store.AddPage(0, 12);
    std::memset(page->PageData(), 'a' + i, 4096);
    store.PutPage(page);
  }
  store.RemovePage(0, 1);
  store.ApplyChanges(0);
  TZORMemoryStream stream;
  store.SaveToStream(stream);

  TZORMemoryPageManager copy;
  stream.Seek(0, soBeginning);
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.PageCount(), 2);
  EXPECT_EQ(copy.AllocatedPageCount(), 50);
  EXPECT_TRUE(copy.IsPageInUse(0) && !copy.IsPageInUse(1) && copy.IsPageInUse(2));
  EXPECT_EQ(copy.StoredPage(2)[4095], 'c');
  TZORPage* added = copy.AddPage(0, 12);
  EXPECT_EQ(added->PageNo(), 1);
  copy.PutPage(added);
  copy.CancelChanges(0);

  // Every cut of the stream, and a page size that is not the store's, end
  // in an error and leave the manager as it was.
  const auto* bytes = static_cast<const uint8_t*>(stream.Buffer());
  for (int64_t cut : {int64_t{0}, int64_t{3}, int64_t{21}, int64_t{30}, stream.GetSize() - 1}) {
    TZORMemoryStream damaged;
    damaged.Write(bytes, int32_t(cut));
    damaged.Seek(0, soBeginning);
    EXPECT_NE(CodeOf([&] { copy.LoadFromStream(damaged); }), 0) << "cut at " << cut;
    EXPECT_EQ(copy.PageCount(), 2);
  }
  std::vector<uint8_t> wrong(bytes, bytes + stream.GetSize());
  wrong[12] = 0;  // PageSize 4096 -> 4096 & 0xFF00
  wrong[13] = 2;
  TZORMemoryStream damaged;
  damaged.Write(wrong.data(), int32_t(wrong.size()));
  damaged.Seek(0, soBeginning);
  EXPECT_EQ(CodeOf([&] { copy.LoadFromStream(damaged); }), 10372);
}

}  // namespace
}  // namespace zor
