// Page content common to all views: the three colour writers, dash
// patterns, frames around views and around the page, the page background,
// clipping, and the dispatcher that hands each view to its writer.
//
// Every view's output is enclosed in "q" ... "Q", so whatever graphics
// state a writer sets (line width, cap and join, dash, colours, the text
// state of a highlight) ends with the view and never reaches the next one.
#include <algorithm>
#include <cmath>

#include "pdf/export_helpers.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writers.h"

namespace zetpdf {

namespace {

using namespace zetreport;

std::string F2(long double v) { return PdfFixed(v, 2); }

}  // namespace

// --- colours ---------------------------------------------------------------

std::string TrpxPDFExport::ColorToPdf(TColor c) const {
  if (c == 0) return "0 0 0";
  if (c == 0xFFFFFF) return "1 1 1";
  if (c == FLastColor) return FLastColorResult;
  const TColor rgb = ColorToRGB(c);
  FLastColorResult = F2(GetRValue(rgb) / 255.0L) + " " + F2(GetGValue(rgb) / 255.0L) + " " +
                     F2(GetBValue(rgb) / 255.0L);
  FLastColor = c;
  return FLastColorResult;
}

std::string TrpxPDFExport::ColorHundredths(TColor c) {
  const TColor rgb = ColorToRGB(c);
  auto part = [](int b) -> std::string {
    if (b == 0) return "0";
    if (b == 255) return "1";
    const int h = b * 100 / 256;
    return std::string("0.") + static_cast<char>('0' + h / 10) + static_cast<char>('0' + h % 10);
  };
  return part(GetRValue(rgb)) + " " + part(GetGValue(rgb)) + " " + part(GetBValue(rgb));
}

std::string TrpxPDFExport::DashPattern(TrpxFrameStyle style, long double w) {
  if (style == fsSolid || w < 0.01L) return "[] 0 d";
  const std::string d = F2(6 * w) + " ";
  const std::string p = F2(2 * w) + " ";
  switch (style) {
    case fsDash: return "[" + d + "] 0 d";
    case fsDot: return "[" + p + d + "] 0 d";
    case fsDashDot: return "[" + d + d + p + d + "] 0 d";
    case fsDashDotDot: return "[" + d + d + p + d + p + d + "] 0 d";
    case fsSquare: return "[" + p + p + "] 0 d";
    default: return "[] 0 d";  // double and alternating dots draw solid
  }
}

// --- frames and background -------------------------------------------------

void TrpxPDFExport::WriteFrameLine(const TrpxFrameLine& line, TrpxFrameType side, long double x1,
                                   long double y1, long double x2, long double y2) {
  if (line.Color == clNone || line.Width < 0.01L) return;
  const long double w = line.Width;
  auto segment = [&](long double u) {
    long double ax = x1, ay = y1, bx = x2, by = y2;
    switch (side) {
      case ftLeft: ax -= u; ay -= u; bx -= u; by += u; break;
      case ftRight: ax += u; ay -= u; bx += u; by += u; break;
      case ftTop: ax -= u; ay += u; bx += u; by += u; break;
      case ftBottom: ax -= u; ay -= u; bx += u; by -= u; break;
    }
    PdfWriteLn(OutStream, DashPattern(line.Style, w));
    PdfWrite(OutStream, F2(w * 0.75L) + " w\r\n2 J\r\n" + ColorHundredths(line.Color) + " RG\r\n" +
                            F2(ax) + " " + F2(ay) + " m\r\n" + F2(bx) + " " + F2(by) + " l\r\nS\r\n");
  };
  if (line.Style == fsDouble) {
    // Two lines, one each side of the nominal one.
    segment(-w / 2);
    segment(w);
  } else {
    segment(0);
  }
}

void TrpxPDFExport::WriteFrame(const TrpxFrame& frame, const TrpxRect& rect) {
  // A frame without lines or shadow draws nothing, not even "q Q".
  if (frame.Typ.Empty() && !frame.DropShadow) return;
  const long double L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
  PdfWriteLn(OutStream, "q");
  if (frame.DropShadow) {
    const long double sw = frame.ShadowWidth;
    const long double sv = (sw - 1) * 0.75L;
    const std::string color = ColorToPdf(frame.ShadowColor);
    PdfWriteLn(OutStream, F2(0.75L) + " w");
    PdfWrite(OutStream, color + " rg\r\n" + color + " RG\r\n" + F2(R + 0.75L) + " " +
                            F2(T - 0.75L * sw) + " " + F2(sv) + " " + F2(B - T) + " re\r\nB\r\n" +
                            F2(L + 0.75L * sw) + " " + F2(B - 0.75L - sv) + " " + F2(R - L) + " " +
                            F2(sv) + " re\r\nB\r\n");
  }
  if (frame.Typ.Contains(ftBottom)) WriteFrameLine(frame.BottomLine, ftBottom, L, B, R, B);
  if (frame.Typ.Contains(ftLeft)) WriteFrameLine(frame.LeftLine, ftLeft, L, B, L, T);
  if (frame.Typ.Contains(ftTop)) WriteFrameLine(frame.TopLine, ftTop, L, T, R, T);
  if (frame.Typ.Contains(ftRight)) WriteFrameLine(frame.RightLine, ftRight, R, B, R, T);
  PdfWriteLn(OutStream, "Q");
}

void TrpxPDFExport::WritePageBackground(TColor color) {
  const TrpxRect& r = FPageRect;
  const std::string c = ColorHundredths(color);
  // In its own graphics state, like every view.
  PdfWrite(OutStream, "q\r\n" + F2(0) + " w\r\n" + c + " RG\r\n" + c + " rg\r\n" + F2(r.Left) + " " +
                          F2(r.Bottom) + " m\r\n" + F2(r.Right) + " " + F2(r.Bottom) + " l\r\n" +
                          F2(r.Right) + " " + F2(r.Top) + " l\r\n" + F2(r.Left) + " " + F2(r.Top) +
                          " l\r\nB\r\nQ\r\n");
}

// --- clipping --------------------------------------------------------------

void TrpxPDFExport::ClipToView(const TrpxView& view) {
  TrpxRect r = FrameRect(view, false);
  if (dynamic_cast<const TrpxDMPMemoView*>(&view) != nullptr) {
    // Half a character cell of room on every side.
    const long double cw = TrpxDMPMemoView::kCharWidth, ch = TrpxDMPMemoView::kCharHeight;
    r = {r.Left - cw / 2, r.Top + ch / 2, r.Right + cw / 2, r.Bottom - ch / 2};
  }
  PdfWriteLn(OutStream, PdfRect(r) + " re");
  PdfWriteLn(OutStream, "W");
  PdfWriteLn(OutStream, "n");
}

TrpxRect TrpxPDFExport::ExportRect(const TrpxView& view) const {
  const TrpxRect b = view.GetExportBounds();
  return {PdfX(b.Left), PdfY(b.Top), PdfX(b.Right), PdfY(b.Bottom)};
}

// --- dispatch --------------------------------------------------------------

void TrpxPDFExport::ExportView(const TrpxView& View) {
  Out();
  // The rectangle every writer of the view (and its link) refers to.
  const TrpxRect r = ViewRect(View);
  stLeft = F2(r.Left);
  stTop = F2(r.Top);
  stRight = F2(r.Right);
  stBottom = F2(r.Bottom);
  AddLink(View);

  // The writer of the view, first match wins. Its output is one graphics
  // state of its own; nothing at all is written for a view that draws
  // nothing.
  const std::uint64_t before = OutStream.Position();
  PdfWriteLn(OutStream, "q");
  const std::uint64_t start = OutStream.Position();
  const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&View);
  const bool html = memo != nullptr && memo->HasHtmlText() && FHTMLTags;
  std::string graphic;
  if (memo != nullptr && !html) {
    WriteMemo(*memo);
  } else if (const auto* line = dynamic_cast<const TrpxCustomLineView*>(&View)) {
    WriteLine(*line);
  } else if (const auto* shape = dynamic_cast<const TrpxShapeView*>(&View)) {
    WriteShape(*shape);
  } else if ((FPDFviaEMF == 0 || View.IsEMFExportable()) &&
             !(graphic = View.GetVectorGraphic()).empty()) {
    // A view that cannot give a metafile is drawn by the writers below.
    WriteMetafileView(View, graphic);
  } else if (const auto* check = dynamic_cast<const TrpxCheckBoxView*>(&View)) {
    WriteCheckBox(*check);
  } else if (FTransparency && HasTransparentPng(View)) {
    WriteTransparentPicture(dynamic_cast<const TrpxPictureView&>(View));
  } else if ((View.Name != "_pagebackground" || FBackground) && View.Width != 0 &&
             View.Height != 0) {
    WriteRasterView(View);
  }
  if (OutStream.Position() == start) {
    std::string bytes = OutStream.TakeBytes();  // moved, not copied
    bytes.resize(static_cast<std::size_t>(before));
    OutStream.Write(bytes.data(), bytes.size());
  } else {
    PdfWriteLn(OutStream, "Q");
  }
}

}  // namespace zetpdf
