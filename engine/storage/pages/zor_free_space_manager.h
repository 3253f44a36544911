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
// Nothing is trusted between calls: every GetPage and FreePage reloads the
// header's counters first, because other processes allocate too. Map pages
// never enter the page cache; each access reads a private copy and writes it
// back only when a byte changed. Map pages are never enciphered.
//
// Invariants kept: no PFS or EAM page number is ever handed out; the last
// page of a file that holds pages in use is never a map page, so the map
// pages of the last groups always exist; an extent's EAM state is 3 exactly
// when all its pages are used (as far as an allocation or release of one of
// its pages last evaluated it).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/base/zor_error_codes.h"
#include "engine/storage/file/zor_database_format.h"

namespace zor {

class TZORDiskPageManager;
class TZORPage;

class TZORDatabaseFreeSpaceManager {
 public:
  // Takes the geometry and counters from the page manager's header.
  explicit TZORDatabaseFreeSpaceManager(TZORDiskPageManager* page_manager);

  // A newly allocated page number (the argument has no effect).
  int32_t GetPage(int32_t desired_start_page_no);
  void FreePage(int32_t page_no);
  // 30434 for a PFS or EAM page number.
  void CheckPageNoForSystemPages(int32_t page_no) const;
  bool GetPageUsageFromPFS(int32_t page_no);
  bool IsSystemPage(int32_t page_no) const { return geometry_.IsSystemPage(page_no); }

  int32_t AddPagesStep() const;
  int32_t DelPagesStep() const { return AddPagesStep(); }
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
  // Runs `change` under the header lock between a reload and a save of the
  // counters; the counters are saved and the lock released also when it
  // raises.
  void ChangeUnderHeaderLock(const ZORError& lock_error_code, const std::function<void()>& change);
  int32_t SearchFreePage();
  int32_t SearchEAMPage(int32_t eam_page_no);
  int32_t AllocateByExtending();
  void SetPageUsage(int32_t page_no, bool used);
  void SetPFSBit(int32_t page_no, bool used);
  void UpdateEAMState(int32_t page_no);
  void CreateMapPage(int32_t page_no, uint16_t page_type);
  int32_t FindLastUsedPage();
  void Shrink();

  TZORDiskPageManager* page_manager_;
  TZORFreeSpaceGeometry geometry_;
  int32_t last_used_page_no_;
  int32_t total_page_count_;
  int32_t loaded_last_used_ = -1;
  int32_t loaded_total_ = 0;
  bool suppress_db_header_errors_ = false;
};

}  // namespace zor
