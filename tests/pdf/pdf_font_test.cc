// PDF fonts: shaping and glyph registration, names, simulation, the
// registry and the text operands.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/pdf_font.h"
#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_font_registry.h"
#include "pdf/pdf_text_operands.h"
#include "platform/fonts/font_cache.h"
#include "tests/pdf/font_test_util.h"
#include "tests/platform/fonts/scoped_fontconfig.h"

namespace zetpdf {
namespace {

using zetreport::fsBold;
using zetreport::fsItalic;
using zetreport::TrpxFont;

TrpxFont MakeFont(const char* name, zetreport::TFontStyles style = {}, int size = 10) {
  TrpxFont f;
  f.Name = name;
  f.Style = style;
  f.Size = size;
  return f;
}

const std::u16string kText = u"Betrag erhalten f\u00FCr: M\u00FCller & S\u00F6hne, 1'234.50 \u20AC";

using Meanings = std::vector<std::u16string>;

// Restores the global lists after a test changed them.
struct ListsGuard {
  ~ListsGuard() { ResetFontLists(); }
};

TEST(PdfFont, RegistersEachGlyphOnceWithItsAdvanceAndCharacter) {
  TrpxPDFFont font(MakeFont("Arial"));
  EXPECT_EQ(font.SourceFont.Size, 750);
  EXPECT_DOUBLE_EQ(font.PDFdpi_divider, 1.0 / 750);
  const zetfonts::FontFace& face = font.Face();

  const TRemapedString r = font.SoftRemapString(kText, false, false, false);
  ASSERT_EQ(r.Data.size(), kText.size());
  EXPECT_FALSE(r.IsHasLigatures);
  EXPECT_TRUE(r.IsValidCharWidth);
  EXPECT_EQ(r.SpacesCount, 7);
  int width = 0;
  for (std::size_t i = 0; i < kText.size(); ++i) {
    EXPECT_EQ(r.Data[i], face.GlyphIndex(kText[i])) << i;
    EXPECT_EQ(r.CharWidth[i], face.GlyphAdvance(r.Data[i])) << i;
    width += r.CharWidth[i];
  }
  EXPECT_EQ(r.Width, width);
  // In order of first use, once each, with the character each stands for.
  std::u16string distinct;
  for (char16_t c : kText) {
    if (distinct.find(c) == std::u16string::npos) distinct.push_back(c);
  }
  ASSERT_EQ(font.UsedAlphabet().size(), distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    EXPECT_EQ(font.UsedAlphabet()[i], face.GlyphIndex(distinct[i]));
    EXPECT_EQ(font.UsedAlphabetUnicode()[i], std::u16string(1, distinct[i]));
    EXPECT_EQ(font.Widths()[i], face.GlyphAdvance(font.UsedAlphabet()[i]));
  }
  // The file is fetched and parsed after the first shaping.
  ASSERT_NE(font.ttf(), nullptr);
  EXPECT_EQ(font.FontData(), face.file_bytes());

  // An empty text registers nothing.
  const std::size_t used = font.UsedAlphabet().size();
  const TRemapedString empty = font.SoftRemapString(u"", false, false, false);
  EXPECT_TRUE(empty.Data.empty());
  EXPECT_EQ(empty.Width, 0);
  EXPECT_EQ(font.UsedAlphabet().size(), used);
}

TEST(PdfFont, RightToLeftFillsCharWidthFromTheEnd) {
  TrpxPDFFont font(MakeFont("Arial"));
  const TRemapedString ltr = font.SoftRemapString(u"W i", false, false, false);
  const TRemapedString rtl = font.SoftRemapString(u"W i", true, false, false);
  EXPECT_EQ(rtl.Data, ltr.Data);  // one left-to-right run: glyph order kept
  EXPECT_EQ(rtl.CharWidth, (std::vector<int>{ltr.CharWidth[2], ltr.CharWidth[1], ltr.CharWidth[0]}));
  EXPECT_EQ(ltr.SpacesCount, 1);
  EXPECT_EQ(rtl.SpacesCount, 1);
  // In a right-to-left paragraph a trailing space stands left of the text.
  const TRemapedString trailing = font.SoftRemapString(u"Wi ", true, false, false);
  EXPECT_EQ(trailing.Data, (std::u16string{ltr.Data[1], ltr.Data[0], ltr.Data[2]}));

  // Hebrew: visual order, and each glyph stands for its own character.
  TrpxPDFFont hebrew(MakeFont("Tahoma"));
  const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD";
  const TRemapedString r = hebrew.SoftRemapString(text, true, false, false);
  ASSERT_EQ(r.Data.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Data[i], hebrew.Face().GlyphIndex(text[3 - i]));
    EXPECT_EQ(hebrew.UsedAlphabetUnicode()[i], std::u16string(1, text[3 - i]));
  }
}

// Every registered width is the glyph's advance in the font (fontTools reads
// hmtx); a glyph is drawn without advance (-1) only where the shaper gives
// it none, and the difference to the font's advance becomes a correction.
// Tamil's AA sign and AU length mark are spacing glyphs that the font's
// glyph classes call marks.
TEST(PdfFont, WidthsAreTheFontsAdvancesAndOnlyZeroAdvancesAreDropped) {
  struct Case {
    const char* font;
    std::u16string text;
    std::vector<int> drawn_without_advance;  // glyph positions
    Meanings meanings;
  };
  const Case cases[] = {
      {"Tahoma", u"q\u0301x", {1}, {u"q", u"\u0301", u"x"}},
      {"Noto Sans Tamil", u"\u0B95\u0BCA \u0B95\u0BCC", {}, {u"\u0BC6", u"\u0B95", u"\u0BBE", u" ", u"\u0BD7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TrpxPDFFont font(MakeFont(c.font));
    const zetfonts::FontFace& face = font.Face();
    int upem = 0;
    const std::vector<int> hmtx = zetpdf_test::AdvancesWithFontTools(face.path(), face.face_index(), &upem);
    ASSERT_GT(upem, 0);
    const TRemapedString r = font.SoftRemapString(c.text, false, false, false);
    int width = 0;
    for (std::size_t i = 0; i < r.Data.size(); ++i) {
      const int advance = hmtx.at(r.Data[i]) * 1000 / upem;
      const bool dropped = std::find(c.drawn_without_advance.begin(), c.drawn_without_advance.end(),
                                     static_cast<int>(i)) != c.drawn_without_advance.end();
      EXPECT_EQ(r.CharWidth[i], dropped ? -1 : advance) << i;
      EXPECT_EQ(r.Corrections[i], dropped ? advance : 0) << i;
      if (!dropped) width += advance;
    }
    EXPECT_EQ(r.Width, width);
    EXPECT_EQ(font.UsedAlphabetUnicode(), c.meanings);
    for (std::size_t i = 0; i < font.UsedAlphabet().size(); ++i) {
      EXPECT_EQ(font.Widths()[i], hmtx.at(font.UsedAlphabet()[i]) * 1000 / upem) << i;
    }
  }
}

TEST(PdfFont, CharactersOfComposedGlyphsAndLigatures) {
  // Decomposed input shaped into a precomposed glyph: fewer glyphs than
  // characters, yet every glyph keeps its character.
  TrpxPDFFont arial(MakeFont("Arial"));
  const TRemapedString r = arial.SoftRemapString(u"Mu\u0308ller", false, false, false);
  EXPECT_EQ(r.Data.size(), 6u);
  EXPECT_TRUE(r.IsHasLigatures);
  EXPECT_EQ(arial.UsedAlphabetUnicode(), (Meanings{u"M", u"\u00FC", u"l", u"e", u"r"}));

  // DejaVu Sans forms "fi": the ligature glyph stands for the two
  // characters it joins, not for its presentation form U+FB01.
  TrpxPDFFont dejavu(MakeFont("DejaVu Sans"));
  const TRemapedString fi = dejavu.SoftRemapString(u"xfiy", false, false, false);
  ASSERT_EQ(fi.Data.size(), 3u);
  EXPECT_TRUE(fi.IsHasLigatures);
  EXPECT_EQ(fi.SpacesCount, 0);
  EXPECT_EQ(dejavu.UsedAlphabetUnicode(), (Meanings{u"x", u"fi", u"y"}));
}

// What each glyph stands for, where glyphs and characters do not pair off.
TEST(PdfFont, GlyphsStandForWholeClustersAndMissingCharactersForNone) {
  struct Case {
    const char* font;
    std::u16string text;
    std::u16string glyph_chars;  // characters whose own glyphs are expected, in order
    Meanings meanings;           // of the registered glyphs, in order of first use
  };
  const Case cases[] = {
      // The "ffi" ligature stands for its three characters.
      {"DejaVu Sans", u"office", u"o\uFB03ce", {u"o", u"ffi", u"c", u"e"}},
      // A character outside the BMP keeps both of its code units.
      {"DejaVu Sans", u"x\U0001D538", u"x", {u"x", u"\U0001D538"}},
      // Every character the font lacks is glyph 0, which stands for U+FFFD,
      // not for the first of them.
      {"Arial", u"A\u4E2DB\u4E8C", u"A", {u"A", u"\uFFFD", u"B"}},
      // Control characters are not drawn at all.
      {"Arial", u"a\tb\u0001c\u007F\u0085", u"abc", {u"a", u"b", u"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TrpxPDFFont font(MakeFont(c.font));
    const TRemapedString r = font.SoftRemapString(c.text, false, false, false);
    EXPECT_EQ(font.UsedAlphabetUnicode(), c.meanings);
    ASSERT_EQ(font.UsedAlphabet().size(), c.meanings.size());
    const zetfonts::FontFace& face = font.Face();
    for (char16_t ch : c.glyph_chars) {
      EXPECT_NE(std::find(r.Data.begin(), r.Data.end(), face.GlyphIndex(ch)), r.Data.end()) << int(ch);
    }
    if (c.text.find(u'\t') != std::u16string::npos) {
      EXPECT_EQ(r.Data.size(), 3u);
      EXPECT_EQ(std::count(r.Data.begin(), r.Data.end(), u'\0'), 0);
    }
  }
}

// Simple left-to-right text is shaped word by word (each word once per
// font); the glyphs must be those HarfBuzz gives the whole line.
TEST(PdfFont, WordByWordShapingEqualsWholeLineShaping) {
  const std::u16string texts[] = {
      u"Betrag erhalten f\u00FCr: M\u00FCller & S\u00F6hne, 1'234.50 \u20AC",
      u"office affluent \u2013 \u201Eflie\u00DFend\u201C  doppelt  ",
      u"  office office office"};
  for (const char* family : {"DejaVu Sans", "Arial", "Times New Roman"}) {
    TrpxPDFFont font(MakeFont(family));
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(family);
      const TRemapedString r = font.SoftRemapString(text, false, false, false);
      std::u16string whole;
      std::vector<int> advances;
      for (const zetfonts::ShapedGlyph& g : font.Face().ShapeText(text, false)) {
        whole.push_back(static_cast<char16_t>(g.glyph));
        advances.push_back(g.advance);
      }
      EXPECT_EQ(r.Data, whole);
      EXPECT_EQ(r.CharWidth, advances);
    }
  }
}

TEST(PdfFont, LigatureFreeFontsShapeCharacterByCharacter) {
  ListsGuard guard;
  AddLigaturelessFont("dejavu sans");
  EXPECT_TRUE(IsLigaturelessFont("DejaVu Sans"));
  EXPECT_TRUE(IsLigaturelessFont("CALIBRI"));
  TrpxPDFFont font(MakeFont("DejaVu Sans"));
  const TRemapedString r = font.SoftRemapString(u"fi fi", false, false, false);
  EXPECT_FALSE(r.IsHasLigatures);
  ASSERT_EQ(r.Data.size(), 5u);
  const zetfonts::FontFace& face = font.Face();
  EXPECT_EQ(r.Data, (std::u16string{face.GlyphIndex(U'f'), face.GlyphIndex(U'i'), face.GlyphIndex(U' '),
                                    face.GlyphIndex(U'f'), face.GlyphIndex(U'i')}));
  EXPECT_EQ(r.SpacesCount, 1);
  EXPECT_EQ(r.Width, 2 * face.GlyphAdvance(r.Data[0]) + 2 * face.GlyphAdvance(r.Data[1]) +
                         face.GlyphAdvance(r.Data[2]));
  // The ligature glyph was never registered.
  EXPECT_EQ(font.UsedAlphabetUnicode(), (Meanings{u"f", u"i", u" "}));
}

TEST(PdfFont, GlyphIndicesForceAnsiAndPdfA) {
  TrpxPDFFont font(MakeFont("Arial"));
  const zetfonts::FontFace& face = font.Face();
  const std::u16string glyphs = {face.GlyphIndex(U'A'), face.GlyphIndex(U'\u00DF')};
  const TRemapedString r = font.SoftRemapString(glyphs, false, false, true);
  EXPECT_EQ(r.Data, glyphs);
  EXPECT_EQ(r.CharWidth[1], face.GlyphAdvance(glyphs[1]));
  // Glyphs given by index stand for the characters the font maps to them.
  EXPECT_EQ(font.UsedAlphabetUnicode(), (Meanings{u"A", u"\u00DF"}));

  font.SetForceAnsi(true);
  font.SoftRemapString(u"\u20AC", false, false, false);
  EXPECT_EQ(font.UsedAlphabetUnicode().back(), u"\u00AC");

  // PDF/A and an "Arial" font: every character's own glyph first.
  TrpxPDFFont pdfa(MakeFont("Arial"));
  pdfa.SoftRemapString(u"ba", false, true, false);
  EXPECT_EQ(pdfa.UsedAlphabetUnicode(), (Meanings{u"b", u"a"}));
}

TEST(PdfFont, SpaceAdjustment) {
  TrpxPDFFont font(MakeFont("Arial"));
  TRemapedString rs;
  rs.Width = 5000;
  rs.SpacesCount = 4;
  EXPECT_EQ(font.SpaceAdjustment(rs, 40, 10), 250);
  EXPECT_EQ(font.SpaceAdjustment(rs, 40, 0), 1250);
  rs.SpacesCount = 0;
  EXPECT_EQ(font.SpaceAdjustment(rs, 40, 10), 0);
}

TEST(PdfFont, PackingGivesTheFontsOwnWidths) {
  TrpxPDFFont font(MakeFont("Tahoma"));
  font.SoftRemapString(u"a b\u00A0\u0301", false, false, false);
  const std::vector<int> shaped = font.Widths();
  font.PackTTFFont();
  ASSERT_NE(font.ttf(), nullptr);
  EXPECT_LT(font.FontDataSize(), font.Face().file_bytes()->size());
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    const std::u16string& u = font.UsedAlphabetUnicode()[i];
    if (u == u" " || u == u"\u00A0" || shaped[i] == -1) {
      EXPECT_EQ(font.Widths()[i], shaped[i]) << i;  // kept as shaped
    } else {
      EXPECT_EQ(font.Widths()[i], font.ttf()->get_GlyphWidth(font.UsedAlphabet()[i])) << i;
    }
  }
  const auto subset = font.FontData();
  font.PackTTFFont();  // once only
  EXPECT_EQ(font.FontData(), subset);
}

TEST(PdfFont, Names) {
  struct Case {
    TrpxFont font;
    const char* name;
  };
  const Case cases[] = {
      // A face with the wanted full name: named after the report font.
      {MakeFont("Liberation Sans", {fsBold}), "Liberation#20Sans,Bold"},
      // Substituted families are named after the face's family.
      {MakeFont("Times New Roman", {fsBold, fsItalic}), "Liberation#20Serif,BoldItalic"},
      {MakeFont("Arial"), "Liberation#20Sans"},
  };
  for (const Case& c : cases) {
    TrpxPDFFont font(c.font);
    font.SoftRemapString(u"x", false, false, false);
    EXPECT_EQ(font.GetFontName(), c.name);
  }
  // Before the file is read the report font's own name is used, escaped.
  TrpxPDFFont odd(MakeFont("A(b)%<>[]{}/#c \xC3\xA9"));
  EXPECT_EQ(odd.GetFontName(), "A#28b#29#25#3C#3E#5B#5D#7B#7D#2F#23c#20#E9");
  EXPECT_EQ(PdfNameEscapeHigh("a\x80\xFFz"), "a#80#FFz");
}

TEST(PdfFont, SimulatedStyles) {
  std::string ops;
  TrpxFont black = MakeFont("Arial Black", {fsBold}, 10);
  black.Color = zetreport::RGB(255, 0, 0);
  ASSERT_TRUE(BoldSimulation(black, ops));
  EXPECT_EQ(ops, "2 Tr 0.29 w 1 0 0 RG");
  EXPECT_FALSE(BoldSimulation(MakeFont("Arial Black"), ops));
  EXPECT_FALSE(BoldSimulation(MakeFont("Arial", {fsBold}), ops));
  std::string head;
  EXPECT_TRUE(ItalicSimulation(MakeFont("Tahoma", {fsItalic}), head));
  EXPECT_EQ(head, "1 0 0.25 1");
  EXPECT_FALSE(ItalicSimulation(MakeFont("Tahoma", {fsBold}), head));
  EXPECT_FALSE(ItalicSimulation(MakeFont("Arial", {fsItalic}), head));
  {
    // No bold or italic face at all: simulated although not listed.
    zettest::TempDir dir;
    zettest::ScopedFontconfig config(dir.path(), {zettest::FontFixture("zet_fixture_tt.ttf")});
    EXPECT_TRUE(BoldSimulation(MakeFont("Zet Fixture TT", {fsBold}), ops));
    EXPECT_TRUE(ItalicSimulation(MakeFont("Zet Fixture TT", {fsItalic}), head));
    EXPECT_EQ(RealFontStyle(MakeFont("Zet Fixture TT", {fsBold, fsItalic})), zetreport::TFontStyles{});
  }

  EXPECT_EQ(RealFontStyle(MakeFont("Tahoma", {fsBold, fsItalic})), (zetreport::TFontStyles{fsBold}));
  EXPECT_EQ(RealFontStyle(MakeFont("Arial Black", {fsBold, fsItalic})), zetreport::TFontStyles{});
  EXPECT_EQ(RealFontStyle(MakeFont("Arial", {fsBold, fsItalic})), (zetreport::TFontStyles{fsBold, fsItalic}));

  ListsGuard guard;
  AddFontSimulation("Arial", {});
  EXPECT_FALSE(BoldSimulation(MakeFont("Arial", {fsBold}), ops));
  AddFontSimulation("Arial", {fsBold});
  AddFontSimulation("Arial", {fsItalic});
  EXPECT_TRUE(BoldSimulation(MakeFont("Arial", {fsBold}), ops));
  EXPECT_TRUE(ItalicSimulation(MakeFont("Arial", {fsItalic}), head));
  EXPECT_FALSE(BoldSimulation(MakeFont("arial", {fsBold}), ops));  // names compare exactly
}

TEST(PdfFontRegistry, OneFontPerNameAndRealStyle) {
  TPDFFontRegistry reg;
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Arial")), 0);
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Arial", {fsBold})), 1);
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Arial", {}, 24)), 0);
  EXPECT_EQ(reg.PageFonts(0).Name, "/F0");
  EXPECT_EQ(reg.PageFonts(1).Name, "/F1");
  // "Arial Black" bold and plain share one font (its bold is simulated).
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Arial Black", {fsBold})), 2);
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Arial Black")), 2);
  // "Tahoma" italic is plain "Tahoma", drawn slanted.
  const int tahoma = reg.GetObjFontNumber(MakeFont("Tahoma", {fsItalic}));
  EXPECT_EQ(reg.GetObjFontNumber(MakeFont("Tahoma")), tahoma);
  TrpxPDFFont& t = reg.PageFonts(tahoma);
  t.SoftRemapString(u"x", false, false, false);
  EXPECT_EQ(t.GetFontName(), "DejaVu#20Sans");
  EXPECT_EQ(reg.FontsCount(), 4);
  EXPECT_EQ(reg.PageFontsCount(), 4);
  EXPECT_EQ(&reg.GetGlobalFont(MakeFont("Arial", {fsBold})), &reg.Fonts(1));
  EXPECT_THROW(reg.Fonts(4), std::out_of_range);
  reg.Clear();
  EXPECT_EQ(reg.FontsCount(), 0);
  EXPECT_EQ(reg.PageFontsCount(), 0);
}

TEST(TextOperands, HexStringsAndCorrections) {
  EXPECT_EQ(UnicodeToHex(u"\u0041\u00FC\uFFFF"), "004100FCFFFF");
  std::string out;
  const std::u16string glyphs = {0x10, 0x20, 0x30};
  const std::vector<int> widths = {500, 600, 700};
  KernedHexText(glyphs, std::vector<int>{10, 24, 28}, false, out, widths, 25);
  EXPECT_EQ(out, ">250<001000200030");
  // 600 - 24 x 25.05 = -1.2 and 700 - 28 x 25.05 = -1.4; nothing before
  // the first glyph when it is skipped.
  KernedHexText(glyphs, std::vector<int>{10, 24, 28}, true, out, widths, 25.05L);
  EXPECT_EQ(out, "0010>-1<0020>-1<0030");
  // Halves go to the even neighbour: 499.5 -> 500, 498.5 -> 498.
  KernedHexText(u"\x10\x20", std::vector<int>{1, 3}, false, out, std::vector<int>{500, 500}, 0.5L);
  EXPECT_EQ(out, ">500<0010>498<0020");

  SpacedHexText(u"a b c", u"\x1\x2\x3\x4\x5", out, -2.5L);
  EXPECT_EQ(out, "00010002>-2<00030004>-3<0005");
  SpacedHexText(u"a b c d e", u"123456789", out, 1.25L);
  EXPECT_EQ(out, "0031" "0032>1<" "0033" "0034>1<" "0035" "0036>1<" "0037" "0038>2<" "0039");
  SpacedHexText(u"a b", u"123", out, 0);
  EXPECT_EQ(out, "003100320033");
}

// Glyphs raised or lowered by the shaper are shown at their text rise,
// each rise by an operator of its own that keeps the corrections of its
// glyphs; the rise is set back after the last raised glyph, so that the
// next text does not float above its baseline.
TEST(TextOperands, RaisedGlyphsAreShownAtTheirRise) {
  const std::vector<long long> before = {0, 0, 7, 0, 0, 0};
  const std::vector<long double> rises = {0, 2.5L, 2.5L, -1.25L, -1.25L};
  EXPECT_EQ(ShowGlyphs(u"\x1\x2\x3\x4\x5", before, {}, rises),
            "<0001> Tj\r\n2.5 Ts\r\n[<0002>7<0003>] TJ\r\n-1.25 Ts\r\n<00040005> Tj\r\n0 Ts\r\n");
  // Inside a span of told text, too.
  const std::vector<TActualText> spans = {{0, 2, u"ab", {}}};
  EXPECT_EQ(ShowGlyphs(u"\x1\x2\x3", {}, spans, std::vector<long double>{0, 3, 0}),
            "/Span <</ActualText <FEFF00610062>>> BDC\r\n<0001> Tj\r\n3 Ts\r\n<0002> Tj\r\nEMC\r\n0 Ts\r\n<0003> Tj\r\n");
}

// A span told in two forms carries the form for a left-to-right page in a
// comment after "BDC" until the page keeps one of them; every other line
// of the content, a comment like it on another line among them, stays as
// it is, and content settled once is settled.
TEST(TextOperands, SpansToldInTwoFormsKeepTheFormOfTheirPage) {
  const std::vector<TActualText> spans = {{0, 1, u"a", u"b"}, {1, 1, u"c", {}}, {2, 1, u"d", u"e"}};
  const std::string shown = ShowGlyphs(u"\x1\x2\x3", {}, spans);
  EXPECT_EQ(shown,
            "/Span <</ActualText <FEFF0061>>> BDC %LeftToRightPage <FEFF0062>\r\n<0001> Tj\r\nEMC\r\n"
            "/Span <</ActualText <FEFF0063>>> BDC\r\n<0002> Tj\r\nEMC\r\n"
            "/Span <</ActualText <FEFF0064>>> BDC %LeftToRightPage <FEFF0065>\r\n<0003> Tj\r\nEMC\r\n");
  const std::string stray = "0 0 m %LeftToRightPage <FEFF0066>\r\n";
  for (const bool left_to_right : {false, true}) {
    std::string content = "q\r\n" + shown + stray + "Q\r\n";
    SettleActualTexts(content, left_to_right);
    const std::string first = left_to_right ? "0062" : "0061", last = left_to_right ? "0065" : "0064";
    const std::string settled = "q\r\n/Span <</ActualText <FEFF" + first + ">>> BDC\r\n<0001> Tj\r\nEMC\r\n"
                                "/Span <</ActualText <FEFF0063>>> BDC\r\n<0002> Tj\r\nEMC\r\n"
                                "/Span <</ActualText <FEFF" + last + ">>> BDC\r\n<0003> Tj\r\nEMC\r\n" + stray + "Q\r\n";
    EXPECT_EQ(content, settled);
    SettleActualTexts(content, !left_to_right);
    EXPECT_EQ(content, settled);
  }
}

// A left-to-right line told on a right-to-left page only stands in
// comments around its operators until its page is settled: a
// left-to-right page keeps the line as it is shown without that span, a
// right-to-left page tells the whole line by that span alone.
TEST(TextOperands, LinesToldOnRightToLeftPagesOnlyKeepTheirOwnSpansElsewhere) {
  const std::vector<TActualText> own = {{1, 1, u"x", {}}};
  std::vector<TActualText> spans = own;
  spans.push_back({0, 3, u"a!\u200E", {}, true});
  const std::string plain = ShowGlyphs(u"\x1\x2\x3", {}, own);
  const std::string shown = ShowGlyphs(u"\x1\x2\x3", {}, spans);
  for (const bool left_to_right : {true, false}) {
    std::string content = "q\r\n" + shown + "Q\r\nBT\r\n" + shown + "ET\r\n";
    SettleActualTexts(content, left_to_right);
    const std::string line =
        left_to_right ? plain : "/Span <</ActualText <FEFF00610021200E>>> BDC\r\n<0001> Tj\r\n<0002> Tj\r\n<0003> Tj\r\nEMC\r\n";
    EXPECT_EQ(content, "q\r\n" + line + "Q\r\nBT\r\n" + line + "ET\r\n");
  }
}

}  // namespace
}  // namespace zetpdf
