// Number formatting and the geometry helpers of PDF content.
#include "pdf/export_helpers.h"
#include "platform/text/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zetpdf {
namespace {

// One row drives both formatters with the same value and digit count, so each rounding rule is
// checked with and without padding.
struct NumberCase {
  long double value;
  int digits;
  // Trailing zeros and a bare decimal point are dropped: 12.5 at 3 digits gives "12.5", while 100
  // keeps its integer zeros.
  const char* number;  // PdfNumber
  // Padded to the digit count, so 12.5 at 3 digits gives "12.500". A value that rounds to zero
  // loses its sign here too: -0.0004 gives "0.000".
  const char* fixed;   // PdfFixed
};

TEST(PdfNumberTest, TableOfCases) {
  const NumberCase cases[] = {
      {0, 3, "0", "0.000"},
      {-0.0L, 3, "0", "0.000"},
      {5, 0, "5", "5"},
      {10, 0, "10", "10"},
      {100, 3, "100", "100.000"},
      {12.5L, 3, "12.5", "12.500"},
      {0.5L, 0, "1", "1"},
      {-0.5L, 0, "-1", "-1"},
      {1.5L, 0, "2", "2"},
      {2.5L, 0, "3", "3"},  // halves away from zero, not to even
      {0.125L, 2, "0.13", "0.13"},
      {-0.125L, 2, "-0.13", "-0.13"},
      {0.0004L, 3, "0", "0.000"},
      {-0.0004L, 3, "0", "0.000"},
      {-0.0006L, 3, "-0.001", "-0.001"},
      {2.99996L, 4, "3", "3.0000"},
      {1234567.891L, 2, "1234567.89", "1234567.89"},
      {1.0005L, 3, "1.001", "1.001"},  // decided on 18 digits, not on binary residue
      {0.995L, 2, "1", "1.00"},
      {99.995L, 2, "100", "100.00"},
      {595.2755905511811L, 2, "595.28", "595.28"},
      {841.8897637795276L, 2, "841.89", "841.89"},
      {0.05L, 1, "0.1", "0.1"},
      {0.04999L, 1, "0", "0.0"},
      {1e-30L, 3, "0", "0.000"},
      {123456789012345678.0L, 0, "123456789012345678", "123456789012345678"},
      {0.1L, 18, "0.1", "0.100000000000000000"},
      {7, -2, "7", "7"},                   // negative decimals are taken as none
      {1.25L, 30, "1.25", "1.250000000000000000"},  // at most 18 decimals
      {std::numeric_limits<long double>::quiet_NaN(), 2, "0", "0.00"},
      {std::numeric_limits<long double>::infinity(), 2, "0", "0.00"},
  };
  // PDF numbers never follow the user's number format.
  for (const zet::FormatSettings& settings :
       {zet::CEnglishFormatSettings(), zet::GermanFormatSettings(), zet::SwissGermanFormatSettings()}) {
    // Lives for one pass of the outer loop, so the whole table runs under one set of settings
    // against the same expected strings.
    zet::ScopedFormatSettings installed(settings);
    for (const NumberCase& c : cases) {
      // EXPECT failures don't stop the loops, so the trace is what tells which row and which
      // separator failed.
      SCOPED_TRACE(testing::Message() << "value " << static_cast<double>(c.value) << " digits "
                                      << c.digits << " decimal '" << settings.DecimalSeparator << "'");
      EXPECT_EQ(PdfNumber(c.value, c.digits), c.number);
      EXPECT_EQ(PdfFixed(c.value, c.digits), c.fixed);
    }
  }
}

TEST(PdfNumberTest, LargeMagnitudesStayPlainDecimals) {
  // Beyond 18 digits the value is still one unambiguous PDF number.
  const std::string s = PdfNumber(1e25L, 2);
  EXPECT_EQ(s, "10000000000000000000000000");
}

TEST(PdfNumberTest, PairsAndPoints) {
  EXPECT_EQ(PdfPair(1.25L, -3), "1.25 -3");
  // Both values round to zero at the default precision, and the second must not come out as "-0".
  EXPECT_EQ(PdfPair(0.0001L, -0.0001L), "0 0");
  EXPECT_EQ(PdfPoint({10.1236L, 20}), "10.124 20");
}

TEST(Rotation2DTest, MatricesAndTurns) {
  TRotation2D r;
  r.Init(0, {123, 456});
  EXPECT_EQ(r.Matrix(), "1.0000 0.0000 0.0000 1.0000 0.0000 0.0000");

  // With cosine 0 and sine 1, the last two entries keep the centre (10, 0) fixed: x = 10 - 0 = 10,
  // y = 0 - 10 = -10.
  r.Init(std::numbers::pi_v<long double> / 2, {10, 0});
  EXPECT_EQ(r.Matrix(), "0.0000 1.0000 -1.0000 0.0000 10.0000 -10.0000");
  // The point lies 10 to the right of the centre; Turn moves that offset to (0, -10), giving (10,
  // -10).
  const TrpxPoint p = r.Turn({20, 0});
  // The cosine of a rounded pi/2 is not exactly zero, hence a tolerance; the string checks below
  // rely on rounding instead.
  EXPECT_NEAR(static_cast<double>(p.X), 10, 1e-12);
  EXPECT_NEAR(static_cast<double>(p.Y), -10, 1e-12);
  EXPECT_EQ(r.Turn2Str({20, 0}), "10 -10");
  // The centre maps to itself.
  EXPECT_EQ(r.Turn2Str({10, 0}), "10 0");
}

TEST(ViewHelpersTest, TransparentPngNeedsAllThreeFacts) {
  using namespace zetreport;
  TrpxPictureView v;
  // Start with all the conditions met; each later step spoils one, so a false result has a single
  // cause.
  v.Transparent = true;
  v.Picture.Kind = gkPng;
  v.Picture.Data = "png bytes";
  v.Picture.PngTransparency = ptmPartial;
  EXPECT_TRUE(HasTransparentPng(v));
  v.Picture.PngTransparency = ptmBit;
  EXPECT_TRUE(HasTransparentPng(v));
  v.Picture.PngTransparency = ptmNone;
  EXPECT_FALSE(HasTransparentPng(v));
  // Restored first, so that only the cleared flag can explain the false result.
  v.Picture.PngTransparency = ptmPartial;
  v.Transparent = false;
  EXPECT_FALSE(HasTransparentPng(v));
  v.Transparent = true;
  // PngTransparency is still ptmPartial here, so the picture kind alone decides.
  v.Picture.Kind = gkBitmap;
  EXPECT_FALSE(HasTransparentPng(v));
  v.Picture = TrpxPicture{};  // empty picture
  EXPECT_FALSE(HasTransparentPng(v));
  TrpxMemoView memo;
  EXPECT_FALSE(HasTransparentPng(memo));
}

TEST(ViewHelpersTest, AreaAndShapeKinds) {
  using namespace zetreport;
  TrpxShapeView s;
  s.ZorLeft = 10;
  s.ZorTop = 20;
  s.Width = 100;
  s.Height = 50;
  s.Frame.DropShadow = true;
  s.Frame.ShadowWidth = 4;
  // The shadow is taken out of the view's own size: 100 - 4 = 96 wide and 50 - 4 = 46 high. Right
  // and bottom follow from the reduced size: 10 + 96 = 106, 20 + 46 = 66.
  const TPdfViewArea a = PdfViewArea(s);
  EXPECT_EQ(a.Left, 10);
  EXPECT_EQ(a.Top, 20);
  EXPECT_EQ(a.Width, 96);
  EXPECT_EQ(a.Height, 46);
  EXPECT_EQ(a.Right, 106);
  EXPECT_EQ(a.Bottom, 66);

  for (TrpxShapeKind k : {skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond}) {
    s.Shape = k;
    EXPECT_TRUE(IsClosedShape(s)) << int(k);
  }
  // Diagonals enclose no area, so they are the kinds that must not count as closed.
  for (TrpxShapeKind k : {skDiagonal1, skDiagonal2}) {
    s.Shape = k;
    EXPECT_FALSE(IsClosedShape(s)) << int(k);
    EXPECT_TRUE(IsShapeKind(s, {skDiagonal1, skDiagonal2}));
  }
  // A view of another class is accepted and simply answers false.
  TrpxLineView line;
  EXPECT_FALSE(IsClosedShape(line));
}

}  // namespace
}  // namespace zetpdf
