// Laying rich text out at a given width: lines, the fragments of text and
// the pictures on them, in pixels at 96 dpi.
//
// The rules are those of the rich-text control the letterhead was written
// in: lines break at spaces and after hyphens (a word wider than the line
// breaks between characters); a line is as high as its highest ascent plus
// its deepest descent, each from the font's Windows metrics, plus the
// fonts' line gap (below lines without a picture), a picture standing on
// the baseline; tabs go to the paragraph's stops, then to the
// default stops, measured from the left edge of the text; right, centred
// and justified lines are aligned without their trailing spaces, and a
// justified paragraph's last line (and each line ended by a line break)
// stays left. Glyph advances come from the font layer's shaping (design
// metrics, no kerning), so the same text measures the same wherever it is
// drawn: the report's preview (through Qt), the metafile (emf_writer.h) and
// the PDF.
//
// Fonts are resolved through the font layer (fontconfig): a family the
// system lacks falls back as the font layer decides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/richtext/rich_document.h"

namespace zetrichtext {

inline constexpr double kPixelsPerPoint = 96.0 / 72.0;

// A piece of one line: text in one format, or one picture.
struct RichFragment {
  double x = 0;      // left edge, pixels from the left of the layout
  double width = 0;  // pixels
  std::u16string text;           // the characters drawn; empty for a picture
  std::vector<double> advances;  // pixels, one per UTF-16 unit of text
  RichCharFormat format;
  std::shared_ptr<const RichPicture> picture;
  double height = 0;  // a picture's height in pixels (it stands on the baseline)
};

struct RichLine {
  double top = 0;       // pixels from the top of the layout
  double baseline = 0;  // pixels from the top of the layout
  double height = 0;
  std::vector<RichFragment> fragments;
};

struct RichLayout {
  double width = 0;   // the width laid out at, pixels
  double height = 0;  // from the top of the first line to the end of the last paragraph
  std::vector<RichLine> lines;
};

// `document` laid out in a column `width` pixels wide.
RichLayout LayoutRichText(const RichDocument& document, double width);

}  // namespace zetrichtext
