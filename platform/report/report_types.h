// Basic value types of the report layer: colours, points, rectangles and the
// small sets that view properties are made of.
//
// Report coordinates are pixels at 96 per inch with y growing downwards;
// they are kept in extended precision (long double) because the writers that
// turn them into PDF points compute in that precision. Colours are the class
// library's TColor: 24-bit RGB with red in the low byte, negative values name
// system colours, and clNone is the value that means "no colour".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace zetreport {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
// System colours: the high byte marks them, the low byte is the index.
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;

// The RGB value of a colour (red in the low byte). System colours resolve to
// the default colours of the classic desktop theme; an unknown system index
// gives black. Non-negative values (clNone included) are returned unchanged.
TColor ColorToRGB(TColor color);

inline constexpr int GetRValue(TColor rgb) { return rgb & 0xFF; }
inline constexpr int GetGValue(TColor rgb) { return (rgb >> 8) & 0xFF; }
inline constexpr int GetBValue(TColor rgb) { return (rgb >> 16) & 0xFF; }
inline constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The report pack's point of two extended-precision reals.
struct TrpxPoint {
  long double X = 0;
  long double Y = 0;
};

struct TrpxRect {
  long double Left = 0;
  long double Top = 0;
  long double Right = 0;
  long double Bottom = 0;
};

// A set of the members of a small enumeration (at most 32 members), the
// form in which templates store a set of flags.
template <typename E>
class TrpxSet {
  static_assert(std::is_enum_v<E>);

 public:
  constexpr TrpxSet() = default;
  constexpr TrpxSet(std::initializer_list<E> members) {
    for (E e : members) bits_ |= Bit(e);
  }

  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TrpxSet& Include(E e) { bits_ |= Bit(e); return *this; }
  constexpr TrpxSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
  // The set as a number: member with ordinal n is bit n.
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const TrpxSet&) const = default;

 private:
  static constexpr std::uint32_t Bit(E e) {
    return std::uint32_t{1} << static_cast<unsigned>(e);
  }
  std::uint32_t bits_ = 0;
};

}  // namespace zetreport
