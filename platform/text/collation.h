// The comparator: the one order of text in the program, for keys on disk,
// ORDER BY, comparisons in SQL and filters, and LIKE's character test.
//
// It is a small multi-level collation with tables frozen in the source
// (collation_tables.h, case_tables.h), never the locale, glibc, ICU or Qt:
//   1. primary: base characters. Controls < space < punctuation and symbols
//      < digits < Latin < Greek < Cyrillic letters < everything else (by code
//      point). Accented letters sort with their base letter (ä with a); ß
//      sorts as "ss", æ as "ae", œ as "oe"; compatibility forms with what they
//      stand for (² with 2, ﬁ with fi, … with ...).
//   2. secondary: accents and modifiers, left to right; none is lowest
//      (a < á < ä), and the two-letter forms come after their spelling
//      (ss < ß).
//   3. tertiary: case, lower before upper (a < A), then compatibility forms.
//   4. the UTF-16 code units themselves, so two different strings are never
//      equal in a case-sensitive compare.
// A case-insensitive compare skips level 3 and breaks ties on the strings
// mapped to lower case (case_map.h): it reports equal exactly for strings
// that differ only in case (U+0130 İ is the one letter whose lower case, i,
// drops its accent, so "İ" and "i" stay apart).
//
// The ANSI path decodes each byte by the 1252 table (codepage.h) and runs the
// same code as the wide path: CompareAnsi(a, b) == CompareWide(AnsiToWide(a),
// AnsiToWide(b)) for all inputs. A surrogate pair is one character; a lone
// surrogate is a character of its own, never an error.
//
// The order is part of the file format: any change of the tables or of this
// algorithm needs a new kCollationVersion.
//
// All functions are pure and thread-safe. Results are -1, 0 or 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zet {

// Version of the comparator's order, including the case tables.
inline constexpr uint32_t kCollationVersion = 1;

enum class CaseSensitivity : uint8_t { kSensitive, kInsensitive };

int CompareAnsi(std::string_view a, std::string_view b,
                CaseSensitivity cs = CaseSensitivity::kSensitive);
int CompareWide(std::u16string_view a, std::u16string_view b,
                CaseSensitivity cs = CaseSensitivity::kSensitive);

// Compares at most the first `length` characters (bytes for ANSI, UTF-16
// units for wide) of each string; `length` is clamped to each string, so a
// prefix never reads past either one.
int CompareAnsiPrefix(std::string_view a, std::string_view b, size_t length,
                      CaseSensitivity cs = CaseSensitivity::kSensitive);
int CompareWidePrefix(std::u16string_view a, std::u16string_view b, size_t length,
                      CaseSensitivity cs = CaseSensitivity::kSensitive);

// The base letters (level 1) alone, as far as `key` reaches: the first
// min(`weights`, the base weights `key` has) base weights of `key` against
// as many of `entry`'s. -1 or 1 where they differ, 1 where `entry`'s end
// first, 0 when `entry` has all of them. Every level compares base letters
// first, so a difference is the order of any two texts that begin with
// these two, and an `entry` that ends first sorts before any text that
// begins with `key` when it is a whole text; 0 leaves the order open. (An
// index key that keeps a text's first characters decides a range by this.)
int CompareAnsiBaseLetters(std::string_view key, std::string_view entry, size_t weights);
int CompareWideBaseLetters(std::u16string_view key, std::u16string_view entry, size_t weights);

}  // namespace zet
