// Buffer-to-buffer calls over zlib's streaming deflate and inflate.
//
// Compression: deflate at the given level (0 .. 9) with window bits 15,
// memory level 8 and the default strategy, called with Z_FINISH until the
// stream ends. The output starts at (n + n/10 + 12) rounded up to a multiple
// of 256 and grows by 256 bytes whenever deflate asks for more, so the bytes
// are exactly those of any other deflate of the input with these settings
// (a stored stream at level 0 may split its blocks differently).
//
// Decompression: inflate with window bits 15. With a known expected size the
// output is allocated once at that size and a stream that would produce more
// is refused; with an unknown size (0) it grows in steps of the input size
// rounded to 256. A stream asking for a preset dictionary is refused: the
// engine never writes one.
//
// Failures are raised as EZlibError descendants, engine exceptions whose
// text is "error <status>" followed by what went wrong (zlib's own message
// when it gives one); codes 40114-40121. The dispatcher turns them into a
// false answer and hands their text to its caller.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/zor_except.h"

namespace zor {

class EZlibError : public EZORException {
 public:
  using EZORException::EZORException;
};
// A zlib call made while compressing failed.
class ECompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};
// The compressed data is damaged, truncated, or holds more than expected.
class EDecompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

std::vector<uint8_t> ZLibCompressBuffer(const void* in_buf, int32_t in_bytes, int level);

// out_estimate: the expected size, or 0 when unknown.
std::vector<uint8_t> ZLibDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                          int32_t out_estimate);

}  // namespace zor
