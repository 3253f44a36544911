// Number text as the engine reads and writes it.
//
// Two rules decide every separator:
//   - The engine parses floating text with "." as the decimal separator
//     whatever the user's settings; nothing here ever looks at or changes
//     the process locale, and no printf is involved.
//   - Floating and currency values are written, and currency text is read,
//     with the user's decimal separator (zet::FormatSettings).
//
// The grammar: optional blanks, an optional sign, digits with at most one
// decimal separator and an optional exponent ("E", "e", with an optional
// sign); no thousands separators, no "INF" or "NAN", nothing after the
// number but blanks. Integer text may also be hexadecimal after "$" or "0x"
// (then the whole unsigned range of the width is allowed, so "$FFFFFFFF" is
// -1). Text that breaks the grammar, and
// numbers out of the target's range, answer false; a floating number too
// small for the extended type reads as zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/format_settings.h"

namespace zor {

// Decimal integer text (leading blanks and a sign allowed) into 32 and 64
// bits; false when the value does not fit.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// Floating text with the given decimal separator, into the extended range.
bool TryTextToFloat(std::string_view text, long double& value, char decimal_separator);

// General format with 15 significant digits and the user's decimal
// separator: "12.5", "1E20", "-1.5E-7", "0.100000001490116".
zet::AnsiString FloatToStr(long double value, const zet::FormatSettings& settings);

// Money has four decimal places. The value (a double) rounded half to even
// to them, in the shortest general form with the user's separator:
// "1234.5", "-0.0001", "0". False beyond the currency range (a 64-bit count
// of ten-thousandths, about 9.2e14) and for NaN and infinities.
bool TryCurrencyToStr(double value, zet::AnsiString& text, const zet::FormatSettings& settings);
// Currency text with the user's decimal separator, rounded half to even to
// four places.
bool TryStrToCurr(std::string_view text, double& value, const zet::FormatSettings& settings);

// A double rounded half to even to four decimal places; false beyond the
// currency range or for NaN and infinities.
bool RoundToCurrency(long double value, double& rounded);

}  // namespace zor
