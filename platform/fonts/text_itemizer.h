// Cutting a line of text into runs that can each be shaped on their own.
//
// A run is a stretch of UTF-16 code units with one bidirectional level and
// one script. Characters of the common and inherited scripts (spaces,
// punctuation, digits, combining marks) belong to the script around them, so
// "Müller & Söhne" is one Latin run. Runs are returned in logical order;
// VisualRunOrder (bidi.h) gives the order in which they are shown.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zetfonts {

struct TextRun {
  int start = 0;    // first code unit
  int length = 0;   // number of code units, at least 1
  int level = 0;    // bidirectional level: odd levels run right-to-left
  std::uint32_t script = 0;  // ISO 15924 tag, four letters packed big-endian ("Latn")

  bool right_to_left() const { return level % 2 != 0; }
};

// The runs of `text`, a paragraph whose base direction is right-to-left when
// `rtl` is set.
std::vector<TextRun> ItemizeText(std::u16string_view text, bool rtl);

// True when the text is made only of characters of left-to-right scripts
// that neither combine with their neighbours nor steer shaping or direction
// (Latin up to the combining marks, general punctuation without the joiners
// and direction controls, the currency signs): such text shapes word by
// word (at blanks) exactly as it shapes whole, so the glyphs and widths of
// its words can be kept and added up.
bool ShapesWordByWord(std::u16string_view text);

// The character at code unit `i` of `text` (a surrogate pair decoded, a
// lone surrogate as itself); `*units` receives its length, 1 or 2.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t* units);

// True for the characters that show nothing and that the shaper leaves
// out of its glyphs once they have steered shaping, bidi or line breaking:
// HarfBuzz's default-ignorable set (the soft hyphen, the combining grapheme
// joiner, zero width space, non-joiner and joiner, the direction marks,
// embeddings and isolates, word joiner and invisible operators, variation
// selectors, the byte order mark, tags, ...). The Hangul fillers, which
// Unicode calls default-ignorable too, are drawn like letters.
bool IsDefaultIgnorable(char32_t c);

// `text` without its default-ignorable characters (surrogate pairs taken
// as one character; a lone surrogate is kept).
std::u16string WithoutDefaultIgnorables(std::u16string_view text);

// True for the invisible characters that make their word another word,
// which the text read back from a document keeps: the zero width joiner
// and non-joiner, the combining grapheme joiner, variation selectors (the
// Mongolian free variation selectors too) and tag characters (emoji tag
// sequences). The rest of the default-ignorable set (soft hyphen, zero
// width space, word joiner, direction controls, ...) steers line breaking,
// direction and the like.
bool ChangesItsWord(char32_t c);

// `text` without the default-ignorable characters that do not change their
// word (see ChangesItsWord): the text as readers should read it back.
std::u16string WithoutLayoutControls(std::u16string_view text);

// The end of the cluster of characters that starts at code unit `i` of
// `text`: the grapheme that starts there (grapheme.h), with the graphemes
// joined to it by a zero width joiner or a virama it ends with (a conjunct,
// in the scripts whose graphemes end at the virama too) and the invisible
// characters after it. Text may be cut, and shaped piece by piece, at
// cluster ends without breaking what is drawn as one; inside a cluster a
// cut would leave a mark without its letter (drawn on the shaper's dotted
// circle), a conjunct in halves or half of a surrogate pair. `text.size()`
// for `i` at or past the end.
std::size_t ClusterEnd(std::u16string_view text, std::size_t i);

// The one BMP code unit that `units` stand for once canonically composed
// ("u" followed by U+0308 gives "ü"), or nothing when they do not compose to
// a single BMP character.
std::optional<char16_t> ComposeToSingleUnit(std::u16string_view units);

}  // namespace zetfonts
