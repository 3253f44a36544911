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

// Whether the coders can ever compress with this algorithm and mode: acaNone
// with any mode; ZLIB and PPM with 0..9; BZIP with 1..9 (bzip2 has no block
// size 0).
inline bool IsValidCompressionSetting(TZORCompressionAlgorithm algorithm, int mode) {
  switch (algorithm) {
    case acaNone:
      return true;
    case acaZLIB:
    case acaPPM:
      return mode >= 0 && mode <= 9;
    case acaBZIP:
      return mode >= 1 && mode <= 9;
  }
  return false;
}

}  // namespace zor
