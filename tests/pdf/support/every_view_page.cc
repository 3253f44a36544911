// The page with one view of every kind.
#include "tests/pdf/support/every_view_page.h"

#include "platform/richtext/emf_writer.h"
#include "platform/richtext/picture_decoder.h"
#include "platform/text/codepage.h"
#include "tests/pdf/support/picture_fixtures.h"

namespace zetpdf_test {

using namespace zetreport;

namespace {

// The four numbers are left, top, width and height. V cannot be deduced from them, so each call
// names it, and the returned view takes the settings that differ.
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

}  // namespace

// Lays the views out in bands down one page, memos at the top, then shapes, lines, check boxes,
// pictures and the letterhead. While building, it notes in the result what was put there: the
// texts in UTF-8, the number of pictures, the metafile's image and the letterhead lines. A text or
// picture added here needs its entry there too.
EveryViewPage AddEveryViewPage(TrpxReport& report) {
  EveryViewPage out;
  TrpxReportPage& page = report.PreparedPages.AddPage();
  page.Color = RGB(255, 252, 240);
  page.Frame.Typ = kAllSides;
  page.Frame.SetAllLines(RGB(120, 120, 120), fsSolid, 1);

  // Memos: the four alignments, each with another frame style.
  const TrpxHAlign aligns[] = {haLeft, haRight, haCenter, haBlock};
  // The loop takes entries 0 to 3 and the four memos after it take 4 to 7, so the order and the
  // length of eight matter to both.
  const TrpxFrameStyle styles[] = {fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare};
  const char16_t* texts[] = {u"Links: Betrag erhalten", u"Rechts: 1'234.50 \u20AC", u"Mitte: Zettelon",
                             u"Block: Der Betrag wurde bar erhalten und wird hiermit dankend quittiert, ohne Abz\u00FCge."};
  for (int i = 0; i < 4; ++i) {
    // Tops run 50, 110, 170, 230 and leave 10 between boxes; the memos of the right-hand column
    // use the same tops.
    auto& memo = Place<TrpxMemoView>(page, 50, 50 + 60 * i, 330, 50);
    memo.HAlign = aligns[i];
    memo.VAlign = i == 3 ? vaTop : vaCenter;
    memo.Memo = {texts[i]};
    memo.Font.Size = 11;
    memo.Frame.Typ = kAllSides;
    memo.Frame.SetAllLines(RGB(0, 0, 160), styles[i], 1 + i % 2);
    out.memo_texts.push_back(zet::WideToUtf8(texts[i]));
  }
  // The other four frame styles, a drop shadow, decorations and styles.
  {
    auto& memo = Place<TrpxMemoView>(page, 400, 50, 330, 50);
    memo.Memo = {u"Unterstrichen und durchgestrichen"};
    memo.Font.Style = {fsUnderline, fsStrikeOut};
    memo.Font.Color = RGB(160, 0, 0);
    memo.Frame.Typ = kAllSides;
    memo.Frame.SetAllLines(clBlack, styles[4], 1);
    memo.Frame.DropShadow = true;
    memo.Frame.ShadowWidth = 4;
    out.memo_texts.push_back("Unterstrichen und durchgestrichen");
  }
  {
    auto& memo = Place<TrpxMemoView>(page, 400, 110, 330, 50);
    memo.Memo = {u"Fett simuliert"};
    memo.Font.Name = "Arial Black";
    memo.Font.Style = {fsBold};
    memo.Frame.Typ = kAllSides;
    memo.Frame.SetAllLines(clBlack, styles[5], 2);
    out.memo_texts.push_back("Fett simuliert");
  }
  {
    auto& memo = Place<TrpxMemoView>(page, 400, 170, 330, 50);
    memo.Memo = {u"Schr\u00E4g simuliert"};
    memo.Font.Name = "Tahoma";
    memo.Font.Style = {fsItalic};
    memo.Frame.Typ = kAllSides;
    memo.Frame.SetAllLines(clBlack, styles[6], 1);
    memo.Fill.Brush.BackColor = RGB(230, 240, 255);
    out.memo_texts.push_back("Schr\xC3\xA4g simuliert");
  }
  {
    auto& memo = Place<TrpxMemoView>(page, 400, 230, 330, 50);
    memo.Memo = {u"Hervorgehoben"};
    memo.Highlight.Active = memo.Highlight.HasFont = true;
    memo.Highlight.Font.Color = RGB(0, 128, 0);
    memo.Highlight.Font.Style = {fsBold};
    memo.Frame.Typ = {ftTop, ftBottom};
    memo.Frame.SetAllLines(clBlack, styles[7], 2);
    out.memo_texts.push_back("Hervorgehoben");
  }
  // Rotated memos.
  const int angles[] = {90, 180, 270};
  for (int i = 0; i < 3; ++i) {
    auto& memo = Place<TrpxMemoView>(page, 50 + 60 * i, 300, 50, 150);
    // The upside-down memo lies flat, 150 x 50, so width and height are swapped. Left at 110 it
    // would reach 260 and cover the third memo at 170 to 220; at 230 it clears it.
    if (angles[i] == 180) {
      memo.Width = 150;
      memo.Height = 50;
      memo.ZorLeft = 230;
    }
    memo.Rotation = angles[i];
    // u'0' + i makes the digit, which works up to 9; it must agree with std::to_string(i) in the
    // expected text.
    memo.Memo = {u"Gedreht " + std::u16string(1, static_cast<char16_t>(u'0' + i))};
    memo.Frame.Typ = kAllSides;
    out.memo_texts.push_back("Gedreht " + std::to_string(i));
  }

  // Shapes, each with another fill.
  const TrpxShapeKind kinds[] = {skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond,
                                 skDiagonal1, skDiagonal2};
  for (int i = 0; i < 7; ++i) {
    auto& shape = Place<TrpxShapeView>(page, 50 + 100 * i, 470, 90, 70);
    shape.Shape = kinds[i];
    shape.Curve = 4;
    shape.Frame.Color = RGB(0, 0, 0);
    shape.Frame.Width = 1.5L;
    shape.Fill.Brush.BackColor = RGB(255, 200, 120);
  }
  const TBrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
  for (int i = 0; i < 6; ++i) {
    auto& shape = Place<TrpxShapeView>(page, 50 + 115 * i, 560, 100, 60);
    // Even entries have no background colour and odd ones a white one, so hatches are drawn both
    // with and without a ground behind them.
    shape.Fill.Brush = {i % 2 == 0 ? clNone : RGB(255, 255, 255), RGB(0, 100, 200), hatches[i]};
  }
  const TrpxGradientStyle gradients[] = {gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter};
  for (int i = 0; i < 6; ++i) {
    auto& shape = Place<TrpxShapeView>(page, 50 + 115 * i, 640, 100, 60);
    shape.Fill.FillType = ftGradient;
    shape.Fill.Gradient = {RGB(255, 0, 0), RGB(0, 0, 255), gradients[i]};
  }
  {
    auto& shape = Place<TrpxShapeView>(page, 50, 720, 150, 60);
    shape.Fill.FillType = ftGlass;
    shape.Fill.Glass = {RGB(0, 120, 0), true, foHorizontal, 0.5L, RGB(150, 220, 150)};
  }

  // Lines.
  {
    // The straight lines have a height or a width of 0; only the last one has both extents, and it
    // is marked Diagonal.
    auto& line = Place<TrpxLineView>(page, 220, 730, 200, 0);
    line.Frame.Color = RGB(200, 0, 0);
    line.Frame.Width = 2;
    line.ArrowEnd = line.ArrowSolid = true;
    auto& twin = Place<TrpxLineView>(page, 220, 770, 200, 0);
    twin.Frame.Style = fsDouble;
    auto& tall = Place<TrpxLineView>(page, 440, 720, 0, 80);
    tall.ArrowStart = true;
    auto& slope = Place<TrpxLineView>(page, 470, 720, 100, 60);
    slope.Diagonal = true;
    slope.ArrowStart = slope.ArrowEnd = true;
  }

  // Check boxes.
  const TrpxCheckStyle checks[] = {csCross, csCheck, csLineCross, csPlus};
  for (int i = 0; i < 4; ++i) {
    // A 2 x 2 grid in steps of 35: i = 3 lands at 635, 755. Checked is not set, so this loop rests
    // on its default, while the next one clears it.
    auto& box = Place<TrpxCheckBoxView>(page, 600 + 35 * (i % 2), 720 + 35 * (i / 2), 24, 24);
    box.CheckStyle = checks[i];
    box.Frame.Typ = kAllSides;
    box.Color = RGB(255, 255, 180);
  }
  const TrpxUncheckStyle unchecks[] = {usEmpty, usCross, usMinus};
  for (int i = 0; i < 3; ++i) {
    auto& box = Place<TrpxCheckBoxView>(page, 680 + 35 * (i % 2), 720 + 35 * (i / 2), 24, 24);
    box.Checked = false;
    box.UncheckStyle = unchecks[i];
    box.Frame.Typ = kAllSides;
  }

  // Pictures.
  const zetpdf::TPdfRaster photo = MakeRaster(120, 80, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(40 + x);
    p[1] = static_cast<std::uint8_t>(60 + y * 2);
    p[2] = static_cast<std::uint8_t>(200 - x / 2);
    p[3] = 255;
  });
  const zetpdf::TPdfRaster grey = MakeRaster(120, 80, [](int x, int y, std::uint8_t* p) {
    // Three equal channels make it a true grey. The sum reaches 2 * 119 + 79 = 317, so the
    // remainder folds it back into a byte.
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>((x * 2 + y) % 256);
    p[3] = 255;
  });
  const zetpdf::TPdfRaster logo = MakeRaster(100, 100, [](int x, int y, std::uint8_t* p) {
    const int dx = x - 50, dy = y - 50;
    const int d = dx * dx + dy * dy;
    p[0] = 200;
    p[1] = 30;
    p[2] = 90;
    // d is the squared distance from the centre: opaque within 40 pixels, clear from 50 on, fading
    // between. At d = 2050 the alpha is 255 * 450 / 900 = 127.
    p[3] = d < 1600 ? 255 : (d < 2500 ? static_cast<std::uint8_t>(255 * (2500 - d) / 900) : 0);
  });
  struct Pic {
    TrpxGraphicKind kind;
    std::string data;
    bool transparent;
  };
  const Pic pics[] = {{gkJpeg, JpegOf(grey, true), false},
                      {gkJpeg, JpegOf(photo, false), false},
                      {gkPng, PngOf(logo, true), true},
                      {gkBitmap, BmpOf(MakeRaster(120, 80, [](int x, int y, std::uint8_t* p) {
                         p[0] = static_cast<std::uint8_t>(x < 60 ? 250 : 20);
                         p[1] = static_cast<std::uint8_t>(y < 40 ? 200 : 90);
                         p[2] = 40;
                         p[3] = 255;
                       })),
                       false}};
  for (int i = 0; i < 4; ++i) {
    auto& view = Place<TrpxPictureView>(page, 50 + 150 * i, 820, 130, 100);
    view.Picture.Kind = pics[i].kind;
    view.Picture.Data = pics[i].data;
    view.Transparent = pics[i].transparent;
    // One flag drives both settings, so they cannot disagree; only the PNG entry sets it.
    view.Picture.PngTransparency = pics[i].transparent ? ptmPartial : ptmNone;
    view.Frame.Typ = kAllSides;
    view.Frame.Color = RGB(128, 128, 128);
    view.Frame.SetAllLines(RGB(128, 128, 128), fsSolid, 1);
  }
  // A metafile picture and the rich-text letterhead.
  {
    const zetpdf::TPdfRaster chart = MakeRaster(50, 50, [](int x, int y, std::uint8_t* p) {
      // Columns 0, 2 and 4 of ten pixels are bars, starting below rows 45, 27 and 9, so they are
      // 4, 22 and 40 pixels high.
      const bool bar = (x / 10) % 2 == 0 && y > 45 - (x / 10) * 9;
      p[0] = static_cast<std::uint8_t>(bar ? 30 : 235);
      p[1] = static_cast<std::uint8_t>(bar ? 110 : 235);
      p[2] = static_cast<std::uint8_t>(bar ? 180 : 235);
      p[3] = 255;
    });
    out.metafile_picture_png = PngOf(chart, false);
    out.pictures = 5;  // the four picture views' and the metafile's
    zetrichtext::EmfWriter emf(100, 100);
    // Decodes the stored PNG rather than using chart, so the metafile and the expected image come
    // from the same bytes.
    emf.Picture(zetrichtext::DecodePng(out.metafile_picture_png), 0, 0, 100, 100);
    auto& view = Place<TrpxPictureView>(page, 650, 820, 100, 100);
    view.Picture.Kind = gkMetafile;
    view.Picture.Data = emf.Finish();
    view.Fill.Brush.BackColor = RGB(240, 240, 240);
    view.Frame.Typ = kAllSides;
    auto& letterhead = Place<TrpxRichView>(page, 50, 940, 680, 80);
    letterhead.Name = "Letterhead";
    // In RTF, \'df and \'fc name bytes of the ANSI code page, here sharp s and u umlaut, the
    // letters that the expected lines below spell in UTF-16 and UTF-8.
    letterhead.RichText =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24{\\b Zettelon GmbH}\\par "
        "Musterstra\\'dfe 1, 8000 Z\\'fcrich\\par}";
    letterhead.Frame.Typ = {ftBottom};
    out.letterhead = {u"Zettelon GmbH", u"Musterstra\u00DFe 1, 8000 Z\u00FCrich"};
    out.memo_texts.push_back("Zettelon GmbH");
    // The literal is split because a hex escape takes every hex digit after it: \x9Fe would
    // swallow the e.
    out.memo_texts.push_back("Musterstra\xC3\x9F" "e 1, 8000 Z\xC3\xBC" "rich");
  }
  return out;
}

}  // namespace zetpdf_test
