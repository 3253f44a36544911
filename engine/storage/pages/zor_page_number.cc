// Checks of stored page numbers (see the header).
#include "engine/storage/pages/zor_page_number.h"

#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

// Accepts numbers from 1 up to just below the page count, and hands a disk manager over to the
// stricter overload.
bool IsUserPageNo(TZORPageManager* page_manager, int32_t page_no) {
  if (page_no <= 0) return false;
  auto* disk = dynamic_cast<TZORDiskPageManager*>(page_manager);
  if (disk == nullptr) return page_no < page_manager->GetPageCount();
  return IsUserPageNo(disk, page_no);
}

bool IsUserPageNo(TZORDiskPageManager* disk, int32_t page_no) {
  if (page_no <= 0) return false;
  // With a header count of 10, page 9 passes without calling GetPageCount, while page 10 needs
  // that second count.
  if (page_no >= disk->DBHeader().TotalPageCount && page_no >= disk->GetPageCount()) return false;
  return disk->FreeSpaceManager() == nullptr || !disk->FreeSpaceManager()->IsSystemPage(page_no);
}

}  // namespace zor
