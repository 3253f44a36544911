// Record objects: checked reads, the variable parts of the record kinds,
// the stock object table and glyph indices back to characters.
#include "pdf/emf_records.h"

#include <array>
#include <cstring>
#include <mutex>

#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"

namespace zetpdf {

namespace {

using namespace zetemf;

// Throws the one format error the checks below share. As it does not return, code after a failed
// check can rely on the condition that was tested.
[[noreturn]] void Damaged() { throw EEmfError(kEmfFormatError); }

// Writes `v` low byte first and checks no bounds, so the caller must have sized `s` to hold at + 4
// bytes.
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The 32-bit word at `at` of bytes known to hold it.
std::uint32_t Word(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  // Runs from the highest byte down, so bytes 10 01 00 00 (hex) give 0x110. The cast keeps a byte
  // of 0x80 or more from being sign-extended into the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// Zero-filled, so a builder sets only the fields that differ from 0. The size goes into nSize as
// well, which the TEnhMetaObj constructor compares with the length.
std::string NewRecord(std::uint32_t type, std::uint32_t size) {
  std::string r(size, '\0');
  PutU32(r, 0, type);
  PutU32(r, 4, size);
  return r;
}

}  // namespace

// --- TEnhMetaObj -----------------------------------------------------------

TEnhMetaObj::TEnhMetaObj(std::string Record) : FP(std::move(Record)) {
  // The length test must come first, since Word does not check bounds and reads bytes 4 to 7.
  if (FP.size() < 8 || Word(FP, 4) != FP.size()) Damaged();
}

// Takes a buffer that may run on past the record. With nSize 12 in a 20-byte buffer the first 12
// bytes are copied; an nSize below 8 or above 20 raises.
std::unique_ptr<TEnhMetaObj> TEnhMetaObj::CreateRec(std::string_view Record) {
  if (Record.size() < 8) Damaged();
  const std::uint32_t size = Word(Record, 4);
  if (size < 8 || size > Record.size()) Damaged();
  return std::make_unique<TEnhMetaObj>(std::string(Record.substr(0, size)));
}

bool TEnhMetaObj::Contains(std::uint64_t Offset, std::uint64_t Length) const {
  // Compares by subtraction, because Offset + Length could wrap for values taken from the file. In
  // a 24-byte record (20, 4) fits and (21, 4) does not, as only 3 bytes are left; (24, 0) is an
  // empty range and fits.
  return Offset <= FP.size() && Length <= FP.size() - Offset;
}

// The gate for the typed reads and strings below. The view points into this object's own bytes and
// must not outlive it.
std::string_view TEnhMetaObj::Slice(std::uint64_t Offset, std::uint64_t Length) const {
  if (!Contains(Offset, Length)) Damaged();
  return std::string_view(FP).substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Length));
}

std::uint8_t TEnhMetaObj::U8(std::uint64_t Offset) const {
  return static_cast<std::uint8_t>(Slice(Offset, 1)[0]);
}

std::uint16_t TEnhMetaObj::U16(std::uint64_t Offset) const {
  const std::string_view b = Slice(Offset, 2);
  // Both bytes go through uint8_t first; a negative char would otherwise set the whole upper half
  // of the result.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | (static_cast<std::uint8_t>(b[1]) << 8));
}

std::int16_t TEnhMetaObj::I16(std::uint64_t Offset) const { return static_cast<std::int16_t>(U16(Offset)); }

std::uint32_t TEnhMetaObj::U32(std::uint64_t Offset) const {
  return Word(Slice(Offset, 4), 0);
}

std::int32_t TEnhMetaObj::I32(std::uint64_t Offset) const { return static_cast<std::int32_t>(U32(Offset)); }

// Copies the bit pattern rather than converting the number. NaN and infinity in the file come
// through unchanged, so callers must expect them.
float TEnhMetaObj::F32(std::uint64_t Offset) const {
  const std::uint32_t bits = U32(Offset);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEmfPoint TEnhMetaObj::Point(std::uint64_t Offset) const { return {I32(Offset), I32(Offset + 4)}; }

TEmfPoint TEnhMetaObj::Point16(std::uint64_t Offset) const { return {I16(Offset), I16(Offset + 2)}; }

TEmfRect TEnhMetaObj::Rect(std::uint64_t Offset) const {
  return {I32(Offset), I32(Offset + 4), I32(Offset + 8), I32(Offset + 12)};
}

TEmfXForm TEnhMetaObj::XForm(std::uint64_t Offset) const {
  return {F32(Offset), F32(Offset + 4), F32(Offset + 8), F32(Offset + 12), F32(Offset + 16), F32(Offset + 20)};
}

std::string TEnhMetaObj::ReadAnsiString(std::uint64_t Count, std::uint64_t Offset) const {
  return std::string(Slice(Offset, Count));
}

std::u16string TEnhMetaObj::ReadWideString(std::uint64_t Count, std::uint64_t Offset) const {
  // With the count bounded by the record length, 2 * Count cannot overflow, and Slice then makes
  // the exact check before the text is allocated.
  if (Count > FP.size()) Damaged();  // before the multiplication can wrap
  const std::string_view b = Slice(Offset, 2 * Count);
  std::u16string out(static_cast<std::size_t>(Count), u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<std::uint8_t>(b[2 * i]) |
                                   (static_cast<std::uint8_t>(b[2 * i + 1]) << 8));
  }
  return out;
}

// --- header and end of file ------------------------------------------------

int TEnhMetaHeaderObj::Extension() const {
  // The description follows the header, so its offset serves as the header's length; without a
  // description the whole record is header. An offset of 100 in a 160-byte record gives 1, not 2.
  const std::uint64_t l = offDescription() != 0 ? offDescription() : nSize();
  if (l >= 108) return 2;
  if (l >= 100) return 1;
  if (l >= 88) return 0;
  return -1;
}

std::optional<TEmfPoint> TEnhMetaHeaderObj::szlMicrometers() const {
  // Extension may go by an offset the file merely claims, so the 8 bytes are checked too. A header
  // too short for them gives nothing instead of raising.
  if (Extension() < 2 || !Contains(100, 8)) return std::nullopt;
  return Point(100);
}

std::u16string TEnhMetaHeaderObj::Description() const {
  // A zero count or offset means no description. Other values that point outside the record raise
  // in ReadWideString.
  if (nDescription() == 0 || offDescription() == 0) return {};
  return ReadWideString(nDescription(), offDescription());
}

std::string TEnhMetaHeaderObj::PixelFormatDescriptor() const {
  // Missing fields give an empty result, but a descriptor whose offset or size leaves the record
  // raises in the Slice below.
  if (Extension() < 1 || !Contains(88, 8)) return {};
  const std::uint32_t size = U32(88), at = U32(92);
  if (size == 0 || at == 0) return {};
  // A pixel format descriptor has 40 bytes; more are never copied.
  return std::string(Slice(at, size < 40 ? size : 40));
}

// Bounded by the record's end, not by nPalEntries: nSizeLast depends on this when it reads the
// word just past the last entry. The 64-bit sum keeps a large index from wrapping back into the
// record.
std::uint32_t TEoFObj::GetPaletteEntry(std::uint32_t Index) const {
  return U32(static_cast<std::uint64_t>(offPalEntries()) + 4ull * Index);
}

// --- poly-polygons ---------------------------------------------------------

TEMRPolyPolygon16Obj::TEMRPolyPolygon16Obj(std::string Record)
    : TEMRPolyPolygon16Obj(std::move(Record), 4) {}

// Turns the per-polygon counts into byte offsets, so that GetPolyPoint need not add them up. With
// 4-byte points and counts 3 and 2, the points begin at 32 + 8 = 40 and FStarts becomes 40, 52.
TEMRPolyPolygon16Obj::TEMRPolyPolygon16Obj(std::string Record, int PointSize)
    : TEnhMetaObj(std::move(Record)), FPointSize(PointSize) {
  const std::uint64_t polys = nPolys();
  // cpts, the number of points announced for all polygons together. Held in 64 bits, as are the
  // products below, so they cannot wrap.
  const std::uint64_t total = U32(28);
  // The counts, then the points: both inside the record before anything
  // is allocated for them.
  if (!Contains(32, 4 * polys)) Damaged();
  std::uint64_t at = 32 + 4 * polys;
  if (!Contains(at, total * static_cast<std::uint64_t>(PointSize))) Damaged();
  FStarts.reserve(static_cast<std::size_t>(polys));
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < polys; ++i) {
    FStarts.push_back(at + sum * static_cast<std::uint64_t>(PointSize));
    sum += PolyCount(i);
    // Tested after each count, so every polygon stays within the point area already checked. A sum
    // below the total is accepted.
    if (sum > total) Damaged();
  }
}

// FStarts has one entry per polygon, so its size bounds `Poly`. With starts 40 and 52 and 4-byte
// points, point 1 of polygon 1 is read at 56.
TEmfPoint TEMRPolyPolygon16Obj::GetPolyPoint(std::uint32_t Poly, std::uint32_t Point) const {
  if (Poly >= FStarts.size() || Point >= PolyCount(Poly)) Damaged();
  const std::uint64_t at = FStarts[Poly] + static_cast<std::uint64_t>(Point) * FPointSize;
  // The parameter Point hides the method of that name, hence `this->`. Size 4 means two 16-bit
  // coordinates, otherwise two 32-bit ones.
  return FPointSize == 4 ? Point16(at) : this->Point(at);
}

// --- clip regions ----------------------------------------------------------

namespace {
// The region data starts with a 32-byte header (dwSize, iType, nCount,
// nRgnSize, rcBound); the rectangles follow it, 16 bytes each.
constexpr std::size_t kRgnDataStart = 16;
constexpr std::size_t kRgnDataHeaderSize = 32;
}  // namespace

// cbRgnData decides only whether there is data; the length of the view comes from the record
// itself. The view points into the record.
std::string_view TEMRExtSelectClipRgnObj::PRegionData() const {
  if (cbRgnData() == 0) return {};
  if (!Contains(kRgnDataStart, kRgnDataHeaderSize)) Damaged();
  return P().substr(kRgnDataStart);
}

std::uint32_t TEMRExtSelectClipRgnObj::RegionCount() const {
  const std::string_view data = PRegionData();
  if (data.empty()) return 0;
  const std::uint32_t n = Word(data, 8);  // nCount
  // PRegionData has ensured the 32 header bytes, so the subtraction cannot go below 0. Dividing
  // avoids overflow in n * 16: 64 bytes of data leave room for (64 - 32) / 16 = 2 rectangles, and
  // a count of 3 raises.
  if ((data.size() - kRgnDataHeaderSize) / 16 < n) Damaged();
  return n;
}

// --- text ------------------------------------------------------------------

std::vector<std::int32_t> TEMRExtTextOutAObj::OutputDx() const {
  std::vector<std::int32_t> out;
  const std::uint64_t n = nChars(), at = offDx();
  if (at == 0 || n == 0) return out;
  // With ETO_PDY each character has a pair of 4-byte values, so the horizontal ones lie 8 bytes
  // apart: for offDx 80 they are read at 80, 88, 96.
  const std::uint64_t step = IsOption(ETO_PDY) ? 8 : 4;
  if (!Contains(at, n * step)) Damaged();
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(I32(at + i * step));
  return out;
}

std::vector<std::int32_t> TEMRExtTextOutAObj::OutputDy() const {
  std::vector<std::int32_t> out;
  const std::uint64_t n = nChars(), at = offDx();
  if (!IsOption(ETO_PDY) || at == 0 || n == 0) return out;
  if (!Contains(at, n * 8)) Damaged();
  out.reserve(static_cast<std::size_t>(n));
  // The vertical value is the second of each pair, hence the + 4: for offDx 80 the reads are at
  // 84, 92, 100.
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(I32(at + i * 8 + 4));
  return out;
}

std::int64_t TEMRExtTextOutAObj::TextLength() const {
  std::int64_t sum = 0;
  // Advances 10, -3, 5 give 15. The 64-bit sum has room for many large advances.
  for (std::int32_t d : OutputDx()) sum += d > 0 ? d : 0;
  return sum;
}

std::u16string TEMRExtTextOutWObj::OutputString(std::string_view FontName, bool IsRTL, bool Bold,
                                                bool Italic) const {
  std::u16string text = RawString();
  // Comes back empty when the font cannot be opened, so an empty result does not prove that the
  // record holds no characters.
  if (IsOption(ETO_GLYPH_INDEX) && !text.empty()) text = GlyphsToTextForFont(text, FontName, Bold, Italic);
  if (IsRTL) {
    // `j` is one past the right-hand unit, so an empty text needs no special case: 0 + 1 < 0 is
    // false. For three units only the outer two are swapped.
    for (std::size_t i = 0, j = text.size(); i + 1 < j; ++i, --j) std::swap(text[i], text[j - 1]);
  }
  return text;
}

std::string TEMRPolyTextOutAObj::GetOutputString(std::uint32_t Index) const {
  if (Index >= cStrings()) Damaged();
  // Entry 1 starts at 80, with its character count at 88 and its string offset at 92. That offset
  // counts from the start of the record, not of the entry.
  const std::uint64_t e = 40 + 40ull * Index;
  return ReadAnsiString(U32(e + 8), U32(e + 12));
}

std::u16string TEMRPolyTextOutWObj::GetOutputString(std::uint32_t Index) const {
  if (Index >= cStrings()) Damaged();
  const std::uint64_t e = 40 + 40ull * Index;
  return ReadWideString(U32(e + 8), U32(e + 12));
}

// --- bitmaps ---------------------------------------------------------------

std::optional<TEmfBitmap> TEMRBitmap::GetBitmap(bool UseAlpha) const {
  const std::string_view info = Slice(BitmapInfoOffset(), BitmapInfoSize());
  const std::string_view bits = Slice(BitsOffset(), BitsSize());
  return DecodeDib(info, bits, UseAlpha);
}

// Goes through GetPngObject so that the colours are un-premultiplied while the alpha is still
// there; only then is every fourth byte set to 255.
std::optional<TEmfBitmap> TEMRAlphaBlendObj::GetBitmap24() const {
  std::optional<TEmfBitmap> b = GetPngObject();
  if (!b) return b;
  for (std::size_t i = 3; i < b->Pixels.size(); i += 4) b->Pixels[i] = 255;
  b->HasAlpha = false;
  return b;
}

std::optional<TEmfBitmap> TEMRAlphaBlendObj::GetPngObject() const {
  // Alpha has to be requested here, since Unpremultiply needs it to restore the colours. An
  // unsupported compression passes through as an empty result.
  std::optional<TEmfBitmap> b = GetBitmap(true);
  if (b) Unpremultiply(*b);
  return b;
}

// --- the record factory ----------------------------------------------------

std::unique_ptr<TEnhMetaObj> MakeRecordObject(std::string Record) {
  // Needed before Word reads the type. That nSize matches the length is left to the constructor,
  // and the poly-polygon classes raise there for bad counts too.
  if (Record.size() < 8) Damaged();
  switch (Word(Record, 0)) {
    case EMR_Header: return std::make_unique<TEnhMetaHeaderObj>(std::move(Record));
    case EMR_EoF: return std::make_unique<TEoFObj>(std::move(Record));
    case EMR_AlphaBlend: return std::make_unique<TEMRAlphaBlendObj>(std::move(Record));
    case EMR_BitBlt: return std::make_unique<TEMRBitBltObj>(std::move(Record));
    case EMR_StretchBlt: return std::make_unique<TEMRStretchBltObj>(std::move(Record));
    case EMR_MaskBlt: return std::make_unique<TEMRMaskBltObj>(std::move(Record));
    case EMR_PLGBlt: return std::make_unique<TEMRPLGBltObj>(std::move(Record));
    case EMR_SetDIBitsToDevice: return std::make_unique<TEMRSetDIBitsToDeviceObj>(std::move(Record));
    case EMR_StretchDIBits: return std::make_unique<TEMRStretchDIBitsObj>(std::move(Record));
    case EMR_TransparentBlt: return std::make_unique<TEMRTransparentBltObj>(std::move(Record));
    case EMR_CreateMonoBrush: return std::make_unique<TEMRCreateMonoBrushObj>(std::move(Record));
    case EMR_CreateDIBPatternBrushPt:
      return std::make_unique<TEMRCreateDIBPatternBrushPtObj>(std::move(Record));
    case EMR_ExtCreatePen: return std::make_unique<TEMRExtCreatePenObj>(std::move(Record));
    case EMR_ExtSelectClipRgn: return std::make_unique<TEMRExtSelectClipRgnObj>(std::move(Record));
    case EMR_ExtTextOutA: return std::make_unique<TEMRExtTextOutAObj>(std::move(Record));
    case EMR_ExtTextOutW: return std::make_unique<TEMRExtTextOutWObj>(std::move(Record));
    case EMR_PolyTextOutA: return std::make_unique<TEMRPolyTextOutAObj>(std::move(Record));
    case EMR_PolyTextOutW: return std::make_unique<TEMRPolyTextOutWObj>(std::move(Record));
    case EMR_SmallTextOut: return std::make_unique<TEMRSmallTextOutObj>(std::move(Record));
    case EMR_PolyDraw: return std::make_unique<TEMRPolyDrawObj>(std::move(Record));
    case EMR_PolyDraw16: return std::make_unique<TEMRPolyDraw16Obj>(std::move(Record));
    case EMR_PolyPolygon: return std::make_unique<TEMRPolyPolygonObj>(std::move(Record));
    case EMR_PolyPolygon16: return std::make_unique<TEMRPolyPolygon16Obj>(std::move(Record));
    case EMR_PolyPolyline: return std::make_unique<TEMRPolyPolylineObj>(std::move(Record));
    case EMR_PolyPolyline16: return std::make_unique<TEMRPolyPolyline16Obj>(std::move(Record));
    // Types without a class of their own, unknown ones included, are kept as plain records rather
    // than refused.
    default: return std::make_unique<TEnhMetaObj>(std::move(Record));
  }
}

// --- stock objects ---------------------------------------------------------

namespace {

// Numbers 0 to 19; the table size and the range test in StockNumber both depend on it.
constexpr std::uint32_t kStockCount = 20;

// Built as an ordinary brush record, so the same field reads work on it as on one from a file. The
// hatch field at byte 20 stays 0.
std::unique_ptr<TEnhMetaObj> StockBrush(std::uint32_t n, std::uint32_t style, std::uint32_t color) {
  std::string r = NewRecord(EMR_CreateBrushIndirect, 24);
  PutU32(r, 8, kStockObjectFlag + n);
  PutU32(r, 12, style);
  PutU32(r, 16, color);
  return std::make_unique<TEnhMetaObj>(std::move(r));
}

std::unique_ptr<TEnhMetaObj> StockPen(std::uint32_t n, std::uint32_t style, std::uint32_t color) {
  std::string r = NewRecord(EMR_CreatePen, 28);
  PutU32(r, 8, kStockObjectFlag + n);
  PutU32(r, 12, style);
  // The pen width is a point; both of its members are set to 1.
  PutU32(r, 16, 1);
  PutU32(r, 20, 1);
  PutU32(r, 24, color);
  return std::make_unique<TEnhMetaObj>(std::move(r));
}

std::unique_ptr<TEnhMetaObj> StockFont(std::uint32_t n, std::u16string_view face, std::uint8_t charset) {
  std::string r = NewRecord(EMR_ExtCreateFontIndirectW, 332);
  PutU32(r, 8, kStockObjectFlag + n);
  PutU32(r, 12, 12);    // lfHeight
  PutU32(r, 28, 400);   // lfWeight
  r[35] = static_cast<char>(charset);
  // Two bytes per unit, low byte first, from byte 40: "Courier" fills bytes 40 to 53 and the rest
  // of the field stays zero. The limit keeps a longer name inside the face field.
  for (std::size_t i = 0; i < face.size() && i < kLogFontFaceUnits; ++i) {
    r[40 + 2 * i] = static_cast<char>(face[i] & 0xFF);
    r[40 + 2 * i + 1] = static_cast<char>(face[i] >> 8);
  }
  return std::make_unique<TEnhMetaObj>(std::move(r));
}

// The local static is initialised once, even when several threads call at the same time. It holds
// a plain pointer, so no destructor runs at exit and handed-out records stay valid. Slots 9 and 15
// are not filled and stay null.
const std::array<std::unique_ptr<TEnhMetaObj>, kStockCount>& StockTable() {
  static const auto* table = [] {
    auto* t = new std::array<std::unique_ptr<TEnhMetaObj>, kStockCount>;
    (*t)[0] = StockBrush(0, BS_SOLID, 0xFFFFFF);
    (*t)[1] = StockBrush(1, BS_SOLID, 0xC0C0C0);
    (*t)[2] = StockBrush(2, BS_SOLID, 0x808080);
    (*t)[3] = StockBrush(3, BS_SOLID, 0x404040);
    (*t)[4] = StockBrush(4, BS_SOLID, 0x000000);
    (*t)[5] = StockBrush(5, BS_NULL, 0);
    (*t)[6] = StockPen(6, PS_SOLID, 0xFFFFFF);
    (*t)[7] = StockPen(7, PS_SOLID, 0);
    (*t)[8] = StockPen(8, PS_NULL, 0);
    (*t)[10] = StockFont(10, u"Terminal", 255);
    (*t)[11] = StockFont(11, u"Courier", 0);
    (*t)[12] = StockFont(12, u"Serif", 0);
    (*t)[13] = StockFont(13, u"System", 1);
    (*t)[14] = StockFont(14, u"System", 1);
    (*t)[16] = StockFont(16, u"Fixedsys", 1);
    (*t)[17] = StockFont(17, u"Serif", 1);
    (*t)[18] = StockBrush(18, BS_SOLID, 0xFFFFFF);
    (*t)[19] = StockPen(19, PS_SOLID, 0);
    return t;
  }();
  return *table;
}

// Splits 0x80000012 into the flag and n = 18. On failure `n` is left unset, so callers must test
// the result before using it.
bool StockNumber(std::uint32_t Index, std::uint32_t& n) {
  if (Index < kStockObjectFlag || Index >= kStockObjectFlag + kStockCount) return false;
  n = Index - kStockObjectFlag;
  return true;
}

}  // namespace

// A pure range test: 9 and 15 pass although StockObject returns null for them, so a true result
// does not promise a record.
bool IsStockObject(std::uint32_t Index) {
  std::uint32_t n;
  return StockNumber(Index, n);
}

bool IsStockBrush(std::uint32_t Index) {
  std::uint32_t n;
  // Number 5, the null brush, counts as a brush; 18 is the solid brush that lies apart from the
  // run 0 to 5.
  return StockNumber(Index, n) && (n <= 5 || n == 18);
}

bool IsStockPen(std::uint32_t Index) {
  std::uint32_t n;
  // Includes the null pen, 8, and the separate solid pen, 19.
  return StockNumber(Index, n) && ((n >= 6 && n <= 8) || n == 19);
}

bool IsStockFont(std::uint32_t Index) {
  std::uint32_t n;
  // Leaves out 15, which lies between the fonts but is the palette.
  return StockNumber(Index, n) && ((n >= 10 && n <= 14) || n == 16 || n == 17);
}

bool IsStockPalette(std::uint32_t Index) {
  std::uint32_t n;
  return StockNumber(Index, n) && n == 15;
}

// The table keeps ownership, so the caller must not delete the result and may hold on to it.
const TEnhMetaObj* StockObject(std::uint32_t Index) {
  std::uint32_t n;
  if (!StockNumber(Index, n)) return nullptr;
  return StockTable()[n].get();
}

// --- glyph indices ---------------------------------------------------------

std::u16string GlyphsToTextForFont(std::u16string_view Text, std::string_view FontName, bool Bold,
                                   bool Italic) {
  if (Text.empty()) return {};
  std::shared_ptr<const zetfonts::FontFace> face;
  try {
    face = zetfonts::OpenFont(FontName, Bold, Italic).face;
  } catch (const zetfonts::FontError&) {
    return {};
  }
  std::u16string out;
  out.reserve(Text.size());
  // Each glyph gives exactly one unit, "?" included, so the result is as long as `Text` and its
  // positions still match the record's advances.
  for (char16_t glyph : Text) out.push_back(face->CharacterOfGlyph(glyph).value_or(u'?'));
  return out;
}

}  // namespace zetpdf
