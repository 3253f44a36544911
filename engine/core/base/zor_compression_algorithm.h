// TZORCompressionAlgorithm: the coder a BLOB column or an internal file is
// compressed with, and TZORCompression, how a cursor or a BLOB column
// declares its compression.
//
// The algorithm is stored in column definitions, BLOB descriptors and
// internal file heads, and SQL names it by "NONE", "ZLIB", "BZIP" and "PPM":
// the ordinals never change. The coders themselves live in the storage; the
// declaration lives here so that the core's cursor and the storage's streams
// share one type.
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

// Carried along with a column's compression; the storage does not consult it.
enum TZORCompressionLevel : uint8_t {
  aclNone = 0,
  aclFastest = 1,
  aclNormal = 2,
  aclMaximum = 3,
};

// How a BLOB column (or a cursor, for new BLOB data) declares its
// compression. The coders use only algorithm and mode.
struct TZORCompression {
  TZORCompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;  // 0 .. 9
  TZORCompressionLevel CompressionLevel = aclNone;
};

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
