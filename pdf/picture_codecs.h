// Decoding and encoding of the pictures a report holds (JPEG, PNG, BMP),
// for the PDF writer's image objects.
//
// Picture bytes come from report templates and picture fields: they are
// untrusted. Every reader checks what it reads against the bytes it was
// given, refuses pictures of more than kMaxPicturePixels pixels before it
// allocates anything for them, and reports a damaged or unsupported picture
// with EPictureError; none of them crashes, hangs or allocates without
// bound. PNG is read by the rich-text layer's decoder
// (platform/richtext/picture_decoder.h, which the letterhead's pictures go
// through as well), JPEG by libjpeg and BMP here.
//
// Decoded pictures are 8-bit RGBA rows from the top, with straight (not
// premultiplied) alpha.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_standards.h"

namespace zetpdf {

class EPictureError : public EPDFError {
 public:
  using EPDFError::EPDFError;
};

// The largest picture decoded: 2^26 pixels (256 MiB as RGBA).
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

struct TPdfRaster {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgba;  // Width * Height * 4 bytes

  std::uint8_t* Pixel(int x, int y) { return &Rgba[(static_cast<std::size_t>(y) * Width + x) * 4]; }
  const std::uint8_t* Pixel(int x, int y) const {
    return &Rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
  }
  // Some pixel is not fully opaque.
  bool HasTransparency() const;
  // Every pixel has equal red, green and blue.
  bool IsGray() const;
  // The alpha channel alone: Width * Height bytes, rows from the top.
  std::string AlphaPlane() const;
};

// What a JPEG stream says of itself, read from its markers without decoding.
struct TJpegInfo {
  int Width = 0;
  int Height = 0;
  int Components = 0;       // 1 grey, 3 colour (YCbCr or RGB), 4 CMYK or YCCK
  bool AdobeMarker = false;  // an Adobe APP14 segment: CMYK values are inverted
};

// Throws EPictureError when the markers are damaged, the frame is missing,
// or the picture has a component count other than 1, 3 or 4.
TJpegInfo ReadJpegInfo(std::string_view jpeg);

TPdfRaster DecodeJpeg(std::string_view jpeg);
TPdfRaster DecodePng(std::string_view png);
TPdfRaster DecodeBmp(std::string_view bmp);

// The pixels as a baseline JPEG at `quality` (1..100): one grey component
// when `gray`, else RGB. Alpha is ignored.
std::string EncodeJpeg(const TPdfRaster& raster, int quality, bool gray);

// The raster scaled to `width` by `height` pixels (bilinear).
TPdfRaster ResampleRaster(const TPdfRaster& raster, int width, int height);

}  // namespace zetpdf
