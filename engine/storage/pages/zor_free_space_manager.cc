// Free-space maps: searches, extension and shrinking of the file.
#include "engine/storage/pages/zor_free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_page.h"

namespace zor {

namespace {

constexpr uint8_t kExtentFull = 3;
constexpr uint8_t kExtentHasFree = 1;
constexpr uint8_t kExtentUpperBit = 2;

}  // namespace

// A private copy of one map page: read at construction (wrong type or a
// failed read raise the caller's code), written back by Save only when a
// byte changed. The engine's session, never in the page cache, never
// enciphered.
//
// With `remake_damaged` (a repair, which works on a copy of the file and
// needs room in it to rebuild what it repairs) a map page that cannot be
// read or is of another type is made anew calling every page it maps used
// (every extent full): no page that may hold data is handed out, and new
// pages come from the file's growth (which tolerates bits already set).
class TZORDatabaseFreeSpaceManager::MapPage {
 public:
  MapPage(TZORDatabaseFreeSpaceManager* owner, int32_t page_no, uint16_t type, const ZORError& error_code,
          bool remake_damaged = false)
      : page_(owner->page_manager_), pm_(owner->page_manager_), spares_(owner->spare_map_buffers_) {
    // Every allocation reads a map page or two; a buffer of an earlier
    // read spares the allocator a page-sized block each time.
    if (spares_.empty()) {
      buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(pm_->PageSize()));
    } else {
      buffer_ = std::move(spares_.back());
      spares_.pop_back();
    }
    page_.AssignForeignBuffer(buffer_.get());
    page_.SetPageNo(page_no);
    page_.SetSessionID(kEngineSessionID);
    const bool read = pm_->InternalReadPage(&page_);
    if (read && page_.PageType() == type) return;
    if (remake_damaged) {
      page_.AllocPageBuffer();
      page_.SetPageType(type);
      std::memset(page_.PageData(), 0xFF, static_cast<size_t>(page_.PageDataSize()));
      dirty_ = true;
      return;
    }
    if (!read) {
      throw EZORException(error_code, "Error reading database file page. Page No: %d, type %d", {page_no, int(type)});
    }
    CheckPageType(page_.PageType(), type, error_code);
  }
  uint8_t* Data() { return page_.PageData(); }
  int32_t DataSize() const { return page_.PageDataSize(); }
  int32_t PageNo() const { return page_.PageNo(); }
  void SetByte(int32_t index, uint8_t value) {
    if (Data()[index] == value) return;
    Data()[index] = value;
    dirty_ = true;
  }
  void Save() {
    if (dirty_) pm_->InternalWritePage(&page_);
    dirty_ = false;
  }
  ~MapPage() {
    page_.AssignForeignBuffer(nullptr);
    if (spares_.size() < kMaxSpareMapBuffers) spares_.push_back(std::move(buffer_));
  }
  MapPage(const MapPage&) = delete;
  MapPage& operator=(const MapPage&) = delete;

 private:
  // A search holds an EAM and a PFS page at once.
  static constexpr size_t kMaxSpareMapBuffers = 2;

  std::unique_ptr<uint8_t[]> buffer_;  // declared before page_, freed after it
  TZORPage page_;
  TZORDiskPageManager* pm_;
  std::vector<std::unique_ptr<uint8_t[]>>& spares_;
  bool dirty_ = false;
};

TZORDatabaseFreeSpaceManager::TZORDatabaseFreeSpaceManager(TZORDiskPageManager* page_manager)
    : page_manager_(page_manager),
      geometry_(page_manager->PageDataSize(), page_manager->DBHeader().PageCountInExtent),
      last_used_page_no_(page_manager->DBHeader().LastUsedPageNo),
      total_page_count_(page_manager->DBHeader().TotalPageCount) {}

int32_t TZORDatabaseFreeSpaceManager::AddPagesStep() const {
  if (total_page_count_ == 0) return 6;
  return std::max(total_page_count_ / 10, geometry_.PageCountInExtent());
}

void TZORDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t page_no) const {
  if (page_no >= 0 && IsSystemPage(page_no)) {
    throw EZORException(err::kFreeSpaceDeleteMapPage, {page_no});
  }
}

void TZORDatabaseFreeSpaceManager::LockHeader(const ZORError& error_code) {
  if (!TryWithRetries(retry::kFileAreaLock, [this] { return page_manager_->LockDBHeader(); },
                      page_manager_->Sleeper())) {
    throw EZORException(error_code);
  }
}

void TZORDatabaseFreeSpaceManager::ChangeUnderHeaderLock(const ZORError& lock_error_code,
                                                         const std::function<void()>& change) {
  LockHeader(lock_error_code);
  try {
    ReloadCounters();
    try {
      change();
    } catch (...) {
      SaveCounters();
      throw;
    }
    SaveCounters();
  } catch (...) {
    page_manager_->UnlockDBHeader();
    throw;
  }
  page_manager_->UnlockDBHeader();
}

void TZORDatabaseFreeSpaceManager::ReloadCounters() {
  page_manager_->ReadDBHeader();
  last_used_page_no_ = loaded_last_used_ = page_manager_->DBHeader().LastUsedPageNo;
  total_page_count_ = loaded_total_ = page_manager_->DBHeader().TotalPageCount;
}

void TZORDatabaseFreeSpaceManager::SaveCounters() {
  TZORDBHeader& header = page_manager_->DBHeader();
  if (last_used_page_no_ == loaded_last_used_ && total_page_count_ == loaded_total_ &&
      header.LastUsedPageNo == last_used_page_no_ && header.TotalPageCount == total_page_count_) {
    return;
  }
  header.LastUsedPageNo = last_used_page_no_;
  header.TotalPageCount = total_page_count_;
  page_manager_->WriteDBHeader(false);
  loaded_last_used_ = last_used_page_no_;
  loaded_total_ = total_page_count_;
}

// The header goes first: it counts the page (LastUsedPageNo, TotalPageCount)
// and this connection's unsettled allocations before any bit says "used".
// A writer that dies between the two leaves a page the header covers but no
// bit holds, which the next search finds free again; a used bit above
// LastUsedPageNo, which the next extension would meet as "already used",
// cannot arise.
int32_t TZORDatabaseFreeSpaceManager::GetPage(int32_t) {
  int32_t result = -1;
  ChangeUnderHeaderLock(err::kFreeSpaceAllocateLocked, [&] {
    result = SearchFreePage();
    // A page the maps call free must say so itself: no commit ever wrote it
    // (no page signature) or its release stamped it (the freed State). One
    // that holds a written page is live data the map lost: 42703, before it
    // is handed out and overwritten. A repair works on a file whose last
    // save may not have finished, where such a page may hold a record of
    // that save: the repair marks the page used (what the save would have
    // done) and searches on, instead of refusing.
    while (result != -1 && !page_manager_->HoldsNoPage(result)) {
      if (!suppress_db_header_errors_) throw EZORException(err::kFreeSpaceFreePageInUse, {result});
      if (last_used_page_no_ < result) last_used_page_no_ = result;
      SetPageUsage(result, true);
      result = SearchFreePage();
    }
    if (result != -1) {
      if (last_used_page_no_ < result) last_used_page_no_ = result;
      SaveCountersCountingAllocation();
      SetPageUsage(result, true);
    } else {
      result = AllocateByExtending();
    }
  });
  return result;
}

void TZORDatabaseFreeSpaceManager::SaveCountersCountingAllocation() {
  TZORDBHeader& header = page_manager_->DBHeader();
  if (!holds_unsettled_) {
    header.UnsettledAllocations = std::max(header.UnsettledAllocations, 0) + 1;
    // Written even when the counters did not change.
    loaded_total_ = -1;
  }
  SaveCounters();
  holds_unsettled_ = true;
}

void TZORDatabaseFreeSpaceManager::SettleAllocations() {
  if (!holds_unsettled_) return;
  TZORDBHeader& header = page_manager_->DBHeader();
  header.UnsettledAllocations = std::max(header.UnsettledAllocations - 1, 0);
  holds_unsettled_ = false;
}

int32_t TZORDatabaseFreeSpaceManager::SearchFreePage() {
  if (last_used_page_no_ == -1) return -1;
  const int32_t last_group = std::max(total_page_count_ - 1, 0) / geometry_.EAMPagesAddressed();
  int32_t found = SearchEAMPage(geometry_.EAMPageOfGroup(last_group));
  for (int32_t group = 0; found == -1 && group < last_group; ++group) {
    found = SearchEAMPage(geometry_.EAMPageOfGroup(group));
  }
  return found;
}

int32_t TZORDatabaseFreeSpaceManager::SearchEAMPage(int32_t eam_page_no) {
  MapPage eam(this, eam_page_no, ptEAM, err::kFreeSpaceSearchMapPage,
              suppress_db_header_errors_);
  const uint8_t* data = eam.Data();
  int32_t index = 0;
  while (index < eam.DataSize() && data[index] == 0xFF) ++index;
  if (index == eam.DataSize()) return -1;
  int32_t pair = -1;
  for (int32_t j = 0; j < 4; ++j) {
    if (((data[index] >> (2 * j)) & kExtentUpperBit) == 0) {
      pair = j;
      break;
    }
  }
  if (pair == -1) return -1;
  const int64_t extent = int64_t{eam_page_no / geometry_.EAMPagesAddressed()} * geometry_.EAMExtentsAddressed() +
                         4 * index + pair;
  const int64_t e = geometry_.PageCountInExtent();
  const int32_t span = geometry_.PFSPagesAddressed();
  const int64_t first = extent * e / span;
  int64_t last = ((extent + 1) * e - 1) / span;
  if (first * span >= total_page_count_) return -1;
  while (last >= first && last * span >= total_page_count_) --last;
  if (last < first) return -1;
  int64_t candidate = -1;
  for (int64_t group = first; group <= last; ++group) {
    MapPage pfs(this, static_cast<int32_t>(group * span), ptPFS, err::kFreeSpaceSearchMapPage,
                suppress_db_header_errors_);
    const uint8_t* bits = pfs.Data();
    // The first clear bit that is not a map page: a map page's own bit may
    // be missing when a writer died right after the map was made.
    for (int32_t at = 0; at < pfs.DataSize(); ++at) {
      if (bits[at] == 0xFF) continue;
      int64_t found = -1;
      for (int bit = 0; bit < 8 && found < 0; ++bit) {
        const int64_t page = group * span + 8 * int64_t{at} + bit;
        if (!((bits[at] >> bit) & 1) && page <= INT32_MAX && !IsSystemPage(static_cast<int32_t>(page))) found = page;
      }
      if (found >= 0) {
        candidate = found;
        break;
      }
    }
  }
  return candidate >= 0 && candidate < total_page_count_ ? static_cast<int32_t>(candidate) : -1;
}

void TZORDatabaseFreeSpaceManager::CreateMapPage(int32_t page_no, uint16_t page_type,
                                                 const std::vector<int32_t>& used_pages) {
  TZORPage page(page_manager_);
  page.SetPageNo(page_no);
  page.SetSessionID(kEngineSessionID);
  page.AllocPageBuffer();
  page.SetPageType(page_type);
  page.PageData()[0] = 1;
  for (int32_t used : used_pages) {
    if (page_type != ptPFS || geometry_.PFSPageFor(used) != page_no) continue;
    page.PageData()[geometry_.PFSByte(used)] |= static_cast<uint8_t>(1u << geometry_.PFSBit(used));
  }
  page_manager_->InternalWritePage(&page);
}

// Order of the writes: the file grows; the maps of new groups are written
// (beyond the counted pages, so a writer dying here leaves only bytes the
// next extension overwrites); the header counts the pages; then the bits.
int32_t TZORDatabaseFreeSpaceManager::AllocateByExtending() {
  const bool fresh = last_used_page_no_ == -1;
  const int32_t pfs_span = geometry_.PFSPagesAddressed();
  const int32_t eam_span = geometry_.EAMPagesAddressed();
  const int32_t old_last_pfs = fresh ? -1 : std::max(total_page_count_ - 1, 0) / pfs_span;
  const int32_t old_last_eam = fresh ? -1 : std::max(total_page_count_ - 1, 0) / eam_span;
  int64_t new_page = last_used_page_no_;
  do {
    ++new_page;
  } while (new_page <= INT32_MAX && IsSystemPage(static_cast<int32_t>(new_page)));
  // The step reaches the new page and never ends on a map page.
  const auto step_from = [&](int64_t step) {
    if (new_page >= total_page_count_ + step) step = new_page - total_page_count_ + 1;
    while (total_page_count_ + step - 1 <= INT32_MAX &&
           IsSystemPage(static_cast<int32_t>(total_page_count_ + step - 1))) {
      ++step;
    }
    if (total_page_count_ + step > INT32_MAX) throw EZORException(err::kPageManagerInvalidPageNo);
    return static_cast<int32_t>(step);
  };
  const int32_t step = step_from(AddPagesStep());
  const int32_t least = step_from(1);
  try {
    page_manager_->ExtendFile(step);
  } catch (const EZORException&) {
    // The extension takes its disk space at once: a disk too full for the
    // whole step may still hold the pages this allocation needs.
    if (least >= step) throw;
    page_manager_->ExtendFile(least);
  }
  const int32_t old_total = total_page_count_;
  total_page_count_ = page_manager_->DBHeader().TotalPageCount;
  const int32_t new_last_pfs = (total_page_count_ - 1) / pfs_span;
  const int32_t new_last_eam = (total_page_count_ - 1) / eam_span;
  std::vector<int32_t> new_eam_pages;
  for (int32_t g = old_last_eam + 1; g <= new_last_eam; ++g) new_eam_pages.push_back(geometry_.EAMPageOfGroup(g));
  try {
    // A new PFS map is born with the bits of the new EAM maps it covers.
    for (int32_t g = old_last_pfs + 1; g <= new_last_pfs; ++g) {
      CreateMapPage(geometry_.PFSPageOfGroup(g), ptPFS, new_eam_pages);
    }
    for (int32_t eam_page : new_eam_pages) CreateMapPage(eam_page, ptEAM, {});
  } catch (...) {
    // The header must never count pages whose maps are missing: every
    // later search would read them and fail. The new pages are uncounted
    // again (the bytes stay beyond the count for the next extension).
    total_page_count_ = old_total;
    page_manager_->DBHeader().TotalPageCount = old_total;
    throw;
  }
  last_used_page_no_ = static_cast<int32_t>(new_page);
  SaveCountersCountingAllocation();
  for (int32_t eam_page : new_eam_pages) {
    if (geometry_.PFSPageFor(eam_page) / pfs_span <= old_last_pfs) SetPFSBitIfClear(eam_page);
  }
  for (int32_t g = old_last_pfs + 1; g <= new_last_pfs; ++g) UpdateEAMState(geometry_.PFSPageOfGroup(g));
  for (int32_t eam_page : new_eam_pages) UpdateEAMState(eam_page);
  // A used bit here can only be the leftover of a writer that died between
  // setting it and counting the page in the header (files written before
  // the header went first): no commit can have written the page, so it is
  // handed out again instead of failing every allocation that follows.
  SetPFSBitIfClear(static_cast<int32_t>(new_page));
  UpdateEAMState(static_cast<int32_t>(new_page));
  return static_cast<int32_t>(new_page);
}

void TZORDatabaseFreeSpaceManager::SetPFSBitIfClear(int32_t page_no) {
  if (!GetPageUsageFromPFS(page_no)) SetPFSBit(page_no, true);
}

void TZORDatabaseFreeSpaceManager::SetPageUsage(int32_t page_no, bool used) {
  SetPFSBit(page_no, used);
  UpdateEAMState(page_no);
}

void TZORDatabaseFreeSpaceManager::SetPFSBit(int32_t page_no, bool used) {
  if (page_no < 0 || page_no >= total_page_count_) {
    throw EZORException(err::kFreeSpaceSetBitOutOfRange, {page_no, total_page_count_});
  }
  MapPage pfs(this, geometry_.PFSPageFor(page_no), ptPFS, err::kFreeSpaceSetBitMapPage,
              suppress_db_header_errors_);
  const int32_t index = geometry_.PFSByte(page_no);
  const uint8_t mask = static_cast<uint8_t>(1u << geometry_.PFSBit(page_no));
  const uint8_t byte = pfs.Data()[index];
  if (used && (byte & mask)) throw EZORException(err::kFreeSpacePageAlreadyUsed, {page_no});
  if (!used && !(byte & mask)) throw EZORException(err::kFreeSpacePageAlreadyFree, {page_no});
  pfs.SetByte(index, used ? byte | mask : byte & ~mask);
  pfs.Save();
}

bool TZORDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t page_no) {
  // The map exists when its page lies inside the file. (Testing the last
  // used page instead misses maps above it after a release, and an extent
  // that is full would be recorded as having free pages.)
  const int32_t pfs_page = geometry_.PFSPageFor(page_no);
  if (pfs_page >= total_page_count_) return false;
  MapPage pfs(this, pfs_page, ptPFS, err::kFreeSpaceUsageMapPage,
              suppress_db_header_errors_);
  return (pfs.Data()[geometry_.PFSByte(page_no)] >> geometry_.PFSBit(page_no)) & 1;
}

void TZORDatabaseFreeSpaceManager::UpdateEAMState(int32_t page_no) {
  if (page_no < 0 || page_no >= total_page_count_) {
    throw EZORException(err::kFreeSpaceUsageOutOfRange, {page_no, total_page_count_});
  }
  MapPage eam(this, geometry_.EAMPageFor(page_no), ptEAM, err::kFreeSpaceUpdateExtentMapPage,
              suppress_db_header_errors_);
  const int32_t e = geometry_.PageCountInExtent();
  const int32_t extent = page_no / e;
  const int64_t first = int64_t{extent} * e;
  int32_t used = 0, free = 0;
  // One read per PFS group the extent touches, not one per page.
  std::unique_ptr<MapPage> pfs;
  for (int64_t p = first; p < first + e && !(used > 0 && free > 0); ++p) {
    const int32_t page = static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));
    const int32_t pfs_page = geometry_.PFSPageFor(page);
    bool in_use = false;
    if (pfs_page < total_page_count_) {
      if (pfs == nullptr || pfs->PageNo() != pfs_page)
        pfs = std::make_unique<MapPage>(this, pfs_page, ptPFS, err::kFreeSpaceUsageMapPage,
                                        suppress_db_header_errors_);
      in_use = (pfs->Data()[geometry_.PFSByte(page)] >> geometry_.PFSBit(page)) & 1;
    }
    (in_use ? used : free)++;
  }
  const uint8_t state = used > 0 && free == 0 ? kExtentFull : (used + free == 0 ? 0 : kExtentHasFree);
  const int32_t index = geometry_.EAMByte(extent);
  const int shift = geometry_.EAMShift(extent);
  const uint8_t byte = eam.Data()[index];
  eam.SetByte(index, static_cast<uint8_t>((byte & ~(3u << shift)) | (state << shift)));
  eam.Save();
}

int32_t TZORDatabaseFreeSpaceManager::ReclaimPages(const std::function<bool(int32_t page_no)>& unwritten) {
  int32_t reclaimed = 0;
  ChangeUnderHeaderLock(err::kFreeSpaceReclaimLocked, [&] {
    if (last_used_page_no_ == -1) return;
    const int32_t span = geometry_.PFSPagesAddressed();
    std::vector<int32_t> orphans;
    std::vector<int32_t> unmarked_maps;
    for (int32_t group = 0; group <= (total_page_count_ - 1) / span; ++group) {
      MapPage pfs(this, geometry_.PFSPageOfGroup(group), ptPFS, err::kFreeSpaceReclaimMapPage,
                  suppress_db_header_errors_);
      const int64_t first = int64_t{group} * span;
      const int64_t end = std::min<int64_t>(first + span, total_page_count_);
      for (int64_t page = first; page < end; ++page) {
        const int32_t p = static_cast<int32_t>(page);
        const bool used = (pfs.Data()[geometry_.PFSByte(p)] >> geometry_.PFSBit(p)) & 1;
        if (IsSystemPage(p)) {
          if (!used) unmarked_maps.push_back(p);
        } else if (used && unwritten(p)) {
          orphans.push_back(p);
        }
      }
    }
    for (int32_t p : unmarked_maps) SetPageUsage(p, true);
    for (int32_t p : orphans) SetPageUsage(p, false);
    reclaimed = static_cast<int32_t>(orphans.size());
    last_used_page_no_ = FindLastUsedPage();
    Shrink();
  });
  return reclaimed;
}

void TZORDatabaseFreeSpaceManager::FreePage(int32_t page_no) {
  ChangeUnderHeaderLock(err::kFreeSpaceReleaseLocked, [&] {
    SetPageUsage(page_no, false);
    last_used_page_no_ = FindLastUsedPage();
    Shrink();
  });
}

int32_t TZORDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (last_used_page_no_ == -1) return -1;
  const int32_t span = geometry_.PFSPagesAddressed();
  for (int32_t group = std::max(total_page_count_ - 1, 0) / span; group >= 0; --group) {
    MapPage pfs(this, geometry_.PFSPageOfGroup(group), ptPFS, err::kFreeSpaceLastUsedMapPage,
                suppress_db_header_errors_);
    const uint8_t* bits = pfs.Data();
    for (int32_t at = pfs.DataSize() - 1; at >= 0; --at) {
      if (bits[at] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        if (!((bits[at] >> bit) & 1)) continue;
        const int64_t page = int64_t{group} * span + 8 * int64_t{at} + bit;
        if (page <= INT32_MAX && !IsSystemPage(static_cast<int32_t>(page))) return static_cast<int32_t>(page);
      }
    }
  }
  return -1;
}

void TZORDatabaseFreeSpaceManager::Shrink() {
  const int32_t step = DelPagesStep();
  const int32_t surplus = total_page_count_ - last_used_page_no_ - 1;
  if (step <= 0 || surplus < step) return;
  int32_t cut = surplus / step * step;
  // A file with pages in use never ends in a map page: the maps of the
  // last groups must exist for the next search.
  while (cut > 0 && last_used_page_no_ >= 0 && IsSystemPage(total_page_count_ - cut - 1)) --cut;
  // Map pages cut off with the tail keep no bit in the maps that remain, or
  // extending over them again would find them "already used".
  const int32_t new_total = total_page_count_ - cut;
  const int32_t eam_span = geometry_.EAMPagesAddressed();
  for (int32_t group = new_total / eam_span; group <= (total_page_count_ - 1) / eam_span; ++group) {
    const int32_t eam_page = geometry_.EAMPageOfGroup(group);
    if (eam_page >= new_total && eam_page < total_page_count_ && geometry_.PFSPageFor(eam_page) < new_total) {
      SetPFSBit(eam_page, false);
    }
  }
  // TruncateFile writes the header: it must already name the new last page.
  page_manager_->DBHeader().LastUsedPageNo = last_used_page_no_;
  page_manager_->TruncateFile(cut);
  total_page_count_ = page_manager_->DBHeader().TotalPageCount;
}

}  // namespace zor
