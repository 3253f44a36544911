// TZORPageManager: the page cache between the users of pages and a page
// store (the database file, process memory, a temporary file).
//
// One shared list caches clean pages for all sessions of a database, up to
// CacheCapacity pages in least-recently-used order. Each session has a
// private dirty list, the numbers of the pages it allocated and those it
// freed. A changed page leaves the shared list when it is put back and stays
// private to its session until ApplyChanges writes it in place (it then
// returns to the shared list while there is room) or CancelChanges drops it.
//
// Every page object is in exactly one place: the shared list, one session's
// dirty list, or "detached" — a page still in use whose cached content was
// superseded (a commit or an allocation of the same number replaced it); a
// detached page is freed at its last put and is never found by GetPage.
// The shared list therefore never holds a copy older than the store: a
// written page always replaces any older copy, also when the cache is full.
//
// The core's table logic sees it through TZORPageManagerServices (apply or
// cancel a session's changes, the data bytes of a page).
//
// Store operations are the four abstract Internal... calls; a concrete
// manager (disk, memory, temporary) implements them.
//
// Every GetPage is matched by one PutPage. The manager takes no lock: its
// callers hold their database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/containers/zor_integer_array.h"
#include "engine/core/services/zor_page_manager_services.h"
#include "engine/storage/pages/zor_page.h"
#include "engine/storage/pages/zor_sorted_page_list.h"

namespace zor {

class TZORStream;

struct TZORSessionPageInfo {
  explicit TZORSessionPageInfo(int32_t session_id)
      : SessionID(session_id), AddedPageNumbers(0, 100, 10), RemovedPageNumbers(0, 100, 10) {}
  int32_t SessionID;
  TZORSortedPageList DirtyPages;
  TZORIntegerArray AddedPageNumbers;
  TZORIntegerArray RemovedPageNumbers;
};

class TZORPageManager : public TZORPageManagerServices {
 public:
  TZORPageManager();
  // Frees every page quietly, uncommitted ones included; call Destroy first
  // to have uncommitted changes reported.
  ~TZORPageManager() override;
  TZORPageManager(const TZORPageManager&) = delete;
  TZORPageManager& operator=(const TZORPageManager&) = delete;

  uint16_t PageSize() const { return geometry_.PageSize; }
  uint16_t PageHeaderSize() const { return geometry_.PageHeaderSize; }
  uint16_t PageDataSize() const { return geometry_.PageDataSize; }
  int32_t GetPageDataSize() const override { return geometry_.PageDataSize; }
  // The sizes every page of this manager reads (see TZORPage).
  const TZORPageGeometry& Geometry() const { return geometry_; }
  int32_t PageCount() { return GetPageCount(); }
  bool MultiUser() const { return multi_user_; }
  void SetMultiUser(bool multi_user) { multi_user_ = multi_user; }
  bool IgnoreCRCErrors() const { return ignore_crc_errors_; }
  void SetIgnoreCRCErrors(bool ignore) { ignore_crc_errors_ = ignore; }
  int32_t CacheCapacity() const { return cache_capacity_; }
  void SetCacheCapacity(int32_t capacity) { cache_capacity_ = capacity < 0 ? 0 : capacity; }

  virtual int32_t GetPageCount() { return page_count_; }
  virtual bool IsCachedPageValid(int32_t session_id, TZORPage* page);
  virtual void StampPageTableState(int32_t session_id, TZORPage* page);
  virtual void LoadFromStream(TZORStream& stream);
  virtual void SaveToStream(TZORStream& stream);
  virtual void InternalAddPage(TZORPage* page) = 0;
  virtual void InternalRemovePage(int32_t page_no) = 0;
  virtual bool InternalReadPage(TZORPage* page) = 0;
  virtual void InternalWritePage(TZORPage* page) = 0;
  virtual void RemovePage(int32_t session_id, int32_t page_no);
  // The page in use (use count + 1). page_type: the expected type, 255 any.
  virtual TZORPage* GetPage(int32_t session_id, int32_t page_no, uint16_t page_type, bool synchronize_allowed);
  void ApplyChanges(int32_t session_id) override;

  TZORPage* AddPage(int32_t session_id, uint16_t page_type);
  void PutPage(TZORPage* page);
  void CancelChanges(int32_t session_id) override;
  // Raises 20097 when a session has uncommitted pages, else frees all pages.
  void Destroy();

  // For checks and tests.
  const TZORSortedPageList& SharedPages() const { return shared_; }
  const TZORSessionPageInfo* FindSession(int32_t session_id) const;
  size_t DetachedPageCount() const { return detached_.size(); }
  bool HasPendingChanges(int32_t session_id) const;
  // Some session holds pages it allocated and has not committed or cancelled.
  bool HasAddedPages() const;

 protected:
  friend class TZORPage;
  // Re-validates a cached page against the store; base: nothing.
  virtual void SynchronizePage(TZORPage* page);
  void SetPageGeometry(uint16_t page_size, uint16_t page_header_size);
  void SetPageCountField(int32_t count) { page_count_ = count; }

  // The steps of ApplyChanges, for a store that orders a commit's writes
  // itself. A session's pages may not be in use when it commits (20xxx).
  void CheckSessionPagesReleased(int32_t session_id) const;
  // A page of the dirty list that may be written: dirty and not in use.
  static void CheckWritable(const TZORPage* page);
  // The session's removed pages given back to the store, their cached
  // copies dropped.
  void ApplyRemovals(TZORSessionPageInfo& session);
  // The same without the store: the removed pages stay allocated there
  // (their cached copies are dropped all the same).
  void ForgetRemovals(TZORSessionPageInfo& session);
  // A page of the session's dirty list that the store now holds: clean,
  // in the shared list (or freed when it is full), older copies dropped.
  void SettleWrittenPage(TZORSessionPageInfo& session, TZORPage* page);
  TZORSessionPageInfo* FindSessionMutable(int32_t session_id);
  // Takes the cached copy of page_no out of the shared list: freed when
  // unused, detached when someone still uses it.
  void DropSharedCopy(int32_t page_no);

 private:
  TZORSessionPageInfo& Session(int32_t session_id);
  // Drops the session's changed copy (detached when in use) and the shared
  // copy of a page.
  void DropCopies(TZORSessionPageInfo& session, int32_t page_no);
  // A page object leaving the cache: kept (with its buffer) among a few
  // spare ones for the next page read from the store, else freed. A full
  // cache reads one page and drops one for every miss, so this spares an
  // allocation and a release of a page buffer each time.
  void FreePageObject(TZORPage* page);
  std::unique_ptr<TZORPage> NewPageObject();
  void Trim();
  void FreeAll() noexcept;

  int32_t cache_capacity_;
  TZORSortedPageList shared_;
  std::vector<std::unique_ptr<TZORSessionPageInfo>> sessions_;
  std::vector<TZORPage*> detached_;
  std::vector<std::unique_ptr<TZORPage>> spare_pages_;
  TZORPageGeometry geometry_;
  int32_t page_count_ = 0;
  bool multi_user_ = false;
  bool ignore_crc_errors_ = false;
};

}  // namespace zor
