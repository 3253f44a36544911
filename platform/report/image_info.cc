// Picture headers: PNG (IHDR and the chunks before IDAT), JPEG (the first
// start-of-frame marker), BMP (the info header) and EMF (the header record's
// bounds).
#include "platform/report/image_info.h"

#include <cstdint>
#include <cstring>

#include "platform/report/report_template.h"

namespace zetreport {

namespace {

// Callers must make sure that four bytes exist from `at`, since nothing is checked here. Each char
// goes through unsigned char first, because a signed char of 0x80 or more would otherwise be
// negative. The bytes 00 00 01 00 give 256.
std::uint32_t Be32(const std::string& s, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(s[at + 3])};
}
std::uint16_t Be16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[at]) << 8) |
                                    static_cast<unsigned char>(s[at + 1]));
}
// Assembles the value from the highest byte down, then copies its bits into a signed integer, so
// FF FF FF FF gives -1. The caller checks the bounds.
std::int32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  std::int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Works on long long so that callers can test a raw header value before narrowing it to int; a PNG
// width can be as large as 4294967295. A side of exactly kMaxPictureSide passes.
bool SizeOk(long long w, long long h, std::string& why) {
  if (w <= 0 || h <= 0) {
    why = "has no size";
    return false;
  }
  if (w > kMaxPictureSide || h > kMaxPictureSide) {
    why = "is larger than " + std::to_string(kMaxPictureSide) + " pixels on a side";
    return false;
  }
  return true;
}

bool Png(const std::string& s, TrpxPicture& p, std::string& why) {
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk (length 4, type 4, data 13,
  // checksum 4), which covers the fixed offsets read below.
  if (s.size() < 33 || s.compare(12, 4, "IHDR") != 0) {
    why = "is a damaged PNG";
    return false;
  }
  const long long w = Be32(s, 16), h = Be32(s, 20);
  if (!SizeOk(w, h, why)) return false;
  const int color_type = static_cast<unsigned char>(s[25]);
  p.PngTransparency = (color_type == 4 || color_type == 6) ? ptmPartial : ptmNone;
  // A tRNS chunk before the image data makes one colour (or palette
  // entries) transparent.
  std::size_t at = 8;
  while (at + 8 <= s.size()) {
    const std::uint32_t len = Be32(s, at);
    // A length beyond the whole file ends the walk but not the parse: the size is already known,
    // and the transparency found so far stands.
    if (s.compare(at + 4, 4, "IDAT") == 0 || len > s.size()) break;
    if (s.compare(at + 4, 4, "tRNS") == 0) {
      // Palette images carry an alpha per entry, hence partial. Colour types with their own alpha
      // channel keep the value set above.
      if (p.PngTransparency == ptmNone) p.PngTransparency = color_type == 3 ? ptmPartial : ptmBit;
      break;
    }
    // The 12 bytes are length, type and checksum. IHDR at 8 with 13 data bytes leads to the next
    // chunk at 33.
    at += 12 + static_cast<std::size_t>(len);
  }
  p.Kind = gkPng;
  p.Width = static_cast<int>(w);
  p.Height = static_cast<int>(h);
  return true;
}

bool Jpeg(const std::string& s, TrpxPicture& p, std::string& why) {
  std::size_t at = 2;
  while (at + 4 <= s.size()) {
    if (static_cast<unsigned char>(s[at]) != 0xFF) break;
    const int marker = static_cast<unsigned char>(s[at + 1]);
    // Extra FF bytes may pad a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone with no length field; reading one would take the following bytes
    // for a length.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const std::size_t len = Be16(s, at + 2);
    if (len < 2) break;
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
    if (sof) {
      if (at + 9 > s.size()) break;
      const long long h = Be16(s, at + 5), w = Be16(s, at + 7);
      if (!SizeOk(w, h, why)) return false;
      p.Kind = gkJpeg;
      p.Width = static_cast<int>(w);
      p.Height = static_cast<int>(h);
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
    // followed by one at 20.
    at += 2 + len;
  }
  why = "is a JPEG without a readable frame header";
  return false;
}

bool Bmp(const std::string& s, TrpxPicture& p, std::string& why) {
  if (s.size() < 26) {
    why = "is a damaged BMP";
    return false;
  }
  const std::int32_t header = Le32(s, 14);
  long long w, h;
  // The 12-byte header stores unsigned 16-bit sides, the longer ones signed 32-bit sides. Both end
  // within the 26 bytes checked above.
  if (header == 12) {
    w = static_cast<unsigned char>(s[18]) | (static_cast<unsigned char>(s[19]) << 8);
    h = static_cast<unsigned char>(s[20]) | (static_cast<unsigned char>(s[21]) << 8);
  } else if (header >= 40 && s.size() >= 26) {
    w = Le32(s, 18);
    h = Le32(s, 22);
    if (h < 0) h = -h;  // a top-down bitmap
  } else {
    why = "is a BMP with an unknown header";
    return false;
  }
  if (!SizeOk(w, h, why)) return false;
  p.Kind = gkBitmap;
  p.Width = static_cast<int>(w);
  p.Height = static_cast<int>(h);
  return true;
}

bool Emf(const std::string& s, TrpxPicture& p, std::string& why) {
  // EMR_HEADER: type 1, size, bounds (left, top, right, bottom in device
  // pixels), frame, " EMF" signature at 40.
  if (s.size() < 44 || s.compare(40, 4, " EMF") != 0) {
    why = "is a damaged metafile";
    return false;
  }
  // The bounds include both edges, so left 0 and right 99 make 100 pixels. Widening before the
  // subtraction keeps extreme bounds from overflowing.
  const long long w = static_cast<long long>(Le32(s, 16)) - Le32(s, 8) + 1;
  const long long h = static_cast<long long>(Le32(s, 20)) - Le32(s, 12) + 1;
  if (!SizeOk(w, h, why)) return false;
  p.Kind = gkMetafile;
  p.Width = static_cast<int>(w);
  p.Height = static_cast<int>(h);
  return true;
}

}  // namespace

bool DescribePicture(std::string bytes, TrpxPicture& picture, std::string& why) {
  picture = TrpxPicture{};
  if (bytes.empty()) return true;
  // The parsers fill a local picture, so a failure after some fields are set still leaves the
  // caller's picture empty.
  TrpxPicture p;
  bool ok = false;
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
    ok = Png(bytes, p, why);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
    ok = Jpeg(bytes, p, why);
  } else if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) {
    ok = Bmp(bytes, p, why);
  } else if (bytes.size() >= 4 && Le32(bytes, 0) == 1) {
    ok = Emf(bytes, p, why);
  } else {
    why = "is not a PNG, JPEG, BMP or metafile";
  }
  if (!ok) return false;
  p.Data = std::move(bytes);
  picture = std::move(p);
  return true;
}

}  // namespace zetreport
