// Picture fixtures.
#include "tests/pdf/support/picture_fixtures.h"

#include <png.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zetpdf_test {

std::string JpegOf(const zetpdf::TPdfRaster& r, bool gray, int quality) {
  return zetpdf::EncodeJpeg(r, quality, gray);
}

std::string AdobeCmykJpeg(int width, int height, int c, int m, int y, int k) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer makes libjpeg allocate the memory itself. It remains the caller's,
  // and jpeg_destroy_compress does not release it, hence the free below once the bytes are copied.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so they must follow it; the quality comes after, as the
  // defaults would reset it.
  jpeg_set_defaults(&cinfo);  // CMYK gets an Adobe marker
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  // Ink is stored inverted: 200 becomes 55, and full ink becomes 0. The mix is flat, so this one
  // row serves every scanline.
  for (int x = 0; x < width; ++x) {
    row[4 * x] = static_cast<unsigned char>(255 - c);
    row[4 * x + 1] = static_cast<unsigned char>(255 - m);
    row[4 * x + 2] = static_cast<unsigned char>(255 - y);
    row[4 * x + 3] = static_cast<unsigned char>(255 - k);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string PngOf(const zetpdf::TPdfRaster& r, bool alpha) {
  png_image image;
  // libpng's simplified API needs the structure cleared before use, its opaque pointer above all.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(r.Width);
  image.height = static_cast<png_uint_32>(r.Height);
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgb;
  const void* pixels = r.Rgba.data();
  if (!alpha) {
    image.format = PNG_FORMAT_RGB;
    // Drops each fourth byte, the alpha, without blending: the colour under transparent pixels is
    // kept as it is.
    for (std::size_t i = 0; i < r.Rgba.size(); i += 4) rgb.insert(rgb.end(), &r.Rgba[i], &r.Rgba[i] + 3);
    pixels = rgb.data();
  }
  png_alloc_size_t size = 0;
  // With no memory given, this call only reports the size needed; the second call writes into a
  // string of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  out.resize(size);
  return out;
}

std::string BmpOf(const zetpdf::TPdfRaster& r) {
  // BMP rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12, width 5 needs
  // 15 and takes 16. The padding stays zero from the string's initial fill.
  const std::size_t stride = (static_cast<std::size_t>(r.Width) * 3 + 3) / 4 * 4;
  const std::size_t bits = stride * r.Height;
  std::string b(54 + bits, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    // Writes n bytes, lowest first, as BMP fields require.
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(r.Width), 4);
  put(22, static_cast<std::uint32_t>(r.Height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, static_cast<std::uint32_t>(bits), 4);
  for (int y = 0; y < r.Height; ++y) {
    // The bottom row comes first in the file, so y = 0 goes into the last stride; within a pixel
    // the order is blue, green, red.
    const std::size_t row = 54 + stride * (r.Height - 1 - y);
    for (int x = 0; x < r.Width; ++x) {
      const std::uint8_t* p = r.Pixel(x, y);
      b[row + 3 * x] = static_cast<char>(p[2]);
      b[row + 3 * x + 1] = static_cast<char>(p[1]);
      b[row + 3 * x + 2] = static_cast<char>(p[0]);
    }
  }
  return b;
}

}  // namespace zetpdf_test
