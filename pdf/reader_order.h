// How a line that holds right-to-left text is told to readers that honour
// /ActualText (poppler: pdftotext, Evince, Okular), which do not read a
// told text in the text's own order, as the PDF standard writes it.
//
// Such a reader lays out the characters of a line from the left as it
// finds them, the characters of a told text one after the other, and then
// turns runs around by the main direction it takes for the whole page:
//
// - A page is left to right unless it holds more strong right-to-left
//   characters than strong left-to-right ones (its whole text counted,
//   direction marks too).
// - On a left-to-right page it reads a line from the left: stretches
//   without right-to-left characters as they stand, and each stretch
//   between them that has no left-to-right letter or number turned around.
// - On a right-to-left page it reads a line from the right: such
//   stretches turned around, the others as they stand.
//
// The two readings of one laid-out line differ wherever a line holds runs
// of both directions (a number in Hebrew text), so a line is told in two
// forms, one for each direction of the page, and the page's writer keeps
// the form its page needs (TActualText::LeftToRightPageText,
// SettleActualTexts). Right-to-left stretches stand last character first
// in both, and a direction mark stands where a stretch ends in a character
// of neither direction (a blank, a point), so that such a reader ends the
// stretch there. Readers drop those marks or show nothing for them.
//
// Such readers class characters by a table of an older Unicode version
// than ours (ReaderClassOf): the end of an ayah (U+06DD) and the Arabic
// number signs are right-to-left letters there, and some of the scripts
// written right to left that came later (N'Ko, Samaritan, Mandaic, the
// Arabic extensions from U+0860 on) are of neither direction.
#pragma once

#include <string>
#include <string_view>

namespace zetpdf {

enum class TReaderClass {
  Left,    // a strong left-to-right character
  Right,   // a strong right-to-left character
  Number,  // a digit, separator or sign of numbers (bidirectional classes EN, AN, ES, CS, ET)
  Other,   // neither: blanks, punctuation, marks, invisible characters
};

TReaderClass ReaderClassOf(char32_t c);

// `text` last character first (a surrogate pair stays one character).
std::u16string LastFirst(std::u16string_view text);

// The strong left-to-right characters of `text` less its strong
// right-to-left ones: what the text adds to the count that decides a
// page's main direction.
int ReaderBalance(std::u16string_view text);

// A line's text (in the text's order) as it is told on a page that such
// readers take for right-to-left and on one they take for left-to-right.
// Both add the same to the count of the page (ReaderBalance), so the form
// kept never turns the page's direction.
struct TToldLine {
  std::u16string RightToLeftPage, LeftToRightPage;
};
TToldLine ToldLine(std::u16string_view text);

}  // namespace zetpdf
