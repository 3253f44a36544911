// The drawing state of a metafile's playback: mapping mode, window and
// viewport, world transform, the selected pen, brush, font, palette and
// colour space, colours, modes, the current position, the clip region and
// the path bracket.
//
// The player (emf_player.h) changes the state record by record; the PDF
// converter reads it through the properties below. Saved states are
// further contexts on the player's stack, filled by CopyFrom.
//
// Ownership: the context refers to record objects it does not own (the
// player's record list and the stock object table own them, and outlive
// every context). The clip region is immutable and shared by the copies of
// a state (std::shared_ptr to const): changing the clip always makes a new
// region, so a saved state never sees a later change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/emf_records.h"
#include "pdf/emf_region.h"
#include "platform/report/report_view.h"

namespace zetpdf {

using TEnhMetaObjArray = std::vector<const TEnhMetaObj*>;

enum TrpxHAlign { haLeft, haRight, haCenter, haBlock };
enum TrpxVAlign { vaTop, vaBottom, vaCenter };

struct TDeviceContextData {
  zetreport::TrpxPoint rTopLeft;  // frame's top-left corner, device units
  std::uint32_t Layout = 0;
  std::uint32_t MapMode = 0;
  TEmfPoint WindowOrgEx, ViewPortOrgEx, BrushOrgEx;
  TEmfPoint WindowExtEx, ViewPortExtEx;  // cx, cy
  const TEnhMetaObj* Pen = nullptr;
  const TEnhMetaObj* Brush = nullptr;
  const TEnhMetaObj* Font = nullptr;
  const TEnhMetaObj* Palette = nullptr;
  const TEnhMetaObj* ColorSpace = nullptr;
  const TEnhMetaObj* ColorAdjustment = nullptr;
  TEmfPoint PositionCurrent, PositionNext;
  std::uint32_t BkMode = 0;
  std::uint32_t MiterLimit = 0;  // the raw 32 bits of EMR_SETMITERLIMIT
  std::uint32_t BkColor = 0, TextColor = 0;
  std::uint32_t SetRop2 = 0;
  std::uint32_t PolyFillMode = 0;
  std::shared_ptr<const TEmfRegion> ClipRgn;  // none: no clipping
  // The meta region of EMR_SETMETARGN: drawing is clipped to it as well.
  std::shared_ptr<const TEmfRegion> MetaRgn;
  std::vector<std::uint32_t> EOFPalette;
  std::uint32_t StretchMode = 0;
  bool IsPathBracketOpened = false;
  std::uint32_t TextAlignmentMode = 0;
  std::uint32_t ICMMode = 0;
  TEmfXForm XForm;
  std::uint32_t MapperFlags = 0;
  std::uint32_t iArcDirection = 0;
  std::uint32_t GraphicsMode = 1;  // GM_COMPATIBLE
};

class TDeviceContext {
 public:
  TDeviceContext() = default;
  virtual ~TDeviceContext() = default;
  TDeviceContext(const TDeviceContext&) = delete;
  TDeviceContext& operator=(const TDeviceContext&) = delete;

  // The state of `ADC` (a saved state) into this one. Descendants copy
  // their own state too.
  virtual void CopyFrom(const TDeviceContext& ADC);
  // The defaults of a new playback; rTopLeft, Layout, ICMMode and
  // MapperFlags stay as they are.
  virtual void Init();

  // The world transform is the identity within 0.001 (sum of the absolute
  // differences).
  bool IsXFormDefault() const;
  // Selects object `Index` (a stock object, or a slot of `Objects`, the
  // player's object table); an index the table does not have, or an empty
  // slot, changes nothing.
  void SelectObject(std::uint32_t Index, const TEnhMetaObjArray& Objects);
  // The first selected pen, brush, font, palette or colour space (in this
  // order) created with object index `Index` is deselected.
  void ForgetObject(std::uint32_t Index);

  TDeviceContextData& Data() { return FData; }
  const TDeviceContextData& Data() const { return FData; }

  // --- properties (computed on each read) ---
  const std::shared_ptr<const TEmfRegion>& ClipRgn() const { return FData.ClipRgn; }
  const std::shared_ptr<const TEmfRegion>& MetaRgn() const { return FData.MetaRgn; }
  bool IsPathBracketOpened() const { return FData.IsPathBracketOpened; }
  std::uint32_t MapMode() const { return FData.MapMode; }
  std::uint32_t PolyFillMode() const { return FData.PolyFillMode; }
  TEmfPoint PositionCurrent() const { return FData.PositionCurrent; }
  TEmfPoint PositionNext() const { return FData.PositionNext; }
  std::uint32_t TextAlignmentMode() const { return FData.TextAlignmentMode; }
  std::uint32_t BkMode() const { return FData.BkMode; }
  std::uint32_t TextColor() const { return FData.TextColor; }
  std::uint32_t BkColor() const { return FData.BkColor; }
  const TEmfXForm& XForm() const { return FData.XForm; }

  // Pen: with no pen selected, a cosmetic solid pen of width 1 in black.
  std::uint32_t LogPenStyle() const;
  std::uint32_t PenType() const { return LogPenStyle() & 0xF0000; }
  std::uint32_t PenStyle() const { return LogPenStyle() & 0xF; }
  std::uint32_t PenEndCap() const { return LogPenStyle() & 0xF00; }
  std::uint32_t PenLineJoin() const { return LogPenStyle() & 0xF000; }
  double PenWidth() const;
  std::uint32_t PenColor() const;
  // The stored miter limit as a float; a value below 1 is the same bits
  // read as an integer (metafiles that stored an integer).
  float MiterLimit() const;

  // Font: with no font selected, "Serif" of height 12, weight 400.
  std::u16string FontFamily() const;
  std::int32_t FontHeight() const;  // lfHeight as stored (sign kept)
  std::int32_t FontSize() const;    // |lfHeight|
  std::int32_t FontWeight() const;  // |lfWeight|
  bool FontItalic() const;
  bool FontUnderline() const;
  bool FontStrikeOut() const;
  std::uint8_t FontCharSet() const;
  std::int32_t FontOrientation() const;  // lfEscapement, tenths of a degree
  double FontRadian() const;

  // Brush: a brush that is not a plain one counts as white.
  std::uint32_t BrushColor() const;  // 0x1FFFFFFF (no colour) for BS_NULL
  std::uint32_t BrushStyle() const;
  std::uint32_t BrushHatch() const;

  TrpxHAlign HAlign() const;
  TrpxVAlign VAlign() const;

 private:
  TDeviceContextData FData;
};

}  // namespace zetpdf
