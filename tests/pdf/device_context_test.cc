// The drawing state of a metafile playback: defaults, selected objects and
// the properties derived from them.
#include "pdf/device_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/pdf/support/emf_test_util.h"

namespace zetpdf {
namespace {

using zetpdf_test::EmfBytes;

// Feeds hand-built metafile records to a TDeviceContext and checks the pen, brush, font and
// alignment values it derives from them. Rec wraps a body in type and size, counting those 8 bytes
// in the size, so a 20-byte pen body gives 28; FontRecord builds a font body on top of it. The
// tests keep the record objects in unique_ptrs and put raw pointers into the table, so the owners
// must outlive every use of the context.
std::unique_ptr<TEnhMetaObj> Rec(std::uint32_t type, const EmfBytes& body) {
  EmfBytes r;
  r.U32(type).U32(static_cast<std::uint32_t>(8 + body.size())).Bytes(body.str());
  return MakeRecordObject(r.str());
}

// The body is the object index followed by a LOGFONTW: five 32-bit values, eight single bytes
// beginning with the italic flag, and a face name padded to exactly 32 UTF-16 units.
std::unique_ptr<TEnhMetaObj> FontRecord(std::uint32_t index, std::int32_t height, std::int32_t weight,
                                        std::uint8_t italic) {
  EmfBytes b;
  b.U32(index).I32(height).I32(0).I32(0).I32(0).I32(weight);
  b.Bytes(std::string{static_cast<char>(italic), 0, 0, 0, 0, 0, 0, 0});
  std::u16string face = u"Liberation Sans";
  face.resize(32, u'\0');
  b.Wide(face);
  return Rec(zetemf::EMR_ExtCreateFontIndirectW, b);
}

TEST(DeviceContext, FreshDefaults) {
  TDeviceContext dc;
  dc.Init();
  EXPECT_EQ(dc.PenWidth(), 1);
  EXPECT_EQ(dc.PenColor(), 0u);
  EXPECT_EQ(dc.PenStyle(), 0u);
  EXPECT_EQ(dc.PenEndCap(), 0x200u);
  EXPECT_EQ(dc.PenLineJoin(), 0x2000u);
  EXPECT_EQ(dc.FontFamily(), u"Serif");
  EXPECT_EQ(dc.FontSize(), 12);
  EXPECT_EQ(dc.FontWeight(), 400);
  EXPECT_EQ(dc.FontCharSet(), 1);
  EXPECT_EQ(dc.BrushColor(), 0xFFFFFFu);
  EXPECT_EQ(dc.HAlign(), haLeft);
  EXPECT_EQ(dc.VAlign(), vaTop);
  EXPECT_EQ(dc.MiterLimit(), 4.0f);
  EXPECT_TRUE(dc.IsXFormDefault());
  EXPECT_EQ(dc.MapMode(), zetemf::MM_TEXT);
  EXPECT_EQ(dc.PolyFillMode(), zetemf::ALTERNATE);
}

TEST(DeviceContext, FontProperties) {
  // Height and weight are negative on purpose: FontSize and FontWeight give magnitudes, 16 and
  // 700, while FontHeight keeps the sign.
  const auto font = FontRecord(1, -16, -700, 1);
  const auto odd_italic = FontRecord(2, 20, 400, 255);
  // The position in the table is the object's index, so slot 0 stays empty and each record sits at
  // the number it was created with.
  TEnhMetaObjArray objects = {nullptr, font.get(), odd_italic.get()};
  TDeviceContext dc;
  dc.Init();
  dc.SelectObject(1, objects);
  EXPECT_EQ(dc.FontFamily(), u"Liberation Sans");
  EXPECT_EQ(dc.FontSize(), 16);
  EXPECT_EQ(dc.FontHeight(), -16);
  EXPECT_EQ(dc.FontWeight(), 700);
  EXPECT_TRUE(dc.FontItalic());
  dc.SelectObject(2, objects);
  EXPECT_FALSE(dc.FontItalic());  // only exactly 1 is italic
  // An index the table does not have, or an empty slot: nothing changes.
  dc.SelectObject(7, objects);
  dc.SelectObject(0, objects);
  EXPECT_EQ(dc.FontSize(), 20);
}

TEST(DeviceContext, MiterLimitStoredAsIntegerOrFloat) {
  struct Case {
    std::uint32_t bits;
    float expected;
  };
  const auto bits_of = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  // The same 32 bits may hold an integer or a float. The bits of 10.0f come back as 10, but those
  // of 0.5f are expected as the integer 1056964608.
  const Case cases[] = {{10, 10.0f}, {bits_of(10.0f), 10.0f}, {bits_of(0.5f), static_cast<float>(bits_of(0.5f))}};
  for (const Case& c : cases) {
    TDeviceContext dc;
    dc.Init();
    dc.Data().MiterLimit = c.bits;
    EXPECT_EQ(dc.MiterLimit(), c.expected) << c.bits;
  }
}

TEST(DeviceContext, BrushesAndPens) {
  TDeviceContext dc;
  dc.Init();
  const TEnhMetaObjArray none;
  // Indexes with the high bit set name stock objects, which need no table entry, so an empty table
  // is enough.
  dc.SelectObject(0x80000005, none);  // NULL_BRUSH
  EXPECT_EQ(dc.BrushStyle(), 1u);
  EXPECT_EQ(dc.BrushColor(), 0x1FFFFFFFu);
  // A pattern brush is no plain brush: style 0, white.
  EmfBytes pattern;
  pattern.U32(3).U32(0).U32(32).U32(0).U32(32).U32(0);
  const auto brush = Rec(zetemf::EMR_CreateDIBPatternBrushPt, pattern);
  const TEnhMetaObjArray objects = {nullptr, nullptr, nullptr, brush.get()};
  dc.SelectObject(3, objects);
  EXPECT_EQ(dc.BrushStyle(), 0u);
  EXPECT_EQ(dc.BrushColor(), 0xFFFFFFu);
  dc.SelectObject(0x80000008, none);  // NULL_PEN
  EXPECT_EQ(dc.PenStyle(), zetemf::PS_NULL);
}

TEST(DeviceContext, Alignment) {
  struct Case {
    std::uint32_t mode;
    TrpxHAlign h;
    TrpxVAlign v;
  };
  // The horizontal part sits in bits 2 and 4, the vertical part in 8 and 16. 0x1E is 0x18 + 6 and
  // so centres both ways; 6 contains the bit of 2, so right and centre differ only by bit 4.
  const Case cases[] = {{0x18, haLeft, vaCenter}, {0x8, haLeft, vaBottom}, {6, haCenter, vaTop},
                        {2, haRight, vaTop},      {0x1E, haCenter, vaCenter}};
  for (const Case& c : cases) {
    TDeviceContext dc;
    dc.Init();
    dc.Data().TextAlignmentMode = c.mode;
    EXPECT_EQ(dc.HAlign(), c.h) << c.mode;
    EXPECT_EQ(dc.VAlign(), c.v) << c.mode;
  }
}

TEST(DeviceContext, IdentityWithinATolerance) {
  TDeviceContext dc;
  dc.Init();
  dc.Data().XForm = {1, 0.0004f, 0, 1, 0.0004f, 0};
  EXPECT_TRUE(dc.IsXFormDefault());
  dc.Data().XForm = {1, 0, 0, 1, 0.001f, 0};
  EXPECT_FALSE(dc.IsXFormDefault());
}

TEST(DeviceContext, ForgetObject) {
  EmfBytes pen;
  pen.U32(4).U32(zetemf::PS_DASH).I32(3).I32(0).U32(0xFF);
  const auto p = Rec(zetemf::EMR_CreatePen, pen);
  const auto f = FontRecord(5, -10, 400, 0);
  const TEnhMetaObjArray objects = {nullptr, nullptr, nullptr, nullptr, p.get(), f.get()};
  TDeviceContext dc;
  dc.Init();
  dc.SelectObject(4, objects);
  dc.SelectObject(5, objects);
  dc.ForgetObject(6);  // matches nothing
  EXPECT_EQ(dc.PenStyle(), zetemf::PS_DASH);
  // Forgetting the selected pen brings back the default style 0, while the font from slot 5 stays
  // selected.
  dc.ForgetObject(4);
  EXPECT_EQ(dc.PenStyle(), 0u);
  EXPECT_EQ(dc.FontSize(), 10);
}

}  // namespace
}  // namespace zetpdf
