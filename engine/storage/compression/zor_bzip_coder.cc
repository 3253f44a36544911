/*
 * Wraps libbz2's one-shot calls so that callers get a vector of exactly the produced length or an
 * engine exception carrying the library's status. Both directions allocate the output first, pass
 * its capacity in dest_len and cut the vector to the length the library writes back there. Only
 * decompression of unknown size retries with a larger buffer.
 */
#include "engine/storage/compression/zor_bzip_coder.h"

#include <bzlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zor {
namespace {

constexpr int64_t kMaxOutput = std::numeric_limits<int32_t>::max();

// The library's input parameter is a non-const pointer although it only reads the bytes, hence the
// cast.
char* Source(const void* in_buf) { return static_cast<char*>(const_cast<void*>(in_buf)); }

}  // namespace

std::vector<uint8_t> BZipCompressBuffer(const void* in_buf, int32_t in_bytes,
                                        int32_t block_size_100k) {
  if (in_bytes < 0) throw EBZCompressionError(err::kBZipCompressInvalidSize, {BZ_PARAM_ERROR});
  // bzip2's worst case; nearbyint rounds ties to even.
  const int64_t size = static_cast<int64_t>(std::nearbyint(in_bytes * 1.01)) + 600;
  if (size > kMaxOutput) throw EBZCompressionError(err::kBZipCompressTooLarge, {BZ_MEM_ERROR});
  std::vector<uint8_t> out(static_cast<size_t>(size));
  unsigned int dest_len = static_cast<unsigned int>(size);
  const int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &dest_len,
                                              Source(in_buf), static_cast<unsigned int>(in_bytes),
                                              block_size_100k, 0, 0);
  if (status < 0) throw EBZCompressionError(err::kBZipCompressFailed, {status});
  out.resize(dest_len);
  return out;
}

std::vector<uint8_t> BZipDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                          int32_t out_estimate) {
  if (in_bytes < 0 || out_estimate < 0) throw EBZDecompressionError(err::kBZipDecompressInvalidSize, {BZ_PARAM_ERROR});
  const bool bounded = out_estimate > 0;
  // An input of 20000 bytes gives 200000, rounded up to 262144; an empty input starts at 65536.
  // The product is formed in 64 bits because ten times an int32 can overflow.
  int64_t size = bounded ? out_estimate
                         : std::max<int64_t>((int64_t{in_bytes} * 10 + 65535) & ~int64_t{65535},
                                             65536);
  std::vector<uint8_t> out;
  for (;;) {
    out.resize(static_cast<size_t>(size));
    unsigned int dest_len = static_cast<unsigned int>(size);
    const int status =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &dest_len,
                                   Source(in_buf), static_cast<unsigned int>(in_bytes), 0, 0);
    // With a known size, a full buffer falls through to the raise below, since BZ_OUTBUFF_FULL is
    // negative.
    if (status == BZ_OUTBUFF_FULL && !bounded && size < kMaxOutput) {
      // The buffer call cannot resume: start over with twice the room.
      size = std::min(size * 2, kMaxOutput);
      continue;
    }
    if (status < 0) throw EBZDecompressionError(err::kBZipDecompressFailed, {status});
    out.resize(dest_len);
    return out;
  }
}

}  // namespace zor
