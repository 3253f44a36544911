// Helpers of the metafile tests: a builder of metafile records, and the
// conversion of a metafile into page content or into a whole document.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/emf_to_pdf.h"

namespace zetpdf_test {

// Little-endian record bytes.
class EmfBytes {
 public:
  EmfBytes& U32(std::uint32_t v);
  EmfBytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  EmfBytes& U16(std::uint16_t v);
  EmfBytes& F32(float v);
  EmfBytes& Bytes(std::string_view b);
  EmfBytes& Wide(std::u16string_view s);
  EmfBytes& Pad4();
  const std::string& str() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// A metafile built record by record. The header is written first with a
// frame of `frame_hundredths_mm` (right, bottom; origin 0, 0) on a
// reference device of 96 pixels per inch; Finish adds EMR_EOF and fixes the
// header's byte and record counts.
class EmfBuilder {
 public:
  explicit EmfBuilder(std::int32_t frame_right = 2540, std::int32_t frame_bottom = 2540,
                      std::uint16_t handles = 8);
  // A record of `type` whose body (after the 8-byte header) is `body`.
  EmfBuilder& Record(std::uint32_t type, const EmfBytes& body);
  EmfBuilder& Record(std::uint32_t type, std::initializer_list<std::int32_t> words);
  // A record with a wrong size field: its bytes as given.
  EmfBuilder& Raw(std::string_view bytes);
  std::string Finish();
  // The bytes so far, without an end-of-file record.
  const std::string& Partial() const { return bytes_; }

  // Common records.
  EmfBuilder& Font(std::uint32_t index, std::int32_t height, std::u16string_view face, std::int32_t weight = 400,
                   bool italic = false, std::int32_t escapement = 0, bool underline = false);
  EmfBuilder& TextOutW(std::int32_t x, std::int32_t y, std::u16string_view text,
                       const std::vector<std::int32_t>& dx = {}, std::uint32_t options = 0,
                       std::uint32_t graphics_mode = 1);

 private:
  std::string bytes_;
  std::uint32_t records_ = 0;
};

// The content the converter writes for `emf` into `rect`, with a fresh
// object table whose objects go to `objects` (may be null).
std::string EmfToContent(const std::string& emf, const zetreport::TrpxRect& rect,
                         const std::function<void(zetpdf::TEMFtoPDFExport&)>& configure = {},
                         std::string* objects = nullptr);

// A one-page document (A4 unless given) whose page shows `emf` in `rect`.
std::string EmfToDocument(const std::string& emf, const zetreport::TrpxRect& rect,
                          const std::function<void(zetpdf::TEMFtoPDFExport&)>& configure = {},
                          long double paper_width_mm = 210, long double paper_height_mm = 297,
                          bool transparency = false, const std::string& user_password = "");

// Metafiles crafted against the converter's limits.
// Numbers far outside any page: a viewport of 2^31 - 1 device units per
// logical unit with a geometric dashed pen 0xFFFFFFFF units wide, then a
// world transform of 1e30, each drawing shapes, text with advances of
// 2^31 - 1 and a bitmap.
std::string HugeNumbersEmf();
// A clip region of `strips` vertical strips XOR as many horizontal ones
// (about 2 x strips^2 rectangles, in device pixels from the top left),
// then `exclusions` pixels excluded from it one by one, then `cycles`
// times a saved state, a rectangle drawn and the state restored.
std::string StripRegionEmf(int strips, int cycles, int exclusions = 0);

}  // namespace zetpdf_test

namespace zetpdf_test {

// What is wrong with a content stream's structure, or "" when nothing is:
// q/Q never below zero and balanced at the end, BT/ET paired, and no
// operator other than path construction, clipping or painting between a
// path's first operator and its painting.
std::string ContentStructureFault(std::string_view content);

// The first number of a content stream that PDF readers may refuse, or ""
// when there is none. Every number must be a plain PDF number whose
// magnitude stays within what readers of PDF 1.4 and PDF/A-1 accept:
// 32767, except the glyph position adjustments of "TJ" arrays, which are
// integers of 32 bits.
std::string ContentNumberFault(std::string_view content);

// One character as MuPDF extracts it: its origin on the baseline (x, y
// from the top of the page), the font size, the writing direction and the
// character (UTF-8).
struct StextChar {
  double x = 0, y = 0, size = 0;
  double dir_x = 1, dir_y = 0;
  std::string c;
};
std::vector<StextChar> MuPdfChars(const std::string& pdf_path);

// One word as pdftotext -bbox gives it.
struct BboxWord {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::string text;
};
std::vector<BboxWord> PdfToTextWords(const std::string& pdf_path);

}  // namespace zetpdf_test
