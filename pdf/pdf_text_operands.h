// The operands of the text-showing operators: glyph strings as hexadecimal
// strings, with the position corrections of "TJ" between glyphs.
//
// A glyph string holds one UTF-16 code unit per glyph index (the
// Identity-H encoding shows two bytes per glyph). Corrections are numbers
// in thousandths of the text size, subtracted from the pen position: they
// close the hexadecimal string (">"), stand alone and reopen it ("<"), so
// callers wrap the result as "[<" ... ">] TJ" (or "<" ... "> Tj" for
// UnicodeToHex alone).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zetpdf {

// Four upper-case hexadecimal digits per code unit.
std::string UnicodeToHex(std::u16string_view Text);

// Each glyph, preceded by the correction d = CharWidth[i] - Dx[i] x Scale
// (rounded to the nearest integer, halves to even) when d is not 0, except
// before the first glyph when SkipFirst. Dx and CharWidth hold at least one
// value per glyph.
void KernedHexText(std::u16string_view Glyphs, std::span<const int> Dx, bool SkipFirst,
                   std::string& Result, std::span<const int> CharWidth, long double Scale);

// Each glyph, and after every glyph that stands for a space of `Text` the
// extra advance `Extra` (as a correction: negative widens). Only whole
// numbers are written; the fraction is carried from space to space, so the
// written corrections add up to the exact total.
void SpacedHexText(std::u16string_view Text, std::u16string_view Glyphs, std::string& Result,
                   long double Extra);

// The text that glyphs First .. First + Count - 1 of a glyph string stand
// for together, where their own ToUnicode entries would read otherwise
// (reordered, split or second meanings of a glyph): readers that honour
// /ActualText take it instead of the glyphs' entries.
struct TActualText {
  std::size_t First = 0;
  std::size_t Count = 0;
  std::u16string Text;
  // Where readers that turn right-to-left runs around (reader_order.h)
  // need another text on a page they take for left to right: that text,
  // and Text the one for a right-to-left page. Empty where Text serves on
  // every page.
  std::u16string LeftToRightPageText;
  // A span over a whole left-to-right line that such readers would read
  // otherwise on a page they take for right to left: told there only, in
  // place of the line's other spans, and nowhere on a left-to-right page.
  bool RightToLeftPageOnly = false;
};

// KernedHexText's corrections: element i the one before glyph i (0 for
// none), Glyphs + 1 elements.
std::vector<long long> KernedCorrections(std::size_t Glyphs, std::span<const int> Dx, bool SkipFirst,
                                         std::span<const int> CharWidth, long double Scale);
// SpacedHexText's corrections in the same form: after each glyph that
// stands for a space of `Text` (so before the next).
std::vector<long long> SpacedCorrections(std::u16string_view Text, std::size_t Glyphs, long double Extra);

// The operators that show `Glyphs`, each line ending in CR LF: "<...> Tj"
// when no correction is needed, else "[<...> n <...>] TJ" with Before[i]
// (see KernedCorrections; empty for none) before glyph i. The glyphs of
// each span (ascending, not overlapping) are shown by an operator of their
// own inside "/Span <</ActualText <FEFF...>>> BDC" ... "EMC" (a span
// with a LeftToRightPageText carries it in a comment after "BDC" until
// SettleActualTexts keeps one of the two; a RightToLeftPageOnly span
// stands in comments around the whole line until then). Rises[i]
// (empty for none) raises glyph i above the baseline, in text space units
// (the "Ts" operand): glyphs of another rise are shown by an operator of
// their own after "r Ts", and the rise is set back to 0 at the end.
std::string ShowGlyphs(std::u16string_view Glyphs, std::span<const long long> Before,
                       std::span<const TActualText> Spans = {}, std::span<const long double> Rises = {});

// Keeps in every span of `Content` that ShowGlyphs wrote with two texts
// the one for a page that readers take for left to right
// (`LeftToRightPage`) or for right to left, and drops the comment; tells
// the lines in RightToLeftPageOnly comments on a right-to-left page by
// that span alone and drops the comments on a left-to-right one.
void SettleActualTexts(std::string& Content, bool LeftToRightPage);

// Every byte from 0x80 up as "#" and two upper-case hexadecimal digits.
std::string PdfNameEscapeHigh(std::string_view Text);

}  // namespace zetpdf
