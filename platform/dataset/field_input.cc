/*
 * Checks and reads typed text before a field gets it, and raises a German EDatabaseError where the
 * text cannot be taken. For characters, UnstorableCharacters collects what the field's code page
 * lacks, and CheckStorable turns that into codes and a message. For numbers, NumberKindOf sorts
 * the field, NumberFieldText brings the text into plain form, and NumberFieldValue converts that
 * form to a value. The functions read the field's type, name and OnSetText but never write to the
 * field, so the caller stores the result.
 */
#include "platform/dataset/field_input.h"

#include <cstdint>

#include "platform/dataset/db_error.h"
#include "platform/text/codepage.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace zetdb {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point of the character starting at `i`, and its length in units.
char32_t CodePointAt(std::u16string_view text, size_t i, size_t& units) {
  // Joins a pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
  // surrogate without its partner counts as one unit, so a caller's loop moves on even in
  // malformed text.
  if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  units = 1;
  return text[i];
}

std::u16string CodeName(char32_t c) {
  char buffer[16];
  // At least four hex digits, as in U+0151; the longest result, U+10FFFF, fits the buffer easily.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return zet::AnsiToWide(buffer);
}

// A number in the settings' own writing, without grouping: how to type it.
std::u16string Shown(const zet::AnsiString& plain, const zet::FormatSettings& fs) {
  double value = 0;
  zet::TryStrToFloat(plain, value, fs);
  return zet::AnsiToWide(zet::FloatToStr(value, fs));
}

[[noreturn]] void Refuse(const std::u16string& message) { throw EDatabaseError(zet::WideToAnsi(message)); }

// Both German quotation marks exist in Windows-1252, so they survive the conversion in Refuse.
std::u16string Quoted(std::u16string_view text) { return u"\u201E" + std::u16string(text) + u"\u201C"; }

}  // namespace

bool IsWideTextKind(TFieldType type) {
  return type == ftWideString || type == ftFixedWideChar || type == ftWideMemo;
}

std::u16string UnstorableCharacters(const TField* field, std::u16string_view text) {
  if (field == nullptr || IsWideTextKind(field->DataType())) return {};
  std::u16string refused;
  for (size_t i = 0; i < text.size();) {
    size_t units = 1;
    unsigned char byte = 0;
    // Only the success of the conversion counts; the byte is dropped. A surrogate half has no 1252
    // byte, so a pair always reaches CodePointAt below and is refused whole.
    if (zet::WideCharToCp1252(text[i], &byte)) {
      ++i;
      continue;
    }
    CodePointAt(text, i, units);
    const std::u16string_view character = text.substr(i, units);
    // Keeps the first occurrence only: "Łódź Ł" gives "Łź", since ó and d are in the code page.
    if (refused.find(character) == std::u16string::npos) refused += character;
    i += units;
  }
  return refused;
}

std::u16string UnstorableMessage(const std::vector<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& name : names) {
    if (!list.empty()) list += u", ";
    list += Quoted(name);
  }
  return (names.size() == 1 ? u"Das Zeichen " + list + u" kann in diesem Feld nicht gespeichert werden."
                            : u"Die Zeichen " + list + u" k\u00F6nnen in diesem Feld nicht gespeichert werden.") +
         u"\nDas Feld nimmt nur die Zeichen westeurop\u00E4ischer Sprachen auf (Zeichensatz Windows-1252).";
}

void CheckStorable(const TField* field, std::u16string_view text) {
  const std::u16string refused = UnstorableCharacters(field, text);
  if (refused.empty()) return;
  std::vector<std::u16string> codes;
  for (size_t i = 0; i < refused.size();) {
    size_t units = 1;
    // Splits the refused text by code points again, so a surrogate pair becomes one code and not
    // two.
    codes.push_back(CodeName(CodePointAt(refused, i, units)));
    i += units;
  }
  Refuse(UnstorableMessage(codes));
}

NumberKind NumberKindOf(const TField* field) {
  // With OnSetText assigned the program reads the text itself, so NumberFieldText must hand it
  // over untouched.
  if (field == nullptr || field->OnSetText) return NumberKind::kNone;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
      return NumberKind::kWhole;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
      return NumberKind::kDecimal;
    default:
      return NumberKind::kNone;
  }
}

zet::AnsiString NumberFieldText(const TField* field, const zet::AnsiString& typed) {
  const NumberKind kind = NumberKindOf(field);
  if (kind == NumberKind::kNone) return typed;
  // The same settings read the input and write the two readings in the message, so both follow one
  // notation.
  const auto fs = zet::GetFormatSettings();
  const zet::NumberInput in = zet::ReadNumberInput(typed, *fs, kind == NumberKind::kDecimal);
  switch (in.kind) {
    case zet::NumberInput::kNumber:
      return in.plain;
    case zet::NumberInput::kTwoReadings:
      // For "12.500" under German settings the message offers 12500 and 12,5, both without
      // grouping, so that either can be typed back.
      Refuse(u"Die Eingabe " + Quoted(zet::AnsiToWide(typed)) + u" im Feld " +
             Quoted(zet::AnsiToWide(field->DisplayName())) + u" ist mehrdeutig: " + Shown(in.plain, *fs) + u" oder " +
             Shown(in.decimal, *fs) + u"? Bitte die Zahl ohne Tausendertrennzeichen eingeben.");
    case zet::NumberInput::kUnread:
      break;
  }
  return typed;
}

Variant NumberFieldValue(const TField* field, const zet::AnsiString& typed) {
  // Runs first, so an ambiguous text raises here and never reaches the conversions below.
  const zet::AnsiString text = NumberFieldText(field, typed);
  if (NumberKindOf(field) == NumberKind::kWhole) {
    int64_t n = 0;
    // A text with decimals fails here and ends in the refusal below. Only the 64-bit range matters
    // at this point; a narrower field checks its own limits when the value is set.
    if (zet::TryStrToInt64(text, n)) return Variant(static_cast<long long>(n));
  } else {
    double d = 0;
    if (zet::TryStrToFloat(text, d, *zet::GetFormatSettings())) return Variant(d);
  }
  Refuse(u"Die Eingabe " + Quoted(zet::AnsiToWide(typed)) + u" im Feld " +
         Quoted(zet::AnsiToWide(field->DisplayName())) + u" ist keine Zahl.");
}

}  // namespace zetdb
