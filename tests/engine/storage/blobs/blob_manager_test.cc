// BLOB storage over a real database file: values of sizes around the
// small/large limit, page ends and block ends with each compression
// algorithm, written, read back, rewritten shorter and longer, emptied and
// deleted, compared with the bytes written also after a reopen; pages given
// back to the free-space maps; item ids of shared pages; the cache handles
// of record buffers; and damaged BLOB pages, which must end in an engine
// error without a crash, a hang or a page freed that is not the value's.
#include "engine/storage/blobs/zor_disk_blob_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/zor_engine_init.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/records/zor_disk_record_manager.h"
#include "engine/storage/blobs/zor_small_blob_page.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/storage/page_index_doubles.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using Bytes = std::vector<uint8_t>;

using storagetest::CodeOf;

// Values are stored through the real page, record and BLOB managers in a database file of a
// temporary directory; just the two page indexes are test doubles. A value is compressed into the
// cache of a record buffer, WriteBlobs moves it from there to pages and leaves its id in the
// buffer, and the record manager then stores the buffer; reading runs the same path backwards.
// Changes are applied by the tests themselves, before a reopen or a look into the file. Pages in
// use are counted against the count of the empty database, which shows leaks and wrongly freed
// pages. The last tests alter bytes in the closed file and open it again.
class BlobManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }
  void TearDown() override { Close(); }

  // May be called again within a test, since it closes the previous database first. The baseline
  // is counted before the managers exist, so it holds the pages of a database without records or
  // BLOBs.
  void Create(uint16_t page_size, TZORCompressionAlgorithm algorithm, uint8_t mode, int32_t block_size) {
    Close();
    algorithm_ = algorithm;
    mode_ = mode;
    block_size_ = block_size;
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    pm_->CreateAndOpenDatabase(path_, TZORPassword{}, page_size, 8);
    baseline_pages_ = UsedPages();
    Managers(std::make_unique<zortest::RecordPageIndexDouble>(),
             std::make_unique<zortest::BlobPageIndexDouble>(pm_->PageDataSize()));
  }
  // Builds the table anew around an open page manager: column 0 is ID, column 1 the BLOB with the
  // current compression settings. Offsets must be recalculated before the record size is asked
  // for.
  void Managers(std::unique_ptr<zortest::RecordPageIndexDouble> ri, std::unique_ptr<zortest::BlobPageIndexDouble> bi) {
    fm_ = std::make_unique<TZORBaseFieldManager>(nullptr);
    TZORFieldDef& id = fm_->FieldDefs.AddCreated();
    id.Name = "ID";
    id.SetFieldDefDataType(aftInteger, 0);
    TZORFieldDef& blob = fm_->FieldDefs.AddCreated();
    blob.Name = "B";
    blob.SetFieldDefDataType(aftBlob, 0);
    blob.BLOBCompressionAlgorithm = algorithm_;
    blob.BLOBCompressionMode = mode_;
    blob.BLOBBlockSize = block_size_;
    fm_->RecalcFieldOffsets();
    // Taken before the moves below: the managers own the doubles from then on, and these pointers
    // are valid just as long as their managers live.
    record_index_ = ri.get();
    blob_index_ = bi.get();
    rm_ = std::make_unique<TZORDiskRecordManager>(pm_.get(), fm_.get(), std::move(ri), 9);
    rm_->Init(MemSize(), fm_->FieldDefs.GetDiskRecordBufferSize(), 2);
    bm_ = std::make_unique<TZORDiskBlobManager>(pm_.get(), fm_.get(), rm_.get(), std::move(bi));
  }
  // Does nothing harmful when no database is open, as Create and TearDown need. A cache still held
  // fails the test here, so each test must write or clear what it put into a record buffer. The
  // managers hold raw pointers to one another and go in reverse order of their creation, the page
  // manager last.
  void Close() {
    if (bm_) {
      EXPECT_EQ(bm_->CacheCount(), 0u);
    }
    bm_.reset();
    rm_.reset();
    if (pm_) pm_->CloseDatabase();
    pm_.reset();
  }
  // What the managers keep in memory alone has to be carried across by hand: the record manager's
  // most updated data as 8 bytes, the page indexes as copies. The copies are made before the
  // resets, which destroy the doubles that record_index_ and blob_index_ point to.
  void Reopen() {
    uint8_t mu[8];
    int32_t offset = 0;
    rm_->SaveMostUpdated(mu, 8, offset);
    auto ri = std::make_unique<zortest::RecordPageIndexDouble>(*record_index_);
    auto bi = std::make_unique<zortest::BlobPageIndexDouble>(*blob_index_);
    bm_.reset();
    rm_.reset();
    pm_->CloseDatabase();
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, repair = false, multi = false;
    pm_->OpenDatabase(path_, TZORPassword{}, ro, repair, false, multi);
    Managers(std::move(ri), std::move(bi));
    // Saving took the offset by reference, so loading must start again at the first byte.
    offset = 0;
    rm_->LoadMostUpdated(mu, 8, offset);
  }
  int32_t MemSize() const { return fm_->FieldDefs.GetMemoryRecordBufferSize(); }
  // Counts the pages marked as used in the free-space maps, leaving out page 0 and system pages.
  // The comparison of such counts before and after a step is how the tests see pages taken and
  // given back.
  int UsedPages() {
    int used = 0;
    auto* fsm = pm_->FreeSpaceManager();
    for (int32_t p = 1; p < pm_->GetPageCount(); ++p) used += !fsm->IsSystemPage(p) && fsm->GetPageUsageFromPFS(p);
    return used;
  }
  TZORBLOBDescriptor ColumnDescriptor() const {
    TZORBLOBDescriptor d;
    d.BlockSize = block_size_;
    d.CompressionAlgorithm = algorithm_;
    d.CompressionMode = mode_;
    return d;
  }
  // The value goes into the record's cache as the component layer's BLOB
  // stream would hand it over.
  void SetValue(Bytes& record, const Bytes& value) {
    TZORMemoryStream container;
    TZORCompressedBLOBStream stream(container, ColumnDescriptor(), true);
    // An empty value writes nothing, and the column ends up NULL once the record is stored. The
    // assertion inside a helper returns from the helper alone; the test goes on.
    if (!value.empty()) {
      ASSERT_EQ(stream.Write(value.data(), static_cast<int32_t>(value.size())), int32_t(value.size()));
    }
    bm_->CopyBlobFromStreamToRecordBuffer(record.data(), 1, stream, true);
  }
  // WriteBlobs must come before AddRecord: it puts the id of the stored value into the buffer, and
  // AddRecord stores the buffer as it then is. The changes stay pending until the caller applies
  // them.
  TZORPageItemID Insert(const Bytes& value) {
    Bytes record(static_cast<size_t>(MemSize()), 0);
    SetValue(record, value);
    bm_->WriteBlobs(kSession, record.data());
    TZORPageItemID id;
    EXPECT_TRUE(rm_->AddRecord(kSession, record.data(), id));
    return id;
  }
  // The buffer comes back with the id of the BLOB, not its bytes; these are loaded when Value or
  // ReadBlob asks for them.
  Bytes ReadRecord(const TZORPageItemID& id) {
    Bytes record(static_cast<size_t>(MemSize()));
    TZORNavigationInfo nav;
    nav.RecordID = id;
    nav.RecordBuffer = record.data();
    rm_->GetRecordBuffer(kSession, nav);
    EXPECT_EQ(nav.GetRecordResult, grrOK);
    return record;
  }
  // Starts from the stored record, not from an empty buffer, so that WriteBlobs finds the id of
  // the old value beside the new one and the old pages can be reused or given back.
  void Update(const TZORPageItemID& id, const Bytes& value) {
    Bytes record = ReadRecord(id);
    SetValue(record, value);
    bm_->WriteBlobs(kSession, record.data());
    EXPECT_TRUE(rm_->UpdateRecord(kSession, record.data(), id));
  }
  // The BLOB goes first, while the buffer read from the record still names its pages.
  void Delete(TZORPageItemID id) {
    Bytes record = ReadRecord(id);
    bm_->DeleteBlobs(kSession, record.data());
    EXPECT_TRUE(rm_->DeleteRecord(kSession, id));
  }
  // Fetches the stored image, then expands it by a stream over that image. The unforced clear
  // drops the cache that the read created, which Close would otherwise report, but keeps a cache
  // with an unsaved edit. NULL gives an empty result.
  Bytes Value(Bytes& record) {
    TZORMemoryStream image;
    TZORBLOBDescriptor d = ColumnDescriptor();
    bm_->CopyBlobFromRecordBufferToStream(kSession, record.data(), 1, d, image);
    bm_->ClearBlobInRecordBuffer(record.data(), 1, false);
    if (IsNullField(record.data(), 1)) return {};
    // The copy leaves the image positioned behind its last byte; the stream has to read it from
    // the start.
    image.Seek(0, soBeginning);
    TZORCompressedBLOBStream stream(image, d, false);
    Bytes out(static_cast<size_t>(stream.Size()));
    if (!out.empty()) {
      EXPECT_EQ(stream.Read(out.data(), static_cast<int32_t>(out.size())), int32_t(out.size()));
    }
    return out;
  }
  Bytes Value(const TZORPageItemID& id) {
    Bytes record = ReadRecord(id);
    return Value(record);
  }
  // The temporary record buffer lives until the end of the full expression, long enough for the id
  // to be returned by value.
  TZORPageItemID BlobID(const TZORPageItemID& id) { return bm_->GetBlobID(ReadRecord(id).data(), 1); }
  // Compressible data repeats an 8-byte text whose letters move up by 0, 1 or 2 with each run of
  // 977 bytes: index 977 is 'e' + 1 = 'f'. Otherwise each byte is the low byte of the next random
  // number; the generator starts from the same seed in each test, so a failure can be repeated.
  Bytes Data(size_t n, bool compressible) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = compressible ? static_cast<uint8_t>("receipt "[i % 8] + (i / 977) % 3) : rng_();
    return b;
  }

  static constexpr int32_t kSession = 0;
  zet::FakeTime time_;
  zettest::TempDir dir_;
  // Built from dir_, which therefore has to be declared above it.
  std::string path_ = (dir_ / "blobs.zdb").string();
  std::unique_ptr<TZORDiskPageManager> pm_;
  std::unique_ptr<TZORBaseFieldManager> fm_;
  std::unique_ptr<TZORDiskRecordManager> rm_;
  std::unique_ptr<TZORDiskBlobManager> bm_;
  // Not owned; the doubles belong to rm_ and bm_, and Managers sets both pointers anew.
  zortest::RecordPageIndexDouble* record_index_ = nullptr;
  zortest::BlobPageIndexDouble* blob_index_ = nullptr;
  // The settings last given to Create, kept so that Reopen can define the column the same way and
  // ColumnDescriptor can describe it.
  TZORCompressionAlgorithm algorithm_ = acaNone;
  uint8_t mode_ = 0;
  int32_t block_size_ = kDefaultBLOBBlockSize;
  int baseline_pages_ = 0;
  std::mt19937 rng_{7};
};

TEST_F(BlobManagerTest, SmallAndLargeValuesSplitAtTheDocumentedSize) {
  // Without compression the stored image is the value itself. D = 4056.
  Create(4096, acaNone, 0, kDefaultBLOBBlockSize);
  // 4096 less the 40 bytes of the page header. A small value also costs 2 bytes for the page's
  // count and 22 for its entry head, so 4031 bytes fill 4055 and stay small, while 4032 is already
  // large. The first page of a large value gives 32 bytes to its descriptor and holds 4024, so
  // 8080 bytes fill exactly two pages.
  const size_t d = 4056;
  struct Case {
    size_t size;
    bool large;
    int pages;  // pages of a large value, list pages included
  } cases[] = {
      {d - 25, false, 1},
      {d - 24, true, 2},              // list after the image in the second page
      {d - 32 + d, true, 3},          // second page exactly full: list in a page of its own
      {d - 32 + d - 1, true, 3},      // one byte left: no whole number fits, list chained on
      {d - 32 + d - 8, true, 2},      // two numbers fit exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const int before = UsedPages();
    const Bytes value = Data(c.size, false);
    const TZORPageItemID id = Insert(value);
    pm_->ApplyChanges(kSession);
    const TZORPageItemID blob = BlobID(id);
    // Item number 0xFFFF marks a large value, whose id names its first page.
    EXPECT_EQ(blob.PageItemNo == 0xFFFF, c.large);
    // The record's own page is new for the first case only.
    const int record_pages = before == baseline_pages_ ? 1 : 0;
    EXPECT_EQ(UsedPages() - before, c.pages + record_pages);
    EXPECT_EQ(Value(id), value);
    Reopen();
    EXPECT_EQ(Value(id), value);
    // Emptying the value must give back its data and list pages and leave the record in place, so
    // the next case starts with just the record page beyond the baseline.
    Update(id, {});
    pm_->ApplyChanges(kSession);
    EXPECT_EQ(BlobID(id), (TZORPageItemID{-1, 0xFFFF}));
    EXPECT_TRUE(IsNullField(ReadRecord(id).data(), 1));
    EXPECT_EQ(UsedPages() - before, record_pages);
  }
}

TEST_F(BlobManagerTest, ValuesOfEveryAlgorithmRoundTripAcrossRewritesAndAReopen) {
  struct Algorithm {
    TZORCompressionAlgorithm algorithm;
    uint8_t mode;
  } algorithms[] = {{acaNone, 0}, {acaZLIB, 6}, {acaBZIP, 1}, {acaPPM, 4}};
  const size_t block = 3000;
  // One byte either side of a compression block (2999 to 3001) and of the small limit (4031,
  // 4032), then two pages exactly full (8080), four blocks (9017) and a long value. The page
  // limits are met exactly without compression; the other algorithms store images of other sizes.
  const size_t sizes[] = {1, 100, block - 1, block, block + 1, 4031, 4032, 4056 + 4024, 3 * block + 17, 60000};
  for (const Algorithm& a : algorithms) {
    SCOPED_TRACE(int(a.algorithm));
    Create(4096, a.algorithm, a.mode, static_cast<int32_t>(block));
    // The bytes expected for each record, by record id. This relies on Update leaving a record's
    // id as it was.
    std::map<std::pair<int32_t, uint16_t>, Bytes> model;
    std::vector<TZORPageItemID> ids;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      Bytes v = Data(sizes[i], i % 2 == 0);
      ids.push_back(Insert(v));
      model[{ids.back().PageNo, ids.back().PageItemNo}] = v;
    }
    pm_->ApplyChanges(kSession);
    auto check = [&] {
      for (auto& [key, v] : model) ASSERT_EQ(Value(TZORPageItemID{key.first, key.second}), v) << v.size();
    };
    check();
    Reopen();
    check();
    // Rewrite: shorter, longer, emptied, and a value across the limit.
    for (size_t i = 0; i < ids.size(); ++i) {
      // Index 0 to 2 in turn means half, double plus 5, and empty. So 3001 bytes become 6007 and,
      // uncompressed, go from small to large, 4032 become 2016 and go the other way, and the
      // single byte halves to nothing.
      const size_t n = i % 3 == 0 ? sizes[i] / 2 : i % 3 == 1 ? sizes[i] * 2 + 5 : 0;
      // The kind of data is swapped against the first round, so compressed images change in size
      // by more than the length of the value.
      Bytes v = Data(n, i % 2 == 1);
      Update(ids[i], v);
      model[{ids[i].PageNo, ids[i].PageItemNo}] = v;
      // Applied after index 0, 4 and 8, so that some rewrites share one set of pending changes and
      // the last is applied after the loop.
      if (i % 4 == 0) pm_->ApplyChanges(kSession);
    }
    pm_->ApplyChanges(kSession);
    check();
    Reopen();
    check();
    for (auto id : ids) Delete(id);
    pm_->ApplyChanges(kSession);
    EXPECT_EQ(UsedPages(), baseline_pages_);
    EXPECT_TRUE(blob_index_->used.empty());
  }
}

TEST_F(BlobManagerTest, SharedPagesReuseItemIdsAndAreFreedWhenEmpty) {
  Create(4096, acaNone, 0, kDefaultBLOBBlockSize);
  std::vector<TZORPageItemID> ids;
  // Four values of 100 to 103 bytes need 2 + 4 * 22 + 406 = 496 bytes and so fit one shared page.
  for (int i = 0; i < 4; ++i) ids.push_back(Insert(Data(100 + i, false)));
  pm_->ApplyChanges(kSession);
  const int32_t shared = BlobID(ids[0]).PageNo;
  for (auto id : ids) EXPECT_EQ(BlobID(id).PageNo, shared);
  // Two entries leave the page, one is rewritten shorter and a new one comes in, all before
  // changes are applied; the new entry must not get an id still in use.
  Update(ids[1], {});
  Update(ids[2], Data(50, true));
  Update(ids[3], {});
  ids.push_back(Insert(Data(70, true)));
  pm_->ApplyChanges(kSession);
  // The page's entries, read independently: unique ids, none 0xFFFF, and
  // their count and extent as stored.
  std::set<uint16_t> seen;
  {
    // Read from the file behind the page manager's back, which works because the changes were
    // applied just before.
    const std::string file = zettest::ReadFile(path_);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data() + pm_->GetPageOffset(shared) + 40);
    const int count = ReadUInt16(data);
    EXPECT_EQ(count, 3);
    size_t at = 2;
    for (int i = 0; i < count; ++i) {
      EXPECT_NE(ReadUInt16(data + at), 0xFFFF);
      EXPECT_TRUE(seen.insert(ReadUInt16(data + at)).second);
      // The next entry lies behind the 22-byte head and the image, whose length starts at byte 6
      // of the head: after an entry of 100 bytes at 2 it is at 124.
      at += 22 + ReadUInt32(data + at + 6);
    }
  }
  std::set<uint16_t> from_records;
  for (int i : {0, 2, 4}) from_records.insert(BlobID(ids[i]).PageItemNo);
  // The ids in the page must be those the records hold, or a record would find another's value or
  // none.
  EXPECT_EQ(seen, from_records);
  for (int i : {0, 2, 4}) Update(ids[i], {});
  pm_->ApplyChanges(kSession);
  EXPECT_TRUE(blob_index_->used.empty());
  EXPECT_EQ(UsedPages(), baseline_pages_ + 1);  // the records' page only
  // A value whose id names no page is empty without touching pages.
  for (int32_t page : {0, -1}) {
    Bytes record(static_cast<size_t>(MemSize()), 0);
    bm_->SetBlobID(record.data(), 1, {page, 3});
    bm_->ReadBlob(kSession, record.data(), 1);
    EXPECT_EQ(bm_->FindCache(record.data(), 1), nullptr);
  }
}

TEST_F(BlobManagerTest, CachesAreHandlesOwnedByTheManager) {
  Create(4096, acaZLIB, 6, 1000);
  const Bytes stored = Data(5000, true);
  const TZORPageItemID id = Insert(stored);
  pm_->ApplyChanges(kSession);
  Bytes record = ReadRecord(id);
  // A handle the manager never gave out is no cache.
  WriteUInt32(record.data() + fm_->FieldDefs.GetDef(1)->MemoryOffset() + 6, 0xDEADBEEF);
  EXPECT_EQ(bm_->FindCache(record.data(), 1), nullptr);
  WriteUInt32(record.data() + fm_->FieldDefs.GetDef(1)->MemoryOffset() + 6, 0);
  // An edit held in a modified cache survives a plain clear, not a forced
  // one; a later read gives the stored value again.
  SetValue(record, Data(10, false));
  EXPECT_EQ(bm_->CacheCount(), 1u);
  // Destroy refuses with an error while a cache is held, and the cache is still there afterwards.
  EXPECT_EQ(CodeOf([&] { bm_->Destroy(); }), 20150);
  bm_->ClearBlobInRecordBuffer(record.data(), 1, false);
  EXPECT_EQ(bm_->CacheCount(), 1u);
  bm_->ClearBlobInRecordBuffer(record.data(), 1, true);
  EXPECT_EQ(bm_->CacheCount(), 0u);
  EXPECT_EQ(Value(id), stored);
  // The direct exchange hands out the cache's own image and takes a copy.
  record = ReadRecord(id);
  TZORPartialTemporaryBLOBDescriptor d;
  void* data = nullptr;
  bm_->GetDirectBlobInfoFromRecordBuffer(kSession, record.data(), 1, d, data);
  EXPECT_EQ(d.UncompressedSize, 5000);
  ASSERT_NE(data, nullptr);
  // The pointer leads into the cache of record, which is cleared below, so the bytes are copied
  // out first.
  const Bytes image(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + d.CompressedSize);
  Bytes other(static_cast<size_t>(MemSize()), 0);
  bm_->SetDirectBlobInfoFromRecordBuffer(kSession, other.data(), 1, d, image.data());
  bm_->ClearBlobInRecordBuffer(record.data(), 1, true);
  bm_->WriteBlobs(kSession, other.data());
  // Writing used up the cache of the second buffer, and that of the first was cleared, so Destroy
  // below raises nothing.
  EXPECT_EQ(bm_->CacheCount(), 0u);
  TZORPageItemID id2;
  ASSERT_TRUE(rm_->AddRecord(kSession, other.data(), id2));
  EXPECT_EQ(Value(id2), stored);
  bm_->Destroy();
}

TEST_F(BlobManagerTest, EmptyFreesEveryStoredValue) {
  Create(1024, acaNone, 0, kDefaultBLOBBlockSize);
  // Sizes from 0 to 10933 bytes: the first is NULL, 377 and 754 are small, and from 1131 on the
  // values are large, as a page holds 984 bytes here.
  for (int i = 0; i < 30; ++i) Insert(Data(static_cast<size_t>(i * 377), false));
  pm_->ApplyChanges(kSession);
  // The values are emptied while the records that hold their ids still exist; then the records go.
  bm_->Empty(kSession);
  rm_->Empty(kSession);
  pm_->ApplyChanges(kSession);
  EXPECT_EQ(UsedPages(), baseline_pages_);
  EXPECT_TRUE(blob_index_->used.empty());
}

// An index that proposes a page without room is caught before the page is
// written past its end.
TEST_F(BlobManagerTest, AProposedPageWithoutRoomIsRefused) {
  Create(4096, acaNone, 0, kDefaultBLOBBlockSize);
  const Bytes kept = Data(3000, false);
  const TZORPageItemID first = Insert(kept);
  pm_->ApplyChanges(kSession);
  const int32_t shared = BlobID(first).PageNo;
  // With 0 bytes noted as used, the index offers this page for the next value although 3000 bytes
  // and their head are in it.
  blob_index_->used[shared] = 0;  // the index forgets what the page holds
  Bytes record(static_cast<size_t>(MemSize()), 0);
  SetValue(record, Data(3000, false));
  try {
    bm_->WriteBlobs(kSession, record.data());
    // Without this line a call that raises nothing would pass the test.
    ADD_FAILURE() << "stored past the page end";
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 20290);
    // The numbers follow from the page: the first value ends at 2 + 22 + 3000 = 3024, the new one
    // needs 22 + 3000 = 3022, and the sum of 6046 is more than 4056.
    EXPECT_NE(std::string(e.what()).find("BlobCount=1, BlobOffset=3024, BlobSize=3022, PageDataSize=4056, "
                                         "SizeInBlobPageIndex=0"),
              std::string::npos)
        << e.what();
  }
  // The failed write leaves the value in its cache, which must be forced out or Close would report
  // it; then the pending changes are dropped.
  bm_->ClearBlobInRecordBuffer(record.data(), 1, true);
  pm_->CancelChanges(kSession);
  EXPECT_EQ(Value(first), kept);
}

// Item 255 leaves open whether a value is small or large: the first page's
// descriptor decides, and the other reading is tried when the first fails.
TEST_F(BlobManagerTest, ItemNumber255IsDecidedByTheStoredPages) {
  Create(4096, acaNone, 0, kDefaultBLOBBlockSize);
  const Bytes small_value = Data(300, false);
  const Bytes large_value = Data(9000, false);
  const TZORPageItemID small_rec = Insert(small_value);
  const TZORPageItemID large_rec = Insert(large_value);
  pm_->ApplyChanges(kSession);
  const TZORPageItemID small = BlobID(small_rec);
  const TZORPageItemID large = BlobID(large_rec);
  // The small entry's item id becomes 255 in its page.
  {
    std::string file = zettest::ReadFile(path_);
    // Behind the 40-byte page header and the 2-byte count stands the item id of the first entry.
    const size_t at = static_cast<size_t>(pm_->GetPageOffset(small.PageNo) + 40 + 2);
    ASSERT_EQ(ReadUInt16(reinterpret_cast<const uint8_t*>(file.data() + at)), small.PageItemNo);
    // 255 with the low byte first.
    file[at] = '\xFF';
    file[at + 1] = 0;
    // The file is altered while no page manager has it open. The offset above had to be taken
    // before, since it needs pm_.
    Close();
    zettest::WriteFile(path_, file);
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, repair = false, multi = false;
    pm_->OpenDatabase(path_, TZORPassword{}, ro, repair, false, multi);
    auto ri = std::make_unique<zortest::RecordPageIndexDouble>();
    // The new managers know nothing of the stored pages, so the doubles and the record count are
    // filled by hand: two records in one page, and 22 + 300 = 322 bytes in the shared BLOB page.
    ri->counts[small_rec.PageNo] = 2;
    auto bi = std::make_unique<zortest::BlobPageIndexDouble>(4056);
    bi->used[small.PageNo] = 322;
    Managers(std::move(ri), std::move(bi));
    rm_->RecordCount = 2;
  }
  const int before = UsedPages();
  for (auto [target, value] : {std::pair{small, small_value}, std::pair{large, large_value}}) {
    Bytes record(static_cast<size_t>(MemSize()), 0);
    // The stored records still hold the old ids, so the id with 255 is set in an empty buffer.
    bm_->SetBlobID(record.data(), 1, {target.PageNo, 255});
    EXPECT_EQ(Value(record), value);
    bm_->DeleteBlob(kSession, record.data(), 1);
  }
  pm_->ApplyChanges(kSession);
  // 9000 bytes take 4024 + 4056 + 920, and the three page numbers fit behind the last 920.
  EXPECT_EQ(before - UsedPages(), 1 + 3);  // the shared page; three data pages, the list in the last
}

// Small pages (D = 472, 118 page numbers per list page) so that a value
// needs a chain of list pages.
TEST_F(BlobManagerTest, DamagedBlobPagesEndInAnEngineError) {
  Create(512, acaNone, 0, kDefaultBLOBBlockSize);
  const int32_t d = 472;
  // The last data page is full, so the list starts in a page of its own: 131 numbers make 118 in
  // the first list page and 13 in the second.
  const Bytes large_value = Data(static_cast<size_t>(d - 32 + 130 * d), false);  // 131 data pages, 2 list pages
  const TZORPageItemID large_rec = Insert(large_value);
  const TZORPageItemID small_rec = Insert(Data(200, false));
  pm_->ApplyChanges(kSession);
  const TZORPageItemID large = BlobID(large_rec);
  const TZORPageItemID small = BlobID(small_rec);
  ASSERT_EQ(large.PageItemNo, 0xFFFF);
  const std::string original = zettest::ReadFile(path_);
  // Start of the page's data. The descriptor there has the stored size at 6, the uncompressed size
  // at 14, and the list's page, offset and count at 22, 26 and 28.
  const int64_t first_at = pm_->GetPageOffset(large.PageNo) + 40;
  const int64_t small_at = pm_->GetPageOffset(small.PageNo) + 40;
  const auto* head = reinterpret_cast<const uint8_t*>(original.data() + first_at);
  const int32_t list_page = ReadInt32(head + 22);
  const int32_t list_offset = ReadUInt16(head + 26);
  const int64_t list_at = pm_->GetPageOffset(list_page);
  const int32_t second_list = ReadInt32(reinterpret_cast<const uint8_t*>(original.data() + list_at + 10));
  // The cases that damage the chain need a list that goes on to a second page.
  ASSERT_NE(second_list, -1);
  auto i32 = [](int32_t v) {
    std::string s(4, '\0');
    WriteInt32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
  };
  // Low byte first; -30 gives E2 and then seven times FF.
  auto i64 = [](int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    return s;
  };
  // One damage: the bytes are written over the file at the absolute offset at, and small_value
  // tells which of the two values they hit. Limits are missed narrowly where possible: an entry
  // size of 449 ends at 2 + 22 + 449 = 473, one byte past the 472 of the page.
  struct Mutation {
    const char* what;
    int64_t at;
    std::string bytes;
    bool small_value;
    bool entry_intact = false;  // the value itself can still be read
  } mutations[] = {
      {"stored size huge", first_at + 6, i64(INT64_MAX / 2), false},
      {"stored size negative", first_at + 6, i64(-5), false},
      {"stored size one page short", first_at + 6, i64(int64_t(large_value.size()) - d), false},
      {"uncompressed size negative", first_at + 14, i64(-1), false},
      {"list count huge", first_at + 28, i32(0x7FFFFFFF), false},
      {"list count negative", first_at + 28, i32(-3), false},
      {"list page beyond the file", first_at + 22, i32(0x3FFFFFFF), false},
      {"list page a system page", first_at + 22, i32(0), false},
      {"list offset beyond the page", first_at + 26, std::string("\xFF\x7F", 2), false},
      {"list chain cycles", list_at + 10, i32(list_page), false},
      {"list chain ends early", list_at + 10, i32(-1), false},
      {"list names the first page twice", list_at + 40 + list_offset + 4, i32(large.PageNo), false},
      {"list names a page beyond the file", list_at + 40 + list_offset + 8, i32(99999), false},
      {"blob count huge", small_at, std::string("\xFF\xFF", 2), true, true},
      {"entry size huge", small_at + 2 + 6, i64(1 << 20), true},
      {"entry size negative", small_at + 2 + 6, i64(-30), true},
      {"entry size past the page", small_at + 2 + 6, i64(d - 2 - 22 + 1), true},
  };
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    Close();
    // Each case starts from the undamaged file, and the replacement has the length of what it
    // replaces, so all other offsets stay valid.
    std::string file = original;
    file.replace(static_cast<size_t>(m.at), m.bytes.size(), m.bytes);
    zettest::WriteFile(path_, file);
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, repair = false, multi = false;
    pm_->OpenDatabase(path_, TZORPassword{}, ro, repair, false, multi);
    auto ri = std::make_unique<zortest::RecordPageIndexDouble>();
    ri->counts[large_rec.PageNo] = 2;
    Managers(std::move(ri), std::make_unique<zortest::BlobPageIndexDouble>(d));
    rm_->RecordCount = 2;
    const TZORPageItemID target = m.small_value ? small_rec : large_rec;
    Bytes record = ReadRecord(target);
    const int used = UsedPages();
    if (m.entry_intact) {
      // The entry is still found under a wrong count and read in full, yet deleting it below must
      // fail.
      EXPECT_EQ(Value(record).size(), 200u);
    } else {
      EXPECT_NE(CodeOf([&] { bm_->ReadBlob(kSession, record.data(), 1); }), 0);
      // A failed read must not leave a cache behind in the buffer.
      EXPECT_EQ(bm_->FindCache(record.data(), 1), nullptr);
    }
    EXPECT_NE(CodeOf([&] { bm_->DeleteBlob(kSession, record.data(), 1); }), 0);
    // Takes back what the delete did before it met the damage; the count of used pages must then
    // be as it was.
    pm_->CancelChanges(kSession);
    EXPECT_EQ(UsedPages(), used);
    // The other value is untouched.
    if (m.small_value) {
      EXPECT_EQ(Value(large_rec), large_value);
    }
  }
}

}  // namespace
