// Baseline JPEG encoding of pictures that the PDF shows through the DCT
// filter.
#pragma once

#include <cstdint>
#include <string>

namespace zetpdf {

// `Width` x `Height` pixels of `Rgb` (red, green, blue bytes, rows from the
// top) as a baseline JPEG of the given quality (1..100). Throws
// std::runtime_error when the encoder fails.
std::string EncodeJpegRgb(int Width, int Height, const std::uint8_t* Rgb, int Quality);

}  // namespace zetpdf
