// The view painters. Lengths the PDF writer writes in points "unscaled"
// (dash patterns, double-line offsets) are turned back into report pixels
// here (divided by 0.75), so both outputs put ink in the same places.
#include "platform/report/qt/report_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_face.h"
#include "platform/gui/qt/image_codec.h"
#include "platform/report/rich_view.h"
#include "platform/report/text_layout.h"
#include "platform/report/view_rasterizer.h"

namespace zetreport {

namespace {

// Draws report views, whole pages and single-view pictures through QPainter, in report pixels of
// 1/96 inch. PaintPage picks the views that a target shows and passes them to PaintView, which
// chooses a painter by the view's class; RenderPage and RenderViewPng set up an image and its
// scale around these two. The painters for views with a background lay down the fill first, then
// the content, then the frame or outline, so later steps cover earlier ones. State that outlasts a
// call is the raw font table in RawFont, guarded by its mutex.
constexpr qreal kPt = 1 / 0.75;  // report pixels per point

// clNone gets no special treatment here, so a caller for which it means "paint nothing" has to
// test for it first, as Fill and FrameLine do.
QColor Qc(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The body of the view: the shadow's size comes off the width and height, and Frame paints the
// shadow strips beyond the right and bottom edges of this rectangle.
QRectF ViewRect(const TrpxView& v) {
  const qreal s = static_cast<qreal>(v.ShadowSize());
  return QRectF(static_cast<qreal>(v.ZorLeft), static_cast<qreal>(v.ZorTop),
                static_cast<qreal>(v.Width) - s, static_cast<qreal>(v.Height) - s);
}

// The view's rectangle widened to the outer edge of its frame lines.
QRectF FrameRect(const TrpxView& v) {
  const TrpxFrame& f = v.Frame;
  auto inset = [&](TrpxFrameType side, const TrpxFrameLine& line) -> qreal {
    if (!f.Typ.Contains(side)) return 0;
    const qreal w = static_cast<qreal>(line.Width);
    // With a line width of 2, a single line widens its side by 1 and a double line by 1.5 * 2 +
    // 0.3 = 3.3.
    return line.Style == fsDouble ? 1.5 * w + 0.3 : w / 2;
  };
  QRectF r = ViewRect(v);
  return r.adjusted(-inset(ftLeft, f.LeftLine), -inset(ftTop, f.TopLine), inset(ftRight, f.RightLine),
                    inset(ftBottom, f.BottomLine));
}

// The PDF writer's dash patterns, in pen widths for Qt.
void SetDash(QPen& pen, TrpxFrameStyle style, qreal w) {
  // The width test also protects the divisions by w below. A double line counts as solid because
  // its two strokes are drawn one by one by the caller.
  if (style == fsSolid || style == fsDouble || style == fsAltDot || w < 0.01) {
    pen.setStyle(Qt::SolidLine);
    return;
  }
  // Qt multiplies dash lengths by the pen width, hence the division by w. It leaves d = 8 and p =
  // 2.67 pen widths whatever the width, so a 1.5 pixel pen draws dashes of 12 pixels.
  const qreal d = 6 * w * kPt / w, p = 2 * w * kPt / w;
  QList<qreal> pattern;
  switch (style) {
    case fsDash: pattern = {d, d}; break;
    case fsDot: pattern = {p, d}; break;
    case fsDashDot: pattern = {d, d, p, d}; break;
    case fsDashDotDot: pattern = {d, d, p, d, p, d}; break;
    case fsSquare: pattern = {p, p}; break;
    default: pen.setStyle(Qt::SolidLine); return;
  }
  pen.setDashPattern(pattern);
}

// The one outline of a view, shared by Fill for painting, by Hatch for clipping and by PaintShape
// for stroking, so that the three agree on the edge.
QPainterPath ShapePath(const TrpxView& v) {
  QPainterPath path;
  const auto* shape = dynamic_cast<const TrpxShapeView*>(&v);
  const QRectF r = ViewRect(v);
  const qreal L = r.left(), T = r.top(), W = r.width(), H = r.height(), R = L + W, B = T + H;
  if (shape != nullptr) {
    switch (shape->Shape) {
      case skRoundRectangle: {
        // b is the corner's reach along each side and e puts the curve's control points halfway to
        // the corner: a Curve of 2 gives b = 7.48 and e = 3.74.
        const qreal b = shape->Curve == 0 ? 2 : 3.74 * shape->Curve, e = b / 2;
        path.moveTo(L + b, B);
        path.lineTo(R - b, B);
        path.cubicTo(R - e, B, R, B - e, R, B - b);
        path.lineTo(R, T + b);
        path.cubicTo(R, T + e, R - e, T, R - b, T);
        path.lineTo(L + b, T);
        path.cubicTo(L + e, T, L, T + e, L, T + b);
        path.lineTo(L, B - b);
        path.cubicTo(L, B - e, L + e, B, L + b, B);
        path.closeSubpath();
        return path;
      }
      case skEllipse:
        path.addEllipse(r);
        return path;
      case skTriangle:
        path.moveTo(L + W / 2, T);
        path.lineTo(R, B);
        path.lineTo(L, B);
        path.closeSubpath();
        return path;
      case skDiamond:
        path.moveTo(L + W / 2, T);
        path.lineTo(R, T + H / 2);
        path.lineTo(L + W / 2, B);
        path.lineTo(L, T + H / 2);
        path.closeSubpath();
        return path;
      default:
        break;
    }
  }
  // Views that are not shapes, and shapes with no case above, get a rectangle out to the frame's
  // edge, so their background continues under the frame lines.
  path.addRect(FrameRect(v));
  return path;
}

void Hatch(QPainter& p, const TrpxView& v, TColor color, TBrushStyle style) {
  p.save();
  // Intersecting keeps a clip that the caller has set. The diagonal lines rely on this clip, as
  // they start and end beyond the view's sides.
  p.setClipPath(ShapePath(v), Qt::IntersectClip);
  QPen pen(Qc(color), 0.75);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  const QRectF r = ViewRect(v);
  const qreal L = r.left(), T = r.top(), W = r.width(), H = r.height(), R = L + W, B = T + H;
  const int nh = static_cast<int>(H / 8), nw = static_cast<int>(W / 8);
  // Lines stand 8 pixels apart and the remainder is split between both ends: a height of 100 gives
  // nh = 12 and oy = 2, so the lines run from 2 to 98.
  const qreal oy = (H - 8 * nh) / 2, ox = (W - 8 * nw) / 2;
  if (style == bsHorizontal || style == bsCross) {
    for (int k = 0; k <= nh; ++k) p.drawLine(QPointF(L, T + oy + 8 * k), QPointF(R, T + oy + 8 * k));
  }
  if (style == bsVertical || style == bsCross) {
    for (int k = 0; k <= nw; ++k) p.drawLine(QPointF(L + ox + 8 * k, T), QPointF(L + ox + 8 * k, B));
  }
  if (style == bsFDiagonal || style == bsDiagCross) {
    // Each line spans the full height while moving H to the right. For a 100 x 100 view, k = 0
    // runs from x = -98 to 2 and k = 24 from 94 to 194, which covers the whole width.
    for (int k = 0; k <= nh + nw; ++k) p.drawLine(QPointF(L + ox - H + 8 * k, T), QPointF(L + ox + 8 * k, B));
  }
  if (style == bsBDiagonal || style == bsDiagCross) {
    for (int k = 0; k <= nh + nw; ++k) p.drawLine(QPointF(L + ox + 8 * k, T), QPointF(L + ox - H + 8 * k, B));
  }
  p.restore();
}

void Fill(QPainter& p, const TrpxView& v) {
  const TrpxFill& fill = v.Fill;
  const QPainterPath path = ShapePath(v);
  switch (fill.FillType) {
    case ftBrush:
      if (fill.Brush.BackColor != clNone) p.fillPath(path, Qc(fill.Brush.BackColor));
      // Relies on the enum listing the hatch styles after bsClear. The test is separate from the
      // background's, so a hatch can be drawn over whatever lies beneath when BackColor is clNone.
      if (fill.Brush.Style > bsClear) Hatch(p, v, fill.Brush.ForeColor, fill.Brush.Style);
      break;
    case ftGradient: {
      const TrpxGradientFill& g = fill.Gradient;
      // With both colours absent nothing is painted; with one absent, white takes its place.
      if (g.StartColor == clNone && g.EndColor == clNone) break;
      const QColor a = Qc(g.StartColor == clNone ? clWhite : g.StartColor);
      const QColor b = Qc(g.EndColor == clNone ? clWhite : g.EndColor);
      const QRectF r = ViewRect(v);
      TrpxGradientStyle style = g.GradientStyle;
      // Elliptic and rectangular gradients are drawn as centred linear ones. A view of 100 x 200
      // blends from left to right, one of 200 x 100 from top to bottom.
      if (style == gsElliptic || style == gsRectangle) style = r.height() >= r.width() ? gsHorizCenter : gsVertCenter;
      QLinearGradient grad;
      switch (style) {
        case gsHorizontal: grad = QLinearGradient(r.topLeft(), r.topRight()); break;
        case gsVertical: grad = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
        case gsVertCenter:
          grad = QLinearGradient(r.topLeft(), r.bottomLeft());
          grad.setColorAt(0.5, b);
          break;
        default:
          grad = QLinearGradient(r.topLeft(), r.topRight());
          grad.setColorAt(0.5, b);
          break;
      }
      grad.setColorAt(0, a);
      // The centred styles have b at the middle, set above, and return to a at the far end; the
      // others run straight from a to b.
      grad.setColorAt(1, style == gsVertCenter || style == gsHorizCenter ? a : b);
      p.fillPath(path, grad);
      break;
    }
    case ftGlass: {
      const TrpxGlassFill& g = fill.Glass;
      if (g.Color == clNone) break;
      p.fillPath(path, Qc(g.Color));
      QRectF half = ViewRect(v);
      // Cuts the rectangle down to the half that gets the second colour: left, top, right or
      // bottom, in the order of the cases.
      switch (g.Orient) {
        case foVertical: half.setRight(half.center().x()); break;
        case foHorizontal: half.setBottom(half.center().y()); break;
        case foVerticalMirror: half.setLeft(half.center().x()); break;
        case foHorizontalMirror: half.setTop(half.center().y()); break;
      }
      p.save();
      // The half is a plain rectangle, so without this clip it would spill over the outline of an
      // ellipse or a rounded shape.
      p.setClipPath(path, Qt::IntersectClip);
      if (g.HatchColor != clNone) p.fillRect(half, Qc(g.HatchColor));
      p.restore();
      // The hatch runs over the whole shape in the colour of the filled half, so its lines stand
      // out against the other half.
      if (g.Hatch && g.HatchColor != clNone) Hatch(p, v, g.HatchColor, bsFDiagonal);
      break;
    }
  }
}

void FrameLine(QPainter& p, const TrpxFrameLine& line, TrpxFrameType side, QPointF a, QPointF b) {
  if (line.Color == clNone || line.Width < 0.01L) return;
  const qreal w = static_cast<qreal>(line.Width);
  QPen pen(Qc(line.Color), w);
  // The square cap lengthens each end by half the width, which closes the corner where two sides
  // meet.
  pen.setCapStyle(Qt::SquareCap);
  SetDash(pen, line.Style, w);
  p.setPen(pen);
  auto draw = [&](qreal u) {
    // u moves the line outwards (point-space offsets of the PDF writer).
    const qreal d = u * kPt;
    QPointF s = a, e = b;
    // Both ends also move along the line, so the outer strokes of neighbouring sides still meet at
    // the corner. This depends on Frame passing the bottom end first for left and right, and the
    // left end first for top and bottom; swapped ends would shorten the stroke.
    switch (side) {
      case ftLeft: s += QPointF(-d, d); e += QPointF(-d, -d); break;
      case ftRight: s += QPointF(d, d); e += QPointF(d, -d); break;
      case ftTop: s += QPointF(-d, -d); e += QPointF(d, -d); break;
      case ftBottom: s += QPointF(-d, d); e += QPointF(d, d); break;
    }
    p.drawLine(s, e);
  };
  if (line.Style == fsDouble) {
    // The inner stroke comes first, then the outer one. With w = 3 they lie 2 pixels inside and 4
    // pixels outside the edge, which leaves 3 pixels clear between them.
    draw(-w / 2);
    draw(w);
  } else {
    draw(0);
  }
}

void Frame(QPainter& p, const TrpxView& v) {
  const TrpxFrame& f = v.Frame;
  const QRectF r = ViewRect(v);
  p.save();
  // Two strips form the shadow, set in by its width at the top right and bottom left. For a body
  // of 96 x 46 at the origin and a width of 4, they cover x 96 to 100, y 4 to 50, and x 4 to 100,
  // y 46 to 50.
  if (f.DropShadow && f.ShadowWidth > 0) {
    const qreal sw = static_cast<qreal>(f.ShadowWidth);
    p.fillRect(QRectF(r.right(), r.top() + sw, sw, r.height()), Qc(f.ShadowColor));
    p.fillRect(QRectF(r.left() + sw, r.bottom(), r.width(), sw), Qc(f.ShadowColor));
  }
  if (f.Typ.Contains(ftBottom)) FrameLine(p, f.BottomLine, ftBottom, r.bottomLeft(), r.bottomRight());
  if (f.Typ.Contains(ftLeft)) FrameLine(p, f.LeftLine, ftLeft, r.bottomLeft(), r.topLeft());
  if (f.Typ.Contains(ftTop)) FrameLine(p, f.TopLine, ftTop, r.topLeft(), r.topRight());
  if (f.Typ.Contains(ftRight)) FrameLine(p, f.RightLine, ftRight, r.bottomRight(), r.topRight());
  p.restore();
}

// QRawFonts over the faces' own bytes, per face and size. The faces live in
// the font layer's cache for the whole run, so their bytes outlive these.
// The table is never destroyed: Qt's font engines must not be released
// after the application object is gone.
QRawFont RawFont(const zetfonts::FontFace& face, qreal pixel_size) {
  static std::mutex mutex;
  static auto* fonts = new std::map<std::pair<const zetfonts::FontFace*, qint64>, QRawFont>;
  // Sizes are keyed in thousandths of a pixel, so values that differ by rounding noise share one
  // entry: 16.0001 and 16 both give 16000.
  const qint64 key = std::llround(pixel_size * 1000);
  // Held through the load as well, so two threads that ask for the same new font do not both build
  // it, and the map is not changed during a lookup.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = fonts->find({&face, key});
  if (it != fonts->end()) return it->second;
  const std::string& bytes = *face.file_bytes();
  QRawFont raw;
  raw.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), pixel_size,
                   QFont::PreferNoHinting);
  fonts->emplace(std::make_pair(&face, key), raw);
  return raw;
}

// Draws one line of text with its left edge at x and its baseline at y, its
// glyphs placed by PlaceLineGlyphs (character spacing between graphemes,
// `extra_space` after every blank of a justified line).
void DrawLine(QPainter& p, const TrpxFontMetrics& m, const TrpxFont& font, const zet::WideString& text,
              qreal x, qreal y, qreal char_spacing, qreal extra_space, bool rtl) {
  const QColor color = Qc(font.Color == clNone ? clBlack : font.Color);
  if (!m.face) {
    // No font file at all: Qt's own default font stands in.
    QFont qf;
    // Qt accepts pixel sizes above zero only, so an em that truncates to 0 becomes 1.
    qf.setPixelSize(std::max(1, static_cast<int>(m.em)));
    p.setFont(qf);
    p.setPen(color);
    p.drawText(QPointF(x, y), QString::fromStdU16String(text));
    return;
  }
  long double advance = 0;
  const std::vector<TrpxLineGlyph> glyphs = PlaceLineGlyphs(m, text, char_spacing, extra_space, rtl, &advance);
  const qreal em = static_cast<qreal>(m.em);
  QList<quint32> indexes;
  QList<QPointF> positions;
  for (const TrpxLineGlyph& g : glyphs) {
    indexes.push_back(g.Glyph);
    // Glyph offsets count upwards from the baseline while the painter's y grows downwards, hence
    // the minus. Indexes and positions must stay the same length, one pair per glyph.
    positions.push_back(QPointF(x + static_cast<qreal>(g.X), y - static_cast<qreal>(g.Y)));
  }
  const qreal pen = x + static_cast<qreal>(advance);
  QGlyphRun run;
  run.setRawFont(RawFont(*m.face, em));
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  p.save();
  p.setPen(color);
  // Slants about the baseline, which is why the origin moves to y and back. A point 10 pixels
  // above the baseline shifts 2.1 to the right, and one on it stays put.
  if (m.simulate_italic) {
    p.translate(0, y);
    p.setTransform(QTransform().shear(-0.21, 0), true);
    p.translate(0, -y);
  }
  p.drawGlyphRun(QPointF(0, 0), run);
  // Bold is imitated by a second run slightly to the right: at an em of 30 pixels the shift is 1
  // pixel.
  if (m.simulate_bold) p.drawGlyphRun(QPointF(em / 30, 0), run);
  p.restore();
  const qreal s = font.Size;  // the decorations of the PDF writer, in points
  // Drawn after the restore, so the slant does not affect them. At size 12 the stroke is 1.28
  // pixels thick, the underline lies 1.92 below the baseline and the strike-out 4.48 above it.
  if (font.Style.Contains(fsUnderline) || font.Style.Contains(fsStrikeOut)) {
    QPen pen_line(color, s * 0.08 * kPt);
    pen_line.setCapStyle(Qt::FlatCap);
    p.setPen(pen_line);
    const qreal width = pen - x;
    if (font.Style.Contains(fsUnderline)) p.drawLine(QPointF(x, y + 0.12 * s * kPt), QPointF(x + width, y + 0.12 * s * kPt));
    if (font.Style.Contains(fsStrikeOut)) p.drawLine(QPointF(x, y - 0.28 * s * kPt), QPointF(x + width, y - 0.28 * s * kPt));
  }
}

// A text document that loads nothing: the HTML of a memo may name pictures
// or style sheets by file or address, which a report never fetches.
class MemoDocument : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A memo whose text is HTML: laid out by Qt's rich text in the memo's font,
// colour and alignment, one memo line per line, between the gaps.
void PaintHtmlText(QPainter& p, const TrpxCustomMemoView& memo) {
  // The layout measures in points (a device of 72 dpi); the painter's unit
  // is the report pixel.
  QImage points(1, 1, QImage::Format_ARGB32_Premultiplied);
  points.setDotsPerMeterX(2835);
  points.setDotsPerMeterY(2835);
  MemoDocument doc;
  doc.documentLayout()->setPaintDevice(&points);
  doc.setDocumentMargin(0);
  QFont font(QString::fromStdString(memo.Font.Name));
  font.setPointSizeF(memo.Font.Size);
  font.setBold(memo.Font.Style.Contains(fsBold));
  font.setItalic(memo.Font.Style.Contains(fsItalic));
  font.setUnderline(memo.Font.Style.Contains(fsUnderline));
  font.setStrikeOut(memo.Font.Style.Contains(fsStrikeOut));
  doc.setDefaultFont(font);
  QTextOption option;
  switch (memo.HAlign) {
    case haRight: option.setAlignment(Qt::AlignRight); break;
    case haCenter: option.setAlignment(Qt::AlignHCenter); break;
    case haBlock: option.setAlignment(Qt::AlignJustify); break;
    default: option.setAlignment(Qt::AlignLeft); break;
  }
  option.setWrapMode(memo.WordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  option.setTextDirection(memo.RTLReading ? Qt::RightToLeft : Qt::LeftToRight);
  doc.setDefaultTextOption(option);
  QString html;
  // All memo lines go into one document, so a tag opened in one line still applies in the next.
  for (std::size_t i = 0; i < memo.Memo.size(); ++i) {
    if (i > 0) html += QStringLiteral("<br>");
    html += QString::fromStdU16String(memo.Memo[i]);
  }
  doc.setHtml(html);
  const QRectF r = ViewRect(memo);
  const qreal gx = static_cast<qreal>(memo.GapX), gy = static_cast<qreal>(memo.GapY);
  // Converted from report pixels to the layout's points: a 200 pixel body with gaps of 4 gives 192
  // / kPt = 144. The lower bound keeps the width positive when the gaps use up the whole view.
  doc.setTextWidth(std::max<qreal>(1, r.width() - 2 * gx) / kPt);
  const qreal h = doc.size().height() * kPt;
  qreal top = r.top() + gy;
  // Uses the laid out height in report pixels: text 40 high in a body of 100 starts 30 below the
  // top. Text taller than the body starts above it.
  if (memo.VAlign == vaCenter) top = r.top() + (r.height() - h) / 2;
  if (memo.VAlign == vaBottom) top = r.bottom() - gy - h;
  p.save();
  // The clip rectangle is in page coordinates, so it has to be set before the translate and scale
  // below.
  if (memo.Clipped) p.setClipRect(FrameRect(memo), Qt::IntersectClip);
  p.translate(r.left() + gx, top);
  p.scale(kPt, kPt);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qc(memo.Font.Color));
  doc.documentLayout()->draw(&p, context);
  p.restore();
}

void PaintMemo(QPainter& p, const TrpxCustomMemoView& memo_in, bool frame) {
  // Highlighting and rotation change this copy, while memo_in keeps the geometry that the frame is
  // drawn from.
  TrpxCustomMemoView memo = memo_in;
  if (memo.Highlight.Active) {
    if (memo.Highlight.HasFont) memo.Font = memo.Highlight.Font;
    if (memo.Highlight.Color != clNone) {
      // A highlight colour has to switch the fill type too, or a gradient or glass fill would be
      // painted instead of it.
      memo.Fill.FillType = ftBrush;
      memo.Fill.Brush.BackColor = memo.Highlight.Color;
    }
  }
  // Painted before any rotation, so the background stays upright while the text turns.
  Fill(p, memo);
  if (memo.HasHtmlText()) {
    PaintHtmlText(p, memo);
    if (frame) Frame(p, memo_in);
    return;
  }
  p.save();
  const int angle = memo.ReducedAngle();
  if (angle != 0) {
    // Rotated text turns about the view's centre, in a box of the turned size.
    const QRectF r = ViewRect(memo);
    p.translate(r.center());
    // Qt turns clockwise for positive angles, so the minus makes the memo's angle count
    // counter-clockwise.
    p.rotate(-angle);
    // A quarter turn exchanges the sides: a 200 x 50 memo becomes a box 50 wide and 200 high,
    // placed at (-25, -100) around the centre that is now the origin.
    if (angle == 90 || angle == 270) {
      std::swap(memo.Width, memo.Height);
    }
    memo.ZorLeft = -memo.Width / 2;
    memo.ZorTop = -memo.Height / 2;
  } else if (memo.Clipped) {
    p.setClipRect(FrameRect(memo), Qt::IntersectClip);
  }
  // Has to follow the changes above, so that the layout sees the highlight's font and the turned
  // box.
  const TrpxTextLayout layout = LayoutMemo(memo);
  const qreal wa = static_cast<qreal>(memo.Width - memo.ShadowSize());
  // With as many laid out lines as memo lines, the first line alone gets the paragraph gap and
  // none is justified. Otherwise the layout's flags mark where paragraphs begin and end.
  const bool same_count = layout.Lines.size() == memo.Memo.size();
  for (std::size_t i = 0; i < layout.Lines.size(); ++i) {
    const TrpxTextLine& line = layout.Lines[i];
    // Skipped without disturbing the lines after it, since each baseline is worked out from the
    // index i.
    if (line.Text.empty()) continue;
    const bool first = same_count ? i == 0 : (line.Flags & kLineFirstOfParagraph) != 0;
    const qreal d = first ? static_cast<qreal>(memo.ParagraphGap) : 0;
    // The room for this line's text: a body of 200 with GapX 4 and an indent of 10 leaves 200 - 8
    // - 10 = 182.
    const qreal e = wa - 2 * static_cast<qreal>(memo.GapX) - d;
    qreal width = static_cast<qreal>(line.Width);
    qreal x = static_cast<qreal>(memo.ZorLeft + memo.GapX) + d;
    if (memo.HAlign == haRight) x += e - width;
    if (memo.HAlign == haCenter) x += (e - width) / 2;
    qreal extra = 0;
    if (memo.HAlign == haBlock && !same_count && (line.Flags & kLineLastOfParagraph) == 0) {
      const auto spaces = std::count(line.Text.begin(), line.Text.end(), u' ');
      // Shares the unused room among the blanks: room of 182, text of 170 and 4 spaces add 3
      // pixels to each. A line without spaces keeps its width.
      if (spaces > 0) extra = (e - width) / static_cast<qreal>(spaces);
    }
    const qreal y = static_cast<qreal>(memo.ZorTop + MemoBaseline(memo, layout, i));
    DrawLine(p, layout.Metrics, memo.Font, line.Text, x, y, static_cast<qreal>(memo.CharSpacing), extra,
             memo.RTLReading);
  }
  // Ends the rotation and the memo's clip, as the ruled lines and the frame below use page
  // coordinates.
  p.restore();
  if (memo.Underlines) {
    const qreal lh = static_cast<qreal>(layout.LineHeight - (memo.Memo.size() == 1 ? memo.LineSpacing : 0));
    QPen pen(Qc(memo.Frame.Color), static_cast<qreal>(memo.Frame.Width));
    p.setPen(pen);
    const QRectF r = ViewRect(memo);
    // lh > 0 is tested first because the next condition divides by it, and the cap of 10000 bounds
    // the loop for a tiny line height. With ZorTop 0, GapY 2, LineSpacing 2 and lh 20, the first
    // rules lie at 21 and 41.
    for (int k = 1; lh > 0 && k <= static_cast<int>(memo.Height / lh) && k < 10000; ++k) {
      const qreal y = static_cast<qreal>(memo.ZorTop + memo.GapY) + 1 + k * lh - static_cast<qreal>(memo.LineSpacing);
      p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
  }
  // The frame of the view as it stands on the page (the copy above may have
  // been turned).
  if (frame) Frame(p, memo_in);
}

// One fragment of rich text: its glyphs placed by the layout's advances
// (one per UTF-16 unit) from its left edge, on the baseline.
void DrawRichText(QPainter& p, const zetrichtext::RichFragment& f, qreal x, qreal baseline) {
  const zetrichtext::RichCharFormat& format = f.format;
  // Red sits in the high byte here, so 0xFF8000 gives 255, 128, 0; the value is unpacked directly
  // instead of going through Qc.
  const QColor color(static_cast<int>((format.color >> 16) & 0xFF), static_cast<int>((format.color >> 8) & 0xFF),
                     static_cast<int>(format.color & 0xFF));
  const qreal em = format.size * zetrichtext::kPixelsPerPoint;
  zetfonts::ResolvedFont font;
  // A font that fails to open must not stop the page: the exception leaves `font` without a face,
  // and the branch below draws with Qt's default font.
  try {
    font = zetfonts::OpenFont(format.family, format.bold, format.italic);
  } catch (const std::exception&) {
  }
  p.save();
  p.setPen(color);
  if (!font.face) {
    QFont qf;
    qf.setPixelSize(std::max(1, static_cast<int>(em)));
    p.setFont(qf);
    p.drawText(QPointF(x, baseline), QString::fromStdU16String(f.text));
  } else {
    // Where each UTF-16 unit begins, from the layout's advances.
    std::vector<qreal> starts(f.text.size() + 1, 0);
    for (std::size_t i = 0; i < f.text.size(); ++i) {
      starts[i + 1] = starts[i] + (i < f.advances.size() ? f.advances[i] : 0);
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (const auto& g : font.face->ShapeText(f.text, false)) {
      // A glyph goes where its cluster's first unit begins, so a ligature takes the place of the
      // units it joins. Clamping keeps the index inside `starts`.
      const std::size_t unit = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, g.cluster)), f.text.size());
      indexes.push_back(g.glyph);
      // Offsets are in thousandths of the em: 50 at an em of 16 moves the glyph by 0.8 pixels.
      positions.push_back(QPointF(x + starts[unit] + g.x_offset * em / 1000, baseline - g.y_offset * em / 1000));
    }
    QGlyphRun run;
    run.setRawFont(RawFont(*font.face, em));
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    if (font.simulate_italic) {
      p.translate(0, baseline);
      p.setTransform(QTransform().shear(-0.21, 0), true);
      p.translate(0, -baseline);
    }
    p.drawGlyphRun(QPointF(0, 0), run);
    if (font.simulate_bold) p.drawGlyphRun(QPointF(em / 30, 0), run);
  }
  p.restore();
  if (format.underline || format.strike_out) {
    const qreal s = format.size;
    QPen pen(color, s * 0.08 * kPt);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    if (format.underline) p.drawLine(QPointF(x, baseline + 0.12 * s * kPt), QPointF(x + f.width, baseline + 0.12 * s * kPt));
    if (format.strike_out) p.drawLine(QPointF(x, baseline - 0.28 * s * kPt), QPointF(x + f.width, baseline - 0.28 * s * kPt));
  }
}

void PaintRich(QPainter& p, const TrpxRichView& rich, bool frame) {
  Fill(p, rich);
  p.save();
  // Rich text is cut off at the body's edge in every case; the restore lifts this clip again
  // before the frame is drawn.
  p.setClipRect(ViewRect(rich), Qt::IntersectClip);
  const auto layout = LayoutRichView(rich);
  const qreal left = static_cast<qreal>(rich.ZorLeft), top = static_cast<qreal>(rich.ZorTop);
  for (const zetrichtext::RichLine& line : layout->lines) {
    const qreal baseline = top + line.baseline;
    for (const zetrichtext::RichFragment& f : line.fragments) {
      if (f.picture && f.picture->image) {
        const zetrichtext::RichImage& img = *f.picture->image;
        // The QImage borrows the pixel bytes without copying them, so `layout` has to stay alive
        // until the picture is drawn.
        const QImage image(img.rgba.data(), img.width, img.height, img.width * 4, QImage::Format_RGBA8888);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The picture stands on the baseline, its top at the fragment's height above it.
        p.drawImage(QRectF(left + f.x, baseline - f.height, f.width, f.height), image);
        p.restore();
      } else if (!f.text.empty()) {
        DrawRichText(p, f, left + f.x, baseline);
      }
    }
  }
  p.restore();
  if (frame) Frame(p, rich);
}

void PaintPicture(QPainter& p, const TrpxPictureView& pic, bool frame) {
  Fill(p, pic);
  if (!pic.Picture.Empty() && pic.Picture.Kind != gkMetafile) {
    // The raw bytes are borrowed during decoding, not copied. Data that Qt cannot decode gives a
    // null image, and the view then shows its background and frame alone.
    QImage image = QImage::fromData(QByteArray::fromRawData(
        pic.Picture.Data.data(), static_cast<qsizetype>(pic.Picture.Data.size())));
    if (!image.isNull()) {
      const QRectF r = ViewRect(pic);
      QSizeF size(image.width(), image.height());
      // Keeping the aspect ratio, a 400 x 200 picture in a 100 x 100 view becomes 100 x 50.
      // Unstretched, one image pixel covers one report pixel and the clip cuts the excess.
      if (pic.Stretched) size = pic.KeepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size();
      QPointF at = r.topLeft();
      // The offset turns negative for a picture larger than the view, which then shows its middle
      // part.
      if (pic.Center) at += QPointF((r.width() - size.width()) / 2, (r.height() - size.height()) / 2);
      p.save();
      p.setClipRect(r, Qt::IntersectClip);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRectF(at, size), image);
      p.restore();
    }
  }
  if (frame) Frame(p, pic);
}

void Arrow(QPainter& p, QPointF from, QPointF tip, qreal length, qreal half_width, bool solid, const QColor& color) {
  const QPointF dir = tip - from;
  const qreal len = std::hypot(dir.x(), dir.y());
  // Two equal points give no direction, and the division below would be by zero.
  if (len <= 0) return;
  const QPointF u = dir / len;
  const QPointF base = tip - u * length;
  const QPointF n(-u.y(), u.x());
  QPolygonF head;
  // The head is twice half_width across: from (0, 0) to a tip at (100, 0), with length 10 and
  // half_width 4, its back corners are (90, 4) and (90, -4).
  head << base + n * half_width << tip << base - n * half_width;
  if (solid) {
    p.save();
    p.setBrush(color);
    QPen pen = p.pen();
    // A mitred join would push the sharp point out beyond the tip.
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolygon(head);
    p.restore();
  } else {
    p.drawPolyline(head);
  }
}

void PaintLine(QPainter& p, const TrpxCustomLineView& line) {
  const qreal w = static_cast<qreal>(line.Frame.Width);
  const QColor color = Qc(line.Frame.Color);
  QPen pen(color, w);
  pen.setCapStyle(Qt::SquareCap);
  if (!line.Diagonal) SetDash(pen, line.Frame.Style, w);
  p.save();
  p.setPen(pen);
  const QPointF a(static_cast<qreal>(line.ZorLeft), static_cast<qreal>(line.ZorTop));
  const QPointF b = a + QPointF(static_cast<qreal>(line.Width), static_cast<qreal>(line.Height));
  if (line.Frame.Style == fsDouble) {
    if (line.Height == 0) {
      // The two strokes lie one point, 1.33 pixels, to either side of the line, whatever its
      // width.
      p.drawLine(a + QPointF(0, kPt), b + QPointF(0, kPt));
      p.drawLine(a - QPointF(0, kPt), b - QPointF(0, kPt));
    } else if (line.Width == 0) {
      p.drawLine(a + QPointF(kPt, 0), b + QPointF(kPt, 0));
      p.drawLine(a - QPointF(kPt, 0), b - QPointF(kPt, 0));
    }
  } else {
    p.drawLine(a, b);
  }
  const qreal e = static_cast<qreal>(line.ArrowLength), f = static_cast<qreal>(line.ArrowWidth);
  // The arguments are reversed so that the head at the start points away from the line's other
  // end.
  if (line.ArrowStart) Arrow(p, b, a, e, f, line.ArrowSolid, color);
  if (line.ArrowEnd) Arrow(p, a, b, e, f, line.ArrowSolid, color);
  p.restore();
}

void PaintShape(QPainter& p, const TrpxShapeView& shape) {
  const qreal w = static_cast<qreal>(shape.Frame.Width);
  QPen pen(Qc(shape.Frame.Color), w);
  SetDash(pen, shape.Frame.Style, w);
  p.save();
  // The diagonal shapes are bare lines across the body and get no fill.
  if (shape.Shape == skDiagonal1 || shape.Shape == skDiagonal2) {
    const QRectF r = ViewRect(shape);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (shape.Shape == skDiagonal1) p.drawLine(r.bottomLeft(), r.topRight());
    else p.drawLine(r.topLeft(), r.bottomRight());
  } else {
    Fill(p, shape);
    if (shape.Frame.Color != clNone) {
      p.setPen(pen);
      // Fill has already painted the inside; a brush left on the painter would paint over it when
      // the path is stroked.
      p.setBrush(Qt::NoBrush);
      p.drawPath(ShapePath(shape));
    }
  }
  p.restore();
}

void PaintCheckBox(QPainter& p, const TrpxCheckBoxView& box) {
  const qreal L = static_cast<qreal>(box.ZorLeft), T = static_cast<qreal>(box.ZorTop);
  const qreal W = static_cast<qreal>(box.Width), H = static_cast<qreal>(box.Height), R = L + W, B = T + H;
  const qreal fw = static_cast<qreal>(box.Frame.Width);
  const QColor color = Qc(box.Frame.Color);
  p.save();
  // The box counts as outlined when all four sides are present; with fewer, neither the background
  // nor the border is drawn.
  const bool outline = box.Frame.Typ.Contains(ftLeft) && box.Frame.Typ.Contains(ftTop) &&
                       box.Frame.Typ.Contains(ftRight) && box.Frame.Typ.Contains(ftBottom);
  if (outline && box.Color != clNone) p.fillRect(QRectF(L, T, W, H), Qc(box.Color));
  QPen pen(color, fw * 2);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
  auto cross = [&](qreal width) {
    QPen thick(color, width);
    thick.setCapStyle(Qt::SquareCap);
    p.setPen(thick);
    line(L + W / 4, T + H / 4, R - W / 4, B - H / 4);
    line(R - W / 4, T + H / 4, L + W / 4, B - H / 4);
    // Puts the normal pen back, because the border drawn after the mark uses whatever pen is set.
    p.setPen(pen);
  };
  if (box.Checked) {
    switch (box.CheckStyle) {
      case csCross: cross(fw * 6); break;
      case csCheck: {
        // The tick's thickness grows with the box: a height of 20 and a frame width of 1 give 2
        // pixels. In a 20 x 20 box it runs from (4, 10) through (6.7, 15) to (16, 2.9).
        QPen thick(color, H * fw / 10);
        thick.setCapStyle(Qt::SquareCap);
        p.setPen(thick);
        QPolygonF tick;
        tick << QPointF(L + W / 5, T + H / 2) << QPointF(L + W / 3, B - H / 4) << QPointF(R - W / 5, T + H / 7);
        p.drawPolyline(tick);
        p.setPen(pen);
        break;
      }
      case csLineCross: line(L, T, R, B); line(R, T, L, B); break;
      case csPlus: line(L, T + H / 2, R, T + H / 2); line(L + W / 2, T, L + W / 2, B); break;
    }
  } else {
    switch (box.UncheckStyle) {
      case usEmpty: break;
      case usCross: cross(fw * 6); break;
      case usLineCross: line(L, T, R, B); line(R, T, L, B); break;
      case usMinus: line(L, T + H / 2, R, T + H / 2); break;
    }
  }
  if (outline) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(L, T, W, H));
  }
  p.restore();
}

bool Shown(const TrpxView& v, TrpxPaintTarget target) {
  switch (target) {
    case TrpxPaintTarget::kPreview: return v.Visibility.Contains(vsPreview);
    case TrpxPaintTarget::kPrint: return v.Visibility.Contains(vsPrint);
    case TrpxPaintTarget::kExport: return v.Visibility.Contains(vsExport);
  }
  return true;
}

}  // namespace

// The first matching class wins, so a class derived from one listed here has to be tested before
// its base. Lines, shapes and check boxes ignore `frame`, as the frame settings supply their own
// strokes. Visibility is not looked at here; PaintPage tests it before calling.
void PaintView(QPainter& p, const TrpxView& view, bool frame) {
  if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&view)) {
    PaintMemo(p, *memo, frame);
  } else if (const auto* rich = dynamic_cast<const TrpxRichView*>(&view)) {
    PaintRich(p, *rich, frame);
  } else if (const auto* pic = dynamic_cast<const TrpxPictureView*>(&view)) {
    PaintPicture(p, *pic, frame);
  } else if (const auto* line = dynamic_cast<const TrpxCustomLineView*>(&view)) {
    PaintLine(p, *line);
  } else if (const auto* shape = dynamic_cast<const TrpxShapeView*>(&view)) {
    PaintShape(p, *shape);
  } else if (const auto* box = dynamic_cast<const TrpxCheckBoxView*>(&view)) {
    PaintCheckBox(p, *box);
  } else {
    Fill(p, view);
    if (frame) Frame(p, view);
  }
}

void PaintPage(QPainter& painter, const TrpxReportPage& page, TrpxPaintTarget target) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QRectF paper(0, 0, static_cast<qreal>(page.Width()), static_cast<qreal>(page.Height()));
  if (page.Color != clNone) {
    const qreal k = kPixelsPerMM;
    // The page colour covers the area inside the margins, which are converted from millimetres;
    // the margins keep what was there before.
    painter.fillRect(QRectF(static_cast<qreal>(page.LeftMargin) * k, static_cast<qreal>(page.TopMargin) * k,
                            paper.width() - static_cast<qreal>(page.LeftMargin + page.RightMargin) * k,
                            paper.height() - static_cast<qreal>(page.TopMargin + page.BottomMargin) * k),
                     Qc(page.Color));
  }
  painter.setClipRect(paper, Qt::IntersectClip);
  // Objects are painted in list order, so a later view covers an earlier one where they overlap.
  for (const auto& obj : page.Objects()) {
    const auto* view = dynamic_cast<const TrpxView*>(obj.get());
    if (view == nullptr || !Shown(*view, target)) continue;
    PaintView(painter, *view);
  }
  painter.restore();
}

QImage RenderPage(const TrpxReportPage& page, double dpi, TrpxPaintTarget target, QImage::Format format) {
  const double scale = dpi / 96.0;
  // A page 794 report pixels wide at 300 dpi becomes 794 * 3.125 = 2481.25, rounded to 2481. An
  // empty page still gets one pixel.
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<double>(page.Width()) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(page.Height()) * scale)));
  QImage image(w, h, format);
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  PaintPage(painter, page, target);
  // Painting has to end before the image is handed to the caller.
  painter.end();
  return image;
}

std::string RenderViewPng(const TrpxView& view, double dpi) {
  const double scale = dpi / 96.0;
  // Rounded up so that a partly covered last pixel is kept: 100.2 becomes 101.
  const double w = std::ceil(static_cast<double>(view.Width) * scale);
  const double h = std::ceil(static_cast<double>(view.Height) * scale);
  // Written as a negation so that a NaN size is refused too. The product is taken in double and
  // checked before the casts to int, which keeps both within range; a refused size returns an
  // empty string.
  if (!(w >= 1 && h >= 1) || w * h > static_cast<double>(kMaxRasterPixels)) return {};
  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.scale(scale, scale);
  // Set after the scale, so it counts in report pixels and brings the view's top left corner to
  // the image's origin.
  painter.translate(-static_cast<qreal>(view.ZorLeft), -static_cast<qreal>(view.ZorTop));
  PaintView(painter, view);
  painter.end();
  return zetgui::EncodeImage(image, "png");
}


}  // namespace zetreport
