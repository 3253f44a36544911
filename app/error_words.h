// What the user reads of an error: a German sentence of the program's own
// that says what happened and what to do, then the error's own text as the
// detail.
//
// The engine's, the data set's and the system's texts are English (the
// system's in the user's language, but about a file, not about a receipt),
// and users and support know them: they stay, to the letter, but only after
// the program's sentence, as a paragraph of their own (after an empty line)
// that starts with "Einzelheiten: "; what a box says after them (what to
// do, a question) follows after another empty line. The program's own
// messages (the data module's, the entry fields' refusals) are German
// already and stay as they are.
//
// The main window installs ErrorWords as the program's wording
// (zetgui::SetErrorWording), so every catcher that shows an error (the slot
// guard, the grid, the data-aware controls, the dataset command function)
// shows these words.
#pragma once

#include <exception>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zetapp {

using zet::WideString;

class TReceiptDatabase;

// The line that gives an error's own text as the detail: "Einzelheiten: "
// and the text.
WideString Detail(const WideString& text);

// The program's sentence for `error`, met on `document` (null: none
// open), whose answers tell what the engine's errors mean for it (damage,
// a save that did not finish, a full disk); empty where the error's text
// is the program's own.
WideString ErrorSentence(const std::exception& error, const TReceiptDatabase* document);

// The words for `error`: its sentence, an empty line and the detail, or the
// error's text alone where it is the program's own.
WideString ErrorWords(const std::exception& error, const TReceiptDatabase* document);

// The repair's log (the engine's lines, one per page or table it could not
// take over), each line as the program says it, the engine's line after
// it in brackets; lines end in a line break.
WideString RepairLogWords(std::string_view log);

}  // namespace zetapp
