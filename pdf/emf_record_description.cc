// Record descriptions, field by field.
#include "pdf/emf_record_description.h"

#include <algorithm>
#include <charconv>

#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using namespace zetemf;

// Appends the items of one record, reading nothing its record does not
// hold: a field outside the record is left out, a list stops at the
// record's end or when the text is full.
class Describer {
 public:
  // Keeps references to both arguments, so the record and the text must outlive the describer.
  // Nothing is buffered here: each call appends to the text at once, and the order of the calls is
  // the order of the items.
  Describer(const TEnhMetaObj& R, TQuickWideFragment& T) : r_(R), t_(T) {}

  void U(std::string_view name, std::uint64_t at) {
    // Contains has to come first: Item already writes the label, so asking it before the bounds
    // check would leave a name without a value for a field the record does not hold.
    if (r_.Contains(at, 4) && Item(name)) Number(r_.U32(at));
  }
  void I(std::string_view name, std::uint64_t at) {
    if (r_.Contains(at, 4) && Item(name)) Number(r_.I32(at));
  }
  void U16(std::string_view name, std::uint64_t at) {
    if (r_.Contains(at, 2) && Item(name)) Number(r_.U16(at));
  }
  void U8(std::string_view name, std::uint64_t at) {
    if (r_.Contains(at, 1) && Item(name)) Number(r_.U8(at));
  }
  void F(std::string_view name, std::uint64_t at) {
    if (r_.Contains(at, 4) && Item(name)) Float(r_.F32(at));
  }
  void Rect(std::string_view name, std::uint64_t at) {
    // All or nothing: a rectangle cut off by the record's end is dropped whole rather than shown
    // with fewer than four numbers.
    if (!r_.Contains(at, 16) || !Item(name)) return;
    const TEmfRect x = r_.Rect(at);
    Number(x.left);
    t_.AddWide(", ");
    Number(x.top);
    t_.AddWide(", ");
    Number(x.right);
    t_.AddWide(", ");
    Number(x.bottom);
  }
  void Pt(std::string_view name, std::uint64_t at) {
    if (!r_.Contains(at, 8) || !Item(name)) return;
    const TEmfPoint p = r_.Point(at);
    Number(p.x);
    t_.AddWide(", ");
    Number(p.y);
  }
  void XForm(std::string_view name, std::uint64_t at) {
    if (!r_.Contains(at, 24) || !Item(name)) return;
    for (int i = 0; i < 6; ++i) {
      if (i > 0) t_.AddWide(", ");
      Float(r_.F32(at + 4ull * i));
    }
  }
  // `count` points of 8 (or, `small`, 4) bytes from `at`.
  void Points(std::string_view name, std::uint64_t at, std::uint64_t count, bool small) {
    // The label ends in a bare colon because each point brings its own leading space, giving "
    // aptl: (1:2) (3:4)". With no points the label still appears alone.
    if (!Item(name, ":")) return;
    const std::uint64_t size = small ? 4 : 8;
    // The count comes from the record and may be far larger than what follows, so the bounds are
    // tested again for each point. The arithmetic is 64-bit: even a count of 4294967295 with
    // 8-byte points cannot wrap the offset back into the record.
    for (std::uint64_t i = 0; i < count && !t_.Full() && r_.Contains(at + size * i, size); ++i) {
      const TEmfPoint p = small ? r_.Point16(at + 4 * i) : r_.Point(at + 8 * i);
      t_.AddWide(" (");
      Number(p.x);
      t_.AddWide(":");
      Number(p.y);
      t_.AddWide(")");
    }
  }
  // `count` palette entries (or colours) from `at`, each "    i: value".
  void Entries(std::uint64_t at, std::uint64_t count) {
    // Numbering starts at 0 for the first entry read, whatever palette index it belongs to: a
    // SetPaletteEntries record with iStart 10 and two entries lists them as 0 and 1.
    for (std::uint64_t i = 0; i < count && !t_.Full() && r_.Contains(at + 4 * i, 4); ++i) {
      t_.AddWide("    ");
      Number(i);
      t_.AddWide(": ");
      Number(r_.U32(at + 4 * i));
    }
  }
  void Text(std::string_view name, std::u16string_view text) {
    if (Item(name)) t_.AddWide(text);
  }

 private:
  // Starts an item and tells the caller whether to append its value. Once the text is full it
  // returns false, so callers skip reading and formatting. Text that fills up later, within the
  // item, is cut by AddWide instead.
  bool Item(std::string_view name, std::string_view colon = ": ") {
    if (t_.Full()) return false;
    t_.AddWide("    ");
    t_.AddWide(name);
    t_.AddWide(colon);
    return true;
  }
  template <typename N>
  void Number(N n) {
    // 24 characters hold any 64-bit integer: at most 20 digits, or a minus sign and 19. to_chars
    // writes no terminating zero, so the length is taken from the end pointer it returns.
    char buf[24];
    t_.AddWide(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf)));
  }
  void Float(float f) {
    // Without a format or precision, to_chars gives the shortest digits that read back as the same
    // float, such as 0.5, and does not depend on the locale. That shortest form fits easily in 32
    // characters.
    char buf[32];
    t_.AddWide(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, f).ptr - buf)));
  }

  const TEnhMetaObj& r_;
  TQuickWideFragment& t_;
};

// A count or offset of the record, 0 where the record does not hold it.
std::uint32_t Word(const TEnhMetaObj& R, std::uint64_t at) { return R.Contains(at, 4) ? R.U32(at) : 0; }

// The items of each record kind that has any; false for the kinds
// described by name only.
bool DescribeFields(const TEnhMetaObj& R, Describer& d) {
  // Offsets count from the start of the record, so the first field after the 8-byte header is at
  // 8. Every case may name fields that a short record lacks, since the describer drops them. A new
  // case must return true, or DescribeRecord adds "etc." after its items.
  const std::uint32_t type = R.iType();
  switch (type) {
    case EMR_Header:
      d.Rect("rclBounds", 8);
      d.Rect("rclFrame", 24);
      d.U("nBytes", 48);
      d.U("nRecords", 52);
      d.U16("nHandles", 56);
      d.U("nPalEntries", 68);
      d.Pt("szlDevice", 72);
      d.Pt("szlMillimeters", 80);
      return true;
    case EMR_PolyBezier: case EMR_Polygon: case EMR_Polyline: case EMR_PolyBezierTo: case EMR_PolylineTo:
      d.Rect("rclBounds", 8);
      // The number shown is what the record claims. The list after it may be shorter, as it ends
      // with the record or the text.
      d.U("cptl", 24);
      d.Points("aptl", 28, Word(R, 24), false);
      return true;
    case EMR_PolyBezier16: case EMR_Polygon16: case EMR_Polyline16: case EMR_PolyBezierTo16:
    case EMR_PolylineTo16:
      d.Rect("rclBounds", 8);
      d.U("cpts", 24);
      d.Points("apts", 28, Word(R, 24), true);
      return true;
    case EMR_PolyPolyline: case EMR_PolyPolygon: case EMR_PolyPolyline16: case EMR_PolyPolygon16: {
      const bool small = type == EMR_PolyPolyline16 || type == EMR_PolyPolygon16;
      // Widened to 64 bits before the multiplication below. The points follow one 4-byte count per
      // polygon, and those counts start at 32: with 3 polygons the points begin at 32 + 4 * 3 =
      // 44. The per-polygon counts themselves are not listed, so the points appear as one run.
      const std::uint64_t polys = Word(R, 24);
      d.Rect("rclBounds", 8);
      d.U("nPolys", 24);
      d.U(small ? "cpts" : "cptl", 28);
      d.Points(small ? "apts" : "aptl", 32 + 4 * polys, Word(R, 28), small);
      return true;
    }
    case EMR_SetWindowExtEx: case EMR_SetViewPortExtEx: d.Pt("szlExtent", 8); return true;
    case EMR_SetWindowOrgEx: case EMR_SetViewPortOrgEx: case EMR_SetBrushOrgEx: d.Pt("ptlOrigin", 8); return true;
    case EMR_EoF:
      d.U("nPalEntries", 8);
      d.U("offPalEntries", 12);
      // The entries are found through the record's own offset. If either field lies outside the
      // record, Word gives 0 for it, and a count of 0 lists nothing.
      d.Entries(Word(R, 12), Word(R, 8));
      return true;
    case EMR_SetPixelV:
      d.Pt("ptlPixel", 8);
      d.U("crColor", 16);
      return true;
    case EMR_SetMapperFlags: d.U("dwFlags", 8); return true;
    case EMR_SetMapMode: case EMR_SetBkMode: case EMR_SetPolyFillMode: case EMR_SetRop2:
    case EMR_SetStretchBltMode: case EMR_SetTextAlign: case EMR_SetICMMode: case EMR_SetLayout:
    case EMR_SelectClipPath:
      d.U("iMode", 8);
      return true;
    case EMR_SetArcDirection: d.U("iArcDirection", 8); return true;
    case EMR_SetTextColor: case EMR_SetBkColor: d.U("crColor", 8); return true;
    case EMR_OffsetClipRgn: d.Pt("ptlOffset", 8); return true;
    case EMR_MoveToEx: case EMR_LineTo: d.Pt("ptl", 8); return true;
    case EMR_ExcludeClipRect: case EMR_IntersectClipRect: d.Rect("rclClip", 8); return true;
    case EMR_ScaleViewportExtEx: case EMR_ScaleWindowExtEx:
      d.I("xNum", 8);
      d.I("xDenom", 12);
      d.I("yNum", 16);
      d.I("yDenom", 20);
      return true;
    case EMR_RestoreDC: d.I("iRelative", 8); return true;
    case EMR_SetWorldTransform: d.XForm("xform", 8); return true;
    case EMR_ModifyWorldTransform:
      d.XForm("xform", 8);
      d.U("iMode", 32);
      return true;
    case EMR_SelectObject: case EMR_DeleteObject: d.U("ihObject", 8); return true;
    case EMR_SelectPalette: d.U("ihPal", 8); return true;
    case EMR_CreatePen:
      d.U("ihPen", 8);
      d.U("lopnStyle", 12);
      // The width is stored as a point of which only x counts, so the four bytes at 20 are passed
      // over and the colour is read at 24.
      d.I("lopnWidth", 16);
      d.U("lopnColor", 24);
      return true;
    case EMR_ExtCreatePen:
      d.U("ihPen", 8);
      d.U("elpPenStyle", 28);
      d.U("elpWidth", 32);
      d.U("elpBrushStyle", 36);
      d.U("elpColor", 40);
      return true;
    case EMR_CreateBrushIndirect:
      d.U("ihBrush", 8);
      d.U("lbStyle", 12);
      d.U("lbColor", 16);
      d.U("lbHatch", 20);
      return true;
    case EMR_CreateMonoBrush: case EMR_CreateDIBPatternBrushPt:
      d.U("ihBrush", 8);
      d.U("iUsage", 12);
      return true;
    case EMR_AngleArc:
      d.Pt("ptlCenter", 8);
      d.U("nRadius", 16);
      d.F("eStartAngle", 20);
      d.F("eSweepAngle", 24);
      return true;
    case EMR_Ellipse: case EMR_Rectangle: d.Rect("rclBox", 8); return true;
    case EMR_RoundRect:
      d.Rect("rclBox", 8);
      d.Pt("szlCorner", 24);
      return true;
    case EMR_Arc: case EMR_Chord: case EMR_Pie: case EMR_ArcTo:
      d.Rect("rclBox", 8);
      d.Pt("ptlStart", 24);
      d.Pt("ptlEnd", 32);
      return true;
    case EMR_CreatePalette:
      d.U("ihPal", 8);
      d.U16("palNumEntries", 14);
      // The count is a 16-bit field directly before the entries at 16. Word would read four bytes
      // and mix the start of the first entry into the count, hence the separate two-byte check.
      d.Entries(16, R.Contains(14, 2) ? R.U16(14) : 0);
      return true;
    case EMR_SetPaletteEntries:
      d.U("ihPal", 8);
      d.U("iStart", 12);
      d.U("cEntries", 16);
      d.Entries(20, Word(R, 16));
      return true;
    case EMR_ResizePalette:
      d.U("ihPal", 8);
      d.U("cEntries", 12);
      return true;
    case EMR_SetMiterLimit: d.U("eMiterLimit", 8); return true;
    case EMR_FillPath: case EMR_StrokeAndFillPath: case EMR_StrokePath: d.Rect("rclBounds", 8); return true;
    case EMR_GDIComment: d.U("cbData", 8); return true;
    case EMR_ExtSelectClipRgn:
      d.U("cbRgnData", 8);
      d.U("iMode", 12);
      // Lies inside the region data that starts at 16. A record that carries no region data ends
      // before it, and the item is then left out.
      d.U("nCount", 24);
      return true;
    case EMR_BitBlt: case EMR_StretchBlt: case EMR_MaskBlt: case EMR_AlphaBlend: case EMR_TransparentBlt:
      d.Rect("rclBounds", 8);
      d.I("xDest", 24);
      d.I("yDest", 28);
      d.I("cxDest", 32);
      d.I("cyDest", 36);
      d.U("dwRop", 40);
      return true;
    case EMR_StretchDIBits:
      d.Rect("rclBounds", 8);
      d.I("xDest", 24);
      d.I("yDest", 28);
      d.I("cxSrc", 40);
      // Here the raster operation and destination size come after the source fields, unlike in the
      // block transfers above, so the two layouts cannot share a case.
      d.I("cySrc", 44);
      d.U("dwRop", 68);
      d.I("cxDest", 72);
      d.I("cyDest", 76);
      return true;
    case EMR_SetDIBitsToDevice:
      d.Rect("rclBounds", 8);
      d.I("xDest", 24);
      d.I("yDest", 28);
      d.I("cxSrc", 40);
      d.I("cySrc", 44);
      return true;
    case EMR_ExtCreateFontIndirectW: {
      d.U("ihFont", 8);
      d.I("lfHeight", 12);
      d.I("lfWidth", 16);
      d.I("lfEscapement", 20);
      d.I("lfWeight", 28);
      d.U8("lfItalic", 32);
      d.U8("lfCharSet", 35);
      // The face name is a fixed field of 32 UTF-16 units, 64 bytes, and is read only when all of
      // it is present.
      if (R.Contains(40, 64)) {
        std::u16string face = R.ReadWideString(32, 40);
        // Cuts at the first zero, since the rest of the field is padding. A name filling all 32
        // units has no zero: find then returns npos, and the minimum keeps the full length.
        face.resize(std::min(face.size(), face.find(u'\0')));
        d.Text("lfFaceName", face);
      }
      return true;
    }
    case EMR_ExtTextOutA: case EMR_ExtTextOutW: {
      d.Rect("rclBounds", 8);
      d.U("iGraphicsMode", 24);
      d.Pt("ptlReference", 36);
      d.U("nChars", 44);
      d.U("fOptions", 52);
      d.Rect("rcl", 56);
      // The characters, as far as the record holds them.
      const std::uint64_t unit = type == EMR_ExtTextOutW ? 2 : 1;
      const std::uint64_t at = Word(R, 48);
      // Whole characters between the string's offset and the record's end. The comparison comes
      // first because the unsigned subtraction would wrap for an offset past the end. In a
      // 100-byte record with offset 76, wide text has room for (100 - 76) / 2 = 12 characters, so
      // a claimed 20 becomes 12.
      const std::uint64_t room = at < R.P().size() ? (R.P().size() - at) / unit : 0;
      // The third limit avoids reading and converting more characters than the description could
      // take.
      const std::uint64_t n = std::min<std::uint64_t>({Word(R, 44), room, kDescriptionSize});
      if (type == EMR_ExtTextOutW) {
        d.Text("string", R.ReadWideString(n, at));
      } else {
        // Converted through the code page first, because the narrow AddWide widens byte by byte
        // and suits only ASCII.
        d.Text("string", zet::AnsiToWide(R.ReadAnsiString(n, at)));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Appends what still fits and silently drops the rest: with a limit of 100 and 98 units held, a
// string of 5 adds 2. The inner minimum keeps the subtraction from going below zero.
void TQuickWideFragment::AddWide(std::u16string_view s) {
  const std::size_t room = FMaxSize - std::min(FMaxSize, FText.size());
  FText.append(s.substr(0, std::min(room, s.size())));
}

void TQuickWideFragment::AddWide(std::string_view Ascii) {
  for (char c : Ascii) {
    if (FText.size() >= FMaxSize) return;
    // The step through unsigned char prevents sign extension: where char is signed, byte 0xE9
    // would otherwise become 0xFFE9 instead of 0x00E9.
    FText.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
}

// Returns a string literal, which the caller must not free, or null for a type outside the list.
const char* EmfRecordName(std::uint32_t Type) {
  switch (Type) {
// Expands the same list that declares the player's handlers, so a record added there gets its name
// here too. Two entries with one number would not compile, as they make duplicate cases.
#define ZET_EMF_NAME(name, number) \
  case number: return #name;
    ZET_EMF_RECORD_TYPES(ZET_EMF_NAME)
#undef ZET_EMF_NAME
    default: return nullptr;
  }
}

// The result is one line: "EMR_", the name, then the items, each led by four spaces. A type with
// neither a name nor a case gives "EMR_    etc.".
std::u16string DescribeRecord(const TEnhMetaObj& Record) {
  TQuickWideFragment text(kDescriptionSize);
  text.AddWide("EMR_");
  if (const char* name = EmfRecordName(Record.iType())) text.AddWide(name);
  Describer d(Record, text);
  if (!DescribeFields(Record, d)) text.AddWide("    etc.");
  return text.Text();
}

}  // namespace zetpdf
