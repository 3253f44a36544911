/*
 * Carries formatted text between RTF, the neutral RichDocument model and a live QTextDocument.
 * Loading parses RTF into the model and then builds blocks, lists, tabs and pictures with a
 * cursor; saving walks the blocks and their fragments back into paragraphs and inline runs. The
 * model measures in points and the Qt document in pixels, so each length passes through one pair
 * of converters. What Qt has no place for travels along as custom format properties and extra
 * document resources, which the saving side looks up again. A change to one direction therefore
 * needs its counterpart in the other.
 */
#include "app/rich_text_bridge.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/gui/qt/qt_text.h"

namespace zetapp {

using zetrichtext::RichAlign;
using zetrichtext::RichCharFormat;
using zetrichtext::RichDocument;
using zetrichtext::RichImage;
using zetrichtext::RichInline;
using zetrichtext::RichParagraph;
using zetrichtext::RichPicture;
using zetrichtext::RichPictureFormat;
using zetrichtext::RichTabStop;

namespace {

// Does not round; only the way back does. 12.34 points come back as 246.8 twips, rounded to 247,
// which is 12.35 points.
double Px(double points) { return points * kPixelsPerPoint; }
// Back to points, on the twip the stored form keeps (so a length read,
// shown and written again stays what it was).
double Pt(double pixels) { return std::round(pixels / kPixelsPerPoint * 20) / 20; }

// Expects `rgba` to hold width * height * 4 bytes with no padding between rows.
QImage ToQImage(const RichImage& image) {
  QImage q(image.width, image.height, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height; ++y) {
    // Widening `y` first makes the whole offset a size_t product, so a large picture does not
    // overflow int.
    std::memcpy(q.scanLine(y), image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4,
                static_cast<std::size_t>(image.width) * 4);
  }
  return q;
}

RichImage FromQImage(const QImage& source) {
  // Whatever the source's pixel format, this puts the bytes in the order R, G, B, A that the row
  // copy and the alpha scan below rely on.
  const QImage q = source.convertToFormat(QImage::Format_RGBA8888);
  RichImage image;
  image.width = q.width();
  image.height = q.height();
  image.rgba.resize(static_cast<std::size_t>(q.width()) * q.height() * 4);
  for (int y = 0; y < q.height(); ++y) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * q.width() * 4, q.constScanLine(y),
                static_cast<std::size_t>(q.width()) * 4);
  }
  // Looks at bytes 3, 7, 11 and so on, the alpha of each pixel. One value other than 255 is enough
  // to set the flag; a fully opaque picture leaves it as it was.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.has_alpha = image.has_alpha || image.rgba[i] != 255;
  return image;
}

// The counter is shared by the whole process, so pictures loaded into different documents get
// different addresses too. The first is "zetpic:1".
QString NewPictureName() {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("zetpic:%1").arg(++counter);
}

// The picture file beside the picture: the document keeps its resources by
// address alone, so the file needs an address of its own.
QUrl FileUrl(const QString& name) { return QUrl(name + QStringLiteral("#file")); }

// A picture of the document as the model holds it.
std::shared_ptr<const RichPicture> PictureOf(const QTextDocument* doc, const QTextImageFormat& format) {
  const QUrl url(format.name());
  const QVariant res = doc->resource(QTextDocument::ImageResource, url);
  QImage image;
  if (res.canConvert<QImage>()) image = res.value<QImage>();
  // A resource may be held as an image or as a pixmap, so both are tried. If neither gives a
  // picture the result is null, and FromBlock leaves the picture out.
  if (image.isNull() && res.canConvert<QPixmap>()) image = res.value<QPixmap>().toImage();
  if (image.isNull()) return nullptr;
  auto pic = std::make_shared<RichPicture>();
  const QVariant data = doc->resource(QTextDocument::UserResource, FileUrl(format.name()));
  // With both the file's bytes and their kind at hand, the picture is handed back byte for byte,
  // without encoding it again. A picture that did not come through SetRichDocument lacks them and
  // is encoded as PNG from its pixels.
  if (data.typeId() == QMetaType::QByteArray && format.hasProperty(kPictureKind)) {
    const QByteArray bytes = data.toByteArray();
    pic->data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    pic->format = static_cast<RichPictureFormat>(format.intProperty(kPictureKind));
  } else {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    pic->data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    pic->format = RichPictureFormat::kPng;
  }
  pic->image = std::make_shared<RichImage>(FromQImage(image));
  // An image format without a set size reports 0; the picture's own pixel size then stands in.
  const double w = format.width() > 0 ? format.width() : image.width();
  const double h = format.height() > 0 ? format.height() : image.height();
  pic->width = Pt(w);
  pic->height = Pt(h);
  return pic;
}

QTextBlockFormat ToBlockFormat(const RichParagraph& p) {
  QTextBlockFormat bf;
  switch (p.align) {
    case RichAlign::kLeft: bf.setAlignment(Qt::AlignLeft); break;
    case RichAlign::kRight: bf.setAlignment(Qt::AlignRight); break;
    case RichAlign::kCenter: bf.setAlignment(Qt::AlignHCenter); break;
    case RichAlign::kJustify: bf.setAlignment(Qt::AlignJustify); break;
  }
  bf.setLeftMargin(Px(p.left_indent));
  bf.setRightMargin(Px(p.right_indent));
  // A bulleted paragraph is shown without a text indent, and its real first indent is parked in a
  // property. With -18 points, Qt sees 0 while FromBlock still reads back -18.
  if (p.bullet) {
    bf.setTextIndent(0);
    bf.setProperty(kBulletFirstIndent, Px(p.first_indent));
  } else {
    bf.setTextIndent(Px(p.first_indent));
  }
  bf.setTopMargin(Px(p.space_before));
  bf.setBottomMargin(Px(p.space_after));
  QList<QTextOption::Tab> tabs;
  for (const RichTabStop& t : p.tabs) {
    QTextOption::Tab tab;
    tab.position = Px(t.position);
    switch (t.kind) {
      case RichTabStop::Kind::kLeft: tab.type = QTextOption::LeftTab; break;
      case RichTabStop::Kind::kRight: tab.type = QTextOption::RightTab; break;
      case RichTabStop::Kind::kCenter: tab.type = QTextOption::CenterTab; break;
      // Aligns amounts such as "12,50" at the comma. On the way back every delimiter tab becomes a
      // decimal one, whatever its delimiter.
      case RichTabStop::Kind::kDecimal:
        tab.type = QTextOption::DelimiterTab;
        tab.delimiter = QChar(u',');
        break;
    }
    tabs << tab;
  }
  bf.setTabPositions(tabs);
  return bf;
}

RichParagraph FromBlock(const QTextBlock& block, const QFont& defaults) {
  RichParagraph p;
  const QTextBlockFormat bf = block.blockFormat();
  const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
  if (a & Qt::AlignJustify) {
    p.align = RichAlign::kJustify;
  } else if (a & Qt::AlignHCenter) {
    p.align = RichAlign::kCenter;
  } else if (a & (Qt::AlignRight | Qt::AlignTrailing)) {
    p.align = RichAlign::kRight;
  }
  p.left_indent = Pt(bf.leftMargin());
  p.right_indent = Pt(bf.rightMargin());
  p.space_before = Pt(bf.topMargin());
  p.space_after = Pt(bf.bottomMargin());
  const QTextList* list = block.textList();
  // Only disc lists count as bullets; a block in a list of another style is read as an ordinary
  // paragraph.
  p.bullet = list != nullptr && list->format().style() == QTextListFormat::ListDisc;
  if (p.bullet) {
    // A bullet made by editing has no parked indent and gets 0.
    p.first_indent = bf.hasProperty(kBulletFirstIndent) ? Pt(bf.doubleProperty(kBulletFirstIndent)) : 0;
  } else {
    p.first_indent = Pt(bf.textIndent());
  }
  for (const QTextOption::Tab& tab : bf.tabPositions()) {
    RichTabStop t;
    t.position = Pt(tab.position);
    switch (tab.type) {
      case QTextOption::LeftTab: t.kind = RichTabStop::Kind::kLeft; break;
      case QTextOption::RightTab: t.kind = RichTabStop::Kind::kRight; break;
      case QTextOption::CenterTab: t.kind = RichTabStop::Kind::kCenter; break;
      case QTextOption::DelimiterTab: t.kind = RichTabStop::Kind::kDecimal; break;
    }
    p.tabs.push_back(t);
  }
  // An empty paragraph has no fragments, so this is where its font and size are kept.
  p.mark_format = FromCharFormat(block.charFormat(), defaults);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat cf = fragment.charFormat();
    const RichCharFormat format = FromCharFormat(cf, defaults);
    // Qt joins neighbours of equal format into one fragment, so the same picture twice in a row
    // arrives as one fragment of length 2 and gives two items.
    if (cf.isImageFormat()) {
      // One object replacement character per picture.
      for (int i = 0; i < fragment.length(); ++i) {
        if (auto pic = PictureOf(block.document(), cf.toImageFormat())) p.items.push_back(RichInline{{}, format, pic});
      }
      continue;
    }
    std::u16string text = zetgui::FromQString(fragment.text());
    // Objects that are no pictures have no place in the stored text.
    std::erase(text, u'\uFFFC');
    if (text.empty()) continue;
    // Qt also splits text on properties the model does not hold. Two fragments "Zet" and "tel"
    // that differ only in background become one run "Zettel"; a picture between them keeps them
    // apart.
    if (!p.items.empty() && !p.items.back().picture && p.items.back().format == format) {
      p.items.back().text += text;
    } else {
      p.items.push_back(RichInline{std::move(text), format, nullptr});
    }
  }
  return p;
}

}  // namespace

QTextCharFormat ToCharFormat(const RichCharFormat& f) {
  QTextCharFormat cf;
  cf.setFontFamilies(QStringList{QString::fromStdString(f.family)});
  cf.setFontPointSize(f.size);
  cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  cf.setFontItalic(f.italic);
  cf.setFontUnderline(f.underline);
  cf.setFontStrikeOut(f.strike_out);
  // The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
  cf.setForeground(QColor(static_cast<int>((f.color >> 16) & 0xFF), static_cast<int>((f.color >> 8) & 0xFF),
                          static_cast<int>(f.color & 0xFF)));
  return cf;
}

RichCharFormat FromCharFormat(const QTextCharFormat& cf, const QFont& defaults) {
  RichCharFormat f;
  // Properties the character format does not set are filled from the document's default font.
  const QFont font = cf.font().resolve(defaults);
  f.family = font.family().toStdString();
  const QStringList families = cf.fontFamilies().toStringList();
  // A family named in the format itself wins over the resolved font's.
  if (!families.isEmpty() && !families.front().isEmpty()) f.family = families.front().toStdString();
  // A font sized in pixels reports a point size of -1, hence the fallback.
  f.size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
  // The model knows only bold or not: a weight of 600 or more counts as bold and is set as 700
  // when shown again.
  f.bold = font.weight() >= QFont::DemiBold;
  f.italic = font.italic();
  f.underline = font.underline();
  f.strike_out = font.strikeOut();
  // Text without a colour of its own keeps the model's default colour.
  if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush) {
    const QColor c = cf.foreground().color();
    f.color = (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) |
              static_cast<std::uint32_t>(c.blue());
  }
  return f;
}

void SetRichDocument(QTextDocument* target, const RichDocument& document) {
  const bool undo = target->isUndoRedoEnabled();
  // Switching undo off also drops the existing history, so the user cannot undo back into the
  // previous text or into a half-built one. The caller's setting returns at the end.
  target->setUndoRedoEnabled(false);
  target->clear();
  QTextOption option = target->defaultTextOption();
  option.setTabStopDistance(Px(document.default_tab));
  target->setDefaultTextOption(option);
  QTextCursor cursor(target);
  QTextList* list = nullptr;
  bool first = true;
  for (const RichParagraph& p : document.paragraphs) {
    const QTextBlockFormat bf = ToBlockFormat(p);
    const QTextCharFormat mark = ToCharFormat(p.mark_format);
    // A cleared document still has one empty block. The first paragraph takes it over; inserting a
    // block here would leave an empty line on top.
    if (first) {
      cursor.setBlockFormat(bf);
      cursor.setBlockCharFormat(mark);
      cursor.setCharFormat(mark);
      first = false;
    } else {
      cursor.insertBlock(bf, mark);
    }
    if (p.bullet) {
      // Consecutive bulleted paragraphs share one list, and a plain paragraph ends it: bullet,
      // bullet, plain, bullet makes two lists.
      if (list != nullptr) {
        list->add(cursor.block());
      } else {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        // Keeps Qt from adding a list indent of its own to the paragraph's left margin.
        lf.setIndent(0);
        list = cursor.createList(lf);
      }
    } else {
      list = nullptr;
    }
    for (const RichInline& in : p.items) {
      if (in.picture) {
        if (!in.picture->image) continue;
        const QString name = NewPictureName();
        // The pixels are for display, the file's bytes below for saving. Both are registered
        // before the image that refers to them is inserted.
        target->addResource(QTextDocument::ImageResource, QUrl(name), ToQImage(*in.picture->image));
        target->addResource(QTextDocument::UserResource, FileUrl(name),
                            QByteArray(in.picture->data.data(), static_cast<qsizetype>(in.picture->data.size())));
        QTextImageFormat image;
        // Merged first so that the picture also carries its run's font and colour, which FromBlock
        // reads back.
        image.merge(ToCharFormat(in.format));
        image.setName(name);
        image.setWidth(Px(in.picture->width));
        image.setHeight(Px(in.picture->height));
        image.setProperty(kPictureKind, static_cast<int>(in.picture->format));
        cursor.insertImage(image);
        continue;
      }
      cursor.insertText(zetgui::ToQString(in.text), ToCharFormat(in.format));
    }
  }
  // Building the text marks the document as modified; loading is not an edit, so the mark is taken
  // off last.
  target->setModified(false);
  target->setUndoRedoEnabled(undo);
}

RichDocument GetRichDocument(const QTextDocument* source) {
  RichDocument doc;
  const double tab = source->defaultTextOption().tabStopDistance();
  doc.default_tab = tab > 0 ? Pt(tab) : 36;
  // Even an empty document has one block, so the result has at least one paragraph.
  for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
    doc.paragraphs.push_back(FromBlock(block, source->defaultFont()));
  }
  return doc;
}

// The text is parsed before the target is touched, so if reading raises, the target keeps its old
// contents.
void SetRtf(QTextDocument* target, std::string_view rtf) { SetRichDocument(target, zetrichtext::ReadRtf(rtf)); }

std::string GetRtf(const QTextDocument* source) { return zetrichtext::WriteRtf(GetRichDocument(source)); }

}  // namespace zetapp
