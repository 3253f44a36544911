// A small writer of enhanced metafiles, and rich text drawn through it.
//
// The metafile is drawn on a reference device of 96 pixels per inch, in
// logical units of 1/kUnitsPerPixel pixel (MM_ANISOTROPIC), so fractional
// positions of the layout survive as whole numbers; its frame is the
// layout's width and height. Text is written as EMR_EXTTEXTOUTW with one
// advance per character (so a reader places every character where the
// layout put it), on its baseline (TA_BASELINE), transparent; fonts carry
// their underline and strike-out; pictures are 24-bit DIBs
// (EMR_STRETCHDIBITS), or premultiplied 32-bit ones through EMR_ALPHABLEND
// when they have transparency.
//
// The PDF writer's metafile converter (pdf/emf_to_pdf.h) plays the result
// into a PDF page; any program that reads metafiles can show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/richtext/rich_layout.h"

namespace zetrichtext {

class EmfWriter {
 public:
  static constexpr int kUnitsPerPixel = 20;

  // A metafile of `width` x `height` pixels.
  EmfWriter(double width, double height);

  // Logical units of a length in pixels.
  static std::int32_t Units(double pixels);

  void SetTextColor(std::uint32_t rgb);  // 0xRRGGBB
  // Creates and selects a font (the previous one is deleted): the em
  // height in pixels, the family (at most 31 UTF-16 units are kept).
  void SelectFont(const RichCharFormat& format);
  // Text with its baseline starting at (x, y), pixels; one advance per
  // UTF-16 unit of `text`.
  void TextOut(double x, double y, std::u16string_view text, const std::vector<double>& advances);
  // A picture into the rectangle (pixels).
  void Picture(const RichImage& image, double x, double y, double width, double height);
  // The metafile with its end record; the writer is spent.
  std::string Finish();

 private:
  void Record(std::uint32_t type, const std::string& body);

  std::string bytes_;
  std::uint32_t records_ = 0;
  double width_, height_;
  bool font_selected_ = false;
  RichCharFormat font_;
  std::uint32_t text_color_ = 0xFFFFFFFF;
};

// The layout drawn as a metafile of its width and height.
std::string DrawLayoutAsEmf(const RichLayout& layout);

// Rich text laid out at `width` pixels and drawn as a metafile.
std::string RichTextToEmf(const RichDocument& document, double width);

}  // namespace zetrichtext
