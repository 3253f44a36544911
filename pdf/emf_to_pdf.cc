// Metafile records as PDF operators: framing, clip, shapes, paths, bitmaps
// and text.
#include "pdf/emf_to_pdf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "pdf/picture_codecs.h"
#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/pdf_writers.h"
#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using namespace zetemf;

constexpr double kPi = std::numbers::pi;
// Control-point distance of a quarter ellipse as a fraction of its radius.
constexpr double kKappa = 0.5522847498307936;

zetreport::TColor Colour(std::uint32_t ColorRef) { return static_cast<zetreport::TColor>(ColorRef & 0xFFFFFF); }

// The bounds of the numbers written (see the header): any operand, and a
// coordinate, whose differences must be operands too.
constexpr double kMaxOperand = 32767;
constexpr double kMaxCoordinate = 16383;
// A position correction inside "TJ": an integer every reader accepts.
constexpr long long kMaxCorrection = 2147483647;

double Bounded(double v, double limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0; }

std::string Num(double v, int digits = 3) { return PdfNumber(Bounded(v, kMaxOperand), digits); }

// A point of the page.
std::string Pair(double x, double y) {
  return PdfPair(Bounded(x, kMaxCoordinate), Bounded(y, kMaxCoordinate));
}

// The operands of "re" for a rectangle of the page.
std::string Box(const TrpxRect& r) {
  const auto c = [](long double v) { return Bounded(static_cast<double>(v), kMaxCoordinate); };
  return PdfRect({c(r.Left), c(r.Top), c(r.Right), c(r.Bottom)});
}

double Length(double x, double y) { return std::hypot(x, y); }

// The angle, degrees in [0, 360), of (x, y) seen with y growing upwards.
double Degrees(double y, double x) {
  double a = std::atan2(y, x) * 180 / kPi;
  if (a < 0) a += 360;
  return a;
}

}  // namespace

// --- TPDFDeviceContext and TPDFPath ----------------------------------------

void TPDFDeviceContext::CopyFrom(const TDeviceContext& ADC) {
  TDeviceContext::CopyFrom(ADC);
  if (const auto* pdc = dynamic_cast<const TPDFDeviceContext*>(&ADC)) ClipPath = pdc->ClipPath;
}

void TPDFDeviceContext::Init() {
  TDeviceContext::Init();
  ClipPath.reset();
}

void TPDFPath::Put(std::string_view Line) {
  FStream.append(Line);
  FStream.append("\r\n");
}

void TPDFPath::Clear() {
  FStream.clear();
  FCurrentPoint = false;
}

// --- construction and framing ----------------------------------------------

TEMFtoPDFExport::TEMFtoPDFExport(std::string_view InStream, bool PdfA, TPDFObjectsHelper& ObjectsHelper,
                                 const TrpxRect& PDFRect, zetreport::TrpxStream& OutStream)
    : TEMFAbstractExport(InStream, &OutStream, std::make_unique<TPDFDeviceContext>()),
      FPDFRect(PDFRect),
      FPOH(&ObjectsHelper),
      FPdfA(PdfA),
      FTarget(OutStream),
      FClipBytesLeft(kClipBytesBase + kClipBytesPerByte * InStream.size()) {}

TEMFtoPDFExport::~TEMFtoPDFExport() = default;

std::unique_ptr<TDeviceContext> TEMFtoPDFExport::CreateDeviceContext() {
  return std::make_unique<TPDFDeviceContext>();
}

TPDFDeviceContext& TEMFtoPDFExport::PDC() { return static_cast<TPDFDeviceContext&>(DCRef()); }

void TEMFtoPDFExport::Line(std::string_view Text) { PdfWriteLn(FContent, Text); }

void TEMFtoPDFExport::q() {
  Line("q");
  ++FqQBalance;
}

void TEMFtoPDFExport::Q() {
  if (FqQBalance <= 0) return;
  Line("Q");
  --FqQBalance;
}

void TEMFtoPDFExport::Comment(std::string_view Text) {
  if (!Text.empty()) {
    Line("%--" + std::string(Text));
    return;
  }
  if (!ShowComments()) return;
  // How far the record is realized: "0" not at all, the value after "="
  // in part, nothing wholly.
  std::string_view realization = "0";
  if (const char* name = EmfRecordName(LastRecordType())) {
    const std::string key = std::string("EMR_") + name;
    for (std::string_view entry : FRealizationList) {
      const std::size_t eq = entry.find('=');
      if (entry.substr(0, eq) == key) {
        realization = eq == std::string_view::npos ? std::string_view() : entry.substr(eq + 1);
        break;
      }
    }
  }
  Line("% Realization: " + std::string(realization));
  // A comment ends at the line's end.
  std::string text = zet::WideToAnsi(Parsing());
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  Line("%--" + text);
}

std::string TEMFtoPDFExport::FillRule() const { return DC().PolyFillMode() == ALTERNATE ? "*" : ""; }

void TEMFtoPDFExport::BeforePlay() {
  Line("q");
  Line(Box(FPDFRect) + " re");
  Line(std::string("W") + FillRule());
  Line("n");
}

void TEMFtoPDFExport::AfterPlay() {
  CloseLevels();
  while (FqQBalance > 0) Q();
  Line("Q");
  // The whole metafile converted: only now does it reach the page.
  FTarget.Write(FContent.TakeBytes());
}

void TEMFtoPDFExport::PlayEMR_Header() {
  TEMFAbstractExport::PlayEMR_Header();
  if (FHeaderDone) return;  // only the first header frames the metafile
  FHeaderDone = true;
  const auto& h = static_cast<const TEnhMetaHeaderObj&>(CurrentRecord());
  const TEmfRect frame = h.rclFrame();
  const TrpxPoint mm = PixelsPerMillimetre();
  double w = static_cast<double>(mm.X) * (static_cast<double>(frame.right) - frame.left) / 100;
  double hgt = static_cast<double>(mm.Y) * (static_cast<double>(frame.bottom) - frame.top) / 100;
  if (!(w > 0 && hgt > 0)) {
    // No usable frame: the bounds, device units, inclusive.
    const TEmfRect b = h.rclBounds();
    w = static_cast<double>(b.right) - b.left + 1;
    hgt = static_cast<double>(b.bottom) - b.top + 1;
    DCRef().Data().rTopLeft = {static_cast<long double>(b.left), static_cast<long double>(b.top)};
  }
  if (!(w > 0 && hgt > 0) || !std::isfinite(w) || !std::isfinite(hgt)) return;
  FEMFtoPDFFactor = {(FPDFRect.Right - FPDFRect.Left) / w, (FPDFRect.Top - FPDFRect.Bottom) / hgt};
  FHasFrame = std::isfinite(static_cast<double>(FEMFtoPDFFactor.X)) &&
              std::isfinite(static_cast<double>(FEMFtoPDFFactor.Y));
  FqQBalance = 0;
}

bool TEMFtoPDFExport::Mapping(TEmfAffine& M) const {
  if (!FHasFrame) return false;
  const TrpxPoint& tl = DC().Data().rTopLeft;
  const double fx = static_cast<double>(FEMFtoPDFFactor.X), fy = static_cast<double>(FEMFtoPDFFactor.Y);
  const TEmfAffine device{fx, 0, 0, -fy, static_cast<double>(FPDFRect.Left - tl.X * fx),
                          static_cast<double>(FPDFRect.Top + tl.Y * fy)};
  M = device.After(LogToDevMatrix());
  const double det = M.Determinant();
  return M.IsFinite() && std::isfinite(det) && det != 0;
}

std::string TEMFtoPDFExport::Pt(const TEmfAffine& M, double X, double Y) const {
  const TrpxPoint p = M.Apply(X, Y);
  return Pair(p.X, p.Y);
}

// --- clip --------------------------------------------------------------------

const TEMFtoPDFExport::TClipState& TEMFtoPDFExport::InForce() const {
  const TClipLevel& top = FLevels.back();
  return top.Group ? top.GroupClip : top.Base;
}

void TEMFtoPDFExport::EnsureClip() {
  if (!FHasFrame) return;  // nothing is drawn
  const auto& dc = static_cast<const TPDFDeviceContext&>(DC());
  TClipState need{dc.ClipRgn(), dc.MetaRgn(), dc.ClipPath, nullptr};
  if (need.Same(InForce())) return;
  TClipLevel& top = FLevels.back();
  if (top.Group) {
    Q();
    top.Group = false;
  }
  if (need.Same(top.Base)) return;
  if (need.Rgn || need.Meta) {
    // The regions within the frame, device units: "everywhere" becomes the
    // frame, and the numbers stay small.
    const TrpxPoint& tl = dc.Data().rTopLeft;
    const double fx = static_cast<double>(FEMFtoPDFFactor.X), fy = static_cast<double>(FEMFtoPDFFactor.Y);
    const double x = static_cast<double>(tl.X), y = static_cast<double>(tl.Y);
    TEmfRegion area = TEmfRegion::FromRect(x, y, x + static_cast<double>(FPDFRect.Right - FPDFRect.Left) / fx,
                                           y + static_cast<double>(FPDFRect.Top - FPDFRect.Bottom) / fy);
    if (need.Rgn) area = area.Combine(*need.Rgn, RGN_AND, RegionWork());
    if (need.Meta) area = area.Combine(*need.Meta, RGN_AND, RegionWork());
    need.Area = std::make_shared<const TEmfRegion>(std::move(area));
  }
  if (!Within(need, top.Base)) Unwind();
  OpenClipGroup(need, FLevels.back().Base);
}

bool TEMFtoPDFExport::Within(const TClipState& Inner, const TClipState& Outer) {
  if (Outer.Path) {
    const TPDFClipPath* p = Inner.Path.get();
    while (p != nullptr && p != Outer.Path.get()) p = p->Within.get();
    if (p == nullptr) return false;
  }
  if (!Outer.Area || (Inner.Rgn == Outer.Rgn && Inner.Meta == Outer.Meta)) return true;
  if (!Inner.Area) return false;
  return Inner.Area->Combine(*Outer.Area, RGN_DIFF, RegionWork()).Empty();
}

void TEMFtoPDFExport::Unwind() {
  // The saved states' "q" carry no state of their own but the clip (every
  // drawing writes its own), so they may close and open again. Their "Q"
  // and "q" count as clip bytes: under thousands of saved states, clips
  // swapped again and again would otherwise cost far more than the
  // metafile's size.
  const std::size_t levels = FLevels.size();
  std::size_t groups = levels - 1;
  for (const TClipLevel& level : FLevels) groups += level.Group ? 1 : 0;
  ChargeClipBytes((groups + levels - 1) * 3);  // "Q\r\n" and "q\r\n"
  CloseLevels();
  while (FLevels.size() < levels) {
    q();
    FLevels.push_back({});
  }
}

void TEMFtoPDFExport::OpenClipGroup(const TClipState& Clip, const TClipState& Outer) {
  std::string ops;
  if (Clip.Area && !(Clip.Rgn == Outer.Rgn && Clip.Meta == Outer.Meta)) {
    const TrpxPoint& tl = DC().Data().rTopLeft;
    const double fx = static_cast<double>(FEMFtoPDFFactor.X), fy = static_cast<double>(FEMFtoPDFFactor.Y);
    const std::vector<TRegionRect> rects = Clip.Area->Rects();
    if (rects.empty()) ops += "0 0 0 0 re\r\n";
    for (const TRegionRect& r : rects) {
      const TrpxRect page{FPDFRect.Left + (r.left - tl.X) * fx, FPDFRect.Top - (r.top - tl.Y) * fy,
                          FPDFRect.Left + (r.right - tl.X) * fx, FPDFRect.Top - (r.bottom - tl.Y) * fy};
      ops += Box(page) + " re\r\n";
    }
    ops += "W n\r\n";
  }
  // The clip paths the outer clip does not have, the oldest first.
  std::vector<const TPDFClipPath*> paths;
  for (const TPDFClipPath* p = Clip.Path.get(); p != nullptr && p != Outer.Path.get(); p = p->Within.get()) {
    paths.push_back(p);
  }
  for (auto p = paths.rbegin(); p != paths.rend(); ++p) ops += (*p)->Operators;
  ChargeClipBytes(ops.size());
  q();
  PdfWriteRaw(FContent, ops);
  TClipLevel& top = FLevels.back();
  top.Group = true;
  top.GroupClip = Clip;
}

void TEMFtoPDFExport::ChargeClipBytes(std::size_t Bytes) {
  if (Bytes > FClipBytesLeft) throw EEmfError(kEmfFormatError);
  FClipBytesLeft -= Bytes;
}

void TEMFtoPDFExport::PushLevel() {
  // The clip of the state saved stays in force inside the new one.
  EnsureClip();
  const TClipState inherited = InForce();
  q();
  FLevels.push_back({inherited, false, {}});
}

void TEMFtoPDFExport::PopLevel() {
  if (FLevels.size() <= 1) return;
  if (FLevels.back().Group) Q();
  Q();
  FLevels.pop_back();
}

void TEMFtoPDFExport::CloseLevels() {
  while (FLevels.size() > 1) PopLevel();
  if (FLevels[0].Group) Q();
  FLevels[0].Group = false;
}

// --- path building -----------------------------------------------------------

void TEMFtoPDFExport::MoveTo(const TEmfAffine& M, double X, double Y) {
  FPath.Put(Pt(M, X, Y) + " m");
  FPath.SetCurrentPoint(true);
}

void TEMFtoPDFExport::LineTo(const TEmfAffine& M, double X, double Y) { FPath.Put(Pt(M, X, Y) + " l"); }

void TEMFtoPDFExport::RectanglePath(const TEmfAffine& M, double L, double T, double R, double B) {
  if (M.b == 0 && M.c == 0) {
    const TrpxPoint a = M.Apply(L, T), b = M.Apply(R, B);
    FPath.Put(Box({std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)}) + " re");
    FPath.SetCurrentPoint(true);
    return;
  }
  MoveTo(M, L, T);
  LineTo(M, R, T);
  LineTo(M, R, B);
  LineTo(M, L, B);
  FPath.Put("h");
}

void TEMFtoPDFExport::RoundRectPath(const TEmfAffine& M, const TEmfRect& R, double Rx, double Ry) {
  const double l = std::min(R.left, R.right), r = std::max(R.left, R.right);
  const double t = std::min(R.top, R.bottom), b = std::max(R.top, R.bottom);
  Rx = std::clamp(Rx, 0.0, (r - l) / 2);
  Ry = std::clamp(Ry, 0.0, (b - t) / 2);
  const double kx = Rx * kKappa, ky = Ry * kKappa;
  const auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    FPath.Put(Pt(M, x1, y1) + " " + Pt(M, x2, y2) + " " + Pt(M, x3, y3) + " c");
  };
  MoveTo(M, l + Rx, t);
  LineTo(M, r - Rx, t);
  curve(r - Rx + kx, t, r, t + Ry - ky, r, t + Ry);
  LineTo(M, r, b - Ry);
  curve(r, b - Ry + ky, r - Rx + kx, b, r - Rx, b);
  LineTo(M, l + Rx, b);
  curve(l + Rx - kx, b, l, b - Ry + ky, l, b - Ry);
  LineTo(M, l, t + Ry);
  curve(l, t + Ry - ky, l + Rx - kx, t, l + Rx, t);
  FPath.Put("h");
}

void TEMFtoPDFExport::ArcPath(const TEmfAffine& M, double Cx, double Cy, double Rx, double Ry, double Start,
                              double Sweep, bool Connect) {
  if (!std::isfinite(Start) || !std::isfinite(Sweep)) return;
  Sweep = std::clamp(Sweep, -360.0, 360.0);
  Start = std::fmod(Start, 360.0);
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(Sweep) / 60 - 1e-9)));
  const double step = Sweep / n * kPi / 180;
  const double k = std::sin(step) * (std::sqrt(4 + 3 * std::pow(std::tan(step / 2), 2)) - 1) / 3;
  double a1 = Start * kPi / 180;
  const auto at = [&](double a) { return std::pair{Cx + Rx * std::cos(a), Cy - Ry * std::sin(a)}; };
  auto [x0, y0] = at(a1);
  if (Connect && FPath.HasCurrentPoint()) {
    LineTo(M, x0, y0);
  } else {
    MoveTo(M, x0, y0);
  }
  for (int i = 0; i < n; ++i) {
    const double a2 = a1 + step;
    const auto [x3, y3] = at(a2);
    const double x1 = x0 - k * Rx * std::sin(a1), y1 = y0 - k * Ry * std::cos(a1);
    const double x2 = x3 + k * Rx * std::sin(a2), y2 = y3 + k * Ry * std::cos(a2);
    FPath.Put(Pt(M, x1, y1) + " " + Pt(M, x2, y2) + " " + Pt(M, x3, y3) + " c");
    a1 = a2;
    x0 = x3;
    y0 = y3;
  }
}

void TEMFtoPDFExport::PolyPath(const TEmfAffine& M, bool Points16, bool Bezier, bool Continue, bool Close) {
  const TEnhMetaObj& r = CurrentRecord();
  const std::uint64_t n = r.U32(24);
  const std::uint64_t size = Points16 ? 4 : 8;
  if (!r.Contains(28, n * size)) throw EEmfError(kEmfFormatError);
  const auto point = [&](std::uint64_t i) { return Points16 ? r.Point16(28 + 4 * i) : r.Point(28 + 8 * i); };
  std::uint64_t i = 0;
  if (Continue) {
    if (!FPath.HasCurrentPoint()) {
      const TEmfPoint p = DC().PositionCurrent();
      MoveTo(M, p.x, p.y);
    }
  } else {
    const TEmfPoint p = point(0);
    MoveTo(M, p.x, p.y);
    i = 1;
  }
  if (Bezier) {
    for (; n - i >= 3; i += 3) {
      const TEmfPoint a = point(i), b = point(i + 1), c = point(i + 2);
      FPath.Put(Pt(M, a.x, a.y) + " " + Pt(M, b.x, b.y) + " " + Pt(M, c.x, c.y) + " c");
    }
    if (n - i == 2) {
      const TEmfPoint a = point(i), b = point(i + 1);
      FPath.Put(Pt(M, a.x, a.y) + " " + Pt(M, b.x, b.y) + " v");
    }
  } else {
    for (; i < n; ++i) {
      const TEmfPoint p = point(i);
      LineTo(M, p.x, p.y);
    }
  }
  if (Close) FPath.Put("h");
}

void TEMFtoPDFExport::PolyPolyPath(const TEmfAffine& M, bool Close) {
  const auto& r = static_cast<const TEMRPolyPolygon16Obj&>(CurrentRecord());
  for (std::uint32_t poly = 0; poly < r.nPolys(); ++poly) {
    const std::uint32_t count = r.PolyCount(poly);
    if (count < 2) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      const TEmfPoint p = r.GetPolyPoint(poly, i);
      if (i == 0) {
        MoveTo(M, p.x, p.y);
      } else {
        LineTo(M, p.x, p.y);
      }
    }
    if (Close) FPath.Put("h");
  }
}

// --- painting ----------------------------------------------------------------

bool TEMFtoPDFExport::BrushEmpty() const {
  const std::uint32_t style = DC().BrushStyle();
  return FForceNullBrush || style == BS_NULL || (style >= 7 && style <= 9);
}

double TEMFtoPDFExport::PenWidthPdf(const TEmfAffine& M) const {
  const TDeviceContext& dc = DC();
  const TEnhMetaObj* pen = dc.Data().Pen;
  if (pen == nullptr) return 0;
  const double width = dc.PenWidth();
  const bool geometric = pen->iType() == EMR_CreatePen || dc.PenType() == PS_GEOMETRIC;
  // Cosmetic pens and pens of width 0 are one pixel of the output device
  // whatever the mapping: PDF's line width 0.
  if (!geometric || !(width > 0)) return 0;
  return width * std::sqrt(std::fabs(M.Determinant()));
}

void TEMFtoPDFExport::PenState(double w) {
  const TDeviceContext& dc = DC();
  std::string dash;
  // Dashes of a hairline are measured in reference-device pixels (a dash
  // array of zeros is no pattern at all).
  const double unit = w > 0 ? w : static_cast<double>(FEMFtoPDFFactor.X + FEMFtoPDFFactor.Y) / 2;
  const auto pattern = [&](std::initializer_list<double> parts) {
    for (double p : parts) {
      if (!dash.empty()) dash += ' ';
      dash += Num(std::max(p * unit, 0.001));
    }
  };
  switch (dc.PenStyle()) {
    case PS_SOLID: case PS_NULL: case PS_INSIDEFRAME: break;
    case PS_DASH: pattern({6}); break;
    case PS_DOT: pattern({2, 6}); break;
    case PS_DASHDOT: pattern({6, 6, 2, 6}); break;
    case PS_DASHDOTDOT: pattern({6, 6, 2, 6, 2, 6}); break;
    case PS_ALTERNATE: pattern({2, 2}); break;
    default: pattern({6, 2}); break;
  }
  Line("[" + dash + "] 0 d");
  Line(PdfColor(Colour(dc.PenColor())) + " RG");
  Line(Num(w) + " w");
  float miter = dc.MiterLimit();
  if (!std::isfinite(miter) || miter < 1) miter = 1;
  Line(Num(std::min(miter, 10000.0f)) + " M");
  if (FForceButtLineCap) {
    Line("2 J");
  } else {
    switch (dc.PenEndCap()) {
      case PS_ENDCAP_ROUND: Line("1 J"); break;
      case PS_ENDCAP_SQUARE: Line("2 J"); break;
      default: Line("0 J"); break;
    }
  }
  if (FForceMitterLineJoin) {
    Line("0 j");
  } else {
    switch (dc.PenLineJoin()) {
      case PS_JOIN_ROUND: Line("1 j"); break;
      case PS_JOIN_BEVEL: Line("2 j"); break;
      default: Line("0 j"); break;
    }
  }
}

void TEMFtoPDFExport::PathPaint(int Kind, bool UseBkColor) {
  TEmfAffine m;
  if (!Mapping(m)) m = TEmfAffine{};
  if ((Kind & kFill) != 0) {
    Line(PdfColor(Colour(UseBkColor ? DC().BkColor() : DC().BrushColor())) + " rg");
  }
  if ((Kind & kStroke) != 0) PenState(PenWidthPdf(m));
  PdfWriteRaw(FContent, FPath.Bytes());
  FPath.Clear();
  switch (Kind) {
    case 0: Line("n"); break;
    case 2: Line("S"); break;
    case 3: Line("s"); break;
    case 4: case 5: Line(std::string("f") + FillRule()); break;
    case 6: Line(std::string("B") + FillRule()); break;
    case 7: Line(std::string("b") + FillRule()); break;
    default: throw std::logic_error("Invalid Patch Painting");
  }
}

void TEMFtoPDFExport::ShapeEnd(int Request) {
  if (DC().IsPathBracketOpened()) return;  // collected until the path is painted
  int kind = 0;
  if ((Request & kStroke) != 0 && DC().PenStyle() != PS_NULL) kind |= kStroke;
  if ((Request & kFill) != 0 && !BrushEmpty()) kind |= kFill;
  if (kind != 0 && FPath.Exists()) {
    kind |= Request & kClose;
    EnsureClip();
    Line("q");
    PathPaint(kind, false);
    Line("Q");
  }
  FPath.Clear();
}

// --- shape records -------------------------------------------------------------

void TEMFtoPDFExport::PlayEMR_Rectangle() {
  TEMFAbstractExport::PlayEMR_Rectangle();
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TEmfRect r = CurrentRecord().Rect(8);
  RectanglePath(m, r.left, r.top, r.right, r.bottom);
  ShapeEnd(kStroke | kFill);
}

void TEMFtoPDFExport::PlayEMR_RoundRect() {
  TEMFAbstractExport::PlayEMR_RoundRect();
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TEmfPoint corner = CurrentRecord().Point(24);
  RoundRectPath(m, CurrentRecord().Rect(8), std::fabs(corner.x / 2.0), std::fabs(corner.y / 2.0));
  ShapeEnd(kStroke | kFill);
}

void TEMFtoPDFExport::PlayEMR_Ellipse() {
  TEMFAbstractExport::PlayEMR_Ellipse();
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TEmfRect r = CurrentRecord().Rect(8);
  RoundRectPath(m, r, std::fabs((static_cast<double>(r.right) - r.left) / 2),
                std::fabs((static_cast<double>(r.bottom) - r.top) / 2));
  ShapeEnd(kStroke | kFill);
}

void TEMFtoPDFExport::ArcRecord(int Kind) {
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TEnhMetaObj& r = CurrentRecord();
  const TEmfRect box = r.Rect(8);
  const TEmfPoint start = r.Point(24), end = r.Point(32);
  const double cx = (static_cast<double>(box.left) + box.right) / 2;
  const double cy = (static_cast<double>(box.top) + box.bottom) / 2;
  const double rx = std::fabs(static_cast<double>(box.right) - box.left) / 2;
  const double ry = std::fabs(static_cast<double>(box.bottom) - box.top) / 2;
  if (rx == 0 || ry == 0) return;
  // Directions of the radials through the two points, as angles of the
  // ellipse's parameter, counter-clockwise (y grows downwards).
  const double a1 = Degrees(-(start.y - cy) / ry, (start.x - cx) / rx);
  const double a2 = Degrees(-(end.y - cy) / ry, (end.x - cx) / rx);
  double sweep = a2 - a1;
  if (DC().Data().iArcDirection == 2) {
    if (sweep >= 0) sweep -= 360;
  } else if (sweep <= 0) {
    sweep += 360;
  }
  const std::uint32_t type = r.iType();
  ArcPath(m, cx, cy, rx, ry, a1, sweep, type == EMR_ArcTo);
  if (type == EMR_Pie) LineTo(m, cx, cy);
  if (type == EMR_Pie || type == EMR_Chord) FPath.Put("h");
  ShapeEnd(Kind);
}

void TEMFtoPDFExport::PlayEMR_Arc() {
  TEMFAbstractExport::PlayEMR_Arc();
  ArcRecord(kStroke);
}

void TEMFtoPDFExport::PlayEMR_ArcTo() {
  TEMFAbstractExport::PlayEMR_ArcTo();
  // Joined by a line to the position before the record.
  TEmfAffine m;
  if (!FPath.HasCurrentPoint() && Mapping(m)) {
    const TEmfPoint from = DC().PositionCurrent();
    MoveTo(m, from.x, from.y);
  }
  ArcRecord(kStroke);
}

void TEMFtoPDFExport::PlayEMR_Chord() {
  TEMFAbstractExport::PlayEMR_Chord();
  ArcRecord(kClose | kStroke | kFill);
}

void TEMFtoPDFExport::PlayEMR_Pie() {
  TEMFAbstractExport::PlayEMR_Pie();
  ArcRecord(kClose | kStroke | kFill);
}

void TEMFtoPDFExport::PlayEMR_AngleArc() {
  TEMFAbstractExport::PlayEMR_AngleArc();
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TEnhMetaObj& r = CurrentRecord();
  const TEmfPoint c = r.Point(8);
  const double radius = r.U32(16);
  // The arc is joined to the current position by a line.
  if (!FPath.HasCurrentPoint()) {
    const TEmfPoint p = DC().PositionCurrent();
    MoveTo(m, p.x, p.y);
  }
  ArcPath(m, c.x, c.y, radius, radius, r.F32(20), r.F32(24), true);
  ShapeEnd(kStroke);
}

void TEMFtoPDFExport::PlayEMR_MoveToEx() {
  TEMFAbstractExport::PlayEMR_MoveToEx();
  // Outside a path the position is the player's; inside, a new figure.
  TEmfAffine m;
  if (DC().IsPathBracketOpened() && Mapping(m)) {
    const TEmfPoint p = DC().PositionNext();
    MoveTo(m, p.x, p.y);
  }
}

void TEMFtoPDFExport::PlayEMR_LineTo() {
  TEMFAbstractExport::PlayEMR_LineTo();
  TEmfAffine m;
  if (!Mapping(m)) return;
  if (!FPath.HasCurrentPoint()) {
    const TEmfPoint from = DC().PositionCurrent();
    MoveTo(m, from.x, from.y);
  }
  const TEmfPoint to = DC().PositionNext();
  LineTo(m, to.x, to.y);
  ShapeEnd(kStroke);
}

void TEMFtoPDFExport::PlayEMR_CloseFigure() {
  TEMFAbstractExport::PlayEMR_CloseFigure();
  if (DC().IsPathBracketOpened() && FPath.Exists()) FPath.Put("h");
}

void TEMFtoPDFExport::PlayEMR_BeginPath() {
  TEMFAbstractExport::PlayEMR_BeginPath();
  FPath.Clear();
}

void TEMFtoPDFExport::PlayEMR_AbortPath() {
  TEMFAbstractExport::PlayEMR_AbortPath();
  FPath.Clear();
}

#define ZET_POLY_HANDLER(name, points16, bezier, cont, close, request) \
  void TEMFtoPDFExport::PlayEMR_##name() {                               \
    TEMFAbstractExport::PlayEMR_##name();                                \
    TEmfAffine m;                                                        \
    if (!Mapping(m)) return;                                             \
    const std::uint32_t n = CurrentRecord().U32(24);                     \
    if (n < (cont ? 1u : 2u)) return;                                    \
    PolyPath(m, points16, bezier, cont, close);                          \
    ShapeEnd(request);                                                   \
  }
ZET_POLY_HANDLER(Polygon, false, false, false, true, kClose | kStroke | kFill)
ZET_POLY_HANDLER(Polygon16, true, false, false, true, kClose | kStroke | kFill)
ZET_POLY_HANDLER(Polyline, false, false, false, false, kStroke)
ZET_POLY_HANDLER(Polyline16, true, false, false, false, kStroke)
ZET_POLY_HANDLER(PolylineTo, false, false, true, false, kStroke)
ZET_POLY_HANDLER(PolylineTo16, true, false, true, false, kStroke)
ZET_POLY_HANDLER(PolyBezier, false, true, false, false, kStroke)
ZET_POLY_HANDLER(PolyBezier16, true, true, false, false, kStroke)
ZET_POLY_HANDLER(PolyBezierTo, false, true, true, false, kStroke)
ZET_POLY_HANDLER(PolyBezierTo16, true, true, true, false, kStroke)
#undef ZET_POLY_HANDLER

#define ZET_POLYPOLY_HANDLER(name, close, request) \
  void TEMFtoPDFExport::PlayEMR_##name() {         \
    TEMFAbstractExport::PlayEMR_##name();          \
    TEmfAffine m;                                  \
    if (!Mapping(m)) return;                       \
    if (CurrentRecord().U32(24) == 0) return;      \
    PolyPolyPath(m, close);                        \
    ShapeEnd(request);                             \
  }
ZET_POLYPOLY_HANDLER(PolyPolygon, true, kClose | kStroke | kFill)
ZET_POLYPOLY_HANDLER(PolyPolygon16, true, kClose | kStroke | kFill)
ZET_POLYPOLY_HANDLER(PolyPolyline, false, kStroke)
ZET_POLYPOLY_HANDLER(PolyPolyline16, false, kStroke)
#undef ZET_POLYPOLY_HANDLER

// --- path brackets -------------------------------------------------------------

void TEMFtoPDFExport::PlayEMR_FillPath() {
  TEMFAbstractExport::PlayEMR_FillPath();
  ShapeEnd(kFill);
}

void TEMFtoPDFExport::PlayEMR_StrokePath() {
  TEMFAbstractExport::PlayEMR_StrokePath();
  ShapeEnd(kStroke);
}

void TEMFtoPDFExport::PlayEMR_StrokeAndFillPath() {
  TEMFAbstractExport::PlayEMR_StrokeAndFillPath();
  ShapeEnd(kStroke | kFill);
}

void TEMFtoPDFExport::PlayEMR_SelectClipPath() {
  TEMFAbstractExport::PlayEMR_SelectClipPath();
  TPDFDeviceContext& dc = PDC();
  if (!FPath.Exists()) return;
  std::string ops = FPath.Bytes() + "W" + FillRule() + " n\r\n";
  FPath.Clear();
  if (CurrentRecord().U32(8) == RGN_COPY) {
    // The path alone.
    dc.Data().ClipRgn.reset();
    dc.ClipPath = std::make_shared<const TPDFClipPath>(TPDFClipPath{nullptr, std::move(ops)});
  } else {
    // Every other mode clips to the path within the clip there is ("W"
    // and the fill rule): what the path leaves out is never painted.
    dc.ClipPath = std::make_shared<const TPDFClipPath>(TPDFClipPath{dc.ClipPath, std::move(ops)});
  }
}

void TEMFtoPDFExport::PlayEMR_ExtSelectClipRgn() {
  TEMFAbstractExport::PlayEMR_ExtSelectClipRgn();
  const auto& r = static_cast<const TEMRExtSelectClipRgnObj&>(CurrentRecord());
  if (r.cbRgnData() == 0 || r.iMode() == RGN_COPY) PDC().ClipPath.reset();
}

// --- saved states ----------------------------------------------------------------

void TEMFtoPDFExport::PlayEMR_SaveDC() {
  TEMFAbstractExport::PlayEMR_SaveDC();
  PushLevel();
}

void TEMFtoPDFExport::PlayEMR_RestoreDC() {
  const std::size_t before = SavedStates();
  TEMFAbstractExport::PlayEMR_RestoreDC();
  for (std::size_t restored = before - SavedStates(); restored > 0; --restored) PopLevel();
}

// --- bitmaps ---------------------------------------------------------------------

int TEMFtoPDFExport::ImageObject(TEmfBitmap Bitmap, bool KeepAlpha) {
  const bool masked = KeepAlpha && Bitmap.HasAlpha;
  if (!masked && Bitmap.HasAlpha) CompositeOnWhite(Bitmap);
  const std::size_t count = static_cast<std::size_t>(Bitmap.Width) * Bitmap.Height;
  TPdfRaster raster;
  raster.Width = Bitmap.Width;
  raster.Height = Bitmap.Height;
  raster.Rgba.resize(4 * count);
  std::string alpha;
  if (masked) alpha.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &Bitmap.Pixels[4 * i];
    raster.Rgba[4 * i] = p[2];
    raster.Rgba[4 * i + 1] = p[1];
    raster.Rgba[4 * i + 2] = p[0];
    raster.Rgba[4 * i + 3] = 255;
    if (masked) alpha[i] = static_cast<char>(p[3]);
  }
  // Colours straight under the mask, so no /Matte.
  return FPOH->OutImage(EncodeJpeg(raster, FJPGQuality, false), Bitmap.Width, Bitmap.Height, TPdfImageColors::Rgb,
                        alpha);
}

void TEMFtoPDFExport::BitmapRecord(std::uint32_t Rop, double X, double Y, double W, double H, bool Crop,
                                   std::int64_t SrcX, std::int64_t SrcY, std::int64_t SrcW, std::int64_t SrcH) {
  TEmfAffine m;
  if (!Mapping(m)) return;
  const auto& r = static_cast<const TEMRBitmap&>(CurrentRecord());
  const std::uint32_t type = r.iType();
  bool alpha = false;
  if (type == EMR_TransparentBlt) {
    alpha = true;  // the value in the raster operation's place is the colour keyed out
  } else {
    switch (Rop) {
      case SRCCOPY: case SRCINVERT: case SRCAND: case SRCPAINT: break;
      case PATCOPY:
        RectanglePath(m, X, Y, X + W, Y + H);
        ShapeEnd(kFill);
        return;
      case 0x01FF0000: alpha = true; break;  // per-pixel alpha, constant alpha 255
      case 0x00FF0000: break;                // constant alpha 255 without per-pixel alpha: opaque
      case DSTCOPY: return;
      default:
        Comment(" Unsupported dwRop: " + std::to_string(Rop));
        return;
    }
  }
  if (!r.HasBitmap()) return;
  std::optional<TEmfBitmap> bmp;
  if (type == EMR_AlphaBlend && alpha) {
    bmp = static_cast<const TEMRAlphaBlendObj&>(r).GetPngObject();
  } else {
    bmp = r.GetBitmap();
  }
  if (!bmp) {
    Comment(" Unsupported bitmap");
    return;
  }
  if (type == EMR_TransparentBlt) {
    const std::uint32_t key = Rop & 0xFFFFFF;
    for (std::size_t i = 0; i + 3 < bmp->Pixels.size(); i += 4) {
      const std::uint32_t c = bmp->Pixels[i + 2] | (bmp->Pixels[i + 1] << 8) | (bmp->Pixels[i] << 16);
      if (c == key) {
        bmp->Pixels[i + 3] = 0;
        bmp->HasAlpha = true;
      }
    }
  }
  if (Crop) {
    // The source rectangle in the bitmap's pixels; a bottom-up bitmap
    // counts it from its bottom row.
    if (SrcW < 0) {
      SrcX += SrcW;
      SrcW = -SrcW;
    }
    if (SrcH < 0) {
      SrcY += SrcH;
      SrcH = -SrcH;
    }
    const std::uint32_t info = r.BitmapInfoOffset();
    const std::int64_t h = r.U32(info) == 12 ? r.I16(info + 6) : r.I32(info + 8);
    if (h > 0) SrcY = bmp->Height - (SrcY + SrcH);
    bmp = CropBitmap(*bmp, SrcX, SrcY, SrcW, SrcH);
    if (!bmp) return;
  }
  const int index = ImageObject(std::move(*bmp), alpha && FTransparency);
  // The image's unit square onto the destination: its bottom-left corner
  // is the destination's lower-left in logical units (y down).
  const TrpxPoint p00 = m.Apply(X, Y + H), p10 = m.Apply(X + W, Y + H), p01 = m.Apply(X, Y);
  EnsureClip();
  FPOH->AddUsedObject(index);
  Line("q");
  Line(Num(p10.X - p00.X) + " " + Num(p10.Y - p00.Y) + " " + Num(p01.X - p00.X) + " " + Num(p01.Y - p00.Y) + " " +
       Pair(p00.X, p00.Y) + " cm");
  Line("/Im" + std::to_string(index) + " Do");
  Line("Q");
}

void TEMFtoPDFExport::BltRecord() {
  // BitBlt, StretchBlt, MaskBlt, AlphaBlend and TransparentBlt share the
  // destination and the raster operation's place; their source is the
  // whole bitmap the record carries.
  const TEnhMetaObj& r = CurrentRecord();
  BitmapRecord(r.U32(40), r.I32(24), r.I32(28), r.I32(32), r.I32(36), false, 0, 0, 0, 0);
}

void TEMFtoPDFExport::PlayEMR_BitBlt() {
  TEMFAbstractExport::PlayEMR_BitBlt();
  BltRecord();
}

void TEMFtoPDFExport::PlayEMR_StretchBlt() {
  TEMFAbstractExport::PlayEMR_StretchBlt();
  BltRecord();
}

void TEMFtoPDFExport::PlayEMR_MaskBlt() {
  TEMFAbstractExport::PlayEMR_MaskBlt();
  BltRecord();
}

void TEMFtoPDFExport::PlayEMR_AlphaBlend() {
  TEMFAbstractExport::PlayEMR_AlphaBlend();
  BltRecord();
}

void TEMFtoPDFExport::PlayEMR_TransparentBlt() {
  TEMFAbstractExport::PlayEMR_TransparentBlt();
  BltRecord();
}

void TEMFtoPDFExport::PlayEMR_StretchDIBits() {
  TEMFAbstractExport::PlayEMR_StretchDIBits();
  const TEnhMetaObj& r = CurrentRecord();
  BitmapRecord(r.U32(68), r.I32(24), r.I32(28), r.I32(72), r.I32(76), true, r.I32(32), r.I32(36), r.I32(40),
               r.I32(44));
}

// --- text ------------------------------------------------------------------------

void TEMFtoPDFExport::PlayEMR_ExtTextOutW() {
  TEMFAbstractExport::PlayEMR_ExtTextOutW();
  TextOut(static_cast<const TEMRExtTextOutWObj&>(CurrentRecord()));
}

void TEMFtoPDFExport::TextOut(const TEMRExtTextOutWObj& R) {
  TEmfAffine m;
  if (!Mapping(m)) return;
  const TDeviceContext& dc = DC();
  const std::uint32_t options = R.fOptions();
  const std::uint32_t align = dc.TextAlignmentMode();
  const std::uint8_t charset = dc.FontCharSet();
  const bool rtl = (options & ETO_RTLREADING) != 0 || (align & TA_RTLREADING) != 0 || (dc.Data().Layout & 1) != 0 ||
                   charset == 177 || charset == 178;
  const bool indexes = !rtl && (options & ETO_GLYPH_INDEX) != 0;

  zetreport::TrpxFont font = CreateDCFont();
  const bool underline = font.Style.Contains(zetreport::fsUnderline);
  const bool strike = font.Style.Contains(zetreport::fsStrikeOut);
  font.Style.Exclude(zetreport::fsUnderline).Exclude(zetreport::fsStrikeOut);  // drawn as lines below
  const bool bold = font.Style.Contains(zetreport::fsBold), italic = font.Style.Contains(zetreport::fsItalic);
  const std::u16string text = indexes ? R.RawString() : R.OutputString(font.Name, rtl, bold, italic);
  if (text.empty()) return;
  std::vector<std::int32_t> dx = R.OutputDx();

  if (FFontsUsed.emplace(font.Name, font.Style.Bits()).second && FFontsUsed.size() > kMaxFonts) {
    throw EEmfError(kEmfFormatError);
  }
  TrpxPDFFont& pf = FPOH->PageFonts(FPOH->GetObjFontNumber(font));
  const zetfonts::OutlineMetrics& metrics = pf.TextMetric();

  // The em of the font in logical units: a negative height is the
  // character height (the em), a positive one the cell height.
  const double height = dc.FontHeight();
  double em = 12;
  if (height < 0) em = -height;
  if (height > 0) em = height * 1000.0 / std::max(1, metrics.height);

  // The text's frame: baseline direction and "up", in logical units, upright
  // and turned counter-clockwise by the escapement whichever way the
  // logical y axis points; then onto the page.
  const bool y_down = m.Determinant() < 0;
  const double theta = dc.FontRadian();
  const double cs = std::cos(theta), sn = std::sin(theta);
  const double bx = cs, by = y_down ? -sn : sn;
  const double ux = -sn, uy = y_down ? -cs : cs;
  const double gx_x = m.a * bx + m.c * by, gx_y = m.b * bx + m.d * by;  // one logical unit along the baseline
  const double gu_x = m.a * ux + m.c * uy, gu_y = m.b * ux + m.d * uy;
  const double base_unit = Length(gx_x, gx_y);
  const double size = Length(gu_x, gu_y) * em;  // the font size in points
  // Text below a thousandth of a point is nothing to see (and its size no
  // number to write).
  if (!(size >= 0.001) || !std::isfinite(size) || !(base_unit > 0)) return;
  const bool advanced = R.iGraphicsMode() == GM_ADVANCED;
  // One em along the baseline: stretched with the mapping in the advanced
  // graphics mode, at the font's own proportions in the compatible one.
  const double x_len = advanced ? base_unit * em : size;
  const double xh_x = gx_x / base_unit, xh_y = gx_y / base_unit;
  const double uh_x = gu_x / Length(gu_x, gu_y), uh_y = gu_y / Length(gu_x, gu_y);

  pf.SetForceAnsi(FForceAnsi);
  TRemapedString rs = pf.SoftRemapString(text, (align & TA_RTLREADING) != 0, FPdfA, indexes);
  pf.SetForceAnsi(false);
  if (rs.Data.empty()) return;

  // Each group of glyphs that draws a stretch of the text on its own (a
  // letter with its marks, a ligature, a syllable) starts where the
  // record's advances of the characters before it put it; inside a group
  // the glyphs go as the shaper put them. Where the groups do not follow the
  // text's order (a right-to-left run inside the line) the advances cannot
  // be given to them, and the text is drawn as shaped.
  bool use_dx = !rtl && rs.IsValidCharWidth && !dx.empty() && dx.size() == text.size() && !rs.Groups.empty();
  for (std::size_t j = 1; use_dx && j < rs.Groups.size(); ++j) {
    use_dx = rs.Groups[j].Start >= rs.Groups[j - 1].Start + rs.Groups[j - 1].Length;
  }
  double total_dx = 0;
  for (std::int32_t d : dx) total_dx += std::max(0, d);
  // Thousandths of the text space per logical unit along the baseline.
  const double scale = 1000 * base_unit / x_len;
  std::vector<long long> before = ShapedCorrections(rs);
  if (use_dx) {
    // The record's advances of the characters from `from` up to `to`, in
    // thousandths of the text size, as a whole number (halves to even, the
    // default rounding mode) that every reader accepts.
    const auto advance = [&](std::size_t from, std::size_t to) {
      double sum = 0;
      for (std::size_t i = from; i < to && i < dx.size(); ++i) sum += dx[i];
      return static_cast<long long>(std::nearbyint(Bounded(sum * scale, static_cast<double>(kMaxCorrection))));
    };
    before[rs.Groups.front().First] -= advance(0, rs.Groups.front().Start);
    for (std::size_t j = 1; j < rs.Groups.size(); ++j) {
      long long shaped = 0;  // the pen's way from the previous group's start to this one's
      for (std::size_t k = rs.Groups[j - 1].First; k < rs.Groups[j].First; ++k) shaped += std::max(0, rs.CharWidth[k]);
      before[rs.Groups[j].First] += shaped - advance(rs.Groups[j - 1].Start, rs.Groups[j].Start);
    }
    for (long long& b : before) b = std::clamp(b, -kMaxCorrection, kMaxCorrection);
  }
  before.back() = 0;  // nothing is drawn after the last glyph
  const double length = use_dx ? total_dx * base_unit : rs.Width / 1000.0 * x_len;

  // The baseline's start from the reference point and the alignment.
  const TEmfPoint ref = R.ptlReference();
  TrpxPoint origin = m.Apply(ref.x, ref.y);
  double shift = 0;
  switch (dc.HAlign()) {
    case haRight: shift = -length; break;
    case haCenter: shift = -length / 2; break;
    default: break;
  }
  double rise = 0;  // along "up"
  switch (dc.VAlign()) {
    case vaTop: rise = -metrics.win_ascent / 1000.0 * size; break;
    case vaBottom: rise = metrics.win_descent / 1000.0 * size; break;
    default: break;
  }
  origin.X += shift * xh_x + rise * uh_x;
  origin.Y += shift * xh_y + rise * uh_y;

  EnsureClip();
  Line("q");
  const TEmfRect box = R.rcl();
  if ((options & (ETO_OPAQUE | ETO_CLIPPED)) != 0 && box.right > box.left && box.bottom > box.top) {
    if ((options & ETO_OPAQUE) != 0) {
      RectanglePath(m, box.left, box.top, box.right, box.bottom);
      PathPaint(kFill, true);
    }
    if ((options & ETO_CLIPPED) != 0) {
      RectanglePath(m, box.left, box.top, box.right, box.bottom);
      PdfWriteRaw(FContent, FPath.Bytes());
      FPath.Clear();
      Line("W n");
    }
  }
  Line("BT");
  Line(pf.Name + " " + Num(size) + " Tf");
  Line(PdfColor(Colour(dc.TextColor())) + " rg");
  // Text space: x along the baseline, y up, one unit of the font size.
  double a = xh_x * x_len / size, b = xh_y * x_len / size, c = uh_x, d = uh_y;
  std::string head;
  zetreport::TrpxFont simulated = font;
  simulated.Size = std::max(1, static_cast<int>(std::lround(size)));
  if (ItalicSimulation(simulated, head)) {
    c += 0.25 * a;
    d += 0.25 * b;
  }
  Line(Num(a, 5) + " " + Num(b, 5) + " " + Num(c, 5) + " " + Num(d, 5) + " " + Pair(origin.X, origin.Y) + " Tm");
  std::string bold_ops;
  const bool bold_simulated = BoldSimulation(simulated, bold_ops);
  if (bold_simulated) Line(bold_ops);
  std::string shown = ShowGlyphs(rs.Data, before, rs.ActualTexts, ShapedRises(rs, size));
  FPOH->CountPageText(rs.ReaderBalance);
  // Line() ends every line itself.
  while (!shown.empty()) {
    const std::size_t end = shown.find("\r\n");
    Line(shown.substr(0, end));
    shown.erase(0, end == std::string::npos ? shown.size() : end + 2);
  }
  Line("ET");
  if (bold_simulated) Line("0 Tr");
  if (underline || strike) {
    Line("[] 0 d");
    Line(PdfColor(Colour(dc.TextColor())) + " RG");
    const auto rule = [&](double offset, double width) {
      const double x0 = origin.X + offset * uh_x, y0 = origin.Y + offset * uh_y;
      Line(Num(width) + " w");
      Line(Pair(x0, y0) + " m");
      Line(Pair(x0 + length * xh_x, y0 + length * xh_y) + " l");
      Line("S");
    };
    if (underline) rule(-0.125 * size, size * 0.07125);
    if (strike) rule(0.29 * size, size * 0.07125 / 2);
  }
  Line("Q");
}

}  // namespace zetpdf
