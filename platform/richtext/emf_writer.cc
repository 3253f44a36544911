// Metafile records written little-endian, one after the other.
#include "platform/richtext/emf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/richtext/emf_format.h"
#include "platform/text/codepage.h"

namespace zetrichtext {

namespace {

using namespace zetemf;

// Builds an enhanced metafile in memory as a run of records and draws a laid-out rich text through
// it. Bytes assembles the body of one record, and Record puts the type and size in front and
// appends the result to the file's bytes. The constructor writes the header and the drawing state
// that later records rely on; SelectFont must come before TextOut, which takes its bounds from the
// selected font. Finish adds the end record and then fills in the totals the header left at zero.
// DrawLayoutAsEmf walks the lines and fragments of a layout through these calls.
class Bytes {
 public:
  Bytes& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Bytes& U16(std::uint16_t v) {
    s_.push_back(static_cast<char>(v & 0xFF));
    s_.push_back(static_cast<char>(v >> 8));
    return *this;
  }
  Bytes& U8(std::uint8_t v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  // Writes the bit pattern of the float, not its converted value: 1.0 goes out as 0x3F800000.
  Bytes& F32(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return U32(b);
  }
  Bytes& Raw(std::string_view b) {
    s_.append(b);
    return *this;
  }
  // Counts from the start of the body; the 8 bytes Record puts in front are themselves a multiple
  // of 4, so the alignment holds in the file too.
  Bytes& Pad4() {
    while (s_.size() % 4 != 0) s_.push_back('\0');
    return *this;
  }
  std::size_t size() const { return s_.size(); }
  std::string& str() { return s_; }

 private:
  std::string s_;
};

// The reference device: 96 pixels per inch, 9600 pixels on 2540 mm.
constexpr std::int32_t kDevicePixels = 9600;
constexpr std::int32_t kDeviceMillimetres = 2540;

// Clamped before the cast, because converting a double outside the integer's range is undefined.
// The limit of 1e9 also leaves room for the 1 that callers add or subtract.
std::int32_t Pixel(double v) { return static_cast<std::int32_t>(std::clamp(std::floor(v), -1e9, 1e9)); }

}  // namespace

// Rounds to the nearest unit: 10.33 pixels are 206.6 units and become 207. The clamp keeps the
// cast within 32 bits.
std::int32_t EmfWriter::Units(double pixels) {
  return static_cast<std::int32_t>(std::clamp(std::nearbyint(pixels * kUnitsPerPixel), -2e9, 2e9));
}

EmfWriter::EmfWriter(double width, double height)
    : width_(std::max(1.0, width)), height_(std::max(1.0, height)) {
  Bytes h;
  // The bounds are inclusive pixels, hence the 1 taken off: a width of 200.5 covers 201 pixels and
  // ends at pixel 200.
  h.I32(0).I32(0).I32(std::max(0, Pixel(std::ceil(width_)) - 1)).I32(std::max(0, Pixel(std::ceil(height_)) - 1));
  // The frame is in hundredths of a millimetre: 96 pixels are one inch, or 2540.
  h.I32(0).I32(0).I32(static_cast<std::int32_t>(std::nearbyint(width_ * 2540 / 96)))
      .I32(static_cast<std::int32_t>(std::nearbyint(height_ * 2540 / 96)));
  h.U32(kHeaderSignature).U32(0x10000).U32(0).U32(0);  // byte and record counts: at Finish
  h.U16(1).U16(0).U32(0).U32(0).U32(0);                // one object slot used, no description or palette
  h.I32(kDevicePixels).I32(kDevicePixels).I32(kDeviceMillimetres).I32(kDeviceMillimetres);
  h.U32(0).U32(0).U32(0).I32(kDeviceMillimetres * 1000).I32(kDeviceMillimetres * 1000);
  Record(EMR_Header, h.str());
  // The mapping mode comes before the two extents, since extents take effect only in a mode that
  // lets them be set. Together they map 20 logical units to one device pixel.
  Record(EMR_SetMapMode, Bytes().U32(MM_ANISOTROPIC).str());
  Record(EMR_SetWindowExtEx, Bytes().I32(kUnitsPerPixel).I32(kUnitsPerPixel).str());
  Record(EMR_SetViewPortExtEx, Bytes().I32(1).I32(1).str());
  Record(EMR_SetBkMode, Bytes().U32(TRANSPARENT).str());
  Record(EMR_SetTextAlign, Bytes().U32(TA_BASELINE).str());
}

// The size field counts its own 8 bytes of type and size, so a body of 4 bytes gives 12. Metafile
// records must be multiples of 4 bytes long, which callers ensure by padding text and bitmap rows.
void EmfWriter::Record(std::uint32_t type, const std::string& body) {
  Bytes r;
  r.U32(type).U32(static_cast<std::uint32_t>(8 + body.size())).Raw(body);
  bytes_ += r.str();
  ++records_;
}

void EmfWriter::SetTextColor(std::uint32_t rgb) {
  // The initial text_color_ of 0xFFFFFFFF lies outside 0xRRGGBB, so the first colour is written
  // even when it is black.
  if (rgb == text_color_) return;
  text_color_ = rgb;
  // Swaps red and blue, as a COLORREF keeps red in the low byte: 0x123456 becomes 0x563412.
  const std::uint32_t colorref = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  Record(EMR_SetTextColor, Bytes().U32(colorref).str());
}

void EmfWriter::SelectFont(const RichCharFormat& format) {
  // Colour is left out of the comparison because SetTextColor handles it; text that differs in
  // colour alone keeps its font.
  if (font_selected_ && format.family == font_.family && format.size == font_.size &&
      format.bold == font_.bold && format.italic == font_.italic && format.underline == font_.underline &&
      format.strike_out == font_.strike_out) {
    return;
  }
  if (font_selected_) {
    // A font must not be deleted while it is selected, so the stock font takes its place first.
    // Slot 1 is then free for the next font.
    Record(EMR_SelectObject, Bytes().U32(kStockObjectFlag + 13).str());  // SYSTEM_FONT, to free ours
    Record(EMR_DeleteObject, Bytes().U32(1).str());
  }
  Bytes b;
  b.U32(1);                                                  // object index
  // A negative height asks for the em height rather than the cell height. At 96 pixels per inch,
  // 12 points are 16 pixels, written as -320; the minimum of 1 avoids 0, which would mean a
  // default height.
  b.I32(-std::max(1, Units(format.size * kPixelsPerPoint)))  // the em, as character height
      .I32(0).I32(0).I32(0)
      .I32(format.bold ? FW_BOLD : FW_NORMAL);
  b.U8(format.italic ? 1 : 0).U8(format.underline ? 1 : 0).U8(format.strike_out ? 1 : 0).U8(DEFAULT_CHARSET);
  b.U8(0).U8(0).U8(0).U8(0);
  // Cut one unit short of the field, so that the resize below leaves at least one terminating
  // zero.
  std::u16string face = zet::Utf8ToWide(format.family).substr(0, kLogFontFaceUnits - 1);
  face.resize(kLogFontFaceUnits, u'\0');
  for (char16_t c : face) b.U16(c);
  b.Raw(std::string(320 - kLogFontSize, '\0'));  // the rest of the extended logical font
  Record(EMR_ExtCreateFontIndirectW, b.str());
  Record(EMR_SelectObject, Bytes().U32(1).str());
  font_selected_ = true;
  font_ = format;
}

void EmfWriter::TextOut(double x, double y, std::u16string_view text, const std::vector<double>& advances) {
  if (text.empty()) return;
  const std::uint32_t n = static_cast<std::uint32_t>(text.size());
  const std::uint32_t off_string = 76;
  // The advances start on a multiple of 4 after the text: 3 characters take 6 bytes, rounded up to
  // 8, so they start at 84. This has to agree with Pad4 below.
  const std::uint32_t off_dx = off_string + (2 * n + 3) / 4 * 4;
  double width = 0;
  for (double a : advances) width += a;
  const double size = font_.size * kPixelsPerPoint;
  Bytes b;
  // A generous estimate, one em above and one em below the baseline, not the measured extent of
  // the glyphs.
  b.I32(Pixel(x)).I32(Pixel(y - size)).I32(Pixel(x + width) + 1).I32(Pixel(y + size) + 1);  // bounds
  b.U32(GM_COMPATIBLE).F32(0).F32(0);
  b.I32(Units(x)).I32(Units(y)).U32(n).U32(off_string).U32(0);
  b.I32(0).I32(0).I32(0).I32(0);  // no clip or opaque rectangle
  b.U32(off_dx);
  for (char16_t c : text) b.U16(c);
  b.Pad4();
  // Each advance as the difference of rounded positions, so rounding never
  // adds up along the line.
  double at = 0;
  std::int32_t placed = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Characters beyond the end of `advances` get no width, but an entry is still written for
    // each, as the record needs n of them.
    at += i < advances.size() ? advances[i] : 0;
    const std::int32_t next = Units(at);
    // With advances of 0.33 pixel (6.6 units) the positions round to 7, 13 and 20, so 7, 6 and 7
    // are written; rounding each alone would give 21.
    b.I32(next - placed);
    placed = next;
  }
  Record(EMR_ExtTextOutW, b.str());
}

void EmfWriter::Picture(const RichImage& image, double x, double y, double width, double height) {
  if (image.width <= 0 || image.height <= 0) return;
  const bool alpha = image.has_alpha;
  const std::uint32_t bpp = alpha ? 32 : 24;
  // Bitmap rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and a stride of 12.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bpp / 8 + 3) / 4 * 4;
  std::string bits(stride * image.height, '\0');
  for (int row = 0; row < image.height; ++row) {
    // Bottom-up rows of blue, green, red (and premultiplied alpha).
    char* dst = &bits[stride * static_cast<std::size_t>(image.height - 1 - row)];
    for (int col = 0; col < image.width; ++col) {
      const std::uint8_t* p = &image.rgba[4 * (static_cast<std::size_t>(row) * image.width + col)];
      const unsigned a = alpha ? p[3] : 255;
      // Multiplies by alpha with rounding, as AlphaBlend expects: 200 at alpha 128 gives 100. At
      // alpha 255 the value comes out unchanged, so opaque pictures share this path.
      const auto pre = [&](std::uint8_t v) { return static_cast<char>((v * a + 127) / 255); };
      dst[(bpp / 8) * col] = pre(p[2]);
      dst[(bpp / 8) * col + 1] = pre(p[1]);
      dst[(bpp / 8) * col + 2] = pre(p[0]);
      if (alpha) dst[4 * col + 3] = static_cast<char>(a);
    }
  }
  Bytes info;
  // A positive height declares the rows bottom-up, matching the loop above. 3780 pixels per metre
  // is 96 per inch.
  info.U32(40).I32(image.width).I32(image.height).U16(1).U16(static_cast<std::uint16_t>(bpp)).U32(BI_RGB)
      .U32(static_cast<std::uint32_t>(bits.size())).I32(3780).I32(3780).U32(0).U32(0);
  Bytes b;
  b.I32(Pixel(x)).I32(Pixel(y)).I32(Pixel(x + width)).I32(Pixel(y + height));  // bounds
  const std::int32_t dx = Units(x), dy = Units(y), dw = Units(width), dh = Units(height);
  if (!alpha) {
    // Offsets count from the start of the record: 8 bytes of type and size plus the 72 written
    // before the bitmap header. A field added ahead of it would shift both.
    const std::uint32_t off_bmi = 80, off_bits = off_bmi + 40;
    b.I32(dx).I32(dy).I32(0).I32(0).I32(image.width).I32(image.height);
    b.U32(off_bmi).U32(40).U32(off_bits).U32(static_cast<std::uint32_t>(bits.size()));
    b.U32(DIB_RGB_COLORS).U32(SRCCOPY).I32(dw).I32(dh);
    b.Raw(info.str()).Raw(bits);
    Record(EMR_StretchDIBits, b.str());
    return;
  }
  const std::uint32_t off_bmi = 108, off_bits = off_bmi + 40;
  b.I32(dx).I32(dy).I32(dw).I32(dh);
  b.U32(0x01FF0000);  // source over, constant alpha 255, per-pixel alpha
  b.I32(0).I32(0);
  b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);  // the source's transform
  b.U32(0).U32(DIB_RGB_COLORS);
  b.U32(off_bmi).U32(40).U32(off_bits).U32(static_cast<std::uint32_t>(bits.size()));
  b.I32(image.width).I32(image.height);
  b.Raw(info.str()).Raw(bits);
  Record(EMR_AlphaBlend, b.str());
}

std::string EmfWriter::Finish() {
  // With no palette, this record is 20 bytes long, and its last field repeats that size so a
  // reader can find it from the end.
  Record(EMR_EoF, Bytes().U32(0).U32(16).U32(20).str());
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Patched after the end record is appended, so that both totals include it. The offsets are
  // those of the zero fields written in the constructor.
  put(48, static_cast<std::uint32_t>(bytes_.size()));
  put(52, records_);
  // Stays 2 however many fonts are used, because SelectFont reuses slot 1.
  put(56, 2);  // nHandles: slot 0 and the font's
  return std::move(bytes_);
}

std::string DrawLayoutAsEmf(const RichLayout& layout) {
  EmfWriter w(layout.width, layout.height);
  for (const RichLine& line : layout.lines) {
    for (const RichFragment& f : line.fragments) {
      if (f.picture) {
        // A picture stands on the baseline, so its top is its height above it. A fragment whose
        // picture has no decoded image draws nothing.
        if (f.picture->image) w.Picture(*f.picture->image, f.x, line.baseline - f.height, f.width, f.height);
        continue;
      }
      w.SelectFont(f.format);
      w.SetTextColor(f.format.color);
      w.TextOut(f.x, line.baseline, f.text, f.advances);
    }
  }
  return w.Finish();
}

std::string RichTextToEmf(const RichDocument& document, double width) {
  return DrawLayoutAsEmf(LayoutRichText(document, width));
}

}  // namespace zetrichtext
