// Pictures of rich text (PNG and JPEG), decoded into straight 8-bit
// pixels.
//
// Untrusted input: every chunk, length and dimension is checked before it
// is used; the pixel count is capped at kMaxPicturePixels and the PNG
// inflater never produces more bytes than the header's dimensions need,
// so a picture cannot make the decoder allocate without bound. A picture
// that cannot be decoded raises ERichTextError with kPictureError.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zetrichtext {

inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 24;
inline constexpr const char* kPictureError = "Invalid picture data";

// Red, green, blue, alpha bytes per pixel, rows from the top, alpha not
// premultiplied.
struct RichImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool has_alpha = false;  // some pixel is not opaque
};

// PNG of any colour type and bit depth, interlaced or not; transparency
// from the alpha channel or a tRNS chunk.
RichImage DecodePng(std::string_view bytes);
// Baseline or progressive JPEG, grey, YCbCr or CMYK (Adobe's inverted
// CMYK included), through libjpeg.
RichImage DecodeJpeg(std::string_view bytes);

}  // namespace zetrichtext
