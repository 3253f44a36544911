// bench-libs: zetplatform
// Speed of the comparator on index-key-like strings (the B-tree compares
// keys with it) and of the code page conversions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/collation.h"

namespace {

// The fixed seed gives the same 1,024 keys in every run. All share the prefix "Kunde ", so a
// comparison has to pass six equal characters before it can find a difference.
std::vector<std::string> Keys() {
  std::mt19937 rng(1);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xF6\xFC\xC4\xD6\xDC\xDF -.0123456789";
  std::vector<std::string> keys;
  for (int i = 0; i < 1024; ++i) {
    std::string k = "Kunde ";
    for (int j = 0; j < 12; ++j) k.push_back(letters[rng() % letters.size()]);
    keys.push_back(k);
  }
  return keys;
}

void BM_CompareAnsi(benchmark::State& state) {
  const auto keys = Keys();
  const auto cs = state.range(0) ? zet::CaseSensitivity::kInsensitive : zet::CaseSensitivity::kSensitive;
  size_t i = 0;
  for (auto _ : state) {
    // The two indexes differ by 6i + 1, which is odd and so never a multiple of 1,024: no key
    // meets itself. The first pairs are 0 and 1, 1 and 8, 2 and 15.
    benchmark::DoNotOptimize(zet::CompareAnsi(keys[i % 1024], keys[(i * 7 + 1) % 1024], cs));
    ++i;
  }
}
BENCHMARK(BM_CompareAnsi)->Arg(0)->Arg(1);

void BM_CompareAnsiEqualIgnoringCase(benchmark::State& state) {
  // The literals are split because a hex escape takes in every hex digit that follows; unsplit,
  // the "d" or "e" would become part of the byte's number.
  const std::string a = "M\xFCller-L\xFC" "denscheid Stra\xDF" "e 12";
  const std::string b = "M\xDCLLER-L\xDC" "DENSCHEID STRA\xDF" "E 12";
  for (auto _ : state) benchmark::DoNotOptimize(zet::CompareAnsi(a, b, zet::CaseSensitivity::kInsensitive));
}
BENCHMARK(BM_CompareAnsiEqualIgnoringCase);

void BM_CompareWide(benchmark::State& state) {
  std::vector<std::u16string> keys;
  // Converted before the loop, so only the comparison is timed.
  for (const auto& k : Keys()) keys.push_back(zet::AnsiToWide(k));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zet::CompareWide(keys[i % 1024], keys[(i * 7 + 1) % 1024]));
    ++i;
  }
}
BENCHMARK(BM_CompareWide);

void BM_Utf8ToWide(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "Gr\xC3\xBC\xC3\x9F" "e aus Z\xC3\xBCrich \xE2\x82\xAC ";
  for (auto _ : state) benchmark::DoNotOptimize(zet::Utf8ToWide(text));
  // Counts the UTF-8 bytes read, not the characters or the wide output.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Utf8ToWide);

}  // namespace
