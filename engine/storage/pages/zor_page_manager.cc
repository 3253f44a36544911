// The page cache. See the header for where a page object can be; every
// operation below keeps each page in exactly one of those places, also when
// it raises half-way (a page is taken out of one list before it is put into
// another or freed).
#include "engine/storage/pages/zor_page_manager.h"

#include <algorithm>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/tables/zor_session.h"
#include "platform/os/random.h"

namespace zor {

namespace {

// Caches pages between sessions and a page store reached through the Internal... calls. GetPage
// looks in the session's dirty list, then the shared list, then the store, and raises the use
// count; PutPage lowers it and, at the last put, moves a changed page into the session's dirty
// list or leaves a clean one to Trim. ApplyChanges writes the dirty pages and settles them back
// into the shared list, while CancelChanges drops them and returns the added numbers. Pages are
// raw pointers owned by whichever list holds them, so each move deletes from one list before
// inserting into the next.
constexpr int32_t kMaxCacheCapacity = 1000;
constexpr int64_t kBytesPerCachedPage = 65536;
constexpr int32_t kInitialStateRange = 0x3FFFFFFF;
constexpr size_t kSparePageObjects = 16;

}  // namespace

// One page is allowed per 65536 bytes of free memory, up to 1000: 33554432 free bytes give 512
// pages, while 67108864 would give 1024 and are cut to 1000.
TZORPageManager::TZORPageManager()
    : cache_capacity_(static_cast<int32_t>(
          std::min<int64_t>(MemoryManager().GetFreeMemorySize() / kBytesPerCachedPage, kMaxCacheCapacity))) {
  if (cache_capacity_ < 0) cache_capacity_ = 0;
}

TZORPageManager::~TZORPageManager() { FreeAll(); }

void TZORPageManager::SetPageGeometry(uint16_t page_size, uint16_t page_header_size) {
  // Spare buffers are of the old page size.
  if (page_size != geometry_.PageSize) spare_pages_.clear();
  geometry_.PageSize = page_size;
  geometry_.PageHeaderSize = page_header_size;
  // The data size is what the header leaves: a 4096-byte page with a 16-byte header has 4080. The
  // header must not be larger than the page, or the cast wraps.
  geometry_.PageDataSize = static_cast<uint16_t>(page_size - page_header_size);
}

// The base answer makes GetPage synchronize a cached page on every hit where the caller allows it;
// a manager that can tell when its copy is current overrides this.
bool TZORPageManager::IsCachedPageValid(int32_t, TZORPage*) { return false; }
void TZORPageManager::StampPageTableState(int32_t, TZORPage*) {}
void TZORPageManager::LoadFromStream(TZORStream&) {}
void TZORPageManager::SaveToStream(TZORStream&) {}
void TZORPageManager::SynchronizePage(TZORPage*) {}

TZORSessionPageInfo* TZORPageManager::FindSessionMutable(int32_t session_id) {
  for (auto& s : sessions_) {
    if (s->SessionID == session_id) return s.get();
  }
  return nullptr;
}

const TZORSessionPageInfo* TZORPageManager::FindSession(int32_t session_id) const {
  for (const auto& s : sessions_) {
    if (s->SessionID == session_id) return s.get();
  }
  return nullptr;
}

// Creates the record on first use. Records sit behind unique_ptr, so the returned reference stays
// good when sessions_ grows.
TZORSessionPageInfo& TZORPageManager::Session(int32_t session_id) {
  if (auto* s = FindSessionMutable(session_id)) return *s;
  sessions_.push_back(std::make_unique<TZORSessionPageInfo>(session_id));
  return *sessions_.back();
}

// A changed page that is still in use is not counted yet, because it enters DirtyPages only at its
// last put.
bool TZORPageManager::HasPendingChanges(int32_t session_id) const {
  const auto* s = FindSession(session_id);
  return s != nullptr && (s->DirtyPages.Count() > 0 || s->AddedPageNumbers.ItemCount() > 0 ||
                          s->RemovedPageNumbers.ItemCount() > 0);
}

bool TZORPageManager::HasAddedPages() const {
  for (const auto& s : sessions_) {
    if (s->AddedPageNumbers.ItemCount() > 0) return true;
  }
  return false;
}

// The caller must already have taken the page out of its list, and must not touch it afterwards:
// it is either reset for reuse or deleted.
void TZORPageManager::FreePageObject(TZORPage* page) {
  if (spare_pages_.size() < kSparePageObjects && page->OwnBuffer() && page->PageBuffer() != nullptr) {
    page->ResetForReuse();
    spare_pages_.emplace_back(page);
    return;
  }
  delete page;
}

std::unique_ptr<TZORPage> TZORPageManager::NewPageObject() {
  if (spare_pages_.empty()) return std::make_unique<TZORPage>(this);
  std::unique_ptr<TZORPage> page = std::move(spare_pages_.back());
  spare_pages_.pop_back();
  return page;
}

// The null parent list is the mark by which PutPage later recognizes a detached page and frees it.
void TZORPageManager::DropSharedCopy(int32_t page_no) {
  TZORPage* old = shared_.Find(page_no);
  if (old == nullptr) return;
  shared_.Delete(page_no);
  if (old->UseCount() > 0) {
    old->SetParentList(nullptr);
    detached_.push_back(old);
  } else {
    FreePageObject(old);
  }
}

// The session's own dirty list comes first, so a session sees its uncommitted changes; dirty pages
// of other sessions are not consulted.
TZORPage* TZORPageManager::GetPage(int32_t session_id, int32_t page_no, uint16_t page_type,
                                   bool synchronize_allowed) {
  if (session_id == kNoSessionID) throw EZORException(err::kPageManagerInvalidSessionID);
  TZORSessionPageInfo& session = Session(session_id);
  TZORPage* page = session.DirtyPages.Find(page_no);
  if (page == nullptr) {
    page = shared_.Find(page_no);
    if (page != nullptr) {
      // Re-reading a page that another session holds would overwrite what
      // it may be changing: refuse first.
      if (page->UseCount() > 0 && page->SessionID() != session_id) {
        throw EZORException(err::kPageManagerPageUsedByOtherSession);
      }
      if (synchronize_allowed && !IsCachedPageValid(session_id, page)) {
        page->Synchronize();
        StampPageTableState(session_id, page);
      }
    } else {
      // The unique_ptr frees the page object on either throw below; only a page that passed both
      // checks is released into the shared list.
      std::unique_ptr<TZORPage> fresh = NewPageObject();
      fresh->SetPageNo(page_no);
      fresh->SetSessionID(session_id);
      // A page that could not be read, or has the wrong type, never stays
      // in the cache where a later GetPage would serve it unread.
      if (!InternalReadPage(fresh.get())) {
        throw EZORException(err::kPageManagerReadPageFailed, {page_no, int(page_type)});
      }
      // The type is compared only when pages have a header that stores it; 255 accepts any type,
      // and ignoring CRC errors switches this check off too.
      if (!ignore_crc_errors_ && geometry_.PageHeaderSize > 0 && page_type != 255 && fresh->PageType() != page_type) {
        throw EZORException(err::kPageManagerInvalidPageType, {int(page_type), int(fresh->PageType())});
      }
      page = fresh.release();
      shared_.Insert(page);
      StampPageTableState(session_id, page);
    }
    page->SetParentList(&shared_);
  }
  if (page->UseCount() > 0 && page->SessionID() != session_id) {
    throw EZORException(err::kPageManagerPageUsedByOtherSession);
  }
  // The session number stays on the page after the put, and PutPage uses it to choose the dirty
  // list.
  page->SetSessionID(session_id);
  page->SetUseCount(page->UseCount() + 1);
  return page;
}

void TZORPageManager::PutPage(TZORPage* page) {
  if (page == nullptr || page->UseCount() <= 0) return;
  page->SetUseCount(page->UseCount() - 1);
  if (page->UseCount() > 0) {
    // GetPage inserts without trimming, so the list can be over capacity here. This page itself
    // survives, since Trim skips pages in use.
    if (page->ParentList() == &shared_ && shared_.Count() > cache_capacity_) Trim();
    return;
  }
  page->SetReloaded(false);
  if (page->ParentList() == nullptr) {
    // A detached page: its content was superseded while it was in use.
    auto it = std::find(detached_.begin(), detached_.end(), page);
    if (it != detached_.end()) {
      detached_.erase(it);
      FreePageObject(page);
    }
    return;
  }
  if (page->ParentList() == &shared_) {
    if (page->IsDirty()) {
      // The page has to leave the shared list before it enters the dirty one, because both would
      // use the same recency links inside the page.
      shared_.Delete(page->PageNo());
      TZORSortedPageList& dirty = Session(page->SessionID()).DirtyPages;
      dirty.Insert(page);
      page->SetParentList(&dirty);
      return;
    }
    // Marking the page newest makes it the last candidate for Trim. With a capacity of 0 it is
    // still freed at once, so the pointer is dead to the caller after the last put.
    shared_.UpdateLRU(page);
    if (shared_.Count() > cache_capacity_) Trim();
  }
}

// Deleting during the walk works because NextByLRU has already stepped past the returned page.
// Pages in use are skipped, so the list can stay above capacity until they are put back.
void TZORPageManager::Trim() {
  for (TZORPage* page = shared_.FirstByLRU(); page != nullptr && shared_.Count() > cache_capacity_;
       page = shared_.NextByLRU()) {
    if (page->UseCount() > 0) continue;
    shared_.Delete(page->PageNo());
    FreePageObject(page);
  }
}

// The new page goes straight into the dirty list, already changed and with a use count of 1, so
// the caller owes one PutPage. The store chooses the number, and -1 from it means failure.
TZORPage* TZORPageManager::AddPage(int32_t session_id, uint16_t page_type) {
  TZORSessionPageInfo& session = Session(session_id);
  auto fresh = std::make_unique<TZORPage>(this);
  InternalAddPage(fresh.get());
  if (fresh->PageNo() == -1) throw EZORException(err::kPageManagerInvalidPageNo);
  if (fresh->PageBuffer() == nullptr) fresh->AllocPageBuffer();
  fresh->SetUseCount(1);
  fresh->SetIsDirty(true);
  fresh->SetReloaded(false);
  if (geometry_.PageHeaderSize > 0) {
    fresh->SetPageType(page_type);
    fresh->SetState(static_cast<int32_t>(zet::ProcessRandom().Below(kInitialStateRange)));
  }
  fresh->SetSessionID(session_id);
  DropSharedCopy(fresh->PageNo());
  // A number that comes back from the store is never still in a dirty list
  // (it was freed by a commit), but a damaged store must not make two
  // entries of one number.
  if (session.DirtyPages.Find(fresh->PageNo()) != nullptr) throw EZORException(err::kPageManagerInvalidPageNo);
  TZORPage* page = fresh.release();
  page->SetParentList(&session.DirtyPages);
  session.DirtyPages.Insert(page);
  // Recorded so that CancelChanges can give the number back to the store.
  session.AddedPageNumbers.Append(page->PageNo());
  return page;
}

// Only notes the number. The store is told in ApplyRemovals, and CancelChanges simply forgets it.
void TZORPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  Session(session_id).RemovedPageNumbers.Append(page_no);
}

// Removals go first so that a page both changed and removed is dropped from the dirty list instead
// of being written.
void TZORPageManager::ApplyChanges(int32_t session_id) {
  CheckSessionPagesReleased(session_id);
  TZORSessionPageInfo* session = FindSessionMutable(session_id);
  if (session == nullptr) return;
  ApplyRemovals(*session);
  session->AddedPageNumbers.SetSize(0);
  TZORSortedPageList& dirty = session->DirtyPages;
  while (dirty.Count() > 0) {
    // A settled page leaves the list, so item 0 is the next one: dirty pages 9, 4 and 7 are
    // written as 4, 7, 9. If a write raises, its page is still dirty and first in line for another
    // call.
    TZORPage* p = dirty.Item(0);
    CheckWritable(p);
    InternalWritePage(p);
    SettleWrittenPage(*session, p);
  }
  dirty.SetSize(0);
}

// Covers changed pages not yet put back, which are still in the shared list; those in the dirty
// list are caught by CheckWritable.
void TZORPageManager::CheckSessionPagesReleased(int32_t session_id) const {
  for (int32_t i = 0; i < shared_.Count(); ++i) {
    const TZORPage* p = shared_.Item(i);
    if (p->SessionID() == session_id && p->UseCount() > 0) {
      throw EZORException(err::kPageManagerSessionPagesNotReleased);
    }
  }
}

void TZORPageManager::CheckWritable(const TZORPage* page) {
  if (!page->IsDirty()) throw EZORException(err::kPageManagerApplyInvalidPage);
  if (page->UseCount() > 0) throw EZORException(err::kPageManagerApplyUsedPage);
}

void TZORPageManager::ApplyRemovals(TZORSessionPageInfo& session) {
  while (session.RemovedPageNumbers.ItemCount() > 0) {
    const int32_t page_no = session.RemovedPageNumbers[0];
    InternalRemovePage(page_no);
    // The number is struck off only after the store accepted the removal, so a raise in the store
    // call leaves it pending.
    session.RemovedPageNumbers.Delete(0);
    DropCopies(session, page_no);
  }
}

void TZORPageManager::ForgetRemovals(TZORSessionPageInfo& session) {
  while (session.RemovedPageNumbers.ItemCount() > 0) {
    DropCopies(session, session.RemovedPageNumbers[0]);
    session.RemovedPageNumbers.Delete(0);
  }
}

// A changed copy in use is detached, so its last put frees it and its changes never reach a dirty
// list.
void TZORPageManager::DropCopies(TZORSessionPageInfo& session, int32_t page_no) {
  TZORSortedPageList& dirty = session.DirtyPages;
  if (TZORPage* p = dirty.Find(page_no)) {
    dirty.Delete(page_no);
    if (p->UseCount() > 0) {
      p->SetParentList(nullptr);
      detached_.push_back(p);
    } else {
      FreePageObject(p);
    }
  }
  DropSharedCopy(page_no);
}

void TZORPageManager::SettleWrittenPage(TZORSessionPageInfo& session, TZORPage* page) {
  page->SetIsDirty(false);
  session.DirtyPages.Delete(page->PageNo());
  // The written page supersedes any cached copy, whether or not there is
  // room to keep the new one.
  DropSharedCopy(page->PageNo());
  // The old copy must be gone by now, as Insert expects a number not yet listed. Inserting only
  // below capacity means no Trim is needed; otherwise the page is freed and must not be used
  // again.
  if (shared_.Count() < cache_capacity_) {
    shared_.Insert(page);
    page->SetParentList(&shared_);
  } else {
    FreePageObject(page);
  }
}

// Once the dirty copies are gone, the next GetPage reads the store's content again. A page in use
// stops the cancel with an exception, leaving it and the pages after it in the list.
void TZORPageManager::CancelChanges(int32_t session_id) {
  TZORSessionPageInfo* session = FindSessionMutable(session_id);
  if (session == nullptr) return;
  TZORSortedPageList& dirty = session->DirtyPages;
  while (dirty.Count() > 0) {
    TZORPage* p = dirty.Item(0);
    if (!p->IsDirty()) throw EZORException(err::kPageManagerCancelInvalidPage);
    if (p->UseCount() > 0) throw EZORException(err::kPageManagerCancelUsedPage);
    dirty.Delete(p->PageNo());
    FreePageObject(p);
  }
  dirty.SetSize(0);
  while (session->AddedPageNumbers.ItemCount() > 0) {
    const int32_t page_no = session->AddedPageNumbers[0];
    InternalRemovePage(page_no);
    session->AddedPageNumbers.Delete(0);
  }
  // These removals never reached the store, so forgetting the numbers is enough.
  session->RemovedPageNumbers.SetSize(0);
}

void TZORPageManager::Destroy() {
  // All sessions are checked before anything is freed, so a raise leaves the cache whole.
  for (const auto& s : sessions_) {
    if (s->DirtyPages.Count() > 0) throw EZORException(err::kPageManagerUncommittedPages);
  }
  FreeAll();
}

// Frees pages regardless of use count, so pointers still held by callers become invalid.
void TZORPageManager::FreeAll() noexcept {
  for (auto& s : sessions_) {
    for (int32_t i = 0; i < s->DirtyPages.Count(); ++i) delete s->DirtyPages.Item(i);
  }
  sessions_.clear();
  for (int32_t i = 0; i < shared_.Count(); ++i) delete shared_.Item(i);
  // SetSize(0) resets the list without touching its pages, which are already deleted; Delete would
  // follow their links.
  shared_.SetSize(0);
  for (TZORPage* p : detached_) delete p;
  detached_.clear();
  spare_pages_.clear();
}

}  // namespace zor
