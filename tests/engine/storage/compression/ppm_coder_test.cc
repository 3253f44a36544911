#include "engine/storage/compression/zor_ppm_coder.h"

#include <gtest/gtest.h>

#include "engine/core/base/zor_except.h"

#include <array>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/storage/compression/zor_compression.h"
#include "tests/engine/storage/compression/compression_samples.h"

namespace {

using storagetest::Bytes;
using zor::PPMCompressBuffer;
using zor::PPMDecompressBuffer;

Bytes Compress(const Bytes& in, int mode) {
  return PPMCompressBuffer(in.data(), static_cast<int32_t>(in.size()), mode);
}

Bytes Decompress(const Bytes& in, size_t expected) {
  return PPMDecompressBuffer(in.data(), static_cast<int32_t>(in.size()),
                             static_cast<int32_t>(expected));
}

// The error text the coder raised, or "" when it returned.
std::string ErrorOf(const Bytes& in, size_t expected) {
  try {
    Decompress(in, expected);
  } catch (const zor::EZORException& e) {
    return std::string(e.Text());
  }
  return "";
}

TEST(PPMCoder, RoundTripsAtEveryMode) {
  struct Input {
    const char* name;
    Bytes bytes;
  };
  const Input inputs[] = {
      {"text", storagetest::SampleText()},
      {"binary", storagetest::SampleBinary()},
      {"random", storagetest::RandomBytes(6000, 3)},
      {"one byte", Bytes{0x41}},
      {"zero byte", Bytes{0x00}},
      {"run", Bytes(5000, 0xEE)},
  };
  for (int mode = 1; mode <= 9; ++mode) {
    for (const Input& input : inputs) {
      const Bytes packed = Compress(input.bytes, mode);
      EXPECT_EQ(Decompress(packed, input.bytes.size()), input.bytes)
          << input.name << " at mode " << mode;
      if (input.bytes.size() == 1) {
        EXPECT_LE(packed.size(), 4u + 8u) << "mode " << mode;
      }
    }
  }
}

// Text-like data is what the coder is for: on the text sample (short words
// from a small vocabulary, so low orders suit it best) it must beat bzip2.
TEST(PPMCoder, CompressesText) {
  const Bytes text = storagetest::SampleText();
  Bytes bzip;
  ASSERT_TRUE(zor::CompressBuffer(zor::acaBZIP, 9, text.data(),
                                  static_cast<int32_t>(text.size()), bzip));
  EXPECT_LT(Compress(text, 3).size(), bzip.size() * 95 / 100);
  EXPECT_LT(Compress(text, 9).size(), bzip.size() * 105 / 100);
  EXPECT_LT(Compress(text, 1).size(), text.size() / 4);
}

TEST(PPMCoder, ParameterHeaderPerMode) {
  // order - 1 in bits 0-3, MiB - 1 in bits 4-11, 'G' - 'A' from bit 12.
  const std::array<std::array<uint8_t, 4>, 9> expected = {{
      {0x11, 0x60, 0, 0},  // order 2, 2 MiB
      {0x22, 0x60, 0, 0},  // order 3, 3 MiB
      {0x63, 0x60, 0, 0},  // order 4, 7 MiB
      {0xF4, 0x60, 0, 0},  // order 5, 16 MiB
      {0x56, 0x61, 0, 0},  // order 7, 22 MiB
      {0x87, 0x61, 0, 0},  // order 8, 25 MiB
      {0x79, 0x62, 0, 0},  // order 10, 40 MiB
      {0x3C, 0x66, 0, 0},  // order 13, 100 MiB
      {0x3F, 0x66, 0, 0},  // order 16, 100 MiB
  }};
  const Bytes input = {'a', 'b', 'c'};
  for (int mode = 1; mode <= 9; ++mode) {
    const Bytes packed = Compress(input, mode);
    ASSERT_GE(packed.size(), 8u);
    EXPECT_TRUE(std::equal(expected[mode - 1].begin(), expected[mode - 1].end(), packed.begin()))
        << "mode " << mode;
  }
  // Modes outside 1..9 clamp.
  const Bytes text = storagetest::SampleText();
  EXPECT_EQ(Compress(text, 0), Compress(text, 1));
  EXPECT_EQ(Compress(text, -3), Compress(text, 1));
  EXPECT_EQ(Compress(input, 10), Compress(input, 9));
  EXPECT_EQ(Compress(input, 255), Compress(input, 9));
}

// Random data fills a mode-1 model (2 MiB) several times over; encoder and
// decoder must restart at the same symbols.
TEST(PPMCoder, RestartsWhenTheModelIsFull) {
  const Bytes random = storagetest::RandomBytes(512 * 1024, 99);
  Bytes packed;
  zor::TZORPPMStatistics encoded, decoded;
  zor::PPMEncode(random.data(), static_cast<int64_t>(random.size()), packed,
                 zor::PPMParametersForMode(1), &encoded);
  EXPECT_GT(encoded.restarts, 0);
  Bytes back(random.size());
  EXPECT_EQ(zor::PPMDecode(packed.data(), static_cast<int64_t>(packed.size()), back.data(),
                           static_cast<int64_t>(back.size()), &decoded),
            static_cast<int64_t>(random.size()));
  EXPECT_EQ(decoded.restarts, encoded.restarts);
  EXPECT_TRUE(back == random);
  // Random data hardly grows.
  EXPECT_LT(packed.size(), random.size() + random.size() / 20 + 50);
}

TEST(PPMCoder, DecoderKeepsToTheExpectedSize) {
  const Bytes text = storagetest::SampleText();
  const Bytes packed = Compress(text, 5);
  // More coded bytes than expected: refused, nothing written past the end.
  EXPECT_EQ(ErrorOf(packed, text.size() - 1), "PPM Decompression error");
  EXPECT_EQ(ErrorOf(packed, 1), "PPM Decompression error");
  // Fewer: handed back for the caller's length check.
  EXPECT_EQ(Decompress(packed, text.size() + 10), text);
  EXPECT_EQ(ErrorOf(packed, 0), "PPM DecpmpressBuf: OutSize must be set");
}

TEST(PPMCoder, RefusesHeadersOutsideTheTable) {
  const Bytes text = storagetest::SampleText();
  const Bytes packed = Compress(text, 4);  // order 5, 16 MiB
  struct Case {
    const char* what;
    uint8_t b0, b1, b2, b3;
  };
  const Case cases[] = {
      {"variant H", 0xF4, 0x70, 0, 0},        {"variant F", 0xF4, 0x50, 0, 0},
      {"order 6 with 16 MiB", 0xF5, 0x60, 0, 0}, {"4095 MiB", 0xF4, 0x6F, 0, 0},
      {"high bytes set", 0xF4, 0x60, 1, 0},   {"all ones", 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    Bytes bad = packed;
    bad[0] = c.b0;
    bad[1] = c.b1;
    bad[2] = c.b2;
    bad[3] = c.b3;
    EXPECT_EQ(ErrorOf(bad, text.size()), "PPM Decompression error") << c.what;
  }
  EXPECT_EQ(ErrorOf(Bytes{0xF4, 0x60}, 10), "PPM Decompression error");
}

// Damaged coder data never crashes or hangs: it is refused, or decodes to
// other bytes that the caller's length and checksum tests catch.
TEST(PPMCoder, DamagedDataEndsInAnErrorOrOtherBytes) {
  const Bytes text = storagetest::SampleText();
  const Bytes packed = Compress(text, 3);
  int refused = 0, decoded = 0;
  auto check = [&](const Bytes& bad) {
    try {
      // A flip in the last flush bytes may not matter at all.
      EXPECT_LE(Decompress(bad, text.size()).size(), text.size());
      ++decoded;
    } catch (const zor::EZORException& e) {
      EXPECT_EQ(e.NativeError(), 40131);
      ++refused;
    }
  };
  for (size_t cut : {size_t{4}, size_t{5}, size_t{8}, packed.size() / 3, packed.size() - 1}) {
    check(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 60; ++i) {
    Bytes bad = packed;
    const size_t at = 4 + rng() % (bad.size() - 4);
    bad[at] = static_cast<uint8_t>(bad[at] ^ (1 + rng() % 255));
    check(bad);
  }
  // Pure noise behind a valid header.
  for (uint32_t seed = 0; seed < 10; ++seed) {
    Bytes noise = storagetest::RandomBytes(300, seed);
    std::copy(packed.begin(), packed.begin() + 4, noise.begin());
    check(noise);
  }
  EXPECT_EQ(refused + decoded, 5 + 60 + 10);
  EXPECT_GT(refused, 0);
}

TEST(PPMCoder, TwoThreadsCodeAtOnce) {
  const Bytes text = storagetest::SampleText();
  const Bytes binary = storagetest::SampleBinary();
  const Bytes text_packed = Compress(text, 6);
  const Bytes binary_packed = Compress(binary, 2);
  auto work = [](const Bytes& input, const Bytes& packed, int mode, bool* ok) {
    *ok = true;
    for (int round = 0; round < 4; ++round) {
      *ok = *ok && Compress(input, mode) == packed && Decompress(packed, input.size()) == input;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(work, std::cref(text), std::cref(text_packed), 6, &ok1);
  std::thread t2(work, std::cref(binary), std::cref(binary_packed), 2, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
