// PNG through the rich-text layer's decoder, BMP, and the raster helpers.
#include "pdf/picture_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/richtext/picture_decoder.h"
#include "platform/richtext/richtext_error.h"

namespace zetpdf {

namespace {

// Each side is held to the limit before the two are multiplied, so the product is at most 2^52 and
// cannot wrap round in 64 bits to a small number that would pass.
void CheckSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) throw EPictureError("Invalid picture: it has no pixels");
  if (width > kMaxPicturePixels || height > kMaxPicturePixels ||
      width * height > kMaxPicturePixels) {
    throw EPictureError("Invalid picture: too many pixels");
  }
}

// Little-endian reads within the picture's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t U(std::size_t at, int size) const {
    // The offset is compared first because size() - at would wrap to a huge value if `at` lay past
    // the end.
    if (at > bytes_.size() || static_cast<std::size_t>(size) > bytes_.size() - at) {
      throw EPictureError("Invalid picture: the bitmap is cut short");
    }
    std::uint32_t v = 0;
    // Goes from the highest byte down, so the bytes 34 12 (hex) read with size 2 give 0x1234.
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes_[at + i]);
    return v;
  }
  std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U(at, 4)); }
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }

 private:
  std::string_view bytes_;
};

// The value of `mask`'s bits in `v`, scaled to 0..255 (255 when the mask
// is empty).
int MaskedChannel(std::uint32_t v, std::uint32_t mask) {
  // The early return also protects the loop below, which looks for the lowest set bit and would
  // find none in an empty mask.
  if (mask == 0) return 255;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint32_t m = mask >> shift;
  const std::uint64_t bits = (v & mask) >> shift;
  // Dividing by the mask's own maximum makes a full channel exactly 255 at any width: five bits
  // holding 16 give 16 * 255 / 31 = 131, and 31 gives 255. The 64-bit product leaves room for
  // masks of up to 32 bits.
  return static_cast<int>(bits * 255 / m);
}

}  // namespace

bool TPdfRaster::HasTransparency() const {
  for (std::size_t i = 3; i < Rgba.size(); i += 4) {
    if (Rgba[i] != 255) return true;
  }
  return false;
}

bool TPdfRaster::IsGray() const {
  // Alpha is not compared, so a grey picture with transparency still counts as grey, as does a
  // raster without pixels.
  for (std::size_t i = 0; i + 3 < Rgba.size(); i += 4) {
    if (Rgba[i] != Rgba[i + 1] || Rgba[i] != Rgba[i + 2]) return false;
  }
  return true;
}

std::string TPdfRaster::AlphaPlane() const {
  std::string plane(static_cast<std::size_t>(Width) * Height, '\0');
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<char>(Rgba[4 * i + 3]);
  return plane;
}

TPdfRaster DecodePng(std::string_view png) {
  // The rich-text layer's decoder reads every PNG of the program.
  zetrichtext::RichImage image;
  // Decoder errors are turned into EPictureError, so that callers meet the same exception type as
  // for the other formats.
  try {
    image = zetrichtext::DecodePng(png);
  } catch (const zetrichtext::ERichTextError& e) {
    throw EPictureError(std::string("Invalid picture: ") + e.what());
  }
  // A negative dimension becomes a huge unsigned number in the cast and is refused here too.
  CheckSize(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height));
  TPdfRaster r;
  r.Width = image.width;
  r.Height = image.height;
  r.Rgba = std::move(image.rgba);
  return r;
}

TPdfRaster DecodeBmp(std::string_view bmp) {
  const Reader in(bmp);
  // The size test stands first because it guards the two bytes read after it.
  if (bmp.size() < 14 || bmp[0] != 'B' || bmp[1] != 'M') {
    throw EPictureError("Invalid picture: not a bitmap");
  }
  const std::uint32_t bits_at = in.U(10, 4);
  const std::uint32_t header = in.U(14, 4);
  std::int64_t width, height;
  int bpp;
  std::uint32_t compression = 0, colours_used = 0;
  std::size_t palette_entry = 4;
  // The header's own size tells the layouts apart. The core header has 16-bit dimensions and
  // three-byte palette entries, and no compression or colour count, so those two keep their zero
  // defaults.
  if (header == 12) {  // the OS/2 core header
    width = in.U(18, 2);
    height = static_cast<std::int16_t>(in.U(20, 2));
    bpp = static_cast<int>(in.U(24, 2));
    palette_entry = 3;
  } else if (header >= 40 && header <= 124) {
    width = in.S32(18);
    height = in.S32(22);
    bpp = static_cast<int>(in.U(28, 2));
    compression = in.U(30, 4);
    colours_used = in.U(46, 4);
  } else {
    throw EPictureError("Invalid picture: unknown bitmap header");
  }
  const bool top_down = height < 0;
  // A negative height marks rows stored from the top. Negating in 64 bits also holds for -2^31,
  // which has no positive 32-bit counterpart.
  if (top_down) height = -height;
  if (width <= 0) throw EPictureError("Invalid picture: it has no pixels");
  CheckSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    throw EPictureError("Invalid picture: unsupported bitmap depth");
  }
  // Colour masks of 16- and 32-bit pixels: the defaults, or the three (four)
  // masks after the header (BI_BITFIELDS, BI_ALPHABITFIELDS).
  std::uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
  if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (compression == 3 || compression == 6) {
    if (bpp != 16 && bpp != 32) throw EPictureError("Invalid picture: bit fields need 16 or 32 bits");
    // The masks start at 54, which is 14 bytes of file header plus 40 of information header. A
    // fourth mask, for alpha, is read only with compression 6 or a header long enough to contain
    // it; otherwise masks[3] stays 0 and the picture is opaque.
    for (int i = 0; i < (compression == 6 || header >= 56 ? 4 : 3); ++i) masks[i] = in.U(54 + 4 * i, 4);
  } else if (compression != 0) {
    throw EPictureError("Invalid picture: compressed bitmaps are not supported");
  }
  std::vector<std::uint8_t> palette;
  if (bpp <= 8) {
    // A colour count of 0 means the full palette of the depth, for example 16 entries at 4 bits.
    // The cap of 256 bounds the loop whatever count the file claims.
    std::uint64_t entries = colours_used == 0 ? (std::uint64_t{1} << bpp) : colours_used;
    entries = std::min<std::uint64_t>(entries, 256);
    const std::size_t at = 14 + header;
    for (std::uint64_t i = 0; i < entries; ++i) {
      // A short palette leaves the rest black rather than failing.
      if (at + (i + 1) * palette_entry > bits_at) break;
      // Entries are stored blue, green, red and are turned round here, so that the palette matches
      // the order of the raster.
      palette.push_back(static_cast<std::uint8_t>(in.U(at + i * palette_entry + 2, 1)));
      palette.push_back(static_cast<std::uint8_t>(in.U(at + i * palette_entry + 1, 1)));
      palette.push_back(static_cast<std::uint8_t>(in.U(at + i * palette_entry, 1)));
    }
  }
  // Rows are padded to whole groups of four bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31)
  // / 32 * 4 gives 12 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  // This one check covers every pixel read below, which goes through a raw pointer without
  // Reader's bounds test.
  if (bits_at > bmp.size() || stride * static_cast<std::uint64_t>(height) > bmp.size() - bits_at) {
    throw EPictureError("Invalid picture: the bitmap is cut short");
  }
  TPdfRaster r;
  r.Width = static_cast<int>(width);
  r.Height = static_cast<int>(height);
  r.Rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const bool alpha = masks[3] != 0;
  for (std::int64_t y = 0; y < height; ++y) {
    // The raster runs from the top, so a bottom-up bitmap of 4 rows gives its stored row 3 for y =
    // 0.
    const std::uint8_t* row = in.data() + bits_at + stride * static_cast<std::uint64_t>(top_down ? y : height - 1 - y);
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* px = r.Pixel(static_cast<int>(x), static_cast<int>(y));
      px[3] = 255;
      if (bpp <= 8) {
        const int per_byte = 8 / bpp;
        // The leftmost pixel sits in the highest bits of a byte: at 4 bits, x = 0 shifts by 4 and
        // x = 1 by 0.
        const int shift = 8 - bpp * (1 + static_cast<int>(x % per_byte));
        const std::size_t index = (row[x / per_byte] >> shift) & ((1 << bpp) - 1);
        // An index past the palette that was read gives black instead of reading beyond the
        // vector.
        for (int c = 0; c < 3; ++c) px[c] = 3 * index + c < palette.size() ? palette[3 * index + c] : 0;
      } else if (bpp == 24) {
        px[0] = row[3 * x + 2];
        px[1] = row[3 * x + 1];
        px[2] = row[3 * x];
      } else {
        // The top byte is widened to unsigned before its shift by 24, since a value of 128 or more
        // would not fit a signed int.
        const std::uint32_t v = bpp == 16 ? (row[2 * x] | (row[2 * x + 1] << 8))
                                          : (row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
                                             (static_cast<std::uint32_t>(row[4 * x + 3]) << 24));
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(MaskedChannel(v, masks[c]));
        if (alpha) px[3] = static_cast<std::uint8_t>(MaskedChannel(v, masks[3]));
      }
    }
  }
  return r;
}

TPdfRaster ResampleRaster(const TPdfRaster& src, int width, int height) {
  // Negative sizes are raised to 0 and so refused, which also keeps the divisions below from
  // dividing by zero.
  CheckSize(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
  TPdfRaster r;
  r.Width = width;
  r.Height = height;
  r.Rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const double sx = static_cast<double>(src.Width) / width, sy = static_cast<double>(src.Height) / height;
  for (int y = 0; y < height; ++y) {
    // Pixel centres are mapped onto pixel centres. Shrinking 4 rows to 2 puts y = 0 at 0.5 * 2 -
    // 0.5 = 0.5, halfway between rows 0 and 1. Enlarging 2 to 4 gives -0.25, which the clamp moves
    // to 0. The source must have at least one pixel, or the clamp's bounds would be reversed.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.Height - 1.0);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, src.Height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.Width - 1.0);
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, src.Width - 1);
      const double wx = fx - x0;
      std::uint8_t* out = r.Pixel(x, y);
      for (int c = 0; c < 4; ++c) {
        const double top = src.Pixel(x0, y0)[c] * (1 - wx) + src.Pixel(x1, y0)[c] * wx;
        const double bottom = src.Pixel(x0, y1)[c] * (1 - wx) + src.Pixel(x1, y1)[c] * wx;
        out[c] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return r;
}

}  // namespace zetpdf
