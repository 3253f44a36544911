// Buffer-to-buffer calls of libbz2.
//
// Compression: BZ2_bzBuffToBuffCompress with blockSize100k = the mode (bzip2
// accepts 1 .. 9), verbosity 0 and work factor 0, into a buffer of
// round(n * 1.01) + 600 bytes, bzip2's documented worst case.
//
// Decompression: BZ2_bzBuffToBuffDecompress (small 0, verbosity 0). With a
// known expected size the output is allocated once at that size and data
// that would produce more is refused; with an unknown size (0) the output
// starts at 10 x the input rounded up to 64 KiB and doubles, decompressing
// again from the start each time, as the buffer call requires.
//
// Failures are raised as EBZip2Error descendants, engine exceptions whose
// text is "error <status>" (codes 40122-40126).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/zor_except.h"

namespace zor {

class EBZip2Error : public EZORException {
 public:
  using EZORException::EZORException;
};
class EBZCompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};

std::vector<uint8_t> BZipCompressBuffer(const void* in_buf, int32_t in_bytes,
                                        int32_t block_size_100k);

// out_estimate: the expected size, or 0 when unknown.
std::vector<uint8_t> BZipDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                          int32_t out_estimate);

}  // namespace zor
