// bench-libs: zorengine
// LIKE with many "%" over long texts: the matcher's cost grows with text
// length x pattern length, never with the number of ways to split the text
// among the "%" (a backtracking matcher takes exponential time here).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/text/zor_like.h"

namespace {

// 20 "%" with a literal between each; the text matches only through its
// last character, so every split of the text is a candidate.
std::string Pattern() {
  std::string p;
  for (int i = 0; i < 20; ++i) p += "%a";
  return p + "%b";
}

std::string Text(int64_t size) { return std::string(static_cast<size_t>(size) - 1, 'a') + "b"; }

void BM_LikeManyPercentAnsi(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  const std::string pattern = Pattern();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zor::MatchLikePatternAnsi(text, pattern, false, 0, false));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LikeManyPercentAnsi)->RangeMultiplier(4)->Range(640, 40960)->Complexity(benchmark::oN);

void BM_LikeManyPercentWideCaseInsensitive(benchmark::State& state) {
  const std::string narrow = Text(state.range(0));
  const std::u16string text(narrow.begin(), narrow.end());
  const std::string p = Pattern();
  const std::u16string pattern(p.begin(), p.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(zor::MatchLikePatternWide(text, pattern, false, 0, true));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LikeManyPercentWideCaseInsensitive)->RangeMultiplier(4)->Range(640, 40960)->Complexity(benchmark::oN);

// The everyday case: a prefix pattern over a short value.
void BM_LikeShortPrefix(benchmark::State& state) {
  const std::string text = "Kunde Meier GmbH";
  for (auto _ : state) {
    benchmark::DoNotOptimize(zor::MatchLikePatternAnsi(text, "kunde%", false, 0, true));
  }
}
BENCHMARK(BM_LikeShortPrefix);

}  // namespace
