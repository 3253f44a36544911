// TZORPageManagerServices: what the shared table logic needs of a database's page
// manager. The storage's page manager derives from it and adds the pages,
// the cache and the commits; the core only applies or drops a session's
// changes and asks how many bytes of a page hold data (the unit of the
// scan planner's costs).
#pragma once

#include <cstdint>

namespace zor {

class TZORPageManagerServices {
 public:
  virtual ~TZORPageManagerServices() = default;
  // Writes (commits) or drops the pages a session changed.
  virtual void ApplyChanges(int32_t session_id) = 0;
  virtual void CancelChanges(int32_t session_id) = 0;
  // Bytes of a page that hold data: the unit of the scan planner's costs.
  virtual int32_t GetPageDataSize() const = 0;
};

}  // namespace zor
