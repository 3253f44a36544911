// TZORCompressionAlgorithm: the coder a BLOB column or an internal file is
// compressed with.
//
// The value is stored in column definitions, BLOB descriptors and internal
// file heads, and SQL names it by "NONE", "ZLIB", "BZIP" and "PPM": the
// ordinals never change. The coders themselves live in the storage.
#pragma once

#include <cstdint>

namespace zor {

enum TZORCompressionAlgorithm : uint8_t {
  acaNone = 0,
  acaZLIB = 1,
  acaBZIP = 2,
  acaPPM = 3,
};

inline constexpr int kCompressionAlgorithmCount = acaPPM + 1;

}  // namespace zor
