/*
 * Seeds a modal font dialog from the caller's FontChoice and writes the selection back only when
 * the user accepts, so cancelling leaves the caller's values as they were.
 */
#include "platform/gui/qt/qt_font_dialog_seam.h"

#include <QApplication>
#include <QFont>
#include <QFontDialog>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

bool QtFontDialogSeam::FontDialog(FontChoice& font) {
  QFont start(ToQString(font.family));
  // A size of zero or below opens the dialog at 10 points, since setPointSizeF accepts only sizes
  // above zero.
  start.setPointSizeF(font.size > 0 ? font.size : 10);
  start.setBold(font.bold);
  start.setItalic(font.italic);
  start.setUnderline(font.underline);
  start.setStrikeOut(font.strike_out);
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QFontDialog dialog(start, owner);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  font.family = FromQString(chosen.family());
  font.size = chosen.pointSizeF();
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  font.underline = chosen.underline();
  font.strike_out = chosen.strikeOut();
  return true;
}

}  // namespace zetgui
