// JPEG: the marker scan that lets a JPEG pass into the PDF unchanged, and
// encoding through libjpeg (decoding is the rich-text layer's).
//
// libjpeg reports errors through a callback that must not return. The
// callback long-jumps back into the function that started the work; those
// functions keep every object with a destructor outside the jump's reach
// (created before setjmp and not changed after it, or held by the caller).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstring>

#include <jpeglib.h>

#include "pdf/picture_codecs.h"
#include "platform/richtext/picture_decoder.h"
#include "platform/richtext/richtext_error.h"

namespace zetpdf {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (a corrupt stretch of data libjpeg could skip) are not errors,
// but they are not printed either.
void OnMessage(j_common_ptr, int) {}

std::uint16_t BigEndian16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(s[at]) << 8) |
                                    static_cast<std::uint8_t>(s[at + 1]));
}

}  // namespace

TJpegInfo ReadJpegInfo(std::string_view jpeg) {
  auto damaged = []() { return EPictureError("Invalid picture: damaged JPEG markers"); };
  if (jpeg.size() < 4 || static_cast<std::uint8_t>(jpeg[0]) != 0xFF ||
      static_cast<std::uint8_t>(jpeg[1]) != 0xD8) {
    throw EPictureError("Invalid picture: not a JPEG");
  }
  TJpegInfo info;
  bool frame = false;
  std::size_t at = 2;
  while (true) {
    // Fill bytes may stand before a marker.
    while (at < jpeg.size() && static_cast<std::uint8_t>(jpeg[at]) == 0xFF &&
           at + 1 < jpeg.size() && static_cast<std::uint8_t>(jpeg[at + 1]) == 0xFF) {
      ++at;
    }
    if (at + 4 > jpeg.size() || static_cast<std::uint8_t>(jpeg[at]) != 0xFF) throw damaged();
    const std::uint8_t marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a length
      continue;
    }
    const std::size_t length = BigEndian16(jpeg, at + 2);
    if (length < 2 || at + 2 + length > jpeg.size()) throw damaged();
    const std::string_view segment = jpeg.substr(at + 4, length - 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
    if (sof && !frame) {
      if (segment.size() < 6) throw damaged();
      info.Height = BigEndian16(segment, 1);
      info.Width = BigEndian16(segment, 3);
      info.Components = static_cast<std::uint8_t>(segment[5]);
      frame = true;
    } else if (marker == 0xEE && segment.size() >= 12 && segment.substr(0, 5) == "Adobe") {
      info.AdobeMarker = true;
    }
    at += 2 + length;
  }
  if (!frame) throw EPictureError("Invalid picture: the JPEG has no frame");
  if (info.Width == 0 || info.Height == 0) throw EPictureError("Invalid picture: it has no pixels");
  if (info.Components != 1 && info.Components != 3 && info.Components != 4) {
    throw EPictureError("Invalid picture: unsupported JPEG colour components");
  }
  return info;
}

TPdfRaster DecodeJpeg(std::string_view jpeg) {
  ReadJpegInfo(jpeg);  // the markers checked, as for a JPEG passed through
  // The rich-text layer's decoder reads every JPEG of the program.
  zetrichtext::RichImage image;
  try {
    image = zetrichtext::DecodeJpeg(jpeg);
  } catch (const zetrichtext::ERichTextError& e) {
    throw EPictureError(std::string("Invalid picture: ") + e.what());
  }
  TPdfRaster r;
  r.Width = image.width;
  r.Height = image.height;
  r.Rgba = std::move(image.rgba);
  return r;
}

std::string EncodeJpeg(const TPdfRaster& raster, int quality, bool gray) {
  const int components = gray ? 1 : 3;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(raster.Width) * components);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;

  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw EPictureError(std::string("JPEG encoding failed: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(raster.Width);
  cinfo.image_height = static_cast<JDIMENSION>(raster.Height);
  cinfo.input_components = components;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  // No chroma subsampling: the pictures of reports are mostly drawings
  // (logos, charts, metafile bitmaps) whose coloured edges would bleed at
  // half resolution.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* in = raster.Pixel(0, static_cast<int>(cinfo.next_scanline));
    for (int x = 0; x < raster.Width; ++x) {
      if (gray) {
        row[x] = in[4 * x];
      } else {
        std::memcpy(&row[3 * x], in + 4 * x, 3);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace zetpdf
