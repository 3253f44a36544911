// Re-coding a stored BLOB value through two compressed BLOB streams.
#include "engine/storage/blobs/zor_blob_coding.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"

namespace zor {

namespace {

// Uncompressed bytes moved per step: at most one block of either side.
constexpr int32_t kCopyStep = 1 << 20;

}  // namespace

TZORBLOBCoding BLOBCodingOf(const TZORFieldDef& def) {
  return {def.BLOBCompressionAlgorithm, def.BLOBCompressionMode, def.BLOBBlockSize};
}

TZORBLOBCoding BLOBCodingOf(const TZORPartialTemporaryBLOBDescriptor& descriptor) {
  return {descriptor.CompressionAlgorithm, descriptor.CompressionMode, descriptor.BlockSize};
}

void SetBLOBCoding(TZORPartialTemporaryBLOBDescriptor& descriptor, const TZORBLOBCoding& coding) {
  descriptor.CompressionAlgorithm = coding.Algorithm;
  descriptor.CompressionMode = coding.Mode;
  descriptor.BlockSize = coding.BlockSize;
}

bool SameBLOBCoding(const TZORBLOBCoding& from, const TZORBLOBCoding& to) {
  // An unknown source coding is taken as matching before anything else is compared, so such a
  // value is not decoded by guesswork.
  if (from.BlockSize == 0) return true;
  if (from.Algorithm != to.Algorithm) return false;
  // Plain bytes carry no trace of mode or block size, so without compression a difference in those
  // two does not matter.
  return from.Algorithm == acaNone || (from.Mode == to.Mode && from.BlockSize == to.BlockSize);
}

TZORCodedBLOB RecodeBLOB(const void* data, const TZORPartialTemporaryBLOBDescriptor& descriptor,
                         const TZORBLOBCoding& to) {
  // The decoder reads from a stream, so the caller's bytes are copied into one first; data is not
  // touched when CompressedSize is 0 or less.
  TZORMemoryStream source;
  if (descriptor.CompressedSize > 0) {
    source.SetSize(descriptor.CompressedSize);
    std::memcpy(source.Buffer(), data, static_cast<size_t>(descriptor.CompressedSize));
  }
  TZORBLOBDescriptor in;
  in.BlockSize = descriptor.BlockSize;
  in.NumBlocks = descriptor.NumBlocks;
  in.UncompressedSize = descriptor.UncompressedSize;
  in.CompressionAlgorithm = descriptor.CompressionAlgorithm;
  in.CompressionMode = descriptor.CompressionMode;
  // Opening with false loads and checks the existing block headers, so a damaged layout raises
  // here, before anything has been coded.
  TZORCompressedBLOBStream reader(source, in, false);

  TZORMemoryStream target;
  TZORBLOBDescriptor out;
  out.BlockSize = to.BlockSize;
  out.CompressionAlgorithm = to.Algorithm;
  out.CompressionMode = to.Mode;
  TZORCompressedBLOBStream writer(target, out, true);

  const int64_t size = reader.GetSize();
  // An empty value still gets a one-byte buffer, but the loop below does not run and the result
  // keeps Size 0 and null Data.
  const int32_t step = static_cast<int32_t>(std::min<int64_t>(kCopyStep, std::max<int64_t>(size, 1)));
  TZORBuffer chunk = AllocBuffer(step);
  for (int64_t done = 0; done < size;) {
    // A step need not match a block. With target blocks of 1572864 bytes, the second step of
    // 1048576 adds 524288 bytes to the first block, which the writer compresses again, and starts
    // the second block with the other 524288.
    const auto want = static_cast<int32_t>(std::min<int64_t>(step, size - done));
    ReadStreamBuffer(chunk.get(), want, reader, err::kBlobCodingRecodeRead);
    WriteStreamBuffer(chunk.get(), want, writer, err::kBlobCodingRecodeWrite);
    done += want;
  }

  TZORCodedBLOB result;
  // The writer keeps no bytes pending between calls, so after the last write the target holds the
  // whole stored form and the descriptor has the final block count.
  result.Size = target.GetSize();
  result.NumBlocks = static_cast<int32_t>(writer.BLOBDescriptor().NumBlocks);
  result.UncompressedSize = writer.GetSize();
  if (result.Size > 0) {
    result.Data = AllocBuffer(result.Size);
    std::memcpy(result.Data.get(), target.Buffer(), static_cast<size_t>(result.Size));
  }
  return result;
}

}  // namespace zor
