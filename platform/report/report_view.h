// The objects of a prepared report page: views and their parts.
//
// A prepared page is a list of views in drawing order. Views are plain data:
// the report engine fills them while it prepares pages, and the preview,
// the printer and the export filters read them. Every position is absolute
// on the page (ZorLeft, ZorTop) in report pixels (96 per inch, y downwards);
// margins are already included.
//
// The few answers that a view computes (its export bounds, whether it can be
// converted through a vector graphic, the graphic itself) are virtual with
// plain defaults so that the engine's richer views can override them.
#pragma once

#include <string>
#include <vector>

#include "platform/report/report_types.h"
#include "platform/text/basic_types.h"

namespace zetreport {

// --- parts of a view -------------------------------------------------------

enum TrpxFrameType : std::uint8_t { ftLeft, ftRight, ftTop, ftBottom };
using TrpxFrameTypes = TrpxSet<TrpxFrameType>;

enum TrpxFrameStyle : std::uint8_t {
  fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare
};

struct TrpxFrameLine {
  TColor Color = clBlack;
  TrpxFrameStyle Style = fsSolid;
  long double Width = 1;  // report pixels

  bool operator==(const TrpxFrameLine&) const = default;
};

// The frame around a view. Color, Style and Width are the frame's own values;
// SetAllLines also gives them to the four lines, which may differ later.
struct TrpxFrame {
  TrpxFrameTypes Typ;  // the sides that have a line
  TColor Color = clBlack;
  TrpxFrameStyle Style = fsSolid;
  long double Width = 1;
  bool DropShadow = false;
  long double ShadowWidth = 4;
  TColor ShadowColor = clBlack;
  TrpxFrameLine LeftLine, TopLine, RightLine, BottomLine;

  void SetAllLines(TColor color, TrpxFrameStyle style, long double width);
  bool operator==(const TrpxFrame&) const = default;
};

enum TBrushStyle : std::uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};
enum TrpxFillType : std::uint8_t { ftBrush, ftGradient, ftGlass };
enum TrpxGradientStyle : std::uint8_t {
  gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter
};
enum TrpxFillOrientation : std::uint8_t {
  foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror
};

struct TrpxBrushFill {
  TColor BackColor = clNone;
  TColor ForeColor = clBlack;
  TBrushStyle Style = bsSolid;
  bool operator==(const TrpxBrushFill&) const = default;
};
struct TrpxGradientFill {
  TColor StartColor = clWhite;
  TColor EndColor = clBlack;
  TrpxGradientStyle GradientStyle = gsHorizontal;
  bool operator==(const TrpxGradientFill&) const = default;
};
struct TrpxGlassFill {
  TColor Color = clNone;
  bool Hatch = false;
  TrpxFillOrientation Orient = foHorizontal;
  long double Blend = 0.3;
  TColor HatchColor = clNone;  // derived by the report engine from Color and Blend
  bool operator==(const TrpxGlassFill&) const = default;
};

// The background of a view: one of the three kinds, chosen by FillType.
struct TrpxFill {
  TrpxFillType FillType = ftBrush;
  TrpxBrushFill Brush;
  TrpxGradientFill Gradient;
  TrpxGlassFill Glass;
  bool operator==(const TrpxFill&) const = default;
};

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TrpxSet<TFontStyle>;

struct TrpxFont {
  std::string Name = "Arial";  // family name as the template gives it
  int Size = 10;               // points
  TFontStyles Style;
  TColor Color = clBlack;
};

enum TrpxVisibilityType : std::uint8_t { vsPreview, vsExport, vsPrint };
using TrpxVisibilityTypes = TrpxSet<TrpxVisibilityType>;

enum TrpxHyperlinkKind : std::uint8_t {
  hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom
};
struct TrpxHyperlink {
  TrpxHyperlinkKind Kind = hkURL;
  zet::WideString Value;
};

// --- components and views --------------------------------------------------

// Root of everything a prepared page holds.
class TrpxComponent {
 public:
  TrpxComponent() = default;
  TrpxComponent(const TrpxComponent&) = default;
  TrpxComponent& operator=(const TrpxComponent&) = default;
  virtual ~TrpxComponent() = default;

  // The class name the report pack gives the object ("TrpxMemoView", ...);
  // writers that treat some classes specially compare it.
  virtual std::string ClassName() const { return "TrpxComponent"; }

  std::string Name;
};

class TrpxView : public TrpxComponent {
 public:
  std::string ClassName() const override { return "TrpxView"; }

  // Absolute position and size on the page, report pixels.
  long double ZorLeft = 0;
  long double ZorTop = 0;
  long double Width = 0;
  long double Height = 0;

  TColor Color = clNone;  // background colour of the view
  TrpxFrame Frame;
  TrpxFill Fill;
  TrpxVisibilityTypes Visibility{vsPreview, vsExport, vsPrint};
  TrpxHyperlink Hyperlink;
  zet::WideString URL;
  bool AllowVectorExport = true;

  bool Printable() const { return Visibility.Contains(vsPrint); }
  // The size of the drop shadow, 0 when the frame has none.
  long double ShadowSize() const { return Frame.DropShadow ? Frame.ShadowWidth : 0; }
  // The view's own rectangle.
  TrpxRect Bounds() const { return {ZorLeft, ZorTop, ZorLeft + Width, ZorTop + Height}; }

  // The rectangle that an export through the vector graphic covers.
  virtual TrpxRect GetExportBounds() const { return Bounds(); }
  // The rectangle the view really paints; may exceed its own.
  virtual TrpxRect GetRealBounds() const { return Bounds(); }
  // Whether the view can be written from its vector graphic.
  virtual bool IsEMFExportable() const { return AllowVectorExport; }
  // The view as an enhanced metafile (its bytes); empty when it has none.
  virtual std::string GetVectorGraphic() const { return {}; }
};

enum TrpxHAlign : std::uint8_t { haLeft, haRight, haCenter, haBlock };
enum TrpxVAlign : std::uint8_t { vaTop, vaBottom, vaCenter };

struct TrpxHighlight {
  bool Active = false;
  bool HasFont = false;
  TrpxFont Font;
  TColor Color = clNone;
};

class TrpxCustomMemoView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxCustomMemoView"; }

  std::vector<zet::WideString> Memo;  // the text, one entry per line
  TrpxFont Font;
  long double GapX = 2;
  long double GapY = 1;
  long double CharSpacing = 0;
  long double LineSpacing = 2;
  long double ParagraphGap = 0;
  TrpxHAlign HAlign = haLeft;
  TrpxVAlign VAlign = vaTop;
  bool WordWrap = true;
  bool WordBreak = false;
  bool AllowHTMLTags = false;
  bool RTLReading = false;
  bool Clipped = true;
  bool Wysiwyg = true;
  int Rotation = 0;         // degrees
  bool Underlines = false;  // ruled lines under the text lines
  TrpxHighlight Highlight;  // the highlight that applies to this value

  // The rotation reduced to 0..359 degrees.
  int ReducedAngle() const;
  // The text is HTML: tags are allowed and some line holds a '<'.
  bool HasHtmlText() const;
  bool GetUnderlines() const { return Underlines; }
  const TrpxHighlight& GetHighlight() const { return Highlight; }
};

class TrpxMemoView : public TrpxCustomMemoView {
 public:
  std::string ClassName() const override { return "TrpxMemoView"; }
};

// A memo of a dot-matrix report: text on a grid of character cells.
class TrpxDMPMemoView : public TrpxCustomMemoView {
 public:
  std::string ClassName() const override { return "TrpxDMPMemoView"; }
  static constexpr long double kCharWidth = 9.6L;
  static constexpr long double kCharHeight = 17;
};

enum TrpxGraphicKind : std::uint8_t { gkNone, gkBitmap, gkJpeg, gkPng, gkMetafile };
enum TrpxPngTransparency : std::uint8_t { ptmNone, ptmBit, ptmPartial };

// A picture: the encoded bytes of its graphic and what the writers need to
// know about it without decoding it.
struct TrpxPicture {
  TrpxGraphicKind Kind = gkNone;
  std::string Data;  // the file bytes (BMP, JPEG, PNG, EMF)
  int Width = 0;     // pixels
  int Height = 0;
  TrpxPngTransparency PngTransparency = ptmNone;  // PNG only
  bool Transparent = false;  // the graphic's own transparent flag

  bool Empty() const { return Kind == gkNone || Data.empty(); }
};

class TrpxPictureView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxPictureView"; }
  // A picture view converts through its vector graphic only when it holds
  // a metafile.
  bool IsEMFExportable() const override {
    return AllowVectorExport && Picture.Kind == gkMetafile && !Picture.Data.empty();
  }
  std::string GetVectorGraphic() const override {
    return Picture.Kind == gkMetafile ? Picture.Data : std::string();
  }

  TrpxPicture Picture;
  bool Transparent = false;
  TColor TransparentColor = clWhite;
  bool Center = false;
  bool Stretched = true;
  bool KeepAspectRatio = true;
};

class TrpxCustomLineView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxCustomLineView"; }

  bool Diagonal = false;
  bool ArrowStart = false;
  bool ArrowEnd = false;
  long double ArrowLength = 20;
  long double ArrowWidth = 5;
  bool ArrowSolid = false;
};

class TrpxLineView : public TrpxCustomLineView {
 public:
  std::string ClassName() const override { return "TrpxLineView"; }
};

enum TrpxShapeKind : std::uint8_t {
  skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2
};
using TrpxShapeKinds = TrpxSet<TrpxShapeKind>;

class TrpxShapeView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxShapeView"; }

  TrpxShapeKind Shape = skRectangle;
  int Curve = 0;  // corner size of a rounded rectangle
};

enum TrpxCheckStyle : std::uint8_t { csCross, csCheck, csLineCross, csPlus };
enum TrpxUncheckStyle : std::uint8_t { usEmpty, usCross, usLineCross, usMinus };

class TrpxCheckBoxView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxCheckBoxView"; }

  bool Checked = true;
  TrpxCheckStyle CheckStyle = csCross;
  TrpxUncheckStyle UncheckStyle = usEmpty;
};

// Rich text (the letterhead). Its vector graphic is the RTF laid out at the
// view's width by the rich-text layer and drawn as a metafile (rich_view.h);
// empty when there is no RTF.
class TrpxRichView : public TrpxView {
 public:
  std::string ClassName() const override { return "TrpxRichView"; }
  std::string GetVectorGraphic() const override;

  zet::AnsiString RichText;  // RTF source
};

}  // namespace zetreport
