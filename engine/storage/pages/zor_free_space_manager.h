// TZORDatabaseFreeSpaceManager: which page number a new page gets, and
// taking freed pages back.
//
// It keeps the PFS maps (one bit per page, 1 = used) and the EAM maps (two
// bits per extent: 3 full, 1 some pages free, 0 never evaluated) of the
// database file, grows the file by steps when no free page is left and cuts
// it when enough pages at its end are free. Allocation and release take
// effect in the file at once, under the file-header byte lock, whatever the
// transaction of the session that asked.
//
// Order of writes: an allocation writes the header (counters, and this
// connection's unsettled-allocation count) before it sets a used bit, so a
// writer killed at any write leaves no used bit above LastUsedPageNo; a
// release clears the bit before the header lowers the counters; a shrink
// writes the header before the file is cut. A page allocated and never
// committed (the writer died) keeps its bit until ReclaimPages runs at the
// next connection to a file no other connection has open.
//
// Nothing is trusted between calls: every GetPage and FreePage reloads the
// header's counters first, because other processes allocate too. Map pages
// never enter the page cache; each access reads a private copy and writes it
// back only when a byte changed. Map pages are never enciphered.
//
// A page found free in the maps is handed out only when its own header
// agrees (never written, or stamped freed by its release); otherwise the
// maps are damaged and the allocation fails (42703) instead of overwriting
// live data. A map page that cannot be read or is of another type fails the
// operation with the caller's step code (damage as well); with
// SuppressDBHeaderErrors (a repair, which rebuilds a copy of the file) it is
// made anew calling every page it maps used, so the repair can grow its copy
// without handing out a page that may hold data.
//
// Invariants kept: no PFS or EAM page number is ever handed out; the last
// page of a file that holds pages in use is never a map page, so the map
// pages of the last groups always exist; an extent's EAM state is 3 exactly
// when all its pages are used (as far as an allocation or release of one of
// its pages last evaluated it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/file/zor_database_format.h"

namespace zor {

class TZORDiskPageManager;
class TZORPage;

class TZORDatabaseFreeSpaceManager {
 public:
  // Takes the geometry and counters from the page manager's header.
  explicit TZORDatabaseFreeSpaceManager(TZORDiskPageManager* page_manager);

  // A newly allocated page number (the argument has no effect). 42703 for a
  // page the map calls free that holds a page; with SuppressDBHeaderErrors
  // (a repair or a copy that ignores errors) such a page is marked used
  // and the search goes on.
  int32_t GetPage(int32_t desired_start_page_no);
  void FreePage(int32_t page_no);
  // 30434 for a PFS or EAM page number.
  void CheckPageNoForSystemPages(int32_t page_no) const;
  bool GetPageUsageFromPFS(int32_t page_no);
  bool IsSystemPage(int32_t page_no) const { return geometry_.IsSystemPage(page_no); }

  int32_t AddPagesStep() const;
  int32_t DelPagesStep() const { return AddPagesStep(); }
  // Gives back to the maps every used page for which `unwritten` answers
  // true (a page no commit ever wrote), sets the bits of map pages that
  // lack them, and shrinks the file as a release would. Only sound while no
  // other connection holds allocations of its own. The number of pages
  // given back.
  int32_t ReclaimPages(const std::function<bool(int32_t page_no)>& unwritten);
  // This connection has no allocation left uncommitted: it leaves the
  // header's count of unsettled allocations (in the in-memory header, which
  // the caller writes under the header lock).
  void SettleAllocations();
  bool HoldsUnsettledAllocations() const { return holds_unsettled_; }

  bool SuppressDBHeaderErrors() const { return suppress_db_header_errors_; }
  void SetSuppressDBHeaderErrors(bool value) { suppress_db_header_errors_ = value; }
  const TZORFreeSpaceGeometry& Geometry() const { return geometry_; }
  int32_t LastUsedPageNo() const { return last_used_page_no_; }
  int32_t TotalPageCount() const { return total_page_count_; }

 private:
  class MapPage;

  void LockHeader(const ZORError& error_code);
  void ReloadCounters();
  void SaveCounters();
  // Saves the counters and, with this connection's first unsettled
  // allocation, counts it in the header.
  void SaveCountersCountingAllocation();
  // Runs `change` under the header lock between a reload and a save of the
  // counters; the counters are saved and the lock released also when it
  // raises.
  void ChangeUnderHeaderLock(const ZORError& lock_error_code, const std::function<void()>& change);
  int32_t SearchFreePage();
  int32_t SearchEAMPage(int32_t eam_page_no);
  int32_t AllocateByExtending();
  void SetPageUsage(int32_t page_no, bool used);
  void SetPFSBit(int32_t page_no, bool used);
  void SetPFSBitIfClear(int32_t page_no);
  void UpdateEAMState(int32_t page_no);
  // A new map page; a PFS page is born with the bits of `used_pages` it maps.
  void CreateMapPage(int32_t page_no, uint16_t page_type, const std::vector<int32_t>& used_pages);
  int32_t FindLastUsedPage();
  void Shrink();

  TZORDiskPageManager* page_manager_;
  TZORFreeSpaceGeometry geometry_;
  int32_t last_used_page_no_;
  int32_t total_page_count_;
  int32_t loaded_last_used_ = -1;
  int32_t loaded_total_ = 0;
  bool suppress_db_header_errors_ = false;
  // This connection is counted in the header's UnsettledAllocations.
  bool holds_unsettled_ = false;
  // Page buffers of map pages read before, for the next reads (MapPage).
  std::vector<std::unique_ptr<uint8_t[]>> spare_map_buffers_;
};

}  // namespace zor
