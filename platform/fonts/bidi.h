// Bidirectional levels of one paragraph of text, for the text itemizer.
//
// This is the implicit part of the Unicode bidirectional algorithm: the
// weak-type rules W1-W7, the neutral rules N1-N2 (without bracket pairs),
// the implicit levels I1-I2 and the line rule L1, over one paragraph whose
// base level the caller gives (0 left-to-right, 1 right-to-left). Explicit
// embeddings, overrides and isolates (LRE ... PDI) are not interpreted: like
// boundary neutrals they are set aside and take the level of the character
// before them. Report texts are plain lines; the one thing they need is that
// right-to-left script and numbers inside it come out in the right order.
//
// Classes come from a table generated from the Unicode Character Database
// (bidi_class_table.h). All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zetfonts {

enum class BidiClass : std::uint8_t {
  L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON,
  LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI,
};

BidiClass BidiClassOf(char32_t c);

// One level per UTF-16 code unit of `text` (both units of a surrogate pair
// get the level of their character; a lone surrogate counts as a neutral).
// `base_level` is 0 or 1.
std::vector<std::uint8_t> ResolveBidiLevels(std::u16string_view text, int base_level);

// The visual order of runs with the given levels (rule L2 applied to whole
// runs): element v of the result is the logical index of the run shown at
// visual position v, counted from the left.
std::vector<int> VisualRunOrder(const std::vector<std::uint8_t>& run_levels);

}  // namespace zetfonts
