// Messages to the user: the message function driven by a one-letter type,
// the error box, the Yes/No question, the standard message dialog, the
// simple message box and the composed dialog.
//
// Everything goes through the installed message seam (platform/gui), so the
// same calls show Qt dialogs in the program and are answered by a script in
// tests. Type letters, compared exactly:
//
//   "c", "q", "?"  confirmation with Yes and No; true when Yes was pressed
//   "e"            error with OK
//   "w"            warning with OK
//   ""             plain message without icon, OK
//   anything else  (by convention "i") information with OK
//
// Texts are shown as given: a "/n" in a message is not a line break (only
// keyed texts, keyed_text.h, turn "/n" into one), so paths stay whole.
#pragma once

#include <optional>
#include <string_view>

#include "platform/gui/message_seam.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetgui::TModalResult;
using zetgui::TMsgDlgButtons;
using zetgui::TMsgDlgBtn;
using zetgui::TMsgDlgType;

// The escape character, the composed dialog's answer when it was cancelled.
inline constexpr std::u16string_view kEscape = u"\x1B";

// The standard message dialog; returns the pressed button's modal result.
// `default_button` is the one Enter presses (none: the dialog's own choice,
// message_seam.h).
TModalResult DlgMsg(std::u16string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                    std::optional<TMsgDlgBtn> default_button = std::nullopt);
// The message function; true only for a confirmation answered Yes.
bool ShowMsg(std::u16string_view message, std::u16string_view letter = u"i");
// Error dialog with OK.
void ErrBox(std::u16string_view message);
// Confirmation with Yes and No; true for Yes. Enter presses
// `default_button`: a question whose Yes gives something up (deletes,
// overwrites, discards what was typed) passes mbNo.
bool YesNo(std::u16string_view question, TMsgDlgBtn default_button = TMsgDlgBtn::mbYes);
// The same letters through the simple message box: caption "Info" for "i",
// the keyed "warning", "error" and "confirm" texts, else the application
// title. True only for a question answered Yes.
bool MsgBox(std::u16string_view message, std::u16string_view letter = u"i");

// The composed dialog. `spec` is a ";" list of code:value entries:
//   i  c q ?  e  w    type: buttons, caption and message colour
//   x:n  margin          y:n  more space       l:n  field width
//   fw:n client width    t:s  caption          fs:s message style
//        (t, b, red, blue, geen, navy)
//   bt:ok,yes,no,can  buttons    lb:s  label    ed:s  input    pw:s  password
// `initial`, when not empty, fills every input field. Returns the input
// texts joined by line breaks (or "ok" without inputs) after OK or Yes, and
// kEscape after any other way of closing.
WideString ShowDlgBox(std::u16string_view message, std::u16string_view spec,
                      std::u16string_view initial = {});
// The description ShowDlgBox hands to the message seam.
zetgui::DlgBoxSpec ParseDlgBoxSpec(std::u16string_view message, std::u16string_view spec,
                                   std::u16string_view initial = {});

}  // namespace zetfw
