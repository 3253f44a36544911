// Thirty letterheads of the kinds users write: fonts, sizes, styles,
// colours, alignments, indents, tabs, bullets, umlauts, "€", characters
// outside Windows-1252, PNG and JPEG logos (made by Qt's image writers),
// a logo alone. Each comes as the document model, its lines of text, and
// the RTF our writer makes of it.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/richtext/picture_decoder.h"
#include "platform/richtext/rich_document.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/text/codepage.h"

namespace zetapp {

// Paints a red field with a centred white block and returns the encoded file bytes. A 64 by 32
// logo gets its block at (16, 10), 32 wide and 10 high, in whole pixels. The painter ends before
// the image is saved, so the drawing is complete. The red is counted exactly by a main window
// test, so a change here must be made there too.
inline std::string EncodeLogo(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 16, 46));
  QPainter painter(&image);
  painter.fillRect(width / 4, height / 3, width / 2, height / 3, Qt::white);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
inline std::string PngLogo(int width, int height) { return EncodeLogo(width, height, "PNG"); }
inline std::string JpegLogo(int width, int height) { return EncodeLogo(width, height, "JPEG"); }

// Wraps encoded bytes as a run without text. `format` picks the decoder and so must match `data`.
// Width and height are the size on the page, apart from the pixels: the 64 by 32 PNG is placed as
// 48 by 24.
inline zetrichtext::RichInline PictureItem(const std::string& data, zetrichtext::RichPictureFormat format,
                                           double width, double height) {
  auto pic = std::make_shared<zetrichtext::RichPicture>();
  pic->data = data;
  pic->format = format;
  pic->image = std::make_shared<zetrichtext::RichImage>(format == zetrichtext::RichPictureFormat::kPng
                                                            ? zetrichtext::DecodePng(data)
                                                            : zetrichtext::DecodeJpeg(data));
  pic->width = width;
  pic->height = height;
  return zetrichtext::RichInline{{}, {}, pic};
}

// `lines` and `doc.paragraphs` run in step: the tests look up the bullet of line i in paragraph i.
// A paragraph with only a picture, or with nothing, still has its empty line.
struct LetterheadSampleData {
  zetrichtext::RichDocument doc;
  std::vector<std::string> lines;  // UTF-8, one per paragraph, pictures left out
  std::string rtf;
  bool has_picture = false;
};

// Number 29 is a special case in LetterheadSample, so raising this count leaves the lone logo in
// the middle of the series.
inline constexpr int kLetterheadSamples = 30;

// Letterhead number `n` (0 to 29): every one differs in its mix.
inline LetterheadSampleData LetterheadSample(int n) {
  using namespace zetrichtext;
  // The lengths of these tables are repeated as moduli below (4, 10, 6, 12); a longer table needs
  // its modulus changed, a shorter one would be read past its end.
  static const char* kFamilies[] = {"Arial", "Times New Roman", "Courier New", "Tahoma"};
  static const double kSizes[] = {8, 9, 10, 11, 12, 14, 16, 20, 24, 9.5};
  static const std::uint32_t kColors[] = {0, 0xC00000, 0x0000FF, 0x008000, 0x404040, 0x7030A0};
  static const char16_t* kNames[] = {u"Muster AG", u"Müller & Söhne GmbH", u"Café Zürich", u"Bäckerei Größer",
                                     u"Œuvre Straße", u"Ølstue Århus", u"Łódź Spółka", u"Ελληνικά Ltd",
                                     u"Москва ООО", u"日本商事", u"Preis 100 €", u"„Zitat“ – Gedankenstrich"};
  static const char16_t* kStreets[] = {u"Hauptgasse 1", u"Bahnhofstrasse 12", u"Rue du Lac 3", u"Via Roma 7"};
  static const char16_t* kTowns[] = {u"3000 Bern", u"8001 Zürich", u"1200 Genève", u"6900 Lugano"};
  LetterheadSampleData s;
  // `k` tells the runs of one letterhead apart. The differing moduli make the styles drift against
  // each other: n = 7, k = 0 gives Tahoma at 9, underlined and struck out, neither bold nor
  // italic.
  const auto format = [&](int k) {
    RichCharFormat f;
    f.family = kFamilies[(n + k) % 4];
    f.size = kSizes[(n * 3 + k) % 10];
    f.bold = (n + k) % 3 == 0;
    f.italic = (n + k) % 4 == 1;
    f.underline = (n + k) % 5 == 2;
    f.strike_out = (n + k) % 11 == 7;
    f.color = kColors[(n + k) % 6];
    return f;
  };
  // Appends a paragraph and its text line together. The reference returned points into the growing
  // list, so it is used up before the next call.
  const auto add = [&](std::vector<RichInline> items, RichAlign align) -> RichParagraph& {
    RichParagraph& p = s.doc.paragraphs.emplace_back();
    p.align = align;
    p.items = std::move(items);
    // An empty paragraph, or one ending in a picture, has no last text run to take the mark's
    // format from, so it gets format(9). `p.items` is read because `items` has been moved from.
    p.mark_format = p.items.empty() || p.items.back().picture ? format(9) : p.items.back().format;
    std::string line;
    for (const RichInline& in : p.items) {
      if (in.picture) {
        s.has_picture = true;
      } else {
        line += zet::WideToUtf8(in.text);
      }
    }
    s.lines.push_back(line);
    return p;
  };
  static const RichAlign kAligns[] = {RichAlign::kLeft, RichAlign::kCenter, RichAlign::kRight, RichAlign::kJustify};
  const RichAlign align = kAligns[n % 4];
  const bool logo = n % 3 == 0;
  // 3, 9, 15, 21 and 27 carry the JPEG; the other multiples of three carry the PNG.
  const bool jpeg = n % 6 == 3;
  if (n == 29) {
    // A logo alone.
    add({PictureItem(PngLogo(120, 60), RichPictureFormat::kPng, 90, 45)}, RichAlign::kCenter);
    s.rtf = WriteRtf(s.doc);
    return s;
  }
  std::vector<RichInline> first;
  if (logo) {
    first.push_back(jpeg ? PictureItem(JpegLogo(80, 40), RichPictureFormat::kJpeg, 60, 30)
                         : PictureItem(PngLogo(64, 32), RichPictureFormat::kPng, 48, 24));
  }
  // After a logo the name starts with a blank, which is part of the expected line too.
  first.push_back({std::u16string(logo ? u" " : u"") + kNames[n % 12], format(0), nullptr});
  // The family index moves by one from format(0) to format(1), so the two runs always differ in
  // format.
  if (n % 2 == 1) first.push_back({u" " + std::u16string(kNames[(n + 5) % 12]), format(1), nullptr});
  add(std::move(first), align).space_after = n % 4 == 2 ? 6 : 0;
  RichParagraph& street = add({{kStreets[n % 4], format(2), nullptr}}, align);
  street.left_indent = (n % 5) * 9;
  // A negative value hangs the first line out. For n = 10 the left indent is 0, so the line starts
  // 9 before the margin.
  street.first_indent = n % 7 == 3 ? -9 : 0;
  street.right_indent = n % 3 == 2 ? 18 : 0;
  add({{kTowns[n % 4], format(3), nullptr}}, align);
  if (n % 4 == 1) {
    // Tabs: telephone and e-mail on one line.
    RichParagraph& tabs = add({{u"Tel. 031 123 45 67\tinfo@muster.ch\t" + std::u16string(n % 8 == 1 ? u"CHF 1'250.50" : u"€ 99,95"),
                                format(4), nullptr}},
                              RichAlign::kLeft);
    // One stop for each tab character in the text: the address starts at 144, the amount ends at
    // 396.
    tabs.tabs = {{144, RichTabStop::Kind::kLeft}, {396, RichTabStop::Kind::kRight}};
  }
  if (n % 5 == 4) {
    // Two bullets.
    for (const char16_t* point : {u"Beratung", u"Verkauf"}) {
      RichParagraph& b = add({{point, format(5), nullptr}}, RichAlign::kLeft);
      b.bullet = true;
      // The two indents cancel out for the first line: the bullet stands at 0, the text at 18.
      b.left_indent = 18;
      b.first_indent = -18;
    }
  }
  if (n % 6 == 5) add({}, RichAlign::kLeft);  // an empty line
  if (n % 7 == 6) {
    // A line break inside a paragraph, and characters beyond the basic plane.
    add({{u"MWST-Nr. CHE-123.456.789\u2028Konto \U0001D11E 12-3456-7", format(6), nullptr}}, RichAlign::kLeft);
  }
  // Written last, since the indents, tabs and bullets are set through references after each
  // paragraph is added.
  s.rtf = WriteRtf(s.doc);
  return s;
}

// The two documents are the same up to the twip the stored form keeps
// lengths in: paragraphs, their formats, runs and pictures (same bytes).
inline void ExpectSameLetterhead(const zetrichtext::RichDocument& a, const zetrichtext::RichDocument& b) {
  // The size checks are ASSERTs because the loops index both sides by the first one's count. They
  // leave only this helper; the calling test runs on.
  ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size());
  EXPECT_NEAR(a.default_tab, b.default_tab, 0.05);
  for (std::size_t i = 0; i < a.paragraphs.size(); ++i) {
    SCOPED_TRACE("paragraph " + std::to_string(i));
    const zetrichtext::RichParagraph& p = a.paragraphs[i];
    const zetrichtext::RichParagraph& q = b.paragraphs[i];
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
    // An empty paragraph has no run to show its format, so its mark is compared instead; for the
    // others the mark is not looked at.
    if (p.items.empty()) {
      EXPECT_EQ(p.mark_format, q.mark_format);
    }
    ASSERT_EQ(p.items.size(), q.items.size());
    for (std::size_t k = 0; k < p.items.size(); ++k) {
      EXPECT_EQ(zet::WideToUtf8(p.items[k].text), zet::WideToUtf8(q.items[k].text));
      EXPECT_EQ(p.items[k].format, q.items[k].format) << "run " << k;
      // Must stop here on a mismatch: the block below reads both pictures after testing only the
      // first.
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

}  // namespace zetapp
