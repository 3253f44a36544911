#include "engine/core/base/zor_crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/engine/storage/compression/compression_samples.h"

namespace {

using storagetest::Bytes;
using zor::CalculateCRC32;

TEST(Crc32, EngineVectors) {
  EXPECT_EQ(CalculateCRC32(0, "abc", 3), 0xCA6598D0u);
  const Bytes zeros(1000, 0);
  for (size_t n : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{1000}}) {
    EXPECT_EQ(CalculateCRC32(0, zeros.data(), n), 0u) << n;
  }
  EXPECT_EQ(CalculateCRC32(0x12345678u, "", 0), 0x12345678u);
}

// Feeding a result back as the seed continues over concatenated data, at
// every split point (both sides of the eight-byte fast path).
TEST(Crc32, SeedContinuesTheChecksum) {
  const Bytes data = storagetest::RandomBytes(67, 7);
  const uint32_t whole = CalculateCRC32(0, data.data(), data.size());
  for (size_t split = 0; split <= data.size(); ++split) {
    const uint32_t first = CalculateCRC32(0, data.data(), split);
    EXPECT_EQ(CalculateCRC32(first, data.data() + split, data.size() - split), whole) << split;
  }
}

// The engine's form is the common CRC-32 without its two inversions:
// Python's zlib.crc32(d, 0xFFFFFFFF) ^ 0xFFFFFFFF. Lengths cover every
// remainder modulo eight and odd buffer alignments.
TEST(Crc32, MatchesPythonWithoutInversions) {
  const Bytes pool = storagetest::RandomBytes(5000, 11);
  struct Slice {
    size_t offset, length;
  };
  std::vector<Slice> slices;
  for (size_t len = 1; len <= 17; ++len) slices.push_back({len % 5, len});
  slices.push_back({3, 1000});
  slices.push_back({0, 4999});

  std::ostringstream script;
  script << "import sys, zlib\nd = sys.stdin.buffer.read()\n";
  for (const Slice& s : slices) {
    script << "print(zlib.crc32(d[" << s.offset << ":" << s.offset + s.length
           << "], 0xFFFFFFFF) ^ 0xFFFFFFFF)\n";
  }
  const auto result = zettest::RunCommand({zettest::Python3(), "-c", script.str()},
                                          storagetest::ToString(pool));
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::istringstream lines(result.output);
  for (const Slice& s : slices) {
    unsigned long expected = 0;
    ASSERT_TRUE(lines >> expected);
    EXPECT_EQ(CalculateCRC32(0, pool.data() + s.offset, s.length), expected)
        << s.offset << "+" << s.length;
  }
}

}  // namespace
