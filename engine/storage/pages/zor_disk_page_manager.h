// TZORDiskPageManager: the page cache over a database file.
//
// It creates and opens database files, keeps in-memory copies of the file
// header, crypto header and locked-bytes area, maps page numbers to file
// offsets, reads and writes pages (data parts enciphered with their CRC in
// an encrypted file; map pages and page headers always plain), takes the
// byte-range locks that order allocation, catalog changes, object ids and
// commits between processes, hands out object ids, and brackets every
// commit with the header's commit flag (1 while writing, 2 when done).
//
// Durability and truth of the flag: a commit writes the flag 1 and flushes,
// writes its pages in place, flushes again and only then writes flag 2. A
// commit that finds the flag not at 2 (left by a writer that died, or by a
// commit that could not put it back) writes nothing and raises 45700: the
// file needs a repair first. Only the repair's own commits, in its work
// copy of such a file (SuppressDBHeaderErrors), go on and keep the flag.
//
// A commit is done or leaves no trace. It reads what the file holds where
// its pages go before it sets the flag (a page it allocated held nothing:
// undone, it is stamped freed again), and writes the tables' data pages
// after all others (a repair takes records from them alone, so a commit cut
// off earlier leaves no record behind). A page write the device refuses is
// tried a few times more (retry::kCommitWrite); a flush never is (after a
// failed flush the system may have marked pages clean that it could not
// write, so a second flush proves nothing). When a page write still fails,
// or the flush after the pages fails, the pages written so far get their
// old bytes back and the flag its old value, all under the header lock,
// and the commit raises that failure: the file is as before. When even
// that fails, the file is a mix only a repair sorts out: the commit raises
// 44903 (damage), and this connection refuses every later commit (45700).
// A commit is reported done only once its pages are flushed and the flag
// says "done": when that flag write still fails after its tries, the pages
// are in the file but the flag stays at "writing", so the commit is neither
// done nor undone and raises 44903 as well (the next opening offers the
// repair, which keeps every page). A commit never reports done while the
// file says it needs a repair.
//
// A full disk: pages overwrite their own places, so a commit needs no new
// space once its pages have disk blocks. An extension of the file takes the
// blocks of its new pages at once (fallocate, or zeros written where the
// file system cannot reserve), and a commit reserves the blocks of all its
// pages before it sets the flag (pages of files extended by older writers
// may be holes). Running out of space thus fails an allocation or a commit
// before any page is overwritten; a commit that fails before its first page
// write puts the flag back.
//
// Everything read from the file is checked before use: the areas are placed
// by their stored sizes, and a header whose sizes or counters are out of
// range (page size without room for a page header, extent size 0, negative
// counts, maps that cannot be addressed) is rejected with 20237 "Invalid
// database format" instead of being used. The file's size always follows the
// header's TotalPageCount: first page offset + TotalPageCount * PageSize.
//
// A page whose encipherment fails is never written; the write raises. A
// read-only file hands out no object ids (two objects could get one id).
//
// Not thread-safe: callers hold their database's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/services/zor_crypto_services.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_free_space_manager.h"
#include "engine/storage/pages/zor_page_manager.h"
#include "engine/storage/pages/zor_table_pages_cache_manager.h"
#include "platform/os/clock.h"

namespace zor {

class EZORException;

class TZORDiskPageManager : public TZORPageManager {
 public:
  explicit TZORDiskPageManager(zet::Sleeper& sleeper = zet::SystemSleeper());
  ~TZORDiskPageManager() override;

  void CreateAndOpenDatabase(const std::string& database_file_name, const TZORPassword& password,
                             uint16_t page_size, uint16_t extent_page_count);
  void OpenDatabase(const std::string& database_file_name, const TZORPassword& password, bool& read_only,
                    bool& repair_needed, bool exclusive, bool& multi_user);
  void CloseDatabase();
  void TruncateDatabase();
  void ExtendFile(int32_t page_count);
  void TruncateFile(int32_t page_count);

  void ReadDBHeader();
  void WriteDBHeader(bool check_external_change);
  void ReadCryptoHeader();
  void WriteCryptoHeader();
  void ReadLockedBytes();
  void WriteLockedBytes();

  int64_t GetPageOffset(int32_t page_no) const;
  int32_t GetPageCount() override;
  // The pages the file holds whole: its header's count, or fewer where the
  // file ends before the pages its header counts (damage). A walk over
  // every page of a damaged file goes no further.
  int32_t HeldPageCount();
  // How many of the pages its header counted the file lacked when it was
  // opened (its end before them). A commit grows the file before its
  // header counts the new pages and counts fewer before it shrinks it, so
  // a sound file lacks none.
  int32_t PagesLackingAtOpen() const { return pages_lacking_at_open_; }
  // Makes the header count only the pages the file holds whole. For a
  // repair's own copy of a damaged file only: what the pages past them
  // held is gone either way, and nothing walks them then.
  void CountOnlyHeldPages();
  void ReadPageRegion(void* buffer, int32_t page_no, uint16_t offset, uint16_t count);
  void WritePageRegion(const void* buffer, int32_t page_no, uint16_t offset, uint16_t count);

  void InternalAddPage(TZORPage* page) override;
  void InternalRemovePage(int32_t page_no) override;
  bool InternalReadPage(TZORPage* page) override;
  void InternalWritePage(TZORPage* page) override;
  int32_t InternalReadPageState(int32_t page_no);
  // The page's place in the file holds no page: no commit ever wrote it (no
  // page signature), its release stamped it (the freed State), or it lies
  // past the end of the file. Read straight from the file.
  bool HoldsNoPage(int32_t page_no);
  void InternalWritePageState(int32_t page_no, int32_t page_state);
  TZORPage* GetPage(int32_t session_id, int32_t page_no, uint16_t page_type, bool synchronize_allowed) override;
  void RemovePage(int32_t session_id, int32_t page_no) override;
  bool IsCachedPageValid(int32_t session_id, TZORPage* page) override;
  void StampPageTableState(int32_t session_id, TZORPage* page) override;
  void ApplyChanges(int32_t session_id) override;
  // Also settles this connection's count of unsettled allocations when no
  // session holds allocated pages any more.
  void CancelChanges(int32_t session_id) override;
  // At the first connection to a file (`alone` answers, under the header
  // lock, that no other connection exists): when the header counts
  // unsettled allocations and the file needs no repair, every page the maps
  // hold that no commit ever wrote (no page signature, or the freed State)
  // goes back to the maps, and the count is cleared. A file that needs
  // repair keeps its pages for the repair. Nothing on a read-only file or
  // when the header lock is not had at once. The number of pages given back.
  int32_t ReclaimUnsettledPages(const std::function<bool()>& alone);

  bool LockTables();
  bool UnlockTables();
  bool LockDBHeader();
  bool UnlockDBHeader();
  bool LockLastObjectID();
  bool UnlockLastObjectID();
  bool LockPageByte(int32_t page_no, int32_t offset);
  bool UnlockPageByte(int32_t page_no, int32_t offset);
  bool IsPageByteLocked(int32_t page_no, int32_t offset);
  bool IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count);

  int32_t GetNextObjectID(int32_t try_count, int32_t delay_ms);
  void InitObjectID(int32_t try_count, int32_t delay_ms);

  TZORDatabaseFile& DatabaseFile() { return *database_file_; }
  TZORDBHeader& DBHeader() { return db_header_; }
  const TZORCryptoHeader& CryptoHeader() const { return crypto_header_; }
  const TZORLockedBytes& LockedBytes() const { return locked_bytes_; }
  const TZORPassword& Password() const { return password_; }
  bool IsOpened() const { return database_file_->IsOpened(); }
  int64_t OffsetToDBHeader() const { return offset_to_db_header_; }
  int64_t OffsetToCryptoHeader() const { return offset_to_crypto_header_; }
  int64_t OffsetToLockedBytes() const { return offset_to_locked_bytes_; }
  int64_t OffsetToLastObjectID() const { return offset_to_last_object_id_; }
  int64_t OffsetToFirstPage() const { return offset_to_first_page_; }
  TZORDatabaseFreeSpaceManager* FreeSpaceManager() const { return free_space_manager_.get(); }
  bool Exclusive() const { return exclusive_; }
  // Why a commit of this connection could neither finish nor be undone (the
  // text of the write, flush or flag write that failed for good): the file
  // needs a repair, and this connection commits nothing more. None while
  // every commit finished or was undone.
  const std::optional<std::string>& UnfinishedCommit() const { return unfinished_commit_; }
  bool Encrypted() const { return db_header_.Encrypted != 0; }
  bool ReadOnly() const { return database_file_->AccessMode() == amReadOnly; }
  zet::Sleeper& Sleeper() const { return sleeper_; }
  // Per-session table states that decide when a cached page is trusted in
  // multi-user mode.
  TZORDiskTablePagesCacheManager& TablePagesCacheManager() { return *table_pages_cache_manager_; }

 protected:
  void SynchronizePage(TZORPage* page) override;

 private:
  void InitDBHeader();
  void CheckFileOpened(const ZORError& error_code) const;
  // Raises 20237 when the header's geometry or counters cannot be used.
  void ValidateDBHeader() const;
  bool IsMapPage(int32_t page_no) const;
  // The free-space manager of the open file; 40102 when none is open.
  TZORDatabaseFreeSpaceManager& FreeSpace() const;
  // Whether the file must be opened read-only: it has no write permission,
  // or the system refuses writing it (EACCES, EPERM, EROFS). A write that
  // fails for another reason (a failing or full device) raises 44901 with
  // the system's text instead of passing for write protection.
  static bool ReadOnlyTest(const std::string& file_name, bool multi_user, bool& has_read_only_attribute);
  // Zeros written over [from, to): the space of an extension on a file
  // system that cannot reserve it.
  void WriteZeros(int64_t from, int64_t to);
  // Disk space for every page the session's commit writes (42701 on
  // failure, ENOSPC among them).
  void ReserveCommitSpace(int32_t session_id);
  // The session's dirty pages that the commit writes (not those it gives
  // back), other pages first, data pages last.
  std::vector<TZORPage*> PagesInWriteOrder(TZORSessionPageInfo& session) const;
  // What the file holds where a commit writes its pages, for an undo.
  class TZORReplacedPages {
   public:
    TZORReplacedPages(size_t page_count, size_t rewritten_count, uint16_t page_size)
        : bytes_(std::make_unique_for_overwrite<uint8_t[]>(rewritten_count * page_size)),
          at_(page_count, -1) {}
    // The old bytes of the commit's page i (a page size of them); none for
    // a page the session allocated.
    const uint8_t* Of(size_t i) const { return at_[i] < 0 ? nullptr : bytes_.get() + at_[i]; }

   private:
    friend class TZORDiskPageManager;
    std::unique_ptr<uint8_t[]> bytes_;  // the rewritten pages' old bytes, in page order
    std::vector<int64_t> at_;           // per page of the commit: where in bytes_, -1 for none
  };
  // The bytes the file holds at each page's place (44902 when they cannot
  // be read: nothing is written then); none for a page the session
  // allocated, which an undo only stamps freed again. Read in page order,
  // neighbouring pages with one read.
  TZORReplacedPages ReadWhatPagesReplace(const TZORSessionPageInfo& session, const std::vector<TZORPage*>& pages);
  // The commit flag as it was before a commit that wrote no page.
  void PutFlagBack(uint8_t found_flag);
  // A write of a commit, tried again when the device refuses it.
  void WithRetries(const std::function<void()>& write);
  // Writes the pages and flushes them; on a failure of either undoes what
  // was written and raises it, or raises 44903 when the undo fails too.
  void WritePagesOrUndo(const std::vector<TZORPage*>& pages, const TZORReplacedPages& before, uint8_t found_flag);
  // The header of a commit whose pages are written and flushed; 44903 when
  // it fails for good.
  void FinishCommit(uint8_t found_flag);
  // Records that a commit could neither finish nor be undone because of
  // `failure`, and raises 44903 with its text.
  [[noreturn]] void LeaveCommitUnfinished(const EZORException& failure);

  zet::Sleeper& sleeper_;
  std::unique_ptr<TZORDatabaseFreeSpaceManager> free_space_manager_;
  std::unique_ptr<TZORDatabaseFile> database_file_;
  std::unique_ptr<TZORDiskTablePagesCacheManager> table_pages_cache_manager_;
  TZORDBHeader db_header_;
  TZORCryptoHeader crypto_header_;
  TZORPassword password_;
  TZORLockedBytes locked_bytes_;
  int32_t lock_db_header_count_ = 0;
  // A commit could neither finish nor be undone: no further commit.
  std::optional<std::string> unfinished_commit_;
  bool exclusive_ = false;
  int64_t offset_to_db_header_ = 0;
  int64_t offset_to_crypto_header_ = 76;
  int64_t offset_to_locked_bytes_ = 356;
  int64_t offset_to_last_object_id_ = 376;
  int64_t offset_to_first_page_ = 380;
  // The page in which the file ended when it was opened, when that was not
  // a page's end (the file was cut short); -1 when none. It reads as a page
  // beyond the end until this manager writes it whole.
  int32_t cut_page_ = -1;
  int64_t size_at_open_ = 0;
  int32_t pages_lacking_at_open_ = 0;
};

}  // namespace zor
