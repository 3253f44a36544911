// Tolerant access to single fields of any data set: type letters, readers
// that never raise, a writer that converts what a user typed, and BLOB
// contents as hexadecimal text and files.
//
// Fields are named by the framework's (UTF-16) text; TypeLetter and IsType
// also take a position, a text of digits only (an empty text is position 0).
//
// Type letters (TypeLetter, by the field's type):
//
//   field types                              letter  mode 0  mode 1
//   string, fixed string, wide string          s       s       s
//   small integer, integer, word               i       n       i
//   boolean                                    b       b       b
//   float                                      f       n       f
//   currency, BCD                              c       n       c
//   date, time, date-time, time stamp          d       d       d
//   auto-increment                             a       n       i
//   BLOB                                       x       x       x
//   memo, wide memo                            m       m       m
//   any other (large integer, GUID, bytes,     (empty)
//   graphic, formatted memo ...)
//
// Letter sets (IsType): strings "s,t"; small integer, integer, word "i,n";
// boolean "b"; float "n,f"; currency, BCD "c,i,n,f"; dates "d";
// auto-increment "i,n,a"; BLOB "x"; memos "m,t". So "t" is text, "n"
// numeric, "i" integral (currency counts as integral).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;
using zetdb::TField;
using zetdb::Variant;

// The field of that name (or, for TypeLetter and IsType, position); null
// when the data set or the field is missing.
TField* FindFld(const TDataSet* dataset, std::u16string_view name);

// The type letter for `mode` 0 or 1; any other mode gives the plain letter.
// Empty for a missing field.
WideString TypeLetter(const TDataSet* dataset, std::u16string_view field, int mode = 0);
// Longer letters ("string") are also looked for in the lower-cased type
// name ("ftstring"), which decides alone when they hold no ",".
bool IsType(const TDataSet* dataset, std::u16string_view field, std::u16string_view letters);
bool IsType(const TField* field, std::u16string_view letters);

// The readers never raise. FldVar: the field's value; for a NULL field the
// integer 0 (numeric and date letters), false (boolean) or an empty text;
// an empty text for a missing field.
Variant FldVar(const TDataSet* dataset, std::u16string_view field);
WideString FldStr(const TDataSet* dataset, std::u16string_view field);
int32_t FldInt(const TDataSet* dataset, std::u16string_view field);
double FldFloat(const TDataSet* dataset, std::u16string_view field);
// The export text: "0x" and hexadecimal digits for a BLOB, the display text
// when the field has a get-text handler, the value's text otherwise; text
// fields framed by `quote` (doubled inside) when one is given; currency and
// BCD with two decimals; floats whose definition has a precision with that
// many decimals. Empty for a missing or NULL field.
WideString FldText(const TDataSet* dataset, std::u16string_view field, std::u16string_view quote = {});
// The same for a field already found (loops over many records).
WideString FldText(const TDataSet* dataset, const TField* field, std::u16string_view quote = {});

// How SetFld reads its value: kTyped as a user typed it (a text framed by
// double quotes loses them; a memo's separator, "|", "<br>", "¦" or TAB,
// becomes a line break, while "," and ";" do not split), kStored as a file
// holds it (the text is kept as it is).
enum class SetFldMode { kTyped, kStored };

// Stores a value, putting the data set into edit state first (DBCmd
// "edit"): numbers as the entry fields read them, yes-words as
// booleans, dates as StrDateTime reads them, "0x" hexadecimal text into a
// BLOB; an empty value clears the field. False for a field without a
// handled letter (s, n, b, d, m, x), when editing is refused, on any error,
// and after a field's set-text handler took the text.
bool SetFld(TDataSet* dataset, std::u16string_view field, const Variant& value,
            SetFldMode mode = SetFldMode::kTyped);
// The same for a field of `dataset` already found.
bool SetFld(TDataSet* dataset, TField* field, const Variant& value, SetFldMode mode = SetFldMode::kTyped);

// Numbers' texts are read as the entry fields read them
// (platform/dataset/field_input.h). A value is refused, never stored as
// something else: a text with characters a 1252 text field cannot keep
// (they would become "?"); a number's text that reads two ways ("12.500"
// under German settings); and one the entry fields do not read as a
// number, in kStored mode always ("1,234.50" under German settings, "42
// Stück"), in kTyped mode where it holds both "," and "." or no digit at
// all ("zehn", which would be 0); a typed "42 Stück" keeps its tolerant
// reading, 42. A value that is a number stays that number.
//
// StoreFld is SetFld that raises instead of answering false: such a refusal
// as EDatabaseError with the entry fields' German message, and whatever
// the data set raises. CheckFld raises the same refusals without touching
// any record, so a change of many records can refuse its value before the
// first one changes.
bool StoreFld(TDataSet* dataset, TField* field, const Variant& value, SetFldMode mode = SetFldMode::kTyped);
void CheckFld(const TField* field, const Variant& value, SetFldMode mode = SetFldMode::kTyped);

// BLOB contents, for every BLOB kind but the memos (ftBlob, ftGraphic and
// the other binary kinds). Size 0, empty type and empty hexadecimal text for
// a NULL field or one that is no such BLOB.
int64_t BlobSize(const TDataSet* dataset, std::u16string_view field);
WideString BlobType(const TDataSet* dataset, std::u16string_view field);
std::string BlobHex(const TDataSet* dataset, std::u16string_view field);
// Loads the bytes of hexadecimal text (an optional "0x" skipped) into the
// BLOB field; the data set must be in edit or insert state. False when the
// field is no BLOB.
bool HexToBlob(std::u16string_view hex, TDataSet* dataset, std::u16string_view field);
// True when the field is a non-NULL BLOB and its content was written to
// `file` (a full path). File errors propagate.
bool BlobToFile(const TDataSet* dataset, std::u16string_view field, std::u16string_view file);
// With a file: DBCmd "editadd" and the file becomes the BLOB's content;
// without: DBCmd "edit" and the field is cleared. True when the field was
// loaded or cleared; false for a field that is no BLOB or a refused edit.
// File errors propagate.
bool FileToBlob(TDataSet* dataset, std::u16string_view field, std::u16string_view file);

}  // namespace zetfw
