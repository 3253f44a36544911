// Playback: reading records, applying their effect on the drawing state,
// and the coordinate mapping.
#include "pdf/emf_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using namespace zetemf;

[[noreturn]] void Damaged() { throw EEmfError(kEmfFormatError); }

// Far outside any device surface: the clip region of "no clipping" when a
// clip operation needs one to work on.
constexpr double kEverywhere = 1e9;

// The smallest size of each record kind whose fixed fields are read; a
// shorter record is damage, found where it is read rather than later when
// a selected object's property is asked for.
std::uint32_t MinimumSize(std::uint32_t type) {
  // ApplyEffect reads fixed fields of a record without testing its size again, so a field newly
  // read there must lie within the size given here. Kinds not listed need just the 8 bytes of type
  // and size.
  switch (type) {
    case EMR_Header: return kBaseHeaderSize;
    case EMR_PolyBezier: case EMR_Polygon: case EMR_Polyline: case EMR_PolyBezierTo:
    case EMR_PolylineTo: case EMR_PolyBezier16: case EMR_Polygon16: case EMR_Polyline16:
    case EMR_PolyBezierTo16: case EMR_PolylineTo16: case EMR_PolyDraw: case EMR_PolyDraw16:
      return 28;
    case EMR_PolyPolyline: case EMR_PolyPolygon: case EMR_PolyPolyline16: case EMR_PolyPolygon16:
      return 32;
    case EMR_SetWindowExtEx: case EMR_SetWindowOrgEx: case EMR_SetViewPortExtEx:
    case EMR_SetViewPortOrgEx: case EMR_SetBrushOrgEx: case EMR_OffsetClipRgn: case EMR_MoveToEx:
    case EMR_LineTo: case EMR_ExtSelectClipRgn:
      return 16;
    case EMR_EoF: case EMR_SetPixelV: return 20;
    case EMR_SetMapperFlags: case EMR_SetMapMode: case EMR_SetBkMode: case EMR_SetPolyFillMode:
    case EMR_SetRop2: case EMR_SetStretchBltMode: case EMR_SetTextAlign: case EMR_SetTextColor:
    case EMR_SetBkColor: case EMR_RestoreDC: case EMR_SelectObject: case EMR_DeleteObject:
    case EMR_SelectPalette: case EMR_SetArcDirection: case EMR_SetMiterLimit:
    case EMR_SelectClipPath: case EMR_GDIComment: case EMR_SetICMMode: case EMR_CreateColorSpace:
    case EMR_SetColorSpace: case EMR_DeleteColorSpace: case EMR_SetLayout:
    case EMR_CreateColorSpaceW:
      return 12;
    case EMR_ExcludeClipRect: case EMR_IntersectClipRect: case EMR_ScaleViewportExtEx:
    case EMR_ScaleWindowExtEx: case EMR_CreateBrushIndirect: case EMR_Ellipse: case EMR_Rectangle:
    case EMR_FillPath: case EMR_StrokeAndFillPath: case EMR_StrokePath:
      return 24;
    case EMR_SetColorAdjustment: case EMR_SetWorldTransform: case EMR_RoundRect:
    case EMR_CreateMonoBrush: case EMR_CreateDIBPatternBrushPt:
      return 32;
    case EMR_ModifyWorldTransform: case EMR_SmallTextOut: return 36;
    case EMR_CreatePen: case EMR_AngleArc: return 28;
    case EMR_Arc: case EMR_ArcTo: case EMR_Chord: case EMR_Pie: case EMR_PolyTextOutA:
    case EMR_PolyTextOutW:
      return 40;
    case EMR_CreatePalette: return 16;
    case EMR_ExtCreatePen: return 52;
    case EMR_ExtCreateFontIndirectW: return 12 + kLogFontSize;
    case EMR_ExtTextOutA: case EMR_ExtTextOutW: return 76;
    case EMR_BitBlt: return 100;
    case EMR_StretchBlt: case EMR_AlphaBlend: case EMR_TransparentBlt: return 108;
    case EMR_MaskBlt: return 128;
    case EMR_PLGBlt: return 140;
    case EMR_SetDIBitsToDevice: return 76;
    case EMR_StretchDIBits: return 80;
    default: return 8;
  }
}

// ApplyEffect puts these records into the object table by the index at offset 8, so a kind added
// here must hold its index there and have a minimum size of at least 12.
bool CreatesObject(std::uint32_t type) {
  switch (type) {
    case EMR_CreatePen: case EMR_CreateBrushIndirect: case EMR_CreatePalette:
    case EMR_ExtCreateFontIndirectW: case EMR_CreateMonoBrush: case EMR_CreateDIBPatternBrushPt:
    case EMR_ExtCreatePen: case EMR_CreateColorSpace: case EMR_CreateColorSpaceW:
      return true;
    default:
      return false;
  }
}

// Does no bounds check: the caller must know that four bytes are there at `at`.
std::uint32_t Word(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// A transform GDI would apply: MultiplyXForm(A, B) applies A, then B.
TEmfXForm MultiplyXForm(const TEmfXForm& A, const TEmfXForm& B) {
  // The shift of A also passes through the linear part of B, so the order matters. With A doubling
  // and B shifting by 10, x = 5 becomes 20; the other way round it becomes 30.
  return {A.eM11 * B.eM11 + A.eM12 * B.eM21, A.eM11 * B.eM12 + A.eM12 * B.eM22,
          A.eM21 * B.eM11 + A.eM22 * B.eM21, A.eM21 * B.eM12 + A.eM22 * B.eM22,
          A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx, A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy};
}

}  // namespace

// --- TEmfAffine ------------------------------------------------------------

TEmfAffine TEmfAffine::After(const TEmfAffine& First) const {
  // The combined map applies First, then this one, for x' = a*x + c*y + e and y' = b*x + d*y + f.
  // If First shifts x by 3 and this one doubles it and adds 10, the new e is 2 * 3 + 10 = 16.
  return {a * First.a + c * First.b,     b * First.a + d * First.b,
          a * First.c + c * First.d,     b * First.c + d * First.d,
          a * First.e + c * First.f + e, b * First.e + d * First.f + f};
}

// One infinite or NaN coefficient is enough to make the whole map unusable for coordinates.
bool TEmfAffine::IsFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

// --- TEMFAbstractExport ----------------------------------------------------

TEMFAbstractExport::TEMFAbstractExport(std::string_view InStream, zetreport::TrpxStream* OutStream)
    : TEMFAbstractExport(InStream, OutStream, std::make_unique<TDeviceContext>()) {}

// The context is passed in, because a virtual call to CreateDeviceContext from this constructor
// would not reach a descendant's version. The work allowance for regions grows with the length of
// the input.
TEMFAbstractExport::TEMFAbstractExport(std::string_view InStream, zetreport::TrpxStream* OutStream,
                                       std::unique_ptr<TDeviceContext> Context)
    : FOutStream(OutStream),
      FIn(InStream),
      FDC(std::move(Context)),
      FRegionWork(kRegionWorkBase + kRegionWorkPerByte * InStream.size()) {
  FDC->Init();
}

TEMFAbstractExport::~TEMFAbstractExport() = default;

void TEMFAbstractExport::Comment(std::string_view) {}

// SaveDC fills the context made here through CopyFrom, so a player with its own context type has
// to return that type here as well as pass it to the constructor.
std::unique_ptr<TDeviceContext> TEMFAbstractExport::CreateDeviceContext() {
  return std::make_unique<TDeviceContext>();
}

zetreport::TrpxFont TEMFAbstractExport::CreateDCFont() const {
  zetreport::TrpxFont font;
  font.Name = zet::WideToUtf8(FDC->FontFamily());
  const std::uint32_t c = FDC->TextColor();
  // The colour is stored with red in the lowest byte: 0x0000FF is pure red.
  font.Color = zetreport::RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  // The weight is reduced to bold or not bold: 400 stays normal, 700 becomes bold.
  if (FDC->FontWeight() > 550) font.Style.Include(zetreport::fsBold);
  if (FDC->FontItalic()) font.Style.Include(zetreport::fsItalic);
  if (FDC->FontUnderline()) font.Style.Include(zetreport::fsUnderline);
  if (FDC->FontStrikeOut()) font.Style.Include(zetreport::fsStrikeOut);
  return font;
}

void TEMFAbstractExport::PlayMetaFile() {
  // BeforePlay and AfterPlay run on every call, the records only on the first one. An exception
  // during the records skips AfterPlay, and since FPlayed is set before them, a later call does
  // not resume them.
  BeforePlay();
  if (!FPlayed) {
    FPlayed = true;
    // The first record is the header, with the format's signature.
    if (FIn.size() < kBaseHeaderSize || Word(FIn, 0) != EMR_Header || Word(FIn, 40) != kHeaderSignature) {
      Damaged();
    }
    while (FLastType != EMR_EoF) {
      // Records start at multiples of four, so an odd record size is made up here: 109 becomes
      // 112.
      FPos = (FPos + 3) & ~std::size_t{3};
      if (FPos >= FIn.size() || FIn.size() - FPos < 8) break;  // the bytes end without EMR_EOF
      PlayRecord();
    }
  }
  AfterPlay();
}

void TEMFAbstractExport::PlayRecord() {
  // Done before the record takes effect, so that while a record is handled PositionCurrent is
  // where the last one ended and PositionNext is where this one ends, which gives both ends of a
  // line.
  FDC->Data().PositionCurrent = FDC->Data().PositionNext;
  FLastType = Word(FIn, FPos);
  FLastSize = Word(FIn, FPos + 4);
  // A size below 8 could not even cover type and size, and a size of 0 would keep playback on the
  // same record forever.
  if (FLastSize < 8 || FLastSize > FIn.size() - FPos) Damaged();
  switch (FLastType) {
// One case for each entry of the record list, calling the handler of the same name. Whichever
// handler runs has to move FPos past the record exactly once; ReadRecord or PlayEMR_Unknown does
// it here.
#define ZET_EMF_DISPATCH(name, number) \
  case number: PlayEMR_##name(); break;
    ZET_EMF_RECORD_TYPES(ZET_EMF_DISPATCH)
#undef ZET_EMF_DISPATCH
    default: PlayEMR_Unknown(); break;
  }
}

const TEnhMetaObj& TEMFAbstractExport::ReadRecord() {
  // From here on the fixed fields of this kind are known to be present; lists of variable length
  // are not covered by this test.
  if (FLastSize < MinimumSize(FLastType)) Damaged();
  // The record is copied and kept in the list, not dropped after use, because the object table and
  // the drawing states hold plain pointers to such objects.
  FEMRList.push_back(MakeRecordObject(std::string(FIn.substr(FPos, FLastSize))));
  FPos += FLastSize;
  return *FEMRList.back();
}

void TEMFAbstractExport::PlayCommon() {
  const TEnhMetaObj& r = ReadRecord();
  // The effect comes first, so a Comment override already sees the state after the record. Comment
  // is called even when no description is made.
  ApplyEffect(r);
  if (FShowComments) FParsing = DescribeRecord(r);
  Comment("");
}

#define ZET_EMF_HANDLER_BODY(name, number) \
  void TEMFAbstractExport::PlayEMR_##name() { PlayCommon(); }
// Every known record kind gets the same default body, generated from the list that also drives the
// dispatch, so the two cannot drift apart.
ZET_EMF_RECORD_TYPES(ZET_EMF_HANDLER_BODY)
#undef ZET_EMF_HANDLER_BODY

void TEMFAbstractExport::PlayEMR_Unknown() {
  // An unknown record is neither kept in the list nor given any effect on the state; it is just
  // stepped over and, on request, described.
  const std::string_view bytes = FIn.substr(FPos, FLastSize);
  FPos += FLastSize;
  if (FShowComments) {
    TQuickWideFragment text(kDescriptionSize);
    text.AddWide("######################### Unknown\r\n");
    char head[64];
    std::snprintf(head, sizeof head, "Type:%u Size:%u Data:", FLastType, FLastSize);
    text.AddWide(head);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
      // Stops a large record from being turned into hex far beyond the size of the description.
      if (text.Full()) break;
      // The cast to unsigned char is needed, since a negative char would give an index outside the
      // digits. The byte 0x4F becomes "4F".
      const char pair[2] = {kHex[static_cast<unsigned char>(c) >> 4], kHex[static_cast<unsigned char>(c) & 15]};
      text.AddWide(std::string_view(pair, 2));
    }
    FParsing = text.Text();
  }
  Comment("");
}

// --- record effects --------------------------------------------------------

void TEMFAbstractExport::ReadHeader(const TEnhMetaObj& R) {
  const auto& h = static_cast<const TEnhMetaHeaderObj&>(R);
  // Sets the size of the object table once for the whole playback; creation records with an index
  // beyond it are ignored.
  FEMRLastCreated.assign(h.nHandles(), nullptr);
  const TEmfPoint dev = h.szlDevice(), mm = h.szlMillimeters();
  // Pixels per millimetre of the reference device: the micrometre size is
  // the more precise where it is given; a zero size keeps 96 dpi.
  double px = 0, py = 0;
  if (const auto um = h.szlMicrometers(); um && um->x > 0 && um->y > 0) {
    // The factor 1000.0 turns micrometres into millimetres and makes the product a double. 1920
    // pixels over 508000 micrometres are about 3.78 pixels per millimetre, which is 96 dpi.
    px = dev.x * 1000.0 / um->x;
    py = dev.y * 1000.0 / um->y;
  } else if (mm.x > 0 && mm.y > 0) {
    px = static_cast<double>(dev.x) / mm.x;
    py = static_cast<double>(dev.y) / mm.y;
  }
  // Both axes are taken over together or not at all, so a device size that is not positive leaves
  // the earlier resolution in place.
  if (px > 0 && py > 0) FPixelsPerMM = {px, py};
  const TEmfRect frame = h.rclFrame();
  // The frame is measured in hundredths of a millimetre: a left edge of 2540 is 25.4 mm, or 96
  // pixels at 96 dpi.
  FDC->Data().rTopLeft = {FPixelsPerMM.X * frame.left / 100.0L, FPixelsPerMM.Y * frame.top / 100.0L};
  // The palette is stored in the last record, but drawing records before it may need it, so it is
  // fetched ahead.
  if (h.nPalEntries() != 0) ReadEoFPalette(h.nPalEntries());
}

void TEMFAbstractExport::ReadEoFPalette(std::uint32_t Entries) {
  // Walks over the records with a position of its own and leaves FPos alone, so playback goes on
  // after the header as usual. When the header announces a palette, a missing EMR_EOF is an error,
  // while plain playback simply stops at the end of the bytes.
  std::size_t pos = 0;  // the header is the first record
  while (true) {
    pos = (pos + 3) & ~std::size_t{3};
    if (pos >= FIn.size() || FIn.size() - pos < 8) throw EEmfError(kEmfNoEoF);
    const std::uint32_t type = Word(FIn, pos), size = Word(FIn, pos + 4);
    if (size < 8 || size > FIn.size() - pos) throw EEmfError(kEmfNoEoF);
    if (type == EMR_EoF) {
      if (size < MinimumSize(EMR_EoF)) Damaged();
      const TEoFObj eof(std::string(FIn.substr(pos, size)));
      // The 64-bit product cannot wrap for a huge count, and testing it before the reserve keeps
      // the allocation within what the record really holds.
      if (!eof.Contains(eof.offPalEntries(), 4ull * Entries)) Damaged();
      std::vector<std::uint32_t>& palette = FDC->Data().EOFPalette;
      palette.clear();
      palette.reserve(Entries);
      for (std::uint32_t i = 0; i < Entries; ++i) palette.push_back(eof.GetPaletteEntry(i));
      return;
    }
    pos += size;
  }
}

void TEMFAbstractExport::SetClip(TEmfRegion Region) {
  // Always a new region object: saved states may share the old one, so it must not be changed in
  // place.
  FDC->Data().ClipRgn = std::make_shared<const TEmfRegion>(std::move(Region));
}

TEmfRegion TEMFAbstractExport::LogicalRectToDevice(const TEmfRect& R) const {
  // The box of the four mapped corners: regions stay axis-parallel in
  // device space, as GDI keeps them.
  const TrpxPoint p[4] = {LogToDevPoint(R.left, R.top), LogToDevPoint(R.right, R.top),
                          LogToDevPoint(R.left, R.bottom), LogToDevPoint(R.right, R.bottom)};
  // Minimum and maximum also put the edges in order when the mapping flips an axis, as the metric
  // modes do with y.
  double l = p[0].X, r = p[0].X, t = p[0].Y, b = p[0].Y;
  for (const TrpxPoint& q : p) {
    l = std::min<double>(l, q.X);
    r = std::max<double>(r, q.X);
    t = std::min<double>(t, q.Y);
    b = std::max<double>(b, q.Y);
  }
  return TEmfRegion::FromRect(l, t, r, b);
}

void TEMFAbstractExport::ApplyEffect(const TEnhMetaObj& R) {
  TDeviceContextData& d = FDC->Data();
  const std::uint32_t type = R.iType();
  if (CreatesObject(type)) {
    // The object is only entered in its slot here, replacing an earlier one; it affects drawing
    // once a select record names it.
    const std::uint32_t index = R.U32(8);
    if (index < FEMRLastCreated.size()) FEMRLastCreated[index] = &R;
    return;
  }
  switch (type) {
    case EMR_Header:
      // A second header (an embedded metafile's) changes nothing.
      if (FEMRList.size() == 1) ReadHeader(R);
      break;
    // One call serves all three, because SelectObject goes by the type of the object found.
    case EMR_SelectObject: case EMR_SelectPalette: case EMR_SetColorSpace:
      FDC->SelectObject(R.U32(8), FEMRLastCreated);
      break;
    case EMR_DeleteObject: case EMR_DeleteColorSpace: FDC->ForgetObject(R.U32(8)); break;
    case EMR_MoveToEx: case EMR_LineTo: d.PositionNext = R.Point(8); break;
    case EMR_ArcTo: d.PositionNext = R.Point(32); break;
    case EMR_PolyBezierTo: case EMR_PolylineTo: {
      const std::uint32_t n = R.U32(24);
      // The points start at offset 28 with 8 bytes each, so for 3 points the last one is at 28 +
      // 16 = 44. Without points the position stays, and the 64-bit arithmetic keeps a huge count
      // from wrapping to a small offset.
      if (n > 0) d.PositionNext = R.Point(28 + 8ull * (n - 1));
      break;
    }
    case EMR_PolyBezierTo16: case EMR_PolylineTo16: {
      const std::uint32_t n = R.U32(24);
      // As above, but with 4 bytes for each point: the last of 3 is at offset 36.
      if (n > 0) d.PositionNext = R.Point16(28 + 4ull * (n - 1));
      break;
    }
    case EMR_BeginPath: d.IsPathBracketOpened = true; break;
    case EMR_EndPath: case EMR_AbortPath: d.IsPathBracketOpened = false; break;
    case EMR_SetWindowExtEx: case EMR_SetViewPortExtEx: {
      // Stored in every mapping mode, though PageScale uses the extents in the isotropic and
      // anisotropic modes alone.
      const TEmfPoint ext = R.Point(8);
      if (ext.x == 0 || ext.y == 0) break;  // refused, as GDI refuses it
      (type == EMR_SetWindowExtEx ? d.WindowExtEx : d.ViewPortExtEx) = ext;
      break;
    }
    case EMR_SetWindowOrgEx: d.WindowOrgEx = R.Point(8); break;
    case EMR_SetViewPortOrgEx: d.ViewPortOrgEx = R.Point(8); break;
    case EMR_SetBrushOrgEx: d.BrushOrgEx = R.Point(8); break;
    case EMR_ScaleViewportExtEx: case EMR_ScaleWindowExtEx: {
      if (d.MapMode != MM_ISOTROPIC && d.MapMode != MM_ANISOTROPIC) break;
      // Taken as doubles so that the products below cannot overflow 32 bits, as they could in
      // integer arithmetic.
      const double xn = R.I32(8), xd = R.I32(12), yn = R.I32(16), yd = R.I32(20);
      if (xd == 0 || yd == 0) break;
      TEmfPoint& ext = type == EMR_ScaleViewportExtEx ? d.ViewPortExtEx : d.WindowExtEx;
      // An extent of 100 scaled by 3/2 becomes 150; halves go to the even number, so 5 scaled by
      // 1/2 becomes 2.
      const double cx = std::nearbyint(ext.x * xn / xd), cy = std::nearbyint(ext.y * yn / yd);
      // A result of 0 would later be a divisor in PageScale, and one beyond 32 bits could not be
      // converted back; in both cases the old extents stay.
      if (cx == 0 || cy == 0 || std::fabs(cx) > INT32_MAX || std::fabs(cy) > INT32_MAX) break;
      ext = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
      break;
    }
    case EMR_SetMapperFlags: d.MapperFlags = R.U32(8); break;
    case EMR_SetMapMode: {
      const std::uint32_t mode = R.U32(8);
      // An unknown mode is ignored and the current one stays.
      if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) d.MapMode = mode;
      break;
    }
    case EMR_SetBkMode: d.BkMode = R.U32(8); break;
    case EMR_SetPolyFillMode: d.PolyFillMode = R.U32(8); break;
    case EMR_SetRop2: d.SetRop2 = R.U32(8); break;
    case EMR_SetStretchBltMode: d.StretchMode = R.U32(8); break;
    case EMR_SetTextAlign: d.TextAlignmentMode = R.U32(8); break;
    case EMR_SetTextColor: d.TextColor = R.U32(8); break;
    case EMR_SetBkColor: d.BkColor = R.U32(8); break;
    case EMR_SetArcDirection: d.iArcDirection = R.U32(8); break;
    case EMR_SetICMMode: d.ICMMode = R.U32(8); break;
    case EMR_SetLayout: d.Layout = R.U32(8); break;
    case EMR_SetMiterLimit: d.MiterLimit = R.U32(8); break;
    // Keeps a pointer to the record itself, which has no index and does not pass through the
    // object table.
    case EMR_SetColorAdjustment: d.ColorAdjustment = &R; break;
    case EMR_SetWorldTransform: d.XForm = R.XForm(8); break;
    case EMR_ModifyWorldTransform:
      // The mode follows the six floats of the transform, which start at offset 8. Left
      // multiplication applies the record's transform before the current one, right multiplication
      // after it.
      switch (R.U32(32)) {
        case MWT_IDENTITY: d.XForm = TEmfXForm{}; break;
        case MWT_LEFTMULTIPLY: d.XForm = MultiplyXForm(R.XForm(8), d.XForm); break;
        case MWT_RIGHTMULTIPLY: d.XForm = MultiplyXForm(d.XForm, R.XForm(8)); break;
        case MWT_SET: d.XForm = R.XForm(8); break;
        default: break;
      }
      break;
    case EMR_ExcludeClipRect: case EMR_IntersectClipRect: {
      // Without a clip region everything is inside: intersecting gives the
      // rectangle, excluding gives everything else.
      const TEmfRegion everywhere = TEmfRegion::FromRect(-kEverywhere, -kEverywhere, kEverywhere, kEverywhere);
      // `current` may refer to the region that SetClip replaces. That is fine here, because
      // Combine has finished its result before the replacement; do not use the reference after it.
      const TEmfRegion& current = d.ClipRgn ? *d.ClipRgn : everywhere;
      SetClip(current.Combine(LogicalRectToDevice(R.Rect(8)), type == EMR_IntersectClipRect ? RGN_AND : RGN_DIFF,
                              FRegionWork));
      break;
    }
    case EMR_OffsetClipRgn:
      if (d.ClipRgn) {
        // The offset is a logical distance: through the linear part of the
        // mapping. The region is replaced, never moved in place, so saved
        // states keep theirs.
        const TEmfPoint o = R.Point(8);
        const TEmfAffine m = LogToDevMatrix();
        // Moving a region costs one step for each rectangle; the extra 1 makes even an empty
        // region count.
        FRegionWork.Charge(d.ClipRgn->RectCount() + 1);
        // The shift of the mapping is left out, because a distance has no origin: an offset of 10
        // at a scale of 2 moves the region by 20.
        SetClip(d.ClipRgn->Offset(m.a * o.x + m.c * o.y, m.b * o.x + m.d * o.y));
      }
      break;
    case EMR_SetMetaRgn:
      // The clip region is merged into the meta region and then given up. With no meta region yet
      // the two simply share the object, and with no clip region the meta region stays as it is.
      if (d.ClipRgn) {
        d.MetaRgn = d.MetaRgn
                        ? std::make_shared<const TEmfRegion>(d.MetaRgn->Combine(*d.ClipRgn, RGN_AND, FRegionWork))
                        : d.ClipRgn;
      }
      d.ClipRgn.reset();
      break;
    case EMR_ExtSelectClipRgn: {
      const auto& c = static_cast<const TEMRExtSelectClipRgnObj&>(R);
      // A record without region data removes the clipping, whatever its mode says.
      if (c.cbRgnData() == 0) {
        d.ClipRgn.reset();
        break;
      }
      // Region data is in device units.
      std::vector<TRegionRect> rects;
      const std::uint32_t n = c.RegionCount();
      rects.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const TEmfRect r = c.GetRegion(i);
        rects.push_back({static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                         static_cast<double>(r.bottom)});
      }
      const TEmfRegion region = TEmfRegion::FromRects(rects, FRegionWork);
      const TEmfRegion everywhere = TEmfRegion::FromRect(-kEverywhere, -kEverywhere, kEverywhere, kEverywhere);
      // The rectangles are combined directly and not sent through LogicalRectToDevice, since the
      // current mapping does not apply to them.
      SetClip((d.ClipRgn ? *d.ClipRgn : everywhere).Combine(region, c.iMode(), FRegionWork));
      break;
    }
    case EMR_SaveDC: {
      // Limits the memory that a long run of save records could claim.
      if (FDCList.size() >= kMaxSavedStates) Damaged();
      std::unique_ptr<TDeviceContext> copy = CreateDeviceContext();
      copy->CopyFrom(*FDC);
      // The context in use goes onto the stack and the copy becomes the current one. After this
      // `d` refers to the saved state, so nothing may be written through it any more.
      FDCList.push_back(std::move(FDC));
      FDC = std::move(copy);
      break;
    }
    case EMR_RestoreDC: {
      // Never more states than were saved.
      const std::int32_t relative = R.I32(8);
      // -1 brings back the latest state, and -3 takes up to three off the stack and keeps the last
      // one taken. A value of 0 or above changes nothing. The context replaced is destroyed, so
      // `d` must not be used after the loop.
      for (std::int64_t i = relative; i < 0 && !FDCList.empty(); ++i) {
        FDC = std::move(FDCList.back());
        FDCList.pop_back();
      }
      break;
    }
    default:
      break;
  }
}

// --- coordinates -----------------------------------------------------------

void TEMFAbstractExport::PageScale(double& sx, double& sy) const {
  const TDeviceContextData& d = FDC->Data();
  const double mmx = FPixelsPerMM.X, mmy = FPixelsPerMM.Y;
  // Gives the device pixels for one logical unit. The metric, English and twips modes have y
  // pointing up, hence the minus sign. At 96 dpi, 254 units of MM_LOMETRIC or 1440 twips are one
  // inch, or 96 pixels.
  switch (d.MapMode) {
    case MM_LOMETRIC: sx = mmx / 10; sy = -mmy / 10; return;
    case MM_HIMETRIC: sx = mmx / 100; sy = -mmy / 100; return;
    case MM_LOENGLISH: sx = mmx * 0.254; sy = -mmy * 0.254; return;
    case MM_HIENGLISH: sx = mmx * 0.0254; sy = -mmy * 0.0254; return;
    case MM_TWIPS: sx = mmx * 25.4 / 1440; sy = -mmy * 25.4 / 1440; return;
    case MM_ISOTROPIC: case MM_ANISOTROPIC: {
      // Extents are never 0 (refused when set).
      sx = static_cast<double>(d.ViewPortExtEx.x) / d.WindowExtEx.x;
      sy = static_cast<double>(d.ViewPortExtEx.y) / d.WindowExtEx.y;
      if (d.MapMode == MM_ISOTROPIC) {
        // One scale for both axes, the smaller one, each with its sign.
        const double s = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      }
      return;
    }
    default: sx = 1; sy = 1; return;
  }
}

double TEMFAbstractExport::LogToDevX(double x) const {
  double sx, sy;
  PageScale(sx, sy);
  const TDeviceContextData& d = FDC->Data();
  // The page mapping alone, without the world transform. With a window origin of 100, a scale of 2
  // and a viewport origin of 10, x = 150 gives 110.
  return (x - d.WindowOrgEx.x) * sx + d.ViewPortOrgEx.x;
}

double TEMFAbstractExport::LogToDevY(double y) const {
  double sx, sy;
  PageScale(sx, sy);
  const TDeviceContextData& d = FDC->Data();
  return (y - d.WindowOrgEx.y) * sy + d.ViewPortOrgEx.y;
}

TrpxPoint TEMFAbstractExport::ApplyWorldTransform(const TrpxPoint& P) const {
  // LogToDevMatrix makes the same test, so mapping a point and using the matrix agree; change both
  // together.
  if (!FEnableTransform || FDC->IsXFormDefault()) return P;
  const TEmfXForm& x = FDC->XForm();
  return {P.X * x.eM11 + P.Y * x.eM21 + x.eDx, P.X * x.eM12 + P.Y * x.eM22 + x.eDy};
}

TrpxPoint TEMFAbstractExport::LogToDevPoint(double X, double Y) const {
  // The order is fixed: the world transform works on logical units, and the page mapping turns its
  // result into device units.
  const TrpxPoint w = ApplyWorldTransform({X, Y});
  return {LogToDevX(static_cast<double>(w.X)), LogToDevY(static_cast<double>(w.Y))};
}

TEmfAffine TEMFAbstractExport::LogToDevMatrix() const {
  double sx, sy;
  PageScale(sx, sy);
  const TDeviceContextData& d = FDC->Data();
  // The formula of LogToDevX multiplied out: with the same numbers the shift is 10 - 100 * 2 =
  // -190, and 150 * 2 - 190 is again 110.
  const TEmfAffine page{sx, 0, 0, sy, d.ViewPortOrgEx.x - d.WindowOrgEx.x * sx,
                        d.ViewPortOrgEx.y - d.WindowOrgEx.y * sy};
  if (!FEnableTransform || FDC->IsXFormDefault()) return page;
  const TEmfXForm& x = FDC->XForm();
  return page.After({x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy});
}

double TEMFAbstractExport::LogToDevSizeX(double L) const {
  const TEmfAffine m = LogToDevMatrix();
  // Takes the length of a horizontal unit step after mapping, which stays right under rotation,
  // where m.a alone could be 0. Lengths below 1, including 0 and negative ones, count as 1 logical
  // unit.
  return std::max(1.0, L) * std::hypot(m.a, m.b);
}

double TEMFAbstractExport::LogToDevSizeY(double L) const {
  const TEmfAffine m = LogToDevMatrix();
  // The same for a vertical step, which is the second column of the map.
  return std::max(1.0, L) * std::hypot(m.c, m.d);
}

// One size for both directions, such as a line width: with scales of 2 and 4, a length of 5 gives
// (10 + 20) / 2 = 15.
double TEMFAbstractExport::LogToDevSize(double L) const { return (LogToDevSizeX(L) + LogToDevSizeY(L)) / 2; }

}  // namespace zetpdf
