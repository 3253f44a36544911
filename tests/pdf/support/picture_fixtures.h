// Pictures made for the tests by the reference libraries: JPEG by libjpeg
// (grey, RGB, and CMYK as Adobe writes it), PNG by libpng, BMP by hand
// (its layout is simple and fixed).
#pragma once

#include <cstdint>
#include <string>

#include "pdf/picture_codecs.h"

namespace zetpdf_test {

// A raster filled by `paint`(x, y, rgba).
template <typename F>
zetpdf::TPdfRaster MakeRaster(int width, int height, F paint) {
  zetpdf::TPdfRaster r;
  r.Width = width;
  r.Height = height;
  r.Rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) paint(x, y, r.Pixel(x, y));
  }
  return r;
}

std::string JpegOf(const zetpdf::TPdfRaster& r, bool gray, int quality = 95);
// A CMYK JPEG of one flat ink mix (0..255 of ink each), stored inverted
// under an Adobe marker as Adobe's programs write it.
std::string AdobeCmykJpeg(int width, int height, int c, int m, int y, int k);
std::string PngOf(const zetpdf::TPdfRaster& r, bool alpha);
// A 24-bit bottom-up BMP.
std::string BmpOf(const zetpdf::TPdfRaster& r);

}  // namespace zetpdf_test
