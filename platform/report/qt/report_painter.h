// Drawing prepared report pages with Qt: the one painter behind the
// preview, the printer and the image exports.
//
// The painter draws each view the way the PDF writer writes it, so a page
// looks the same on screen, on paper, in an image and in a PDF: memo text
// is laid out by the report's own text layout (text_layout.h) and drawn as
// glyph runs of the very font file the layout measured (QRawFont over the
// face's bytes, hinting off), each line on the baseline the PDF writer
// uses; fills, frames (bottom, left, top, right; double lines twice),
// shapes, lines with arrow heads and check boxes follow the PDF writer's
// geometry. A memo with HTML tags allowed whose text has tags is laid out
// by Qt's rich text instead (it loads no pictures or style sheets).
// Pictures are decoded by Qt's image readers; a metafile picture is not
// drawn here.
//
// The caller sets up the painter so that one unit is one report pixel with
// the origin at the paper's top-left corner; RenderPage does that for an
// image.
#pragma once

#include <QImage>

#include <string>

#include "platform/report/report_page.h"

class QPainter;

namespace zetreport {

// Which views a drawing shows: those visible in the preview, on paper or
// in an export.
enum class TrpxPaintTarget { kPreview, kPrint, kExport };

// Draws the page's background and every view the target shows, in drawing
// order.
void PaintPage(QPainter& painter, const TrpxReportPage& page, TrpxPaintTarget target);
// Draws one view; without `frame`, not its frame (lines, shapes and check
// boxes, whose frame is their drawing, are drawn whole).
void PaintView(QPainter& painter, const TrpxView& view, bool frame = true);

// The page as an image of `dpi` dots per inch (96: one pixel per report
// pixel), white paper under the page.
QImage RenderPage(const TrpxReportPage& page, double dpi, TrpxPaintTarget target,
                  QImage::Format format = QImage::Format_RGB32);

// One view as PNG bytes at `dpi`: its own box, transparent where it draws
// nothing. Empty for a box without area or of more than kMaxRasterPixels
// (view_rasterizer.h; a full A4 page at 300 dpi fits).
std::string RenderViewPng(const TrpxView& view, double dpi);

}  // namespace zetreport
