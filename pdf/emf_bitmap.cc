// Decoding of device-independent bitmaps.
//
// Supported: the 12-byte core header and the info headers of 40 bytes and
// up; 1, 4 and 8 bits per pixel through the colour table; 16 bits as 5-5-5
// or through bit fields; 24 bits; 32 bits plain or through bit fields.
// Rows are padded to four bytes; a positive height stores them bottom-up.
#include "pdf/emf_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/emf_records.h"

namespace zetpdf {

namespace {

[[noreturn]] void Damaged() { throw EEmfError(kEmfFormatError); }

// Reads a little-endian number of up to four bytes. The bounds test subtracts instead of adding,
// so a huge offset cannot wrap round and pass.
std::uint32_t Le(std::string_view s, std::size_t at, int bytes) {
  if (at > s.size() || s.size() - at < static_cast<std::size_t>(bytes)) Damaged();
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// A colour channel through a bit-field mask, scaled to eight bits.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit and the length of the run above it: 0x03E0 gives shift 5 and 5 bits.
  // The early return for 0 is needed, as the first loop would never find a set bit.
  explicit Field(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1) != 0) ++bits;
  }
  std::uint8_t Get(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Adding max / 2 rounds to nearest, and the 64-bit product leaves room for wide masks. For 5
    // bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v & max) * 255 + max / 2) / max);
  }
};

}  // namespace

std::optional<TEmfBitmap> DecodeDib(std::string_view Info, std::string_view Bits, bool UseAlpha) {
  // The first field is the header's own size, which tells the header versions apart.
  const std::uint32_t header = Le(Info, 0, 4);
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = zetemf::BI_RGB, used = 0;
  std::size_t table_at = 0;
  int entry = 4;  // bytes per colour-table entry
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool have_masks = false;
  if (header == 12) {
    // The core header has 16-bit dimensions and, further down, colour entries of three bytes
    // instead of four.
    width = static_cast<std::int16_t>(Le(Info, 4, 2));
    height = static_cast<std::int16_t>(Le(Info, 6, 2));
    bpp = Le(Info, 10, 2);
    table_at = 12;
    entry = 3;
  } else if (header >= 40) {
    width = static_cast<std::int32_t>(Le(Info, 4, 4));
    height = static_cast<std::int32_t>(Le(Info, 8, 4));
    bpp = Le(Info, 14, 2);
    compression = Le(Info, 16, 4);
    used = Le(Info, 32, 4);
    // The colour table follows the header, whatever its length; only masks stored behind a shorter
    // header move it further on.
    table_at = header;
    if (compression == zetemf::BI_BITFIELDS || compression == 6 /* BI_ALPHABITFIELDS */) {
      have_masks = true;
      // From 52 bytes on, the header itself holds the three colour masks, and from 56 bytes also
      // the alpha mask. A shorter header has them right behind it, three or, for compression 6,
      // four.
      if (header >= 52) {
        for (int i = 0; i < 3; ++i) masks[i] = Le(Info, 40 + 4 * i, 4);
        if (header >= 56) masks[3] = Le(Info, 52, 4);
      } else {
        const int n = compression == 6 ? 4 : 3;
        for (int i = 0; i < n; ++i) masks[i] = Le(Info, header + 4 * i, 4);
        table_at = header + 4u * n;
      }
    }
  } else {
    Damaged();
  }
  if (compression == zetemf::BI_RLE8 || compression == zetemf::BI_RLE4 || compression == 4 ||
      compression == 5) {
    return std::nullopt;  // run-length, JPEG and PNG bitmaps are not read
  }
  if (compression != zetemf::BI_RGB && !have_masks) Damaged();
  // Has to be noted before the sign is dropped in the next step.
  const bool bottom_up = height > 0;
  height = std::llabs(height);
  // Both factors come from at most 32 bits, so the 64-bit product cannot overflow. Passing this
  // test bounds the output at 4 * 2^24 bytes and keeps the later size arithmetic small.
  if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels) Damaged();
  switch (bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: Damaged();
  }
  // Masks pick bits out of a 16-bit or 32-bit pixel and mean nothing for a palette index or a
  // 24-bit pixel.
  if (have_masks && bpp != 16 && bpp != 32) Damaged();

  // Colour table.
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    // A count of 0 means the full table for the depth, such as 16 entries at 4 bits. A larger
    // count is cut to 256, since an index has no more than 8 bits.
    std::uint32_t n = used != 0 ? used : (1u << bpp);
    if (n > 256) n = 256;
    if (table_at + static_cast<std::uint64_t>(n) * entry > Info.size()) {
      // Tables cut short by the record's info size are damage.
      Damaged();
    }
    palette.resize(n);
    // Three bytes are enough in both layouts; the fourth byte of a long entry is skipped through
    // the step of `entry`.
    for (std::uint32_t i = 0; i < n; ++i) palette[i] = Le(Info, table_at + i * entry, 3);
  }

  // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, thus 4 units or 16
  // bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  // This one test covers every row read below, so the pixel loop has no bounds checks of its own.
  if (stride * static_cast<std::uint64_t>(height) > Bits.size()) Damaged();

  if (!have_masks) {
    if (bpp == 16) {
      // The 5-5-5 layout that 16-bit pixels have without masks of their own.
      masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
    } else if (bpp == 32) {
      masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
      if (UseAlpha) masks[3] = 0xFF000000u;
    }
  }
  const Field red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  // Without UseAlpha a stored alpha mask is ignored and the pixels stay opaque.
  const bool has_alpha_field = (bpp == 16 || bpp == 32) && masks[3] != 0 && UseAlpha;

  TEmfBitmap out;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Pixels.assign(static_cast<std::size_t>(4 * width * height), 0);
  const auto* bits = reinterpret_cast<const std::uint8_t*>(Bits.data());
  for (std::int64_t y = 0; y < height; ++y) {
    // In a bottom-up bitmap output row 0 comes from the last stored row, height - 1.
    const std::uint8_t* row = bits + stride * static_cast<std::uint64_t>(bottom_up ? height - 1 - y : y);
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* px = out.Pixel(static_cast<int>(x), static_cast<int>(y));
      std::uint32_t rgb = 0;
      std::uint8_t a = 255;
      if (bpp <= 8) {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
        const std::uint8_t byte = row[bit / 8];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so it is
        // in byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
        const std::uint32_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        rgb = index < palette.size() ? palette[index] : 0;  // blue, green, red
        px[0] = static_cast<std::uint8_t>(rgb);
        px[1] = static_cast<std::uint8_t>(rgb >> 8);
        px[2] = static_cast<std::uint8_t>(rgb >> 16);
      } else if (bpp == 24) {
        px[0] = row[3 * x];
        px[1] = row[3 * x + 1];
        px[2] = row[3 * x + 2];
      } else {
        const std::uint8_t* p = row + (bpp / 8) * x;
        const std::uint32_t v = bpp == 16 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8))
                                          : static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                                (static_cast<std::uint32_t>(p[3]) << 24);
        px[0] = blue.Get(v);
        px[1] = green.Get(v);
        px[2] = red.Get(v);
        if (has_alpha_field) a = alpha.Get(v);
      }
      px[3] = a;
      if (a != 255) out.HasAlpha = true;
    }
  }
  return out;
}

void Unpremultiply(TEmfBitmap& Bitmap) {
  for (std::size_t i = 0; i + 3 < Bitmap.Pixels.size(); i += 4) {
    const unsigned a = Bitmap.Pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      std::uint8_t& v = Bitmap.Pixels[i + c];
      if (a == 0) {
        v = 0;
        continue;
      }
      // nearbyint rounds halves to even; a colour above its alpha (not
      // premultiplied data) is clamped instead of wrapping.
      const double straight = std::nearbyint(v * 255.0 / a);
      v = static_cast<std::uint8_t>(straight > 255 ? 255 : straight);
    }
  }
}

void CompositeOnWhite(TEmfBitmap& Bitmap) {
  for (std::size_t i = 0; i + 3 < Bitmap.Pixels.size(); i += 4) {
    const unsigned a = Bitmap.Pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      std::uint8_t& v = Bitmap.Pixels[i + c];
      // Expects straight colours; adding 127 rounds to nearest. A colour of 100 at alpha 128 gives
      // (12800 + 32385 + 127) / 255 = 177, and alpha 0 gives 255, plain white.
      v = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    }
    Bitmap.Pixels[i + 3] = 255;
  }
  Bitmap.HasAlpha = false;
}

std::optional<TEmfBitmap> CropBitmap(const TEmfBitmap& Source, std::int64_t X, std::int64_t Y,
                                     std::int64_t W, std::int64_t H) {
  // The part is cut to the bitmap on each side: X = -5 and W = 12 leave columns 0 to 6, seven
  // wide, rather than twelve columns starting at 0.
  const std::int64_t x0 = std::max<std::int64_t>(0, X), y0 = std::max<std::int64_t>(0, Y);
  const std::int64_t x1 = std::min<std::int64_t>(Source.Width, X + W);
  const std::int64_t y1 = std::min<std::int64_t>(Source.Height, Y + H);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  if (x0 == 0 && y0 == 0 && x1 == Source.Width && y1 == Source.Height) return Source;
  TEmfBitmap out;
  out.Width = static_cast<int>(x1 - x0);
  out.Height = static_cast<int>(y1 - y0);
  out.Pixels.resize(4 * static_cast<std::size_t>(out.Width) * out.Height);
  for (std::int64_t y = y0; y < y1; ++y) {
    std::memcpy(out.Pixel(0, static_cast<int>(y - y0)), Source.Pixel(static_cast<int>(x0), static_cast<int>(y)),
                4 * static_cast<std::size_t>(out.Width));
  }
  // Determined afresh, because the part may miss all the transparent pixels of the source.
  for (std::size_t i = 3; i < out.Pixels.size(); i += 4) {
    if (out.Pixels[i] != 255) out.HasAlpha = true;
  }
  return out;
}

}  // namespace zetpdf
