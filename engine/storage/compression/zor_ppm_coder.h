// The engine's PPM coder: whole buffers through a PPMd variant G model.
//
// Stored form of one compressed buffer:
//
//   offset  size  content
//   0       4     parameter header, little-endian uint32:
//                   bits 0-3   model order - 1
//                   bits 4-11  model memory in MiB - 1
//                   bits 12-15 variant letter - 'A' (6, 'G'); bits 16-31 zero
//   4       rest  range-coder output, most significant byte first, ending in
//                 the coder's 4 flush bytes
//
// No length is stored: the end of the data is coded in the stream as a symbol
// that no context holds, and the caller keeps the uncompressed size. The
// compression mode chooses order and memory:
//
//   mode    1  2  3  4   5   6   7   8    9      (below 1 as 1, above 9 as 9)
//   order   2  3  4  5   7   8   10  13   16
//   MiB     2  3  7  16  22  25  40  100  100
//
// A header is accepted only when it is one of these nine, so damaged data
// cannot ask for an arbitrary amount of model memory.
//
// Each call builds its model in a heap of its own (freed at the end), so the
// code is re-entrant; calls are still serialised by one process-wide lock so
// that at most one model heap (up to 100 MiB) exists at a time.
//
// Failures raise EZORException (codes 40127-40132) with "PPM Compression
// error", "PPM DecpmpressBuf: OutSize must be set" or "PPM Decompression
// error", the texts the coder has always reported; std::bad_alloc when the
// model heap cannot be had.
#pragma once

#include <cstdint>
#include <vector>

namespace zor {

struct TZORPPMParameters {
  int order;       // model order, 2 .. 16
  int memory_mib;  // model heap in MiB
};

// Order and memory of a compression mode (clamped to 1..9).
TZORPPMParameters PPMParametersForMode(int mode);

// The 32-bit parameter header for an order and memory.
uint32_t PPMParameterHeader(const TZORPPMParameters& parameters);

// Compresses in_bytes bytes (0 or more) at the given mode.
std::vector<uint8_t> PPMCompressBuffer(const void* in_buf, int32_t in_bytes, int32_t mode);

// Decompresses into a buffer of expected_size bytes (which must be set) and
// cuts it to the number of bytes decoded. More coded bytes than expected, a
// header that is not one of the table's, or a damaged coder stream throw
// "PPM Decompression error". A stream that ends early returns fewer bytes;
// the caller compares the length.
std::vector<uint8_t> PPMDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                         int32_t expected_size);

// What one coder run did, for tests and benchmarks.
struct TZORPPMStatistics {
  int64_t restarts = 0;  // times the model ran out of heap and started afresh
};

// The coder without the lock and the buffer policy. PPMEncode appends the
// header and the coded bytes to `dest` and answers the bytes appended.
// PPMDecode writes at most dest_capacity bytes and answers the count, or -1
// for a header outside the table or a damaged stream (including one that
// holds more than dest_capacity bytes).
int64_t PPMEncode(const uint8_t* source, int64_t source_size, std::vector<uint8_t>& dest,
                  const TZORPPMParameters& parameters, TZORPPMStatistics* statistics = nullptr);
int64_t PPMDecode(const uint8_t* source, int64_t source_size, uint8_t* dest,
                  int64_t dest_capacity, TZORPPMStatistics* statistics = nullptr);

}  // namespace zor
