#include "engine/storage/compression/zor_compression.h"

#include <array>
#include <exception>

#include "engine/core/base/zor_except.h"
#include "engine/storage/compression/zor_bzip_coder.h"
#include "engine/storage/compression/zor_ppm_coder.h"
#include "engine/storage/compression/zor_zlib_coder.h"

namespace zor {
namespace {

constexpr std::array<std::string_view, kCompressionAlgorithmCount> kAlgorithmNames = {
    "NONE", "ZLIB", "BZIP", "PPM"};

// Per thread, so that one session's failure text is not replaced by
// another's before it is reported.
thread_local std::string t_last_compression_error;

void SetLastError(const char* text) { t_last_compression_error = text; }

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
  return acaNone;
}

bool CompressBuffer(TZORCompressionAlgorithm algorithm, uint8_t mode, const void* in_buf,
                    int32_t in_size, std::vector<uint8_t>& out_buf) {
  out_buf.clear();
  if (algorithm == acaNone || in_size <= 0) return false;
  try {
    switch (algorithm) {
      case acaZLIB:
        out_buf = ZLibCompressBuffer(in_buf, in_size, mode);
        break;
      case acaBZIP:
        out_buf = BZipCompressBuffer(in_buf, in_size, mode);
        break;
      case acaPPM:
        out_buf = PPMCompressBuffer(in_buf, in_size, mode);
        break;
      default:
        return false;
    }
  } catch (const std::exception& e) {
    if (algorithm == acaZLIB) SetLastError(e.what());
    out_buf.clear();
    return false;
  } catch (...) {
    out_buf.clear();
    return false;
  }
  return !out_buf.empty();
}

bool DecompressBuffer(TZORCompressionAlgorithm algorithm, const void* in_buf, int32_t in_size,
                      int32_t expected_size, std::vector<uint8_t>& out_buf) {
  out_buf.clear();
  if (algorithm == acaNone || in_size <= 0 || expected_size < 0) return false;
  try {
    switch (algorithm) {
      case acaZLIB:
        out_buf = ZLibDecompressBuffer(in_buf, in_size, expected_size);
        break;
      case acaBZIP:
        out_buf = BZipDecompressBuffer(in_buf, in_size, expected_size);
        break;
      case acaPPM:
        out_buf = PPMDecompressBuffer(in_buf, in_size, expected_size);
        break;
      default:
        return false;
    }
  } catch (const std::exception& e) {
    if (algorithm == acaZLIB) SetLastError(e.what());
    out_buf.clear();
    return false;
  } catch (...) {
    out_buf.clear();
    return false;
  }
  if (out_buf.empty()) {
    if (algorithm == acaZLIB) SetLastError("no data");
    return false;
  }
  return true;
}

std::string GetLastCompressionError() { return t_last_compression_error; }

void ClearLastCompressionError() { t_last_compression_error.clear(); }

}  // namespace zor
