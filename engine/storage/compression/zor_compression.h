// Whole-buffer compression: one entry point for the three coders.
//
// The engine compresses BLOB blocks and the internal files kept inside a
// database file. Both go through CompressBuffer and DecompressBuffer, which
// pick a coder by TZORCompressionAlgorithm and hand it the compression mode:
//
//   acaNone  no call is made (both answer false)
//   acaZLIB  zlib deflate at level = mode (0 stored .. 9), window 15, memory 8
//   acaBZIP  bzip2 with blockSize100k = mode (1 .. 9; 0 is refused by bzip2)
//   acaPPM   the engine's PPM coder, mode clamped to 1 .. 9
//
// The coders raise engine exceptions of their own (zor_zlib_coder.h,
// zor_bzip_coder.h, zor_ppm_coder.h); those never leave this layer. The
// dispatcher answers false, hands the coder's text to a caller that asks
// for it, and the caller raises the engine error that names its own
// situation (10085/10087 for BLOB blocks, 20187/20189 for internal files,
// whose message shows the coder's text).
//
// Decompression never trusts the data about its size: the caller passes the
// size it expects (both the BLOB block header and the internal file head
// record it), and a stream that would produce more is a failure. The output
// buffer is allocated once at that size.
//
// Output buffers are std::vector<uint8_t>: general heap, owned by the caller.
//
// Thread safety: all functions may be called from any thread at once. The
// PPM coder serialises its own calls (see zor_ppm_coder.h). No state is
// kept between calls: a failure's text goes to the caller that asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_compression_algorithm.h"

namespace zor {

// "NONE", "ZLIB", "BZIP", "PPM" by algorithm; "" for a value outside 0..3.
std::string_view CompressionAlgorithmName(TZORCompressionAlgorithm algorithm);

// The algorithm SQL names in a column's compression clause: the name is
// upper-cased (ASCII letters only) and compared exactly with the four names;
// anything else gives acaNone.
TZORCompressionAlgorithm GetCompressionAlgorithmByName(std::string_view name);

// Compresses in_size bytes. out_buf receives the compressed bytes (cleared
// first). Answers false for acaNone, an in_size of 0 or less, an algorithm
// outside 0..3, or any failure of the coder; true exactly when the coder
// produced at least one byte. When `failure` is given, a false answer
// leaves there what the coder reported ("" when no coder ran).
bool CompressBuffer(TZORCompressionAlgorithm algorithm, uint8_t mode, const void* in_buf,
                    int32_t in_size, std::vector<uint8_t>& out_buf, std::string* failure = nullptr);

// Decompresses in_size bytes. expected_size is the uncompressed size the
// caller recorded, or 0 when unknown (PPM cannot decode without it). The
// output never grows beyond a known expected size: a stream that holds more
// is a failure. It may hold fewer; the caller compares the length. Answers
// true exactly when the coder succeeded and produced at least one byte; on
// false out_buf is empty and `failure`, when given, holds the coder's
// report as with CompressBuffer.
bool DecompressBuffer(TZORCompressionAlgorithm algorithm, const void* in_buf, int32_t in_size,
                      int32_t expected_size, std::vector<uint8_t>& out_buf, std::string* failure = nullptr);

}  // namespace zor
