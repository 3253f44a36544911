/*
 * Turns whole buffers into PPM streams and back, with the parameter header in front and the
 * model's range-coded output behind it. The buffer calls check sizes, take the lock and hand over
 * to PPMEncode or PPMDecode, which set up a heap and a model for the one run; the buffer calls
 * then turn a failing return value into an exception. Both directions must run the model with the
 * same order and memory, so the decoder takes the two from the header.
 */
#include "engine/storage/compression/zor_ppm_coder.h"

#include <array>
#include <mutex>

#include "engine/core/base/zor_except.h"
#include "engine/storage/compression/zor_ppm_allocator.h"
#include "engine/storage/compression/zor_ppm_model.h"
#include "engine/storage/compression/zor_ppm_range_coder.h"

namespace zor {
namespace {

constexpr std::array<TZORPPMParameters, 9> kModeParameters = {{
    {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100}}};

constexpr uint32_t kVariant = 'G' - 'A';
constexpr int kHeaderSize = 4;

// One model heap at a time, whoever codes.
std::mutex& CoderLock() {
  static std::mutex lock;
  return lock;
}

// Rebuilds the header of each table row and compares whole words, so a match also proves that bits
// 16-31 are zero. *parameters stays untouched when nothing matches.
bool ParseHeader(uint32_t header, TZORPPMParameters* parameters) {
  for (const TZORPPMParameters& p : kModeParameters) {
    if (PPMParameterHeader(p) == header) {
      *parameters = p;
      return true;
    }
  }
  return false;
}

}  // namespace

TZORPPMParameters PPMParametersForMode(int mode) {
  if (mode < 1) mode = 1;
  if (mode > 9) mode = 9;
  return kModeParameters[mode - 1];
}

uint32_t PPMParameterHeader(const TZORPPMParameters& parameters) {
  // Mode 4 has order 5 and 16 MiB: 6 << 12 | 15 << 4 | 4 gives 0x60F4, stored as the bytes F4 60
  // 00 00.
  return (kVariant << 12) | (static_cast<uint32_t>(parameters.memory_mib - 1) << 4) |
         static_cast<uint32_t>(parameters.order - 1);
}

int64_t PPMEncode(const uint8_t* source, int64_t source_size, std::vector<uint8_t>& dest,
                  const TZORPPMParameters& parameters, TZORPPMStatistics* statistics) {
  const size_t start = dest.size();
  const uint32_t header = PPMParameterHeader(parameters);
  for (int i = 0; i < kHeaderSize; ++i) dest.push_back(static_cast<uint8_t>(header >> (8 * i)));
  // The model keeps working in this heap, so the allocator is declared first and destroyed last.
  TZORPPMSubAllocator allocator;
  allocator.StartSubAllocator(parameters.memory_mib);
  TZORPPMModel model(allocator);
  model.Encode(source, source_size, dest, parameters.order);
  if (statistics != nullptr) statistics->restarts = model.Restarts();
  return static_cast<int64_t>(dest.size() - start);
}

int64_t PPMDecode(const uint8_t* source, int64_t source_size, uint8_t* dest,
                  int64_t dest_capacity, TZORPPMStatistics* statistics) {
  // Must come before the four header bytes are read.
  if (source_size < kHeaderSize) return -1;
  const uint32_t header = uint32_t{source[0]} | uint32_t{source[1]} << 8 |
                          uint32_t{source[2]} << 16 | uint32_t{source[3]} << 24;
  TZORPPMParameters parameters;
  if (!ParseHeader(header, &parameters)) return -1;
  TZORPPMSubAllocator allocator;
  allocator.StartSubAllocator(parameters.memory_mib);
  TZORPPMModel model(allocator);
  TZORPPMRangeDecoder rc(source + kHeaderSize, source + source_size);
  const int64_t decoded = model.Decode(rc, dest, dest_capacity, parameters.order);
  if (statistics != nullptr) statistics->restarts = model.Restarts();
  return decoded;
}

std::vector<uint8_t> PPMCompressBuffer(const void* in_buf, int32_t in_bytes, int32_t mode) {
  if (in_bytes < 0) throw EZORException(err::kPPMCompressInvalidSize);
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> guard(CoderLock());
  // Text shrinks well below this; random data may grow past it, and the
  // vector grows then rather than failing the write.
  out.reserve(static_cast<size_t>(in_bytes) + in_bytes / 20 + 50);
  const int64_t written = PPMEncode(static_cast<const uint8_t*>(in_buf), in_bytes, out,
                                    PPMParametersForMode(mode));
  // Even empty input yields the header, so a finished run answers more than 0.
  if (written <= 0) throw EZORException(err::kPPMCompressFailed);
  out.shrink_to_fit();
  return out;
}

std::vector<uint8_t> PPMDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                         int32_t expected_size) {
  if (expected_size <= 0) throw EZORException(err::kPPMDecompressNoExpectedSize);
  if (in_bytes < 0) throw EZORException(err::kPPMDecompressInvalidSize);
  std::lock_guard<std::mutex> guard(CoderLock());
  std::vector<uint8_t> out(static_cast<size_t>(expected_size));
  const int64_t decoded =
      PPMDecode(static_cast<const uint8_t*>(in_buf), in_bytes, out.data(), expected_size);
  // A stream whose end mark comes before any symbol decodes to 0 bytes and is refused here
  // together with -1.
  if (decoded <= 0) throw EZORException(err::kPPMDecompressFailed);
  out.resize(static_cast<size_t>(decoded));
  return out;
}

}  // namespace zor
