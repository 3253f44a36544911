// Writing rich text: documents written and read again are the same
// documents, the characters take the escapes other readers expect, and
// bullets reach both kinds of reader.
#include "platform/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/richtext/rich_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/text/codepage.h"

namespace zetrichtext {
namespace {

// A 2 x 1 PNG (red, then half-transparent blue).
std::string Png() {
  const std::string hex =
      "89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a0000000e49444154789c63f8cfc000420d"
      "000f7a037e77e97f970000000049454e44ae426082";
  std::string bytes;
  // Takes two digits at a time; the condition i + 1 < size would leave out a single digit at the
  // end.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

RichInline TextRun(std::u16string text, RichCharFormat format = {}) { return RichInline{std::move(text), format, nullptr}; }

// Width and height are in points and independent of the pixels. The encoded bytes in data are what
// the round trip compares, while image holds the same picture decoded.
RichInline Logo(double width, double height) {
  auto pic = std::make_shared<RichPicture>();
  pic->data = Png();
  pic->format = RichPictureFormat::kPng;
  pic->image = std::make_shared<RichImage>(DecodePng(pic->data));
  pic->width = width;
  pic->height = height;
  return RichInline{{}, {}, pic};
}

// Equal up to the twip the format stores lengths in.
void ExpectSame(const RichDocument& a, const RichDocument& b) {
  // The ASSERT macros leave only this helper, not the test that called it, but they stop it before
  // it indexes two lists of different length.
  ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size());
  // One twip is 1/20 of a point, hence the tolerance of 0.05 on every length.
  EXPECT_NEAR(a.default_tab, b.default_tab, 0.05);
  for (std::size_t i = 0; i < a.paragraphs.size(); ++i) {
    SCOPED_TRACE("paragraph " + std::to_string(i));
    const RichParagraph& p = a.paragraphs[i];
    const RichParagraph& q = b.paragraphs[i];
    EXPECT_EQ(p.align, q.align);
    EXPECT_NEAR(p.left_indent, q.left_indent, 0.05);
    EXPECT_NEAR(p.right_indent, q.right_indent, 0.05);
    EXPECT_NEAR(p.first_indent, q.first_indent, 0.05);
    EXPECT_NEAR(p.space_before, q.space_before, 0.05);
    EXPECT_NEAR(p.space_after, q.space_after, 0.05);
    EXPECT_EQ(p.bullet, q.bullet);
    ASSERT_EQ(p.tabs.size(), q.tabs.size());
    for (std::size_t t = 0; t < p.tabs.size(); ++t) {
      EXPECT_NEAR(p.tabs[t].position, q.tabs[t].position, 0.05);
      EXPECT_EQ(p.tabs[t].kind, q.tabs[t].kind);
    }
    // The mark's format is compared only where the paragraph has no items, so a difference in the
    // mark of a paragraph with text goes unnoticed here.
    if (p.items.empty()) {
      EXPECT_EQ(p.mark_format, q.mark_format);
    }
    ASSERT_EQ(p.items.size(), q.items.size());
    for (std::size_t k = 0; k < p.items.size(); ++k) {
      EXPECT_EQ(zet::WideToUtf8(p.items[k].text), zet::WideToUtf8(q.items[k].text));
      EXPECT_EQ(p.items[k].format, q.items[k].format);
      // Both sides must agree on having a picture before the next lines follow the two pointers.
      ASSERT_EQ(p.items[k].picture != nullptr, q.items[k].picture != nullptr);
      if (p.items[k].picture) {
        EXPECT_EQ(p.items[k].picture->data, q.items[k].picture->data);
        EXPECT_EQ(p.items[k].picture->format, q.items[k].picture->format);
        EXPECT_NEAR(p.items[k].picture->width, q.items[k].picture->width, 0.05);
        EXPECT_NEAR(p.items[k].picture->height, q.items[k].picture->height, 0.05);
      }
    }
  }
}

TEST(RtfWriter, DocumentsComeBackAsTheyWere) {
  RichCharFormat times{"Times New Roman", 14, true, false, false, false, 0};
  // 9.5 points are 19 half-points, a whole number in \\fs, so the size can come back exactly and
  // the formats can be compared with ==.
  RichCharFormat red{"Arial", 9.5, false, true, true, true, 0xC00000};
  // The font name has a letter outside ASCII, so the round trip covers escapes in the font table
  // as well as in the text.
  RichCharFormat umlaut_font{"Zapf Dingbäts", 10, false, false, false, false, 0x0000FF};
  RichParagraph heading;
  heading.align = RichAlign::kCenter;
  heading.space_after = 6;
  heading.items = {TextRun(u"Muster & Söhne {AG} \\ Zürich", times), TextRun(u" 100 € – “fein”", red)};
  heading.mark_format = red;
  RichParagraph tabs;
  tabs.tabs = {{72, RichTabStop::Kind::kLeft}, {144, RichTabStop::Kind::kRight},
               {216, RichTabStop::Kind::kCenter}, {288, RichTabStop::Kind::kDecimal}};
  tabs.left_indent = 18.5;
  tabs.right_indent = 36;
  tabs.first_indent = -9;
  tabs.items = {TextRun(u"a\tb\tc\u2028zweite\tZeile", umlaut_font)};
  RichParagraph foreign;
  foreign.align = RichAlign::kJustify;
  // Greek, Cyrillic, CJK, a character beyond the basic plane, a byte 1252
  // leaves undefined, and the non-breaking space.
  foreign.items = {TextRun(u"Ωμέγα Привет 漢字 \U0001F600 \u0081 a\u00A0b")};
  RichParagraph bullet;
  bullet.bullet = true;
  bullet.left_indent = 18;
  bullet.first_indent = -18;
  bullet.items = {TextRun(u"Punkt eins")};
  RichParagraph logo;
  logo.align = RichAlign::kRight;
  logo.items = {Logo(60, 30), TextRun(u" neben dem Logo")};
  RichParagraph empty_last;
  // This paragraph has no items, so it is the one in this document whose mark format ExpectSame
  // compares.
  empty_last.mark_format = times;

  RichDocument doc;
  // 35.45 points are exactly 709 twips, a value that is not a whole number of points.
  doc.default_tab = 35.45;
  doc.paragraphs = {heading, tabs, foreign, bullet, logo, empty_last};
  const std::string rtf = WriteRtf(doc);
  ExpectSame(doc, ReadRtf(rtf));
  // Written again, the same bytes.
  EXPECT_EQ(WriteRtf(ReadRtf(rtf)), rtf);

  // A logo alone, and an empty document.
  RichDocument alone;
  alone.paragraphs.emplace_back().items = {Logo(100, 50)};
  ExpectSame(alone, ReadRtf(WriteRtf(alone)));
  RichDocument nothing;
  nothing.paragraphs.emplace_back();
  ExpectSame(nothing, ReadRtf(WriteRtf(nothing)));
}

TEST(RtfWriter, CharactersTakeTheEscapesOtherReadersExpect) {
  struct Case {
    std::u16string text;
    const char* written;
  };
  const Case cases[] = {
      {u"plain ASCII", "plain ASCII"},
      {u"\\{}", "\\\\\\{\\}"},
      {u"äöü ß", "\\'e4\\'f6\\'fc \\'df"},
      {u"€ „x“ –", "\\'80 \\'84x\\'93 \\'96"},
      {u"Ω", "\\u937?"},
      {u"\uFFFD", "\\u-3?"},
      {u"\U0001F600", "\\u-10179?\\u-8704?"},
      {u"\u0081", "\\u129?"},
      {u"a\tb\u2028c", "a\\tab b\\line c"},
      {u"bell\a", "bell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zet::WideToUtf8(c.text));
    RichDocument doc;
    doc.paragraphs.emplace_back().items = {TextRun(c.text)};
    const std::string rtf = WriteRtf(doc);
    // The format words of a run in the first font at 12 points, which are 24 half-points. The
    // trailing space ends the last word and does not belong to the text.
    const std::string marker = "\\plain\\f0\\fs24 ";
    const std::size_t at = rtf.find(marker);
    ASSERT_NE(at, std::string::npos) << rtf;
    // The next \\plain ends the run. If there is none, end is npos and substr takes everything up
    // to the end of the document.
    const std::size_t end = rtf.find("\\plain", at + marker.size());
    EXPECT_EQ(rtf.substr(at + marker.size(), end - at - marker.size()), c.written);
  }
}

TEST(RtfWriter, BulletsReachReadersWithAndWithoutLists) {
  RichDocument doc;
  RichParagraph p;
  p.bullet = true;
  p.left_indent = 18;
  // The negative first indent cancels the left one, so the first line starts at 0 and later lines
  // at 18 points.
  p.first_indent = -18;
  p.items = {TextRun(u"eins")};
  doc.paragraphs = {p, p};
  // The two list paragraphs stand side by side and differ only in their text, so the writer has to
  // mark each as an item and then end the list before the plain paragraph.
  doc.paragraphs[1].items = {TextRun(u"zwei")};
  RichParagraph plain;
  plain.items = {TextRun(u"ohne")};
  doc.paragraphs.push_back(plain);
  const std::string rtf = WriteRtf(doc);
  // The reader draws the bullet itself: the text stays as it is, and the
  // paragraph after the list has none.
  const RichDocument back = ReadRtf(rtf);
  ASSERT_EQ(back.paragraphs.size(), 3u);
  EXPECT_TRUE(back.paragraphs[0].bullet);
  EXPECT_TRUE(back.paragraphs[1].bullet);
  EXPECT_FALSE(back.paragraphs[2].bullet);
  EXPECT_EQ(back.paragraphs[0].items.at(0).text, u"eins");
  // A reader that knows no lists shows the bullet text, as a numbered list
  // of another word processor shows its numbers.
  const RichDocument numbered = ReadRtf(R"({\rtf1{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec}eins\par})");
  EXPECT_FALSE(numbered.paragraphs.at(0).bullet);
  EXPECT_EQ(numbered.paragraphs[0].items.at(0).text, u"1.\teins");

  // Laid out, the bullet stands at the first line's start and the text at
  // the hanging indent, where the second line starts too.
  RichDocument wrapped;
  RichParagraph w = p;
  w.items = {TextRun(u"ein langer Punkt, der auf eine zweite Zeile umbrechen muss")};
  wrapped.paragraphs = {w};
  // At 200 pixels the sentence cannot fit on one line, and the last check needs that second line.
  const RichLayout layout = LayoutRichText(wrapped, 200);
  ASSERT_GE(layout.lines.size(), 2u);
  const RichFragment& mark = layout.lines[0].fragments.at(0);
  // The bullet is a fragment of its own that the layout adds in front; the paragraph's text begins
  // with fragment 1.
  EXPECT_EQ(mark.text, std::u16string(1, kBullet));
  EXPECT_NEAR(mark.x, 0, 1e-6);
  EXPECT_NEAR(layout.lines[0].fragments.at(1).x, 24, 1e-6);  // 18 points
  EXPECT_NEAR(layout.lines[1].fragments.at(0).x, 24, 1e-6);
}

TEST(RtfWriter, BlankDocuments) {
  RichDocument doc;
  EXPECT_TRUE(IsBlankDocument(doc));
  // Spaces, tabs and line separators count as blank, and so does the paragraph without items added
  // next.
  doc.paragraphs.emplace_back().items = {TextRun(u" \t\u2028 ")};
  doc.paragraphs.emplace_back();
  EXPECT_TRUE(IsBlankDocument(doc));
  // From here only the last paragraph changes while the first stays blank, so the answer must
  // depend on all paragraphs. A picture counts as content although its item has no text.
  doc.paragraphs.back().items = {Logo(10, 10)};
  EXPECT_FALSE(IsBlankDocument(doc));
  doc.paragraphs.back().items = {TextRun(u"x")};
  EXPECT_FALSE(IsBlankDocument(doc));
}

}  // namespace
}  // namespace zetrichtext
