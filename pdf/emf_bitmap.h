// Device-independent bitmaps of metafile records, decoded into plain
// pixels.
//
// A bitmap record carries a BITMAPINFO (a core or an info header of any
// later version, bit fields, a colour table) and the pixel rows apart from
// it. Decoding reads both through bounds-checked views: the rows must lie
// inside the bits the record gives, the colour table inside the info, and a
// colour index beyond the table reads as black. The pixel count is capped
// (kMaxBitmapPixels), so a header cannot make the decoder allocate more
// than the record could plausibly describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zetpdf {

// Pixels as blue, green, red, alpha bytes, rows from the top.
struct TEmfBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // 4 * Width * Height bytes
  bool HasAlpha = false;             // some pixel is not opaque

  std::uint8_t* Pixel(int x, int y) { return &Pixels[4 * (static_cast<std::size_t>(y) * Width + x)]; }
  const std::uint8_t* Pixel(int x, int y) const {
    return &Pixels[4 * (static_cast<std::size_t>(y) * Width + x)];
  }
};

inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 24;

// The bitmap of `Info` (BITMAPINFO) and `Bits` (the pixel rows). Raises
// EEmfError (kEmfFormatError) when the header is malformed or the rows or
// colour table do not fit; nothing for the compressions that are not read
// (run-length, JPEG, PNG). `UseAlpha`: the fourth byte of 32-bit pixels is
// alpha; otherwise every pixel is opaque.
std::optional<TEmfBitmap> DecodeDib(std::string_view Info, std::string_view Bits, bool UseAlpha);

// Premultiplied colours back to straight ones: each colour times
// 255 / alpha, rounded half to even and clamped to 255; a pixel of alpha 0
// becomes black. The alpha stays.
void Unpremultiply(TEmfBitmap& Bitmap);

// Drops the alpha by laying the pixels over white (alpha becomes 255).
void CompositeOnWhite(TEmfBitmap& Bitmap);

// The part (X, Y, W, H) of `Source`, clamped to it; nothing when the part
// is empty.
std::optional<TEmfBitmap> CropBitmap(const TEmfBitmap& Source, std::int64_t X, std::int64_t Y,
                                     std::int64_t W, std::int64_t H);

}  // namespace zetpdf
