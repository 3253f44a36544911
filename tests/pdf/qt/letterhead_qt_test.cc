// The rich-text letterhead laid out by our RTF reader and layout, drawn as a
// metafile and converted into a PDF page, against the layout Qt's
// QTextDocument gives the same content at the same width and fonts: the
// same text, the same line breaks, and every word within 2 points.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include <cmath>
#include <sstream>

#include "platform/richtext/emf_writer.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/pdf/support/emf_test_util.h"
#include "tests/support/test_util.h"

namespace {

QGuiApplication* App() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "zettest";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

// A logo: a dark blue disc with a soft edge on transparency, as PNG.
QByteArray Logo() {
  QImage image(96, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(20, 40, 120));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(4, 4, 88, 40));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

struct Word {
  std::string text;
  double x0, x1, baseline;  // points on the page
};

constexpr double kWidthPx = 560;
constexpr double kLeft = 60, kTop = 780;  // where the letterhead goes on the page, points

// The letterhead: three paragraphs (a right-aligned line with the logo and
// the company in bold Times, the address in a colour, an italic text that
// wraps), two fonts.
std::string LetterheadRtf(const QByteArray& png) {
  std::string hex;
  for (unsigned char c : png) {
    static const char* d = "0123456789abcdef";
    hex += d[c >> 4];
    hex += d[c & 15];
  }
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
         "{\\f1\\froman\\fcharset0 Times New Roman;}}\n{\\colortbl ;\\red0\\green64\\blue128;}\n"
         "\\pard\\qr{\\pict\\pngblip\\picw96\\pich48\\picwgoal1440\\pichgoal720 " + hex +
         "}\\f1\\fs36\\b  Zettelon Handels AG\\b0\\par\n"
         "\\pard\\sa120\\f0\\fs20\\cf1 Musterstra\\'dfe 12, 8000 Z\\'fcrich, Telefon 044 123 45 67\\cf0\\par\n"
         "\\pard\\f0\\fs22\\i Wir danken Ihnen f\\'fcr Ihren Auftrag und best\\'e4tigen den Empfang des Betrags "
         "mit diesem Zettelon. Bei Fragen erreichen Sie uns jederzeit unter der oben genannten Nummer.\\i0\\par\n}";
}

// The same content as a QTextDocument, laid out for a device of 1200 dots
// per inch (a printer's resolution, where Qt rounds neither font sizes nor
// line heights to screen pixels) at the same width. Words in points on the
// page, one vector per line.
std::vector<std::vector<Word>> QtLines(const QByteArray& png, std::string* plain) {
  constexpr int kDpi = 1200;
  constexpr double k = kDpi / 96.0;  // device units per layout pixel
  QImage device(8, 8, QImage::Format_RGB32);
  device.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254 + 0.5));
  device.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254 + 0.5));
  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(&device);
  doc.setDocumentMargin(0);
  doc.setUseDesignMetrics(true);
  doc.setTextWidth(kWidthPx * k);  // device units; sizes of pictures and margins are in pixels
  doc.addResource(QTextDocument::ImageResource, QUrl("logo"), QImage::fromData(png));
  const auto format = [](const char* family, double size, bool bold, bool italic) {
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);  // the rich-text control does not kern
    f.setHintingPreference(QFont::PreferNoHinting);
    QTextCharFormat cf;
    cf.setFont(f);
    return cf;
  };
  QTextCursor cur(&doc);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  cur.setBlockFormat(right);
  QTextImageFormat logo;
  logo.setName("logo");
  logo.setWidth(96);
  logo.setHeight(48);
  cur.insertImage(logo);
  cur.insertText(QString::fromUtf8(" Zettelon Handels AG"), format("Times New Roman", 18, true, false));
  QTextBlockFormat spaced;
  spaced.setBottomMargin(6 / 0.75);
  cur.insertBlock(spaced);
  QTextCharFormat address = format("Arial", 10, false, false);
  address.setForeground(QColor(0, 64, 128));
  cur.insertText(QString::fromUtf8("Musterstraße 12, 8000 Zürich, Telefon 044 123 45 67"), address);
  cur.insertBlock(QTextBlockFormat());
  cur.insertText(QString::fromUtf8("Wir danken Ihnen für Ihren Auftrag und bestätigen den Empfang des Betrags mit "
                                   "diesem Zettelon. Bei Fragen erreichen Sie uns jederzeit unter der oben genannten "
                                   "Nummer."),
                 format("Arial", 11, false, true));
  *plain = doc.toPlainText().remove(QChar::ObjectReplacementCharacter).toStdString();

  std::vector<std::vector<Word>> lines;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
    const QTextLayout* tl = b.layout();
    const QString text = b.text();
    for (int i = 0; i < tl->lineCount(); ++i) {
      const QTextLine line = tl->lineAt(i);
      const double baseline = (origin.y() + line.y() + line.ascent()) / k;
      std::vector<Word> words;
      const int end = line.textStart() + line.textLength();
      for (int j = line.textStart(); j < end;) {
        if (text[j].isSpace() || text[j] == QChar::ObjectReplacementCharacter) {
          ++j;
          continue;
        }
        int e = j;
        while (e < end && !text[e].isSpace() && text[e] != QChar::ObjectReplacementCharacter) ++e;
        const double x0 = (origin.x() + line.cursorToX(j)) / k, x1 = (origin.x() + line.cursorToX(e)) / k;
        words.push_back({text.mid(j, e - j).toStdString(), kLeft + x0 * 0.75, kLeft + x1 * 0.75,
                         841.89 - kTop + baseline * 0.75});
        j = e;
      }
      if (!words.empty()) lines.push_back(words);
    }
  }
  return lines;
}

std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  }
  return out;
}

std::size_t CodePoints(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(LetterheadAgainstQt, SameTextLinesAndWordPositions) {
  App();
  const QByteArray png = Logo();

  // Ours: RTF, layout, metafile, PDF.
  const zetrichtext::RichLayout layout =
      zetrichtext::LayoutRichText(zetrichtext::ReadRtf(LetterheadRtf(png)), kWidthPx);
  const std::string emf = zetrichtext::DrawLayoutAsEmf(layout);
  zettest::TempDir dir;
  const std::string pdf = (dir / "letterhead.pdf").string();
  zettest::WriteFile(pdf, zetpdf_test::EmfToDocument(emf, {kLeft, kTop, kLeft + kWidthPx * 0.75, kTop - layout.height * 0.75},
                                                     {}, 210, 297, true));
  const zettest::CommandResult check = zettest::RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exit_code, 0) << check.output;

  std::string plain;
  const auto qt_lines = QtLines(png, &plain);
  EXPECT_EQ(Squeezed(zettest::RunCommand({"pdftotext", pdf, "-"}).output), Squeezed(plain));

  // Our words in reading order, grouped into lines by their baselines
  // (MuPDF's character origins, spaces left out).
  const auto words = zetpdf_test::PdfToTextWords(pdf);
  std::vector<zetpdf_test::StextChar> chars;
  for (const auto& c : zetpdf_test::MuPdfChars(pdf)) {
    if (c.c != " ") chars.push_back(c);
  }
  std::size_t w = 0, c = 0;
  double last_baseline = -1;
  std::vector<std::vector<std::string>> our_lines;
  std::vector<double> baselines;
  for (const auto& word : words) {
    ASSERT_LT(c, chars.size());
    baselines.push_back(chars[c].y);
    if (our_lines.empty() || std::fabs(chars[c].y - last_baseline) > 0.5) our_lines.emplace_back();
    our_lines.back().push_back(word.text);
    last_baseline = chars[c].y;
    c += CodePoints(word.text);
  }
  std::vector<std::vector<std::string>> qt_texts;
  for (const auto& line : qt_lines) {
    qt_texts.emplace_back();
    for (const Word& q : line) qt_texts.back().push_back(q.text);
  }
  EXPECT_EQ(our_lines, qt_texts);

  for (const auto& line : qt_lines) {
    for (const Word& q : line) {
      ASSERT_LT(w, words.size());
      SCOPED_TRACE(q.text);
      EXPECT_EQ(words[w].text, q.text);
      EXPECT_NEAR(words[w].x_min, q.x0, 2);
      EXPECT_NEAR(words[w].x_max, q.x1, 2);
      EXPECT_NEAR(baselines[w], q.baseline, 2);
      ++w;
    }
  }
}

}  // namespace
