// Images to file bytes: Qt's image writers for BMP, PNG and JPEG, giflib
// for GIF (Qt reads GIF but cannot write it). Shared by the framework's
// pictures and the report's image exports.
#pragma once

#include <QImage>

#include <string>

namespace zetgui {

// The image in a format Qt writes ("bmp", "png", "jpeg"), with a JPEG
// quality when `quality` is 0..100. Throws std::runtime_error when the
// writer fails.
std::string EncodeImage(const QImage& image, const char* format, int quality = -1);

// GIF89a bytes of an image (quantised to 256 colours; transparent pixels
// are drawn on white). Throws std::runtime_error when giflib fails.
std::string EncodeGif(const QImage& image);

}  // namespace zetgui
