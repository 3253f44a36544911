// bench-libs: zorengine
// Throughput of the BLOB compressors per algorithm and mode, compressing
// and decompressing one 256 KiB block of text-like or random bytes, and of
// the engine's CRC-32. Bytes per second count the uncompressed bytes; the
// "ratio" counter is compressed / uncompressed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/compression/zor_compression.h"
#include "engine/core/base/zor_crc32.h"

namespace {

// Feeds fixed 256 KiB blocks to the compressors and the CRC. Both blocks come from seeded
// generators and are built once, on first use, so all rows work on the same bytes. Modes registers
// the same argument triples for compressing and decompressing, and Input turns the third into a
// block. BM_Decompress packs its block once before the timed loop and then unpacks that result
// repeatedly.
constexpr size_t kBlock = 256 * 1024;

// Receipt-like text: words from a small vocabulary, figures and dates.
const std::vector<uint8_t>& TextBlock() {
  static const std::vector<uint8_t> block = [] {
    const char* words[] = {"receipt", "amount", "paid",    "rent",   "flat",    "month",
                           "tenant",  "deposit", "cash",   "balance", "invoice", "street",
                           "total",   "tax",     "service", "water",  "heating", "the",
                           "for",     "of",      "and",     "until",  "signature"};
    std::mt19937 rng(7);
    std::string text;
    while (text.size() < kBlock) {
      // Each line gets 5 to 13 words, then a figure whose two decimals run from 10 to 99, so they
      // never need a leading zero.
      for (int i = 0, n = 5 + static_cast<int>(rng() % 9); i < n; ++i) {
        text += words[rng() % std::size(words)];
        text += ' ';
      }
      text += std::to_string(rng() % 100000) + "." + std::to_string(10 + rng() % 90) + "\r\n";
    }
    // The loop stops only after a whole line, usually past the target; cutting here makes the
    // block exactly kBlock bytes, even if a word is split.
    text.resize(kBlock);
    return std::vector<uint8_t>(text.begin(), text.end());
  }();
  return block;
}

const std::vector<uint8_t>& RandomBlock() {
  static const std::vector<uint8_t> block = [] {
    std::mt19937 rng(11);
    std::vector<uint8_t> b(kBlock);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return block;
}

// Any kind other than 0 selects the random block.
const std::vector<uint8_t>& Input(int64_t kind) { return kind == 0 ? TextBlock() : RandomBlock(); }

// Args: algorithm, mode, input (0 text, 1 random).
void BM_Compress(benchmark::State& state) {
  const auto algorithm = static_cast<zor::TZORCompressionAlgorithm>(state.range(0));
  const auto mode = static_cast<uint8_t>(state.range(1));
  const auto& in = Input(state.range(2));
  // Kept outside the loop because the ratio below is taken from the last iteration's output.
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!zor::CompressBuffer(algorithm, mode, in.data(), static_cast<int32_t>(in.size()), out)) {
      state.SkipWithError("compression failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // For example, 65,536 bytes out of 262,144 give 0.25; a value above 1 means the block grew.
  state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(in.size());
}

void BM_Decompress(benchmark::State& state) {
  const auto algorithm = static_cast<zor::TZORCompressionAlgorithm>(state.range(0));
  const auto mode = static_cast<uint8_t>(state.range(1));
  const auto& in = Input(state.range(2));
  std::vector<uint8_t> packed, out;
  if (!zor::CompressBuffer(algorithm, mode, in.data(), static_cast<int32_t>(in.size()), packed)) {
    state.SkipWithError("compression failed");
    return;
  }
  for (auto _ : state) {
    // The unpacked size is handed in from the original block, so a caller has to know it
    // beforehand.
    if (!zor::DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()),
                               static_cast<int32_t>(in.size()), out)) {
      state.SkipWithError("decompression failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Every mode on text; modes 1, 5 and 9 on random bytes (the slow case of
// the statistical coder).
void Modes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"alg", "mode", "random"});
  for (int algorithm : {zor::acaZLIB, zor::acaBZIP, zor::acaPPM}) {
    // ZLIB also runs mode 0, the others start at 1: with the three random rows that makes 13 rows
    // for ZLIB and 12 for each of the others.
    for (int mode = algorithm == zor::acaZLIB ? 0 : 1; mode <= 9; ++mode) b->Args({algorithm, mode, 0});
    for (int mode : {1, 5, 9}) b->Args({algorithm, mode, 1});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Compress)->Apply(Modes);
BENCHMARK(BM_Decompress)->Apply(Modes);

void BM_CRC32(benchmark::State& state) {
  const auto& in = RandomBlock();
  uint32_t crc = 0;
  // Each result seeds the next call, so every pass depends on the one before and none can be
  // dropped or hoisted out of the loop.
  for (auto _ : state) benchmark::DoNotOptimize(crc = zor::CalculateCRC32(crc, in.data(), in.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_CRC32);

}  // namespace
