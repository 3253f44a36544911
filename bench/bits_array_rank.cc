// bench-libs: zorengine
// Rank and select on a record bitmap's bit array: a restricted cursor view
// converts between record numbers and bit numbers on every move, so both
// must cost a pass over whole words, not bit by bit; a fully set array
// answers at once.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/containers/zor_bits_array.h"

namespace {

void Fill(zor::TZORBitsArray& bits, int64_t size, int per_mille) {
  bits.SetSize(size);
  std::mt19937 random(1);
  for (int64_t b = 0; b < size; ++b) {
    if (static_cast<int>(random() % 1000) < per_mille) bits.SetBit(b, true);
  }
}

void BM_SelectHalfSet(benchmark::State& state) {
  zor::TZORBitsArray bits;
  Fill(bits, state.range(0), 500);
  const int32_t last = bits.NonZeroBitCount() - 1;
  for (auto _ : state) benchmark::DoNotOptimize(bits.GetBitNoByBitPosition(last));
  state.SetBytesProcessed(state.iterations() * state.range(0) / 8);
}
BENCHMARK(BM_SelectHalfSet)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24);

void BM_RankHalfSet(benchmark::State& state) {
  zor::TZORBitsArray bits;
  Fill(bits, state.range(0), 500);
  const int64_t last = state.range(0) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(bits.GetBitPositionByBitNo(last));
  state.SetBytesProcessed(state.iterations() * state.range(0) / 8);
}
BENCHMARK(BM_RankHalfSet)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24);

void BM_SelectAllSet(benchmark::State& state) {
  zor::TZORBitsArray bits;
  bits.SetSize(state.range(0));
  bits.SetAllBits();
  const int32_t last = bits.NonZeroBitCount() - 1;
  for (auto _ : state) benchmark::DoNotOptimize(bits.GetBitNoByBitPosition(last));
}
BENCHMARK(BM_SelectAllSet)->Arg(1 << 24);

}  // namespace
