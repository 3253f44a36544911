// Playing metafiles: the order of the hooks, record framing, saved states,
// the coordinate mapping, clipping and damaged input.
#include "pdf/emf_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "pdf/emf_record_description.h"
#include "pdf/emf_to_pdf.h"
#include "tests/pdf/support/emf_test_util.h"

namespace zetpdf {
namespace {

using zetpdf_test::EmfBuilder;
using zetpdf_test::EmfBytes;
using namespace zetemf;

// A player that logs its hooks and lets a test look at the state after a
// record of a given type.
struct Bytes {
  std::string bytes;
};
class Probe : private Bytes, public TEMFAbstractExport {
 public:
  // Keeps its own copy of the metafile, which the player only views.
  explicit Probe(std::string emf) : Bytes{std::move(emf)}, TEMFAbstractExport(bytes, nullptr) {}

  std::vector<std::string> log;
  std::map<std::uint32_t, std::function<void(Probe&)>> after;
  std::vector<std::u16string> parsed;  // Parsing after each record, while ShowComments

  TrpxPoint Dev(double x, double y) const { return LogToDevPoint(x, y); }
  double Size(double l) const { return LogToDevSize(l); }
  using TEMFAbstractExport::DCRef;

 protected:
  void BeforePlay() override { log.push_back("BeforePlay"); }
  void AfterPlay() override { log.push_back("AfterPlay"); }
  void Comment(std::string_view) override {
    if (ShowComments()) parsed.push_back(Parsing());
    const std::uint32_t type = LastRecordType();
    log.push_back("record " + std::to_string(type));
    if (auto it = after.find(type); it != after.end()) it->second(*this);
  }
};

std::vector<std::string> Play(const std::string& emf, std::map<std::uint32_t, std::function<void(Probe&)>> after = {}) {
  Probe p(emf);
  p.after = std::move(after);
  p.PlayMetaFile();
  return p.log;
}

TEST(EmfPlayer, HeaderAndEndOnly) {
  EXPECT_EQ(Play(EmfBuilder().Finish()),
            (std::vector<std::string>{"BeforePlay", "record 1", "record 14", "AfterPlay"}));
}

TEST(EmfPlayer, RecordsStartAtMultiplesOfFour) {
  // A GDI comment of 13 bytes; the next record follows at 16.
  EmfBuilder b;
  std::string comment = EmfBytes().U32(EMR_GDIComment).U32(13).U32(1).Bytes("x").str();
  comment += std::string(3, '\0');
  b.Raw(comment);
  b.Record(EMR_SetTextColor, {0xFF});
  Probe p(b.Finish());
  p.PlayMetaFile();
  EXPECT_EQ(p.log, (std::vector<std::string>{"BeforePlay", "record 1", "record 70", "record 24", "record 14",
                                             "AfterPlay"}));
  EXPECT_EQ(p.DC().TextColor(), 0xFFu);
}

TEST(EmfPlayer, UnknownTypesAreSkipped) {
  EmfBuilder b;
  b.Record(0, {1, 2}).Record(200, {3}).Record(EMR_SetBkMode, {1});
  Probe p(b.Finish());
  p.PlayMetaFile();
  EXPECT_EQ(p.DC().BkMode(), 1u);
}

TEST(EmfPlayer, SavedStatesAndRestoreCounts) {
  struct Case {
    std::vector<std::int32_t> restores;  // iRelative of each EMR_RESTOREDC after the saves
    int saves;
    std::uint32_t colour;   // text colour at the end
    std::size_t saved;      // states left on the stack
  };
  const Case cases[] = {
      {{-1}, 1, 0, 0},          // back to before the save
      {{-3}, 1, 0, 0},          // restores the one saved state and stops
      {{1}, 1, 0xFF, 1},        // a positive count changes nothing
      {{0}, 1, 0xFF, 1},
      {{-1, -1}, 1, 0, 0},      // nothing left to restore
      {{INT32_MIN}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    EmfBuilder b;
    for (int i = 0; i < c.saves; ++i) b.Record(EMR_SaveDC, {});
    b.Record(EMR_SetTextColor, {0xFF});
    for (std::int32_t r : c.restores) b.Record(EMR_RestoreDC, {r});
    Probe p(b.Finish());
    p.PlayMetaFile();
    EXPECT_EQ(p.DC().TextColor(), c.colour);
    EXPECT_EQ(p.SavedStates(), c.saved);
  }
}

TEST(EmfPlayer, CurrentPositionBeforeAndAfterARecord) {
  EmfBuilder b;
  b.Record(EMR_MoveToEx, {10, 20}).Record(EMR_LineTo, {30, 40});
  TEmfPoint current, next;
  Play(b.Finish(), {{EMR_LineTo, [&](Probe& p) {
                       current = p.DC().PositionCurrent();
                       next = p.DC().PositionNext();
                     }}});
  EXPECT_EQ(current.x, 10);
  EXPECT_EQ(current.y, 20);
  EXPECT_EQ(next.x, 30);
  EXPECT_EQ(next.y, 40);
}

// Device units of logical points under each mapping mode; the reference
// device has 1000 pixels on 264.583 mm (96 dpi).
TEST(EmfPlayer, MappingModes) {
  constexpr double px_per_mm = 1000 / 264.583;
  struct Case {
    const char* name;
    std::uint32_t mode;
    double x, y;          // logical
    double dx, dy;        // device
  };
  const Case cases[] = {
      {"text", MM_TEXT, 110, 10, 100, 10},
      {"anisotropic", MM_ANISOTROPIC, 110, 10, 50, 20},
      {"isotropic", MM_ISOTROPIC, 110, 10, 50, 5},  // the smaller scale on both axes
      {"lometric", MM_LOMETRIC, 110, 10, 100 * px_per_mm / 10, -10 * px_per_mm / 10},
      {"himetric", MM_HIMETRIC, 110, 10, 100 * px_per_mm / 100, -10 * px_per_mm / 100},
      {"loenglish", MM_LOENGLISH, 110, 10, 100 * px_per_mm * 0.254, -10 * px_per_mm * 0.254},
      {"hienglish", MM_HIENGLISH, 110, 10, 100 * px_per_mm * 0.0254, -10 * px_per_mm * 0.0254},
      {"twips", MM_TWIPS, 110, 10, 100 * px_per_mm * 25.4 / 1440, -10 * px_per_mm * 25.4 / 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b;
    b.Record(EMR_SetMapMode, {static_cast<std::int32_t>(c.mode)});
    b.Record(EMR_SetWindowExtEx, {100, 100}).Record(EMR_SetViewPortExtEx, {50, 200});
    b.Record(EMR_SetWindowOrgEx, {10, 0});
    TrpxPoint d;
    Play(b.Finish(), {{EMR_SetWindowOrgEx, [&](Probe& p) { d = p.Dev(c.x, c.y); }}});
    EXPECT_NEAR(d.X, c.dx, 1e-3);
    EXPECT_NEAR(d.Y, c.dy, 1e-3);
  }
}

TEST(EmfPlayer, ZeroExtentsAndScalesAreRefused) {
  EmfBuilder b;
  b.Record(EMR_SetMapMode, {MM_ANISOTROPIC});
  b.Record(EMR_SetWindowExtEx, {101, 101}).Record(EMR_SetViewPortExtEx, {50, 200});
  b.Record(EMR_SetWindowExtEx, {0, 100}).Record(EMR_SetViewPortExtEx, {50, 0});
  b.Record(EMR_ScaleWindowExtEx, {1, 0, 1, 1}).Record(EMR_ScaleViewportExtEx, {0, 1, 1, 1});
  b.Record(EMR_ScaleWindowExtEx, {3, 2, 5, 2});  // (151.5, 252.5): halves to even
  Probe p(b.Finish());
  p.PlayMetaFile();
  EXPECT_EQ(p.DC().Data().WindowExtEx.x, 152);
  EXPECT_EQ(p.DC().Data().WindowExtEx.y, 252);
  EXPECT_EQ(p.DC().Data().ViewPortExtEx.x, 50);
  EXPECT_EQ(p.DC().Data().ViewPortExtEx.y, 200);
}

TEST(EmfPlayer, WorldTransforms) {
  const auto xf = [](EmfBytes& b, float m11, float m12, float m21, float m22, float dx, float dy) {
    b.F32(m11).F32(m12).F32(m21).F32(m22).F32(dx).F32(dy);
  };
  // A quarter turn: (10, 0) to (0, 10), (0, 10) to (-10, 0); off, both stay.
  EmfBytes turn;
  xf(turn, 0, 1, -1, 0, 0, 0);
  EmfBuilder b;
  b.Record(EMR_SetWorldTransform, turn);
  TrpxPoint a, c, a_off;
  double len0 = 0, len1 = 0;
  Play(b.Finish(), {{EMR_SetWorldTransform, [&](Probe& p) {
                       a = p.Dev(10, 0);
                       c = p.Dev(0, 10);
                       len0 = p.Size(0);
                       len1 = p.Size(1);
                       p.SetEnableTransform(false);
                       a_off = p.Dev(10, 0);
                     }}});
  EXPECT_NEAR(a.X, 0, 1e-9);
  EXPECT_NEAR(a.Y, 10, 1e-9);
  EXPECT_NEAR(c.X, -10, 1e-9);
  EXPECT_NEAR(c.Y, 0, 1e-9);
  EXPECT_NEAR(a_off.X, 10, 1e-9);
  EXPECT_EQ(len0, len1);  // lengths below one unit count as one
  EXPECT_NEAR(len1, 1, 1e-9);  // a rotation keeps lengths

  // Modify: a translation by (5, 0) on a scale of 2, on the left or the
  // right.
  for (const auto& [mode, dx] : {std::pair{MWT_LEFTMULTIPLY, 10.0f}, std::pair{MWT_RIGHTMULTIPLY, 5.0f}}) {
    EmfBytes scale, shift;
    xf(scale, 2, 0, 0, 2, 0, 0);
    xf(shift, 1, 0, 0, 1, 5, 0);
    shift.U32(mode);
    EmfBuilder m;
    m.Record(EMR_SetWorldTransform, scale).Record(EMR_ModifyWorldTransform, shift);
    Probe p(m.Finish());
    p.PlayMetaFile();
    EXPECT_EQ(p.DC().XForm().eDx, dx) << mode;
  }
}

TEST(EmfPlayer, ClipRegions) {
  const auto region = [](std::uint32_t mode, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    EmfBytes x;
    x.U32(48).U32(mode).U32(32).U32(1).U32(1).U32(16).I32(l).I32(t).I32(r).I32(b).I32(l).I32(t).I32(r).I32(b);
    return x;
  };
  const auto rects = [](const TDeviceContext& dc) {
    std::string s;
    if (!dc.ClipRgn()) return std::string("none");
    for (const TRegionRect& r : dc.ClipRgn()->Rects()) {
      s += std::to_string(static_cast<int>(r.left)) + "," + std::to_string(static_cast<int>(r.top)) + "," +
           std::to_string(static_cast<int>(r.right)) + "," + std::to_string(static_cast<int>(r.bottom)) + " ";
    }
    return s;
  };
  {
    // No data removes the clip whatever the mode.
    EmfBuilder b;
    b.Record(EMR_ExtSelectClipRgn, region(RGN_COPY, 0, 0, 10, 10));
    b.Record(EMR_ExtSelectClipRgn, {0, RGN_AND});
    Probe p(b.Finish());
    p.PlayMetaFile();
    EXPECT_EQ(rects(p.DC()), "none");
  }
  {
    // Without a clip, intersecting gives the rectangle (mapped to device
    // units: here a scale of 2), and combining regions works on bands.
    EmfBuilder b;
    b.Record(EMR_SetMapMode, {MM_ANISOTROPIC}).Record(EMR_SetViewPortExtEx, {2, 2});
    b.Record(EMR_IntersectClipRect, {0, 0, 10, 10});
    b.Record(EMR_ExtSelectClipRgn, region(RGN_OR, 10, 0, 30, 10));
    b.Record(EMR_ExcludeClipRect, {5, 0, 10, 5});
    Probe p(b.Finish());
    p.PlayMetaFile();
    EXPECT_EQ(rects(p.DC()), "0,0,10,10 20,0,30,10 0,10,20,20 ");
  }
  {
    // An offset moves the current region only: the saved state keeps its
    // own.
    EmfBuilder b;
    b.Record(EMR_ExtSelectClipRgn, region(RGN_COPY, 0, 0, 10, 10));
    b.Record(EMR_SaveDC, {}).Record(EMR_OffsetClipRgn, {5, 5});
    std::string moved;
    b.Record(EMR_RestoreDC, {-1});
    Play(b.Finish(), {{EMR_OffsetClipRgn, [&](Probe& p) { moved = rects(p.DC()); }},
                      {EMR_RestoreDC, [&](Probe& p) { EXPECT_EQ(rects(p.DC()), "0,0,10,10 "); }}});
    EXPECT_EQ(moved, "5,5,15,15 ");
  }
}

TEST(EmfPlayer, DeletedFontAndItsSlot) {
  EmfBuilder b;
  b.Font(1, -20, u"Liberation Serif").Record(EMR_SelectObject, {1}).Record(EMR_DeleteObject, {1});
  b.Record(EMR_SetBkMode, {1}).Record(EMR_SelectObject, {1});
  std::u16string after_delete, after_select;
  Play(b.Finish(), {{EMR_SetBkMode, [&](Probe& p) { after_delete = p.DC().FontFamily(); }},
                    {EMR_SelectObject, [&](Probe& p) { after_select = p.DC().FontFamily(); }}});
  EXPECT_EQ(after_delete, u"Serif");
  EXPECT_EQ(after_select, u"Liberation Serif");
}

TEST(EmfPlayer, PaletteWithoutEndOfFile) {
  EmfBuilder b;
  std::string emf = b.Partial();
  emf[68] = 3;  // nPalEntries
  Probe p(emf);
  try {
    p.PlayMetaFile();
    FAIL();
  } catch (const EEmfError& e) {
    EXPECT_STREQ(e.what(), "EMR_EoF not found");
  }
  // With an end-of-file record holding the palette, it is read.
  EmfBuilder ok;
  ok.Record(EMR_SetBkMode, {1});
  std::string full = ok.Partial();
  full += EmfBytes().U32(EMR_EoF).U32(32).U32(3).U32(16).U32(0x112233).U32(0x445566).U32(0x778899).U32(32).str();
  full[68] = 3;
  Probe q(full);
  q.PlayMetaFile();
  EXPECT_EQ(q.DC().Data().EOFPalette, (std::vector<std::uint32_t>{0x112233, 0x445566, 0x778899}));
}

TEST(EmfPlayer, DamagedMetafilesRaiseTheFormatError) {
  const std::string good = EmfBuilder().Finish();
  std::vector<std::pair<const char*, std::string>> cases;
  cases.emplace_back("empty", "");
  cases.emplace_back("not a header", EmfBuilder().Record(EMR_SetBkMode, {1}).Finish().substr(108));
  std::string unsigned_header = good;
  unsigned_header[40] = 'X';
  cases.emplace_back("no signature", unsigned_header);
  cases.emplace_back("size below the header", EmfBuilder().Raw(EmfBytes().U32(EMR_SaveDC).U32(4).str()).Finish());
  cases.emplace_back("size past the end", EmfBuilder().Raw(EmfBytes().U32(EMR_SaveDC).U32(4000).str()).Finish());
  cases.emplace_back("short fixed part", EmfBuilder().Record(EMR_SetTextColor, {}).Finish());
  cases.emplace_back("short font", EmfBuilder().Record(EMR_ExtCreateFontIndirectW, {1, -12}).Finish());
  EmfBuilder deep;
  for (std::size_t i = 0; i <= TEMFAbstractExport::kMaxSavedStates; ++i) deep.Record(EMR_SaveDC, {});
  cases.emplace_back("too many saved states", deep.Finish());
  // 1,000 strips XOR 1,000 strips: two million rectangles from 32 KB.
  cases.emplace_back("region past its cap", zetpdf_test::StripRegionEmf(1000, 0));
  for (const auto& [name, emf] : cases) {
    SCOPED_TRACE(name);
    Probe p(emf);
    try {
      p.PlayMetaFile();
      ADD_FAILURE() << "no error";
    } catch (const EEmfError& e) {
      EXPECT_STREQ(e.what(), kEmfFormatError);
    }
  }
  // Bytes that end without EMR_EOF end playback quietly.
  Probe p(EmfBuilder().Record(EMR_SetBkMode, {1}).Partial());
  p.PlayMetaFile();
  EXPECT_EQ(p.log.back(), "AfterPlay");
}

// A region of 7,900 rectangles with pixels excluded one by one: each
// exclusion costs work in proportion to the region, until the work a
// metafile of its size may cost is spent and it is refused.
TEST(EmfPlayer, RegionWorkIsBoundedByTheMetafilesSize) {
  const std::string few = zetpdf_test::StripRegionEmf(63, 0, 10);
  EXPECT_NO_THROW(Probe(few).PlayMetaFile());
  const std::string many = zetpdf_test::StripRegionEmf(63, 0, 2000);
  try {
    Probe(many).PlayMetaFile();
    ADD_FAILURE() << "no error";
  } catch (const EEmfError& e) {
    EXPECT_STREQ(e.what(), kEmfFormatError);
  }
}

// The drawing state is there from the player's creation on, of the kind
// the descendant makes.
TEST(EmfPlayer, TheDrawingStateExistsFromCreation) {
  Probe p(EmfBuilder().Finish());
  EXPECT_EQ(p.DC().MapMode(), MM_TEXT);
  EXPECT_EQ(p.DC().PolyFillMode(), static_cast<std::uint32_t>(ALTERNATE));
  const std::string emf = EmfBuilder().Finish();
  zetreport::TrpxMemoryStream content;
  TPDFObjectsHelper poh;
  TEMFtoPDFExport conv(emf, false, poh, {0, 100, 100, 0}, content);
  EXPECT_NE(dynamic_cast<const TPDFDeviceContext*>(&conv.DC()), nullptr);
  EXPECT_EQ(conv.DC().MapMode(), MM_TEXT);
}

// While comments are shown, each record leaves its description: "EMR_",
// its name and its main fields, four blanks apart; records described by
// name only end in "etc."; an unknown record its bytes. The text stops at
// 1,000 units.
TEST(EmfPlayer, RecordDescriptionsWhileCommentsAreShown) {
  EmfBuilder b;
  b.Record(EMR_Rectangle, {0, 0, 48, 24});
  b.Record(EMR_Polyline16, EmfBytes().I32(0).I32(0).I32(5).I32(6).U32(2).U16(1).U16(2).U16(0xFFFD).U16(4));
  b.Record(EMR_CreatePalette, EmfBytes().U32(1).U16(0x300).U16(2).U32(0xFF).U32(0xFF00));
  b.Record(EMR_SetTextColor, {0xFF});
  b.Record(EMR_SaveDC, {});
  b.Record(200, {7});
  EmfBytes many;
  many.I32(0).I32(0).I32(0).I32(0).U32(400);
  for (int i = 0; i < 400; ++i) many.I32(i).I32(-i);
  b.Record(EMR_Polyline, many);
  // An ANSI text is read as Windows-1252.
  b.Record(EMR_ExtTextOutA, EmfBytes()
                                .I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1)
                                .I32(0).I32(0).U32(4).U32(76).U32(0)
                                .I32(0).I32(0).I32(0).I32(0).U32(0)
                                .Bytes("Gr\xFC\xDF"));
  Probe p(b.Finish());
  p.SetShowComments(true);
  p.PlayMetaFile();
  ASSERT_EQ(p.parsed.size(), 10u);
  EXPECT_EQ(p.parsed[1], u"EMR_Rectangle    rclBox: 0, 0, 48, 24");
  EXPECT_EQ(p.parsed[2], u"EMR_Polyline16    rclBounds: 0, 0, 5, 6    cpts: 2    apts: (1:2) (-3:4)");
  EXPECT_EQ(p.parsed[3], u"EMR_CreatePalette    ihPal: 1    palNumEntries: 2    0: 255    1: 65280");
  EXPECT_EQ(p.parsed[4], u"EMR_SetTextColor    crColor: 255");
  EXPECT_EQ(p.parsed[5], u"EMR_SaveDC    etc.");
  EXPECT_EQ(p.parsed[6], u"######################### Unknown\r\nType:200 Size:12 Data:C80000000C00000007000000");
  EXPECT_EQ(p.parsed[7].size(), 1000u);
  EXPECT_TRUE(p.parsed[7].starts_with(u"EMR_Polyline    rclBounds: 0, 0, 0, 0    cptl: 400    aptl: (0:0) (1:-1) (2:-2)"));
  EXPECT_EQ(p.parsed[8], u"EMR_ExtTextOutA    rclBounds: 0, 0, 0, 0    iGraphicsMode: 1    ptlReference: 0, 0    "
                         u"nChars: 4    fOptions: 0    rcl: 0, 0, 0, 0    string: Gr\u00FC\u00DF");
  // Without comments nothing is described.
  Probe quiet(b.Finish());
  quiet.PlayMetaFile();
  EXPECT_TRUE(quiet.Parsing().empty());
}

// A description's text never grows past its capacity; cutting its end
// makes room for as many units again, and a cut longer than the text
// leaves it empty.
TEST(EmfPlayer, DescriptionTextKeepsToItsCapacity) {
  TQuickWideFragment text(6);
  text.AddWide("EMR_");
  text.AddWide(u"P\u00F6ly");
  EXPECT_EQ(text.Text(), u"EMR_P\u00F6");
  EXPECT_TRUE(text.Full());
  text.CutBy(0);
  EXPECT_EQ(text.Text(), u"EMR_P\u00F6");
  text.CutBy(3);
  EXPECT_EQ(text.Text(), u"EMR");
  EXPECT_FALSE(text.Full());
  text.AddWide("_Arc");
  EXPECT_EQ(text.Text(), u"EMR_Ar");
  text.CutBy(100);
  EXPECT_EQ(text.Text(), u"");
  text.AddWide("Pie");
  EXPECT_EQ(text.Text(), u"Pie");
}

}  // namespace
}  // namespace zetpdf
