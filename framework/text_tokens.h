// Token lists and small text helpers of the framework's utility library.
//
// Field lists, option lists and preset lists throughout the program are plain
// texts whose entries are separated by one of a few separators. When a caller
// does not name the separator it is detected from the text (GetSep), so the
// same list may be typed as "a,b,c", "a;b;c" or one entry per tab. The rule
// prefers the later candidates of kSeparatorCandidates: a list holding both ","
// and ";" is a ";" list whose entries may contain commas.
//
// All texts are UTF-16. Positions are counted from 1 and 0 means "not
// found", as the framework's callers expect. Case-insensitive
// operations use the fixed case tables of platform/text, never the locale.
// None of these functions raises for any input.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The detectable separators in the order they are tested: ",", "<br>", "|",
// "¦" (U+00A6), ";" and TAB.
inline constexpr std::u16string_view kSeparatorCandidates[] = {
    u",", u"<br>", u"|", u"\u00A6", u";", u"\t"};

// The system's line break, used wherever several texts are joined for the
// user (dialog results, keyed texts).
inline constexpr std::u16string_view kLineBreak = u"\r\n";

// The separator of `text`. With `candidates` given (each character one
// candidate): the first candidate that occurs in the text, else the first
// candidate. Without: the last of kSeparatorCandidates that occurs, else TAB.
WideString GetSep(std::u16string_view text, std::u16string_view candidates = {});

// Cuts the first token off `text` and returns it; `text` loses the token and
// the separator after it. An empty separator is detected from `text`. When
// the separator does not occur the whole text is the token.
WideString CutTok(WideString& text, std::u16string_view separator = {});

// The n-th token (from 1) of `text`; empty for n < 1, beyond the last token,
// or for an empty entry. An empty separator is detected once from `text`.
WideString GetTok(std::u16string_view text, std::u16string_view separator, int n);

// True when `item` is an entry of `list`: separator + item + separator occurs
// in separator + list + separator.
bool InList(std::u16string_view item, std::u16string_view list, bool ignore_case = false,
            std::u16string_view separator = u",");

// Position (from 1) of the first occurrence of `part` in `text` without
// regard to case; 0 when absent or either text is empty.
int PosCI(std::u16string_view part, std::u16string_view text);
// Position (from 1) of the last occurrence without regard to case, or 0.
int LastPos(std::u16string_view part, std::u16string_view text);

// True when every character is "0" to "9" (also for an empty text).
bool IsDigits(std::u16string_view text);

// `text` without any occurrence of `part`.
WideString DelAll(std::u16string_view text, std::u16string_view part);

// Every occurrence of `old_part` replaced by `new_part`, scanning left to
// right without rescanning replaced text. An empty `old_part` changes nothing.
WideString ReplaceAll(std::u16string_view text, std::u16string_view old_part,
                      std::u16string_view new_part, bool ignore_case = false);
void ReplaceAllIn(WideString& text, std::u16string_view old_part, std::u16string_view new_part,
                  bool ignore_case = false);

// `text` without leading and trailing repetitions of `separator`.
WideString TrimSep(std::u16string_view text, std::u16string_view separator);

// `text` padded on the right with `fill` to `width` characters.
WideString PadText(std::u16string_view text, int width, char16_t fill = u' ');

// A name=value list (one entry per element, names without regard to case).
// mode 0: the value of `name`, or `value` when that is empty.
// mode > 0: sets the value of `name` to `value` (an empty value removes the
//           entry) and returns `value`.
// mode < 0: nothing; returns `value`.
WideString ListValue(std::vector<WideString>& list, std::u16string_view name,
                     std::u16string_view value, int mode);

// Blanks (and other characters up to U+0020) removed at both ends.
WideString TrimText(std::u16string_view text);

}  // namespace zetfw
