// How a BLOB column codes its values (compression algorithm, mode and
// block size), and a stored value re-coded for another column.
//
// Every engine keeps a value in the stored form of the compressed BLOB
// stream (zor_compressed_blob_stream.h): block records of the column's
// block size compressed with its algorithm and mode, or the plain bytes for
// a column without compression. A value copied between columns without
// decompressing it (GetDirectBlobData / SetDirectBlobData) can therefore
// only be taken as it is when both columns code alike; otherwise it is
// decoded and coded again, so that the target column holds its values in
// its own coding and reads them back equal.
#pragma once

#include <cstdint>

#include "engine/core/base/zor_compression_algorithm.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_table_data.h"

namespace zor {

struct TZORBLOBCoding {
  TZORCompressionAlgorithm Algorithm = acaNone;
  uint8_t Mode = 0;
  int32_t BlockSize = 0;
};

// The coding of a BLOB column.
TZORBLOBCoding BLOBCodingOf(const TZORFieldDef& def);
// The coding a direct-data descriptor names (BlockSize 0: not known).
TZORBLOBCoding BLOBCodingOf(const TZORPartialTemporaryBLOBDescriptor& descriptor);
// Writes a column's coding into a descriptor that hands out its value.
void SetBLOBCoding(TZORPartialTemporaryBLOBDescriptor& descriptor, const TZORBLOBCoding& coding);
// Whether values stored under `from` are stored exactly as `to` stores
// them: the same algorithm and, with compression, the same mode and block
// size. An unknown `from` (BlockSize 0) counts as the same.
bool SameBLOBCoding(const TZORBLOBCoding& from, const TZORBLOBCoding& to);

// A value's stored form.
struct TZORCodedBLOB {
  TZORBuffer Data;   // Size bytes of engine memory; null when Size is 0
  int64_t Size = 0;
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
};

// The value of `descriptor.CompressedSize` bytes at `data`, coded as the
// descriptor says, decoded and coded for `to`. A value the descriptor does
// not describe ends in the compressed stream's errors (10082, 10083, 10088,
// 10089); a value too large for one engine block in 30015.
TZORCodedBLOB RecodeBLOB(const void* data, const TZORPartialTemporaryBLOBDescriptor& descriptor,
                         const TZORBLOBCoding& to);

}  // namespace zor
