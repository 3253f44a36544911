// The QPainter drawing of a page.
#include "tests/pdf/qt/qt_page_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace zetpdf_test {

using namespace zetreport;

namespace {

// Draws a prepared report page into a QImage with QPainter, one pass in page pixel coordinates.
// PaintPageWithQt lays down the paper, page colour and page frame, then picks one painter per view
// by its dynamic type. The painters share a few helpers: Bounds gives the box without the shadow,
// ShapePath the outline for fills, clips and strokes, PaintFill the background and PaintFrame the
// shadow and sides. Background comes before content and frame after it, because later drawing
// covers earlier. The helpers change the painter's pen, brush and clip freely; the save and
// restore around each view keep that from reaching the next one.
QColor Colour(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Dashes as the frame styles define them, in points of 1/72 inch turned
// into pixels, in units of the pen's width.
QPen FramePen(const TrpxFrameLine& line) {
  // Qt measures dash patterns in pen widths, so the pattern scales with w by itself: d is 8
  // widths, which at w = 2 is 16 pixels. The square cap then adds half a width at both ends of a
  // dash.
  const double w = static_cast<double>(line.Width);
  QPen pen(Colour(line.Color), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  const double d = 6 * 4.0 / 3, p = 2 * 4.0 / 3;  // 6 w and 2 w points, over w pixels
  switch (line.Style) {
    case fsDash: pen.setDashPattern({d, d}); break;
    case fsDot: pen.setDashPattern({p, d}); break;
    case fsDashDot: pen.setDashPattern({d, d, p, d}); break;
    case fsDashDotDot: pen.setDashPattern({d, d, p, d, p, d}); break;
    case fsSquare: pen.setDashPattern({p, p}); break;
    // Solid lines keep the plain pen, and so do double ones, which PaintFrame draws as two
    // strokes.
    default: break;
  }
  return pen;
}

// The view's box without its shadow. A view 100 wide with a shadow of 4 gives a box 96 wide from
// the same left edge; the strip left over at the right and bottom is where PaintFrame puts the
// shadow.
QRectF Bounds(const TrpxView& v) {
  const double s = static_cast<double>(v.ShadowSize());
  return QRectF(static_cast<double>(v.ZorLeft), static_cast<double>(v.ZorTop),
                static_cast<double>(v.Width) - s, static_cast<double>(v.Height) - s);
}

// Paints the shadow, then the sides that are switched on. Lines are centred on the edge of r, so
// half their width lies outside it; a clip to r must be lifted before the call.
void PaintFrame(QPainter& p, const TrpxFrame& f, const QRectF& r) {
  if (f.DropShadow) {
    const double sw = static_cast<double>(f.ShadowWidth);
    // Both strips start one shadow width in from the box's corner and overlap in the bottom right
    // square. For a box 96 x 46 and a shadow of 4, this one covers x 96 to 100 and y 4 to 50.
    p.fillRect(QRectF(r.right(), r.top() + sw, sw, r.height()), Colour(f.ShadowColor));
    p.fillRect(QRectF(r.left() + sw, r.bottom(), r.width(), sw), Colour(f.ShadowColor));
  }
  // The vector out points away from the box, so one formula for the double line serves all four
  // sides.
  auto side = [&](TrpxFrameType t, const TrpxFrameLine& line, QPointF a, QPointF b, QPointF out) {
    if (!f.Typ.Contains(t) || line.Color == clNone || line.Width < 0.01L) return;
    p.setPen(FramePen(line));
    if (line.Style == fsDouble) {
      // Two lines, either side of the frame's edge.
      const double w = static_cast<double>(line.Width);
      // A positive offset goes outwards. At width 1 the lines lie 0.67 pixels inside the edge and
      // 1.33 outside it.
      for (double u : {-w / 2 / 0.75, w / 0.75}) p.drawLine(a + out * u, b + out * u);
    } else {
      p.drawLine(a, b);
    }
  };
  // The order shows at the corners: square caps overlap there, and the side painted later wins
  // where colours differ. Since y grows downwards, {0, 1} is outwards for the bottom side.
  side(ftBottom, f.BottomLine, r.bottomLeft(), r.bottomRight(), {0, 1});
  side(ftLeft, f.LeftLine, r.bottomLeft(), r.topLeft(), {-1, 0});
  side(ftTop, f.TopLine, r.topLeft(), r.topRight(), {0, -1});
  side(ftRight, f.RightLine, r.bottomRight(), r.topRight(), {1, 0});
}

// The closed outline of a view. Views that are not shapes count as rectangles, so PaintFill and
// PaintHatch can use this for memos and pictures too.
QPainterPath ShapePath(const TrpxView& v) {
  const QRectF r = Bounds(v);
  QPainterPath path;
  const auto* shape = dynamic_cast<const TrpxShapeView*>(&v);
  switch (shape != nullptr ? shape->Shape : skRectangle) {
    case skRoundRectangle: {
      // Curve 0 still rounds the corners, by 2 pixels; Curve 3 gives a radius of 11.22.
      const double b = shape->Curve == 0 ? 2 : 3.74 * shape->Curve;
      path.addRoundedRect(r, b, b);
      break;
    }
    case skEllipse: path.addEllipse(r); break;
    case skTriangle:
      path.addPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
      // A fill closes the outline by itself, but a stroke does not: without this PaintShape would
      // leave out the edge back to the first point.
      path.closeSubpath();
      break;
    case skDiamond:
      path.addPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
      path.closeSubpath();
      break;
    default: path.addRect(r); break;
  }
  return path;
}

// Lines eight pixels apart, centred on the area, clipped to the shape.
void PaintHatch(QPainter& p, const TrpxView& v, TColor color, TBrushStyle style) {
  const QRectF r = Bounds(v);
  p.save();
  p.setClipPath(ShapePath(v));
  p.setPen(QPen(Colour(color), 0.75, Qt::SolidLine, Qt::FlatCap));
  // The remainder is split evenly between both ends: a height of 50 gives nh = 6 and oy = 1, so
  // the lines lie at 1, 9 and so on up to 49.
  const int nh = static_cast<int>(r.height() / 8), nw = static_cast<int>(r.width() / 8);
  const double oy = (r.height() - 8 * nh) / 2, ox = (r.width() - 8 * nw) / 2;
  if (style == bsHorizontal || style == bsCross) {
    for (int k = 0; k <= nh; ++k) p.drawLine(QPointF(r.left(), r.top() + oy + 8 * k), QPointF(r.right(), r.top() + oy + 8 * k));
  }
  if (style == bsVertical || style == bsCross) {
    for (int k = 0; k <= nw; ++k) p.drawLine(QPointF(r.left() + ox + 8 * k, r.top()), QPointF(r.left() + ox + 8 * k, r.bottom()));
  }
  // A diagonal moves sideways by the full height, which makes it 45 degrees, and reaches from x
  // back to x - height. The range therefore goes on for nh steps beyond the nw that span the
  // width, or one lower corner would stay empty. The clip cuts off what sticks out.
  for (int k = 0; k <= nh + nw; ++k) {
    const double x = r.left() + ox + 8 * k;
    if (style == bsFDiagonal || style == bsDiagCross) p.drawLine(QPointF(x - r.height(), r.top()), QPointF(x, r.bottom()));
    if (style == bsBDiagonal || style == bsDiagCross) p.drawLine(QPointF(x, r.top()), QPointF(x - r.height(), r.bottom()));
  }
  p.restore();
}

// Fills the view's outline by one of three kinds; whatever is neither brush nor gradient is taken
// as glass. A colour of clNone paints nothing, so what lies below shows through.
void PaintFill(QPainter& p, const TrpxView& v) {
  const TrpxFill& f = v.Fill;
  const QPainterPath path = ShapePath(v);
  const QRectF r = Bounds(v);
  // This stays in force after the return, so callers set their own pen before they draw outlines
  // or text.
  p.setPen(Qt::NoPen);
  if (f.FillType == ftBrush) {
    if (f.Brush.BackColor != clNone) p.fillPath(path, Colour(f.Brush.BackColor));
    // Depends on the order of the enum: the hatch styles must come after bsClear. The hatch goes
    // over the back colour.
    if (f.Brush.Style > bsClear) PaintHatch(p, v, f.Brush.ForeColor, f.Brush.Style);
  } else if (f.FillType == ftGradient) {
    const TrpxGradientFill& g = f.Gradient;
    if (g.StartColor == clNone && g.EndColor == clNone) return;
    // With one colour missing, white takes its place; with both missing the line above has already
    // returned.
    const QColor a = Colour(g.StartColor == clNone ? clWhite : g.StartColor);
    const QColor b = Colour(g.EndColor == clNone ? clWhite : g.EndColor);
    TrpxGradientStyle style = g.GradientStyle;
    // These two are drawn as a centred linear gradient across the shorter side: a box 200 x 50
    // gets gsVertCenter and changes colour from top to bottom.
    if (style == gsElliptic || style == gsRectangle) style = r.height() >= r.width() ? gsHorizCenter : gsVertCenter;
    QLinearGradient grad;
    switch (style) {
      case gsHorizontal: grad = QLinearGradient(r.topLeft(), r.topRight()); break;
      case gsVertical: grad = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
      case gsVertCenter: grad = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
      // Takes gsHorizCenter, which has the same axis as gsHorizontal and differs only in its
      // colour stops.
      default: grad = QLinearGradient(r.topLeft(), r.topRight()); break;
    }
    grad.setColorAt(0, a);
    // Centred styles have the start colour at both edges and the end colour in the middle.
    if (style == gsVertCenter || style == gsHorizCenter) {
      grad.setColorAt(0.5, b);
      grad.setColorAt(1, a);
    } else {
      grad.setColorAt(1, b);
    }
    p.fillPath(path, grad);
  } else if (f.Glass.Color != clNone) {
    p.fillPath(path, Colour(f.Glass.Color));
    // Glass is the whole outline in one colour with half of the box in the second colour on top:
    // the left or top half, or the right or bottom one when mirrored. The clip keeps that half
    // inside a round or slanted outline.
    QRectF half = r;
    switch (f.Glass.Orient) {
      case foVertical: half.setRight(r.center().x()); break;
      case foHorizontal: half.setBottom(r.center().y()); break;
      case foVerticalMirror: half.setLeft(r.center().x()); break;
      case foHorizontalMirror: half.setTop(r.center().y()); break;
    }
    p.save();
    p.setClipPath(path);
    p.fillRect(half, Colour(f.Glass.HatchColor));
    p.restore();
    // The lines have the colour of the painted half, so they stand out on the other half only.
    if (f.Glass.Hatch) PaintHatch(p, v, f.Glass.HatchColor, bsFDiagonal);
  }
}

QFont FontOf(const TrpxFont& f) {
  QFont font(QString::fromStdString(f.Name));
  // Points become pixels through the resolution of the image being painted: 12 points are 16
  // pixels at 96 dpi.
  font.setPointSizeF(f.Size);
  font.setBold(f.Style.Contains(fsBold));
  font.setItalic(f.Style.Contains(fsItalic));
  font.setUnderline(f.Style.Contains(fsUnderline));
  font.setStrikeOut(f.Style.Contains(fsStrikeOut));
  font.setKerning(false);
  return font;
}

void PaintMemo(QPainter& p, const TrpxCustomMemoView& m) {
  PaintFill(p, m);
  TrpxFont f = m.Font;
  // An active highlight replaces the whole font, colour included, but only if it brings one.
  if (m.Highlight.Active && m.Highlight.HasFont) f = m.Highlight.Font;
  p.save();
  // Set before the painter is turned, as the clip is given in page coordinates.
  p.setClipRect(Bounds(m));
  p.setFont(FontOf(f));
  p.setPen(Colour(f.Color == clNone ? clBlack : f.Color));
  QString text;
  for (const auto& line : m.Memo) text += (text.isEmpty() ? "" : "\n") + QString::fromStdU16String(line);
  int flags = Qt::TextWordWrap;
  flags |= m.HAlign == haRight ? Qt::AlignRight : m.HAlign == haCenter ? Qt::AlignHCenter
           : m.HAlign == haBlock ? Qt::AlignJustify : Qt::AlignLeft;
  flags |= m.VAlign == vaBottom ? Qt::AlignBottom : m.VAlign == vaCenter ? Qt::AlignVCenter : Qt::AlignTop;
  const QRectF r = Bounds(m);
  const int angle = m.ReducedAngle();
  QRectF box = r;
  if (angle != 0) {
    // The text's own box, turned: its top left corner where the turned
    // box's corner lands in the view.
    const bool swapped = angle == 90 || angle == 270;
    box = QRectF(0, 0, swapped ? r.height() : r.width(), swapped ? r.width() : r.height());
    // Qt turns clockwise for positive angles, hence the minus below. At 90 the text starts at the
    // bottom left and reads upwards: a view 100 x 40 gets a text box 40 wide and 100 high. An
    // angle other than 90 or 180 is placed as 270, from the top right downwards.
    const QPointF corner = angle == 90 ? r.bottomLeft() : angle == 180 ? r.bottomRight() : r.topRight();
    p.translate(corner);
    p.rotate(-angle);
  }
  const double gx = static_cast<double>(m.GapX), gy = static_cast<double>(m.GapY);
  // The gaps apply in the turned system: GapX lies along the text lines, whatever the angle.
  p.drawText(box.adjusted(gx, gy, -gx, -gy), flags, text);
  // Ends the turn and the clip, so the frame is drawn upright and its outer half is not cut off.
  p.restore();
  PaintFrame(p, m.Frame, r);
}

// Diagonals are a single line with no fill. The other shapes are filled first and then stroked
// along the same path, so the outline lies over the fill.
void PaintShape(QPainter& p, const TrpxShapeView& s) {
  const QRectF r = Bounds(s);
  QPen pen(Colour(s.Frame.Color), static_cast<double>(s.Frame.Width));
  if (s.Shape == skDiagonal1 || s.Shape == skDiagonal2) {
    if (s.Frame.Color == clNone) return;
    p.setPen(pen);
    if (s.Shape == skDiagonal1) p.drawLine(r.bottomLeft(), r.topRight());
    else p.drawLine(r.topLeft(), r.bottomRight());
    return;
  }
  PaintFill(p, s);
  if (s.Frame.Color == clNone) return;
  p.setPen(pen);
  // drawPath also fills with the current brush, which would cover the fill just painted.
  p.setBrush(Qt::NoBrush);
  p.drawPath(ShapePath(s));
}

// Draws an arrow head at tip for a line coming from the other end, with the pen the caller has
// set. The vector u points from the tip back along the line and n across it. For a line from (0,0)
// to (100,0), ArrowLength 20 and ArrowWidth 5, the head runs from (80,-5) over the tip to (80,5),
// so it is twice ArrowWidth across.
void PaintArrow(QPainter& p, const TrpxCustomLineView& l, QPointF from, QPointF tip) {
  const QPointF d = from - tip;
  const double len = std::hypot(d.x(), d.y());
  // A line without length has no direction, and the division below would be by zero.
  if (len == 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  const QPointF base = tip + u * static_cast<double>(l.ArrowLength);
  const double w = static_cast<double>(l.ArrowWidth);
  const QPolygonF head({base + n * w, tip, base - n * w});
  if (l.ArrowSolid) {
    p.setBrush(Colour(l.Frame.Color));
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
  } else {
    // Left open at the base, so only the two slanted strokes appear.
    p.drawPolyline(head);
  }
}

// The line runs from the view's top left corner by its width and height, with no shadow taken off.
void PaintLine(QPainter& p, const TrpxCustomLineView& l) {
  if (l.Frame.Color == clNone) return;
  const QPointF a(static_cast<double>(l.ZorLeft), static_cast<double>(l.ZorTop));
  const QPointF b = a + QPointF(static_cast<double>(l.Width), static_cast<double>(l.Height));
  p.setPen(QPen(Colour(l.Frame.Color), static_cast<double>(l.Frame.Width)));
  if (l.Frame.Style == fsDouble) {
    // The two lines lie 1.33 pixels to either side of the true one, whatever the pen's width:
    // above and below a horizontal line, left and right of a vertical one.
    const double o = 1 / 0.75;
    if (l.Height == 0) {
      p.drawLine(a + QPointF(0, o), b + QPointF(0, o));
      p.drawLine(a - QPointF(0, o), b - QPointF(0, o));
    } else if (l.Width == 0) {
      p.drawLine(a + QPointF(o, 0), b + QPointF(o, 0));
      p.drawLine(a - QPointF(o, 0), b - QPointF(o, 0));
    }
  } else {
    p.drawLine(a, b);
  }
  // The tip is the last argument: the start arrow points at a, seen from b. The arrows use the pen
  // set above.
  if (l.ArrowStart) PaintArrow(p, l, b, a);
  if (l.ArrowEnd) PaintArrow(p, l, a, b);
}

// Works on the full width and height, without Bounds, and draws its own border instead of calling
// PaintFrame.
void PaintCheckBox(QPainter& p, const TrpxCheckBoxView& c) {
  const QRectF r(static_cast<double>(c.ZorLeft), static_cast<double>(c.ZorTop),
                 static_cast<double>(c.Width), static_cast<double>(c.Height));
  const double fw = static_cast<double>(c.Frame.Width), W = r.width(), H = r.height();
  if (c.Color != clNone) p.fillRect(r, Colour(c.Color));
  const QColor ink = Colour(c.Frame.Color);
  // The border is all or nothing: with one side missing none is drawn.
  if (c.Frame.Typ.Contains(ftLeft) && c.Frame.Typ.Contains(ftRight) && c.Frame.Typ.Contains(ftTop) &&
      c.Frame.Typ.Contains(ftBottom)) {
    p.setPen(QPen(ink, 2 * fw));
    p.drawRect(r);
  }
  auto at = [&](double x, double y) { return r.topLeft() + QPointF(x, y); };
  // Marks scale with the frame width: at 1.5 the thin pen is 3 pixels wide and the thick one 9.
  QPen thin(ink, 2 * fw), thick(ink, 6 * fw, Qt::SolidLine, Qt::SquareCap);
  auto cross = [&] {
    p.setPen(thick);
    p.drawLine(at(W / 4, H / 4), at(3 * W / 4, 3 * H / 4));
    p.drawLine(at(3 * W / 4, H / 4), at(W / 4, 3 * H / 4));
  };
  auto line_cross = [&] {
    p.setPen(thin);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
  };
  auto minus = [&] {
    p.setPen(thin);
    p.drawLine(at(0, H / 2), at(W, H / 2));
  };
  if (c.Checked) {
    switch (c.CheckStyle) {
      case csCross: cross(); break;
      case csCheck:
        // The tick's pen follows the height as well: a box 20 high with frame width 1.5 gets 3
        // pixels.
        p.setPen(QPen(ink, H * fw / 10, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(QPolygonF({at(W / 5, H / 2), at(W / 3, 3 * H / 4), at(4 * W / 5, H / 7)}));
        break;
      case csLineCross: line_cross(); break;
      case csPlus:
        // Draws the horizontal bar and leaves the thin pen set for the vertical one.
        minus();
        p.drawLine(at(W / 2, 0), at(W / 2, H));
        break;
    }
  } else if (c.UncheckStyle == usCross) {
    cross();
  } else if (c.UncheckStyle == usLineCross) {
    line_cross();
  } else if (c.UncheckStyle == usMinus) {
    minus();
  }
}

void PaintPicture(QPainter& p, const TrpxPictureView& v, bool transparency, const QtStandIns& stand_ins) {
  PaintFill(p, v);
  const TrpxPicture& pic = v.Picture;
  if (pic.Kind == gkMetafile && !stand_ins.metafile_picture.isNull()) {
    // A metafile fills the view.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(Bounds(v), stand_ins.metafile_picture);
    p.restore();
  } else if (!pic.Empty() && pic.Kind != gkMetafile) {
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(pic.Data.data()),
                                    static_cast<int>(pic.Data.size()));
    // Alpha survives only if both the caller and the view ask for it. Otherwise the picture is
    // laid on the view's back colour, or on white if there is none, so a half transparent black
    // pixel turns mid grey on white.
    if (!(transparency && v.Transparent) && image.hasAlphaChannel()) {
      QImage flat(image.size(), QImage::Format_RGB32);
      flat.fill(v.Fill.Brush.BackColor == clNone ? Qt::white : Colour(v.Fill.Brush.BackColor));
      // The temporary painter ends with this statement, so flat is finished before it is assigned.
      QPainter(&flat).drawImage(0, 0, image);
      image = flat;
    }
    const QRectF r = Bounds(v);
    // Without stretching, one picture pixel covers one report pixel.
    QSizeF size = image.size();
    // With the aspect ratio kept, a picture of 200 x 100 in a view of 100 x 100 becomes 100 x 50,
    // and centring then moves it down by 25.
    if (v.Stretched) size = v.KeepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size();
    QPointF at = r.topLeft();
    if (v.Center) at += QPointF((r.width() - size.width()) / 2, (r.height() - size.height()) / 2);
    p.save();
    // A picture larger than its view is cut here; if centred, its offset is negative and both
    // sides lose the same amount.
    p.setClipRect(r);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(at, size), image);
    p.restore();
  }
  PaintFrame(p, v.Frame, Bounds(v));
}

}  // namespace

QImage PaintPageWithQt(const TrpxReportPage& page, bool transparency, const QtStandIns& stand_ins) {
  const QSize size(static_cast<int>(std::lround(static_cast<double>(page.Width()))),
                   static_cast<int>(std::lround(static_cast<double>(page.Height()))));
  QImage image(size, QImage::Format_RGB32);
  // Font sizes in points depend on this, and so do the metrics taken from the painter's device
  // below.
  image.setDotsPerMeterX(3780);  // 96 dpi
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double mm = static_cast<double>(kPixelsPerMM);
  const QRectF printable(static_cast<double>(page.LeftMargin) * mm, static_cast<double>(page.TopMargin) * mm,
                         size.width() - static_cast<double>(page.LeftMargin + page.RightMargin) * mm,
                         size.height() - static_cast<double>(page.TopMargin + page.BottomMargin) * mm);
  // Only the area inside the margins takes the page colour; the margins stay white.
  if (page.Color != clNone) p.fillRect(printable, Colour(page.Color));
  PaintFrame(p, page.Frame, printable);
  for (const auto& obj : page.Objects()) {
    const auto* view = dynamic_cast<const TrpxView*>(obj.get());
    if (view == nullptr) continue;
    // Gives every view a fresh start: PaintFill leaves no pen behind, and the letterhead sets a
    // clip.
    p.save();
    // The first matching type wins, so a type derived from another in this chain must be tested
    // before it.
    if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(view)) {
      PaintMemo(p, *memo);
    } else if (const auto* line = dynamic_cast<const TrpxCustomLineView*>(view)) {
      PaintLine(p, *line);
    } else if (const auto* shape = dynamic_cast<const TrpxShapeView*>(view)) {
      PaintShape(p, *shape);
    } else if (const auto* check = dynamic_cast<const TrpxCheckBoxView*>(view)) {
      PaintCheckBox(p, *check);
    } else if (const auto* picture = dynamic_cast<const TrpxPictureView*>(view)) {
      PaintPicture(p, *picture, transparency, stand_ins);
    } else if (dynamic_cast<const TrpxRichView*>(view) != nullptr) {
      // The letterhead: its paragraphs from the view's top left, each line
      // as high as the font's line spacing.
      PaintFill(p, *view);
      const QRectF r = Bounds(*view);
      p.setClipRect(r);
      p.setPen(Qt::black);
      double top = r.top();
      for (std::size_t i = 0; i < stand_ins.letterhead.size(); ++i) {
        QFont font("Arial");
        font.setPointSizeF(12);
        font.setBold(i == 0);
        p.setFont(font);
        // Measured for the image rather than the screen, so that the line heights fit the text
        // drawn.
        const QFontMetricsF metrics(font, p.device());
        // drawText takes the baseline here, hence the ascent: with top at 100 and an ascent of 14
        // the baseline is at 114. A paragraph is not wrapped; the clip cuts one that is too long.
        p.drawText(QPointF(r.left(), top + metrics.ascent()), QString::fromStdU16String(stand_ins.letterhead[i]));
        top += metrics.lineSpacing();
      }
      // Without this the outer half of the frame lines and the shadow would be cut off.
      p.setClipping(false);
      PaintFrame(p, view->Frame, r);
    } else {
      // Views with nothing but their fill and frame (the rich-text view
      // until its metafile can be drawn).
      PaintFill(p, *view);
      PaintFrame(p, view->Frame, Bounds(*view));
    }
    p.restore();
  }
  return image;
}

}  // namespace zetpdf_test
