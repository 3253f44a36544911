// A QPainter drawing of a prepared report page, written for the tests from
// what each view means (not from the PDF writer's operators): the oracle the
// PDF's renderings are compared with.
#pragma once

#include <QImage>

#include "platform/report/report_page.h"

namespace zetpdf_test {

// The page at 96 dpi (one image pixel per report pixel), white paper.
// `transparency`: pictures that are transparent show their alpha.
QImage PaintPageWithQt(const zetreport::TrpxReportPage& page, bool transparency);

}  // namespace zetpdf_test
