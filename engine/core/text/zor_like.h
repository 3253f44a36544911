// The LIKE pattern match of SQL, filters and the engine's scan conditions.
//
// "%" stands for any run of characters and "_" for any one character; with
// an escape character, the character after it is taken literally (also "%"
// or "_"). Every other pattern character must equal the text character by
// the comparator of platform/text/collation.h, one character each, case
// ignored on request.
//
// The semantics are those of this engine's stored conditions, not of the
// SQL standard, in two corners:
//  - A "%" never matches the whole rest of the text unless it is the last
//    pattern character: the text "a" matches "a%" but not "a%%", and the
//    empty text matches "%" but not "%%".
//  - "%" and "_" cannot serve as escape characters (they are recognised
//    first); an escape character at the very end of the pattern matches
//    nothing.
// Texts and patterns end at their first zero character, if any, as in the
// record form.
//
// The match is a table over (text position, pattern element) filled from
// the ends, so it takes time proportional to text length x pattern length
// whatever the number of "%", and needs no recursion.
//
// Thread-safe; never raises for malformed patterns.
#pragma once

#include <string_view>

namespace zor {

bool MatchLikePatternAnsi(std::string_view text, std::string_view pattern, bool use_escape,
                          char escape_char, bool case_insensitive);
bool MatchLikePatternWide(std::u16string_view text, std::u16string_view pattern, bool use_escape,
                          char16_t escape_char, bool case_insensitive);

}  // namespace zor
