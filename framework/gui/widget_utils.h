// Helpers for forms: finding a control by name, Enter as Tab in data-entry
// forms, typing text into a control, reordering a list by dragging, the
// most-recently-used list of a combo box and colouring every window.
//
// A null root stands for the application: all its top-level windows, in the
// order Qt lists them.
#pragma once

#include <string_view>

#include "framework/colors.h"
#include "framework/mru_list.h"
#include "platform/text/basic_types.h"

class QComboBox;
class QListWidget;
class QObject;
class QPoint;
class QWidget;

namespace zetfw {

// The root itself when its object name is `name` (exactly), else the first
// object of that name in a depth-first search of what it owns; nullptr when
// there is none.
QObject* FindComp(QObject* root, std::u16string_view name);

// Enter (13) in a data-entry form moves the focus to the next control (the
// previous one with `shift`) and clears the key, unless the focused control
// takes Enter itself: a multi-line editor or a button.
void EnterNext(QWidget* form, char16_t& key, bool shift = false);

// Types `text` into the control one character at a time, waiting
// `delay_ms` before each character when it is above 0.
void SendText(QWidget* control, std::u16string_view text, int delay_ms = 0);

// Posts a Tab key to the control.
void PostTab(QWidget* control);

// Moves the selected item of a list to the item under `drop` (the end when
// below the last item), when the list drops onto itself.
void ListDragDrop(QListWidget* target, QObject* source, const QPoint& drop);

// MruAdd of the combo box's text to its own items, keeping the text.
void MruCombo(QComboBox* combo, std::u16string_view file, int position, int max_count);

// Colours every window under the root, and its tool bars, with `color`
// (system colours resolved); children first.
void ColorAll(TColor color, QWidget* root = nullptr);

}  // namespace zetfw
