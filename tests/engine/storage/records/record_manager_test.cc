// The disk record manager over a real database file: the slot geometry and
// the page layout of the worked example, a model run of inserts, updates
// and deletes checked after every step against a std::map (physical order
// both ways, record numbers, counts), across commits and a reopen of the
// file, the index rebuilt from the pages, pages given back to the free-space
// maps, and navigation over pages that were freed or damaged.
#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/records/zor_disk_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/zor_engine_init.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/records/zor_small_record_page.h"
#include "tests/engine/doubles/zor_double_errors.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/storage/page_index_doubles.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using Key = std::pair<int32_t, uint16_t>;
using Bytes = std::vector<uint8_t>;

using storagetest::CodeOf;

class RecordManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }
  void TearDown() override {
    rm_.reset();
    if (pm_) pm_->CloseDatabase();
  }

  // A table of one integer and one byte-string column of `bytes_size`.
  void MakeTable(int32_t bytes_size, bool create_file = true, uint16_t page_size = 4096) {
    fm_ = std::make_unique<TZORBaseFieldManager>(nullptr);
    TZORFieldDef& id = fm_->FieldDefs.AddCreated();
    id.Name = "ID";
    id.SetFieldDefDataType(aftInteger, 0);
    TZORFieldDef& data = fm_->FieldDefs.AddCreated();
    data.Name = "DATA";
    data.SetFieldDefDataType(aftBytes, bytes_size);
    fm_->RecalcFieldOffsets();
    if (create_file) {
      pm_ = std::make_unique<TZORDiskPageManager>(time_);
      pm_->CreateAndOpenDatabase(path_, TZORPassword{}, page_size, 8);
    }
    NewRecordManager(std::make_unique<zortest::RecordPageIndexDouble>());
  }
  void NewRecordManager(std::unique_ptr<zortest::RecordPageIndexDouble> index) {
    index_ = index.get();
    rm_ = std::make_unique<TZORDiskRecordManager>(pm_.get(), fm_.get(), std::move(index), kTableID);
    rm_->Init(fm_->FieldDefs.GetMemoryRecordBufferSize(), fm_->FieldDefs.GetDiskRecordBufferSize(), 2);
  }
  int32_t MemSize() const { return fm_->FieldDefs.GetMemoryRecordBufferSize(); }
  Bytes RandomRecord() {
    Bytes r(static_cast<size_t>(MemSize()), 0);
    for (size_t i = TZORFieldDefs::NullBitmapSize(2); i < r.size(); ++i) r[i] = static_cast<uint8_t>(rng_());
    return r;
  }
  // Commits, closes and reopens the file; the record manager comes back
  // with its most-updated data and a copy of the index.
  void Reopen() {
    uint8_t mu[TZORDiskRecordManager::kMostUpdatedSize];
    int32_t offset = 0;
    rm_->SaveMostUpdated(mu, sizeof mu, offset);
    auto copy = std::make_unique<zortest::RecordPageIndexDouble>(*index_);
    rm_.reset();
    pm_->CloseDatabase();
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, repair = false, multi = false;
    pm_->OpenDatabase(path_, TZORPassword{}, ro, repair, false, multi);
    ASSERT_FALSE(repair);
    NewRecordManager(std::move(copy));
    offset = 0;
    rm_->LoadMostUpdated(mu, sizeof mu, offset);
  }
  TZORGetRecordResult Read(TZORGetRecordMode mode, TZORPageItemID& id, Bytes* out, bool first = false,
                           bool last = false) {
    Bytes buffer(static_cast<size_t>(MemSize()));
    TZORNavigationInfo nav;
    nav.GetRecordMode = mode;
    nav.RecordID = id;
    nav.FirstPosition = first;
    nav.LastPosition = last;
    nav.RecordBuffer = buffer.data();
    rm_->GetRecordBuffer(kSession, nav);
    if (nav.GetRecordResult == grrOK) {
      id = nav.RecordID;
      if (out) *out = buffer;
    }
    return nav.GetRecordResult;
  }
  // The table read both ways and by record number equals the model.
  void Check(const std::map<Key, Bytes>& model) {
    ASSERT_EQ(rm_->RecordCount, static_cast<int64_t>(model.size()));
    ASSERT_TRUE(rm_->ValidateRecordPageIndex(kSession));
    TZORPageItemID id;
    Bytes got;
    auto it = model.begin();
    TZORGetRecordResult r = Read(grmNext, id, &got, true);
    for (; r == grrOK; r = Read(grmNext, id, &got), ++it) {
      ASSERT_NE(it, model.end());
      ASSERT_EQ(Key(id.PageNo, id.PageItemNo), it->first);
      ASSERT_EQ(got, it->second);
    }
    ASSERT_EQ(r, grrEOF);
    ASSERT_EQ(it, model.end());
    auto rit = model.rbegin();
    for (r = Read(grmPrior, id, &got, false, true); r == grrOK; r = Read(grmPrior, id, &got), ++rit) {
      ASSERT_NE(rit, model.rend());
      ASSERT_EQ(Key(id.PageNo, id.PageItemNo), rit->first);
    }
    ASSERT_EQ(r, model.empty() ? grrEOF : grrBOF);
    int64_t n = 1;
    for (auto& [key, value] : model) {
      if (n % 7 == 1 || n == static_cast<int64_t>(model.size())) {
        TZORPageItemID by_no;
        rm_->SetRecNo(kSession, n, by_no);
        ASSERT_EQ(Key(by_no.PageNo, by_no.PageItemNo), key) << n;
        int64_t back = 0;
        rm_->GetRecNo(kSession, by_no, back);
        ASSERT_EQ(back, n);
      }
      ++n;
    }
  }
  int UsedDataPages() {
    int used = 0;
    auto* fsm = pm_->FreeSpaceManager();
    for (int32_t p = 1; p < pm_->GetPageCount(); ++p) used += !fsm->IsSystemPage(p) && fsm->GetPageUsageFromPFS(p);
    return used;
  }

  static constexpr int32_t kTableID = 77;
  static constexpr int32_t kSession = 0;
  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "records.zdb").string();
  std::unique_ptr<TZORDiskPageManager> pm_;
  std::unique_ptr<TZORBaseFieldManager> fm_;
  std::unique_ptr<TZORDiskRecordManager> rm_;
  zortest::RecordPageIndexDouble* index_ = nullptr;
  std::mt19937 rng_{20261212};
};

TEST_F(RecordManagerTest, SlotsPerPageFollowTheRecordSize) {
  // 4096-byte pages: 4056 data bytes.
  struct Case {
    int32_t r, m;
  } cases[] = {{100, 40}, {20, 201}, {4054, 1}, {4055, 0}, {1, 3604}};
  for (auto c : cases) EXPECT_EQ(TZORSmallRecordPage::MaxRecordsOnPage(4056, c.r), c.m) << c.r;
  // Bytes(4048) gives a disk record of 1 + 4 + 4049 = 4054 bytes: one per
  // page; one byte more is refused.
  MakeTable(4048);
  EXPECT_EQ(rm_->DiskRecordBufferSize(), 4054);
  EXPECT_EQ(rm_->MaxRecordsOnPage(), 1);
  EXPECT_EQ(CodeOf([&] { rm_->Init(MemSize() + 1, 4055, 2); }), 20174);
}

TEST_F(RecordManagerTest, ADataPageHasTheDocumentedLayout) {
  MakeTable(94);  // R = 1 + 4 + 95 = 100, M = 40, bitmap 5 bytes
  ASSERT_EQ(rm_->DiskRecordBufferSize(), 100);
  std::vector<Bytes> records;
  TZORPageItemID id;
  for (int i = 0; i < 41; ++i) {
    records.push_back(RandomRecord());
    ASSERT_TRUE(rm_->AddRecord(kSession, records.back().data(), id));
    EXPECT_EQ(id.PageItemNo, i < 40 ? i : 0);
  }
  const int32_t page1 = index_->counts.begin()->first;
  EXPECT_EQ(index_->counts.size(), 2u);
  pm_->ApplyChanges(kSession);
  const std::string file = zettest::ReadFile(path_);
  const size_t at = static_cast<size_t>(pm_->GetPageOffset(page1));
  EXPECT_EQ(file.substr(at + 8, 2), std::string("\x0A\x00", 2));                // type 10
  EXPECT_EQ(ReadInt32(reinterpret_cast<const uint8_t*>(file.data() + at + 22)), kTableID);
  EXPECT_EQ(file.substr(at + 40, 5), std::string(5, '\xFF'));                    // 40 bits
  Bytes disk(100);
  fm_->MemRecordBufferToDiskRecordBuffer(records[0].data(), disk.data());
  EXPECT_EQ(file.substr(at + 45, 100), std::string(disk.begin(), disk.end()));   // slot 0
  fm_->MemRecordBufferToDiskRecordBuffer(records[39].data(), disk.data());
  EXPECT_EQ(file.substr(at + 3945, 100), std::string(disk.begin(), disk.end())); // slot 39
  EXPECT_EQ(file.substr(at + 4045, 51), std::string(51, '\0'));                  // unused
  // A freed slot keeps its bytes and is the next one used.
  TZORPageItemID five{page1, 5};
  ASSERT_TRUE(rm_->DeleteRecord(kSession, five));
  EXPECT_FALSE(rm_->DeleteRecord(kSession, five));
  EXPECT_FALSE(rm_->UpdateRecord(kSession, records[0].data(), five));
  ASSERT_TRUE(rm_->AddRecord(kSession, records[5].data(), id));
  EXPECT_EQ(id, five);
}

TEST_F(RecordManagerTest, RandomChangesAgreeWithAModelAcrossCommitsAndAReopen) {
  // Record sizes from many per page to one per page.
  for (int32_t bytes_size : {3, 290, 1500, 4040}) {
    SCOPED_TRACE(bytes_size);
    MakeTable(bytes_size);
    const int used_before = UsedDataPages();
    std::map<Key, Bytes> model;
    const int steps = bytes_size > 1000 ? 150 : 400;
    for (int step = 0; step < steps; ++step) {
      const int op = static_cast<int>(rng_() % 100);
      if (model.empty() || op < 50) {
        Bytes r = RandomRecord();
        TZORPageItemID id;
        ASSERT_TRUE(rm_->AddRecord(kSession, r.data(), id));
        ASSERT_TRUE(model.emplace(Key(id.PageNo, id.PageItemNo), r).second);
      } else {
        auto it = model.begin();
        std::advance(it, rng_() % model.size());
        TZORPageItemID id{it->first.first, it->first.second};
        if (op < 70) {
          Bytes r = RandomRecord();
          ASSERT_TRUE(rm_->UpdateRecord(kSession, r.data(), id));
          it->second = r;
        } else {
          ASSERT_TRUE(rm_->DeleteRecord(kSession, id));
          model.erase(it);
        }
      }
      if (step % 40 == 39) pm_->ApplyChanges(kSession);
      Check(model);
      if (HasFatalFailure()) return;
    }
    pm_->ApplyChanges(kSession);
    const int32_t state = rm_->TableState;
    Reopen();
    EXPECT_EQ(rm_->TableState, state);
    Check(model);
    // The index rebuilt from the pages agrees with the one kept.
    const auto kept = index_->counts;
    rm_->RebuildRecordPageIndex(kSession);
    EXPECT_EQ(index_->counts, kept);
    Check(model);
    if (HasFatalFailure()) return;
    // Deleting everything gives every data page back at commit.
    while (!model.empty()) {
      TZORPageItemID id{model.begin()->first.first, model.begin()->first.second};
      ASSERT_TRUE(rm_->DeleteRecord(kSession, id));
      model.erase(model.begin());
    }
    pm_->ApplyChanges(kSession);
    Check(model);
    EXPECT_EQ(UsedDataPages(), used_before);
    TearDown();
  }
}

TEST_F(RecordManagerTest, EmptyFreesEveryPage) {
  MakeTable(500);
  const int used_before = UsedDataPages();
  TZORPageItemID id;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(rm_->AddRecord(kSession, RandomRecord().data(), id));
  pm_->ApplyChanges(kSession);
  EXPECT_GT(UsedDataPages(), used_before);
  rm_->Empty(kSession);
  pm_->ApplyChanges(kSession);
  EXPECT_EQ(rm_->RecordCount, 0);
  EXPECT_EQ(rm_->TableState, 0);
  EXPECT_EQ(UsedDataPages(), used_before);
  EXPECT_EQ(Read(grmNext, id, nullptr, true), grrEOF);
  EXPECT_EQ(Read(grmPrior, id, nullptr, false, true), grrEOF);
}

// The table state is a change stamp read from the file as it stands: at
// the largest value (or a negative one from a damaged file) a change
// starts it again at 0 instead of overflowing.
TEST_F(RecordManagerTest, TheTableStateStartsAgainAfterItsLargestValue) {
  MakeTable(500);
  TZORPageItemID id;
  const struct {
    int32_t before, after;
  } cases[] = {{5, 6}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, 0}, {-7, 0}};
  for (const auto& c : cases) {
    rm_->TableState = c.before;
    ASSERT_TRUE(rm_->AddRecord(kSession, RandomRecord().data(), id));
    EXPECT_EQ(rm_->TableState, c.after) << c.before;
    rm_->TableState = c.before;
    ASSERT_TRUE(rm_->UpdateRecord(kSession, RandomRecord().data(), id));
    EXPECT_EQ(rm_->TableState, c.after) << c.before;
  }
}

TEST_F(RecordManagerTest, NavigationOverFreedAndDamagedPages) {
  MakeTable(1300);  // 3 records per page
  std::vector<TZORPageItemID> ids(9);
  for (auto& id : ids) ASSERT_TRUE(rm_->AddRecord(kSession, RandomRecord().data(), id));
  pm_->ApplyChanges(kSession);
  // Across page boundaries both ways.
  TZORPageItemID id = ids[2];
  ASSERT_EQ(Read(grmNext, id, nullptr), grrOK);
  EXPECT_EQ(id, ids[3]);
  ASSERT_EQ(Read(grmPrior, id, nullptr), grrOK);
  EXPECT_EQ(id, ids[2]);
  // The middle page loses its records and is freed by the commit: prior
  // from a record on it starts again from the end, next ends, current
  // fails.
  for (int i = 3; i < 6; ++i) ASSERT_TRUE(rm_->DeleteRecord(kSession, ids[i]));
  pm_->ApplyChanges(kSession);
  id = ids[4];
  ASSERT_EQ(Read(grmPrior, id, nullptr), grrOK);
  EXPECT_EQ(id, ids[8]);
  id = ids[4];
  EXPECT_EQ(Read(grmNext, id, nullptr), grrEOF);
  id = ids[4];
  EXPECT_EQ(Read(grmCurrent, id, nullptr), grrError);
  // Ids naming no page of the file, or system pages.
  for (int32_t page : {-5, 0, 1, 999999}) {
    TZORPageItemID bad{page, 0};
    EXPECT_EQ(Read(grmNext, bad, nullptr), grrEOF) << page;
    bad = {page, 0};
    EXPECT_EQ(Read(grmCurrent, bad, nullptr), grrError) << page;
  }
  // A slot number beyond the page's slots.
  TZORPageItemID beyond{ids[0].PageNo, 60000};
  EXPECT_EQ(Read(grmCurrent, beyond, nullptr), grrError);
  EXPECT_FALSE(rm_->UpdateRecord(kSession, RandomRecord().data(), beyond));
  EXPECT_FALSE(rm_->DeleteRecord(kSession, beyond));
  // The first page's owner is damaged in the file, and its bitmap set to all
  // ones: reads of the page, which the record-page index still lists,
  // report the damage (never a crash, nor an end of the table); the other
  // pages read as ever.
  const int64_t first_at = pm_->GetPageOffset(ids[0].PageNo);
  Reopen();
  {
    std::string file = zettest::ReadFile(path_);
    file[static_cast<size_t>(first_at + 22)] ^= 0x55;
    std::memset(file.data() + first_at + 40, 0xFF, 1);
    zettest::WriteFile(path_, file);
  }
  Reopen();
  EXPECT_EQ(CodeOf([&] { Read(grmNext, id, nullptr, true); }), err::kDiskRecordManagerForeignDataPage.Code);
  id = ids[0];
  EXPECT_EQ(CodeOf([&] { Read(grmCurrent, id, nullptr); }), err::kDiskRecordManagerForeignDataPage.Code);
  id = ids[7];
  EXPECT_EQ(Read(grmPrior, id, nullptr), grrOK);
  EXPECT_EQ(id, ids[6]);
  // The rebuild leaves the damaged page out.
  rm_->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(rm_->RecordCount, 3);
  EXPECT_EQ(index_->counts.size(), 1u);
  // A data page of the table without records stays out of a rebuilt index,
  // where it would make the first read fail.
  const int64_t last_at = pm_->GetPageOffset(ids[8].PageNo);
  Reopen();
  {
    std::string file = zettest::ReadFile(path_);
    file[static_cast<size_t>(last_at + 40)] = 0;
    zettest::WriteFile(path_, file);
  }
  Reopen();
  rm_->RebuildRecordPageIndex(kSession);
  EXPECT_EQ(rm_->RecordCount, 0);
  EXPECT_TRUE(index_->counts.empty());
  EXPECT_EQ(Read(grmNext, id, nullptr, true), grrEOF);
}

TEST_F(RecordManagerTest, MostUpdatedDataKeepsTheLow32BitsOfTheCount) {
  MakeTable(10);
  uint8_t buf[12] = {};
  int32_t offset = 4;
  rm_->TableState = -7;
  rm_->RecordCount = 0x100000005LL;
  rm_->SaveMostUpdated(buf, sizeof buf, offset);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 4), 8), std::string("\xF9\xFF\xFF\xFF\x05\0\0\0", 8));
  WriteUInt32(buf + 8, 0xFFFFFFFFu);
  offset = 4;
  rm_->LoadMostUpdated(buf, sizeof buf, offset);
  EXPECT_EQ(rm_->TableState, -7);
  EXPECT_EQ(rm_->RecordCount, 4294967295LL);
  offset = 5;
  EXPECT_EQ(CodeOf([&] { rm_->LoadMostUpdated(buf, sizeof buf, offset); }),
            zor::err::kDiskRecordManagerLoadMostUpdatedInvalid.Code);
  offset = -1;
  EXPECT_EQ(CodeOf([&] { rm_->SaveMostUpdated(buf, sizeof buf, offset); }),
            zor::err::kDiskRecordManagerSaveMostUpdatedInvalid.Code);
}

// The index refuses a change after the page was changed: the insert answers
// false, the delete raises, and after the caller's cancel the table is what
// it was, counters included.
class FailingIndex : public zortest::RecordPageIndexDouble {
 public:
  void AddRecord(int32_t s, int32_t page, int32_t delta) override {
    if (fail) throw EZORException(doubles::kIndexRefused);
    RecordPageIndexDouble::AddRecord(s, page, delta);
  }
  void DeleteRecord(int32_t s, int32_t page, int32_t new_count) override {
    if (fail) throw EZORException(doubles::kIndexRefused);
    RecordPageIndexDouble::DeleteRecord(s, page, new_count);
  }
  bool fail = false;
};

TEST_F(RecordManagerTest, AFailedChangeLeavesTheCountersAsTheyWere) {
  MakeTable(10, true);
  auto owned = std::make_unique<FailingIndex>();
  FailingIndex* failing = owned.get();
  NewRecordManager(std::move(owned));
  std::map<Key, Bytes> model;
  for (int i = 0; i < 3; ++i) {
    Bytes r = RandomRecord();
    TZORPageItemID id;
    ASSERT_TRUE(rm_->AddRecord(kSession, r.data(), id));
    model[{id.PageNo, id.PageItemNo}] = r;
  }
  pm_->ApplyChanges(kSession);
  const int32_t state = rm_->TableState;
  failing->fail = true;
  TZORPageItemID id;
  EXPECT_FALSE(rm_->AddRecord(kSession, RandomRecord().data(), id));
  EXPECT_EQ(rm_->RecordCount, 3);
  EXPECT_EQ(rm_->TableState, state);
  pm_->CancelChanges(kSession);
  id = {model.begin()->first.first, model.begin()->first.second};
  EXPECT_EQ(CodeOf([&] { rm_->DeleteRecord(kSession, id); }), doubles::kIndexRefused.Code);
  EXPECT_EQ(rm_->RecordCount, 3);
  EXPECT_EQ(rm_->TableState, state);
  pm_->CancelChanges(kSession);
  failing->fail = false;
  Check(model);
}

}  // namespace
