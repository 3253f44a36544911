// Drawing state: defaults, selection, and the derived properties.
#include "pdf/device_context.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace zetpdf {

namespace {

using namespace zetemf;

// Byte offsets of the selected objects' fields.
constexpr std::uint64_t kPenStyle = 12, kPenWidth = 16, kPenColor = 24;           // EMR_CREATEPEN
// The same three fields as in the plain pen, each 16 bytes further on, because this record puts
// the offsets and sizes of a pattern bitmap before them.
constexpr std::uint64_t kExtPenStyle = 28, kExtPenWidth = 32, kExtPenColor = 40;  // EMR_EXTCREATEPEN
constexpr std::uint64_t kBrushStyle = 12, kBrushColor = 16, kBrushHatch = 20;
constexpr std::uint64_t kLf = 12;  // the LOGFONTW of EMR_EXTCREATEFONTINDIRECTW

// A null object is of no type, so callers may pass a slot with nothing selected.
bool Is(const TEnhMetaObj* o, std::uint32_t type) { return o != nullptr && o->iType() == type; }

}  // namespace

// Copies the object pointers and the shared region pointers, not what they point to, so both
// states refer to the same records.
void TDeviceContext::CopyFrom(const TDeviceContext& ADC) { FData = ADC.FData; }

void TDeviceContext::Init() {
  TDeviceContextData& d = FData;
  d.MapMode = MM_TEXT;
  d.WindowOrgEx = d.ViewPortOrgEx = d.BrushOrgEx = {0, 0};
  // Extents of 1 by 1 give a scale of 1 and keep the divisor of the isotropic and anisotropic
  // modes away from 0.
  d.WindowExtEx = d.ViewPortExtEx = {1, 1};
  // Null stands for the default object: the pen, font and brush properties below return fixed
  // values for it.
  d.Pen = d.Brush = d.Font = d.Palette = d.ColorSpace = d.ColorAdjustment = nullptr;
  d.PositionCurrent = d.PositionNext = {0, 0};
  d.BkMode = OPAQUE;
  d.PolyFillMode = ALTERNATE;
  const float four = 4.0f;
  // MiterLimit holds raw bits, so the float is copied bytewise; an assignment would convert it to
  // the integer 4.
  std::memcpy(&d.MiterLimit, &four, 4);
  d.BkColor = 0xFFFFFF;
  d.TextColor = 0;
  d.SetRop2 = 13;  // R2_COPYPEN
  d.ClipRgn.reset();
  d.MetaRgn.reset();
  d.EOFPalette.clear();
  d.StretchMode = 1;
  d.IsPathBracketOpened = false;
  d.TextAlignmentMode = 0;
  d.XForm = TEmfXForm{};
  d.iArcDirection = 1;
  d.GraphicsMode = GM_COMPATIBLE;
}

bool TDeviceContext::IsXFormDefault() const {
  const TEmfXForm& x = FData.XForm;
  // A shift of 0.0005 alone still counts as the identity, while a horizontal scale of 1.002 does
  // not.
  const double sum = std::fabs(x.eM11 - 1.0) + std::fabs(x.eM12) + std::fabs(x.eM21) +
                     std::fabs(x.eM22 - 1.0) + std::fabs(x.eDx) + std::fabs(x.eDy);
  return sum < 0.001;  // a NaN compares false: not the identity
}

void TDeviceContext::SelectObject(std::uint32_t Index, const TEnhMetaObjArray& Objects) {
  // Stock indices are recognised first and never looked up in Objects. The stock palette selects
  // null, and a stock object of none of these four kinds changes nothing.
  if (IsStockObject(Index)) {
    if (IsStockPen(Index)) {
      FData.Pen = StockObject(Index);
    } else if (IsStockBrush(Index)) {
      FData.Brush = StockObject(Index);
    } else if (IsStockFont(Index)) {
      FData.Font = StockObject(Index);
    } else if (IsStockPalette(Index)) {
      FData.Palette = nullptr;
    }
    return;
  }
  if (Index >= Objects.size() || Objects[Index] == nullptr) return;
  const TEnhMetaObj* o = Objects[Index];
  // The type of the creation record picks the slot, not the record that asked for the selection,
  // so objects, palettes and colour spaces can all be selected through this one method.
  switch (o->iType()) {
    case EMR_CreatePen: case EMR_ExtCreatePen: FData.Pen = o; break;
    case EMR_CreateBrushIndirect: case EMR_CreateMonoBrush: case EMR_CreateDIBPatternBrushPt:
      FData.Brush = o;
      break;
    case EMR_ExtCreateFontIndirectW: FData.Font = o; break;
    case EMR_CreatePalette: FData.Palette = o; break;
    case EMR_CreateColorSpace: case EMR_CreateColorSpaceW: FData.ColorSpace = o; break;
    default: break;
  }
}

void TDeviceContext::ForgetObject(std::uint32_t Index) {
  // Every creation record that reaches the object table carries its object
  // index right after the header.
  for (const TEnhMetaObj** slot : {&FData.Pen, &FData.Brush, &FData.Font, &FData.Palette, &FData.ColorSpace}) {
    // The index is read from the selected record itself, so no object table is needed here.
    // Contains comes first so that a record too short to hold an index is passed over instead of
    // being read.
    if (*slot != nullptr && (*slot)->Contains(8, 4) && (*slot)->U32(8) == Index) {
      *slot = nullptr;
      return;
    }
  }
}

// --- pen -------------------------------------------------------------------

std::uint32_t TDeviceContext::LogPenStyle() const {
  if (FData.Pen == nullptr) return 0x2200;  // solid, flat caps, miter joins, cosmetic
  if (Is(FData.Pen, EMR_CreatePen)) return FData.Pen->U32(kPenStyle);
  return FData.Pen->U32(kExtPenStyle);
}

double TDeviceContext::PenWidth() const {
  if (FData.Pen == nullptr) return 1;
  // The plain pen stores a signed width, the extended pen an unsigned one; a negative plain width
  // is passed on as it is.
  if (Is(FData.Pen, EMR_CreatePen)) return FData.Pen->I32(kPenWidth);
  return FData.Pen->U32(kExtPenWidth);
}

std::uint32_t TDeviceContext::PenColor() const {
  if (FData.Pen == nullptr) return 0;
  if (Is(FData.Pen, EMR_CreatePen)) return FData.Pen->U32(kPenColor);
  return FData.Pen->U32(kExtPenColor);
}

float TDeviceContext::MiterLimit() const {
  float f;
  std::memcpy(&f, &FData.MiterLimit, 4);
  // The bits 0x0000000A make a float of about 1.4e-44, so the limit is taken as the integer 10;
  // the bits 0x41200000 are the float 10 and are returned directly.
  if (f < 1) {
    std::int32_t i;
    std::memcpy(&i, &FData.MiterLimit, 4);
    return static_cast<float>(i);
  }
  return f;
}

// --- font ------------------------------------------------------------------

std::u16string TDeviceContext::FontFamily() const {
  if (FData.Font == nullptr) return u"Serif";
  std::u16string face = FData.Font->ReadWideString(kLogFontFaceUnits, kLf + kLogFontFaceOffset);
  // The face name is a field of fixed length; whatever follows its terminator is cut off, and a
  // name that fills the field has no terminator and stays whole.
  const std::size_t nul = face.find(u'\0');
  if (nul != std::u16string::npos) face.resize(nul);
  return face;
}

std::int32_t TDeviceContext::FontHeight() const {
  return FData.Font == nullptr ? 12 : FData.Font->I32(kLf);
}

std::int32_t TDeviceContext::FontSize() const {
  const std::int32_t h = FontHeight();
  // The absolute value of INT32_MIN does not fit in 32 bits, so it is held at INT32_MAX;
  // FontWeight does the same.
  return h == INT32_MIN ? INT32_MAX : std::abs(h);
}

std::int32_t TDeviceContext::FontWeight() const {
  if (FData.Font == nullptr) return 400;
  const std::int32_t w = FData.Font->I32(kLf + 16);
  return w == INT32_MIN ? INT32_MAX : std::abs(w);
}

// Just the value 1 turns the flag on, here and in the next two properties; another nonzero byte
// reads as off.
bool TDeviceContext::FontItalic() const { return FData.Font != nullptr && FData.Font->U8(kLf + 20) == 1; }
bool TDeviceContext::FontUnderline() const { return FData.Font != nullptr && FData.Font->U8(kLf + 21) == 1; }
bool TDeviceContext::FontStrikeOut() const { return FData.Font != nullptr && FData.Font->U8(kLf + 22) == 1; }
// Without a font this is 1, DEFAULT_CHARSET.
std::uint8_t TDeviceContext::FontCharSet() const { return FData.Font == nullptr ? 1 : FData.Font->U8(kLf + 23); }
std::int32_t TDeviceContext::FontOrientation() const { return FData.Font == nullptr ? 0 : FData.Font->I32(kLf + 8); }

// Tenths of a degree to radians: 900 is 90 degrees, about 1.5708.
double TDeviceContext::FontRadian() const { return FontOrientation() / 10.0 * std::numbers::pi / 180.0; }

// --- brush -----------------------------------------------------------------

std::uint32_t TDeviceContext::BrushColor() const {
  // Also taken when no brush is selected, because Is gives false for null.
  if (!Is(FData.Brush, EMR_CreateBrushIndirect)) return 0xFFFFFF;
  // The result has bits above the 24 of a colour, so a caller can tell it from a real one.
  if (FData.Brush->U32(kBrushStyle) == BS_NULL) return 0x1FFFFFFF;
  return FData.Brush->U32(kBrushColor);
}

std::uint32_t TDeviceContext::BrushStyle() const {
  return Is(FData.Brush, EMR_CreateBrushIndirect) ? FData.Brush->U32(kBrushStyle) : 0;
}

std::uint32_t TDeviceContext::BrushHatch() const {
  return Is(FData.Brush, EMR_CreateBrushIndirect) ? FData.Brush->U32(kBrushHatch) : 0;
}

TrpxHAlign TDeviceContext::HAlign() const {
  const std::uint32_t m = FData.TextAlignmentMode;
  // TA_CENTER (6) includes the bit of TA_RIGHT (2), so it must be compared whole and tested first;
  // otherwise centred text would come out right-aligned.
  if ((m & TA_CENTER) == TA_CENTER) return haCenter;
  if ((m & TA_RIGHT) != 0) return haRight;
  return haLeft;
}

TrpxVAlign TDeviceContext::VAlign() const {
  const std::uint32_t m = FData.TextAlignmentMode;
  // The same order matters here: TA_BASELINE (24) includes the bit of TA_BOTTOM (8).
  if ((m & TA_BASELINE) == TA_BASELINE) return vaCenter;
  if ((m & TA_BOTTOM) != 0) return vaBottom;
  return vaTop;
}

}  // namespace zetpdf
