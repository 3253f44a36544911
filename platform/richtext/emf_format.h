// The numbers of the enhanced metafile format that both sides of the
// program use: the writer that draws the rich-text letterhead into records
// (platform/richtext) and the PDF writer's metafile player (pdf/).
//
// Records are little-endian; every record starts with its type and its size
// in bytes (header included), and records follow each other at multiples of
// four bytes. Only the constants are here; the layouts are read and written
// through explicit byte accessors by the two sides.
#pragma once

#include <cstdint>

namespace zetemf {

// Every record type, in type order, as (name, number). Types 69, 107 and
// 117 are reserved by the format.
#define ZET_EMF_RECORD_TYPES(X)                                                                  \
  X(Header, 1) X(PolyBezier, 2) X(Polygon, 3) X(Polyline, 4) X(PolyBezierTo, 5)                 \
  X(PolylineTo, 6) X(PolyPolyline, 7) X(PolyPolygon, 8) X(SetWindowExtEx, 9)                    \
  X(SetWindowOrgEx, 10) X(SetViewPortExtEx, 11) X(SetViewPortOrgEx, 12) X(SetBrushOrgEx, 13)    \
  X(EoF, 14) X(SetPixelV, 15) X(SetMapperFlags, 16) X(SetMapMode, 17) X(SetBkMode, 18)          \
  X(SetPolyFillMode, 19) X(SetRop2, 20) X(SetStretchBltMode, 21) X(SetTextAlign, 22)            \
  X(SetColorAdjustment, 23) X(SetTextColor, 24) X(SetBkColor, 25) X(OffsetClipRgn, 26)          \
  X(MoveToEx, 27) X(SetMetaRgn, 28) X(ExcludeClipRect, 29) X(IntersectClipRect, 30)             \
  X(ScaleViewportExtEx, 31) X(ScaleWindowExtEx, 32) X(SaveDC, 33) X(RestoreDC, 34)              \
  X(SetWorldTransform, 35) X(ModifyWorldTransform, 36) X(SelectObject, 37) X(CreatePen, 38)     \
  X(CreateBrushIndirect, 39) X(DeleteObject, 40) X(AngleArc, 41) X(Ellipse, 42)                 \
  X(Rectangle, 43) X(RoundRect, 44) X(Arc, 45) X(Chord, 46) X(Pie, 47) X(SelectPalette, 48)     \
  X(CreatePalette, 49) X(SetPaletteEntries, 50) X(ResizePalette, 51) X(RealizePalette, 52)      \
  X(ExtFloodFill, 53) X(LineTo, 54) X(ArcTo, 55) X(PolyDraw, 56) X(SetArcDirection, 57)         \
  X(SetMiterLimit, 58) X(BeginPath, 59) X(EndPath, 60) X(CloseFigure, 61) X(FillPath, 62)       \
  X(StrokeAndFillPath, 63) X(StrokePath, 64) X(FlattenPath, 65) X(WidenPath, 66)                \
  X(SelectClipPath, 67) X(AbortPath, 68) X(Reserved_69, 69) X(GDIComment, 70) X(FillRgn, 71)    \
  X(FrameRgn, 72) X(InvertRgn, 73) X(PaintRgn, 74) X(ExtSelectClipRgn, 75) X(BitBlt, 76)        \
  X(StretchBlt, 77) X(MaskBlt, 78) X(PLGBlt, 79) X(SetDIBitsToDevice, 80) X(StretchDIBits, 81)  \
  X(ExtCreateFontIndirectW, 82) X(ExtTextOutA, 83) X(ExtTextOutW, 84) X(PolyBezier16, 85)       \
  X(Polygon16, 86) X(Polyline16, 87) X(PolyBezierTo16, 88) X(PolylineTo16, 89)                  \
  X(PolyPolyline16, 90) X(PolyPolygon16, 91) X(PolyDraw16, 92) X(CreateMonoBrush, 93)           \
  X(CreateDIBPatternBrushPt, 94) X(ExtCreatePen, 95) X(PolyTextOutA, 96) X(PolyTextOutW, 97)    \
  X(SetICMMode, 98) X(CreateColorSpace, 99) X(SetColorSpace, 100) X(DeleteColorSpace, 101)      \
  X(GLSRecord, 102) X(GLSBoundedRecord, 103) X(PixelFormat, 104) X(DrawEscape, 105)             \
  X(ExtEscape, 106) X(StartDoc, 107) X(SmallTextOut, 108) X(ForceUFIMapping, 109)               \
  X(NamedEscape, 110) X(ColorCorrectPalette, 111) X(SetIcmProfileA, 112)                        \
  X(SetIcmProfileW, 113) X(AlphaBlend, 114) X(SetLayout, 115) X(TransparentBlt, 116)            \
  X(TransparentDIB, 117) X(GradientFill, 118) X(SetLinkedUFIs, 119)                             \
  X(SetTextJustification, 120) X(ColorMatchToTargetW, 121) X(CreateColorSpaceW, 122)

enum RecordType : std::uint32_t {
#define ZET_EMF_ENUM(name, number) EMR_##name = number,
  ZET_EMF_RECORD_TYPES(ZET_EMF_ENUM)
#undef ZET_EMF_ENUM
};

inline constexpr std::uint32_t kFirstRecordType = 1;
inline constexpr std::uint32_t kLastRecordType = 122;

// " EMF" in the header's signature field.
inline constexpr std::uint32_t kHeaderSignature = 0x464D4520;
inline constexpr std::uint32_t kHeaderSize = 108;  // with the micrometre size
inline constexpr std::uint32_t kBaseHeaderSize = 88;

// Mapping modes.
inline constexpr std::uint32_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                               MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7,
                               MM_ANISOTROPIC = 8;
// Background modes.
inline constexpr std::uint32_t TRANSPARENT = 1, OPAQUE = 2;
// Text alignment flags.
inline constexpr std::uint32_t TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8,
                               TA_BASELINE = 24, TA_RTLREADING = 256;
// Text output options.
inline constexpr std::uint32_t ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4, ETO_GLYPH_INDEX = 0x10,
                               ETO_RTLREADING = 0x80, ETO_NO_RECT = 0x100,
                               ETO_SMALL_CHARS = 0x200, ETO_PDY = 0x2000;
// Graphics modes.
inline constexpr std::uint32_t GM_COMPATIBLE = 1, GM_ADVANCED = 2;
// Pen styles (the low nibble), end caps, joins and type.
inline constexpr std::uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3,
                               PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6,
                               PS_USERSTYLE = 7, PS_ALTERNATE = 8;
inline constexpr std::uint32_t PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100,
                               PS_ENDCAP_FLAT = 0x200, PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000,
                               PS_JOIN_MITER = 0x2000, PS_GEOMETRIC = 0x10000;
// Brush styles.
inline constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3,
                               BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6;
// Polygon fill modes.
inline constexpr std::uint32_t ALTERNATE = 1, WINDING = 2;
// Region combination modes.
inline constexpr std::uint32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4,
                               RGN_COPY = 5;
// World transform changes.
inline constexpr std::uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3,
                               MWT_SET = 4;
// Raster operations of the bit-block transfers.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086,
                               SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                               PATCOPY = 0x00F00021, DSTCOPY = 0x00AA0029;
// Bitmap compressions.
inline constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// Colour usage of bitmap records.
inline constexpr std::uint32_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
// Stock objects are selected by number with the high bit set.
inline constexpr std::uint32_t kStockObjectFlag = 0x80000000;
inline constexpr std::uint32_t WHITE_BRUSH = 0, NULL_BRUSH = 5, BLACK_PEN = 7, NULL_PEN = 8;
// Font weights and character sets.
inline constexpr std::int32_t FW_NORMAL = 400, FW_BOLD = 700;
inline constexpr std::uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1;
// The logical font record (LOGFONTW) after the object index of
// EMR_EXTCREATEFONTINDIRECTW: 92 bytes, the face name 32 UTF-16 units at 28.
inline constexpr std::uint32_t kLogFontSize = 92;
inline constexpr std::uint32_t kLogFontFaceOffset = 28;
inline constexpr std::uint32_t kLogFontFaceUnits = 32;

}  // namespace zetemf
