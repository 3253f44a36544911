// A record write that fails half-way leaves nothing behind.
//
// The file stops growing (every size change fails, as on a full disk) at
// some point of a run of inserts or updates into a table with two indexes
// and a BLOB column; the post that meets it reports the failure (the file
// error passes through, or -1 / -2 is left). Then: the next writes must not
// commit the failed write's pages, the record buffer must still hold its
// values (its BLOB included) so that posting it again works, and the file
// reopened must hold exactly the records posted, each index in its order,
// and use exactly the pages of a run in which nothing failed (no orphan
// BLOB or index pages). Inside a transaction the failure rolls the whole
// transaction back and says so.
//
// The disk as it really fills (FullDisk below): the size grows for free, a
// write or reservation that needs new blocks fails with ENOSPC. Filled at
// each operation of one save in turn, the save either succeeds or leaves
// the file as it was (commit flag "done", every record readable at once),
// and the same record buffer posts once space returns.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "platform/os/os_error.h"
#include "platform/text/collation.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/platform/os/child_process.h"
#include "tests/support/test_util.h"

namespace comptest {
namespace {

struct Record {
  int32_t nr = 0;
  std::string name;
  std::string memo;  // the BLOB's stored bytes
};

// Nr integer (primary key), Name string 30 (indexed), Memo BLOB.
void CreateMemoTable(TZORLocalSession& session) {
  zor::TZORAdvFieldDefs adv;
  adv.Add("Nr", zor::aftInteger, 0, true);
  adv.Add("Name", zor::aftString, 30, false);
  adv.Add("Memo", zor::aftBlob, 0, false);
  zetdb::TFieldDefs framework(nullptr);
  zor::AdvFieldDefsToFieldDefs(adv, framework);
  zor::TZORAdvIndexDefs adv_indexes;
  adv_indexes.Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
  adv_indexes.Add("ByName", "Name", 0, false, "", "", "30");
  zor::TZORIndexDefs indexes;
  zor::AdvIndexDefsToEngineIndexDefs(adv_indexes, framework, indexes);
  zor::TZORFieldDefs fields;
  zor::TZORConstraintDefs constraints;
  zor::AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  TZORLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = "Memos";
  cursor.CreateTable(fields, indexes, constraints);
}

std::vector<Record> MakeRecords(uint32_t seed, int32_t count) {
  std::mt19937 random(seed);
  std::vector<Record> records;
  for (int32_t nr = 1; nr <= count; ++nr) {
    Record r;
    r.nr = nr;
    for (int i = 0; i < 25; ++i) r.name += static_cast<char>('a' + random() % 26);
    // Mostly values that share BLOB pages, now and then one of pages of its own.
    const size_t size = random() % 10 == 0 ? 5000 + random() % 3000 : 20 + random() % 300;
    for (size_t i = 0; i < size; ++i) r.memo += static_cast<char>(random());
    records.push_back(r);
  }
  return records;
}

class MemoTable {
 public:
  explicit MemoTable(TZORLocalSession& session) : table_(session, "Memos") {}

  TableDriver& driver() { return table_; }
  zor::TZORDiskTableData& disk() { return *table_.cursor().DiskTableData(); }

  // Fills the record buffer as a data set would for an insert or an edit.
  void Fill(const Record& r) {
    zor::TZORVariant nr, name;
    nr.SetAsInteger(r.nr);
    name.SetAsAnsiString(r.name);
    table_.Set(0, nr);
    table_.Set(1, name);
    zor::TZORPartialTemporaryBLOBDescriptor descriptor;
    descriptor.NumBlocks = 1;
    descriptor.UncompressedSize = static_cast<int64_t>(r.memo.size());
    descriptor.CompressedSize = static_cast<int64_t>(r.memo.size());
    void* data = const_cast<char*>(r.memo.data());
    disk().SetDirectBlobData(table_.cursor(), 2, table_.buffer(), descriptor, data);
  }
  void StartInsert() {
    TZORLocalCursor& cursor = table_.cursor();
    cursor.InternalInitRecord(cursor.CurrentRecordBuffer, true);
    zor::StorePageItemID(cursor.CurrentRecordBuffer + cursor.BookmarkOffset(), {-1, 0xFFFF});
  }
  // Posts the buffer as it stands: 0, the cursor's code, or 1 when the
  // post raised.
  int32_t Post(bool insert) {
    try {
      table_.cursor().InternalPost(insert);
    } catch (const zor::EZORException& e) {
      last_failure_ = e.Message();
      last_failure_code_ = e.NativeError();
      return 1;
    }
    return zor::NativeCode(table_.cursor().ErrorCode);
  }

  // The BLOB column's stored id, and whether it holds a value not stored yet.
  zor::TZORPageItemID BlobID() { return disk().BlobManager()->GetBlobID(table_.buffer(), 2); }
  bool BlobPending() {
    const zor::TZORDiskBLOBCache* cache = disk().BlobManager()->FindCache(table_.buffer(), 2);
    return cache != nullptr && cache->Modified;
  }

  Record Current() {
    Record r;
    r.nr = table_.GetInt(0);
    zor::TZORVariant name;
    table_.cursor().GetFieldValue(name, 1, true);
    r.name = name.IsNull() ? "" : name.AsAnsiString();
    zor::TZORPartialTemporaryBLOBDescriptor descriptor;
    void* data = nullptr;
    disk().GetDirectBlobData(table_.cursor(), 2, table_.buffer(), descriptor, data);
    if (data != nullptr) r.memo.assign(static_cast<const char*>(data), static_cast<size_t>(descriptor.CompressedSize));
    disk().FreeDirectBlobData(table_.cursor(), 2, table_.buffer(), descriptor, data);
    return r;
  }
  // The records in the order of an index ("" for physical order).
  std::vector<Record> ReadAll(std::string_view index) {
    table_.UseIndex(index);
    std::vector<Record> rows;
    for (bool ok = table_.First(); ok; ok = table_.Next()) rows.push_back(Current());
    return rows;
  }

  std::string last_failure_;
  int32_t last_failure_code_ = 0;

 private:
  TableDriver table_;
};

bool operator==(const Record& a, const Record& b) { return a.nr == b.nr && a.name == b.name && a.memo == b.memo; }

// Pages the free-space maps count as used.
int32_t UsedPages(TZORLocalSession& session) {
  auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData());
  zor::TZORDatabaseFreeSpaceManager* space = disk->DiskPageManager()->FreeSpaceManager();
  int32_t used = 0;
  for (int32_t page = 0; page < space->TotalPageCount(); ++page) used += space->GetPageUsageFromPFS(page) ? 1 : 0;
  return used;
}

class FailedWriteTest : public ComponentsTest {
 protected:
  std::unique_ptr<TZORLocalSession> NewDatabase(const std::string& name) {
    const std::string path = PathOf(name);
    // Small pages and extents make the file grow often, and so fail often.
    CreateDatabaseFile(path, {.page_size = 1024, .page_count_in_extent = 2});
    auto session = Connect(path);
    CreateMemoTable(*session);
    return session;
  }
  // While armed, every change of the file's size fails as on a full disk.
  void ArmFullDisk(TZORLocalSession& session, bool armed) {
    auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData());
    zor::TZORDatabaseFile::IoObserver observer;
    if (armed) {
      observer = [](char operation, int64_t, int64_t) {
        if (operation == 's')
          throw zor::EZORException(zor::err::kDatabaseFileCannotTruncate,
                                   {std::string("receipts"), int64_t{0}, 28, std::string("No space left on device")});
      };
    }
    disk->DiskPageManager()->DatabaseFile().SetIoObserver(observer);
  }
  // The file read back through a new connection: the records in physical
  // order sorted by Nr, and each index's order checked against a sort.
  void CheckFile(const std::string& name, std::vector<Record> expected, int32_t used_pages) {
    auto session = Connect(PathOf(name));
    MemoTable table(*session);
    std::vector<Record> rows = table.ReadAll("");
    EXPECT_EQ(table.driver().cursor().GetRecordCount(), static_cast<int64_t>(expected.size()));
    std::sort(rows.begin(), rows.end(), [](const Record& a, const Record& b) { return a.nr < b.nr; });
    std::sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.nr < b.nr; });
    EXPECT_TRUE(rows == expected);
    EXPECT_TRUE(table.ReadAll("PK") == expected);
    std::sort(expected.begin(), expected.end(),
              [](const Record& a, const Record& b) { return zet::CompareAnsi(a.name, b.name) < 0; });
    EXPECT_TRUE(table.ReadAll("ByName") == expected);
    if (used_pages >= 0) {
      EXPECT_EQ(UsedPages(*session), used_pages);
    }
  }
};

// A disk that fills as a real one does: growing the file's size costs
// nothing (the new tail is sparse), but a write or a reservation that needs
// blocks the file does not hold yet fails with ENOSPC while the disk is
// full. It follows which bytes hold blocks from the moment it is installed
// on a connection (the bytes the file has then hold theirs).
class FullDisk {
 public:
  explicit FullDisk(TZORLocalSession& session)
      : file_(dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData())->DiskPageManager()->DatabaseFile()) {
    backed_.assign(static_cast<size_t>(file_.GetSize()), true);
    file_.SetIoObserver([this](char operation, int64_t offset, int64_t count) { Observe(operation, offset, count); });
  }
  ~FullDisk() { file_.SetIoObserver(nullptr); }

  // The disk is full from the `at`th operation from now on (1: the next).
  void FillAt(int64_t at) {
    operations_ = 0;
    fill_at_ = at;
  }
  void Free() {
    full_ = false;
    fill_at_ = 0;
  }
  bool Full() const { return full_; }
  // The bytes [from, to) have no blocks (a file grown by a writer that only
  // set its size: a sparse tail).
  void Punch(int64_t from, int64_t to) {
    if (backed_.size() < static_cast<size_t>(to)) backed_.resize(static_cast<size_t>(to), false);
    std::fill(backed_.begin() + from, backed_.begin() + to, false);
  }
  int64_t Operations() const { return operations_; }

 private:
  void Observe(char operation, int64_t offset, int64_t count) {
    ++operations_;
    if (fill_at_ > 0 && operations_ >= fill_at_) full_ = true;
    if (operation == 's') {
      if (offset < static_cast<int64_t>(backed_.size())) backed_.resize(static_cast<size_t>(offset));
      return;
    }
    if (operation != 'w' && operation != 'a') return;
    const size_t end = static_cast<size_t>(offset + count);
    bool backed = end <= backed_.size();
    for (size_t at = static_cast<size_t>(offset); backed && at < end; ++at) backed = backed_[at];
    if (backed) return;
    if (full_) throw zet::OsError(operation == 'w' ? "write" : "allocate", file_.FileName(), ENOSPC);
    if (backed_.size() < end) backed_.resize(end, false);
    std::fill(backed_.begin() + offset, backed_.begin() + static_cast<int64_t>(end), true);
  }

  zor::TZORDatabaseFile& file_;
  std::vector<bool> backed_;  // per byte of the file
  int64_t operations_ = 0;
  int64_t fill_at_ = 0;
  bool full_ = false;
};

uint8_t CommitFlagOf(const std::string& path) {
  const std::string bytes = zettest::ReadFile(path);
  zor::TZORDBHeader header;
  header.Decode(reinterpret_cast<const uint8_t*>(bytes.data()));
  return header.WriteChangesState;
}

TEST_F(FailedWriteTest, AFullDiskAtAnyWriteOfASaveLeavesNoTraceAndSavingResumes) {
  const std::vector<Record> records = MakeRecords(11, 12);
  const std::string base = PathOf("base.vt2");
  CreateDatabaseFile(base, {.page_size = 1024, .page_count_in_extent = 2});
  {
    auto session = Connect(base);
    CreateMemoTable(*session);
    MemoTable table(*session);
    for (const Record& r : records) {
      table.StartInsert();
      table.Fill(r);
      ASSERT_EQ(table.Post(true), 0) << table.last_failure_;
    }
  }
  const std::string base_bytes = zettest::ReadFile(base);
  // The save: a record whose BLOB takes pages of its own, more than the
  // file has free, so that the file grows during the save.
  Record saved = MakeRecords(12, 1).front();
  saved.memo.assign(6000, 'z');
  const struct {
    const char* what;
    bool insert;
  } cases[] = {{"insert", true}, {"update", false}};
  for (const auto& c : cases) {
    const int32_t nr = c.insert ? 100 : records[3].nr;
    saved.nr = nr;
    std::vector<Record> after = records;
    if (c.insert) {
      after.push_back(saved);
    } else {
      after[3] = saved;
    }
    int32_t reference_pages = -1;
    int failed = 0;
    bool done = false;
    for (int64_t fill_at = 0; !done; ++fill_at) {
      SCOPED_TRACE(std::string(c.what) + ", disk full at operation " + std::to_string(fill_at));
      const std::string path = PathOf(std::string(c.what) + std::to_string(fill_at) + ".vt2");
      zettest::WriteFile(path, base_bytes);
      {
        auto session = Connect(path);
        FullDisk disk(*session);
        MemoTable table(*session);
        if (c.insert) {
          table.StartInsert();
        } else {
          ASSERT_TRUE(table.driver().FindNr(nr));
          ASSERT_EQ(table.driver().Edit(), 0);
        }
        table.Fill(saved);
        // Run 0 fills nothing: it gives the pages of a save that meets no
        // full disk.
        disk.FillAt(fill_at);
        const int32_t code = table.Post(c.insert);
        // The last run is the first whose save ended before the disk filled.
        done = fill_at > 0 && !disk.Full();
        if (code != 0) {
          ++failed;
          ASSERT_TRUE(disk.Full()) << table.last_failure_;
          // Nothing of the failed save: the file needs no repair, and the
          // document reads as before while the disk is still full.
          EXPECT_EQ(CommitFlagOf(path), zor::kWriteChangesDone);
          {
            MemoTable reader(*session);
            EXPECT_TRUE(reader.ReadAll("PK") == records);
          }
          disk.Free();
          ASSERT_EQ(table.Post(c.insert), 0) << table.last_failure_;
        }
        disk.Free();
        if (fill_at == 0) reference_pages = UsedPages(*session);
      }
      EXPECT_EQ(CommitFlagOf(path), zor::kWriteChangesDone);
      CheckFile(path.substr(path.rfind('/') + 1), after, reference_pages);
      if (HasFailure()) return;
    }
    EXPECT_GT(failed, 5);
  }
}

// A file grown by older writers, which only set its size: its free pages
// hold no disk blocks. A save that takes them while the disk is full fails
// before its commit flag is set (the commit reserves its pages first), not
// half-way through its pages.
TEST_F(FailedWriteTest, ASaveIntoFreePagesWithoutBlocksFailsBeforeItsCommitFlag) {
  const std::vector<Record> records = MakeRecords(41, 40);
  auto session = NewDatabase("holes.vt2");
  const std::string path = PathOf("holes.vt2");
  MemoTable table(*session);
  FullDisk disk(*session);
  int failures = 0;
  std::vector<Record> saved;
  for (const Record& r : records) {
    SCOPED_TRACE("Nr " + std::to_string(r.nr));
    zor::TZORDBHeader header;
    header.Decode(reinterpret_cast<const uint8_t*>(zettest::ReadFile(path).data()));
    disk.Punch(380 + int64_t{header.LastUsedPageNo + 1} * 1024, 380 + int64_t{header.TotalPageCount} * 1024);
    table.StartInsert();
    table.Fill(r);
    disk.FillAt(1);
    if (table.Post(true) != 0) {
      ++failures;
      EXPECT_EQ(CommitFlagOf(path), zor::kWriteChangesDone) << table.last_failure_;
      MemoTable reader(*session);
      EXPECT_TRUE(reader.ReadAll("PK") == saved);
      disk.Free();
      ASSERT_EQ(table.Post(true), 0) << table.last_failure_;
    }
    disk.Free();
    saved.push_back(r);
  }
  EXPECT_GT(failures, 5);
}

// Whatever page a save needs first on a full disk (a data page, an index
// page, a BLOB page), the failure names the full disk in the system's
// words, not as a bare refusal ("Error adding record"); the record then
// saves once there is room.
TEST_F(FailedWriteTest, ASaveThatFindsTheDiskFullSaysSo) {
  std::vector<Record> records = MakeRecords(31, 150);
  int failures = 0;
  {
    auto session = NewDatabase("says.vt2");
    FullDisk disk(*session);
    MemoTable table(*session);
    for (Record& r : records) {
      SCOPED_TRACE("Nr " + std::to_string(r.nr));
      // Most records have no BLOB value: their first new page is a data or
      // an index page.
      if (r.nr % 4 != 0) r.memo.clear();
      table.StartInsert();
      table.Fill(r);
      disk.FillAt(1);
      if (const int32_t code = table.Post(true); code != 0) {
        ++failures;
        EXPECT_EQ(code, 1);
        EXPECT_NE(table.last_failure_.find("No space left on device"), std::string::npos) << table.last_failure_;
        disk.Free();
        ASSERT_EQ(table.Post(true), 0) << table.last_failure_;
      }
      disk.Free();
    }
  }
  EXPECT_GT(failures, 5);
  CheckFile("says.vt2", records, -1);
}

// A private mount namespace with a file system of `type` (mount options
// `options`) at `folder`, for the calling process only (it ends with the
// process). False when the system does not allow one (neither as root nor
// in a user namespace).
bool MountPrivate(const std::string& folder, const char* type, const std::string& options) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto write = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(type, folder.c_str(), type, 0, options.c_str()) == 0;
}

// A file system that cannot reserve space (ramfs: no fallocate): the new
// pages of every extension get their blocks by zeros written over them, so
// no page of the file is a hole that a later commit would first have to
// find room for.
TEST_F(FailedWriteTest, WhereSpaceCannotBeReservedTheNewPagesAreWrittenWithZeros) {
  const std::string folder = PathOf("ramfs");
  std::filesystem::create_directory(folder);
  const std::vector<Record> records = MakeRecords(51, 150);
  const int code = zettest::RunInChild([&]() -> int {
    if (!MountPrivate(folder, "ramfs", "")) return 77;
    auto session = NewDatabase("ramfs/receipts.vt2");
    const std::string path = PathOf("ramfs/receipts.vt2");
    MemoTable table(*session);
    for (const Record& r : records) {
      table.StartInsert();
      table.Fill(r);
      if (table.Post(true) != 0) {
        std::fprintf(stderr, "a save failed: %s\n", table.last_failure_.c_str());
        return 1;
      }
      struct stat st {};
      if (stat(path.c_str(), &st) != 0 || st.st_blocks * 512 < st.st_size) {
        std::fprintf(stderr, "after Nr %d the file has holes: %lld bytes, %lld blocks\n", r.nr,
                     static_cast<long long>(st.st_size), static_cast<long long>(st.st_blocks));
        return 1;
      }
    }
    MemoTable reader(*session);
    return reader.ReadAll("PK") == records ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "no private ramfs can be mounted here";
  EXPECT_EQ(code, 0);
}

// On a real file system of 1 MiB: receipts are saved until the disk is
// full; every save that fails (tried again three times, as a user would)
// leaves nothing, the document stays readable and needs no repair; once a
// ballast file is deleted the same record saves, exactly once, and saving
// goes on. Runs in a child process with a mount namespace of its own;
// skipped where the system allows none.
TEST_F(FailedWriteTest, OnAFullFileSystemFailedSavesLeaveNoTraceAndSavingResumesWithSpace) {
  const std::string folder = PathOf("tmpfs");
  std::filesystem::create_directory(folder);
  const std::vector<Record> records = MakeRecords(21, 3000);
  const int code = zettest::RunInChild([&]() -> int {
    if (!MountPrivate(folder, "tmpfs", "size=1m")) return 77;
    const auto fail = [](const std::string& what) {
      std::fprintf(stderr, "%s\n", what.c_str());
      return 1;
    };
    const std::string path = folder + "/receipts.vt2";
    const std::string ballast = folder + "/ballast";
    zettest::WriteFile(ballast, std::string(192 * 1024, 'b'));
    CreateDatabaseFile(path, {.page_size = 1024, .page_count_in_extent = 2});
    std::vector<Record> saved;
    int full_disks = 0;
    {
      auto session = Connect(path);
      CreateMemoTable(*session);
      MemoTable table(*session);
      for (const Record& r : records) {
        table.StartInsert();
        table.Fill(r);
        int32_t result = table.Post(true);
        for (int again = 0; result != 0 && again < 3; ++again) {
          if (CommitFlagOf(path) != zor::kWriteChangesDone) return fail("a failed save left the commit flag set");
          MemoTable reader(*session);
          if (!(reader.ReadAll("PK") == saved)) return fail("a failed save left a trace: " + table.last_failure_);
          result = table.Post(true);
        }
        if (result != 0) {
          if (result != 1 || table.last_failure_.find("No space left on device") == std::string::npos) {
            return fail("unexpected failure: " + table.last_failure_);
          }
          if (++full_disks > 1) return fail("the disk was full again after space returned");
          std::filesystem::remove(ballast);
          if (table.Post(true) != 0) return fail("no save once space returned: " + table.last_failure_);
        }
        saved.push_back(r);
        if (full_disks == 1 && saved.size() % 20 == 0) break;  // saving went on after space returned
      }
      if (full_disks == 0) return fail("the disk never filled");
    }
    if (CommitFlagOf(path) != zor::kWriteChangesDone) return fail("the file needs repair");
    auto session = Connect(path);
    MemoTable table(*session);
    if (table.driver().cursor().GetRecordCount() != static_cast<int64_t>(saved.size()) ||
        !(table.ReadAll("PK") == saved)) {
      return fail("the saved records are not there exactly once");
    }
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(code, 0);
}

TEST_F(FailedWriteTest, AFailedInsertOrUpdateLeavesNoHalfWriteAndKeepsItsValues) {
  constexpr int32_t kRecords = 90;
  const struct {
    uint32_t seed;
    int32_t arm_at;  // the disk is full from this write on
  } cases[] = {{1, 0}, {2, 30}, {3, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", full disk after " + std::to_string(c.arm_at));
    const std::vector<Record> records = MakeRecords(c.seed, kRecords);
    std::vector<Record> changed = records;
    std::mt19937 random(c.seed + 100);
    for (Record& r : changed) {
      r.name = records[random() % records.size()].name.substr(0, 20) + std::to_string(r.nr);
      r.memo = records[random() % records.size()].memo;
    }
    const std::string tag = std::to_string(c.seed);

    // Inserts every record, then changes every one; a write that fails is
    // posted again from the same buffer once the disk has room.
    const auto run = [&](TZORLocalSession& session, bool fail, int& failures) {
      MemoTable table(session);
      std::map<int32_t, zor::TZORPageItemID> ids;
      for (size_t i = 0; i < records.size(); ++i) {
        if (fail && static_cast<int32_t>(i) == c.arm_at) ArmFullDisk(session, true);
        table.StartInsert();
        table.Fill(records[i]);
        const zor::TZORPageItemID blob_before = table.BlobID();
        if (int32_t code = table.Post(true); code != 0) {
          // The record still names what it named and holds its value.
          EXPECT_EQ(table.BlobID(), blob_before);
          EXPECT_TRUE(table.BlobPending());
          EXPECT_TRUE(code == 1 || code == zor::NativeCode(zor::TZORCursorError::InsertRefused)) << code;
          ++failures;
          ArmFullDisk(session, false);
          ASSERT_EQ(table.Post(true), 0) << table.last_failure_;
          ArmFullDisk(session, true);
        }
        ids[records[i].nr] = table.driver().CurrentId();
      }
      for (size_t i = 0; i < changed.size(); ++i) {
        ASSERT_TRUE(table.driver().GoTo(ids[changed[i].nr]));
        ASSERT_EQ(table.driver().Edit(), 0);
        table.Fill(changed[i]);
        const zor::TZORPageItemID blob_before = table.BlobID();
        if (int32_t code = table.Post(false); code != 0) {
          EXPECT_EQ(table.BlobID(), blob_before);
          EXPECT_TRUE(table.BlobPending());
          EXPECT_TRUE(code == 1 || code == zor::NativeCode(zor::TZORCursorError::UpdateRefused)) << code;
          ++failures;
          ArmFullDisk(session, false);
          ASSERT_EQ(table.Post(false), 0) << table.last_failure_;
          ArmFullDisk(session, true);
        }
      }
      ArmFullDisk(session, false);
    };

    int reference_failures = 0;
    auto reference = NewDatabase("ref" + tag + ".vt2");
    run(*reference, false, reference_failures);
    ASSERT_EQ(reference_failures, 0);
    const int32_t reference_pages = UsedPages(*reference);
    reference.reset();

    int failures = 0;
    auto session = NewDatabase("run" + tag + ".vt2");
    run(*session, true, failures);
    EXPECT_GT(failures, 0);
    session.reset();
    CheckFile("run" + tag + ".vt2", changed, reference_pages);
  }
}

TEST_F(FailedWriteTest, AFailureInsideATransactionRollsItBack) {
  const std::vector<Record> records = MakeRecords(7, 60);
  auto session = NewDatabase("tx.vt2");
  std::vector<Record> expected(records.begin(), records.begin() + 5);
  {
    MemoTable table(*session);
    for (const Record& r : expected) {
      table.StartInsert();
      table.Fill(r);
      ASSERT_EQ(table.Post(true), 0);
    }
    session->StartTransaction();
    ArmFullDisk(*session, true);
    int32_t code = 0;
    size_t i = 5;
    for (; i < records.size(); ++i) {
      table.StartInsert();
      table.Fill(records[i]);
      code = table.Post(true);
      if (code != 0) break;
    }
    ArmFullDisk(*session, false);
    // The failure says that it took the transaction with it.
    ASSERT_EQ(code, 1);
    EXPECT_EQ(table.last_failure_code_, 42601);
    EXPECT_NE(table.last_failure_.find("the transaction was rolled back"), std::string::npos)
        << table.last_failure_;
    EXPECT_FALSE(session->InTransaction);
    EXPECT_EQ(CodeOf([&] { session->Commit(true); }), 20229);
    // What the transaction wrote is gone; the failed record is still in the
    // buffer and posts outside the transaction.
    EXPECT_EQ(table.driver().cursor().GetRecordCount(), 5);
    ASSERT_EQ(table.Post(true), 0);
    expected.push_back(records[i]);
  }
  session.reset();
  CheckFile("tx.vt2", expected, -1);
}

}  // namespace
}  // namespace comptest
