// Keeps text a field cannot store out of the data-aware controls.
//
// The text kinds other than the wide ones (ftString, ftFixedChar, ftMemo,
// ...) keep Windows-1252 bytes; a character outside that code page
// ("Ł", "Ż", "ć", "€" is inside) would be stored as "?". Rather than losing
// what the user typed without a word, the controls refuse such characters
// where they are typed, pasted or dropped, and tell the user which ones
// were refused (a warning box through the message seam). Wide fields take
// every character.
//
// SetFieldText (field_data_link.h) refuses them too, with an exception, so a
// path that bypasses the controls' input (a chosen combo item, a cell
// written on post) reports the text instead of storing "?".
//
// A number field takes, as they are typed, the characters a number's text
// holds in anybody's habit: digits, signs, blanks, "," and "." and the
// apostrophe of Swiss grouping, the settings' own separators, and in a
// field with decimals the exponent's "e". Any other character ("x") is
// refused where it is typed, with a message naming it. A taken key goes in
// as the keyboard gave it: the text in the control is what the user typed
// or pasted, and one reading of it (SetFieldText) decides what it means when
// it is written, whichever road it came by. What that reading cannot take (a
// second decimal separator, a grouping separator out of place, "3.5" in a
// whole number, "12.500" under German settings, which reads two ways) is
// refused then, with a message quoting the text, which stays in the control.
// No typed character is dropped without a word, and none changes a
// number's size.
#pragma once

#include <QString>
#include <QStringList>
#include <QValidator>

#include <functional>

#include "platform/dataset/field_input.h"

class QLineEdit;


namespace zetgui {

// The characters of `text` that `field` cannot store
// (zetdb::UnstorableCharacters).
QString UnstorableCharacters(const zetdb::TField* field, const QString& text);

// The refusal's message (zetdb::UnstorableMessage).
QString UnstorableMessage(const QStringList& names);

// Shows the refusal when `text` holds characters `field` cannot store; true
// then (the caller drops the input).
bool RefuseUnstorable(const zetdb::TField* field, const QString& text);

// What a field holds as far as typing goes (zetdb::NumberKindOf).
using zetdb::NumberKind;
using zetdb::NumberKindOf;

// Whether `c` may be typed into `field` (see above): true for every
// character where the field holds no number.
bool TypeTakesCharacter(const zetdb::TField* field, QChar c);

// Guards a line edit bound to the field `field()` returns (asked at every
// input, since the control's field changes with its data set): input that
// would put an unstorable character into the edit is refused as a whole and
// the refusal shown; typed keys of a number field are taken or refused with
// a message as said above. The guard is owned by the edit.
// Input that reaches the edit through the widget it hands its focus to (an
// editable combo) is guarded there too; that widget must be set before and
// outlive the edit.
void GuardCodePage(QLineEdit* edit, std::function<const zetdb::TField*()> field);

}  // namespace zetgui
