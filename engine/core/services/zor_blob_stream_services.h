// What the storage engines ask of the component layer's local BLOB stream.
//
// A table data hands a cursor a stream on one BLOB column of its current
// record (InternalCreateBlobStream): a TZORLocalBLOBStream of the component
// layer, which works on a private working copy of the value (a compressed
// BLOB stream over a temporary container) and reaches the table only when
// the cursor closes it and the record is posted. The storage cannot name
// that class, so it makes the stream through these services and, when the
// stream comes back to be stored (WriteBLOBFieldToRecordBuffer), asks them
// for the working copy. EngineInit installs the component layer's
// implementation; nothing registers itself.
//
// Until services are installed, every call raises EZORException 41917
// "BLOB stream services are not installed. Call EngineInit first".
//
// Thread safety: install before the engine is used and uninstall only when
// it is idle.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/zor_stream.h"
#include "engine/core/cursor/zor_navigation_info.h"

namespace zor {

class TZORCursor;

class TZORBLOBStreamServices {
 public:
  virtual ~TZORBLOBStreamServices() = default;
  // A local BLOB stream for the cursor's column `field_no` (a column of the
  // table) over `working_copy`, a compressed BLOB stream over `container`;
  // the stream owns both.
  virtual std::unique_ptr<TZORStream> NewLocalBLOBStream(std::unique_ptr<TZORStream> working_copy,
                                                         std::unique_ptr<TZORStream> container, TZORCursor& cursor,
                                                         TZORBLOBOpenMode open_mode, int32_t field_no) = 0;
  // The working copy of a stream these services made, or null for any other
  // stream.
  virtual TZORStream* WorkingCopyOf(TZORStream& stream) = 0;
};

// Installs the services (not owned; they must outlive their use). Null
// uninstalls.
void InstallBLOBStreamServices(TZORBLOBStreamServices* services);
// The installed services, or null.
TZORBLOBStreamServices* InstalledBLOBStreamServices();
// The installed services; raises 41917 when there are none.
TZORBLOBStreamServices& BLOBStreamServices();

}  // namespace zor
