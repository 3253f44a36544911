// Working copies of BLOB values: temporary container, compressed stream,
// local stream.
#include "engine/storage/blobs/zor_blob_working_copy.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_temporary_stream.h"
#include "engine/core/services/zor_blob_stream_services.h"

namespace zor {

std::unique_ptr<TZORStream> OpenBLOBWorkingCopy(TZORCursor& cursor, int32_t field_no, const TZORFieldDef& def,
                                                TZORBLOBOpenMode open_mode, bool disable_temp_files,
                                                const ZORError& block_size_zero_code,
                                                const ZORError& invalid_size_code, const TZORFillBLOBContainer& fill) {
  TZORBLOBDescriptor descriptor;
  descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm;
  descriptor.CompressionMode = def.BLOBCompressionMode;
  descriptor.BlockSize = def.BLOBBlockSize;
  // Refused here because the compressed stream, when it creates a value, would quietly replace a
  // block size of 0 by a default for the mode.
  if (descriptor.BlockSize <= 0) throw EZORException(block_size_zero_code);
  // Declared before working_copy, which points to it: if something below throws, the stream is
  // destroyed before its container.
  auto container = std::make_unique<TZORTemporaryStream>(disable_temp_files);
  std::unique_ptr<TZORCompressedBLOBStream> working_copy;
  if (fill) {
    fill(*container, descriptor);
    // Negative numbers would otherwise pass as an empty value: the header loop would run zero
    // times, and pass-through mode clamps the size to 0.
    if (descriptor.UncompressedSize < 0 || descriptor.NumBlocks < 0)
      throw EZORException(invalid_size_code);
    container->Seek(0, soBeginning);
    working_copy = std::make_unique<TZORCompressedBLOBStream>(*container, descriptor, false);
  } else {
    working_copy = std::make_unique<TZORCompressedBLOBStream>(*container, descriptor, true);
  }
  // Both objects are handed over together, since the compressed stream is of use only while its
  // container lives.
  std::unique_ptr<TZORStream> stream = BLOBStreamServices().NewLocalBLOBStream(
      std::move(working_copy), std::move(container), cursor, open_mode, field_no);
  stream->SetBlockSize(descriptor.BlockSize);
  return stream;
}

TZORCompressedBLOBStream& BLOBWorkingCopyOf(TZORStream& blob_stream) {
  // The cast gives null both for a null result and for a stream of another type, so either one
  // raises.
  auto* working_copy = dynamic_cast<TZORCompressedBLOBStream*>(BLOBStreamServices().WorkingCopyOf(blob_stream));
  if (working_copy == nullptr) throw EZORException(err::kBlobWorkingCopyForeignStream);
  return *working_copy;
}

TZORCodedBLOB ReadBLOBWorkingCopy(TZORCompressedBLOBStream& working_copy, const ZORError& short_read_code) {
  TZORStream& container = working_copy.CompressedStream();
  TZORCodedBLOB coded;
  // Size counts the container's bytes, block headers included, while UncompressedSize below counts
  // the value's own bytes.
  coded.Size = container.GetSize();
  coded.NumBlocks = static_cast<int32_t>(working_copy.BLOBDescriptor().NumBlocks);
  coded.UncompressedSize = working_copy.GetSize();
  if (coded.Size <= 0) return coded;
  coded.Data = AllocBuffer(coded.Size);
  container.Seek(0, soBeginning);
  int64_t done = 0;
  while (done < coded.Size) {
    // Read takes a 32-bit count, so a larger container is read in pieces: 2.5 GiB goes as 1 GiB, 1
    // GiB and 0.5 GiB. A short read just continues from where it ended; one that gives nothing
    // raises.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(coded.Size - done, 1 << 30));
    const int32_t got = container.Read(coded.Data.get() + done, want);
    if (got <= 0)
      throw EZORException(short_read_code, {int64_t{0}, coded.Size, coded.Size, done});
    done += got;
  }
  return coded;
}

}  // namespace zor
