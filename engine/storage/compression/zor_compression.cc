/*
 * Routes whole-buffer compression and decompression to the ZLIB, BZIP or PPM coder and turns the
 * coders' exceptions into a false answer with an optional text. Both entry points clear their
 * outputs, refuse unusable sizes and then run the chosen coder inside Guarded, which also treats
 * an empty result as failure. The name functions translate between algorithm values and their
 * names through one table.
 */
#include "engine/storage/compression/zor_compression.h"

#include <array>
#include <new>

#include "engine/core/base/zor_except.h"
#include "engine/storage/compression/zor_bzip_coder.h"
#include "engine/storage/compression/zor_ppm_coder.h"
#include "engine/storage/compression/zor_zlib_coder.h"

namespace zor {
namespace {

// Indexed by the algorithm's value, so the order must match the enum; a new algorithm needs its
// name at the same position.
constexpr std::array<std::string_view, kCompressionAlgorithmCount> kAlgorithmNames = {
    "NONE", "ZLIB", "BZIP", "PPM"};

// Runs one coder call. Every failure of a coder ends here as a false
// answer: the coder's own engine exception, and out-of-memory while its
// buffers grow (the one platform failure a coder lets through).
template <class Call>
bool Guarded(Call call, std::vector<uint8_t>& out_buf, std::string* failure) {
  try {
    out_buf = call();
  } catch (const EZORException& e) {
    if (failure != nullptr) *failure = e.Text();
    out_buf.clear();
    return false;
  } catch (const std::bad_alloc&) {
    if (failure != nullptr) *failure = "out of memory";
    out_buf.clear();
    return false;
  }
  // A coder may succeed and still yield nothing, for example on a stream that decompresses to 0
  // bytes. That counts as failure, so true guarantees at least one byte.
  if (out_buf.empty()) {
    if (failure != nullptr) *failure = "no data";
    return false;
  }
  return true;
}

}  // namespace

std::string_view CompressionAlgorithmName(TZORCompressionAlgorithm algorithm) {
  return algorithm < kCompressionAlgorithmCount ? kAlgorithmNames[algorithm] : std::string_view();
}

TZORCompressionAlgorithm GetCompressionAlgorithmByName(std::string_view name) {
  std::string upper(name);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  for (int i = 0; i < kCompressionAlgorithmCount; ++i) {
    if (upper == kAlgorithmNames[i]) return static_cast<TZORCompressionAlgorithm>(i);
  }
  // An unknown name and the name "NONE" give the same answer, so a caller cannot tell them apart
  // from the result.
  return acaNone;
}

bool CompressBuffer(TZORCompressionAlgorithm algorithm, uint8_t mode, const void* in_buf,
                    int32_t in_size, std::vector<uint8_t>& out_buf, std::string* failure) {
  out_buf.clear();
  if (failure != nullptr) failure->clear();
  // The failure text is already cleared at this point, so an empty text with a false answer means
  // that no coder ran.
  if (in_size <= 0) return false;
  switch (algorithm) {
    case acaZLIB:
      // The lambda captures by reference, which holds because Guarded calls it before this
      // function returns.
      return Guarded([&] { return ZLibCompressBuffer(in_buf, in_size, mode); }, out_buf, failure);
    case acaBZIP:
      return Guarded([&] { return BZipCompressBuffer(in_buf, in_size, mode); }, out_buf, failure);
    case acaPPM:
      return Guarded([&] { return PPMCompressBuffer(in_buf, in_size, mode); }, out_buf, failure);
    default:  // acaNone, or a value outside 0..3
      return false;
  }
}

bool DecompressBuffer(TZORCompressionAlgorithm algorithm, const void* in_buf, int32_t in_size,
                      int32_t expected_size, std::vector<uint8_t>& out_buf, std::string* failure) {
  out_buf.clear();
  if (failure != nullptr) failure->clear();
  // An expected size of 0 passes, as it stands for unknown; only negative sizes are refused.
  if (in_size <= 0 || expected_size < 0) return false;
  switch (algorithm) {
    case acaZLIB:
      return Guarded([&] { return ZLibDecompressBuffer(in_buf, in_size, expected_size); }, out_buf, failure);
    case acaBZIP:
      return Guarded([&] { return BZipDecompressBuffer(in_buf, in_size, expected_size); }, out_buf, failure);
    case acaPPM:
      return Guarded([&] { return PPMDecompressBuffer(in_buf, in_size, expected_size); }, out_buf, failure);
    default:  // acaNone, or a value outside 0..3
      return false;
  }
}

}  // namespace zor
