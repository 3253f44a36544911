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
// A number field takes no letters either: a typed character its type cannot
// hold ("x" in an integer) is refused where it is typed, with a beep, as in
// any number entry; pasted text is read when it is stored, and a number it
// does not hold is reported then.
#pragma once

#include <QString>
#include <QStringList>
#include <QValidator>

#include <functional>

class QLineEdit;

namespace zetdb {
class TField;
}

namespace zetgui {

// The characters of `text` that `field` cannot store, each once, in order
// of appearance (a surrogate pair is one character). Empty when the field
// takes them all, and for a null field.
QString UnstorableCharacters(const zetdb::TField* field, const QString& text);

// The refusal's message (German): the refused characters by their `names`
// (the characters themselves, or their codes where the message cannot show
// them), and what the field takes instead.
QString UnstorableMessage(const QStringList& names);

// Shows the refusal when `text` holds characters `field` cannot store; true
// then (the caller drops the input).
bool RefuseUnstorable(const zetdb::TField* field, const QString& text);

// Whether the type of `field` can hold the typed character `c`: integer
// fields take digits, signs and blanks; floating, currency and BCD fields also the
// user's decimal separator and the exponent's "e" and "E"; every other field
// (and a field whose program reads its text itself, OnSetText) any
// character. True for a null field.
bool TypeTakesCharacter(const zetdb::TField* field, QChar c);

// Guards a line edit bound to the field `field()` returns (asked at every
// input, since the control's field changes with its data set): input that
// would put an unstorable character into the edit is refused as a whole and
// the refusal shown; a typed character the field's type cannot hold is
// refused with a beep. The guard is owned by the edit. Input that reaches the
// edit through the widget it hands its focus to (an editable combo) is
// guarded there too; that widget must be set before and outlive the edit.
void GuardCodePage(QLineEdit* edit, std::function<const zetdb::TField*()> field);

}  // namespace zetgui
