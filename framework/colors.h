// Colours as the framework's settings and exports store them.
#pragma once

#include <cstdint>

namespace zetfw {

// Colours are TColor numbers: 0x00BBGGRR, or a system colour
// 0xFF0000nn (nn the system colour index).
using TColor = int32_t;
struct RgbBytes {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const RgbBytes&, const RgbBytes&) = default;
};
// Red, green and blue of a colour. System colours are resolved to their
// standard values; a high byte from 3 to 254 counts as black.
RgbBytes Col2RGB(TColor color);
// The standard value (0x00BBGGRR) of a system colour index, black when
// unknown.
TColor SystemColor(int index);

}  // namespace zetfw
