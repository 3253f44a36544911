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
//   - the clip (region, meta region and clip path) is written once as a
//     "q ... W n" group before the first drawing that needs it and closed
//     when it changes, so state changes never fall inside a path object;
//   - EMR_SAVEDC and EMR_RESTOREDC write "q" and one "Q" per state actually
//     restored (never more than were saved).
//
// Not thread-safe: one converter per metafile, created, configured, played
// once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pdf/export_helpers.h"
#include "pdf/emf_player.h"
#include "pdf/pdf_objects.h"

namespace zetpdf {

// The converter's drawing state: the player's, plus the clip paths of
// EMR_SELECTCLIPPATH (PDF path operators with their clip operator, each
// intersected with the others), saved and restored with it.
class TPDFDeviceContext : public TDeviceContext {
 public:
  void CopyFrom(const TDeviceContext& ADC) override;
  void Init() override;

  std::shared_ptr<const std::string> ClipPath;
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
  void EnsureClip();
  void CloseClip();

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
  // The clip group written last and the state it stands for.
  bool FClipOpen = false;
  std::shared_ptr<const TEmfRegion> FClipRgnWritten, FMetaRgnWritten;
  std::shared_ptr<const std::string> FClipPathWritten;
};

}  // namespace zetpdf
