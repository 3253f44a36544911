// Tolerant conversions between text and numbers or booleans.
//
// Users type amounts and counts in German or English notation, with
// thousands separators, units or trailing remarks. These conversions read
// what they can instead of failing: the text is converted by the class
// library's strict rules, and when that stops at a character after the
// first one the text is cut there and converted again, so "12abc" reads as
// 12 and "12.5 kg" as 12.5. A text that does not begin with a number gives
// 0 (or false). Nothing here raises.
//
// Number text is read and written with "." and never through the process
// locale; only StrFloatLocal looks at the user's FormatSettings.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// Decimal text of the integer.
WideString IntStr(int64_t value);

// The 32-bit integer at the start of `text`: leading blanks, an optional
// sign, decimal digits or hexadecimal digits after "$", "x" or "0x". A digit
// that would overflow the range ends the number like any other character.
// 0 when the text does not begin with a number.
int32_t StrInt(std::u16string_view text);
// The same over the 64-bit range.
int64_t StrInt64(std::u16string_view text);

// The number in `text`. Without any "." every "," is a decimal comma;
// then ",", blanks and "'" are dropped as thousands separators, and the rest
// is read with "." and an optional exponent ("1'234.50", "1,5", "1.234,56").
long double StrFloat(std::u16string_view text);
// As StrFloat, but the user's decimal separator also counts as the decimal
// point, and blanks are not dropped.
long double StrFloatLocal(std::u16string_view text);

// Two decimals with ".", a leading "-" for negative amounts, "0.00" for an
// amount that rounds to zero.
WideString FloatFmt(long double value);
// FloatFmt of StrFloat of the text.
WideString FloatText(std::u16string_view text);

// The yes-words of StrBool.
inline constexpr std::u16string_view kYesWords = u"j,ja,o,oui,y,yes,w,wahr,x,true,an,on";

// False for an empty text and "0"; true for a yes-word (without regard to
// ASCII case) or a text whose StrInt is not 0.
bool StrBool(std::u16string_view text);
// The first word of `words` for true, the second for false; "1,0" when
// `words` is empty. The words are separated by a detected separator.
WideString BoolStr(bool value, std::u16string_view words = {});

}  // namespace zetfw
