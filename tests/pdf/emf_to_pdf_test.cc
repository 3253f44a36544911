// Metafiles converted into PDF content: the operators of shapes, saved
// states, pens, bitmaps and text, checked as written and, for positions,
// as MuPDF and poppler read them back; font metrics from fontTools.
#include "pdf/emf_to_pdf.h"
#include "pdf/pdf_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/richtext/emf_writer.h"
#include "platform/fonts/font_cache.h"
#include "platform/text/codepage.h"
#include "tests/pdf/font_test_util.h"
#include "tests/pdf/support/emf_test_util.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using zetpdf_test::EmfBuilder;
using zetpdf_test::EmfBytes;
using zetpdf_test::EmfToContent;
using zetpdf_test::EmfToDocument;
using namespace zetemf;

// A frame of one inch (96 device pixels) onto 72 points: one logical unit
// of MM_TEXT is 0.75 point.
const zetreport::TrpxRect kInch{100, 700, 172, 628};

std::string Lines(const std::string& content) {
  std::string out;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "|";
  }
  return out;
}

// The content between the frame's clip and its closing "Q".
std::string Body(const std::string& content) {
  std::string l = Lines(content);
  const std::string head = "q|100 628 72 72 re|W*|n|";
  EXPECT_EQ(l.substr(0, head.size()), head);
  EXPECT_EQ(l.substr(l.size() - 2), "Q|");
  return l.substr(head.size(), l.size() - head.size() - 2);
}

EmfBytes Pen(std::uint32_t index, std::uint32_t style, std::int32_t width, std::uint32_t colour) {
  return EmfBytes().U32(index).U32(style).I32(width).I32(0).U32(colour);
}

EmfBytes Brush(std::uint32_t index, std::uint32_t style, std::uint32_t colour) {
  return EmfBytes().U32(index).U32(style).U32(colour).U32(0);
}

TEST(EmfToPdf, HeaderAndEndOnlyFrameTheTarget) {
  EXPECT_EQ(Lines(EmfToContent(EmfBuilder().Finish(), kInch)), "q|100 628 72 72 re|W*|n|Q|");
}

TEST(EmfToPdf, FilledRectangleUnderEachFillMode) {
  for (const auto& [mode, fill] : {std::pair{ALTERNATE, "f*"}, std::pair{WINDING, "f"}}) {
    EmfBuilder b;
    b.Record(EMR_CreateBrushIndirect, Brush(1, BS_SOLID, 0x0000FF)).Record(EMR_SelectObject, {1});
    b.Record(EMR_SelectObject, {static_cast<std::int32_t>(0x80000008)});  // NULL_PEN
    b.Record(EMR_SetPolyFillMode, {static_cast<std::int32_t>(mode)});
    b.Record(EMR_Rectangle, {0, 0, 48, 24});
    const std::string content = EmfToContent(b.Finish(), kInch);
    EXPECT_EQ(Body(content), std::string("q|1 0 0 rg|100 682 36 18 re|") + fill + "|Q|");
  }
}

TEST(EmfToPdf, ShapesThatDrawNothing) {
  EmfBuilder b;
  b.Record(EMR_Polyline, {0, 0, 0, 0, 1, 5, 5});                      // one point
  b.Record(EMR_PolyPolygon, {0, 0, 0, 0, 0, 0});                      // no polygons
  b.Record(EMR_SelectObject, {static_cast<std::int32_t>(0x80000005)});  // NULL_BRUSH
  b.Record(EMR_SelectObject, {static_cast<std::int32_t>(0x80000008)});  // NULL_PEN
  b.Record(EMR_Ellipse, {0, 0, 10, 10});
  EXPECT_EQ(Body(EmfToContent(b.Finish(), kInch)), "");
}

TEST(EmfToPdf, PenStates) {
  // A frame of 144 points on 96 pixels, and a logical unit of a third of a
  // pixel: a pen of width 1 is half a point.
  const zetreport::TrpxRect wide{100, 700, 244, 556};
  struct Case {
    std::uint32_t style;
    const char* dash;
  };
  const Case cases[] = {{PS_SOLID, "[] 0 d"}, {PS_DASH, "[3] 0 d"}, {PS_DOT, "[1 3] 0 d"},
                        {PS_DASHDOT, "[3 3 1 3] 0 d"}, {PS_ALTERNATE, "[1 1] 0 d"}};
  for (const Case& c : cases) {
    EmfBuilder b;
    b.Record(EMR_SetMapMode, {MM_ANISOTROPIC}).Record(EMR_SetWindowExtEx, {3, 3});
    b.Record(EMR_CreatePen, Pen(1, c.style, 1, 0x00FF00)).Record(EMR_SelectObject, {1});
    b.Record(EMR_Polyline, {0, 0, 0, 0, 2, 0, 0, 30, 0});
    const std::string l = Lines(EmfToContent(b.Finish(), wide));
    EXPECT_NE(l.find(std::string(c.dash) + "|0 1 0 RG|0.5 w|4 M|1 J|1 j|100 700 m|115 700 l|S|"), std::string::npos)
        << l;
  }
}

TEST(EmfToPdf, SavedStatesWriteBalancedGroups) {
  struct Case {
    std::vector<std::int32_t> restores;  // iRelative of each EMR_RESTOREDC after the saves
    int saves;
    const char* body;
  };
  const Case cases[] = {
      {{-1}, 1, "q|Q|"},
      {{-5}, 1, "q|Q|"},          // never more than was saved
      {{-1}, 2, "q|q|Q|Q|"},      // the end closes what is still open
      {{-3}, 0, ""},
      {{1}, 1, "q|Q|"},           // a positive count restores nothing; the end closes
      {{INT32_MIN, -1}, 3, "q|q|q|Q|Q|Q|"},
  };
  for (const Case& c : cases) {
    EmfBuilder b;
    for (int i = 0; i < c.saves; ++i) b.Record(EMR_SaveDC, {});
    for (std::int32_t r : c.restores) b.Record(EMR_RestoreDC, {r});
    const std::string content = EmfToContent(b.Finish(), kInch);
    EXPECT_EQ(Body(content), c.body);
    EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "");
  }
}

// State changes are written before a path is begun, never inside it: the
// clip, the colours and the saved states around path brackets.
TEST(EmfToPdf, NothingButPathOperatorsInsideAPath) {
  EmfBuilder b;
  b.Record(EMR_CreateBrushIndirect, Brush(1, BS_SOLID, 0x00FF00)).Record(EMR_SelectObject, {1});
  b.Record(EMR_BeginPath, {}).Record(EMR_MoveToEx, {10, 10}).Record(EMR_LineTo, {50, 10});
  b.Record(EMR_SaveDC, {}).Record(EMR_IntersectClipRect, {0, 0, 40, 40});
  b.Record(EMR_LineTo, {50, 50}).Record(EMR_CloseFigure, {}).Record(EMR_EndPath, {});
  b.Record(EMR_StrokeAndFillPath, {0, 0, 0, 0});
  b.Record(EMR_MoveToEx, {0, 0}).Record(EMR_LineTo, {10, 10});  // outside a path
  b.Record(EMR_RestoreDC, {-1}).Record(EMR_Rectangle, {0, 0, 5, 5});
  const std::string content = EmfToContent(b.Finish(), kInch);
  EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "") << content;
  // The clip precedes the painting; the path is the one collected.
  const std::string l = Lines(content);
  EXPECT_NE(l.find("q|100 670 30 30 re|W n|q|0 1 0 rg|[] 0 d|0 0 0 RG|0 w|4 M|0 J|0 j|"
                   "107.5 692.5 m|137.5 692.5 l|137.5 662.5 l|h|B*|Q|"),
            std::string::npos)
      << l;
}

TEST(EmfToPdf, DegenerateTransformsDrawNothing) {
  EmfBuilder b;
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(0).F32(0).F32(0).F32(0).F32(10).F32(10));
  b.Record(EMR_Rectangle, {0, 0, 10, 10});
  b.Font(1, -12, u"Liberation Sans").Record(EMR_SelectObject, {1});
  b.TextOutW(5, 5, u"Text");
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(1).F32(2).F32(2).F32(4).F32(0).F32(0));  // rank 1
  b.Record(EMR_Ellipse, {0, 0, 10, 10});
  EXPECT_EQ(Body(EmfToContent(b.Finish(), kInch)), "");
}

TEST(EmfToPdf, RotatedRectangleIsAPolygon) {
  EmfBuilder b;
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(0).F32(1).F32(-1).F32(0).F32(48).F32(0));  // a quarter turn
  b.Record(EMR_Rectangle, {0, 0, 40, 20});
  const std::string l = Lines(EmfToContent(b.Finish(), kInch));
  EXPECT_NE(l.find("136 700 m|136 670 l|121 670 l|121 700 l|h|"), std::string::npos) << l;
}

TEST(EmfToPdf, MetricMappingPlacesShapesInMillimetres) {
  // MM_LOMETRIC: tenths of a millimetre, y upwards. A rectangle from 10 mm
  // to 20 mm right and down from the origin.
  EmfBuilder b(10000, 10000);  // a frame of 100 mm
  b.Record(EMR_SetMapMode, {MM_LOMETRIC});
  b.Record(EMR_Rectangle, {100, -100, 200, -200});
  const zetreport::TrpxRect mm100{0, 500, 100 * 72 / 25.4, 500 - 100 * 72 / 25.4};  // 1:1 on the page
  const std::string l = Lines(EmfToContent(b.Finish(), mm100));
  EXPECT_NE(l.find("28.346 443.307 28.346 28.346 re"), std::string::npos) << l;
}

TEST(EmfToPdf, ClipRegionsAreInDeviceUnitsThroughTheFrame) {
  // The frame starts 10 mm in; a region in device pixels (37.8 per 10 mm)
  // lands relative to the frame's corner, whatever the logical mapping.
  EmfBuilder b(3540, 3540);
  std::string emf = b.Partial();
  emf.replace(24, 4, EmfBytes().I32(1000).str());  // rclFrame.left: 10 mm
  emf.replace(28, 4, EmfBytes().I32(1000).str());  // rclFrame.top
  EmfBuilder rest;
  std::string records =
      EmfBytes().U32(EMR_SetMapMode).U32(12).U32(MM_ANISOTROPIC).U32(EMR_SetWindowExtEx).U32(16).I32(10).I32(10).str();
  records += EmfBytes().U32(EMR_ExtSelectClipRgn).U32(64).U32(48).U32(RGN_COPY).U32(32).U32(1).U32(1).U32(16)
                 .I32(0).I32(0).I32(10000).I32(10000).I32(76).I32(76).I32(114).I32(114).str();
  records += EmfBytes().U32(EMR_Rectangle).U32(24).I32(0).I32(0).I32(10000).I32(10000).str();
  records += EmfBytes().U32(EMR_EoF).U32(20).U32(0).U32(16).U32(20).str();
  emf += records;
  const std::string l = Lines(EmfToContent(emf, kInch));
  // Pixels 76..114 are 38..76 pixels from the frame corner (37.795): at
  // 0.75 points per pixel, 28.6..57.3 points in.
  EXPECT_NE(l.find("q|128.653 642.847 28.5 28.5 re|W n|"), std::string::npos) << l;
}

// --- bitmaps -------------------------------------------------------------------

std::string BitBlt(std::int32_t x, std::int32_t y, std::uint32_t rop, bool with_bitmap) {
  EmfBytes b;
  b.I32(0).I32(0).I32(0).I32(0).I32(x).I32(y).I32(16).I32(8).U32(rop).I32(0).I32(0);
  for (int i = 0; i < 6; ++i) b.F32(i == 0 || i == 3 ? 1 : 0);
  const std::string info = EmfBytes().U32(40).I32(2).I32(2).U16(1).U16(24).U32(0).U32(16).I32(0).I32(0).U32(0).U32(0).str();
  const std::string bits = std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\xFF\x00\xFF\xFF\xFF\x00\x00", 16);
  if (with_bitmap) {
    b.U32(0).U32(0).U32(100).U32(40).U32(140).U32(16);
  } else {
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  }
  EmfBytes r;
  r.U32(EMR_BitBlt).U32(static_cast<std::uint32_t>(8 + b.size() + (with_bitmap ? 56 : 0))).Bytes(b.str());
  if (with_bitmap) r.Bytes(info).Bytes(bits);
  return r.str();
}

TEST(EmfToPdf, ABitmapDrawnTwiceIsOneImage) {
  EmfBuilder b;
  b.Raw(BitBlt(0, 0, SRCCOPY, true)).Raw(BitBlt(20, 20, SRCCOPY, true));
  b.Raw(BitBlt(40, 40, 0x00FF0062, false));  // WHITENESS: not drawn
  std::string objects;
  const std::string content = EmfToContent(b.Finish(), kInch, {}, &objects);
  const std::string l = Lines(content);
  EXPECT_EQ(objects.find("/Subtype /Image"), objects.rfind("/Subtype /Image"));
  EXPECT_NE(l.find("q|12 0 0 6 100 694 cm|/Im0 Do|Q|q|12 0 0 6 115 679 cm|/Im0 Do|Q|"), std::string::npos) << l;
  EXPECT_NE(l.find("%-- Unsupported dwRop: 16711778|"), std::string::npos);
  EXPECT_EQ(l.find("/Im1"), std::string::npos);
}

// --- text ------------------------------------------------------------------------

struct WinMetrics {
  double upem = 0, ascent = 0, descent = 0;
};

// The Windows ascent and descent of the face "Arial" resolves to, as
// fontTools reads them.
WinMetrics LiberationSansMetrics() {
  const zettest::CommandResult r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import subprocess\nfrom fontTools.ttLib import TTFont\n"
       "f=TTFont(subprocess.check_output(['fc-match','-f','%{file}','Liberation Sans:style=Regular']).decode())\n"
       "print(f['head'].unitsPerEm, f['OS/2'].usWinAscent, f['OS/2'].usWinDescent)"});
  WinMetrics m;
  std::istringstream(r.output) >> m.upem >> m.ascent >> m.descent;
  return m;
}

TEST(EmfToPdf, TextSitsOnItsBaselineAtItsSize) {
  const WinMetrics wm = LiberationSansMetrics();
  ASSERT_GT(wm.upem, 0);
  struct Case {
    const char* name;
    std::int32_t height;   // lfHeight
    std::uint32_t align;
    double size;           // points
    double baseline_below_ref;  // points, towards the bottom of the page
  };
  const double cell_em = 1 / ((wm.ascent + wm.descent) / wm.upem);
  const Case cases[] = {
      {"character height, top", -20, 0, 15, wm.ascent / wm.upem * 15},
      {"character height, baseline", -20, TA_BASELINE, 15, 0},
      {"character height, bottom", -20, TA_BOTTOM, 15, -wm.descent / wm.upem * 15},
      {"cell height, top", 20, 0, 15 * cell_em, wm.ascent / wm.upem * 15 * cell_em},
      {"fractional size", -15, TA_BASELINE, 11.25, 0},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Font(1, c.height, u"Liberation Sans").Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(c.align)});
    b.TextOutW(100, 200, u"Hxg");
    const std::string pdf = EmfToDocument(b.Finish(), {0, 800, 432, 368});
    zettest::WriteFile(dir / "t.pdf", pdf);
    const auto chars = zetpdf_test::MuPdfChars((dir / "t.pdf").string());
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_NEAR(chars[0].size, c.size, 0.01);
    EXPECT_NEAR(chars[0].x, 75, 0.01);
    // The reference point is 150 points down from the top of the frame,
    // which is 841.89 - 800 from the top of the page.
    EXPECT_NEAR(chars[0].y, 841.89 - 800 + 150 + c.baseline_below_ref, 0.02);
  }
}

TEST(EmfToPdf, AdvancesPlaceEachCharacterAndAlignmentUsesThem) {
  struct Case {
    std::uint32_t align;
    double first_x;  // points
  };
  // Advances of 20, 30 and 40 logical units: 15, 22.5 and 30 points.
  const Case cases[] = {{TA_BASELINE, 75}, {TA_BASELINE | TA_RIGHT, 75 - 67.5}, {TA_BASELINE | TA_CENTER, 75 - 33.75}};
  zettest::TempDir dir;
  for (const Case& c : cases) {
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Font(1, -20, u"Liberation Sans").Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(c.align)});
    b.TextOutW(100, 200, u"iWi", {20, 30, 40});
    zettest::WriteFile(dir / "t.pdf", EmfToDocument(b.Finish(), {0, 800, 432, 368}));
    std::vector<zetpdf_test::StextChar> chars;
    for (const auto& ch : zetpdf_test::MuPdfChars((dir / "t.pdf").string())) {
      if (ch.c != " ") chars.push_back(ch);  // gaps read as spaces
    }
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_NEAR(chars[0].x, c.first_x, 0.01) << c.align;
    EXPECT_NEAR(chars[1].x - chars[0].x, 15, 0.01);
    EXPECT_NEAR(chars[2].x - chars[1].x, 22.5, 0.01);
  }
}

// Invisible characters (a soft hyphen, a zero width space) draw nothing,
// while their advances from the record still move what follows.
TEST(EmfToPdf, InvisibleCharactersDrawNothingButKeepTheirAdvances) {
  struct Case {
    std::u16string text;
    std::vector<std::int32_t> dx;
    std::vector<double> x;  // of the characters drawn, points
  };
  const Case cases[] = {
      {u"i\u00ADWi", {20, 10, 30, 40}, {75, 97.5, 120}},
      {u"\u200Bi\u200BW", {10, 20, 4, 40}, {82.5, 100.5}},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Font(1, -20, u"Liberation Sans").Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(TA_BASELINE)});
    b.TextOutW(100, 200, c.text, c.dx);
    zettest::WriteFile(dir / "t.pdf", EmfToDocument(b.Finish(), {0, 800, 432, 368}));
    std::vector<double> x;
    for (const auto& ch : zetpdf_test::MuPdfChars((dir / "t.pdf").string())) {
      if (ch.c != " ") x.push_back(ch.x);  // gaps read as spaces
    }
    ASSERT_EQ(x.size(), c.x.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c.x[i], 0.01) << i;
  }
}

// Text whose shaping joins characters (a ligature, a letter composed with
// its mark) or reorders them (a vowel sign drawn before its consonant, a
// reph after its syllable) is shaped whole: each group of glyphs starts
// where the advances of the characters before it put it. No character is
// shaped alone, which would draw the shaper's dotted circle (U+25CC) under
// a lone mark; MuPDF, which reads each glyph by its own entry, would show it.
TEST(EmfToPdf, AdvancesPlaceTheGlyphsOfJoinedAndReorderedCharacters) {
  struct Case {
    const char16_t* font;
    std::u16string text;
    std::vector<std::int32_t> dx;
    std::vector<std::pair<std::string, double>> x;  // a character MuPDF reads (its first), its x in points
  };
  const Case cases[] = {
      {u"Liberation Sans", u"Cafe\u0301!", {20, 30, 40, 50, 60, 70}, {{"C", 75}, {"a", 90}, {"\xC3\xA9", 142.5}, {"!", 225}}},
      {u"DejaVu Sans", u"office", {20, 20, 20, 20, 20, 20}, {{"o", 75}, {"c", 135}, {"e", 150}}},
      {u"Noto Sans Devanagari", u"\u0928\u093F \u0915\u0930\u094D\u092E", {20, 20, 20, 20, 20, 20, 20},
       {{"\xE0\xA4\x95", 120}}},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Font(1, -20, c.font).Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(TA_BASELINE)});
    b.TextOutW(100, 200, c.text, c.dx);
    zettest::WriteFile(dir / "t.pdf", EmfToDocument(b.Finish(), {0, 800, 432, 368}));
    const std::vector<zetpdf_test::StextChar> chars = zetpdf_test::MuPdfChars((dir / "t.pdf").string());
    for (const auto& ch : chars) EXPECT_NE(ch.c, "\xE2\x97\x8C") << "a dotted circle at " << ch.x;
    for (const auto& [text, x] : c.x) {
      const auto found = std::find_if(chars.begin(), chars.end(), [&](const auto& ch) { return ch.c == text; });
      ASSERT_NE(found, chars.end()) << text;
      EXPECT_NEAR(found->x, x, 0.01) << text;
    }
  }
}

// Glyph indices past the font's last glyph (a metafile drawn with another
// font of the name) are drawn as the font's box for what it lacks, glyph 0,
// which reads as U+FFFD; the export does not fail over them. PDF/A shows no
// glyph 0: there they are left out (Liberation Sans has no U+FFFD). Either
// way with one warning per index.
TEST(EmfToPdf, GlyphIndicesPastTheFontDrawTheMissingGlyph) {
  struct Case {
    bool pdfa;
    const char* poppler;  // what pdftotext reads (the advances' gaps as spaces)
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {false, "A \xEF\xBF\xBD \xEF\xBF\xBD A",
       {"The face \"Liberation Sans\" (Regular) has no drawable glyph number 6300; the document shows the face's box "
        "for missing characters there.",
        "The face \"Liberation Sans\" (Regular) has no drawable glyph number 65535; the document shows the face's box "
        "for missing characters there."}},
      {true, "A A",
       {"The face \"Liberation Sans\" (Regular) has no drawable glyph number 6300; the PDF/A document leaves it out.",
        "The face \"Liberation Sans\" (Regular) has no drawable glyph number 65535; the PDF/A document leaves it "
        "out."}},
  };
  zettest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdfa ? "PDF/A" : "plain");
    const zetfonts::FontFace& face = *zetfonts::OpenFont("Liberation Sans", false, false).face;
    ASSERT_LT(face.num_glyphs(), 6300);
    const char16_t a = face.GlyphIndex(U'A');
    EmfBuilder b(2540 * 6, 2540 * 6);
    b.Font(1, -20, u"Liberation Sans").Record(EMR_SelectObject, {1});
    b.Record(EMR_SetTextAlign, {static_cast<std::int32_t>(TA_BASELINE)});
    b.TextOutW(100, 200, std::u16string{a, 6300, 0xFFFF, a}, {20, 20, 20, 20}, ETO_GLYPH_INDEX);
    zetpdf_test::WarningRecorder warnings;
    zetreport::TrpxMemoryStream out;
    TrpxPDFExport pdf;
    pdf.SetStream(&out);
    pdf.SetEmbeddedFonts(true);
    if (c.pdfa) pdf.SetPDFStandard(psPDFA_2b);
    ASSERT_TRUE(pdf.Start());
    zetreport::TrpxReportPage page;
    pdf.StartPage(page, 0);
    const std::string emf = b.Finish();
    TEMFtoPDFExport conv(emf, pdf.IsPDFA(), pdf.ObjectsHelper(), {0, 800, 432, 368}, pdf.PageContent());
    conv.PlayMetaFile();
    pdf.FinishPage(page, 0);
    ASSERT_NO_THROW(pdf.Finish());
    const std::string file = (dir / "glyphs.pdf").string();
    zettest::WriteFile(file, out.TakeBytes());
    const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    const zettest::CommandResult text = zettest::RunCommand({"pdftotext", "-raw", file, "-"});
    EXPECT_EQ(text.output.substr(0, text.output.find('\n')), c.poppler);
    EXPECT_EQ(warnings.texts(), c.warnings);
    if (c.pdfa) {
      const zettest::CommandResult rules = zettest::RunCommand(
          {zettest::Python3(), std::string(ZET_SOURCE_DIR) + "/tests/pdf/tools/check_pdfa.py", file});
      EXPECT_EQ(rules.exit_code, 0) << rules.output;
    }
  }
}

TEST(EmfToPdf, EscapementTurnsTheText) {
  EmfBuilder b(2540 * 6, 2540 * 6);
  b.Font(1, -20, u"Liberation Serif", 700, false, 900).Record(EMR_SelectObject, {1});
  b.Record(EMR_SetTextAlign, {TA_BASELINE});
  b.TextOutW(100, 200, u"Rotiert");
  const std::string emf = b.Finish();
  const std::string l = Lines(EmfToContent(emf, {0, 800, 432, 368}));
  EXPECT_NE(l.find("|0 1 -1 0 75 650 Tm|"), std::string::npos) << l;
  zettest::TempDir dir;
  zettest::WriteFile(dir / "t.pdf", EmfToDocument(emf, {0, 800, 432, 368}));
  const auto chars = zetpdf_test::MuPdfChars((dir / "t.pdf").string());
  ASSERT_EQ(chars.size(), 7u);
  EXPECT_NEAR(chars[0].dir_x, 0, 1e-6);
  EXPECT_NEAR(chars[0].dir_y, -1, 1e-6);  // upwards on the page
  EXPECT_LT(chars[6].y, chars[0].y);
  const zettest::CommandResult text = zettest::RunCommand({"pdftotext", (dir / "t.pdf").string(), "-"});
  EXPECT_NE(text.output.find("Rotiert"), std::string::npos) << text.output;
}

// In the advanced graphics mode the world transform turns and scales the
// glyphs with everything else: the size comes from the whole transform,
// not from its diagonal.
TEST(EmfToPdf, WorldTransformTurnsAndScalesText) {
  EmfBuilder b(2540 * 6, 2540 * 6);
  b.Record(EMR_SetWorldTransform, EmfBytes().F32(0).F32(-2).F32(2).F32(0).F32(0).F32(0));  // a quarter turn, twice as big
  b.Font(1, -10, u"Liberation Sans").Record(EMR_SelectObject, {1});
  b.Record(EMR_SetTextAlign, {TA_BASELINE});
  b.TextOutW(-200, 50, u"Hi", {10, 10}, 0, GM_ADVANCED);
  zettest::TempDir dir;
  zettest::WriteFile(dir / "t.pdf", EmfToDocument(b.Finish(), {0, 800, 432, 368}));
  std::vector<zetpdf_test::StextChar> chars;
  for (const auto& c : zetpdf_test::MuPdfChars((dir / "t.pdf").string())) {
    if (c.c != " ") chars.push_back(c);  // gaps read as spaces
  }
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_NEAR(chars[0].size, 15, 0.01);  // 10 units, doubled, at 0.75 points
  EXPECT_NEAR(chars[0].dir_x, 0, 1e-6);
  EXPECT_NEAR(chars[0].dir_y, -1, 1e-6);
  // (-200, 50) turns to (100, 400) device units: 75, 300 points.
  EXPECT_NEAR(chars[0].x, 75, 0.01);
  EXPECT_NEAR(chars[0].y, 841.89 - 800 + 300, 0.02);
  EXPECT_NEAR(chars[0].y - chars[1].y, 15, 0.01);  // each advance of 10 units, doubled
}

TEST(EmfToPdf, DamagedMetafilesAddNothingToThePage) {
  EmfBuilder b;
  b.Record(EMR_SaveDC, {}).Record(EMR_Rectangle, {0, 0, 10, 10});
  b.Raw(EmfBytes().U32(EMR_Rectangle).U32(4000).str());
  zetreport::TrpxMemoryStream file, content;
  TPDFObjectsHelper poh;
  poh.SetPdfStream(&file);
  const std::string emf = b.Finish();
  TEMFtoPDFExport conv(emf, false, poh, kInch, content);
  EXPECT_THROW(conv.PlayMetaFile(), EEmfError);
  EXPECT_TRUE(content.Empty());
}

TEST(EmfToPdf, AlphaBitmapsAsSoftMasksOrOverWhite) {
  // A 2 x 1 bitmap: opaque red, then half-transparent blue (premultiplied).
  EmfBytes b;
  b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(20).I32(10).U32(0x01FF0000).I32(0).I32(0);
  for (int i = 0; i < 6; ++i) b.F32(i == 0 || i == 3 ? 1 : 0);
  const std::string info = EmfBytes().U32(40).I32(2).I32(-1).U16(1).U16(32).U32(0).U32(8).I32(0).I32(0).U32(0).U32(0).str();
  b.U32(0).U32(0).U32(108).U32(40).U32(148).U32(8).I32(2).I32(1);
  b.Bytes(info).Bytes(std::string("\x00\x00\xFF\xFF\x80\x00\x00\x80", 8));
  EmfBuilder m;
  m.Record(EMR_AlphaBlend, b);
  const std::string emf = m.Finish();
  zettest::TempDir dir;
  for (bool transparency : {true, false}) {
    SCOPED_TRACE(transparency);
    const std::string pdf = EmfToDocument(emf, kInch, {}, 210, 297, transparency);
    zettest::WriteFile(dir / "a.pdf", pdf);
    const zettest::CommandResult list = zettest::RunCommand({"pdfimages", "-list", (dir / "a.pdf").string()});
    EXPECT_EQ(list.output.find("smask") != std::string::npos, transparency) << list.output;
    EXPECT_EQ(pdf.find("/Matte"), std::string::npos);
    const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", (dir / "a.pdf").string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
  }
}

}  // namespace
}  // namespace zetpdf

namespace zetpdf {
namespace {

// The letterhead's metafile writer and the converter together: a picture
// with transparency keeps it as a soft mask, text stays text.
TEST(EmfToPdf, LetterheadMetafileWithATransparentLogo) {
  auto image = std::make_shared<zetrichtext::RichImage>();
  image->width = 4;
  image->height = 2;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t a = static_cast<std::uint8_t>(i * 32);
    image->rgba.insert(image->rgba.end(), {200, 30, 30, a});
  }
  image->has_alpha = true;
  auto logo = std::make_shared<zetrichtext::RichPicture>();
  logo->image = image;
  logo->width = 30;
  logo->height = 15;
  zetrichtext::RichDocument doc;
  zetrichtext::RichParagraph p;
  p.align = zetrichtext::RichAlign::kRight;
  p.items.push_back({{}, {}, logo});
  zetrichtext::RichInline text;
  text.text = u" Zettelon AG";
  text.format.bold = true;
  p.items.push_back(text);
  doc.paragraphs.push_back(p);
  const zetrichtext::RichLayout layout = zetrichtext::LayoutRichText(doc, 400);
  const std::string emf = zetrichtext::DrawLayoutAsEmf(layout);
  zettest::TempDir dir;
  for (bool transparency : {true, false}) {
    const std::string pdf = (dir / "l.pdf").string();
    zettest::WriteFile(pdf, EmfToDocument(emf, {50, 800, 350, 800 - layout.height * 0.75}, {}, 210, 297, transparency));
    EXPECT_EQ(zettest::RunCommand({"qpdf", "--check", pdf}).exit_code, 0);
    const std::string list = zettest::RunCommand({"pdfimages", "-list", pdf}).output;
    EXPECT_EQ(list.find("smask") != std::string::npos, transparency) << list;
    EXPECT_NE(zettest::RunCommand({"pdftotext", pdf, "-"}).output.find("Zettelon AG"), std::string::npos);
  }
}

}  // namespace
}  // namespace zetpdf

// --- metafiles crafted against the converter's limits ----------------------------

namespace zetpdf {
namespace {

std::size_t Count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Coordinates, pen widths, dashes, font sizes and glyph adjustments of
// 2^31 and 1e30 units: qpdf reads the document, and every number stays in
// the range readers accept.
TEST(EmfToPdf, NumbersStayWithinWhatReadersAccept) {
  const std::string emf = zetpdf_test::HugeNumbersEmf();
  const std::string content = EmfToContent(emf, kInch);
  EXPECT_EQ(zetpdf_test::ContentNumberFault(content), "");
  EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "");
  zettest::TempDir dir;
  const std::string pdf = (dir / "huge.pdf").string();
  zettest::WriteFile(pdf, EmfToDocument(emf, kInch));
  const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

// Every font a metafile names becomes a font of the document, embedded with
// its own subset, even when the names all fall back to one face: a metafile
// naming fonts by the hundred would make a document of many megabytes from
// a few kilobytes. A metafile uses at most kMaxFonts fonts (a name in a
// style); one that names more is refused.
TEST(EmfToPdf, AMetafileUsesABoundedNumberOfFonts) {
  const auto naming = [](std::size_t fonts) {
    EmfBuilder b(25400, 25400);
    for (std::size_t i = 0; i < fonts; ++i) {
      std::u16string name = u"Zettelon Schrift ";
      for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
      b.Font(2, -20, name).Record(EMR_SelectObject, {2});
      b.TextOutW(10, static_cast<std::int32_t>(10 + i), u"Zettelon 0123456789");
    }
    return b.Finish();
  };
  const std::string most = EmfToDocument(naming(TEMFtoPDFExport::kMaxFonts), kInch);
  EXPECT_LE(most.size(), 4u << 20);
  try {
    EmfToDocument(naming(TEMFtoPDFExport::kMaxFonts + 1), kInch);
    ADD_FAILURE() << "a metafile with more fonts than the bound was converted";
  } catch (const EEmfError& e) {
    EXPECT_STREQ(e.what(), kEmfFormatError);
  }
}

// A clip region of some 3,000 rectangles, then a thousand saved states each
// drawing a rectangle: the region is written once, not once per state.
TEST(EmfToPdf, AClipRegionIsWrittenOncePerChange) {
  const std::string emf = zetpdf_test::StripRegionEmf(39, 1000);
  const std::string content = EmfToContent(emf, kInch);
  EXPECT_EQ(Count(content, "W n"), 1u);
  EXPECT_LE(content.size(), 64 * emf.size());
  EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "");
}

// The page of `emf` in kInch on an A4 page as poppler renders it at 72 dpi,
// and a pixel of it at logical (x, y) of MM_TEXT: (100 + 0.75 x,
// 700 - 0.75 y) points.
struct Rendered {
  zetpdf_test::Raster raster;
  zetpdf_test::Raster::Pixel At(double x, double y) const {
    return raster.At(static_cast<int>(100 + 0.75 * x), static_cast<int>(raster.height - (700 - 0.75 * y)));
  }
};
Rendered RenderInch(const std::string& emf) {
  zettest::TempDir dir;
  const std::string pdf = (dir / "page.pdf").string();
  zettest::WriteFile(pdf, EmfToDocument(emf, kInch));
  std::string errors;
  Rendered r{zetpdf_test::Render(zetpdf_test::Renderer::Poppler, pdf, 72, &errors)};
  EXPECT_GT(r.raster.width, 0) << errors;
  return r;
}

// A clip path selected in any mode clips what follows to the path ("W" and
// the fill rule): a red square filling the frame shows only inside the
// path's quarter.
TEST(EmfToPdf, ClipPathsClipInEveryMode) {
  for (std::int32_t mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
    SCOPED_TRACE(mode);
    EmfBuilder b;
    b.Record(EMR_BeginPath, {}).Record(EMR_Rectangle, {0, 0, 48, 48}).Record(EMR_EndPath, {});
    b.Record(EMR_SelectClipPath, {mode});
    b.Record(EMR_CreateBrushIndirect, Brush(1, BS_SOLID, 0x0000FF)).Record(EMR_SelectObject, {1});
    b.Record(EMR_SelectObject, {static_cast<std::int32_t>(0x80000008)});  // NULL_PEN
    b.Record(EMR_Rectangle, {0, 0, 96, 96});
    const Rendered r = RenderInch(b.Finish());
    EXPECT_EQ(r.At(20, 20), (zetpdf_test::Raster::Pixel{255, 0, 0}));
    EXPECT_EQ(r.At(70, 70), (zetpdf_test::Raster::Pixel{255, 255, 255}));
    EXPECT_EQ(r.At(20, 70), (zetpdf_test::Raster::Pixel{255, 255, 255}));
  }
}

// A saved state that selects a clip region beside the one in force draws
// in its own region (the outer clip does not cut it away), and the outer
// region is in force again after the state is restored.
TEST(EmfToPdf, AClipBesideTheOneInForceIsNotCutByIt) {
  const auto region = [](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return EmfBytes().U32(48).U32(RGN_COPY).U32(32).U32(1).U32(1).U32(16).I32(l).I32(t).I32(r).I32(b)
        .I32(l).I32(t).I32(r).I32(b);
  };
  EmfBuilder b;
  b.Record(EMR_SelectObject, {static_cast<std::int32_t>(0x80000008)});  // NULL_PEN
  b.Record(EMR_CreateBrushIndirect, Brush(1, BS_SOLID, 0x0000FF)).Record(EMR_CreateBrushIndirect, Brush(2, BS_SOLID, 0xFF0000));
  b.Record(EMR_ExtSelectClipRgn, region(0, 0, 40, 40));
  b.Record(EMR_SaveDC, {}).Record(EMR_SelectObject, {1});
  b.Record(EMR_ExtSelectClipRgn, region(50, 50, 90, 90));
  b.Record(EMR_Rectangle, {0, 0, 96, 96});
  b.Record(EMR_RestoreDC, {-1}).Record(EMR_SelectObject, {2});
  b.Record(EMR_Rectangle, {0, 0, 96, 96});
  const std::string emf = b.Finish();
  EXPECT_EQ(zetpdf_test::ContentStructureFault(EmfToContent(emf, kInch)), "");
  const Rendered r = RenderInch(emf);
  EXPECT_EQ(r.At(20, 20), (zetpdf_test::Raster::Pixel{0, 0, 255}));
  EXPECT_EQ(r.At(70, 70), (zetpdf_test::Raster::Pixel{255, 0, 0}));
  EXPECT_EQ(r.At(45, 45), (zetpdf_test::Raster::Pixel{255, 255, 255}));
  EXPECT_EQ(r.At(70, 20), (zetpdf_test::Raster::Pixel{255, 255, 255}));
}

// Stepping out of a clip closes and reopens every saved state below it;
// under thousands of saved states, a metafile that does so again and again
// would cost output far beyond its own size. It is bounded like the clip
// groups themselves: converted within the bound, or refused.
TEST(EmfToPdf, ClipsSwappedUnderManySavedStatesStayBounded) {
  const auto region = [](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return EmfBytes().U32(48).U32(RGN_COPY).U32(32).U32(1).U32(1).U32(16).I32(l).I32(t).I32(r).I32(b)
        .I32(l).I32(t).I32(r).I32(b);
  };
  EmfBuilder b;
  for (int i = 0; i < 4000; ++i) b.Record(EMR_SaveDC, {});
  for (int i = 0; i < 1000; ++i) {
    b.Record(EMR_ExtSelectClipRgn, region(0, 0, 10, 10)).Record(EMR_Rectangle, {0, 0, 5, 5});
    b.Record(EMR_SaveDC, {}).Record(EMR_ExtSelectClipRgn, region(20, 20, 30, 30));
    b.Record(EMR_Rectangle, {20, 20, 25, 25}).Record(EMR_RestoreDC, {-1});
  }
  const std::string emf = b.Finish();
  try {
    const std::string content = EmfToContent(emf, kInch);
    EXPECT_LE(content.size(), 64 * emf.size());
    EXPECT_EQ(zetpdf_test::ContentStructureFault(content), "");
  } catch (const EEmfError& e) {
    EXPECT_STREQ(e.what(), kEmfFormatError);
  }
}

// With comments asked for, each record is followed by whether the
// converter realizes it ("0" not, "?" in part, nothing: wholly) and by its
// description.
TEST(EmfToPdf, CommentsNameEachRecordAndItsRealization) {
  EmfBuilder b;
  b.Record(EMR_SetMapperFlags, {1});
  b.Record(EMR_IntersectClipRect, {0, 0, 40, 40});
  b.Record(EMR_Rectangle, {0, 0, 48, 24});
  const std::string emf = b.Finish();
  const std::string l =
      Lines(EmfToContent(emf, kInch, [](TEMFtoPDFExport& c) { c.SetShowComments(true); }));
  EXPECT_NE(l.find("% Realization: 0|%--EMR_SetMapperFlags    dwFlags: 1|"), std::string::npos) << l;
  EXPECT_NE(l.find("% Realization: ?|%--EMR_IntersectClipRect    rclClip: 0, 0, 40, 40|"), std::string::npos) << l;
  EXPECT_NE(l.find("% Realization: |%--EMR_Rectangle    rclBox: 0, 0, 48, 24|q|"), std::string::npos) << l;
  EXPECT_EQ(Lines(EmfToContent(emf, kInch)).find('%'), std::string::npos);
}

}  // namespace
}  // namespace zetpdf
