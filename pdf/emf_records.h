// The record model of an enhanced metafile: one object per record, owning a
// byte-exact copy of it, with typed reads of its fixed fields and of its
// variable parts (strings, character advances, poly-polygon points, region
// rectangles, palettes, embedded bitmaps).
//
// Trust: the bytes come from a file. A record object is only made of a
// whole record (at least the 8-byte header, exactly nSize bytes), and every
// read, fixed or variable, is checked against the record's own bytes: a
// field, count or offset that points outside the record raises EEmfError
// with kEmfFormatError, never reads beyond it. Counts are checked before
// anything is allocated for them, so a damaged count costs nothing.
//
// Record objects are immutable after creation and belong to the player's
// record list; the stock objects (the GDI objects a metafile may select by
// number) are process-wide, built once, and never freed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/emf_bitmap.h"
#include "platform/richtext/emf_format.h"

namespace zetpdf {

// A damaged or unreadable metafile; what() is the message the user sees.
class EEmfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of every malformed-record fault.
inline constexpr const char* kEmfFormatError = "EMF format error";
// A header announces palette entries but no end-of-file record follows.
inline constexpr const char* kEmfNoEoF = "EMR_EoF not found";

struct TEmfPoint {
  std::int32_t x = 0, y = 0;
};
struct TEmfRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct TEmfXForm {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

class TEnhMetaObj {
 public:
  // The record in `Record` (the whole of it). Raises kEmfFormatError when
  // it is shorter than its header or its nSize differs from its length.
  explicit TEnhMetaObj(std::string Record);
  // A copy of the nSize bytes at the start of `Record`.
  static std::unique_ptr<TEnhMetaObj> CreateRec(std::string_view Record);
  virtual ~TEnhMetaObj() = default;
  TEnhMetaObj(const TEnhMetaObj&) = delete;
  TEnhMetaObj& operator=(const TEnhMetaObj&) = delete;

  // The whole record, header included.
  std::string_view P() const { return FP; }
  std::uint32_t iType() const { return U32(0); }
  std::uint32_t nSize() const { return U32(4); }

  // Whether [Offset, Offset + Length) lies inside the record.
  bool Contains(std::uint64_t Offset, std::uint64_t Length) const;
  // Little-endian reads at a byte offset of the record.
  std::uint8_t U8(std::uint64_t Offset) const;
  std::uint16_t U16(std::uint64_t Offset) const;
  std::int16_t I16(std::uint64_t Offset) const;
  std::uint32_t U32(std::uint64_t Offset) const;
  std::int32_t I32(std::uint64_t Offset) const;
  float F32(std::uint64_t Offset) const;
  TEmfPoint Point(std::uint64_t Offset) const;
  // A 16-bit point (x, y), sign-extended.
  TEmfPoint Point16(std::uint64_t Offset) const;
  TEmfRect Rect(std::uint64_t Offset) const;
  TEmfXForm XForm(std::uint64_t Offset) const;
  // The bytes [Offset, Offset + Length), checked.
  std::string_view Slice(std::uint64_t Offset, std::uint64_t Length) const;

  // `Count` bytes (or UTF-16 units) at `Offset`, embedded NULs kept.
  std::string ReadAnsiString(std::uint64_t Count, std::uint64_t Offset) const;
  std::u16string ReadWideString(std::uint64_t Count, std::uint64_t Offset) const;

 private:
  std::string FP;
};

// EMR_HEADER.
class TEnhMetaHeaderObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  TEmfRect rclBounds() const { return Rect(8); }
  TEmfRect rclFrame() const { return Rect(24); }
  std::uint32_t dSignature() const { return U32(40); }
  std::uint32_t nHandles() const { return U16(56); }
  std::uint32_t nDescription() const { return U32(60); }
  std::uint32_t offDescription() const { return U32(64); }
  std::uint32_t nPalEntries() const { return U32(68); }
  TEmfPoint szlDevice() const { return Point(72); }
  TEmfPoint szlMillimeters() const { return Point(80); }
  // 2: the micrometre size is present; 1: the pixel-format fields; 0: the
  // base header; -1: shorter.
  int Extension() const;
  // The size in micrometres, when the header has it.
  std::optional<TEmfPoint> szlMicrometers() const;
  std::u16string Description() const;
  // The cbPixelFormat bytes at offPixelFormat (at most the 40 bytes of a
  // pixel format descriptor); empty without pixel-format fields.
  std::string PixelFormatDescriptor() const;
};

// EMR_EOF.
class TEoFObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t nPalEntries() const { return U32(8); }
  std::uint32_t offPalEntries() const { return U32(12); }
  std::uint32_t GetPaletteEntry(std::uint32_t Index) const;
  // The word after the palette.
  std::uint32_t nSizeLast() const { return GetPaletteEntry(nPalEntries()); }
};

// EMR_POLYPOLYGON16, and through the subclass EMR_POLYPOLYLINE16. The
// counts are checked once, at construction: their sum must not exceed
// cpts and the points must lie inside the record.
class TEMRPolyPolygon16Obj : public TEnhMetaObj {
 public:
  explicit TEMRPolyPolygon16Obj(std::string Record);
  std::uint32_t nPolys() const { return U32(24); }
  std::uint32_t PolyCount(std::uint32_t Poly) const { return U32(32 + 4ull * Poly); }
  TEmfPoint GetPolyPoint(std::uint32_t Poly, std::uint32_t Point) const;

 protected:
  TEMRPolyPolygon16Obj(std::string Record, int PointSize);

 private:
  std::vector<std::uint64_t> FStarts;  // byte offset of each polygon's first point
  int FPointSize;
};
class TEMRPolyPolyline16Obj : public TEMRPolyPolygon16Obj {
 public:
  using TEMRPolyPolygon16Obj::TEMRPolyPolygon16Obj;
};
// EMR_POLYPOLYGON and EMR_POLYPOLYLINE: the same with 32-bit points.
class TEMRPolyPolygonObj : public TEMRPolyPolygon16Obj {
 public:
  explicit TEMRPolyPolygonObj(std::string Record) : TEMRPolyPolygon16Obj(std::move(Record), 8) {}
};
class TEMRPolyPolylineObj : public TEMRPolyPolygonObj {
 public:
  using TEMRPolyPolygonObj::TEMRPolyPolygonObj;
};

// EMR_EXTSELECTCLIPRGN.
class TEMRExtSelectClipRgnObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t cbRgnData() const { return U32(8); }
  std::uint32_t iMode() const { return U32(12); }
  // The region data (RGNDATA: its 32-byte header, then the rectangles) from
  // byte 16 to the record's end; empty when cbRgnData is 0. Raises when the
  // record is too short for the header.
  std::string_view PRegionData() const;
  // Rectangles of the region data (nCount of its header); raises when the
  // rectangles do not fit the record.
  std::uint32_t RegionCount() const;
  TEmfRect GetRegion(std::uint32_t Index) const { return Rect(48 + 16ull * Index); }
};

// The text records' common part (EMRTEXT) at byte 36.
class TEMRExtTextOutAObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t iGraphicsMode() const { return U32(24); }
  TEmfPoint ptlReference() const { return Point(36); }
  std::uint32_t nChars() const { return U32(44); }
  std::uint32_t offString() const { return U32(48); }
  std::uint32_t fOptions() const { return U32(52); }
  TEmfRect rcl() const { return Rect(56); }
  std::uint32_t offDx() const { return U32(72); }
  // Every bit of `O` is set in the options.
  bool IsOption(std::uint32_t O) const { return (fOptions() & O) == O; }
  // The advances: one value per character, the horizontal member of each
  // pair when ETO_PDY is set; empty when the record has none (offDx 0).
  std::vector<std::int32_t> OutputDx() const;
  // The vertical members with ETO_PDY, else empty.
  std::vector<std::int32_t> OutputDy() const;
  // The sum of the advances, negative ones counting as 0.
  std::int64_t TextLength() const;
  // The characters as ANSI bytes.
  std::string OutputString() const { return ReadAnsiString(nChars(), offString()); }
};

class TEMRExtTextOutWObj : public TEMRExtTextOutAObj {
 public:
  using TEMRExtTextOutAObj::TEMRExtTextOutAObj;
  // The nChars UTF-16 units. With ETO_GLYPH_INDEX they are glyph indices,
  // turned back into characters with the font `FontName`; with `IsRTL` the
  // result is then reversed.
  std::u16string OutputString(std::string_view FontName, bool IsRTL, bool Bold = false,
                              bool Italic = false) const;
  // The units as they stand (glyph indices stay indices).
  std::u16string RawString() const { return ReadWideString(nChars(), offString()); }
};

// EMR_POLYTEXTOUTA and W: cStrings EMRTEXT entries of 40 bytes at 40.
class TEMRPolyTextOutAObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t cStrings() const { return U32(36); }
  std::string GetOutputString(std::uint32_t Index) const;
};
class TEMRPolyTextOutWObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t cStrings() const { return U32(36); }
  std::u16string GetOutputString(std::uint32_t Index) const;
};

// EMR_POLYDRAW (8-byte points) and EMR_POLYDRAW16 (4-byte points): the
// point-type bytes follow the points.
class TEMRPolyDrawObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t cptl() const { return U32(24); }
  std::uint8_t GetTypes(std::uint32_t Index) const { return U8(28 + 8ull * cptl() + Index); }
};
class TEMRPolyDraw16Obj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t cpts() const { return U32(24); }
  std::uint8_t GetTypes(std::uint32_t Index) const { return U8(28 + 4ull * cpts() + Index); }
};

// EMR_SMALLTEXTOUT.
class TEMRSmallTextOutObj : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  std::uint32_t nChars() const { return U32(16); }
  std::uint32_t fuOptions() const { return U32(20); }
  bool IsANSI() const { return (fuOptions() & zetemf::ETO_SMALL_CHARS) != 0; }
  bool IsNoRect() const { return (fuOptions() & zetemf::ETO_NO_RECT) != 0; }
  std::uint32_t TextOffset() const { return IsNoRect() ? 36 : 52; }
  std::string OutputStringANSI() const { return ReadAnsiString(nChars(), TextOffset()); }
  std::u16string OutputStringWide() const { return ReadWideString(nChars(), TextOffset()); }
};

// The records that carry a device-independent bitmap.
class TEMRBitmap : public TEnhMetaObj {
 public:
  using TEnhMetaObj::TEnhMetaObj;
  // Byte offset of the BITMAPINFO, its size, and those of the pixels.
  std::uint32_t BitmapInfoOffset() const { return U32(BmiField()); }
  std::uint32_t BitmapInfoSize() const { return U32(BmiField() + 4); }
  std::uint32_t BitsOffset() const { return U32(BmiField() + 8); }
  std::uint32_t BitsSize() const { return U32(BmiField() + 12); }
  // Whether the record carries a bitmap at all (a pattern fill does not).
  bool HasBitmap() const { return BitmapInfoSize() != 0; }
  // The bitmap, straight colours, rows from the top. Raises EEmfError when
  // its header, colour table or pixels do not fit the record; nothing when
  // its compression is not one that is read (run-length, JPEG, PNG).
  // `UseAlpha`: the fourth byte of 32-bit pixels is alpha (else opaque).
  std::optional<TEmfBitmap> GetBitmap(bool UseAlpha = false) const;

 protected:
  // Where the record keeps offBmi: offBmi, cbBmi, offBits and cbBits follow
  // each other there in every bitmap record.
  virtual std::uint32_t BmiField() const = 0;
};

class TEMRBitBltObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 84; }
};
class TEMRStretchBltObj : public TEMRBitBltObj {
 public:
  using TEMRBitBltObj::TEMRBitBltObj;
};
class TEMRStretchDIBitsObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 48; }
};
class TEMRMaskBltObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 84; }
};
class TEMRPLGBltObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 96; }
};
class TEMRSetDIBitsToDeviceObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 48; }
};
class TEMRAlphaBlendObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 84; }
  // The 32-bit premultiplied bitmap with its colours un-premultiplied
  // (clamped to 255); GetBitmap24 drops the alpha (opaque), GetPngObject
  // keeps it.
  std::optional<TEmfBitmap> GetBitmap24() const;
  std::optional<TEmfBitmap> GetPngObject() const;
};
class TEMRTransparentBltObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 84; }
};
class TEMRCreateMonoBrushObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 16; }
};
class TEMRCreateDIBPatternBrushPtObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 16; }
};
class TEMRExtCreatePenObj : public TEMRBitmap {
 public:
  using TEMRBitmap::TEMRBitmap;
  std::uint32_t BmiField() const override { return 12; }
};

// The record object of the class the player keeps for `Record`'s type
// (TEnhMetaObj for the types without operations of their own).
std::unique_ptr<TEnhMetaObj> MakeRecordObject(std::string Record);

// --- stock objects -------------------------------------------------------

bool IsStockObject(std::uint32_t Index);
bool IsStockBrush(std::uint32_t Index);
bool IsStockPen(std::uint32_t Index);
bool IsStockFont(std::uint32_t Index);
bool IsStockPalette(std::uint32_t Index);
// The synthetic record of stock object `Index` (0x80000000 + n); null for
// numbers 9 and 15 and for anything that is not a stock object.
const TEnhMetaObj* StockObject(std::uint32_t Index);

// --- glyph indices -------------------------------------------------------

// Each unit of `Text`, a glyph index of the font `FontName` (UTF-8) in the
// given style, replaced by the lowest character the font maps to that
// glyph, or "?" when it maps none; empty when the font cannot be opened.
std::u16string GlyphsToTextForFont(std::u16string_view Text, std::string_view FontName,
                                   bool Bold = false, bool Italic = false);

}  // namespace zetpdf
