// Reading templates: what a good file becomes, and every refusal naming its
// line; memo expressions, their values and their display formats.
#include "platform/report/report_template.h"

#include <gtest/gtest.h>

#include "platform/report/report_engine.h"
#include "platform/report/rich_view.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetreport {
namespace {

std::string Wrap(const std::string& bands) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<report name=\"T\">\n"
         "<page paper=\"A5\" orientation=\"landscape\" left-margin=\"15\">\n" +
         bands + "</page>\n</report>\n";
}

// Loads one template that mixes many elements and attributes, then checks the tree it becomes. No
// data sets are handed to Load here, and the names dbFirma, frep.dbReport and dbVar still have to
// load.
TEST(TemplateLoadTest, AGoodTemplateBecomesPagesBandsAndViews) {
  const std::string xml = Wrap(
      "<page-header height='40' stretch='true'>\n"
      "  <rich left='0' top='0' width='500' height='40' stretch='true' field='dbFirma.\"Briefkopf\"'/>\n"
      "  <child height='30'><memo left='10' top='5' width='200mm' height='18' font-style='bold'\n"
      "     halign='right' format='%2.2n' hide-zeros='true'>Nr. [dbReport.\"Nr\"] &amp; mehr</memo></child>\n"
      "</page-header>\n"
      "<master-data name='Data' dataset='frep.dbReport' height='20'>\n"
      "  <line left='0' top='19' width='600' height='0' frame-width='2' frame-style='double'/>\n"
      "  <shape kind='ellipse' left='1' top='1' width='10' height='10' color='#FF0000'/>\n"
      "  <checkbox left='20' top='1' width='10' height='10' checked='dbReport.\"Nr\" &gt; 2'/>\n"
      "</master-data>\n"
      "<column-footer height='20'><memo html-tags='true'>&lt;b&gt;[SUM(dbVar.\"Netto\", Data)]&lt;/b&gt;</memo>"
      "</column-footer>\n");
  auto t = TrpxTemplate::Load(xml, "T.rp3");
  ASSERT_EQ(t->pages.size(), 1u);
  const TrpxTemplatePage& page = t->pages[0];
  // A5 is 148 by 210 mm upright. Landscape swaps the two, so width and height are stored as the
  // page is printed and not as the paper is named.
  EXPECT_EQ(page.orientation, poLandscape);
  EXPECT_DOUBLE_EQ(static_cast<double>(page.paper_width), 210);  // A5 turned
  EXPECT_DOUBLE_EQ(static_cast<double>(page.paper_height), 148);
  EXPECT_DOUBLE_EQ(static_cast<double>(page.left_margin), 15);
  // Bands stand in file order: page header, master data, column footer. The child band is not
  // counted here; it hangs from its parent and is reached through header.child.
  ASSERT_EQ(page.bands.size(), 3u);
  const TrpxTemplateBand& header = *page.bands[0];
  EXPECT_EQ(header.kind, TrpxBandKind::kPageHeader);
  EXPECT_TRUE(header.stretch);
  ASSERT_TRUE(header.child);
  const TrpxTemplateView& memo = header.child->views.at(0);
  EXPECT_EQ(memo.line, 6);
  // A static_cast checks nothing at run time, so each index below must match the order of the
  // elements in the XML above. Reordering the views there means changing the indexes and casts
  // here.
  const auto& mv = static_cast<const TrpxMemoView&>(*memo.prototype);
  // A length with a mm suffix is turned into pixels at 96 per inch: 200 mm becomes 200 * 96 /
  // 25.4, about 755.9.
  EXPECT_NEAR(static_cast<double>(mv.Width), 200 * 96 / 25.4, 1e-9);
  EXPECT_TRUE(mv.Font.Style.Contains(fsBold));
  EXPECT_EQ(mv.HAlign, haRight);
  EXPECT_EQ(memo.display_format, "%2.2n");
  EXPECT_TRUE(memo.hide_zeros);
  // The text splits around the bracketed expression into literal, expression, literal. The entity
  // &amp; has already become a plain ampersand in the last literal, and the expression reports its
  // data set under the name written in the memo.
  ASSERT_EQ(memo.segments.size(), 3u);
  EXPECT_EQ(memo.segments[0].literal, u"Nr. ");
  EXPECT_EQ(memo.segments[1].expression->DataSets(), std::vector<zet::WideString>{u"dbReport"});
  EXPECT_EQ(memo.segments[2].literal, u" & mehr");
  EXPECT_FALSE(mv.AllowHTMLTags);
  const TrpxTemplateView& footer = page.bands[2]->views.at(0);
  EXPECT_TRUE(static_cast<const TrpxMemoView&>(*footer.prototype).AllowHTMLTags);
  // Decoding the entities leaves a real tag in the literal. It is kept as text at this stage;
  // AllowHTMLTags on the prototype records that it is to be read as markup.
  EXPECT_EQ(footer.segments.at(0).literal, u"<b>");
  const TrpxTemplateBand& data = *page.bands[1];
  EXPECT_EQ(data.dataset, u"frep.dbReport");
  EXPECT_EQ(data.views.at(0).kind, TrpxViewKind::kLine);
  EXPECT_EQ(static_cast<const TrpxLineView&>(*data.views[0].prototype).Frame.Style, fsDouble);
  EXPECT_EQ(static_cast<const TrpxShapeView&>(*data.views[1].prototype).Shape, skEllipse);
  EXPECT_EQ(data.views[1].prototype->Fill.Brush.BackColor, RGB(255, 0, 0));
  EXPECT_TRUE(data.views[2].value);
  EXPECT_FALSE(t->UsesTotalPages());
}

// Each broken template is refused with an error that names the line.
TEST(TemplateLoadTest, RefusalsNameTheLine) {
  struct Case {
    const char* what;
    std::string xml;
    // The line the error must report, counted from 1. The message below is only a fragment,
    // searched for in the full error text.
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", 1, "no root element"},
      {"not XML", "hello", 1, "no root element"},
      {"wrong root", "<?xml version='1.0'?>\n<reprot/>", 2, "must be <report>"},
      {"no page", "<report>\n</report>", 1, "no <page>"},
      {"unknown element", Wrap("<page-header>\n<memo/>\n<bogus/>\n</page-header>\n"), 6,
       "<bogus> is not allowed"},
      {"unknown attribute", Wrap("<summary heigth='3'/>\n"), 4, "no attribute \"heigth\""},
      {"bad number", Wrap("<summary height='1O'/>\n"), 4, "not a number"},
      {"out of range", Wrap("<summary height='-5'/>\n"), 4, "out of range"},
      {"bad colour", Wrap("<summary>\n<memo color='#12345'/>\n</summary>\n"), 5, "not a colour"},
      {"bad choice", Wrap("<summary>\n<memo halign='middle'/>\n</summary>\n"), 5,
       "\"halign\" cannot be \"middle\""},
      {"bad expression", Wrap("<summary>\n<memo>Nr [dbReport.\"Nr\" +]</memo>\n</summary>\n"), 5,
       "bad expression in the memo text at column"},
      {"unclosed bracket", Wrap("<summary>\n<memo>Nr [dbReport.\"Nr\"</memo>\n</summary>\n"), 5,
       "without its \"]\""},
      {"unknown variable", Wrap("<summary>\n<memo>[Pagee#]</memo>\n</summary>\n"), 5,
       "unknown name \"Pagee#\""},
      {"bad condition", Wrap("<summary visible-when='a and'/>\n"), 4, "bad expression in visible-when"},
      {"unknown data set", Wrap("<master-data dataset='frep.dbNix'/>\n"), 4,
       "no data set \"frep.dbNix\""},
      {"field of unknown data set", Wrap("<summary>\n<memo>[dbNix.\"A\"]</memo>\n</summary>\n"), 5,
       "no data set \"dbNix\""},
      {"data band without data set", Wrap("<master-data height='3'/>\n"), 4, "needs a dataset"},
      {"sum without data band", Wrap("<summary>\n<memo>[SUM(dbVar.\"Netto\")]</memo>\n</summary>\n"), 5,
       "without a data band"},
      {"sum of unknown band",
       Wrap("<master-data dataset='dbReport'/>\n<summary>\n<memo>[COUNT(Nix)]</memo>\n</summary>\n"), 6,
       "no data band \"Nix\""},
      {"two page headers", Wrap("<page-header/>\n<page-header/>\n"), 5, "only one <page-header>"},
      {"mismatched tag", Wrap("<summary>\n</page-header>\n"), 5, "closes <summary>"},
      {"duplicate attribute", Wrap("<summary height='1' height='2'/>\n"), 4, "appears twice"},
      {"doctype", "<!DOCTYPE report [<!ENTITY x 'y'>]>\n<report/>", 1, "document type"},
      {"unknown entity", Wrap("<summary>\n<memo>&nbsp;</memo>\n</summary>\n"), 5, "unknown entity"},
      {"bad UTF-8", Wrap("<summary>\n<memo>\xC3(</memo>\n</summary>\n"), 5, "not UTF-8"},
      {"bad format", Wrap("<summary>\n<memo format='%s'>x</memo>\n</summary>\n"), 5,
       "not a number format"},
      {"bad picture", Wrap("<summary>\n<picture>aGVsbG8=</picture>\n</summary>\n"), 5,
       "is not a PNG, JPEG, BMP or metafile"},
      {"text in band", Wrap("<summary>stray</summary>\n"), 4, "holds no text"},
      {"unclosed", "<report>\n<page>\n<summary>\n", 4, "<summary> is not closed"},
      {"version", "<report version='2'><page/></report>", 1, "version \"2\""},
  };
  // The sets are registered under their frep. names. Passing them to Load is what lets the cases
  // with dbNix fail: the test above loads its names with no list at all.
  TrpxUserDataSet var(u"dbVar");
  TrpxUserDataSet report_ds(u"dbReport");
  TrpxDataSets sets;
  sets.Add(u"frep.dbVar", &var);
  sets.Add(u"frep.dbReport", &report_ds);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      TrpxTemplate::Load(c.xml, "bad.rp3", &sets);
      // This failure does not stop the loop, so the remaining cases still run. An exception of
      // another type is not caught here and ends the whole test as failed.
      ADD_FAILURE() << "loaded";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.rp3"), std::string::npos) << e.what();
    }
  }
}

TEST(TemplateLoadTest, LimitsBoundTheWork) {
  // Nesting deeper than the child-band limit.
  std::string nested = "<summary>";
  // One child more than the limit, with every tag closed, so the markup itself is well formed and
  // the depth is what is wrong with it.
  for (int i = 0; i < kMaxChildDepth + 1; ++i) nested += "<child>";
  for (int i = 0; i < kMaxChildDepth + 1; ++i) nested += "</child>";
  nested += "</summary>\n";
  EXPECT_THROW(TrpxTemplate::Load(Wrap(nested), "x"), ETemplateError);
  // Too many views.
  std::string many = "<summary>";
  // The loop includes the limit itself, which makes one view more than is allowed.
  for (int i = 0; i <= kMaxTemplateViews; ++i) many += "<line/>";
  many += "</summary>\n";
  EXPECT_THROW(TrpxTemplate::Load(Wrap(many), "x"), ETemplateError);
  // An expression nested deeper than allowed.
  std::string deep(kMaxExprDepth + 5, '(');
  deep += "1" + std::string(kMaxExprDepth + 5, ')');
  EXPECT_THROW(TrpxTemplate::Load(Wrap("<summary>\n<memo>[" + deep + "]</memo>\n</summary>\n"), "x"),
               ETemplateError);
  // A file larger than the limit.
  EXPECT_THROW(TrpxTemplate::Load(std::string(kMaxTemplateBytes + 1, ' '), "x"), ETemplateError);
}

// A context with fixed answers.
class FixedContext : public TrpxExprContext {
 public:
  // Answers to both the full and the short name of the data set. A field not listed gives null,
  // the same as Leer, so a missing field evaluates to empty text and not to an error.
  TrpxValue Field(const zet::WideString& ds, const zet::WideString& f) override {
    if (ds == u"frep.dbReport" || ds == u"dbReport") {
      if (f == u"Nr") return TrpxValue::Number(17);
      if (f == u"Name") return TrpxValue::Text(u"Müller");
      if (f == u"MwSt") return TrpxValue::Number(0);
      if (f == u"Leer") return TrpxValue::Null();
    }
    return TrpxValue::Null();
  }
  TrpxValue Variable(const zet::WideString& name) override {
    return name == u"Page#" ? TrpxValue::Number(3) : TrpxValue::Null();
  }
  // The answer is the same whatever the aggregate is, so SUM plus COUNT gives 99 + 99 = 198 in the
  // cases below.
  TrpxValue Aggregate(const TrpxAggregate&) override { return TrpxValue::Number(99); }
};

TEST(ExpressionTest, ValuesOfExpressions) {
  struct Case {
    std::u16string text;
    std::u16string expected;  // the value as text, C settings
  };
  // Several cases pin down precedence. With Nr as 17, Nr * 2 - 4 / 2 is 34 - 2 = 32. In the case
  // with not, the operator takes only the bracket: False or True is True, while negating the whole
  // would give False. Adding a number to text joins them, and a number equals text that spells it.
  const Case cases[] = {
      {u"dbReport.\"Nr\"", u"17"},
      {u"frep.dbReport.\"Nr\" + 1", u"18"},
      {u"dbReport.Nr * 2 - 4 / 2", u"32"},
      {u"-dbReport.\"Nr\"", u"-17"},
      {u"'Nr. ' + dbReport.\"Nr\"", u"Nr. 17"},
      {u"'It''s'", u"It's"},
      {u"dbReport.\"Name\"", u"Müller"},
      {u"dbReport.\"MwSt\" <> 0", u"False"},
      {u"dbReport.\"MwSt\" = 0 and Page# >= 3", u"True"},
      {u"not (1 < 2) or 'a' < 'b'", u"True"},
      {u"dbReport.\"Leer\" = 0", u"True"},       // null reads as 0
      {u"dbReport.\"Leer\" + 'x'", u"x"},        // and as empty text
      {u"1 / 0", u""},                          // no value, no error
      {u"SUM(dbReport.\"Nr\") + COUNT()", u"198"},
      {u"dbReport.\"Fehlt\"", u""},
      {u"dbReport.\"Nr\" = '17'", u"True"},
  };
  FixedContext ctx;
  const zet::FormatSettings fs = zet::CEnglishFormatSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    TrpxExpression x(c.text);
    EXPECT_EQ(x.Evaluate(ctx).AsText(fs), c.expected);
  }
}

TEST(ExpressionTest, MalformedExpressionsNameTheColumn) {
  struct Case {
    std::u16string text;
    int column;
  };
  // Columns count from 1. Where something is missing at the end, the column is one past the last
  // character: "1 +" has three characters and reports 4. Otherwise it points at the start of the
  // offending part, such as the inner SUM at 5 or the second number in "1 2" at 3.
  const Case cases[] = {
      {u"", 1},           {u"1 +", 4},          {u"(1", 3},         {u"a.", 3},
      {u"Foo(1)", 1},     {u"Datum", 1},        {u"'open", 6},      {u"1 2", 3},
      {u"SUM(SUM(a.b))", 5}, {u"a.\"\"", 5},    {u"@", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    try {
      TrpxExpression x(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const ETrpxExpressionError& e) {
      EXPECT_EQ(e.Column(), c.column) << e.what();
    }
  }
  EXPECT_THROW(TrpxExpression(std::u16string(kMaxExprLength + 1, u'1')), ETrpxExpressionError);
}

TEST(ExpressionTest, MemoTextSplitsIntoLiteralsAndExpressions) {
  // The closing bracket inside the quoted string belongs to the expression and does not end it.
  // The comma and space between the two expressions form a literal of their own, which makes five
  // segments.
  auto segs = ParseMemoText(u"Ort, [dbFirma.\"Ort\"], [dbReport.\"Nr\" + ']']!");
  ASSERT_EQ(segs.size(), 5u);
  EXPECT_EQ(segs[0].literal, u"Ort, ");
  EXPECT_EQ(segs[1].expression->Text(), u"dbFirma.\"Ort\"");
  EXPECT_EQ(segs[3].expression->Text(), u"dbReport.\"Nr\" + ']'");
  EXPECT_EQ(segs[4].literal, u"!");
  // With false as the second argument brackets have no meaning, and the whole text comes back as
  // one literal.
  auto plain = ParseMemoText(u"[kein Ausdruck]", false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].literal, u"[kein Ausdruck]");
}

TEST(MemoFormatTest, DisplayFormatsFollowTheUsersSettings) {
  struct Case {
    TrpxValue value;
    const char* format;
    bool hide_zeros;
    std::u16string german;
    std::u16string english;
  };
  // A tie rounds away from zero, so -0.125 becomes -0.13. The doubled percent sign prints one and
  // does not scale the value. Hiding zeros touches numbers only, and text ignores a number format.
  // Day 45719, counted from 30 December 1899, is 3 March 2025; an explicit date format wins over
  // the settings, an empty one takes their own date style.
  const Case cases[] = {
      {TrpxValue::Number(1234.5), "%2.2n", false, u"1.234,50", u"1,234.50"},
      {TrpxValue::Number(-0.125), "%2.2n", false, u"-0,13", u"-0.13"},
      {TrpxValue::Number(8.1), "%g%%", false, u"8,1%", u"8.1%"},
      {TrpxValue::Number(0), "%2.2n", true, u"", u""},
      {TrpxValue::Number(0), "%2.2n", false, u"0,00", u"0.00"},
      {TrpxValue::Text(u"abc"), "%2.2n", true, u"abc", u"abc"},
      {TrpxValue::Number(2.5), "", false, u"2,5", u"2.5"},
      {TrpxValue::Date(45719), "dd.mm.yyyy", false, u"03.03.2025", u"03.03.2025"},
      {TrpxValue::Date(45719), "", false, u"03.03.2025", u"03/03/2025"},
      {TrpxValue::Null(), "%2.2n", true, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatMemoValue(c.value, c.format, c.hide_zeros, zet::GermanFormatSettings()), c.german);
    EXPECT_EQ(FormatMemoValue(c.value, c.format, c.hide_zeros, zet::CEnglishFormatSettings()),
              c.english);
  }
}

TEST(RichViewTest, PlainTextAndLayoutOfTheLetterhead) {
  // The umlauts are written in two ways: as a code page byte in hex, and as a decimal Unicode
  // number followed by a substitute for older readers. The substitute has to be skipped, or Zürich
  // would show its ü twice. Both \line and \par end a line, and the last \par adds no empty fourth
  // one.
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\pard\\qr\\b Firma M\\'fcller\\b0\\par\n"
      "Stra\\u223?e 5\\line 8000 Z\\u252\\'fcrich\\par}";
  EXPECT_EQ(RichPlainText(rtf), (std::vector<zet::WideString>{u"Firma Müller", u"Straße 5", u"8000 Zürich"}));
  TrpxRichView view;
  view.Width = 300;
  view.RichText = rtf;
  const auto layout = LayoutRichView(view);
  ASSERT_EQ(layout->lines.size(), 3u);
  EXPECT_GT(layout->height, 3 * 12.0);  // three lines of 12-point text
  // Right-aligned: the first line ends at the right edge.
  const auto& last = layout->lines[0].fragments.back();
  EXPECT_NEAR(last.x + last.width, 300, 1.0);
  // The view's metafile is that layout drawn.
  const std::string emf = view.GetVectorGraphic();
  // The signature of an enhanced metafile sits at byte 40 of its header, so at least 44 bytes must
  // be there before it is cut out.
  ASSERT_GE(emf.size(), 44u);
  EXPECT_EQ(emf.substr(40, 4), " EMF");
  // RTF nested too deeply is read as no text, not as an error.
  const std::string deep = "{\\rtf1 " + std::string(2000, '{') + "x" + std::string(2001, '}');
  EXPECT_TRUE(RichPlainText(deep).empty());
  // The same view drew a metafile a moment ago, so this also checks that the graphic follows the
  // current RichText and not an earlier result.
  view.RichText.clear();
  EXPECT_TRUE(view.GetVectorGraphic().empty());
}

}  // namespace
}  // namespace zetreport
