// PNG (our own reader over zlib) and JPEG (libjpeg) decoding.
#include "platform/richtext/picture_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "platform/richtext/richtext_error.h"
#include "platform/text/crc32.h"

namespace zetrichtext {

namespace {

// Turns the bytes of a PNG or JPEG file into rows of red, green, blue and alpha, and reports
// failure by throwing through Bad. DecodePng collects the chunks, validates the header, inflates
// the joined image data to the exact size the header implies, then undoes the row filters and
// converts each sample, pass by pass. DecodeJpeg hands the work to libjpeg, whose errors come back
// by longjmp and turn into an exception only once its C frames are gone.
[[noreturn]] void Bad() { throw ERichTextError(kPictureError); }

std::uint32_t Be32(std::string_view s, std::size_t at) {
  // Compares by subtraction, since `at + 4` could wrap around for a huge `at`.
  if (at > s.size() || s.size() - at < 4) Bad();
  // Each char goes through an unsigned byte first; where char is signed, 0x89 would otherwise
  // spread its sign over the upper bits.
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3]));
}

// Inflates `in` (a zlib stream) into exactly `size` bytes.
std::string Inflate(std::string_view in, std::size_t size) {
  std::string out(size, '\0');
  // Zeroed, so zlib finds null allocator hooks and uses its own.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Bad();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(size);
  const int rc = inflate(&z, Z_FINISH);
  // Taken before inflateEnd, which also has to run before Bad can throw, or the inflate state
  // would leak.
  const std::size_t produced = size - z.avail_out;
  inflateEnd(&z);
  // Z_BUF_ERROR with a full buffer: more data than the picture needs,
  // which is ignored.
  if (produced != size || (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK)) Bad();
  return out;
}

// Picks whichever of left (a), above (b) and above left (c) is closest to a + b - c. For 100, 110
// and 105 the estimate is 105, so c wins. Ties go to a, then b, an order PNG encoders rely on.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the row filters of one (sub-)image of `rows` rows of `row_bytes`
// bytes, `bpp` bytes per complete pixel (at least 1); `data` holds each
// row's filter byte followed by its bytes.
void Unfilter(std::uint8_t* data, std::size_t rows, std::size_t row_bytes, std::size_t bpp) {
  // Stays null for the first row, whose row above counts as zeros. Each interlace pass is filtered
  // on its own, so the caller makes one call per pass.
  std::uint8_t* prev = nullptr;
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data + r * (row_bytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* p = row + 1;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // Reads bytes of this row that are already restored, so the loop has to run from left to
      // right, in place.
      const int a = i >= bpp ? p[i - bpp] : 0;
      const int b = prev != nullptr ? prev[i] : 0;
      const int c = prev != nullptr && i >= bpp ? prev[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        // The cast makes the sum wrap modulo 256, as the filters are defined: 250 + 10 gives 4.
        case 1: p[i] = static_cast<std::uint8_t>(p[i] + a); break;
        case 2: p[i] = static_cast<std::uint8_t>(p[i] + b); break;
        // The average is formed in int, so 200 and 100 give 150 without losing the carry.
        case 3: p[i] = static_cast<std::uint8_t>(p[i] + (a + b) / 2); break;
        case 4: p[i] = static_cast<std::uint8_t>(p[i] + Paeth(a, b, c)); break;
        default: Bad();
      }
    }
    prev = p;
  }
}

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  int channels = 0;
};

// The sample of channel `ch` of pixel `x` in an unfiltered row, scaled to
// eight bits (`raw` keeps palette indices and the values tRNS compares).
std::uint32_t Sample(const std::uint8_t* row, std::size_t x, int ch, const PngHeader& h, bool raw) {
  const std::size_t index = x * h.channels + ch;
  if (h.depth == 16) {
    // 16-bit samples are stored high byte first. Scaling drops the low byte, but a tRNS comparison
    // needs both, as colours that differ only there are different.
    const std::uint32_t v = (row[2 * index] << 8) | row[2 * index + 1];
    return raw ? v : v >> 8;
  }
  if (h.depth == 8) return row[index];
  const std::size_t bit = index * h.depth;
  // Small samples are packed from the high bits down. At depth 2, sample 5 starts at bit 10: byte
  // 1, shifted right by 4.
  const std::uint32_t v = (row[bit / 8] >> (8 - h.depth - bit % 8)) & ((1u << h.depth) - 1);
  // A palette index is a position, not a brightness, so it is never scaled. Other small samples
  // are stretched to the full range: 2 at depth 2 becomes 170.
  if (raw || h.colour == 3) return v;
  return v * 255 / ((1u << h.depth) - 1);
}

}  // namespace

// Reads all chunks before judging the header's combinations, because the image data can only be
// sized once colour type, depth and dimensions are known to be valid.
RichImage DecodePng(std::string_view bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || bytes.substr(0, 8) != std::string_view(kSignature, 8)) Bad();
  PngHeader h;
  std::string idat, palette, trns;
  bool have_header = false, ended = false;
  for (std::size_t at = 8; at < bytes.size() && !ended;) {
    // Length, type, data and CRC must all be there.
    if (bytes.size() - at < 12) Bad();
    const std::uint32_t length = Be32(bytes, at);
    // The 12 bytes of framing are already known to be present, so this subtraction cannot go below
    // zero, and the reads of this chunk stay inside `bytes`.
    if (length > bytes.size() - at - 12) Bad();
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::string_view data = bytes.substr(at + 8, length);
    // The checksum covers the type and the data but not the length.
    if (zet::Crc32(bytes.substr(at + 4, 4 + length)) != Be32(bytes, at + 8 + length)) Bad();
    if (type == "IHDR") {
      // The exact length makes the fixed positions read below valid, and a second header is
      // refused.
      if (length != 13 || have_header) Bad();
      h.width = Be32(data, 0);
      h.height = Be32(data, 4);
      h.depth = static_cast<std::uint8_t>(data[8]);
      h.colour = static_cast<std::uint8_t>(data[9]);
      // Compression and filter method have one defined value, 0. The interlace byte is compared as
      // unsigned, so 0x80 and above do not pass as negative numbers.
      if (data[10] != 0 || data[11] != 0 || static_cast<std::uint8_t>(data[12]) > 1) Bad();
      h.interlace = data[12];
      have_header = true;
    } else if (!have_header) {
      Bad();
    } else if (type == "PLTE") {
      palette = std::string(data);
    } else if (type == "tRNS") {
      trns = std::string(data);
    } else if (type == "IDAT") {
      // The image data is one zlib stream that may be cut anywhere between chunks, so the pieces
      // are joined before inflating.
      idat.append(data);
    } else if (type == "IEND") {
      ended = true;
    }
    // Chunk types not named above are skipped here, after their checksum was verified.
    at += 12 + static_cast<std::size_t>(length);
  }
  if (!have_header || idat.empty()) Bad();
  // Sets the samples per pixel and admits just the depths defined for each colour type; Sample and
  // the row sizes below depend on both.
  switch (h.colour) {
    case 0: h.channels = 1; if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8 && h.depth != 16) Bad(); break;
    case 2: h.channels = 3; if (h.depth != 8 && h.depth != 16) Bad(); break;
    case 3: h.channels = 1; if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8) Bad(); break;
    case 4: h.channels = 2; if (h.depth != 8 && h.depth != 16) Bad(); break;
    case 6: h.channels = 4; if (h.depth != 8 && h.depth != 16) Bad(); break;
    default: Bad();
  }
  // Multiplied in 64 bits, as two 32-bit dimensions could wrap to a small product. It runs before
  // any buffer is sized from them; 4096 x 4096 is exactly at the limit.
  if (h.width == 0 || h.height == 0 || static_cast<std::uint64_t>(h.width) * h.height > kMaxPicturePixels) Bad();
  if (h.colour == 3 && (palette.empty() || palette.size() % 3 != 0)) Bad();

  // The passes of the picture: the whole of it, or Adam7's seven.
  struct Pass {
    std::size_t x0, y0, dx, dy;
  };
  static constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static constexpr Pass kWhole[1] = {{0, 0, 1, 1}};
  const Pass* passes = h.interlace != 0 ? kAdam7 : kWhole;
  const int pass_count = h.interlace != 0 ? 7 : 1;
  const std::size_t bits_per_pixel = static_cast<std::size_t>(h.channels) * h.depth;
  // The filters look back a whole pixel, or one byte where pixels are smaller: 16-bit RGB gives 6,
  // 1-bit grey gives 1.
  const std::size_t bpp = std::max<std::size_t>(1, bits_per_pixel / 8);
  std::size_t total = 0;
  for (int p = 0; p < pass_count; ++p) {
    // Counts the columns x0, x0 + dx, ... that lie inside the picture. For the second Adam7 pass
    // (x0 4, dx 8), a width of 4 gives 0 and a width of 5 gives 1.
    const std::size_t w = (h.width + passes[p].dx - 1 - passes[p].x0) / passes[p].dx;
    const std::size_t rows = (h.height + passes[p].dy - 1 - passes[p].y0) / passes[p].dy;
    // An empty pass has no bytes in the stream, not even filter bytes.
    if (w == 0 || rows == 0) continue;
    // One filter byte per row, then its pixels rounded up to whole bytes.
    total += rows * (1 + (w * bits_per_pixel + 7) / 8);
  }
  std::string raw = Inflate(idat, total);

  RichImage image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.rgba.assign(4 * static_cast<std::size_t>(h.width) * h.height, 0);
  auto* data = reinterpret_cast<std::uint8_t*>(raw.data());
  for (int p = 0; p < pass_count; ++p) {
    const Pass& pass = passes[p];
    // Has to give the same sizes as the loop that computed `total`, or `data` would drift away
    // from the start of the next pass.
    const std::size_t w = (h.width + pass.dx - 1 - pass.x0) / pass.dx;
    const std::size_t rows = (h.height + pass.dy - 1 - pass.y0) / pass.dy;
    if (w == 0 || rows == 0) continue;
    const std::size_t row_bytes = (w * bits_per_pixel + 7) / 8;
    Unfilter(data, rows, row_bytes, bpp);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* row = data + r * (row_bytes + 1) + 1;
      for (std::size_t i = 0; i < w; ++i) {
        // Spreads the pixels of a pass over the full picture: in the second Adam7 pass, pixel 1 of
        // a row lands in column 12.
        const std::size_t x = pass.x0 + i * pass.dx, y = pass.y0 + r * pass.dy;
        std::uint8_t* out = &image.rgba[4 * (y * h.width + x)];
        std::uint32_t red, green, blue, alpha = 255;
        if (h.colour == 3) {
          const std::uint32_t k = Sample(row, i, 0, h, true);
          // Tests the last of the entry's three bytes; a pixel may hold an index larger than the
          // palette.
          if (3 * k + 2 >= palette.size()) Bad();
          red = static_cast<std::uint8_t>(palette[3 * k]);
          green = static_cast<std::uint8_t>(palette[3 * k + 1]);
          blue = static_cast<std::uint8_t>(palette[3 * k + 2]);
          // tRNS may list fewer entries than the palette; the remaining colours stay opaque.
          if (k < trns.size()) alpha = static_cast<std::uint8_t>(trns[k]);
        } else if (h.colour == 0 || h.colour == 4) {
          red = green = blue = Sample(row, i, 0, h, false);
          if (h.colour == 4) {
            alpha = Sample(row, i, 1, h, false);
          } else if (trns.size() >= 2 &&
                     Sample(row, i, 0, h, true) == ((static_cast<std::uint32_t>(static_cast<std::uint8_t>(trns[0])) << 8) |
                                                    static_cast<std::uint8_t>(trns[1]))) {
            alpha = 0;
          }
        } else {
          red = Sample(row, i, 0, h, false);
          green = Sample(row, i, 1, h, false);
          blue = Sample(row, i, 2, h, false);
          if (h.colour == 6) {
            alpha = Sample(row, i, 3, h, false);
          } else if (trns.size() >= 6) {
            const auto t = [&](int k) {
              return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(trns[2 * k])) << 8) |
                     static_cast<std::uint8_t>(trns[2 * k + 1]);
            };
            if (Sample(row, i, 0, h, true) == t(0) && Sample(row, i, 1, h, true) == t(1) &&
                Sample(row, i, 2, h, true) == t(2)) {
              alpha = 0;
            }
          }
        }
        out[0] = static_cast<std::uint8_t>(red);
        out[1] = static_cast<std::uint8_t>(green);
        out[2] = static_cast<std::uint8_t>(blue);
        out[3] = static_cast<std::uint8_t>(alpha);
        // Follows the pixels, not the colour type: an RGBA picture that is opaque throughout
        // leaves the flag off, and EmfWriter::Picture then writes it with 24 bits.
        if (alpha != 255) image.has_alpha = true;
      }
    }
    data += rows * (row_bytes + 1);
  }
  return image;
}

// --- JPEG ---------------------------------------------------------------------

namespace {

// `pub` has to stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that
// to the whole structure.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that its error handler does not return. Jumping also avoids throwing a C++
// exception through C code.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// libjpeg jumps back here on an error; the locals across the jump are
// plain values, and `out` is filled only after the header was accepted.
bool Jpeg(const unsigned char* data, unsigned long size, RichImage* out, std::vector<std::uint8_t>* row) {
  jpeg_decompress_struct cinfo;
  JpegErrors err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  err.pub.output_message = JpegQuiet;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so the loop below does that last
  // step.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Checked between reading the header and starting decompression, before the pixel buffers are
  // allocated.
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > static_cast<std::uint64_t>(kMaxPicturePixels) ||
      cinfo.image_width == 0 || cinfo.image_height == 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Adobe writes CMYK inverted; its marker says so.
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  // Filling with 255 makes the alpha bytes opaque; the loop writes just the three colour bytes of
  // each pixel.
  out->rgba.assign(4 * static_cast<std::size_t>(out->width) * out->height, 255);
  // The output sizes are valid only after jpeg_start_decompress. A pixel has 4 components for CMYK
  // and 3 for RGB.
  row->assign(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Read before jpeg_read_scanlines, which advances the counter.
    const std::size_t y = cinfo.output_scanline;
    JSAMPROW p = row->data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    std::uint8_t* dst = &out->rgba[4 * y * static_cast<std::size_t>(out->width)];
    for (std::size_t x = 0; x < cinfo.output_width; ++x) {
      if (cmyk) {
        int c = (*row)[4 * x], m = (*row)[4 * x + 1], yy = (*row)[4 * x + 2], k = (*row)[4 * x + 3];
        // Brings plain samples to the inverted form: cyan ink 55 and black ink 127 become 200 and
        // 128, which give a red of 100.
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        // Inverted samples: (255 - ink); colour = (255 - ink) * (255 - black) / 255.
        dst[4 * x] = static_cast<std::uint8_t>(c * k / 255);
        dst[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        dst[4 * x + 2] = static_cast<std::uint8_t>(yy * k / 255);
      } else {
        std::memcpy(&dst[4 * x], &(*row)[3 * x], 3);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

RichImage DecodeJpeg(std::string_view bytes) {
  RichImage image;
  std::vector<std::uint8_t> row;
  // Jpeg may leave a partly filled image on failure; throwing discards it.
  if (bytes.empty() || !Jpeg(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), &image, &row)) {
    Bad();
  }
  return image;
}

}  // namespace zetrichtext
