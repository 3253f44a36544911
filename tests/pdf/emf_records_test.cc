// The metafile record model: field reads, variable parts, stock objects,
// bitmaps, and damaged records.
#include "pdf/emf_records.h"

#include <gtest/gtest.h>

#include "tests/pdf/support/emf_test_util.h"

namespace zetpdf {
namespace {

using zetpdf_test::EmfBytes;

// A record of `type` with `body` after its header.
std::string Rec(std::uint32_t type, const EmfBytes& body) {
  EmfBytes r;
  r.U32(type).U32(static_cast<std::uint32_t>(8 + body.size())).Bytes(body.str());
  return r.str();
}

// EMR_EXTTEXTOUTW with the text's units and advances (pairs with ETO_PDY).
std::string TextRecord(std::u16string_view units, const std::vector<std::int32_t>& dx, std::uint32_t options) {
  EmfBytes b;
  b.I32(2).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1);
  const std::uint32_t off_string = 76;
  const std::uint32_t off_dx = dx.empty() ? 0 : off_string + static_cast<std::uint32_t>((2 * units.size() + 3) / 4 * 4);
  b.I32(0).I32(0).U32(static_cast<std::uint32_t>(units.size())).U32(off_string).U32(options);
  b.I32(0).I32(0).I32(0).I32(0).U32(off_dx);
  b.Wide(units).Pad4();
  for (std::int32_t d : dx) b.I32(d);
  return Rec(zetemf::EMR_ExtTextOutW, b);
}

TEST(EmfRecords, AHeaderOnlyRecordHoldsItsTypeAndSize) {
  const auto o = MakeRecordObject(Rec(33, EmfBytes()));
  EXPECT_EQ(o->iType(), 33u);
  EXPECT_EQ(o->nSize(), 8u);
  EXPECT_EQ(o->P().size(), 8u);
  // A copy takes nSize bytes, not what follows them.
  const auto copy = TEnhMetaObj::CreateRec(Rec(33, EmfBytes()) + "trailing");
  EXPECT_EQ(copy->P().size(), 8u);
}

TEST(EmfRecords, TextAdvancesAndLength) {
  // ETO_PDY: pairs; the horizontal members are the advances.
  const auto pdy = MakeRecordObject(TextRecord(u"ab", {5, 7, 9, 11}, zetemf::ETO_PDY));
  const auto& t = static_cast<const TEMRExtTextOutWObj&>(*pdy);
  EXPECT_EQ(t.OutputDx(), (std::vector<std::int32_t>{5, 9}));
  EXPECT_EQ(t.OutputDy(), (std::vector<std::int32_t>{7, 11}));
  EXPECT_EQ(t.TextLength(), 14);
  // A negative advance (0xFFFFFFF6) adds nothing.
  const auto neg = MakeRecordObject(TextRecord(u"ab", {-10, 20}, 0));
  EXPECT_EQ(static_cast<const TEMRExtTextOutWObj&>(*neg).TextLength(), 20);
  EXPECT_TRUE(static_cast<const TEMRExtTextOutWObj&>(*neg).OutputDy().empty());
  // Right to left: reversed end to end.
  const auto rtl = MakeRecordObject(TextRecord(u"abc", {}, 0));
  EXPECT_EQ(static_cast<const TEMRExtTextOutWObj&>(*rtl).OutputString("Arial", true), u"cba");
}

TEST(EmfRecords, GlyphIndicesBackToCharacters) {
  // No characters: no font is asked (an unknown family would fall back).
  const auto none = MakeRecordObject(TextRecord(u"", {}, zetemf::ETO_GLYPH_INDEX));
  EXPECT_EQ(static_cast<const TEMRExtTextOutWObj&>(*none).OutputString("No Such Family", false), u"");
  // Glyphs of Liberation Sans (the face "Arial" resolves to): the glyph of
  // "A" and one the font has no character for.
  const std::u16string glyphs = {36, 0};
  const auto t = MakeRecordObject(TextRecord(glyphs, {}, zetemf::ETO_GLYPH_INDEX));
  const std::u16string text = static_cast<const TEMRExtTextOutWObj&>(*t).OutputString("Arial", false);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0], u'A');
  EXPECT_EQ(text[1], u'?');
}

TEST(EmfRecords, StockObjects) {
  struct Case {
    std::uint32_t index;
    bool stock, brush, pen, font, palette, object;
  };
  const Case cases[] = {
      {0x80000000, true, true, false, false, false, true},   // WHITE_BRUSH
      {0x80000005, true, true, false, false, false, true},   // NULL_BRUSH
      {0x80000008, true, false, true, false, false, true},   // NULL_PEN
      {0x80000009, true, false, false, false, false, false}, // none
      {0x8000000D, true, false, false, true, false, true},   // SYSTEM_FONT
      {0x8000000F, true, false, false, false, true, false},  // DEFAULT_PALETTE
      {0x80000012, true, true, false, false, false, true},   // DC_BRUSH
      {0x80000013, true, false, true, false, false, true},   // DC_PEN
      {0x80000014, false, false, false, false, false, false},
      {5, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(IsStockObject(c.index), c.stock);
    EXPECT_EQ(IsStockBrush(c.index), c.brush);
    EXPECT_EQ(IsStockPen(c.index), c.pen);
    EXPECT_EQ(IsStockFont(c.index), c.font);
    EXPECT_EQ(IsStockPalette(c.index), c.palette);
    EXPECT_EQ(StockObject(c.index) != nullptr, c.object);
  }
  // Each stock record carries its own number with the high bit.
  EXPECT_EQ(StockObject(0x8000000D)->U32(8), 0x8000000Du);
  EXPECT_EQ(StockObject(0x8000000D)->iType(), zetemf::EMR_ExtCreateFontIndirectW);
  EXPECT_EQ(StockObject(0x80000005)->U32(12), zetemf::BS_NULL);
}

TEST(EmfRecords, HeaderExtension) {
  struct Case {
    std::uint32_t size, off_description;
    int extension;
  };
  const Case cases[] = {{108, 0, 2}, {100, 0, 1}, {88, 0, 0}, {120, 100, 1}, {88, 108, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EmfBytes b;
    for (std::uint32_t i = 8; i < c.size; i += 4) b.U32(i == 64 ? c.off_description : 0);
    const auto h = MakeRecordObject(Rec(1, b));
    EXPECT_EQ(static_cast<const TEnhMetaHeaderObj&>(*h).Extension(), c.extension);
  }
}

TEST(EmfRecords, PolyPolygonPoints) {
  EmfBytes b;
  b.I32(0).I32(0).I32(0).I32(0).U32(2).U32(5);  // bounds, 2 polygons, 5 points
  b.U32(2).U32(3);
  for (int i = 0; i < 5; ++i) b.U16(static_cast<std::uint16_t>(10 * i)).U16(static_cast<std::uint16_t>(-i));
  const auto o = MakeRecordObject(Rec(zetemf::EMR_PolyPolygon16, b));
  const auto& p = static_cast<const TEMRPolyPolygon16Obj&>(*o);
  EXPECT_EQ(p.GetPolyPoint(0, 1).x, 10);
  EXPECT_EQ(p.GetPolyPoint(1, 0).x, 20);
  EXPECT_EQ(p.GetPolyPoint(1, 2).x, 40);
  EXPECT_EQ(p.GetPolyPoint(1, 2).y, -4);  // sign-extended
  EXPECT_THROW(p.GetPolyPoint(1, 3), EEmfError);
  EXPECT_THROW(p.GetPolyPoint(2, 0), EEmfError);
}

// The region of EMR_EXTSELECTCLIPRGN: its data from byte 16 (the header,
// then the rectangles), read rectangle by rectangle; without data, none.
TEST(EmfRecords, ClipRegionData) {
  EmfBytes rgn;
  rgn.U32(64).U32(zetemf::RGN_COPY).U32(32).U32(1).U32(2).U32(32).I32(0).I32(0).I32(50).I32(50);
  rgn.I32(1).I32(2).I32(3).I32(4).I32(30).I32(31).I32(50).I32(51);
  const std::string record = Rec(zetemf::EMR_ExtSelectClipRgn, rgn);
  const auto o = MakeRecordObject(record);
  const auto& c = static_cast<const TEMRExtSelectClipRgnObj&>(*o);
  EXPECT_EQ(c.PRegionData(), std::string_view(record).substr(16));
  ASSERT_EQ(c.RegionCount(), 2u);
  const TEmfRect first = c.GetRegion(0), second = c.GetRegion(1);
  EXPECT_EQ((std::vector<std::int32_t>{first.left, first.top, first.right, first.bottom}),
            (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ((std::vector<std::int32_t>{second.left, second.top, second.right, second.bottom}),
            (std::vector<std::int32_t>{30, 31, 50, 51}));
  EXPECT_THROW(c.GetRegion(2), EEmfError);
  const auto none = MakeRecordObject(Rec(zetemf::EMR_ExtSelectClipRgn, EmfBytes().U32(0).U32(zetemf::RGN_COPY)));
  EXPECT_TRUE(static_cast<const TEMRExtSelectClipRgnObj&>(*none).PRegionData().empty());
  EXPECT_EQ(static_cast<const TEMRExtSelectClipRgnObj&>(*none).RegionCount(), 0u);
}

// Records whose counts or offsets point outside them: the error, never a
// read beyond the record (the sanitizers watch).
TEST(EmfRecords, DamagedRecordsRaiseTheFormatError) {
  const auto check = [](const std::string& record, auto read) {
    try {
      const auto o = MakeRecordObject(record);
      read(*o);
      ADD_FAILURE() << "no error";
    } catch (const EEmfError& e) {
      EXPECT_STREQ(e.what(), kEmfFormatError);
    }
  };
  // Text whose string or advances lie beyond the record.
  std::string text = TextRecord(u"abcd", {1, 2, 3, 4}, 0);
  std::string far_string = text;
  far_string[48] = static_cast<char>(0xF0);
  check(far_string, [](const TEnhMetaObj& o) { static_cast<const TEMRExtTextOutWObj&>(o).RawString(); });
  std::string many = text;
  many[44 + 3] = 0x40;  // nChars = 0x40000004
  check(many, [](const TEnhMetaObj& o) { static_cast<const TEMRExtTextOutWObj&>(o).OutputDx(); });
  check(many, [](const TEnhMetaObj& o) { static_cast<const TEMRExtTextOutWObj&>(o).RawString(); });
  // Poly-polygon counts beyond the points, and a count that wraps.
  EmfBytes pp;
  pp.I32(0).I32(0).I32(0).I32(0).U32(2).U32(3).U32(2).U32(2);
  for (int i = 0; i < 3; ++i) pp.U32(0);
  check(Rec(zetemf::EMR_PolyPolygon16, pp), [](const TEnhMetaObj&) {});
  EmfBytes wrap;
  wrap.I32(0).I32(0).I32(0).I32(0).U32(0xFFFFFFFF).U32(1).U32(1).U32(0);
  check(Rec(zetemf::EMR_PolyPolygon, wrap), [](const TEnhMetaObj&) {});
  // A region announcing more rectangles than it holds.
  EmfBytes rgn;
  rgn.U32(48).U32(zetemf::RGN_COPY).U32(32).U32(1).U32(1000).U32(16000).I32(0).I32(0).I32(1).I32(1);
  rgn.I32(0).I32(0).I32(1).I32(1);
  check(Rec(zetemf::EMR_ExtSelectClipRgn, rgn),
        [](const TEnhMetaObj& o) { static_cast<const TEMRExtSelectClipRgnObj&>(o).RegionCount(); });
  // Region data announced, but the record ends inside its header.
  EmfBytes cut;
  cut.U32(32).U32(zetemf::RGN_COPY).U32(32).U32(1).U32(1);
  for (auto read : {+[](const TEnhMetaObj& o) { static_cast<const TEMRExtSelectClipRgnObj&>(o).PRegionData(); },
                    +[](const TEnhMetaObj& o) { static_cast<const TEMRExtSelectClipRgnObj&>(o).RegionCount(); }}) {
    check(Rec(zetemf::EMR_ExtSelectClipRgn, cut), read);
  }
  // Fixed fields beyond a short record, and a size field that lies.
  check(Rec(zetemf::EMR_SetTextColor, EmfBytes()), [](const TEnhMetaObj& o) { o.U32(8); });
  EXPECT_THROW(TEnhMetaObj(std::string("\x01\0\0\0\x40\0\0\0", 8)), EEmfError);
  EXPECT_THROW(TEnhMetaObj::CreateRec(std::string("\x01\0\0\0\x04\0\0\0", 8)), EEmfError);
}

// --- bitmaps -----------------------------------------------------------------

// A StretchDIBits record holding `info` and `bits`.
std::string DibRecord(std::uint32_t type, const std::string& info, const std::string& bits) {
  EmfBytes b;
  // The fixed part of EMR_STRETCHDIBITS (80 bytes), then info and bits.
  const std::uint32_t off_bmi = 80, off_bits = 80 + static_cast<std::uint32_t>(info.size());
  b.I32(0).I32(0).I32(0).I32(0);          // bounds
  b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // dest x, y, src x, y, cx, cy
  b.U32(off_bmi).U32(static_cast<std::uint32_t>(info.size())).U32(off_bits).U32(static_cast<std::uint32_t>(bits.size()));
  b.U32(0).U32(zetemf::SRCCOPY).I32(0).I32(0);
  b.Bytes(info).Bytes(bits);
  return Rec(type, b);
}

std::string InfoHeader(std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t compression = 0,
                       std::uint32_t used = 0) {
  EmfBytes b;
  b.U32(40).I32(w).I32(h).U16(1).U16(bpp).U32(compression).U32(0).I32(0).I32(0).U32(used).U32(0);
  return b.str();
}

std::string Pixels(const TEmfBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height; ++y) {
    for (int x = 0; x < b.Width; ++x) {
      const std::uint8_t* p = b.Pixel(x, y);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X ", p[2], p[1], p[0], p[3]);
      s += buf;
    }
    s += "| ";
  }
  return s;
}

TEST(EmfBitmaps, DepthsOrientationsAndPadding) {
  struct Case {
    const char* name;
    std::string info, bits;
    const char* pixels;  // RRGGBBAA per pixel, rows from the top
  };
  const std::string two_colours = std::string("\x00\x00\xFF\x00", 4) + std::string("\xFF\x00\x00\x00", 4);  // red, blue
  const Case cases[] = {
      // 1 bit, bottom-up: the first row in the bits is the bottom one.
      {"1 bit", InfoHeader(3, 2, 1) + two_colours, std::string("\x40\0\0\0\xA0\0\0\0", 8),
       "0000FFFF FF0000FF 0000FFFF | FF0000FF 0000FFFF FF0000FF | "},
      // 4 bits, top-down, an index beyond the table reads as black.
      {"4 bit", InfoHeader(2, -1, 4, 0, 2) + two_colours, std::string("\x1F\0\0\0", 4),
       "0000FFFF 000000FF | "},
      // 24 bits with rows padded to four bytes.
      {"24 bit", InfoHeader(1, 2, 24), std::string("\x01\x02\x03\0\x04\x05\x06\0", 8),
       "060504FF | 030201FF | "},
      // 16 bits, 5-5-5.
      {"16 bit", InfoHeader(1, -1, 16), std::string("\x1F\x7C\0\0", 4), "FF00FFFF | "},
      // 32 bits through bit fields (red in the low byte), top-down.
      {"bitfields", InfoHeader(1, -1, 32, 3) + EmfBytes().U32(0xFF).U32(0xFF00).U32(0xFF0000).str(),
       std::string("\x11\x22\x33\x44", 4), "112233FF | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto o = MakeRecordObject(DibRecord(zetemf::EMR_StretchDIBits, c.info, c.bits));
    const auto bmp = static_cast<const TEMRBitmap&>(*o).GetBitmap();
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(Pixels(*bmp), c.pixels);
  }
}

TEST(EmfBitmaps, DamagedAndUnreadBitmaps) {
  const auto bitmap = [](const std::string& info, const std::string& bits) {
    const auto o = MakeRecordObject(DibRecord(zetemf::EMR_StretchDIBits, info, bits));
    return static_cast<const TEMRBitmap&>(*o).GetBitmap();
  };
  // Rows beyond the bits, a colour table beyond the info, absurd sizes.
  EXPECT_THROW(bitmap(InfoHeader(100, 100, 24), std::string(12, '\0')), EEmfError);
  EXPECT_THROW(bitmap(InfoHeader(2, 2, 8), std::string(8, '\0')), EEmfError);
  EXPECT_THROW(bitmap(InfoHeader(1 << 20, 1 << 20, 1), std::string(8, '\0')), EEmfError);
  EXPECT_THROW(bitmap(InfoHeader(0, 1, 24), std::string(8, '\0')), EEmfError);
  EXPECT_THROW(bitmap(InfoHeader(1, 1, 7), std::string(8, '\0')), EEmfError);
  // Run-length bitmaps are not read.
  EXPECT_FALSE(bitmap(InfoHeader(1, 1, 8, zetemf::BI_RLE8) + std::string(1024, '\0'), std::string(8, '\0')));
}

TEST(EmfBitmaps, AlphaIsUnpremultipliedAndClamped) {
  // Blue, green, red, alpha as stored (premultiplied), top-down.
  const std::string bits = std::string("\x40\x80\x20\x80", 4)    // (64, 128, 32) at alpha 128
                           + std::string("\x10\x20\x30\x00", 4)  // alpha 0
                           + std::string("\xC8\x64\x32\x64", 4)  // blue 200 over alpha 100: not premultiplied
                           + std::string("\x0A\x0B\x0C\xFF", 4);
  EmfBytes b;
  b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(4).I32(1);  // bounds, dest, size
  b.U32(0x01FF0000).I32(0).I32(0);                              // blend, src
  for (int i = 0; i < 6; ++i) b.F32(i == 0 || i == 3 ? 1 : 0);  // xformSrc
  const std::string info = InfoHeader(4, -1, 32);
  b.U32(0).U32(0).U32(108).U32(static_cast<std::uint32_t>(info.size())).U32(108 + 40).U32(16).I32(4).I32(1);
  b.Bytes(info).Bytes(bits);
  const auto o = MakeRecordObject(Rec(zetemf::EMR_AlphaBlend, b));
  const auto& blend = static_cast<const TEMRAlphaBlendObj&>(*o);
  const auto png = blend.GetPngObject();
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(Pixels(*png), "40FF8080 00000000 80FFFF64 0C0B0AFF | ");
  EXPECT_TRUE(png->HasAlpha);
  const auto opaque = blend.GetBitmap24();
  EXPECT_EQ(Pixels(*opaque), "40FF80FF 000000FF 80FFFFFF 0C0B0AFF | ");
}

}  // namespace
}  // namespace zetpdf
