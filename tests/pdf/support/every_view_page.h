// A report page with one view of every kind the PDF writer draws: memos in
// each alignment and rotation with decorations and simulated styles, every
// frame style, every shape kind, every fill, lines with arrows, check boxes
// checked and not, JPEG pictures in grey and colour, a PNG with alpha, a
// bitmap, a metafile picture and the rich-text letterhead, on a coloured
// page with a frame. The acceptance tests export it and compare renderings.
#pragma once

#include <string>
#include <vector>


#include "platform/report/report_page.h"

namespace zetpdf_test {

struct EveryViewPage {
  // The text of every memo, as a reader of the PDF should find it.
  std::vector<std::string> memo_texts;
  // The pictures of the page: the picture views' (grey JPEG, colour JPEG,
  // PNG with alpha, BMP) and the one the metafile draws.
  int pictures = 0;
  // The metafile picture is this picture (PNG) drawn over its whole frame;
  // a drawing of the page without a metafile player draws it in its place.
  std::string metafile_picture_png;
  // The letterhead's text, paragraph by paragraph, in Arial 12 points;
  // the first paragraph bold.
  std::vector<std::u16string> letterhead;
};

// Adds the page to `report` (A4, 10 mm margins).
EveryViewPage AddEveryViewPage(zetreport::TrpxReport& report);

}  // namespace zetpdf_test
