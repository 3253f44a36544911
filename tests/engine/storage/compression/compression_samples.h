// Inputs shared by the compression tests: the committed samples (made by
// tools/make_samples.py) and reproducible random bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace storagetest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline Bytes SampleText() {
  return ToBytes(zettest::ReadFile(std::string(ZET_TEST_DATA) + "/data/sample_text.txt"));
}
inline Bytes SampleBinary() {
  return ToBytes(zettest::ReadFile(std::string(ZET_TEST_DATA) + "/data/sample_binary.bin"));
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

}  // namespace storagetest
