// The disk page manager and its free-space maps on real files: the layout of
// a new file read back by an independent decoder, opening (header search,
// validation, repair flag, read-only files, passwords), allocation and
// release against a model, and the commit bracket.
#include "engine/core/base/zor_retry_policy.h"
#include "engine/core/base/zor_error_codes.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/pages/zor_disk_page_manager.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/services/zor_crypto_services.h"
#include "engine/zor_engine_init.h"
#include "engine/core/base/zor_damage_errors.h"
#include "engine/core/base/zor_except.h"
#include "platform/os/os_error.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/support/test_util.h"

namespace {

using namespace zor;

using storagetest::CodeOf;

class DiskPageManagerTest : public ::testing::Test {
 protected:
  std::unique_ptr<TZORDiskPageManager> Create(uint16_t page_size = 4096, uint16_t extent = 8,
                                              const std::string& password = "",
                                              TZORCryptoAlgorithm algorithm = craRijndael_128) {
    auto pm = std::make_unique<TZORDiskPageManager>(time_);
    pm->CreateAndOpenDatabase(path_, TZORPassword{password, algorithm}, page_size, extent);
    return pm;
  }
  std::unique_ptr<TZORDiskPageManager> Open(const std::string& password = "", bool* repair = nullptr,
                                            bool* read_only = nullptr, bool multi_user = false) {
    auto pm = std::make_unique<TZORDiskPageManager>(time_);
    bool ro = false, rep = false, multi = multi_user;
    pm->OpenDatabase(path_, TZORPassword{password, craRijndael_128}, ro, rep, false, multi);
    if (repair) *repair = rep;
    if (read_only) *read_only = ro;
    return pm;
  }
  // Adds a page with `value` in its first data bytes and commits it.
  static int32_t AddCommitted(TZORDiskPageManager& pm, uint16_t type, const std::string& value) {
    TZORPage* p = pm.AddPage(-2, type);
    std::memcpy(p->PageData(), value.data(), value.size());
    const int32_t no = p->PageNo();
    pm.PutPage(p);
    pm.ApplyChanges(zor::kEngineSessionID);
    return no;
  }
  static std::string Read(TZORDiskPageManager& pm, int32_t no, size_t n) {
    TZORPage* p = pm.GetPage(0, no, kAnyPageType, true);
    std::string s(reinterpret_cast<char*>(p->PageData()), n);
    pm.PutPage(p);
    return s;
  }
  // Runs the independent decoder over the file and a Python check over its
  // result `d`; returns "ok" or what failed.
  std::string Decode(const std::string& checks) {
    const std::string tool = std::string(ZET_SOURCE_DIR) + "/tests/engine/storage/tools/decode_database.py";
    auto decoded = zettest::RunCommand({zettest::Python3(), tool, path_});
    if (decoded.exit_code != 0) return decoded.output;
    const std::string script = "import json, sys\nd = json.loads(sys.stdin.read())\np = d['pages']\n" + checks +
                               "\nprint('ok')\n";
    auto checked = zettest::RunCommand({zettest::Python3(), "-c", script}, decoded.output);
    return checked.output.substr(0, checked.output.find_last_not_of('\n') + 1);
  }
  void Patch(int64_t offset, const std::string& bytes) {
    std::string file = zettest::ReadFile(path_);
    file.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    zettest::WriteFile(path_, file);
  }

  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "test.zdb").string();
};

TEST_F(DiskPageManagerTest, ANewFileHasTheDocumentedLayout) {
  {
    auto pm = Create();
    EXPECT_EQ(pm->DatabaseFile().GetSize(), 380);
    EXPECT_EQ(AddCommitted(*pm, ptFileSystemDirectory, "directory"), 2);
    EXPECT_EQ(pm->GetNextObjectID(0, 0), 1);
    EXPECT_EQ(pm->DatabaseFile().GetSize(), 380 + 6 * 4096);
  }
  EXPECT_EQ(Decode("assert d['header_offset'] == 0 and d['version_hex'] == 'a4703d0ad7a31f40', d\n"
                   "assert (d['crypto_offset'], d['crypto_size'], d['locked_offset'], d['locked_size']) == (76, 280, 356, 20)\n"
                   "assert (d['last_object_id_offset'], d['first_page_offset'], d['last_object_id']) == (376, 380, 1)\n"
                   "assert (d['page_size'], d['extent'], d['total'], d['last_used']) == (4096, 8, 6, 2)\n"
                   "assert (d['state'], d['write_changes_state'], d['encrypted']) == (1, 2, 0)\n"
                   "assert d['control_block_zero'] and d['control_block_crc'] == 0 and d['reserved_zero']\n"
                   "assert d['size_matches'] and d['file_size'] == 380 + 6 * 4096\n"
                   "assert p[0]['type'] == 3 and p[0]['used'] == [0, 1, 2] and p[0]['signature'] == 'ZORP'\n"
                   "assert p[1]['type'] == 2 and p[1]['extents'] == {'0': 1}\n"
                   "assert p[2]['type'] == 4 and p[2]['next'] == -1 and p[2]['object_id'] == -1\n"
                   "assert p[2]['record'] == [-1, 0] and p[2]['data_head'] == '6469726563746f72'\n"
                   "assert all(q['all_zero'] for q in p[3:])\n"),
            "ok");
  // Pages 3 to 5 come from the same extension, the next one grows the file
  // by a whole extent.
  auto pm = Open();
  for (int32_t want : {3, 4, 5}) EXPECT_EQ(AddCommitted(*pm, ptTableRecord, "r"), want);
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 6);
  EXPECT_EQ(AddCommitted(*pm, ptTableRecord, "r"), 6);
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 14);
  EXPECT_EQ(pm->DatabaseFile().GetSize(), 380 + 14 * 4096);
  EXPECT_EQ(pm->GetPageCount(), 14);
  EXPECT_EQ(CodeOf([&] { pm->GetPageOffset(-1); }), 10471);
  EXPECT_EQ(CodeOf([&] { pm->GetPage(0, 1, kAnyPageType, true); }), 30434);
  EXPECT_EQ(CodeOf([&] { pm->RemovePage(0, 0); }), 30434);
  pm->CloseDatabase();
  EXPECT_EQ(CodeOf([&] { pm->GetPage(0, 2, kAnyPageType, true); }), zor::err::kDiskPageManagerFreeSpaceNotOpened.Code);
  EXPECT_EQ(CodeOf([&] { pm->AddPage(0, ptTableRecord); }), zor::err::kDiskPageManagerFreeSpaceNotOpened.Code);
}

TEST_F(DiskPageManagerTest, ADatabaseBehindAStubOpensAtItsOffset) {
  {
    auto pm = Create();
    AddCommitted(*pm, ptFileSystemDirectory, "behind the stub");
  }
  const std::string db = zettest::ReadFile(path_);
  zettest::WriteFile(path_, std::string(12345, 'M') + db);
  auto pm = Open();
  EXPECT_EQ(pm->OffsetToDBHeader(), 12345);
  EXPECT_EQ(pm->OffsetToLockedBytes(), 12345 + 356);
  EXPECT_EQ(pm->OffsetToFirstPage(), 12345 + 380);
  EXPECT_EQ(Read(*pm, 2, 15), "behind the stub");
  EXPECT_EQ(pm->GetPageOffset(2), 12345 + 380 + 2 * 4096);
}

TEST_F(DiskPageManagerTest, HeadersThatCannotBeUsedAreRejectedAtOpen) {
  // Each case patches one field of a good file; offsets are those of a
  // file created by the engine.
  struct Case {
    const char* what;
    int64_t offset;
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"page size without room for a page header", 26, std::string("\x28\x00", 2), 20237},
      {"page size 0", 26, std::string("\x00\x00", 2), 20237},
      {"extent size 0", 28, std::string("\x00\x00", 2), 20237},
      {"negative page count", 30, "\xFF\xFF\xFF\xFF", 20237},
      {"last used page below -1", 34, "\xFE\xFF\xFF\xFF", 20237},
      {"last used page beyond the count", 34, std::string("\x06\x00\x00\x00", 4), 20237},
      {"crypto header size", 76, std::string("\x10\x00", 2), 20237},
      {"locked byte size negative", 356, "\xF0\xFF", 20237},
      {"signature", 3, "X", 10470},
  };
  for (const auto& c : cases) {
    {
      auto pm = Create();
      AddCommitted(*pm, ptFileSystemDirectory, "x");
    }
    Patch(c.offset, c.bytes);
    EXPECT_EQ(CodeOf([&] { Open(); }), c.code) << c.what;
  }
  zettest::WriteFile(path_, "ZER0UZOD");  // too short for a header
  try {
    Open();
    FAIL();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.Message(), "Invalid file format. Found signature: 'ZER0UZOD', expected: 'ZER0UZODUDEDEZEV' - Native error: 10470");
  }
}

TEST_F(DiskPageManagerTest, RepairIsNeededForAnOldVersionOrAnUnfinishedCommit) {
  {
    auto pm = Create();
    AddCommitted(*pm, ptFileSystemDirectory, "x");
  }
  bool repair = true;
  Open("", &repair);
  EXPECT_FALSE(repair);
  double old_version = 2.5;
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &old_version, 8);
  Patch(18, bytes);
  Open("", &repair);
  EXPECT_TRUE(repair);
  double version = 7.91;
  std::memcpy(bytes.data(), &version, 8);
  Patch(18, bytes);
  Patch(42, "\x01");
  Open("", &repair);
  EXPECT_TRUE(repair);
}

// The file's flag says "writing" while a connection has it open: left by
// this connection's own save that failed before its first page and could
// not put the flag back either, or by another writer that died in the
// middle of its save. A later save would have to report done while the
// file still says that it needs a repair: it writes nothing and says that
// the file needs a repair first (45700, damage), and the flag stays, so the
// next opening offers the repair.
TEST_F(DiskPageManagerTest, ASaveIntoAFileFlaggedForRepairWritesNothingAndSaysSo) {
  const struct {
    const char* what;
    bool own_save;  // else: the flag of a writer that died
  } cases[] = {{"a save of this connection could not put the flag back", true},
               {"another writer died in the middle of its save", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t page = -1;
    std::string flagged;  // the file once its flag says "writing"
    {
      auto pm = Create();
      page = AddCommitted(*pm, ptTableRecord, "before");
      const auto change = [&](const char* value) {
        TZORPage* p = pm->GetPage(0, page, ptTableRecord, true);
        std::memcpy(p->PageData(), value, 6);
        p->SetIsDirty(true);
        pm->PutPage(p);
      };
      if (c.own_save) {
        // The flush after the flag fails, and so does every header write
        // after it: the flag cannot be put back.
        change("first!");
        bool flag_written = false;
        pm->DatabaseFile().SetIoObserver([&](char op, int64_t offset, int64_t) {
          if (op == 'f') throw zet::OsError("flush", path_, EIO);
          if (op == 'w' && offset == 0 && std::exchange(flag_written, true)) throw zet::OsError("write", path_, EIO);
        });
        EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), err::kDatabaseFileCannotFlush.Code);
        pm->DatabaseFile().SetIoObserver(nullptr);
        pm->CancelChanges(0);
      } else {
        Patch(42, "\x01");
      }
      flagged = zettest::ReadFile(path_);
      ASSERT_EQ(flagged[42], '\x01');
      // The device works again: the next save.
      change("later!");
      EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), err::kDiskPageManagerCommitRefusedNeedsRepair.Code);
      EXPECT_TRUE(IsDamageError(err::kDiskPageManagerCommitRefusedNeedsRepair.Code));
      pm->CancelChanges(0);
      EXPECT_TRUE(zettest::ReadFile(path_) == flagged);
    }
    bool repair = false;
    auto pm = Open("", &repair);
    EXPECT_TRUE(repair);
    EXPECT_EQ(Read(*pm, page, 6), "before");
  }
}

TEST_F(DiskPageManagerTest, ACommitFlushesAroundItsPagesAndAnEmptyOneWritesNothing) {
  auto pm = Create();
  AddCommitted(*pm, ptFileSystemDirectory, "x");
  std::vector<std::string> io;
  pm->DatabaseFile().SetIoObserver([&](char op, int64_t offset, int64_t count) {
    io.push_back(std::string(1, op) + (op == 'w' ? std::to_string(offset) + "+" + std::to_string(count) : ""));
  });
  pm->ApplyChanges(zor::kEngineSessionID);
  pm->ApplyChanges(7);
  EXPECT_TRUE(io.empty());
  TZORPage* a = pm->GetPage(0, 2, ptFileSystemDirectory, true);
  a->SetIsDirty(true);
  pm->PutPage(a);
  pm->ApplyChanges(0);
  // The page's disk space is reserved before the flag is set.
  const std::vector<std::string> want = {"a", "w0+76", "f", "w" + std::to_string(380 + 2 * 4096) + "+4096", "f",
                                         "w0+76"};
  EXPECT_EQ(io, want);
}

// A failed flush is never tried again (after a failed flush the system may
// have marked pages clean that it could not write). Right after the commit
// flag was set it fails the commit before any page is written: the flag goes
// back, so the file, still the last committed one, is not reported as
// needing repair. After the pages it fails the commit as a refused page
// write does: the pages get their old bytes back and the flag its old
// value. When the undo's own flush fails as well, the commit is neither done
// nor undone and says so (44903), the connection commits nothing more
// (45700), and the next opening offers the repair.
TEST_F(DiskPageManagerTest, AFailedFlushFailsTheCommitAndIsNeverTriedAgain) {
  const struct {
    const char* what;
    int failing_flush;  // counted from the commit's first
    bool every_later;   // and every flush after it fails too
    int32_t code;
  } cases[] = {
      {"the flush after the flag, once", 1, false, err::kDatabaseFileCannotFlush.Code},
      {"the flush after the pages, once", 2, false, err::kDatabaseFileCannotFlush.Code},
      {"every flush from the one after the pages on", 2, true, err::kDiskPageManagerCommitNeitherDoneNorUndone.Code},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t page = -1;
    {
      auto pm = Create();
      page = AddCommitted(*pm, ptTableRecord, "before");
      TZORPage* p = pm->GetPage(0, page, ptTableRecord, true);
      std::memcpy(p->PageData(), "after!", 6);
      p->SetIsDirty(true);
      pm->PutPage(p);
      int flushes = 0;
      pm->DatabaseFile().SetIoObserver([&](char op, int64_t, int64_t) {
        if (op == 'f' && (++flushes == c.failing_flush || (c.every_later && flushes > c.failing_flush)))
          throw zet::OsError("flush", path_, EIO);
      });
      EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), c.code);
      pm->DatabaseFile().SetIoObserver(nullptr);
      pm->CancelChanges(0);
      EXPECT_EQ(pm->UnfinishedCommit().has_value(), c.every_later);
      if (c.every_later) {
        EXPECT_NE(pm->UnfinishedCommit()->find(zet::SystemErrorText(EIO)), std::string::npos);
        TZORPage* p = pm->GetPage(0, page, ptTableRecord, true);
        p->SetIsDirty(true);
        pm->PutPage(p);
        EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), err::kDiskPageManagerCommitRefusedNeedsRepair.Code);
        pm->CancelChanges(0);
      }
    }
    bool repair = false;
    auto pm = Open("", &repair);
    EXPECT_EQ(repair, c.every_later);
    EXPECT_EQ(Read(*pm, page, 6), "before");
  }
}

// A commit of a data page and two other pages whose page writes the device
// refuses from the n-th on. The data page goes last. Refused for a moment,
// the write is tried again and the commit is done. A place the device
// refuses for good: the pages written get their old bytes back and the
// flag its old value, so the file is the last committed one. When the
// device refuses everything from then on, the commit raises 44903 (damage),
// the file keeps the data page's old bytes, and the connection commits
// nothing more.
TEST_F(DiskPageManagerTest, ARefusedPageWriteIsTriedAgainElseUndoneElseReportedAsDamage) {
  enum Refusal { kMoment, kPlace, kEverything };
  const struct {
    const char* what;
    int refused_at;  // the page write, counted from the first (1 .. 3)
    Refusal refusal;
    int32_t code;
  } cases[] = {
      {"a moment", 2, kMoment, 0},
      {"the place of the second page", 2, kPlace, err::kDiskPageManagerWritePage.Code},
      {"the place of the data page", 3, kPlace, err::kDiskPageManagerWritePage.Code},
      {"everything from the second page on", 2, kEverything, err::kDiskPageManagerCommitNeitherDoneNorUndone.Code},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool damage = c.refusal == kEverything;
    std::vector<int32_t> pages;
    std::vector<int64_t> places;
    std::string committed;  // the file before the commit
    {
      auto pm = Create();
      for (uint16_t type : {ptTableRecord, ptTableIndex, ptTableBlob}) pages.push_back(AddCommitted(*pm, type, "old"));
      for (int32_t page : pages) places.push_back(pm->GetPageOffset(page));
      committed = zettest::ReadFile(path_);
      for (int32_t page : pages) {
        TZORPage* p = pm->GetPage(0, page, kAnyPageType, true);
        std::memcpy(p->PageData(), "new", 3);
        p->SetIsDirty(true);
        pm->PutPage(p);
      }
      std::vector<int64_t> written;  // page places, in order
      int tries = 0;
      int64_t refused_place = -1;
      pm->DatabaseFile().SetIoObserver([&](char op, int64_t offset, int64_t count) {
        if (op != 'w' || count != 4096) return;
        const bool refuse = refused_place < 0 ? static_cast<int>(written.size()) + 1 == c.refused_at
                            : c.refusal == kPlace ? offset == refused_place
                            : c.refusal == kEverything || tries < 2;  // the write and the file layer's retry
        if (refuse) {
          if (refused_place < 0) refused_place = offset;
          ++tries;
          throw zet::OsError("write", path_, ENOSPC);
        }
        written.push_back(offset);
      });
      EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), c.code);
      // The data page comes after the others.
      if (c.code == 0) {
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[2], pm->GetPageOffset(pages[0]));
      }
      pm->DatabaseFile().SetIoObserver(nullptr);
      pm->CancelChanges(0);
      if (damage) {
        TZORPage* p = pm->GetPage(0, pages[1], kAnyPageType, true);
        p->SetIsDirty(true);
        pm->PutPage(p);
        EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), err::kDiskPageManagerCommitRefusedNeedsRepair.Code);
        pm->CancelChanges(0);
      }
    }
    bool repair = false;
    auto pm = Open("", &repair);
    EXPECT_EQ(repair, damage);
    EXPECT_EQ(Read(*pm, pages[0], 3), c.code == 0 ? "new" : "old");
    if (!damage) {
      for (int32_t page : pages) EXPECT_EQ(Read(*pm, page, 3), c.code == 0 ? "new" : "old");
    }
    // An undone commit gives each page its own old bytes back, every one
    // of them (the old bytes are read in page order, the pages written in
    // another).
    if (c.code != 0 && !damage) {
      const std::string file = zettest::ReadFile(path_);
      for (const int64_t at : places)
        EXPECT_EQ(file.substr(size_t(at), 4096), committed.substr(size_t(at), 4096)) << "page at " << at;
    }
  }
}

TEST_F(DiskPageManagerTest, AllocationAndReleaseOfPages) {
  auto pm = Create();
  auto* fsm = pm->FreeSpaceManager();
  EXPECT_EQ(CodeOf([&] { fsm->CheckPageNoForSystemPages(1); }), 30434);
  std::vector<int32_t> pages;
  while (pm->DBHeader().TotalPageCount < 30) pages.push_back(fsm->GetPage(-1));
  EXPECT_EQ(pages.front(), 2);
  EXPECT_EQ(pages.back(), 22);
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 30);
  EXPECT_EQ(CodeOf([&] { fsm->FreePage(40); }), 30430);
  for (int32_t p = 10; p <= 21; ++p) fsm->FreePage(p);
  EXPECT_EQ(CodeOf([&] { fsm->FreePage(15); }), 30427);
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 30);
  // Freeing the highest page leaves 20 free pages at the end: 16 are cut.
  fsm->FreePage(22);
  EXPECT_EQ(pm->DBHeader().LastUsedPageNo, 9);
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 14);
  EXPECT_EQ(pm->DatabaseFile().GetSize(), 380 + 14 * 4096);
  // A freed page is handed out again before the file grows.
  fsm->FreePage(5);
  EXPECT_EQ(fsm->GetPage(-1), 5);
}

// A map bit cleared for a page that holds data (damage, or a lost write of
// the map) must not hand the page out: the allocation fails with 42703 and
// the page keeps its data. Pages the maps call free and whose header says
// so (never written, or stamped by their release) are handed out as ever.
TEST_F(DiskPageManagerTest, APageTheMapCallsFreeButThatHoldsDataIsNotHandedOut) {
  int32_t live = -1, released = -1;
  {
    auto pm = Create();
    std::vector<int32_t> pages;
    for (int i = 0; i < 8; ++i) pages.push_back(AddCommitted(*pm, ptTableRecord, "page" + std::to_string(i)));
    live = pages[3];
    // A released page is stamped and found free again.
    released = pages[1];
    pm->RemovePage(0, released);
    pm->ApplyChanges(0);
  }
  // The PFS map of the first group is page 0; clear the live page's bit.
  const int64_t bit_byte = 380 + kDiskPageHeaderSize + live / 8;
  std::string file = zettest::ReadFile(path_);
  file[static_cast<size_t>(bit_byte)] = static_cast<char>(file[static_cast<size_t>(bit_byte)] & ~(1 << (live % 8)));
  zettest::WriteFile(path_, file);

  auto pm = Open();
  std::set<int32_t> handed_out;
  int32_t code = 0;
  for (int i = 0; i < 20 && code == 0; ++i) {
    code = CodeOf([&] {
      TZORPage* p = pm->AddPage(0, ptTableRecord);
      handed_out.insert(p->PageNo());
      pm->PutPage(p);
    });
  }
  EXPECT_EQ(code, err::kFreeSpaceFreePageInUse.Code);
  EXPECT_EQ(handed_out, std::set<int32_t>{released});
  pm->CancelChanges(0);
  EXPECT_EQ(Read(*pm, live, 5), "page3");
}

TEST_F(DiskPageManagerTest, TheFileSizeFollowsThePageCount) {
  {
    auto pm = Create();
    AddCommitted(*pm, ptFileSystemDirectory, "x");
  }
  // Bytes past the last page (a crash between growing the file and saving
  // the header leaves them) do not shift the next extension.
  zettest::WriteFile(path_, zettest::ReadFile(path_) + std::string(1000, 'j'));
  auto pm = Open();
  for (int i = 0; i < 4; ++i) AddCommitted(*pm, ptTableRecord, "r");
  EXPECT_EQ(pm->DBHeader().TotalPageCount, 14);
  EXPECT_EQ(pm->DatabaseFile().GetSize(), 380 + 14 * 4096);
}

TEST_F(DiskPageManagerTest, MultiUserCachesRevalidatePagesByTheirState) {
  {
    auto pm = Create();
    AddCommitted(*pm, ptFileSystemDirectory, "first");
  }
  auto a = Open("", nullptr, nullptr, true);
  auto b = Open("", nullptr, nullptr, true);
  ASSERT_TRUE(a->MultiUser());
  EXPECT_EQ(Read(*a, 2, 5), "first");
  TZORPage* p = b->GetPage(0, 2, ptFileSystemDirectory, true);
  std::memcpy(p->PageData(), "later", 5);
  p->SetIsDirty(true);
  b->PutPage(p);
  b->ApplyChanges(0);
  EXPECT_EQ(Read(*a, 2, 5), "later");
  // Both see each other's header lock.
  ASSERT_TRUE(a->LockDBHeader());
  EXPECT_FALSE(b->LockDBHeader());
  EXPECT_TRUE(a->LockDBHeader());  // nested within one manager
  EXPECT_TRUE(a->UnlockDBHeader());
  EXPECT_FALSE(b->LockDBHeader());
  EXPECT_TRUE(a->UnlockDBHeader());
  EXPECT_TRUE(b->LockDBHeader());
  EXPECT_TRUE(b->UnlockDBHeader());
}

// Reads the maps straight from the file and compares them with the model.
void CheckMaps(TZORDiskPageManager& pm, const std::set<int32_t>& used, const std::string& path) {
  const auto& g = pm.FreeSpaceManager()->Geometry();
  const int32_t total = pm.DBHeader().TotalPageCount;
  const int32_t page_size = pm.PageSize();
  const std::string file = zettest::ReadFile(path);
  ASSERT_EQ(static_cast<int64_t>(file.size()), 380 + int64_t{total} * page_size);
  auto data = [&](int32_t page) { return reinterpret_cast<const uint8_t*>(file.data()) + 380 + int64_t{page} * page_size + 40; };
  auto bit = [&](int32_t p) { return (data(g.PFSPageFor(p))[g.PFSByte(p)] >> g.PFSBit(p)) & 1; };
  int32_t last_used = -1;
  for (int32_t p = 0; p < total; ++p) {
    const bool system = g.IsSystemPage(p);
    ASSERT_EQ(bit(p) == 1, system || used.count(p) == 1) << "page " << p;
    if (!system && used.count(p)) last_used = p;
  }
  EXPECT_EQ(pm.DBHeader().LastUsedPageNo, last_used);
  ASSERT_TRUE(total == 0 || !g.IsSystemPage(total - 1) || last_used == -1);
  const int32_t e = g.PageCountInExtent();
  for (int32_t x = 0; (x + 1) * e <= total; ++x) {
    bool full = true;
    for (int32_t p = x * e; p < (x + 1) * e; ++p) full = full && bit(p);
    const int32_t state = (data(g.EAMPageFor(x * e))[g.EAMByte(x)] >> g.EAMShift(x)) & 3;
    ASSERT_EQ(state == 3, full) << "extent " << x;
  }
}

TEST_F(DiskPageManagerTest, RandomAllocationAgainstAModel) {
  // Small pages so the run crosses many PFS and EAM groups: PFS span 64,
  // EAM span 96 (EAM pages at 1, 96, 193, 288 ...).
  auto pm = Create(48, 3);
  auto* fsm = pm->FreeSpaceManager();
  std::set<int32_t> used;
  std::mt19937 rng(5);
  for (int step = 0; step < 1500; ++step) {
    const bool allocate = used.empty() || rng() % 100 < (step < 900 ? 65 : 35);
    if (allocate) {
      const int32_t p = fsm->GetPage(-1);
      ASSERT_FALSE(fsm->IsSystemPage(p)) << p;
      ASSERT_TRUE(used.insert(p).second) << p;
    } else {
      auto it = used.begin();
      std::advance(it, rng() % used.size());
      fsm->FreePage(*it);
      used.erase(it);
    }
    if (step % 25 == 0) {
      CheckMaps(*pm, used, path_);
      if (HasFatalFailure()) return;
    }
  }
  // Cut the file back between a PFS page (64) and the EAM page above it
  // (96), then grow it over that EAM page again: the cut must have cleared
  // the EAM page's bit in the PFS map that stayed.
  auto missing_below_71 = [&] {
    int n = 0;
    for (int32_t p = 0; p <= 70; ++p) n += !fsm->IsSystemPage(p) && !used.count(p);
    return n;
  };
  for (int i = 0; i < 2000 && missing_below_71() > 0; ++i) ASSERT_TRUE(used.insert(fsm->GetPage(-1)).second);
  while (!used.empty() && *used.rbegin() > 70) {
    fsm->FreePage(*used.rbegin());
    used.erase(std::prev(used.end()));
  }
  ASSERT_LT(pm->DBHeader().TotalPageCount, 96);
  ASSERT_GT(pm->DBHeader().TotalPageCount, 64);
  while (pm->DBHeader().TotalPageCount < 120) ASSERT_TRUE(used.insert(fsm->GetPage(-1)).second);
  CheckMaps(*pm, used, path_);
  while (!used.empty()) {
    fsm->FreePage(*used.begin());
    used.erase(used.begin());
  }
  CheckMaps(*pm, used, path_);
}

// A write of a new group's map page that fails (a disk error, not a full
// disk: the extension's space is had by then) fails that allocation only.
// The header must not count pages whose maps were never written, or every
// later search would meet a page that is no map and fail with it; the file
// as it stands and reopened goes on allocating, its maps matching the pages
// in use.
TEST_F(DiskPageManagerTest, AFailedWriteOfANewGroupsMapFailsOnlyItsAllocation) {
  // PFS span 64, EAM span 96: the first new PFS map is page 64, the first
  // new EAM map page 96.
  for (const int32_t map_page : {64, 96}) {
    SCOPED_TRACE("map page " + std::to_string(map_page));
    std::set<int32_t> used;
    int32_t total_before = -1;
    {
      auto pm = Create(48, 3);
      auto* fsm = pm->FreeSpaceManager();
      const int64_t map_offset = 380 + int64_t{map_page} * 48;
      // The page's writes fail until the allocation has failed (a write is
      // tried again once after reopening the file).
      bool failing = true;
      pm->DatabaseFile().SetIoObserver([&](char op, int64_t offset, int64_t) {
        if (op == 'w' && offset == map_offset && failing) throw zet::OsError("write", path_, EIO);
      });
      int32_t code = 0;
      while (code == 0) {
        total_before = pm->DBHeader().TotalPageCount;
        code = CodeOf([&] { ASSERT_TRUE(used.insert(fsm->GetPage(-1)).second); });
        ASSERT_LT(pm->DBHeader().TotalPageCount, 200);
      }
      failing = false;
      EXPECT_EQ(code, err::kDiskPageManagerWritePage.Code);
      EXPECT_EQ(pm->DBHeader().TotalPageCount, total_before);
      EXPECT_LT(total_before, map_page + 1);
      while (pm->DBHeader().TotalPageCount < 130) ASSERT_TRUE(used.insert(fsm->GetPage(-1)).second);
      CheckMaps(*pm, used, path_);
      if (HasFatalFailure()) return;
    }
    auto pm = Open();
    while (pm->DBHeader().TotalPageCount < 200) ASSERT_TRUE(used.insert(pm->FreeSpaceManager()->GetPage(-1)).second);
    CheckMaps(*pm, used, path_);
    if (HasFatalFailure()) return;
  }
}

TEST_F(DiskPageManagerTest, ReadOnlyFilesAndObjectIds) {
  {
    auto pm = Create();
    EXPECT_EQ(pm->GetNextObjectID(0, 0), 1);
    EXPECT_EQ(pm->GetNextObjectID(0, 0), 2);
  }
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  const std::string before = zettest::ReadFile(path_);
  auto pm = std::make_unique<TZORDiskPageManager>(time_);
  bool ro = false, repair = false, multi = true;
  pm->OpenDatabase(path_, TZORPassword{}, ro, repair, false, multi);
  EXPECT_TRUE(ro);
  EXPECT_FALSE(multi);
  EXPECT_FALSE(pm->MultiUser());
  // Handing out an id that cannot be stored would give two objects one id.
  EXPECT_EQ(CodeOf([&] { pm->GetNextObjectID(0, 0); }), zor::err::kDiskPageManagerNextObjectIDReadOnly.Code);
  pm->CloseDatabase();
  EXPECT_EQ(zettest::ReadFile(path_), before);
  chmod(path_.c_str(), 0644);
}

TEST_F(DiskPageManagerTest, ASecondExclusiveOpenFails) {
  Create();  // closed again at once
  auto first = std::make_unique<TZORDiskPageManager>(time_);
  bool ro = false, repair = false, multi = false;
  first->OpenDatabase(path_, TZORPassword{}, ro, repair, true, multi);
  auto second = std::make_unique<TZORDiskPageManager>(time_);
  EXPECT_EQ(CodeOf([&] { second->OpenDatabase(path_, TZORPassword{}, ro, repair, true, multi); }), 30364);
  EXPECT_EQ(CodeOf([&] { Create(); }), 30361);
  // The header lock is held elsewhere: the open waits all its tries, then fails.
  first.reset();
  auto holder = Open();
  ASSERT_TRUE(holder->LockDBHeader());
  const size_t sleeps = time_.sleep_count();
  EXPECT_EQ(CodeOf([&] { Open(); }), 20230);
  EXPECT_EQ(time_.sleep_count() - sleeps, static_cast<size_t>(zor::retry::kFileAreaLock.TryCount));
  // Every user of the header lock gives up with its own code.
  ASSERT_TRUE(holder->UnlockDBHeader());
  auto other = Open();
  ASSERT_TRUE(holder->LockDBHeader());
  EXPECT_EQ(CodeOf([&] { other->GetPageCount(); }), 20236);
  EXPECT_EQ(CodeOf([&] { other->AddPage(0, ptTableRecord); }), 20231);
  EXPECT_EQ(CodeOf([&] { other->FreeSpaceManager()->FreePage(2); }), 20232);
  ASSERT_TRUE(holder->UnlockDBHeader());
  TZORPage* p = other->AddPage(0, ptTableRecord);
  other->PutPage(p);
  ASSERT_TRUE(holder->LockDBHeader());
  EXPECT_EQ(CodeOf([&] { other->ApplyChanges(0); }), 20213);
  ASSERT_TRUE(holder->UnlockDBHeader());
  other->ApplyChanges(0);
  EXPECT_EQ(other->GetPageCount(), 6);
}

// Cipher services that can be told to fail, over the real ones.
class FailingCrypto final : public TZORCryptoServices {
 public:
  explicit FailingCrypto(TZORCryptoServices& real) : real_(real) {}
  bool EncryptBuffer(TZORCryptoAlgorithm a, void* b, int32_t s, std::string_view p) override {
    return !fail && real_.EncryptBuffer(a, b, s, p);
  }
  bool DecryptBuffer(TZORCryptoAlgorithm a, void* b, int32_t s, std::string_view p) override {
    return real_.DecryptBuffer(a, b, s, p);
  }
  std::string MimeEncode(std::string_view b) override { return real_.MimeEncode(b); }
  std::string MimeDecode(std::string_view t) override { return real_.MimeDecode(t); }
  bool fail = false;

 private:
  TZORCryptoServices& real_;
};

TEST_F(DiskPageManagerTest, EncryptedFiles) {
  EngineInit();
  {
    auto pm = Create(4096, 8, "s3cret", craBlowfish);
    AddCommitted(*pm, ptFileSystemDirectory, "PLAINTEXT-PATTERN");
  }
  EXPECT_EQ(CodeOf([&] { Open("wrong"); }), 30445);
  EXPECT_EQ(CodeOf([&] { Open(""); }), 30445);
  {
    auto pm = Open("s3cret");
    EXPECT_EQ(pm->Password().CryptoAlgorithm, craBlowfish);
    EXPECT_EQ(Read(*pm, 2, 17), "PLAINTEXT-PATTERN");
  }
  const std::string file = zettest::ReadFile(path_);
  EXPECT_EQ(file.find("PLAINTEXT-PATTERN"), std::string::npos);
  EXPECT_EQ(Decode("assert d['encrypted'] == 255 and d['algorithm'] == 4 and not d['control_block_zero']\n"
                   "assert p[0]['type'] == 3 and p[0]['used'] == [0, 1, 2] and p[0]['cipher'] == 0\n"
                   "assert p[1]['type'] == 2 and p[1]['extents'] == {'0': 1}\n"
                   "assert p[2]['signature'] == 'ZORP' and p[2]['type'] == 4 and p[2]['cipher'] == 4\n"
                   "assert p[2]['crc'] != 0 and p[2]['next'] == -1\n"),
            "ok");

  // A page whose encipherment fails is not written: the commit raises, the
  // file keeps the old page and its flag is put back.
  FailingCrypto failing(*InstalledCryptoServices());
  InstallCryptoServices(&failing);
  {
    auto pm = Open("s3cret");
    TZORPage* p = pm->GetPage(0, 2, ptFileSystemDirectory, true);
    std::memcpy(p->PageData(), "CHANGED", 7);
    p->SetIsDirty(true);
    pm->PutPage(p);
    failing.fail = true;
    EXPECT_EQ(CodeOf([&] { pm->ApplyChanges(0); }), zor::err::kDiskPageManagerEncryptPageFailed.Code);
    failing.fail = false;
    pm->CancelChanges(0);
  }
  // Without the cipher library the open says so, not "wrong password".
  InstallCryptoServices(nullptr);
  EXPECT_EQ(CodeOf([&] { Open("s3cret"); }), zor::err::kCryptoServicesNotInstalled.Code);
  EngineInit();
  bool repair = false;
  auto pm = Open("s3cret", &repair);
  EXPECT_FALSE(repair);  // the commit was undone, its flag too
  EXPECT_EQ(Read(*pm, 2, 17), "PLAINTEXT-PATTERN");
}

}  // namespace
