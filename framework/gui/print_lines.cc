/*
 * Prints text lines, breaking pages by the line height of the font on the printer. One overload
 * supplies a high-resolution printer; the other opens it, chooses the font and draws the lines
 * from TextDeviceLines, with y tracking the position on the page.
 */
#include "framework/gui/print_lines.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/text_print.h"
#include "platform/gui/qt/qt_text.h"

namespace zetfw {

bool PrintLines(const std::vector<WideString>& lines, std::u16string_view header,
                std::u16string_view font, int width, int indent) {
  QPrinter printer(QPrinter::HighResolution);
  return PrintLines(printer, lines, header, font, width, indent);
}

bool PrintLines(QPrinter& printer, const std::vector<WideString>& lines,
                std::u16string_view header, std::u16string_view font, int width, int indent) {
  printer.setDocName(zetgui::ToQString(ApplicationTitle()));
  QPainter painter;
  if (!printer.isValid() || !painter.begin(&printer)) {
    ErrBox(GetTxt(u"e_print", u"Drucker kann nicht ge\u00F6ffnet werden!"));
    return false;
  }
  const WideString family = PrintFontName(font);
  QFont device_font(QStringLiteral("Arial"), 10);
  if (!family.empty()) {
    device_font = QFont(zetgui::ToQString(family), 9);
    device_font.setFixedPitch(true);
  }
  painter.setFont(device_font);
  // Measured for the printer, because y and the page height are in its units.
  const QFontMetrics metrics(painter.font(), &printer);
  const int line_height = metrics.lineSpacing();
  const int page_height = painter.viewport().height();
  int y = 0;
  for (const WideString& device_line : TextDeviceLines(lines, header, width, indent, Now())) {
    std::u16string_view text = device_line;
    if (!text.empty() && text.front() == kFormFeed) {
      printer.newPage();
      y = 0;
      text.remove_prefix(1);
    }
    // With a page height of 1000 and lines of 300, y runs 0, 300, 600; at 900 the line would end
    // at 1200, so a new page starts. Testing y > 0 keeps a line taller than the page from adding a
    // blank one.
    if (y > 0 && y + line_height > page_height) {
      printer.newPage();
      y = 0;
    }
    // drawText takes the baseline, hence the ascent.
    painter.drawText(0, y + metrics.ascent(), zetgui::ToQString(text));
    y += line_height;
  }
  // Finishes the print job before the message reports it.
  painter.end();
  ShowMsg(u"Druck beendet", u"i");
  return true;
}

}  // namespace zetfw
