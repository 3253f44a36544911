// A QPainter drawing of a prepared report page, written for the tests from
// what each view means (not from the PDF writer's operators): the oracle the
// PDF's renderings are compared with.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "platform/report/report_page.h"

namespace zetpdf_test {

// What the drawing puts where it cannot read the page's data itself: the
// picture a metafile picture shows (Qt plays no metafiles), and the
// letterhead's paragraphs (Qt reads no RTF), in Arial 12 points, the first
// paragraph bold.
struct QtStandIns {
  QImage metafile_picture;
  std::vector<std::u16string> letterhead;
};

// The page at 96 dpi (one image pixel per report pixel), white paper.
// `transparency`: pictures that are transparent show their alpha.
QImage PaintPageWithQt(const zetreport::TrpxReportPage& page, bool transparency,
                       const QtStandIns& stand_ins = {});

}  // namespace zetpdf_test
