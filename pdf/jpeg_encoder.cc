// JPEG encoding through libjpeg, baseline, without chroma subsampling.
//
// libjpeg reports errors through a callback that must not return; it jumps
// back to the encoding function, whose only locals across the jump are
// plain values, and the error becomes an exception there.
#include "pdf/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace zetpdf {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Returns false on an encoder error; `out` and `size` are the malloc'd
// result (freed by the caller in every case).
bool Encode(int width, int height, const std::uint8_t* rgb, int quality, unsigned char** out,
            unsigned long* size) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.output_message = Silent;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // No chroma subsampling: metafile bitmaps are mostly drawings whose
  // coloured edges would bleed at half resolution.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::string EncodeJpegRgb(int Width, int Height, const std::uint8_t* Rgb, int Quality) {
  if (Width <= 0 || Height <= 0 || Width > 65500 || Height > 65500) {
    throw std::runtime_error("JPEG encoder: invalid picture size");
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = Encode(Width, Height, Rgb, std::clamp(Quality, 1, 100), &out, &size);
  std::string result;
  if (ok && out != nullptr) result.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!ok) throw std::runtime_error("JPEG encoder error");
  return result;
}

}  // namespace zetpdf
