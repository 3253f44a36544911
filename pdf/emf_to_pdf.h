// TEMFtoPDFExport: an enhanced metafile converted into PDF page-content
// operators, so its lines, fills, text and pictures stay vector graphics
// and real (searchable, extractable) text.
//
// Use (the writer of a page's content, e.g. a metafile or rich-text view):
//
//   TEMFtoPDFExport emf(Bytes, PdfA, pdf.ObjectsHelper(), Rect, pdf.PageContent());
//   emf.SetTransparency(pdf.Transparency());   // other options as needed
//   emf.PlayMetaFile();                         // raises EEmfError when damaged
//
// `Rect` is the rectangle in PDF points (Top above Bottom) that the
// metafile's frame fills; everything the metafile draws is clipped to it.
// Fonts become the document's fonts (embedded subsets with ToUnicode maps),
// bitmaps its image objects (drawn twice on a page, written once; written at
// once to the objects helper's pdfStream, which must be set); both are
// registered with the objects helper, so the page that finishes next lists
// them in its resources. A picture with transparency becomes a JPEG with a
// DeviceGray soft mask when Transparency is set, else it is laid over white.
//
// The operators reach the content stream only when the whole metafile has
// been converted: a damaged metafile raises EEmfError and adds nothing to
// the content. The content a metafile adds is one balanced q/Q block.
//
// How the drawing state becomes PDF state:
//   - every coordinate goes through the player's mapping (world transform,
//     then window/viewport or metric scale) to device units, then through
//     the header's frame onto `Rect`; shapes are mapped point by point, so
//     rotated and sheared transforms draw true shapes, and a transform that
//     collapses the plane (determinant 0) draws nothing;
//   - each shape and each text is one "q ... Q" with all its state
//     (colours, pen, font) written inside; nothing else carries state from
//     one drawing to the next except the clip;
//   - EMR_SAVEDC writes "q" and EMR_RESTOREDC one "Q" per state actually
//     restored (never more than were saved);
//   - the clip (region, meta region and clip paths) is written as a
//     "q ... W n" group when a drawing needs another clip than the one in
//     force, and closed when it changes again, so state changes never fall
//     inside a path object. A clip in force when a state is saved stays in
//     force inside it (the group opens before the "q" of EMR_SAVEDC), so a
//     clip is written once per change, not once per saved state; a saved
//     state that narrows it writes only its own clip inside. A clip that is
//     not within the one in force (a new region selected, say) closes the
//     groups around it, and the saved states' "q" are opened again without
//     them;
//   - numbers are bounded: coordinates to +-16383 (no page is larger, and a
//     rectangle's width stays a number readers accept), every other operand
//     to +-32767 (the real numbers PDF 1.4 readers and PDF/A-1 admit),
//     glyph adjustments to 32-bit integers; a metafile's absurd sizes give
//     absurd drawings, never numbers a reader refuses;
//   - the clip groups written (and the saved states closed and reopened
//     to step out of a clip) may take kClipBytesBase plus
//     kClipBytesPerByte bytes per byte of the metafile; a metafile that
//     needs more is refused with kEmfFormatError.
//   - a metafile may use kMaxFonts fonts; one that names more is refused
//     with kEmfFormatError (every name would be a font of the document,
//     embedded on its own, even when all fall back to one face).
//
// With ShowComments, each record is followed by "% Realization: " (then
// "0" for a record not in FRealizationList, "?" for one realized in part,
// nothing for one realized) and the record's description after "%--".
//
// Not thread-safe: one converter per metafile, created, configured, played
// once.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/export_helpers.h"
#include "pdf/emf_player.h"
#include "pdf/pdf_objects.h"

namespace zetpdf {

// A clip path of EMR_SELECTCLIPPATH: its path operators and clip
// operator, within the clip paths selected before it (`Within`, null for
// the first). Immutable, shared by the states that have it.
struct TPDFClipPath {
  std::shared_ptr<const TPDFClipPath> Within;
  std::string Operators;
};

// The converter's drawing state: the player's, plus the clip paths,
// saved and restored with it.
class TPDFDeviceContext : public TDeviceContext {
 public:
  void CopyFrom(const TDeviceContext& ADC) override;
  void Init() override;

  std::shared_ptr<const TPDFClipPath> ClipPath;
};

// Path operators collected between a path's first point and its painting.
class TPDFPath {
 public:
  void Put(std::string_view Line);
  bool Exists() const { return !FStream.empty(); }
  // A figure is open (a current point exists for "To" records).
  bool HasCurrentPoint() const { return FCurrentPoint; }
  void SetCurrentPoint(bool v) { FCurrentPoint = v; }
  const std::string& Bytes() const { return FStream; }
  void Clear();

 private:
  std::string FStream;
  bool FCurrentPoint = false;
};

class TEMFtoPDFExport : public TEMFAbstractExport {
 public:
  static constexpr std::size_t kClipBytesBase = std::size_t{1} << 20;
  static constexpr std::size_t kClipBytesPerByte = 4;
  // The fonts (a name in a style) one metafile may use: each becomes a font
  // of the document with a subset of its own.
  static constexpr std::size_t kMaxFonts = 64;

  // `InStream`: the metafile (must outlive the converter); `PdfA`: the
  // document is PDF/A; `ObjectsHelper`: the document's objects (fonts,
  // images); `PDFRect`: where the frame goes, PDF points; `OutStream`: the
  // page's content stream.
  TEMFtoPDFExport(std::string_view InStream, bool PdfA, TPDFObjectsHelper& ObjectsHelper,
                  const TrpxRect& PDFRect, zetreport::TrpxStream& OutStream);
  ~TEMFtoPDFExport() override;

  // Line joins always mitered ("0 j").
  bool ForceMitterLineJoin() const { return FForceMitterLineJoin; }
  void SetForceMitterLineJoin(bool v) { FForceMitterLineJoin = v; }
  // Line caps always projecting square ("2 J").
  bool ForceButtLineCap() const { return FForceButtLineCap; }
  void SetForceButtLineCap(bool v) { FForceButtLineCap = v; }
  int JPGQuality() const { return FJPGQuality; }
  void SetJPGQuality(int v) { FJPGQuality = v; }
  // Nothing is filled.
  bool ForceNullBrush() const { return FForceNullBrush; }
  void SetForceNullBrush(bool v) { FForceNullBrush = v; }
  // Alpha-blended bitmaps keep their alpha as a soft mask (never for
  // PDF/A-1); without it they are laid over white.
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool v) { FTransparency = v; }
  // Handed to the fonts while text is shaped (TrpxPDFFont::SetForceAnsi).
  bool ForceAnsi() const { return FForceAnsi; }
  void SetForceAnsi(bool v) { FForceAnsi = v; }

  // PDF points per device unit, set by the header.
  const TrpxPoint& EMFtoPDFFactor() const { return FEMFtoPDFFactor; }

 protected:
  void Comment(std::string_view Text) override;
  std::unique_ptr<TDeviceContext> CreateDeviceContext() override;
  void BeforePlay() override;
  void AfterPlay() override;

  void PlayEMR_Header() override;
  void PlayEMR_AlphaBlend() override;
  void PlayEMR_AngleArc() override;
  void PlayEMR_Arc() override;
  void PlayEMR_ArcTo() override;
  void PlayEMR_Chord() override;
  void PlayEMR_BitBlt() override;
  void PlayEMR_StretchBlt() override;
  void PlayEMR_MaskBlt() override;
  void PlayEMR_TransparentBlt() override;
  void PlayEMR_StretchDIBits() override;
  void PlayEMR_BeginPath() override;
  void PlayEMR_AbortPath() override;
  void PlayEMR_CloseFigure() override;
  void PlayEMR_Ellipse() override;
  void PlayEMR_ExtSelectClipRgn() override;
  void PlayEMR_ExtTextOutW() override;
  void PlayEMR_FillPath() override;
  void PlayEMR_StrokePath() override;
  void PlayEMR_StrokeAndFillPath() override;
  void PlayEMR_SelectClipPath() override;
  void PlayEMR_LineTo() override;
  void PlayEMR_MoveToEx() override;
  void PlayEMR_Pie() override;
  void PlayEMR_PolyBezier() override;
  void PlayEMR_PolyBezier16() override;
  void PlayEMR_PolyBezierTo() override;
  void PlayEMR_PolyBezierTo16() override;
  void PlayEMR_Polygon() override;
  void PlayEMR_Polygon16() override;
  void PlayEMR_Polyline() override;
  void PlayEMR_Polyline16() override;
  void PlayEMR_PolylineTo() override;
  void PlayEMR_PolylineTo16() override;
  void PlayEMR_PolyPolygon() override;
  void PlayEMR_PolyPolygon16() override;
  void PlayEMR_PolyPolyline() override;
  void PlayEMR_PolyPolyline16() override;
  void PlayEMR_Rectangle() override;
  void PlayEMR_RoundRect() override;
  void PlayEMR_SaveDC() override;
  void PlayEMR_RestoreDC() override;

 private:
  // Painting requests: 1 close, 2 stroke, 4 fill.
  enum : int { kClose = 1, kStroke = 2, kFill = 4 };

  TPDFDeviceContext& PDC();
  // Operators: a line of the content.
  void Line(std::string_view Text);
  void q();
  void Q();
  // The logical-to-PDF mapping of the current state; false (draw nothing)
  // when it is degenerate or the metafile has no usable frame.
  bool Mapping(TEmfAffine& M) const;
  std::string Pt(const TEmfAffine& M, double X, double Y) const;

  // --- clip ---
  // A clip as the content has it: what it stands for, and the area of its
  // regions within the frame (device units; null: the frame's, no region).
  struct TClipState {
    std::shared_ptr<const TEmfRegion> Rgn, Meta;
    std::shared_ptr<const TPDFClipPath> Path;
    std::shared_ptr<const TEmfRegion> Area;
    bool Same(const TClipState& o) const { return Rgn == o.Rgn && Meta == o.Meta && Path == o.Path; }
  };
  // A level of the content's graphics states: the frame's, then one per
  // saved state. A clip group may be open on top of each.
  struct TClipLevel {
    TClipState Base;  // the clip in force where the level began
    bool Group = false;
    TClipState GroupClip;
  };
  const TClipState& InForce() const;
  // Writes the clip the current state needs, when it is not the one in
  // force.
  void EnsureClip();
  bool Within(const TClipState& Inner, const TClipState& Outer);
  // Closes every clip group and reopens the saved states' levels bare.
  void Unwind();
  void OpenClipGroup(const TClipState& Clip, const TClipState& Outer);
  // Counts `Bytes` of clip output against FClipBytesLeft; raises EEmfError
  // (kEmfFormatError) past it.
  void ChargeClipBytes(std::size_t Bytes);
  void PushLevel();
  void PopLevel();
  // Pops every saved state's level and closes the base level's clip group:
  // afterwards only the base level is left, without a group.
  void CloseLevels();

  // --- path building (into FPath) ---
  void MoveTo(const TEmfAffine& M, double X, double Y);
  void LineTo(const TEmfAffine& M, double X, double Y);
  void RectanglePath(const TEmfAffine& M, double L, double T, double R, double B);
  void RoundRectPath(const TEmfAffine& M, const TEmfRect& R, double Rx, double Ry);
  // An elliptical arc (degrees, counter-clockwise positive); `Connect`:
  // joined to the current point by a line instead of starting a figure.
  void ArcPath(const TEmfAffine& M, double Cx, double Cy, double Rx, double Ry, double Start, double Sweep,
               bool Connect);
  // The points of a poly record (32- or 16-bit), "To" records continue
  // from the current position.
  void PolyPath(const TEmfAffine& M, bool Points16, bool Bezier, bool Continue, bool Close);
  void PolyPolyPath(const TEmfAffine& M, bool Close);

  // --- painting ---
  // The shape in FPath, unless a path bracket is open: request masked by
  // the pen and brush, painted inside "q ... Q"; then FPath is emptied.
  void ShapeEnd(int Request);
  // Writes the painting of FPath with `Kind` (no "q").
  void PathPaint(int Kind, bool UseBkColor);
  void PenState(double Width);
  // The pen's width in points; 0 for a hairline (cosmetic pens and width 0).
  double PenWidthPdf(const TEmfAffine& M) const;
  bool BrushEmpty() const;
  std::string FillRule() const;

  // --- records ---
  void ArcRecord(int Kind);
  // A bitmap drawn into the destination (logical units) by raster
  // operation `Rop`; `Crop`: only the source rectangle (bitmap pixels).
  void BitmapRecord(std::uint32_t Rop, double X, double Y, double W, double H, bool Crop, std::int64_t SrcX,
                    std::int64_t SrcY, std::int64_t SrcW, std::int64_t SrcH);
  void BltRecord();
  // Writes the bitmap as an image object (or finds it on the page) and
  // returns its index.
  int ImageObject(TEmfBitmap Bitmap, bool KeepAlpha);
  void TextOut(const TEMRExtTextOutWObj& R);

  bool FForceMitterLineJoin = false;
  bool FForceButtLineCap = false;
  int FJPGQuality = 90;
  bool FForceNullBrush = false;
  bool FTransparency = false;
  bool FForceAnsi = false;
  TrpxRect FPDFRect;
  TrpxPoint FEMFtoPDFFactor;
  bool FHeaderDone = false;
  bool FHasFrame = false;
  TPDFObjectsHelper* FPOH;
  bool FPdfA;
  int FqQBalance = 0;
  TPDFPath FPath;
  zetreport::TrpxMemoryStream FContent;
  zetreport::TrpxStream& FTarget;
  std::vector<TClipLevel> FLevels{1};
  std::size_t FClipBytesLeft;
  // The fonts the metafile's text used so far: name and style bits.
  std::set<std::pair<std::string, std::uint32_t>> FFontsUsed;

  // The records realized ("name=value": realized in part), for comments.
  static constexpr std::string_view FRealizationList[] = {
      "EMR_AbortPath=?", "EMR_AngleArc", "EMR_AlphaBlend", "EMR_Arc", "EMR_ArcTo", "EMR_BeginPath", "EMR_BitBlt",
      "EMR_BrushOrgEx", "EMR_Chord", "EMR_CloseFigure", "EMR_CreateBrushIndirect", "EMR_CreatePen",
      "EMR_DeleteObject", "EMR_Ellipse", "EMR_EndPath", "EMR_EoF", "EMR_ExtCreateFontIndirectW", "EMR_ExtCreatePen",
      "EMR_ExtSelectClipRgn", "EMR_ExtTextOutW", "EMR_FillPath", "EMR_GDIComment", "EMR_Header",
      "EMR_IntersectClipRect=?", "EMR_LineTo", "EMR_MaskBlt", "EMR_ModifyWorldTransform", "EMR_MoveToEx",
      "EMR_Pie", "EMR_PolyBezier", "EMR_PolyBezier16", "EMR_PolyBezierTo", "EMR_PolyBezierTo16", "EMR_Polygon",
      "EMR_Polygon16", "EMR_Polyline", "EMR_Polyline16", "EMR_PolylineTo", "EMR_PolylineTo16", "EMR_PolyPolygon",
      "EMR_PolyPolygon16", "EMR_PolyPolyline", "EMR_PolyPolyline16", "EMR_Rectangle", "EMR_RestoreDC",
      "EMR_RoundRect", "EMR_SaveDC", "EMR_SelectClipPath", "EMR_SelectObject", "EMR_SetBkColor", "EMR_SetBkMode",
      "EMR_SetICMMode", "EMR_SetLayout", "EMR_SetMetaRgn", "EMR_SetMiterLimit", "EMR_SetPolyFillMode",
      "EMR_SetRop2", "EMR_SetTextAlign", "EMR_SetTextColor", "EMR_SetStretchBltMode", "EMR_SetWorldTransform",
      "EMR_StretchDIBits", "EMR_StretchBlt", "EMR_StrokeAndFillPath", "EMR_StrokePath", "EMR_TransparentBlt"};
};

}  // namespace zetpdf
