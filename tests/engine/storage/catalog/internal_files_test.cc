// Internal files on real database files: the chain and head layout read back
// from the raw file bytes, compressed streams checked with Python's zlib,
// direct files located, written and locked straight in the file, damaged
// heads and chains, and the system directory and table list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/tables/zor_session.h"
#include "engine/zor_engine_init.h"
#include "engine/core/base/zor_except.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/catalog/zor_direct_internal_file.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/catalog/zor_system_directory.h"
#include "engine/storage/catalog/zor_table_list_file.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/storage/system_files_fixture.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;
using systest::CodeOf;

// Works from the highest byte down. The cast to uint8_t keeps a byte such as 0xFF from being
// sign-extended over the bits already gathered. Four 0xFF bytes come back as -1, the value that
// ends a page chain.
int32_t Le32(const std::string& file, int64_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(file[static_cast<size_t>(at + i)]);
  return static_cast<int32_t>(v);
}

// Gives each test a new database in its own temporary directory, with helpers that read and change
// the file without the page manager. They see only what has reached the file, so a transacted
// change has to be committed with ApplyChanges before they can check it.
class InternalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pm_ = std::make_unique<TZORDiskPageManager>(time_);
    pm_->CreateAndOpenDatabase(path_, TZORPassword{}, 4096, 8);
  }
  // Page 0 starts 380 bytes into the file, so page 2 is at 380 + 2 * 4096 = 8572. The first 40
  // bytes of a page are its header, which leaves 4056 for content.
  static int64_t PageAt(int32_t page) { return 380 + int64_t{page} * 4096; }
  // The chain of a file as the raw file stores it.
  std::vector<int32_t> RawChain(int32_t start) const {
    const std::string file = zettest::ReadFile(path_);
    std::vector<int32_t> chain;
    // Offset 10 of the page header holds the number of the next page. The limit of 100 pages ends
    // the walk on a chain that runs in a circle.
    for (int32_t p = start; p != -1 && chain.size() < 100; p = Le32(file, PageAt(p) + 10)) chain.push_back(p);
    return chain;
  }
  std::string RawStream(int32_t start) const {
    const std::string file = zettest::ReadFile(path_);
    // The content of the start page opens with a 10-byte head: its own size in byte 0, the stored
    // size at 1, the uncompressed size at 5 and the algorithm at 9.
    const int32_t size = Le32(file, PageAt(start) + 40 + 1);
    std::string data;
    int32_t offset = 10;
    for (int32_t p : RawChain(start)) {
      // Only the start page has the head, so it gives 4056 - 10 = 4046 bytes and each later page
      // the full 4056. The last page is taken whole; the size from the head trims it afterwards.
      data += file.substr(static_cast<size_t>(PageAt(p) + 40 + offset), static_cast<size_t>(4056 - offset));
      offset = 0;
    }
    return data.substr(0, static_cast<size_t>(size));
  }
  bool PageInUse(int32_t page) const {
    const std::string file = zettest::ReadFile(path_);
    // Page 0 holds a bitmap with one bit for each page, lowest bit first: page 10 is bit 2 of byte
    // 1.
    return (static_cast<uint8_t>(file[static_cast<size_t>(PageAt(0) + 40 + page / 8)]) >> (page % 8)) & 1;
  }
  void Patch(int64_t offset, const std::string& bytes) {
    std::string file = zettest::ReadFile(path_);
    file.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    zettest::WriteFile(path_, file);
  }
  // Closes the fixture's manager before opening the file again, so the new one starts from the
  // file and not from pages in memory. pm_ stays null afterwards unless the caller stores the
  // result in it.
  std::unique_ptr<TZORDiskPageManager> Reopen(bool multi_user = false) {
    pm_.reset();
    auto pm = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, rep = false, multi = multi_user;
    pm->OpenDatabase(path_, TZORPassword{}, ro, rep, false, multi);
    return pm;
  }

  // Members are destroyed in reverse order, so pm_ goes before the directory and the clock it was
  // built with. path_ needs dir_ to be constructed first.
  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "files.zdb").string();
  std::unique_ptr<TZORDiskPageManager> pm_;
};

TEST_F(InternalFilesTest, TransactedChainsGrowAndShrinkAsTheirSizeNeeds) {
  TZORInternalDBTransactedAccessFile file(pm_.get(), ptTableMetaData);
  file.CreateFile(zor::kEngineSessionID);
  const int32_t start = file.StartPageNo();
  // One byte more than 4046 needs a second page, 3 * 4056 - 10 = 12158 bytes fill three pages
  // exactly, and an empty file keeps its start page. All cases rewrite the same file, so their
  // order makes it grow and then shrink.
  struct Case {
    int32_t size;
    size_t pages;
  } cases[] = {{4046, 1}, {4047, 2}, {3 * 4056 - 10, 3}, {0, 1}};
  for (const Case& c : cases) {
    std::string data(static_cast<size_t>(c.size), '\0');
    // 23 does not divide 4056, so the three pages start on different letters ('a', 'v' at byte
    // 4046, 'g' at 8102), and pages joined in the wrong order would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    file.WriteFile(-2, data.data(), c.size, acaNone, 0);
    pm_->ApplyChanges(zor::kEngineSessionID);
    EXPECT_EQ(RawChain(start).size(), c.pages) << c.size;
    EXPECT_EQ(RawStream(start), data) << c.size;
    std::string back(static_cast<size_t>(c.size), '\0');
    file.ReadFile(0, back.data(), c.size, true);
    EXPECT_EQ(back, data);
  }
  // Shrinking from 3 pages to 1 cut the chain after the start page; the
  // cut pages stay allocated.
  EXPECT_EQ(RawChain(start), std::vector<int32_t>{start});
  EXPECT_TRUE(PageInUse(start + 1) && PageInUse(start + 2));
  const std::string file_bytes = zettest::ReadFile(path_);
  EXPECT_EQ(file_bytes[static_cast<size_t>(PageAt(start) + 40)], 10);  // head size
  EXPECT_EQ(Le32(file_bytes, PageAt(start) + 40 + 5), 0);              // DecompressedSize
}

TEST_F(InternalFilesTest, CompressedStreamsAreWholeZlibStreams) {
  if (!zettest::HaveProgram("python3")) GTEST_SKIP();
  TZORInternalDBTransactedAccessFile file(pm_.get(), ptTableMetaData);
  file.CreateFile(zor::kEngineSessionID);
  std::string text;
  // 7919 shares no factor with 1000, so the numbers pass through 0 to 999 in scattered order,
  // three times over, and make 29670 bytes of text.
  for (int i = 0; i < 3000; ++i) text += "field " + std::to_string(i * 7919 % 1000) + ";";
  file.WriteFile(-2, text.data(), static_cast<int32_t>(text.size()), acaZLIB, 6);
  pm_->ApplyChanges(zor::kEngineSessionID);
  const std::string stored = RawStream(file.StartPageNo());
  // zlib.decompress accepts only a complete stream with its closing checksum, so this also shows
  // that the pages were joined and cut at the right byte.
  auto inflated = zettest::RunCommand(
      {zettest::Python3(), "-c", "import sys, zlib; sys.stdout.write(zlib.decompress(sys.stdin.buffer.read()).decode())"},
      stored);
  EXPECT_EQ(inflated.output, text);
  const std::string file_bytes = zettest::ReadFile(path_);
  EXPECT_EQ(Le32(file_bytes, PageAt(file.StartPageNo()) + 40 + 5), static_cast<int32_t>(text.size()));
  EXPECT_EQ(file_bytes[static_cast<size_t>(PageAt(file.StartPageNo()) + 40 + 9)], acaZLIB);
  // GetSize answers the uncompressed length from offset 5 of the head, not the stored length that
  // RawStream used.
  EXPECT_EQ(file.GetSize(0), static_cast<int32_t>(text.size()));
  std::string back(100, '\0');
  file.ReadFile(0, back.data(), 100, true);
  EXPECT_EQ(back, text.substr(0, 100));
  // A damaged stream is a decompression error, not other bytes.
  const int32_t start = file.StartPageNo();
  // Lands 200 bytes into the compressed data, past the page header (40) and the head (10). Both
  // stay intact, so OpenFile still succeeds and the damage shows when ReadFile decompresses.
  Patch(PageAt(start) + 40 + 10 + 200, "garbage!");
  auto pm = Reopen();
  TZORInternalDBTransactedAccessFile damaged(pm.get(), ptTableMetaData);
  damaged.OpenFile(start);
  EXPECT_EQ(CodeOf([&] { damaged.ReadFile(0, back.data(), 100, true); }), 20189);
}

TEST_F(InternalFilesTest, TransactedChangesArePrivateUntilCommitAndGoneAtRollback) {
  TZORInternalDBTransactedAccessFile file(pm_.get(), ptTableMostUpdated);
  file.CreateFile(zor::kEngineSessionID);
  file.WriteFile(-2, "committed", 9, acaNone, 0);
  pm_->ApplyChanges(zor::kEngineSessionID);
  // Session 0 writes 13 bytes and does not commit, so session 1 still reads the 9 committed ones.
  // After the cancel session 0 must see the old size as well as the old bytes.
  file.WriteFile(0, "pending bytes", 13, acaNone, 0);
  char seen[9] = {};
  file.ReadFile(1, seen, 9, true);
  EXPECT_EQ(std::string(seen, 9), "committed");
  pm_->CancelChanges(0);
  EXPECT_EQ(file.GetSize(0), 9);
  file.ReadFile(0, seen, 9, true);
  EXPECT_EQ(std::string(seen, 9), "committed");
}

TEST_F(InternalFilesTest, TransactedFileErrors) {
  TZORInternalDBTransactedAccessFile file(pm_.get(), ptTableMetaData);
  char buffer[16] = {};
  // Before CreateFile or OpenFile the object has no start page, and each of these calls must
  // refuse to run.
  EXPECT_EQ(CodeOf([&] { file.GetSize(zor::kEngineSessionID); }), 30389);
  EXPECT_EQ(CodeOf([&] { file.ReadFile(-2, buffer, 1, true); }), 30389);
  EXPECT_EQ(CodeOf([&] { file.WriteFile(-2, buffer, 1, acaNone, 0); }), 30389);
  EXPECT_EQ(CodeOf([&] { file.SetFileSize(-2, 1, 1, acaNone); }), 30389);
  EXPECT_EQ(CodeOf([&] { file.InitFileHeader(zor::kEngineSessionID); }), 20301);
  file.CreateFile(zor::kEngineSessionID);
  EXPECT_EQ(CodeOf([&] { file.CreateFile(zor::kEngineSessionID); }), 30383);
  file.WriteFile(-2, "12345678", 8, acaNone, 0);
  // Asking for ten bytes of an eight-byte file is an error, not a short read.
  EXPECT_EQ(CodeOf([&] { file.ReadFile(-2, buffer, 10, true); }), 30387);
  // A damaged head after InitFileHeader is an empty file again.
  file.InitFileHeader(zor::kEngineSessionID);
  EXPECT_EQ(file.GetSize(zor::kEngineSessionID), 0);
}

TEST_F(InternalFilesTest, DamagedHeadsAndChainsEndInErrors) {
  int32_t start = -1;
  {
    TZORInternalDBTransactedAccessFile file(pm_.get(), ptTableMetaData);
    file.CreateFile(zor::kEngineSessionID);
    // 6000 bytes put 4046 on the start page and 1954 on a second, so the chain has one link for
    // the cases to break.
    std::string data(6000, 'x');
    file.WriteFile(-2, data.data(), 6000, acaNone, 0);
    pm_->ApplyChanges(zor::kEngineSessionID);
    start = file.StartPageNo();
  }
  pm_.reset();
  const std::string good = zettest::ReadFile(path_);
  const int64_t head = PageAt(start) + 40;
  struct Case {
    const char* what;
    int64_t at;
    // The cases give an explicit length, because a literal would otherwise end at its first zero
    // byte. Values are little-endian: 00 00 00 10 is a size of 268435456, and 00 10 00 00 a link
    // to page 4096.
    std::string bytes;
    int code;
  } cases[] = {
      {"head size", head, std::string("\x09", 1), 20237},
      {"negative size", head + 1, std::string("\xFF\xFF\xFF\xFF", 4), 20237},
      {"size beyond the file", head + 1, std::string("\x00\x00\x00\x10", 4), 20237},
      {"unknown algorithm", head + 9, std::string("\x07", 1), 20237},
      {"longer than stored", head + 5, std::string("\x00\x00\x01\x00", 4), 20237},
      {"chain ends early", PageAt(start) + 10, std::string("\xFF\xFF\xFF\xFF", 4), 30388},
      {"link past the file", PageAt(start) + 10, std::string("\x00\x10\x00\x00", 4), 20299},
      {"wrong page type", PageAt(start) + 8, std::string("\x06\x00", 2), 20153},
  };
  for (const Case& c : cases) {
    // Starting from the intact bytes leaves each case with just its own damage. The manager of the
    // previous round is already gone, as it lives inside the loop.
    zettest::WriteFile(path_, good);
    Patch(c.at, c.bytes);
    auto pm = Reopen();
    TZORInternalDBTransactedAccessFile file(pm.get(), ptTableMetaData);
    // OpenFile stands outside CodeOf and has to accept the damaged file; the expected error comes
    // from GetSize or ReadFile.
    file.OpenFile(start);
    std::vector<char> buffer(6000);
    EXPECT_EQ(CodeOf([&] {
                const int32_t size = file.GetSize(0);
                file.ReadFile(0, buffer.data(), std::min(size, 6000), true);
              }),
              c.code)
        << c.what;
    pm->CancelChanges(0);
  }
}

TEST_F(InternalFilesTest, DirectFilesLocateWriteAndLockInTheFile) {
  int32_t start = -1;
  {
    TZORInternalDBDirectAccessFile created(pm_.get(), ptTableLocks);
    created.CreateFile(5000);
    pm_->ApplyChanges(zor::kEngineSessionID);
    start = created.StartPageNo();
  }
  // Multi-user, as is the second manager below, since both hold the same file open at once.
  pm_ = Reopen(true);
  TZORInternalDBDirectAccessFile file(pm_.get(), ptTableLocks);
  file.OpenFile(start);
  const std::vector<int32_t> pages = file.FilePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(RawChain(pages[0]), pages);

  auto other = std::make_unique<TZORDiskPageManager>(time_);
  bool ro = false, rep = false, multi = true;
  other->OpenDatabase(path_, TZORPassword{}, ro, rep, false, multi);
  TZORInternalDBDirectAccessFile seen(other.get(), ptTableLocks);
  seen.OpenFile(pages[0]);
  EXPECT_EQ(seen.FilePages(), pages);
  EXPECT_EQ(seen.GetSize(), 5000);

  // Byte 4045 is the last byte of the start page, 4046 the first data byte
  // of the second.
  TZORDatabaseFile probe;
  probe.OpenFile(path_, amReadWrite, smShareDenyNone);
  ASSERT_TRUE(file.LockByte(4045));
  ASSERT_TRUE(file.LockByte(4046));
  // 40 + 10 + 4045 = 4095, the end of the first page. Position 4046 follows the second page's
  // 40-byte header, so neighbouring positions are not neighbours in the file.
  EXPECT_TRUE(probe.IsByteLocked(PageAt(pages[0]) + 4095));
  EXPECT_TRUE(probe.IsByteLocked(PageAt(pages[1]) + 40));
  EXPECT_FALSE(probe.IsByteLocked(PageAt(pages[1]) + 41));
  EXPECT_TRUE(seen.IsByteLocked(4045));
  EXPECT_FALSE(seen.LockByte(4046));
  // Positions 4000 to 4099 lie on both pages. The regions expected to be free stop right beside
  // the locks: 0 to 4044 ends before 4045, and 4047 starts after 4046.
  EXPECT_TRUE(seen.IsRegionLocked(4000, 100));
  EXPECT_TRUE(seen.IsRegionLocked(4046, 1));
  EXPECT_FALSE(seen.IsRegionLocked(0, 4045));
  EXPECT_FALSE(seen.IsRegionLocked(4047, 900));
  EXPECT_FALSE(seen.IsRegionLocked(10, 0));
  EXPECT_TRUE(file.UnlockByte(4045));
  EXPECT_FALSE(file.UnlockByte(4045));
  EXPECT_TRUE(file.LockFile());
  // LockFile takes the first byte of the start page. That is inside the page header, where no
  // LockByte position falls, so the lock still held on 4046 does not get in its way.
  EXPECT_TRUE(probe.IsByteLocked(PageAt(pages[0])));
  EXPECT_FALSE(seen.LockFile());
  EXPECT_TRUE(file.UnlockFile());

  // A write across the page edge is in the file at once, with no commit.
  const std::string text = "across the edge";
  // Position 4040 leaves room for 6 bytes on the start page, at 40 + 10 + 4040 = 4090. The other 9
  // of the 15 go behind the second page's header.
  file.WriteBuffer(text.data(), static_cast<int32_t>(text.size()), 4040);
  std::string back(text.size(), '\0');
  seen.ReadBuffer(back.data(), static_cast<int32_t>(back.size()), 4040);
  EXPECT_EQ(back, text);
  const std::string raw = zettest::ReadFile(path_);
  EXPECT_EQ(raw.substr(static_cast<size_t>(PageAt(pages[0]) + 4090), 6), "across");
  EXPECT_EQ(raw.substr(static_cast<size_t>(PageAt(pages[1]) + 40), 9), " the edge");

  // The end of the range counts, not just its start: 4995 + 10 = 5005 passes the size of 5000.
  // Writes and reads out of range have different codes.
  EXPECT_EQ(CodeOf([&] { file.WriteBuffer(text.data(), 10, 4995); }), 20158);
  EXPECT_EQ(CodeOf([&] { file.ReadBuffer(back.data(), 1, 5001); }), 20159);
  std::vector<char> big(4000);
  EXPECT_EQ(CodeOf([&] { file.ReadBuffer(big.data(), 4000, 4000); }), 20159);
  EXPECT_EQ(CodeOf([&] { file.LockByte(-1); }), 20159);
  TZORInternalDBDirectAccessFile closed(pm_.get(), ptTableLocks);
  for (auto op : std::vector<std::function<void()>>{
           [&] { closed.GetSize(); }, [&] { closed.ReadBuffer(back.data(), 1, 0); },
           [&] { closed.WriteBuffer(back.data(), 1, 0); }, [&] { closed.LockFile(); }, [&] { closed.UnlockFile(); },
           [&] { closed.LockByte(0); }, [&] { closed.UnlockByte(0); }, [&] { closed.IsByteLocked(0); },
           [&] { closed.IsRegionLocked(0, 1); }}) {
    EXPECT_EQ(CodeOf(op), 20156);
  }
  EXPECT_EQ(CodeOf([&] { file.CreateFile(1); }), 20157);
  TZORInternalDBDirectAccessFile created(pm_.get(), ptTableLocks);
  created.CreateFile(1);
  EXPECT_EQ(CodeOf([&] { created.CreateFile(1); }), 20157);
  // Drops what the successful CreateFile above allocated, which was never committed.
  pm_->CancelChanges(zor::kEngineSessionID);
}

TEST_F(InternalFilesTest, OnePageDirectFilesOfferTheWholePageAndDamageIsRefused) {
  TZORInternalDBDirectAccessFile file(pm_.get(), ptActiveSessionList);
  file.CreateFile(50);
  pm_->ApplyChanges(zor::kEngineSessionID);
  const int32_t start = file.StartPageNo();
  auto pm = Reopen(true);
  TZORInternalDBDirectAccessFile opened(pm.get(), ptActiveSessionList);
  opened.OpenFile(start);
  EXPECT_EQ(opened.StoredSize(), 50);
  // A one-page file may use its whole page, 4056 - 10 = 4046 bytes, and not only the 50 it was
  // created with. The last valid position is therefore 4045.
  EXPECT_EQ(opened.FileSize(), 4046);
  EXPECT_TRUE(opened.LockByte(4045));
  EXPECT_EQ(CodeOf([&] { opened.LockByte(4046); }), 20159);
  TZORInternalDBDirectAccessFile wrong(pm.get(), ptTableLocks);
  EXPECT_EQ(CodeOf([&] { wrong.OpenFile(start); }), 20155);
  pm.reset();
  Patch(PageAt(start) + 41, std::string("\xFF\xFF\xFF\x7F", 4));
  pm = Reopen(true);
  TZORInternalDBDirectAccessFile huge(pm.get(), ptActiveSessionList);
  EXPECT_EQ(CodeOf([&] { huge.OpenFile(start); }), 20237);
  // A two-page size whose chain comes back to its start page.
  pm.reset();
  Patch(PageAt(start) + 41, std::string("\x00\x10\x00\x00", 4));
  // 4096 bytes do not fit in the 4046 of one page, so the link matters. It is written as one byte
  // and three zeros, which is right only for a start page below 256.
  Patch(PageAt(start) + 10, std::string(1, static_cast<char>(start)) + std::string(3, '\0'));
  pm = Reopen(true);
  TZORInternalDBDirectAccessFile looped(pm.get(), ptActiveSessionList);
  EXPECT_EQ(CodeOf([&] { looped.OpenFile(start); }), 20237);
}

TEST_F(InternalFilesTest, DirectPagesStayPlainInAnEncryptedFile) {
  pm_.reset();
  // SetUp has already made an unencrypted database at this path, so it is closed and deleted
  // before the encrypted one takes its place.
  std::remove(path_.c_str());
  pm_ = std::make_unique<TZORDiskPageManager>(time_);
  EngineInit();
  pm_->CreateAndOpenDatabase(path_, TZORPassword{"secret", craBlowfish}, 4096, 8);
  TZORInternalDBDirectAccessFile file(pm_.get(), ptTableLocks);
  file.CreateFile(100);
  pm_->ApplyChanges(zor::kEngineSessionID);
  file.WriteBuffer("plain", 5, 20);
  const std::string raw = zettest::ReadFile(path_);
  EXPECT_EQ(raw[static_cast<size_t>(PageAt(file.StartPageNo()) + 40)], 10);
  EXPECT_EQ(raw.substr(static_cast<size_t>(PageAt(file.StartPageNo()) + 40 + 10 + 20), 5), "plain");
  TZORInternalDBDirectAccessFile again(pm_.get(), ptTableLocks);
  again.OpenFile(file.StartPageNo());
  EXPECT_EQ(again.GetSize(), 100);
}

TEST_F(InternalFilesTest, SystemDirectoryIsAtPageTwo) {
  {
    TZORSystemDirectory directory(pm_.get());
    directory.CreateDirectory();
    directory.CreateFile(dbftActiveSessionsList, 3);
    directory.CreateFile(dbftTablesList, 4);
    directory.SaveDirectory();
    pm_->ApplyChanges(zor::kEngineSessionID);
  }
  const std::string raw = zettest::ReadFile(path_);
  // The 10-byte head is followed by a 5-byte entry for each file, a type byte and a four-byte page
  // number, in the order of the CreateFile calls. Two entries make the 10 that the head has as
  // both sizes.
  EXPECT_EQ(raw.substr(static_cast<size_t>(PageAt(2) + 40), 20),
            std::string("\x0A\x0A\x00\x00\x00\x0A\x00\x00\x00\x00"
                        "\x02\x03\x00\x00\x00\x01\x04\x00\x00\x00",
                        20));
  auto pm = Reopen();
  TZORSystemDirectory loaded(pm.get());
  loaded.LoadDirectory();
  ASSERT_EQ(loaded.FileList().size(), 2u);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftTablesList), 4);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftActiveSessionsList), 3);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftUnknown), -1);
  // A directory whose first page is not page 2 is refused.
  pm.reset();
  std::remove(path_.c_str());
  pm_ = std::make_unique<TZORDiskPageManager>(time_);
  pm_->CreateAndOpenDatabase(path_, TZORPassword{}, 4096, 8);
  // Takes a page first, so that the directory's own first page can no longer be page 2.
  pm_->PutPage(pm_->AddPage(-2, ptTableRecord));
  TZORSystemDirectory late(pm_.get());
  EXPECT_EQ(CodeOf([&] { late.CreateDirectory(); }), 30392);
}

TEST_F(InternalFilesTest, TableListFindsNamesByAsciiCaseOnly) {
  TZORTableListFile list(pm_.get());
  const int32_t start = list.CreateFile();
  // CreateFile returns the start page but leaves the list unopened, so Load fails until OpenFile
  // has run.
  EXPECT_EQ(CodeOf([&] { list.Load(); }), 30389);
  list.OpenFile(start);
  EXPECT_EQ(CodeOf([&] { list.OpenFile(start); }), 30393);
  list.AddTable(11, "Customers", 20, 21, 22);
  list.AddTable(12, "\xC4rzte", 30, 31, 32);  // "Ärzte" in Windows-1252
  list.AddTable(13, "Orders", 40, 41, 42);
  EXPECT_EQ(CodeOf([&] { list.AddTable(14, "CUSTOMERS", 1, 2, 3); }), 30395);
  EXPECT_TRUE(list.TableExists("CUSTOMERS"));
  EXPECT_TRUE(list.TableExists("\xC4RZTE"));
  EXPECT_FALSE(list.TableExists("\xE4rzte"));  // "ärzte": not an ASCII letter
  int32_t id = 0, meta = 0, most = 0, locks = 0;
  list.OpenTable("customers", id, meta, most, locks);
  EXPECT_EQ((std::vector<int32_t>{id, meta, most, locks}), (std::vector<int32_t>{11, 20, 21, 22}));
  EXPECT_EQ(CodeOf([&] { list.OpenTable("Customer", id, meta, most, locks); }), 30396);
  EXPECT_EQ(CodeOf([&] { list.RemoveTable("nothing"); }), 30405);
  EXPECT_EQ(CodeOf([&] { list.RenameTable("nothing", "x"); }), 30397);
  // Renaming onto another table's name would hide one of the two.
  EXPECT_EQ(CodeOf([&] { list.RenameTable("Orders", "customers"); }), 30395);
  // A change of case only is allowed: the table's own old name must not count as a duplicate.
  list.RenameTable("Orders", "ORDERS");
  // The 300 characters are accepted and cut to 255, as the length byte in the file and the loaded
  // name show below.
  list.RenameTable("ORDERS", std::string(300, 'n'));
  list.RemoveTable("CUSTOMERS");
  list.Save();
  pm_->ApplyChanges(zor::kEngineSessionID);

  const std::string raw = zettest::ReadFile(path_);
  const int64_t items = PageAt(start) + 40 + 10;
  // An item takes 272 bytes: a length byte and 255 for the name, then four 32-bit numbers from
  // offset 256, the id first and the locks page last at 268.
  EXPECT_EQ(Le32(raw, PageAt(start) + 40 + 1), 2 * 272);
  EXPECT_EQ(raw.substr(static_cast<size_t>(items), 6), "\x05\xC4rzte");
  EXPECT_EQ(Le32(raw, items + 256), 12);
  EXPECT_EQ(Le32(raw, items + 268), 32);
  EXPECT_EQ(static_cast<uint8_t>(raw[static_cast<size_t>(items + 272)]), 255);

  auto pm = Reopen();
  TZORTableListFile loaded(pm.get());
  loaded.OpenFile(start);
  std::vector<std::string> names;
  loaded.GetTablesList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"\xC4rzte", std::string(255, 'n')}));
}

}  // namespace
