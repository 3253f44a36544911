// The working copy behind every engine's BLOB streams: opening one on a
// column of a record, and taking a written one back.
//
// A stream on a BLOB column works on a private copy of the value: a
// temporary container (zor_temporary_stream.h) holding the value's stored
// form, and a compressed BLOB stream over it with the column's coding. The
// component layer's local BLOB stream wraps the two (made through the BLOB
// stream services of the core); when the stream comes back to be stored,
// the working copy is taken out of it again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_stream.h"
#include "engine/core/cursor/zor_navigation_info.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/storage/blobs/zor_blob_coding.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"

namespace zor {

class TZORCursor;

// Writes a stored value into the container (at its start) and sets the
// descriptor's NumBlocks and UncompressedSize.
using TZORFillBLOBContainer = std::function<void(TZORStream& container, TZORBLOBDescriptor& descriptor)>;

// A local BLOB stream for the cursor's column `field_no` (of the table)
// with the column's coding: empty without `fill`, else the value `fill`
// writes. The caller's codes: a column with block size 0 raises
// `block_size_zero_code` ("Stream block size = 0 is not allowed"), a stored
// size below 0 `invalid_size_code` ("Invalid blob field size"). A
// container made with disable_temp_files never leaves memory.
std::unique_ptr<TZORStream> OpenBLOBWorkingCopy(TZORCursor& cursor, int32_t field_no, const TZORFieldDef& def,
                                                TZORBLOBOpenMode open_mode, bool disable_temp_files,
                                                const ZORError& block_size_zero_code,
                                                const ZORError& invalid_size_code, const TZORFillBLOBContainer& fill);

// The working copy of a stream OpenBLOBWorkingCopy made; 41920 for any
// other stream.
TZORCompressedBLOBStream& BLOBWorkingCopyOf(TZORStream& blob_stream);

// The working copy's stored form in one engine block, with its NumBlocks
// and size. A container that gives fewer bytes than it holds raises the
// caller's `short_read_code` ("Cannot read from stream. Position = %d,
// Stream size = %d, Block size = %d, Bytes Read = %d").
TZORCodedBLOB ReadBLOBWorkingCopy(TZORCompressedBLOBStream& working_copy, const ZORError& short_read_code);

}  // namespace zor
