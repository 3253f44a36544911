// Binding form controls to the settings file: a control's value is loaded
// from, or saved to, the key named after the control.
//
// The key is the control's object name without a leading "ed", or else
// without a leading "e" or "l" (so "eFormat" binds to "Format"). The
// control classes and what is stored:
//   QLineEdit              text        QLabel          text
//   QCheckBox              "1"/"0"     QSpinBox        the value
//   QComboBox              text        radio group     index of the checked
//   QPlainTextEdit/QTextEdit  lines joined by ";"     (a QGroupBox of radio
//                                                      buttons)
// Errors are swallowed: a setting that cannot be read or written never
// stops a form.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

class QWidget;

namespace zetfw {

using zet::WideString;

enum CtrlIniMode { kCtrlLoad = 0, kCtrlSave = 1, kCtrlSaveModified = 2 };

// Loads (mode 0) or saves (1; 2 skips an edit control that was not
// modified) the control's value; an empty value saves `default_value`.
// Afterwards an edit control's modified flag is cleared.
void CtrlIni(QWidget* control, int mode, std::u16string_view default_value = {},
             std::u16string_view section = {}, std::u16string_view file = {});

// The settings key of a control name.
WideString CtrlIniKey(std::u16string_view name);

}  // namespace zetfw
