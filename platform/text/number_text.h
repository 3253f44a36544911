// Number text as the program writes and reads it, with the
// separators of a FormatSettings: FloatToStrF and its formats, FloatToStr,
// FormatFloat with "0", "#", ".", ",", "E+" and sections, and the strict
// readers of integer and floating text. The readers answer false; the
// data-set framework (platform/dataset/number_text.h) adds its errors.
//
// Floating values are rendered from their 18 significant decimal digits
// (the precision of the 80-bit extended type) and rounded half away from
// zero on those digits, so 0.125 with two decimals is "0.13". Nothing here
// depends on the process locale; the overloads without settings read the
// process-wide GetFormatSettings().
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/format_settings.h"

namespace zet {

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// precision: significant digits (1..18); digits: decimals for ffFixed,
// ffNumber and ffCurrency, minimum exponent digits for ffGeneral and
// ffExponent. NaN and the infinities give "NAN", "INF" and "-INF".
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                            const FormatSettings& fs);
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits);

// FloatToStrF(value, ffGeneral, 15, 0).
AnsiString FloatToStr(long double value, const FormatSettings& fs);
AnsiString FloatToStr(long double value);

// The picture format; an empty format is FloatToStr.
AnsiString FormatFloat(std::string_view format, long double value, const FormatSettings& fs);
AnsiString FormatFloat(std::string_view format, long double value);

// A currency amount: `number` (the magnitude's text) with `currency` placed
// by the positive or negative layout (FormatSettings::CurrencyFormat and
// NegCurrFormat).
AnsiString PlaceCurrency(bool negative, std::string_view number, std::string_view currency,
                         uint8_t currency_format, uint8_t neg_curr_format);

AnsiString IntToStr(int64_t value);

// Floating text: optional blanks, sign, digits with at most one decimal
// separator (the settings' one), optional exponent, optional blanks. No
// thousands separators; at least one digit; the value must be finite.
bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& out);

// A number as people write it under the settings: optional blanks and
// sign, then digits with at most one decimal separator (digits on at least
// one side of it), no exponent. The digits before the decimal separator may
// be grouped by the thousands separator: a first group of one to three
// digits, not starting with 0, then groups of exactly three ("1.234.567,89"
// under German settings). Where the thousands separator is an apostrophe,
// "'" and the typographic "\x92" both group. True with `plain` set to the
// number's text without blanks and grouping (sign, digits, the settings'
// decimal separator), which TryStrToFloat reads; false for any other text,
// so "14.12.2026" under German settings is no number.
bool UngroupNumberText(std::string_view text, const FormatSettings& fs, AnsiString& plain);

// What a text typed or pasted into a number field means under the
// settings, read the same way whichever road it came by.
//
// A whole number (`decimals` false) is read as UngroupNumberText reads it.
// A number with decimals is read, in this order: as a grouped number in the
// settings' form; as floating text (TryStrToFloat, exponent included);
// and, where the text holds exactly one "," or "." and it is not the
// settings' decimal separator, with that character as the decimal
// separator, whatever the keyboard or the source gave ("123.45" under
// German settings, "123,45" under English ones; a Swiss "1'234,50").
//
// A text that reads both ways is not taken: its one "," or "." is the
// settings' grouping separator and is followed by exactly three digits
// ("12.500" under German settings, "12,500" under English ones), so it is
// a grouped whole number as well as a decimal a thousand times smaller.
// Nothing tells which one the user meant.
struct NumberInput {
  enum Kind : uint8_t {
    kUnread,       // none of these: the field reads the text as it is (mostly to refuse it)
    kNumber,       // `plain`
    kTwoReadings,  // `plain` (grouped) or `decimal`
  };
  Kind kind = kUnread;
  // The text in the settings' plain form (sign, digits, the settings'
  // decimal separator, an exponent), as TryStrToFloat and TryStrToInt64
  // read it.
  AnsiString plain;
  // kTwoReadings: the reading with the separator taken as the decimal one.
  AnsiString decimal;
};
NumberInput ReadNumberInput(std::string_view text, const FormatSettings& fs, bool decimals);

// Integer text: optional leading blanks, sign, decimal digits or a
// hexadecimal number after "$" or "0x". Out of range fails.
bool TryStrToInt64(std::string_view text, int64_t& out);
bool TryStrToInt(std::string_view text, int32_t& out);

// Rounds to the nearest integer, ties to even; false for values that do
// not fit, NaN and infinities.
bool TryRoundToInt64(double value, int64_t& out);

}  // namespace zet
