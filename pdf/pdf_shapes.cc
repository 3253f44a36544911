// Vector parts of views: background fills (brush, hatch, gradient, glass),
// the outline paths of the shape kinds, shape views, line views with arrow
// heads, and check boxes.
//
// Coordinates are report pixels mapped with PdfX/PdfY; paths are written
// with at most three decimals (PagePoint), the operands the text of a
// frame-coloured stroke needs with two. Every writer here runs inside the
// graphics state the dispatcher opens for its view, so clips, dashes, caps
// and joins set here end with the view.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pdf/export_helpers.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writers.h"

namespace zetpdf {

namespace {

using namespace zetreport;

constexpr std::string_view kCrLf = "\r\n";

std::string F2(long double v) { return PdfFixed(v, 2); }

// A glass fill's lighter half when the report engine left its colour
// undecided: the colour blended towards white by the fill's blend.
TColor GlassHatchColor(const TrpxGlassFill& g) {
  // An explicit hatch colour wins, and the blend is then ignored.
  if (g.HatchColor != clNone) return g.HatchColor;
  const TColor rgb = ColorToRGB(g.Color);
  // A blend outside 0 to 1 would push channels past 255 or below the base colour, so it is limited
  // first. With a blend of 0.2 a channel of 100 becomes 100 + 155 * 0.2 = 131; a blend of 1 gives
  // white.
  const long double blend = std::clamp(g.Blend, 0.0L, 1.0L);
  auto mix = [&](int c) { return static_cast<int>(std::nearbyint(c + (255 - c) * blend)); };
  return RGB(mix(GetRValue(rgb)), mix(GetGValue(rgb)), mix(GetBValue(rgb)));
}

}  // namespace

// --- paths -----------------------------------------------------------------

std::string TrpxPDFExport::ShapePath(const TrpxView& view) const {
  // The path is only built here, without a painting operator, so callers can fill it, stroke it or
  // clip to it. The corner values are unconverted; PagePoint maps them as each operand is written.
  const TPdfViewArea a = PdfViewArea(view);
  const long double L = a.Left, T = a.Top, W = a.Width, H = a.Height, R = a.Right, B = a.Bottom;
  auto m = [&](long double x, long double y) { return PagePoint(x, y) + " m\r\n"; };
  auto l = [&](long double x, long double y) { return PagePoint(x, y) + " l\r\n"; };
  auto c = [&](long double x1, long double y1, long double x2, long double y2, long double x3,
               long double y3) {
    return PagePoint(x1, y1) + " " + PagePoint(x2, y2) + " " + PagePoint(x3, y3) + " c\r\n";
  };
  const auto* shape = dynamic_cast<const TrpxShapeView*>(&view);
  // A view that is not a shape takes the rectangle branch, which lets the fill code call this for
  // any view.
  switch (shape != nullptr ? shape->Shape : skRectangle) {
    case skRoundRectangle: {
      // b is how far a corner reaches along each side, and e puts the control points halfway
      // between the corner and the arc's ends. A Curve of 10 gives b = 37.4 and e = 18.7; a Curve
      // of 0 still rounds by 2.
      const long double b = shape->Curve == 0 ? 2 : 3.74L * shape->Curve, e = b / 2;
      return m(L + b, B) + l(R - b, B) + c(R - e, B, R, B - e, R, B - b) + l(R, T + b) +
             c(R, T + e, R - e, T, R - b, T) + l(L + b, T) + c(L + e, T, L, T + e, L, T + b) +
             l(L, B - b) + c(L, B - e, L + e, B, L + b, B);
    }
    case skEllipse: {
      const long double ha = W / 2, hc = H / 2;
      // These are 1 plus and 1 minus 0.5522847498, the usual factor for drawing a quarter ellipse
      // as one Bezier curve. With L = 0 and W = 100 the control points lie at x = 77.6 and 22.4.
      // The four curves run from the right middle through bottom, left and top back to the start.
      constexpr long double k1 = 1.5522847498L, k2 = 0.4477152502L;
      return m(R, T + hc) + c(R, T + k1 * hc, L + k1 * ha, B, L + ha, B) +
             c(L + k2 * ha, B, L, T + k1 * hc, L, T + hc) +
             c(L, T + k2 * hc, L + k2 * ha, T, L + ha, T) +
             c(L + k1 * ha, T, R, T + k2 * hc, R, T + hc);
    }
    case skTriangle:
      // The last line returns to the start explicitly, because a plain S does not close a path and
      // would leave one side undrawn.
      return m(L + W / 2, T) + l(R, B) + l(L, B) + l(L + W / 2, T);
    case skDiamond:
      return m(L + W / 2, T) + l(R, T + H / 2) + l(L + W / 2, B) + l(L, T + H / 2) + l(L + W / 2, T);
    default:
      // FrameRect's result goes straight to PdfRect, without the PagePoint mapping the other
      // branches use.
      return PdfRect(FrameRect(view, false)) + " re\r\n";
  }
}

// --- fills -----------------------------------------------------------------

void TrpxPDFExport::WriteHatch(const TrpxView& view, TColor color, TBrushStyle style) {
  // No graphics state is opened here: the clip, dash, width and colour set below last until
  // WriteFill's Q. WriteFill therefore hatches after its solid painting.
  const TPdfViewArea a = PdfViewArea(view);
  const long double L = a.Left, T = a.Top, W = a.Width, H = a.Height, R = a.Right, B = a.Bottom;
  std::string out = "[] 0 d\r\n" + PdfColor(color) + " RG\r\n" + PdfNumber(PdfLen(0.75L), 3) +
                    " w\r\n0 J\r\n" + ShapePath(view) + "W\r\nn\r\n";
  // Lines 8 pixels apart, centred; the clip keeps them inside the shape.
  const long long nh = static_cast<long long>(H / 8), nw = static_cast<long long>(W / 8);
  // Whatever is left over after whole steps of 8 is split between both ends. H = 30 gives nh = 3
  // and oy = 3, so the lines fall at 3, 11, 19 and 27. Below 8 pixels nh is 0 and a single line
  // runs through the middle.
  const long double oy = (H - 8 * nh) / 2, ox = (W - 8 * nw) / 2;
  auto segment = [&](long double x1, long double y1, long double x2, long double y2) {
    out += PagePoint(x1, y1) + " m\r\n" + PagePoint(x2, y2) + " l\r\n";
  };
  if (style == bsHorizontal || style == bsCross) {
    for (long long k = 0; k <= nh; ++k) segment(L, T + oy + 8 * k, R, T + oy + 8 * k);
  }
  if (style == bsVertical || style == bsCross) {
    for (long long k = 0; k <= nw; ++k) segment(L + ox + 8 * k, T, L + ox + 8 * k, B);
  }
  if (style == bsFDiagonal || style == bsDiagCross) {
    for (long long k = 0; k <= nh + nw; ++k) segment(L + ox - H + 8 * k, T, L + ox + 8 * k, B);
  }
  if (style == bsBDiagonal || style == bsDiagCross) {
    // The same set of lines mirrored: here the upper end is the right-hand one.
    for (long long k = 0; k <= nh + nw; ++k) segment(L + ox + 8 * k, T, L + ox - H + 8 * k, B);
  }
  out += "S\r\n";
  PdfWrite(OutStream, out);
}

// Paints the gradient as a row of solid strokes, one colour per stroke, clipped to the view's
// outline. Like WriteHatch it leaves its clip in force and relies on WriteFill to end it.
void TrpxPDFExport::WriteGradient(const TrpxView& view, const TrpxGradientFill& fill) {
  if (fill.StartColor == clNone && fill.EndColor == clNone) return;
  // One missing end colour counts as white; only when both are missing is nothing painted.
  const TColor c1 = ColorToRGB(fill.StartColor == clNone ? clWhite : fill.StartColor);
  const TColor c2 = ColorToRGB(fill.EndColor == clNone ? clWhite : fill.EndColor);
  const int r1 = GetRValue(c1), g1 = GetGValue(c1), b1 = GetBValue(c1);
  const int dr = GetRValue(c2) - r1, dg = GetGValue(c2) - g1, db = GetBValue(c2) - b1;
  // Taking the largest channel difference as the number of steps keeps any channel from moving
  // more than about one level per line. Black to (255, 128, 0) gives n = 255, and step 100 has
  // green 100 * 128 / 255, rounded to 50. The minimum of 1 avoids dividing by zero when both
  // colours are equal.
  const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db), 1});
  auto step = [&](int k) {
    auto part = [&](int from, int delta) {
      return static_cast<int>(std::nearbyint(from + static_cast<long double>(k) * delta / n));
    };
    return RGB(part(r1, dr), part(g1, dg), part(b1, db));
  };
  const TPdfViewArea a = PdfViewArea(view);
  const long double L = a.Left, T = a.Top, W = a.Width, H = a.Height, R = a.Right, B = a.Bottom;
  std::string out = ShapePath(view) + "W\r\nn\r\n[] 0 d\r\n0 J\r\n";
  // One sweep: n + 1 lines across extent E, each overlapping the next.
  auto sweep = [&](long double E, auto line_at) {
    // Lines are E / n apart but 1.8 times as wide, so no gaps show between neighbours. For E = 510
    // and n = 255 they are 2 apart and 3.6 wide, before PdfLen.
    out += PdfNumber(PdfLen(1.8L * E / n), 3) + " w\r\n";
    for (int k = 0; k <= n; ++k) {
      long double x1, y1, x2, y2;
      line_at(E * k / n, x1, y1, x2, y2);
      out += PdfColor(step(k)) + " RG\r\n" + PagePoint(x1, y1) + " m\r\n" + PagePoint(x2, y2) +
             " l\r\nS\r\n";
    }
  };
  // A sign of -1 makes the sweep start at the far edge and move back into the area.
  auto horizontal = [&](long double from, long double sign) {
    return [=](long double d, long double& x1, long double& y1, long double& x2, long double& y2) {
      x1 = L; x2 = R; y1 = y2 = from + sign * d;
    };
  };
  auto vertical = [&](long double from, long double sign) {
    return [=](long double d, long double& x1, long double& y1, long double& x2, long double& y2) {
      y1 = T; y2 = B; x1 = x2 = from + sign * d;
    };
  };
  TrpxGradientStyle style = fill.GradientStyle;
  // These two styles have no drawing of their own. They become a two-sided sweep along the shorter
  // side: a tall or square view runs in from left and right, a wide one from top and bottom.
  if (style == gsElliptic || style == gsRectangle) style = H >= W ? gsHorizCenter : gsVertCenter;
  switch (style) {
    // The colour changes from left to right, so the strokes themselves are vertical.
    case gsHorizontal: sweep(W, vertical(L, 1)); break;
    case gsVertical: sweep(H, horizontal(T, 1)); break;
    case gsVertCenter:
      // Both half sweeps begin at an outer edge with the start colour and meet in the middle with
      // the end colour.
      sweep(H / 2, horizontal(T, 1));
      sweep(H / 2, horizontal(B, -1));
      break;
    default:  // gsHorizCenter
      sweep(W / 2, vertical(L, 1));
      sweep(W / 2, vertical(R, -1));
      break;
  }
  PdfWrite(OutStream, out);
}

// Encloses the whole fill in its own q and Q, so the clips set by hatch, gradient and glass are
// gone before the caller draws a frame or outline.
void TrpxPDFExport::WriteFill(const TrpxView& view) {
  // Nothing at all (not even "q Q") for a fill that paints nothing.
  const std::uint64_t before = OutStream.Position();
  const TrpxFill& fill = view.Fill;
  PdfWriteLn(OutStream, "q");
  // Taken after the q, so an unchanged position at the end means that no branch wrote anything.
  const std::uint64_t start = OutStream.Position();
  switch (fill.FillType) {
    case ftBrush: {
      const TrpxBrushFill& b = fill.Brush;
      if (b.BackColor != clNone) {
        PdfWrite(OutStream, PdfColor(b.BackColor) + " rg\r\n" + ShapePath(view) + "f\r\n");
      }
      // Depends on the enum order: styles after bsClear are the hatched ones. A hatch without a
      // background colour leaves the gaps between its lines unpainted.
      if (b.Style > bsClear) WriteHatch(view, b.ForeColor, b.Style);
      break;
    }
    case ftGradient:
      WriteGradient(view, fill.Gradient);
      break;
    case ftGlass: {
      const TrpxGlassFill& g = fill.Glass;
      // Without a base colour the glass paints nothing, even if a hatch colour is set.
      if (g.Color == clNone) break;
      const TColor hatch = GlassHatchColor(g);
      PdfWrite(OutStream, PdfColor(g.Color) + " rg\r\n" + ShapePath(view) + "f\r\n");
      // Starts as the whole view and is cut to one half by moving one edge to the middle. Left 100
      // and Right 300 give 100 to 200 for foVertical and 200 to 300 for its mirror.
      TrpxRect half = ViewRect(view);
      switch (g.Orient) {
        case foVertical: half.Right = (half.Left + half.Right) / 2; break;
        case foHorizontal: half.Bottom = (half.Top + half.Bottom) / 2; break;
        case foVerticalMirror: half.Left = (half.Left + half.Right) / 2; break;
        case foHorizontalMirror: half.Top = (half.Top + half.Bottom) / 2; break;
      }
      // The half is a plain rectangle, so it is clipped to the outline first; otherwise it would
      // cover the corners outside an ellipse or rounded shape.
      PdfWrite(OutStream, ShapePath(view) + "W\r\nn\r\n" + PdfColor(hatch) + " rg\r\n" +
                              PdfRect(half) + " re\r\nf\r\n");
      // The lines have the lighter half's own colour, so they stand out only on the base-coloured
      // half.
      if (g.Hatch) WriteHatch(view, hatch, bsFDiagonal);
      break;
    }
  }
  if (OutStream.Position() == start) {
    // TakeBytes hands over everything written so far, not just the q, so the part before it has to
    // be written back.
    std::string bytes = OutStream.TakeBytes();
    bytes.resize(static_cast<std::size_t>(before));
    OutStream.Write(bytes.data(), bytes.size());
    return;
  }
  PdfWriteLn(OutStream, "Q");
}

// --- shapes ----------------------------------------------------------------

void TrpxPDFExport::WriteShape(const TrpxShapeView& view) {
  const TrpxFrame& frame = view.Frame;
  if (IsClosedShape(view)) {
    // The fill's clip must have ended before the outline is stroked, or the outer half of the
    // line's width would be cut away.
    WriteFill(view);
    if (frame.Color == clNone) return;
    PdfWriteLn(OutStream, DashPattern(frame.Style, frame.Width));
    PdfWrite(OutStream, PdfColor(frame.Color) + " RG\r\n" + PdfNumber(PdfLen(frame.Width), 3) +
                            " w\r\n" + ShapePath(view) + "S\r\n");
    return;
  }
  // The two diagonals: a line corner to corner, no fill.
  if (frame.Color == clNone) return;
  // skDiagonal1 rises from bottom left to top right, the other falls from top left to bottom
  // right. The corner strings are the ones ExportView sets before it calls a writer.
  const bool first = view.Shape == skDiagonal1;
  PdfWriteLn(OutStream, DashPattern(frame.Style, frame.Width));
  PdfWrite(OutStream, ColorToPdf(frame.Color) + " RG\r\n" + F2(frame.Width * 0.75L) + " w\r\n" +
                          stLeft + " " + (first ? stBottom : stTop) + " m\r\n" + stRight + " " +
                          (first ? stTop : stBottom) + " l\r\nS\r\n");
}

// --- lines -----------------------------------------------------------------

void TrpxPDFExport::WriteLine(const TrpxCustomLineView& view) {
  const TrpxFrame& frame = view.Frame;
  // Without a frame colour the arrow heads are left out as well.
  if (frame.Color == clNone) return;
  // A diagonal line is drawn solid whatever its frame style; WriteArrow sets the dash again for
  // its heads.
  PdfWriteLn(OutStream, view.Diagonal ? "[] 0 d" : DashPattern(frame.Style, frame.Width));
  const std::string head = ColorToPdf(frame.Color) + " RG\r\n" + F2(frame.Width * 0.75L) + " w\r\n";
  auto segment = [&](const std::string& x1, const std::string& y1, const std::string& x2,
                     const std::string& y2) {
    PdfWrite(OutStream, head + x1 + " " + y1 + " m\r\n" + x2 + " " + y2 + " l\r\nS\r\n");
  };
  if (frame.Style != fsDouble) {
    segment(stLeft, stTop, stRight, stBottom);
  } else {
    const TrpxRect r = ViewRect(view);
    if (view.Height == 0) {
      // The offsets are in page units, since the corners are already converted: a line at 500
      // becomes strokes at 501 and 499.
      segment(stLeft, F2(r.Top + 1), stRight, F2(r.Top + 1));
      segment(stLeft, F2(r.Top - 1), stRight, F2(r.Top - 1));
    } else if (view.Width == 0) {
      segment(F2(r.Left + 1), stTop, F2(r.Left + 1), stBottom);
      segment(F2(r.Left - 1), stTop, F2(r.Left - 1), stBottom);
    }
    // A double line that is neither horizontal nor vertical is not drawn.
  }
  const long double L = view.ZorLeft, T = view.ZorTop, W = view.Width, H = view.Height;
  // The last two coordinates are the tip, so the start arrow passes the line's ends in reverse
  // order.
  if (view.ArrowStart) WriteArrow(view, PdfX(L + W), PdfY(T + H), PdfX(L), PdfY(T));
  if (view.ArrowEnd) WriteArrow(view, PdfX(L), PdfY(T), PdfX(L + W), PdfY(T + H));
}

// Draws a head with its tip at (x2, y2). The base centre (bx, by) lies e back along the line, and
// p1 and p3 lie f to either side of it, so the head is 2 * f wide. Coordinates are page units.
// Stroke colour and line width are not set here but carried over from WriteLine.
void TrpxPDFExport::WriteArrow(const TrpxCustomLineView& view, long double x1, long double y1,
                               long double x2, long double y2) {
  const long double e = view.ArrowLength * 0.75L, f = view.ArrowWidth * 0.75L;
  long double bx, by;
  TrpxPoint p1, p3;
  // A vertical line has no finite slope, so it cannot go through the division below.
  if (x2 == x1) {
    bx = x2;
    by = y1 > y2 - e ? y2 + e : y2 - e;
    p1 = {x2 - f, by};
    p3 = {x2 + f, by};
  } else {
    // The point on the line at distance e from the tip, on the segment's side.
    const long double k = (y2 - y1) / (x2 - x1);
    const long double n = (x2 * y1 - x1 * y2) / (x2 - x1);
    const long double v = k * k + 1;
    // Putting y = k * x + n into the circle of radius e around the tip gives v * x^2 + u * x + c =
    // 0. For a line from (0, 0) to (30, 40) with e = 10 the roots are x = 36 and x = 24.
    const long double u = 2 * ((n - y2) * k - x2);
    const long double c = x2 * x2 + y2 * y2 + n * n - 2 * n * y2 - e * e;
    // The tip lies on the line, so real roots exist; the lower limit only keeps a rounding error
    // from giving the root of a negative number.
    const long double root = std::sqrt(std::max(0.0L, u * u - 4 * v * c));
    bx = (root - u) / (2 * v);
    // The larger root is tried first and dropped when it lies outside the segment. In the example
    // 36 is past the tip at 30, so 24 is taken and by becomes 32.
    if ((bx > x1 && bx > x2) || (bx < x1 && bx < x2)) bx = (-u - root) / (2 * v);
    by = n + k * bx;
    if (y2 == y1) {
      p1 = {bx, by - f};
      p3 = {bx, by + f};
    } else {
      // Steps f at right angles to the line. With f = 3 the example gives p1 = (26.4, 30.2) and p3
      // = (21.6, 33.8).
      const long double theta = std::atan(k);
      p1 = {bx + f * std::sin(theta), by - f * std::cos(theta)};
      p3 = {bx - f * std::sin(theta), by + f * std::cos(theta)};
    }
  }
  auto point = [](long double x, long double y) { return F2(x) + " " + F2(y); };
  PdfWriteLn(OutStream, DashPattern(view.Frame.Style, view.Frame.Width));
  PdfWriteLn(OutStream, point(p1.X, p1.Y) + " m\r\n" + point(x2, y2) + " l\r\n" +
                            point(p3.X, p3.Y) + " l");
  if (view.ArrowSolid) {
    // The operator b closes the path from p3 to p1, then fills and strokes it. The fill colour is
    // set here because WriteLine sets only the stroke colour. The open form below strokes just the
    // two barbs.
    PdfWriteLn(OutStream, "1 j\r\n" + ColorToPdf(view.Frame.Color) + " rg\r\nb");
  } else {
    PdfWriteLn(OutStream, "S");
  }
}

// --- check boxes -----------------------------------------------------------

// The box is filled and outlined first and the check sign stroked over it,
// so a coloured box never hides its check.
void TrpxPDFExport::WriteCheckBox(const TrpxCheckBoxView& view) {
  const long double L = view.ZorLeft, T = view.ZorTop, W = view.Width, H = view.Height;
  const long double R = L + W, B = T + H;
  const long double fw = view.Frame.Width;
  auto pt = [&](long double x, long double y, const char* op) {
    return F2(PdfX(x)) + " " + F2(PdfY(y)) + op;
  };
  PdfWriteLn(OutStream, "[] 0 d");
  // The outline is twice the frame width, 1.5 for a width of 1, and signs that set no width of
  // their own inherit it. The fill colour is written even for clNone, but no filling operator
  // follows in that case.
  PdfWriteLn(OutStream, ColorToPdf(view.Frame.Color) + " RG\r\n" + F2(fw * 0.75L * 2) + " w " +
                            ColorToPdf(view.Color) + " rg");
  const TrpxFrameTypes all{ftLeft, ftRight, ftTop, ftBottom};
  // An outline needs all four sides; a box with fewer gets only its fill, if it has a colour.
  const bool outline = (view.Frame.Typ.Bits() & all.Bits()) == all.Bits();
  const bool filled = view.Color != clNone;
  if (outline || filled) {
    PdfWriteLn(OutStream, pt(L, T, " m ") + pt(R, T, " l ") + pt(R, B, " l ") + pt(L, B, " l ") +
                              pt(L, T, " l ") + (outline ? (filled ? "B" : "S") : "f"));
  }
  std::string sign;
  // Runs between the quarter points with projecting caps, six times the frame width: 4.5 for a
  // width of 1. In a 20 by 20 box the first stroke goes from (5, 5) to (15, 15).
  const std::string cross = F2(fw * 0.75L * 6) + " w 2 J " + pt(L + W / 4, T + H / 4, " m ") +
                            pt(R - W / 4, B - H / 4, " l ") + pt(R - W / 4, T + H / 4, " m ") +
                            pt(L + W / 4, B - H / 4, " l ");
  const std::string line_cross = pt(L, T, " m ") + pt(R, B, " l ") + pt(R, T, " m ") + pt(L, B, " l ");
  const std::string minus = pt(L, T + H / 2, " m ") + pt(R, T + H / 2, " l ");
  if (view.Checked) {
    switch (view.CheckStyle) {
      case csCross: sign = cross; break;
      case csCheck:
        // This stroke grows with the box: a height of 20 and a frame width of 1 give 1.5, a height
        // of 40 gives 3.
        sign = F2(H * fw * 0.75L / 10) + " w 2 J " + pt(L + W / 5, T + H / 2, " m ") +
               pt(L + W / 3, B - H / 4, " l ") + pt(R - W / 5, T + H / 7, " l ");
        break;
      case csLineCross: sign = line_cross; break;
      // Plus is the minus stroke with a vertical one added.
      case csPlus: sign = minus + pt(L + W / 2, T, " m ") + pt(L + W / 2, B, " l "); break;
    }
  } else {
    switch (view.UncheckStyle) {
      case usEmpty: break;
      case usCross: sign = cross; break;
      case usLineCross: sign = line_cross; break;
      case usMinus: sign = minus; break;
    }
  }
  // The sign strings hold only path and line settings, so one S strokes all their parts together.
  // An empty sign, as for usEmpty, must not emit a lone S.
  if (!sign.empty()) PdfWriteLn(OutStream, sign + "S");
}

}  // namespace zetpdf
