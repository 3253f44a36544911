// Graphemes: what a reader takes for one character of a text, Unicode's
// extended grapheme clusters (UAX #29). A letter with its marks, spacing
// ones too (Thai and Lao SARA AM), an Indic conjunct joined by a virama
// in the scripts that join so (Devanagari "हि|न्दी", Malayalam "സ്ത്രീ"
// whole), the jamo of one Hangul syllable, an emoji sequence, a flag.
//
// The boundaries are ICU's (its character break iterator with the root
// locale), not a rule of this program: the PDF writer and the report's
// layout and preview, which put character spacing between graphemes, take
// them from here alike.
//
// Thread-safe; never throws for any text (lone surrogates included).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zetfonts {

// One flag per code unit of `text` and one for its end: a grapheme starts
// at that unit (the first unit and the end are always boundaries; the
// second unit of a surrogate pair never is).
std::vector<bool> GraphemeBoundaries(std::u16string_view text);

// The end of the grapheme that holds code unit `i` of `text`: the first
// boundary after `i`; `text.size()` for `i` at or past the end.
std::size_t GraphemeEnd(std::u16string_view text, std::size_t i);

}  // namespace zetfonts
