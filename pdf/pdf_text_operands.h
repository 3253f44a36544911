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

#include <span>
#include <string>
#include <string_view>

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

// Every byte from 0x80 up as "#" and two upper-case hexadecimal digits.
std::string PdfNameEscapeHigh(std::string_view Text);

}  // namespace zetpdf
