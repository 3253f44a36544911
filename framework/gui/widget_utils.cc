/*
 * Walks Qt's object tree and feeds made-up key events to controls so that forms can find, fill and
 * colour them. Lookup and colouring recurse through children, starting from the given root or,
 * when it is null, from the application's top-level widgets. Key events are either sent at once or
 * queued. The list and combo box helpers rebuild entries and then put the selection or the text
 * back.
 */
#include "framework/gui/widget_utils.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QWidget>

#include <vector>

#include "platform/gui/qt/qt_text.h"

namespace zetfw {

namespace {

using zetgui::FromQString;
using zetgui::ToQString;

QObject* Search(QObject* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QObject* child : root->children()) {
    if (QObject* found = Search(child, name)) return found;
  }
  return nullptr;
}

// A read-only editor does not count as taking Enter, so the focus moves on from it.
// QAbstractButton also covers check boxes and radio buttons.
bool TakesEnter(QWidget* control) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) return !plain->isReadOnly();
  if (auto* rich = qobject_cast<QTextEdit*>(control)) return !rich->isReadOnly();
  return qobject_cast<QAbstractButton*>(control) != nullptr;
}

// A plain widget keeps its palette but is still descended through, so a tool bar nested inside it
// is reached.
void Colour(QWidget* widget, const QColor& color) {
  for (QObject* child : widget->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) Colour(w, color);
  }
  if (widget->isWindow() || qobject_cast<QToolBar*>(widget) != nullptr) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
  }
}

}  // namespace

QObject* FindComp(QObject* root, std::u16string_view name) {
  const QString wanted = ToQString(name);
  if (root != nullptr) return Search(root, wanted);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (QObject* found = Search(top, wanted)) return found;
  }
  return nullptr;
}

void EnterNext(QWidget* form, char16_t& key, bool shift) {
  if (key != 13 || form == nullptr) return;
  QWidget* focused = form->focusWidget();
  if (focused == nullptr || TakesEnter(focused)) return;
  // Clearing the key tells the caller that Enter is used up; it stays 13 when the control takes
  // Enter itself.
  key = 0;
  // A Tab key lets the form's own focus chain decide where to go.
  QKeyEvent tab(QEvent::KeyPress, shift ? Qt::Key_Backtab : Qt::Key_Tab,
                shift ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::sendEvent(focused, &tab);
}

void SendText(QWidget* control, std::u16string_view text, int delay_ms) {
  if (control == nullptr) return;
  for (char16_t c : text) {
    if (delay_ms > 0) {
      // Pending events run before the pause so that characters already sent can be painted; the
      // sleep then blocks this thread.
      QCoreApplication::processEvents();
      QThread::msleep(static_cast<unsigned long>(delay_ms));
    }
    const QString character{QChar(c)};
    // Key code 0 stands for no particular key, so the character travels in the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
    QCoreApplication::sendEvent(control, &release);
  }
}

void PostTab(QWidget* control) {
  if (control == nullptr) return;
  // The event queue takes ownership and deletes the event after delivery, so it must come from the
  // heap, unlike the stack events given to sendEvent.
  QCoreApplication::postEvent(control, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

void ListDragDrop(QListWidget* target, QObject* source, const QPoint& drop) {
  if (target == nullptr || source != target) return;
  const int selected = target->currentRow();
  if (selected < 0) return;
  QListWidgetItem* under = target->itemAt(drop);
  const int index = under != nullptr ? target->row(under) : target->count();
  if (index == selected) return;
  const QString text = target->item(selected)->text();
  // Inserting first pushes the old entry down by one when the target lies above it. Row 3 dropped
  // on row 1: the copy goes to 1 and the original is taken from 4. Row 1 dropped on row 3: the
  // original is still at 1, and the copy ends at 2.
  target->insertItem(index, text);
  delete target->takeItem(selected < index ? selected : selected + 1);
  target->setCurrentRow(selected < index ? index - 1 : index);
}

void MruCombo(QComboBox* combo, std::u16string_view file, int position, int max_count) {
  if (combo == nullptr) return;
  const QString text = combo->currentText();
  std::vector<WideString> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(FromQString(combo->itemText(i)));
  MruAdd(FromQString(text), items, file, max_count, position);
  // Clearing and refilling would otherwise emit change signals for a half-built list.
  combo->blockSignals(true);
  combo->clear();
  for (const WideString& item : items) combo->addItem(ToQString(item));
  combo->blockSignals(false);
  if (combo->currentText() != text) {
    if (combo->isEditable()) combo->setEditText(text);
    else combo->setCurrentIndex(combo->findText(text));
  }
}

void ColorAll(TColor color, QWidget* root) {
  const RgbBytes rgb = Col2RGB(color);
  const QColor qcolor(rgb.red, rgb.green, rgb.blue);
  if (root != nullptr) {
    Colour(root, qcolor);
    return;
  }
  for (QWidget* top : QApplication::topLevelWidgets()) Colour(top, qcolor);
}

}  // namespace zetfw
