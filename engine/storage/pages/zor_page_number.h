// IsUserPageNo: whether a page number taken from stored bytes (a record id,
// a BLOB id or list, an index entry) can name a page that users get from a
// page manager: above 0, below the page count and, in a database file, not
// a free-space map page.
//
// The disk page count is read from the file header under its byte lock;
// to keep that off every navigation step, numbers below the count last
// read are accepted at once and only larger ones ask the file again (other
// processes may have grown it). A number of a page that another process
// cut off since then fails in the page read, as any vanished page does.
#pragma once

#include <cstdint>

namespace zor {

class TZORPageManager;
class TZORDiskPageManager;

bool IsUserPageNo(TZORPageManager* page_manager, int32_t page_no);
// The same for a disk page manager known as one (no type test per call).
bool IsUserPageNo(TZORDiskPageManager* disk, int32_t page_no);

}  // namespace zor
