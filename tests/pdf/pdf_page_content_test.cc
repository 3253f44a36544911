// Page content common to all views and the vector writers: colours, dash
// patterns, frames, the page background, the graphics state of each view,
// fills, shapes, lines and check boxes. Byte layouts are checked where the
// layout is the point; what the page looks like is judged by poppler.
#include <gtest/gtest.h>

#include "pdf/pdf_export.h"
#include "tests/pdf/support/page_test_util.h"
#include "tests/support/test_util.h"

namespace zetpdf {
namespace {

using namespace zetreport;
using namespace zetpdf_test;

std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

template <typename V>
V& Place(TrpxReportPage& page, long double x, long double y, long double w, long double h) {
  V& v = page.Add<V>();
  v.ZorLeft = x;
  v.ZorTop = y;
  v.Width = w;
  v.Height = h;
  return v;
}

constexpr TrpxFrameTypes kAllSides{ftLeft, ftRight, ftTop, ftBottom};

TEST(PdfPageContent, ColourWritersAndDashPatterns) {
  TrpxPDFExport pdf;
  EXPECT_EQ(pdf.ColorToPdf(clBlack), "0 0 0");
  EXPECT_EQ(pdf.ColorToPdf(clWhite), "1 1 1");
  EXPECT_EQ(pdf.ColorToPdf(RGB(20, 128, 255)), "0.08 0.50 1.00");
  EXPECT_EQ(pdf.ColorToPdf(RGB(20, 128, 255)), "0.08 0.50 1.00");  // from the cache
  EXPECT_EQ(pdf.ColorToPdf(clBtnFace), "0.94 0.94 0.94");          // system colour resolved
  EXPECT_EQ(pdf.ColorToPdf(clNone), "1.00 1.00 1.00");
  EXPECT_EQ(TrpxPDFExport::ColorHundredths(RGB(20, 128, 255)), "0.07 0.50 1");
  EXPECT_EQ(TrpxPDFExport::ColorHundredths(RGB(0, 255, 5)), "0 1 0.01");

  struct Case {
    TrpxFrameStyle style;
    long double w;
    const char* dash;
  };
  const Case cases[] = {
      {fsSolid, 1, "[] 0 d"},
      {fsDash, 1, "[6.00 ] 0 d"},
      {fsDot, 1, "[2.00 6.00 ] 0 d"},
      {fsDashDot, 1, "[6.00 6.00 2.00 6.00 ] 0 d"},
      {fsDashDotDot, 0.5, "[3.00 3.00 1.00 3.00 1.00 3.00 ] 0 d"},
      {fsSquare, 2, "[4.00 4.00 ] 0 d"},
      {fsDouble, 2, "[] 0 d"},
      {fsAltDot, 2, "[] 0 d"},
      {fsDash, 0.005L, "[] 0 d"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrpxPDFExport::DashPattern(c.style, c.w), c.dash) << c.dash;
}

TEST(PdfPageContent, PageFrameBackgroundAndDoubleLines) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  page.LeftMargin = 10;  // the printable area starts 10 mm in, plus half a point
  page.Color = RGB(255, 255, 0);
  page.Frame.Typ = kAllSides;
  page.Frame.SetAllLines(RGB(20, 128, 255), fsSolid, 1);
  page.Frame.TopLine.Style = fsDouble;
  page.Frame.TopLine.Width = 2;
  page.Frame.RightLine.Color = clNone;  // no colour: no stroke
  TrpxPDFExport pdf;
  pdf.SetBackground(true);
  const std::string c = ExportPages(pdf, report).contents[0];
  // x = 10 mm + 0.5 pt = 28.85; the margin offset of 0.5 pt is on every x.
  const std::string background =
      "q\r\n0.00 w\r\n1 1 0 RG\r\n1 1 0 rg\r\n28.85 0.00 m\r\n600.50 0.00 l\r\n600.50 600.00 l\r\n"
      "28.85 600.00 l\r\nB\r\nQ\r\n";
  ASSERT_TRUE(c.starts_with(background)) << c;
  const std::string line = "0.75 w\r\n2 J\r\n0.07 0.50 1 RG\r\n";
  // Bottom, left, top (twice: 1 inside and 2 outside), in one state.
  EXPECT_EQ(c.substr(background.size()),
            "q\r\n"
            "[] 0 d\r\n" + line + "28.85 0.00 m\r\n600.50 0.00 l\r\nS\r\n"
            "[] 0 d\r\n" + line + "28.85 0.00 m\r\n28.85 600.00 l\r\nS\r\n"
            "[] 0 d\r\n1.50 w\r\n2 J\r\n0.07 0.50 1 RG\r\n29.85 599.00 m\r\n599.50 599.00 l\r\nS\r\n"
            "[] 0 d\r\n1.50 w\r\n2 J\r\n0.07 0.50 1 RG\r\n26.85 602.00 m\r\n602.50 602.00 l\r\nS\r\n"
            "Q\r\n");

  // Without the Background setting the page colour is not painted.
  pdf.SetBackground(false);
  EXPECT_TRUE(ExportPages(pdf, report).contents[0].starts_with("q\r\n[] 0 d\r\n"));
}

TEST(PdfPageContent, DropShadowOfAFrame) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& shape = Place<TrpxShapeView>(page, 100, 100, 80, 40);
  shape.Frame.DropShadow = true;
  shape.Frame.ShadowWidth = 5;
  shape.Frame.ShadowColor = RGB(128, 128, 128);
  TrpxPDFExport pdf;
  // A shape draws no frame of its own; the page frame carries the shadow.
  page.Frame = shape.Frame;
  const std::string c = ExportPages(pdf, report).contents[0];
  EXPECT_NE(c.find("q\r\n0.75 w\r\n0.50 0.50 0.50 rg\r\n0.50 0.50 0.50 RG\r\n601.25 596.25 3.00 -600.00 re\r\n"
                   "B\r\n4.25 -3.75 600.00 3.00 re\r\nB\r\nQ\r\n"),
            std::string::npos)
      << c;
}

// Each view's state ends with the view: caps, joins, dashes and widths set
// by one writer never reach the next.
TEST(PdfPageContent, EveryViewIsOneGraphicsState) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& check = Place<TrpxCheckBoxView>(page, 10, 10, 20, 20);
  check.Frame.Typ = kAllSides;
  auto& arrow = Place<TrpxLineView>(page, 50, 50, 100, 0);
  arrow.ArrowEnd = arrow.ArrowSolid = true;
  arrow.Frame.Style = fsDash;
  Place<TrpxShapeView>(page, 200, 200, 50, 50).Shape = skEllipse;
  auto& line = Place<TrpxLineView>(page, 50, 300, 100, 0);
  line.Frame.Color = RGB(255, 0, 0);
  Place<TrpxPictureView>(page, 300, 300, 50, 50);  // empty: draws nothing
  TrpxPDFExport pdf;
  const GraphicsStates states = SplitGraphicsStates(ExportPages(pdf, report).contents[0]);
  EXPECT_TRUE(states.balanced);
  ASSERT_EQ(states.blocks, 4);
  EXPECT_NE(states.top_level[0].find(" 2 J "), std::string::npos);
  EXPECT_NE(states.top_level[1].find("1 j\r\n"), std::string::npos);
  EXPECT_NE(states.top_level[1].find("[6.00 ] 0 d"), std::string::npos);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(states.top_level[i].find(" J"), std::string::npos) << i;
    EXPECT_EQ(states.top_level[i].find(" j\r\n"), std::string::npos) << i;
  }
}

TEST(PdfPageContent, FillsOfAView) {
  struct Case {
    const char* name;
    TrpxFill fill;
    std::vector<std::pair<std::string, std::size_t>> counts;  // text and how often it appears
    const char* exact;  // the whole view, when given
  };
  auto brush = [](TColor back, TBrushStyle style, TColor fore = clBlack) {
    TrpxFill f;
    f.Brush = {back, fore, style};
    return f;
  };
  auto gradient = [](TColor from, TColor to, TrpxGradientStyle style) {
    TrpxFill f;
    f.FillType = ftGradient;
    f.Gradient = {from, to, style};
    return f;
  };
  TrpxFill glass;
  glass.FillType = ftGlass;
  glass.Glass = {RGB(0, 0, 255), true, foHorizontal, 0.3L, RGB(200, 200, 255)};
  const Case cases[] = {
      {"solid white", brush(clWhite, bsSolid), {},
       "q\r\nq\r\n1 1 1 rg\r\n75 495 60 30 re\r\nf\r\nQ\r\nQ\r\n"},
      {"clear without colour", brush(clNone, bsClear), {}, ""},
      // Lines 8 pixels apart: 6 across the height, 11 across the width.
      {"cross hatch", brush(clNone, bsCross, RGB(255, 0, 0)),
       {{"1 0 0 RG\r\n0.563 w\r\n0 J\r\n75 495 60 30 re\r\nW\r\nn\r\n", 1}, {" m\r\n", 17}}, nullptr},
      {"diagonal hatch over a colour", brush(clWhite, bsDiagCross),
       {{"1 1 1 rg\r\n", 1}, {"0 0 0 RG\r\n", 1}, {" m\r\n", 32}}, nullptr},
      // Black to white: 255 steps, 256 lines, 1.8 x 80 / 255 pixels wide.
      {"horizontal gradient", gradient(clBlack, clWhite, gsHorizontal),
       {{" RG\r\n", 256}, {"0 0 0 RG\r\n75 525 m\r\n75 495 l\r\nS\r\n", 1},
        {"1 1 1 RG\r\n135 525 m\r\n135 495 l\r\nS\r\n", 1}, {"0.424 w\r\n", 1}}, nullptr},
      // Wider than high: two sweeps from the top and the bottom edge.
      {"elliptic gradient", gradient(RGB(0, 0, 0), clNone, gsElliptic),
       {{" RG\r\n", 512}, {"0 0 0 RG\r\n75 525 m\r\n135 525 l\r\n", 1},
        {"0 0 0 RG\r\n75 495 m\r\n135 495 l\r\n", 1}}, nullptr},
      {"no gradient without colours", gradient(clNone, clNone, gsVertical), {}, ""},
      {"glass with hatch", glass,
       {{"0 0 1 rg\r\n75 495 60 30 re\r\nf\r\n", 1},
        {"W\r\nn\r\n0.784 0.784 1 rg\r\n75 510 60 15 re\r\nf\r\n", 1}, {"0.784 0.784 1 RG\r\n", 1}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrpxReport report;
    TrpxReportPage& page = AddSquarePage(report);
    auto& shape = Place<TrpxShapeView>(page, 100, 100, 80, 40);
    shape.Frame.Color = clNone;  // the fill alone
    shape.Fill = c.fill;
    TrpxPDFExport pdf;
    const std::string content = ExportPages(pdf, report).contents[0];
    if (c.exact != nullptr) {
      EXPECT_EQ(content, c.exact);
    }
    for (const auto& [text, n] : c.counts) EXPECT_EQ(Count(content, text), n) << text << "\n" << content;
  }
}

TEST(PdfPageContent, ShapesLinesAndArrows) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  auto& diagonal = Place<TrpxShapeView>(page, 100, 100, 80, 40);
  diagonal.Shape = skDiagonal1;
  diagonal.Fill.Brush.BackColor = RGB(255, 0, 0);  // a diagonal has no fill
  auto& round = Place<TrpxShapeView>(page, 100, 200, 80, 40);
  round.Shape = skRoundRectangle;
  auto& twin = Place<TrpxLineView>(page, 100, 300, 80, 0);
  twin.Frame.Style = fsDouble;
  auto& arrow = Place<TrpxLineView>(page, 100, 400, 80, 0);
  arrow.ArrowEnd = true;
  arrow.ArrowLength = 20;
  arrow.ArrowWidth = 4;
  arrow.ArrowSolid = true;
  auto& tilted = Place<TrpxLineView>(page, 100, 500, 80, 80);
  tilted.ArrowStart = true;
  tilted.ArrowLength = 20 / 0.75L;
  TrpxPDFExport pdf;
  const GraphicsStates s = SplitGraphicsStates(ExportPages(pdf, report).contents[0]);
  ASSERT_EQ(s.blocks, 5);
  EXPECT_EQ(s.top_level[0],
            "q\r\n[] 0 d\r\n0 0 0 RG\r\n0.75 w\r\n75.00 495.00 m\r\n135.00 525.00 l\r\nS\r\nQ");
  // A rounded rectangle with Curve 0 rounds its corners by 2 pixels.
  EXPECT_NE(s.top_level[1].find("0 0 0 RG\r\n0.75 w\r\n76.5 420 m\r\n133.5 420 l\r\n"
                                "134.25 420 135 420.75 135 421.5 c\r\n"),
            std::string::npos)
      << s.top_level[1];
  // Two strokes one point either side of the line.
  EXPECT_NE(s.top_level[2].find("75.00 376.00 m\r\n135.00 376.00 l\r\nS\r\n0 0 0 RG\r\n0.75 w\r\n"
                                "75.00 374.00 m\r\n135.00 374.00 l\r\nS\r\n"),
            std::string::npos)
      << s.top_level[2];
  // Horizontal: wings straight above and below the base 15 points before
  // the tip; solid, so closed, filled and stroked.
  EXPECT_NE(s.top_level[3].find("120.00 297.00 m\r\n135.00 300.00 l\r\n120.00 303.00 l\r\n"
                                "1 j\r\n0 0 0 rg\r\nb\r\n"),
            std::string::npos)
      << s.top_level[3];
  // At 45 degrees the base lies 20 points back along the line towards the
  // end, at (75 + 20 / sqrt 2, 225 - 20 / sqrt 2), and its wings 3.75
  // points either side, square to the line.
  EXPECT_NE(s.top_level[4].find("86.49 208.21 m\r\n75.00 225.00 l\r\n91.79 213.51 l\r\nS\r\n"),
            std::string::npos)
      << s.top_level[4];
}

// poppler draws the vector writers' output where the views are.
TEST(PdfPageContent, ShapesAndCheckBoxesAsPopplerDrawsThem) {
  TrpxReport report;
  TrpxReportPage& page = AddSquarePage(report);
  const TColor red = RGB(255, 0, 0), yellow = RGB(255, 255, 0);
  const TrpxShapeKind kinds[] = {skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond};
  for (int i = 0; i < 5; ++i) {
    auto& shape = Place<TrpxShapeView>(page, 40 + 140 * i, 40, 120, 120);
    shape.Shape = kinds[i];
    shape.Curve = 8;
    shape.Fill.Brush.BackColor = red;
  }
  // Check boxes with a coloured box: the check stays visible over it.
  struct Box {
    bool checked;
    TrpxCheckStyle check;
    TrpxUncheckStyle uncheck;
    long double mark_x, mark_y;  // a report pixel the sign covers (or not)
  };
  const Box boxes[] = {
      {true, csCross, usEmpty, 40, 40},  // offsets within the 80-pixel box
      {true, csCheck, usEmpty, 80 / 3.0L, 60},
      {true, csLineCross, usEmpty, 40, 40},
      {true, csPlus, usEmpty, 40, 40},
      {false, csCross, usEmpty, 40, 40},
      {false, csCross, usMinus, 40, 40},
  };
  for (int i = 0; i < 6; ++i) {
    auto& check = Place<TrpxCheckBoxView>(page, 40 + 120 * i, 300, 80, 80);
    check.Checked = boxes[i].checked;
    check.CheckStyle = boxes[i].check;
    check.UncheckStyle = boxes[i].uncheck;
    check.Color = yellow;
    check.Frame.Typ = kAllSides;
  }
  TrpxPDFExport pdf;
  zettest::TempDir dir;
  zettest::WriteFile(dir / "shapes.pdf", ExportPages(pdf, report).pdf);
  std::string errors;
  const Raster r = Render(Renderer::Poppler, dir / "shapes.pdf", 72, &errors);
  ASSERT_GT(r.width, 0) << errors;
  // At 72 dpi a point is a pixel: report pixel (x, y) is image (0.75 x, 0.75 y).
  auto at = [&](long double x, long double y) {
    return r.At(static_cast<int>(x * 0.75L), static_cast<int>(y * 0.75L));
  };
  const Raster::Pixel kRed{255, 0, 0}, kWhite{255, 255, 255}, kYellow{255, 255, 0}, kBlack{0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const long double x = 40 + 140 * i;
    EXPECT_EQ(at(x + 60, 40 + 90), kRed);  // inside every kind
    EXPECT_EQ(at(x + 60, 30), kWhite);     // above the view
    // Near the top left corner only the rectangle paints.
    EXPECT_EQ(at(x + 3, 43), i == 0 ? kRed : kWhite);
  }
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const long double x = 40 + 120 * i;
    const bool marked = boxes[i].checked || boxes[i].uncheck == usMinus;
    EXPECT_LE(Raster::Distance(at(x + boxes[i].mark_x, 300 + boxes[i].mark_y), marked ? kBlack : kYellow), 40)
        << at(x + boxes[i].mark_x, 300 + boxes[i].mark_y);
    EXPECT_EQ(at(x + 20, 300 + 8), kYellow);  // a part of the box no sign crosses
  }
}

}  // namespace
}  // namespace zetpdf
