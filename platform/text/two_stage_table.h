// A compile-time map from UTF-16 units to small values, for sparse tables
// that cover a few 256-unit blocks of the 64K range: the high byte selects a
// block, the low byte the value in it. Block 0 holds only zeros and stands
// for every block without entries, so a lookup is two array reads and never
// a search. Internal to platform/text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zet::text_tables {

template <typename T, size_t kBlocks>
struct TwoStageTable {
  static_assert(kBlocks < 256, "block numbers must fit a byte");

  std::array<uint8_t, 256> block{};
  std::array<T, (kBlocks + 1) * 256> values{};
  size_t used = 0;

  constexpr T Get(char16_t unit) const { return values[size_t{block[unit >> 8]} * 256 + (unit & 0xFF)]; }

  constexpr void Set(char16_t unit, T value) {
    if (block[unit >> 8] == 0) block[unit >> 8] = static_cast<uint8_t>(++used);
    values[size_t{block[unit >> 8]} * 256 + (unit & 0xFF)] = value;
  }
};

// Counts the distinct blocks of the units a visitor reports.
template <typename Visit>
constexpr size_t CountBlocks(Visit visit) {
  std::array<bool, 256> seen{};
  size_t count = 0;
  visit([&](char16_t unit) {
    if (!seen[unit >> 8]) {
      seen[unit >> 8] = true;
      ++count;
    }
  });
  return count;
}

}  // namespace zet::text_tables
