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
// refused where it is typed, with a message naming it. In a field with
// decimals, a "," or "." typed while the text holds no decimal separator
// (the selection the key replaces left aside) is the decimal separator: the
// settings' one goes in, whatever the keyboard gave (the numeric keypad's
// key is "," or "." by the layout, not by the settings). What the field
// then cannot read (a second decimal separator, a grouping separator out of
// place, "3.5" in a whole number) is refused when it is written, with the
// field's own message, and stays in the control (SetFieldText reads
// grouping where it stands right). No typed character is dropped without a
// word, and none changes a number's size.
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

// What a field holds as far as typing goes: no number (text, dates, a
// field whose program reads its text itself through OnSetText, a null
// field), a whole number (the integer kinds) or a number with decimals
// (floating, currency and BCD kinds).
enum class NumberKind { kNone, kWhole, kDecimal };
NumberKind NumberKindOf(const zetdb::TField* field);

// Whether `c` may be typed into `field` (see above): true for every
// character where the field holds no number.
bool TypeTakesCharacter(const zetdb::TField* field, QChar c);

// The character a key that typed `text` puts into `edit` bound to `field`:
// the settings' decimal separator for a "," or "." typed into a field with
// decimals whose text (but for its selection) holds none yet; a null QChar
// where the key's own text goes in.
QChar DecimalKeyReplacement(const zetdb::TField* field, const QLineEdit& edit, const QString& text);

// Guards a line edit bound to the field `field()` returns (asked at every
// input, since the control's field changes with its data set): input that
// would put an unstorable character into the edit is refused as a whole and
// the refusal shown; typed keys of a number field are taken, replaced or
// refused with a message as said above. The guard is owned by the edit.
// Input that reaches the edit through the widget it hands its focus to (an
// editable combo) is guarded there too; that widget must be set before and
// outlive the edit.
void GuardCodePage(QLineEdit* edit, std::function<const zetdb::TField*()> field);

}  // namespace zetgui
