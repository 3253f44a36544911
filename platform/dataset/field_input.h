// What a text typed, pasted or imported into a field means, read the same
// way on every road: the data-aware controls and the grid (through
// zetgui::SetFieldText), the navigator's import and paste, and setting
// values on many records at once.
//
// Code page. The text kinds other than the wide ones (ftString,
// ftFixedChar, ftMemo, ...) keep Windows-1252 bytes; a character outside
// that code page ("Ł", "ő"; "€" is inside) would be stored as "?". Every
// road refuses such a text instead, with one German message.
//
// Numbers. A number field reads its text as zet::ReadNumberInput does:
// grouping in the settings' form ("1.234,56" under German settings), a
// lone "," or "." as the decimal separator ("123.45" under German
// settings). A text that reads two ways ("12.500" under German settings:
// twelve and a half, or twelve thousand five hundred) is refused with a
// German message naming both readings; nothing guesses what was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/field.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetdb {

// True for the kinds whose text is UTF-16 in the data set (wide string,
// fixed wide char, wide memo).
bool IsWideTextKind(TFieldType type);

// The characters of `text` that `field` cannot store, each once, in order
// of appearance (a surrogate pair is one character). Empty when the field
// takes them all, and for a null field.
std::u16string UnstorableCharacters(const TField* field, std::u16string_view text);

// The refusal's message (German): the refused characters by their `names`
// (the characters themselves, or their codes where the message cannot show
// them), and what the field takes instead.
std::u16string UnstorableMessage(const std::vector<std::u16string>& names);

// Raises EDatabaseError with UnstorableMessage, the characters named by
// their codes ("U+0151": the message is 1252 text itself), when `text`
// holds characters `field` cannot store.
void CheckStorable(const TField* field, std::u16string_view text);

// What a field holds as far as typing goes: no number (text, dates, a
// field whose program reads its text itself through OnSetText, a null
// field), a whole number (the integer kinds) or a number with decimals
// (floating, currency and BCD kinds).
enum class NumberKind { kNone, kWhole, kDecimal };
NumberKind NumberKindOf(const TField* field);

// The text the number field `field` is given for what was typed: the
// number in the settings' plain form, or `typed` itself when it is no
// number in any habit (the field then reads it itself, mostly to refuse
// it). Raises EDatabaseError (German, both readings named) for a text that
// reads two ways.
zet::AnsiString NumberFieldText(const TField* field, const zet::AnsiString& typed);

// The value `typed` gives the number field `field` (a whole number for the
// integer kinds, a double for the others), read as NumberFieldText reads
// it, without touching the field; raises EDatabaseError (German, quoting
// the text) where NumberFieldText does and for a text that is no number.
Variant NumberFieldValue(const TField* field, const zet::AnsiString& typed);

}  // namespace zetdb
