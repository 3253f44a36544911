/*
 * Checks the compression dispatcher by comparing its output with independent coders and by feeding
 * it bad settings, wrong sizes and damaged streams. zlib output must equal that of Python's zlib
 * and bzip2 output that of the bzip2 command, byte for byte, and each is then unpacked again
 * through DecompressBuffer. PPM has no outside program here, so it is checked by round trip and by
 * its failures. Most tests go through Compress, which expects success; those about failures call
 * CompressBuffer and DecompressBuffer directly and look at the answer, the output buffer and the
 * failure text.
 */
#include "engine/storage/compression/zor_compression.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

#include "engine/core/base/zor_except.h"
#include "engine/core/cursor/zor_cursor.h"
#include "engine/core/metadata/zor_field_def.h"
#include "tests/engine/storage/compression/compression_samples.h"

namespace {

using storagetest::Bytes;
using storagetest::ToBytes;
using storagetest::ToString;
using zor::acaBZIP;
using zor::acaNone;
using zor::acaPPM;
using zor::acaZLIB;
using zor::CompressBuffer;
using zor::DecompressBuffer;
using zor::TZORCompressionAlgorithm;

// For inputs that must compress. A failure is recorded with its algorithm and mode but does not
// stop the test, so the caller goes on with whatever is in the buffer.
Bytes Compress(TZORCompressionAlgorithm algorithm, int mode, const Bytes& in) {
  Bytes out;
  EXPECT_TRUE(CompressBuffer(algorithm, static_cast<uint8_t>(mode), in.data(),
                             static_cast<int32_t>(in.size()), out))
      << int(algorithm) << "/" << mode;
  return out;
}

// A 250 KB input built from the text sample, so that bzip2's block size
// (100 KB x mode) shapes the output, not only its header.
Bytes LargeText() {
  const Bytes text = storagetest::SampleText();
  Bytes big;
  for (int copy = 0; big.size() < 250000; ++copy) {
    const std::string tag = "<" + std::to_string(copy) + ">";
    big.insert(big.end(), tag.begin(), tag.end());
    // Each copy starts up to 96 bytes further into the text and follows a numbered tag, so the
    // copies are not exact repeats of each other. The sample must be at least 96 bytes long for
    // this offset to be valid.
    big.insert(big.end(), text.begin() + copy % 97, text.end());
  }
  big.resize(250000);
  return big;
}

// zlib through Python's own binding: compressobj(level, DEFLATED, 15, 8).
std::vector<std::string> PythonDeflate(const Bytes& in) {
  const char* script =
      "import sys, zlib\n"
      "d = sys.stdin.buffer.read()\n"
      "for level in range(1, 10):\n"
      "    c = zlib.compressobj(level, zlib.DEFLATED, 15, 8)\n"
      "    print((c.compress(d) + c.flush()).hex())\n";
  // Python prints one line of hex for each level, since raw compressed bytes could contain line
  // breaks. If the script fails there are fewer lines, which the caller catches by asking for
  // nine.
  const auto result = zettest::RunCommand({zettest::Python3(), "-c", script}, ToString(in));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  std::vector<std::string> hex;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) hex.push_back(line);
  return hex;
}

// Lower case with the high half first, to match Python's hex(): 0x78 becomes "78".
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

TEST(CompressionDispatch, NothingToDo) {
  const Bytes in = {1, 2, 3};
  // Starts with a byte in it, so the check below shows that a refused call also clears the buffer.
  Bytes out = {9};
  EXPECT_FALSE(CompressBuffer(acaNone, 5, in.data(), 3, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(CompressBuffer(acaZLIB, 5, in.data(), 0, out));
  EXPECT_FALSE(CompressBuffer(static_cast<TZORCompressionAlgorithm>(4), 5, in.data(), 3, out));
  EXPECT_FALSE(DecompressBuffer(acaNone, in.data(), 3, 3, out));
  EXPECT_FALSE(DecompressBuffer(acaZLIB, in.data(), 0, 3, out));
  EXPECT_FALSE(DecompressBuffer(static_cast<TZORCompressionAlgorithm>(7), in.data(), 3, 3, out));
}

TEST(CompressionDispatch, ZlibMatchesPythonAtEveryLevel) {
  for (const Bytes& sample : {storagetest::SampleText(), storagetest::SampleBinary()}) {
    const std::vector<std::string> expected = PythonDeflate(sample);
    ASSERT_EQ(expected.size(), 9u);
    for (int level = 1; level <= 9; ++level) {
      const Bytes packed = Compress(acaZLIB, level, sample);
      // The list starts at level 1, so level 1 is compared with expected[0].
      EXPECT_EQ(Hex(packed), expected[level - 1]) << "level " << level;
      Bytes back;
      ASSERT_TRUE(DecompressBuffer(acaZLIB, packed.data(), static_cast<int32_t>(packed.size()),
                                   static_cast<int32_t>(sample.size()), back));
      EXPECT_EQ(back, sample);
    }
  }
}

// Level 0 stores: the stream is larger than the input, still a success, and
// any inflater reads it.
TEST(CompressionDispatch, ZlibLevelZeroStores) {
  const Bytes sample = storagetest::SampleBinary();
  const Bytes packed = Compress(acaZLIB, 0, sample);
  EXPECT_GT(packed.size(), sample.size());
  const auto result = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))"},
      ToString(packed));
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_EQ(ToBytes(result.output), sample);
}

TEST(CompressionDispatch, BzipMatchesTheBzip2Command) {
  if (!zettest::HaveProgram("bzip2")) GTEST_SKIP() << "bzip2 not installed";
  // At mode 1 the 250000 bytes need three blocks of about 100 KB, at mode 2 two, and from mode 3
  // on a single block is enough.
  for (const Bytes& sample : {LargeText(), storagetest::SampleBinary()}) {
    for (int mode = 1; mode <= 9; ++mode) {
      const auto expected =
          zettest::RunCommand({"bzip2", "-c", "-" + std::to_string(mode)}, ToString(sample));
      ASSERT_EQ(expected.exit_code, 0);
      const Bytes packed = Compress(acaBZIP, mode, sample);
      // Compared inside EXPECT_TRUE, so a mismatch reports the mode without printing both buffers.
      EXPECT_TRUE(packed == ToBytes(expected.output)) << "mode " << mode;
      Bytes back;
      ASSERT_TRUE(DecompressBuffer(acaBZIP, packed.data(), static_cast<int32_t>(packed.size()),
                                   static_cast<int32_t>(sample.size()), back));
      EXPECT_TRUE(back == sample);
    }
  }
}

TEST(CompressionDispatch, BzipModeZeroFailsAndIsRefusedUpFront) {
  const Bytes sample = storagetest::SampleText();
  Bytes out;
  EXPECT_FALSE(CompressBuffer(acaBZIP, 0, sample.data(), static_cast<int32_t>(sample.size()), out));
  EXPECT_TRUE(out.empty());

  struct Case {
    TZORCompressionAlgorithm algorithm;
    // An int, so that -1 can be passed on as it is; as a uint8_t it would turn into 255.
    int mode;
    bool valid;
  };
  const Case cases[] = {
      {acaNone, 0, true},  {acaNone, 200, true}, {acaZLIB, 0, true},  {acaZLIB, 9, true},
      {acaZLIB, 10, false}, {acaBZIP, 0, false}, {acaBZIP, 1, true},  {acaBZIP, 9, true},
      {acaBZIP, 10, false}, {acaPPM, 0, true},   {acaPPM, 9, true},   {acaPPM, 10, false},
      {acaZLIB, -1, false}, {static_cast<TZORCompressionAlgorithm>(4), 1, false},
  };
  // Valid settings up to mode 9 end at the continue. The invalid ones go on to the exception
  // check, and so does acaNone with mode 200, which is a valid setting but not one a column can
  // store.
  for (const Case& c : cases) {
    EXPECT_EQ(zor::IsValidCompressionSetting(c.algorithm, c.mode), c.valid)
        << int(c.algorithm) << "/" << c.mode;
    if (c.valid) {
      if (c.mode <= 9) {
        EXPECT_NO_THROW(zor::CheckBLOBCompressionSetting(c.algorithm, c.mode, "Scan", "Receipts"));
      }
      // Every accepted setting really compresses.
      if (c.algorithm != acaNone && c.mode < 9) {
        Bytes packed;
        EXPECT_TRUE(CompressBuffer(c.algorithm, static_cast<uint8_t>(c.mode), sample.data(),
                                   static_cast<int32_t>(sample.size()), packed));
      }
      if (c.mode <= 9) continue;  // a column stores at most mode 9
    }
    try {
      zor::CheckBLOBCompressionSetting(c.algorithm, c.mode, "Scan", "Receipts");
      // Reached only when the call returns without throwing.
      ADD_FAILURE() << "accepted " << int(c.algorithm) << "/" << c.mode;
    } catch (const zor::EZORException& e) {
      EXPECT_EQ(e.NativeError(), 20257);
      EXPECT_STREQ(e.what(),
                   "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'Scan'. "
                   "Cannot create table 'Receipts' - Native error: 20257");
    }
  }
}

// The expected size bounds every output: more data than expected is a
// failure, less is handed back for the caller to compare, and an unknown
// size (0) grows the buffer as needed.
TEST(CompressionDispatch, DecompressionIsBoundedByTheExpectedSize) {
  const Bytes sample = storagetest::SampleText();
  const int32_t n = static_cast<int32_t>(sample.size());
  for (TZORCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    const Bytes packed = Compress(algorithm, 6, sample);
    const int32_t size = static_cast<int32_t>(packed.size());
    Bytes out;
    // One byte too few is already a failure, and the partly unpacked data must not be left in the
    // buffer.
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), size, n - 1, out)) << int(algorithm);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), size, 1, out));
    // Room for 1000 bytes more than needed still succeeds, and the buffer must end up at the real
    // length, without padding.
    ASSERT_TRUE(DecompressBuffer(algorithm, packed.data(), size, n + 1000, out));
    EXPECT_EQ(out, sample);
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), size, -5, out));
    // PPM has no end of its own to find: it needs the size.
    EXPECT_EQ(DecompressBuffer(algorithm, packed.data(), size, 0, out), algorithm != acaPPM);
    if (algorithm != acaPPM) {
      EXPECT_EQ(out, sample);
    }
  }
}

// A coder's failure reaches the dispatcher's caller as a false answer and
// the coder's own words, never as an exception.
TEST(CompressionDispatch, DamagedInputFailsAndTellsWhy) {
  const Bytes sample = storagetest::SampleText();
  const int32_t n = static_cast<int32_t>(sample.size());
  const Bytes zlib = Compress(acaZLIB, 6, sample);
  Bytes zlib_flipped = zlib;
  // The middle of the stream is well away from the zlib header and the closing checksum, so the
  // damage hits the compressed data itself.
  zlib_flipped[zlib.size() / 2] ^= 0x55;
  Bytes bzip = Compress(acaBZIP, 9, sample);
  bzip[bzip.size() / 2] ^= 0x55;
  const Bytes ppm = Compress(acaPPM, 6, sample);
  // A stream that asks for a preset dictionary is refused, not grown until
  // memory runs out.
  const Bytes needs_dictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
  const struct {
    const char* what;
    TZORCompressionAlgorithm algorithm;
    Bytes data;
    int32_t expected;
    std::string failure_starts;
  } cases[] = {
      {"zlib, a byte flipped", acaZLIB, zlib_flipped, n, "error -3 ("},
      // The input ends before the stream does.
      {"zlib, truncated", acaZLIB, Bytes(zlib.begin(), zlib.end() - 10), 0, "error -5 (truncated data)"},
      {"zlib, dictionary", acaZLIB, needs_dictionary, 0, "error 2"},
      {"zlib, more than expected", acaZLIB, zlib, n - 1, "error -5 (more data than expected)"},
      {"bzip2, a byte flipped", acaBZIP, bzip, n, "error -4"},
      {"PPM without its size", acaPPM, ppm, 0, "PPM DecpmpressBuf: OutSize must be set"},
  };
  for (const auto& c : cases) {
    // Starts non-empty, so that a failure which leaves old output behind is noticed.
    Bytes out = {1};
    std::string failure;
    EXPECT_FALSE(DecompressBuffer(c.algorithm, c.data.data(), static_cast<int32_t>(c.data.size()), c.expected,
                                  out, &failure))
        << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    // Only the beginning is compared, as some of the expected texts are just the first part of the
    // message. The full text is printed when they differ.
    EXPECT_EQ(failure.substr(0, c.failure_starts.size()), c.failure_starts) << c.what << ": " << failure;
    // The text must be the coder's own, without the "Native error" ending that the engine's
    // exception messages carry.
    EXPECT_EQ(failure.find("Native error"), std::string::npos) << c.what;
  }
  // bzip2 refuses block size 0 while compressing.
  Bytes out;
  std::string failure;
  EXPECT_FALSE(CompressBuffer(acaBZIP, 0, sample.data(), n, out, &failure));
  EXPECT_EQ(failure, "error -2");
  // A call that no coder ran leaves no text; a success clears an old one.
  EXPECT_FALSE(CompressBuffer(acaNone, 1, sample.data(), n, out, &failure));
  EXPECT_EQ(failure, "");
  // Old text is put in by hand, because the call before has already left the string empty.
  failure = "old";
  EXPECT_TRUE(DecompressBuffer(acaZLIB, zlib.data(), static_cast<int32_t>(zlib.size()), n, out, &failure));
  EXPECT_EQ(failure, "");
}

TEST(CompressionDispatch, AlgorithmNames) {
  struct Case {
    const char* name;
    TZORCompressionAlgorithm algorithm;
  };
  // Names match in any case but only in full: a leading blank or an extra letter gives acaNone. A
  // caller therefore cannot tell an unknown name from "NONE".
  const Case cases[] = {{"NONE", acaNone}, {"zlib", acaZLIB}, {"Bzip", acaBZIP},
                        {"ppm", acaPPM},   {"Zip", acaNone},  {"", acaNone},
                        {"PPMD", acaNone}, {" ZLIB", acaNone}, {"z\xe4ib", acaNone}};
  for (const Case& c : cases) {
    EXPECT_EQ(zor::GetCompressionAlgorithmByName(c.name), c.algorithm) << c.name;
  }
  EXPECT_EQ(zor::CompressionAlgorithmName(acaBZIP), "BZIP");
  // A value outside the known algorithms gives an empty name, not an exception.
  EXPECT_EQ(zor::CompressionAlgorithmName(static_cast<TZORCompressionAlgorithm>(9)), "");
}

// The cursor's compression of new BLOB data and the storage's coders speak
// of one declaration (the BLOB stream needs both headers at once); it keeps
// its three one-byte members.
TEST(CompressionDispatch, OneCompressionDeclarationForCursorAndStorage) {
  // Both conditions are checked at compile time. Another type for the cursor's member, or a fourth
  // byte in the struct, stops the build of this test.
  static_assert(std::is_same_v<decltype(zor::TZORCursor::BLOBCompression), zor::TZORCompression>);
  static_assert(sizeof(zor::TZORCompression) == 3);
  // Declared without an initializer on purpose: the checks below hold only if the type itself sets
  // its members to no compression.
  zor::TZORCompression declared;
  EXPECT_EQ(declared.CompressionAlgorithm, acaNone);
  EXPECT_EQ(declared.CompressionMode, 0);
  EXPECT_EQ(declared.CompressionLevel, zor::aclNone);
}

}  // namespace
