// JPEG: the marker scan that lets a JPEG pass into the PDF unchanged, and
// decoding and encoding through libjpeg.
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
  const TJpegInfo head = ReadJpegInfo(jpeg);  // sizes checked before libjpeg allocates
  if (static_cast<std::uint64_t>(head.Width) * static_cast<std::uint64_t>(head.Height) >
      kMaxPicturePixels) {
    throw EPictureError("Invalid picture: too many pixels");
  }
  TPdfRaster r;
  r.Width = head.Width;
  r.Height = head.Height;
  r.SourceIsGray = head.Components == 1;
  r.Rgba.assign(static_cast<std::size_t>(head.Width) * head.Height * 4, 255);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(head.Width) * 4);

  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    throw EPictureError(std::string("Invalid picture: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.num_components == 4;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != r.Width ||
      static_cast<int>(cinfo.output_height) != r.Height ||
      cinfo.output_components != (cmyk ? 4 : 3)) {
    jpeg_destroy_decompress(&cinfo);
    throw EPictureError("Invalid picture: the JPEG frame does not match its markers");
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    std::uint8_t* out = r.Pixel(0, y);
    for (int x = 0; x < r.Width; ++x) {
      if (cmyk) {
        // Adobe writes CMYK inverted: the stored value is 255 - ink.
        int c = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
        if (!head.AdobeMarker) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        out[4 * x] = static_cast<std::uint8_t>(c * k / 255);
        out[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        out[4 * x + 2] = static_cast<std::uint8_t>(yy * k / 255);
      } else {
        std::memcpy(out + 4 * x, &row[3 * x], 3);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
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
