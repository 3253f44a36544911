// The Windows-1252 table as constexpr data, for the code that builds its
// own tables at compile time (case mapping of bytes, the comparator's byte
// path). Internal to platform/text; everyone else uses codepage.h.
#pragma once

#include <array>

namespace zet::text_tables {

// Units of the bytes 0x80..0x9F; every other byte is its own code point. The
// five bytes the code page leaves undefined map to the C1 control of the same
// value, so every byte round-trips.
inline constexpr std::array<char16_t, 32> kCp1252HighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char16_t Cp1252Unit(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kCp1252HighHalf[byte - 0x80] : char16_t{byte};
}

// The byte of a unit, or -1 when 1252 has none.
constexpr int Cp1252Byte(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    if (kCp1252HighHalf[i] == unit) return 0x80 + i;
  }
  return -1;
}

}  // namespace zet::text_tables
