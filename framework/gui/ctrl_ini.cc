/*
 * Carries one form control's value to or from the settings, under a key derived from its object
 * name. CtrlIni works out the key, then either hands the stored text to Load or writes the text
 * that Value returns. Load and Value mirror each other over the same widget classes, so a class
 * added to one needs its counterpart in the other. The modified flag of the edit controls links
 * successive calls: a finished load or save clears it, and the next save of kind kCtrlSaveModified
 * skips an edit whose flag is still clear.
 */
#include "framework/gui/ctrl_ini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include "framework/settings.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/gui/qt/qt_text.h"

namespace zetfw {

namespace {

using zetgui::FromQString;
using zetgui::ToQString;

// The position in this list is the number stored for a radio group, so reordering the buttons
// changes what a saved value selects. Buttons of a nested group box are left out and do not shift
// the count.
QList<QRadioButton*> RadioButtons(QGroupBox* group) {
  return group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// The text of a memo: its lines, and setting them.
WideString MemoText(QWidget* control) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) return FromQString(plain->toPlainText());
  if (auto* rich = qobject_cast<QTextEdit*>(control)) return FromQString(rich->toPlainText());
  return WideString();
}

bool IsModified(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->isModified();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) return plain->document()->isModified();
  if (auto* rich = qobject_cast<QTextEdit*>(control)) return rich->document()->isModified();
  return true;
}

void ClearModified(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setModified(false);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->document()->setModified(false);
  if (auto* rich = qobject_cast<QTextEdit*>(control)) rich->document()->setModified(false);
}

bool IsEditControl(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
         qobject_cast<QTextEdit*>(control);
}

void Load(QWidget* control, const WideString& value) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(ToQString(value));
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(ToQString(value));
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    check->setChecked(StrBool(value));
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    spin->setValue(StrInt(value));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // findText gives -1 for a text that is not in the list, which deselects the combo; an editable
    // one still shows the stored text through the next line.
    combo->setCurrentIndex(combo->findText(ToQString(value)));
    if (combo->isEditable()) combo->setEditText(ToQString(value));
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    const auto buttons = RadioButtons(group);
    const int index = StrInt(value);
    // An index outside the list, such as the -1 that Value returns when no button is checked,
    // leaves the buttons as they are.
    if (index >= 0 && index < buttons.size()) buttons[index]->setChecked(true);
  } else if (qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTextEdit*>(control)) {
    // The separator is picked from the stored text itself, so with ";" the value "a;b" becomes two
    // lines. The loop ends because CutTok takes each token off rest.
    const WideString separator = GetSep(value);
    WideString rest = value, lines;
    while (!rest.empty()) {
      if (!lines.empty()) lines += u'\n';
      lines += CutTok(rest, separator);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->setPlainText(ToQString(lines));
    if (auto* rich = qobject_cast<QTextEdit*>(control)) rich->setPlainText(ToQString(lines));
  }
}

WideString Value(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return FromQString(edit->text());
  if (auto* label = qobject_cast<QLabel*>(control)) return FromQString(label->text());
  if (auto* check = qobject_cast<QCheckBox*>(control)) return BoolStr(check->isChecked());
  if (auto* spin = qobject_cast<QSpinBox*>(control)) return IntStr(spin->value());
  if (auto* combo = qobject_cast<QComboBox*>(control)) return FromQString(combo->currentText());
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    const auto buttons = RadioButtons(group);
    for (int i = 0; i < buttons.size(); ++i) {
      if (buttons[i]->isChecked()) return IntStr(i);
    }
    return IntStr(-1);
  }
  WideString text = MemoText(control);
  // Folded first so that splitting at the line feed leaves no carriage return in a token.
  ReplaceAllIn(text, u"\r\n", u"\n");
  WideString joined;
  while (!text.empty()) {
    if (!joined.empty()) joined += u";";
    joined += CutTok(text, u"\n");
  }
  return joined;
}

}  // namespace

WideString CtrlIniKey(std::u16string_view name) {
  // The two-letter prefix has to be tested first: "edPath" gives "Path", while the rule below
  // would leave "dPath".
  if (name.substr(0, 2) == u"ed") return WideString(name.substr(2));
  if (!name.empty() && (name.front() == u'e' || name.front() == u'l')) {
    return WideString(name.substr(1));
  }
  return WideString(name);
}

void CtrlIni(QWidget* control, int mode, std::u16string_view default_value,
             std::u16string_view section, std::u16string_view file) {
  if (control == nullptr) return;
  try {
    const WideString key = CtrlIniKey(FromQString(control->objectName()));
    if (mode == kCtrlLoad) {
      Load(control, IniRead(section, key, default_value, {}, file));
    } else if (mode != kCtrlSaveModified || !IsEditControl(control) || IsModified(control)) {
      WideString value = Value(control);
      if (value.empty()) value = WideString(default_value);
      IniWrite(section, key, value, {}, file);
    }
    // A load clears the flag too, so text set by code does not count as the user's change. After
    // an exception this line is not reached, and the edit still counts as modified at the next
    // save.
    ClearModified(control);
  } catch (...) {
    // A setting that cannot be read or written never stops a form.
  }
}

}  // namespace zetfw
