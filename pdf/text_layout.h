// TPdfTextLayout: breaks a memo's text into the lines the PDF writes.
//
// The layout measures with the memo's PDF font when it is given one, else
// with the face that font is made of (the font layer's face for the family
// and real style, the style without its simulated parts), at the memo's
// size and the program's fixed 96 pixels per inch, so the widths it breaks
// by are the widths the text has in the PDF. Lengths are report pixels.
//
// Each entry of the text is a paragraph. With word wrap a paragraph breaks
// at blanks into lines that fit the layout rectangle's width (the first line
// of a paragraph less the paragraph indent); the blanks at a break belong to
// neither line. A word wider than the line stands on a line of its own, or,
// with word break, is cut between characters (never inside a surrogate
// pair). Without word wrap a paragraph is one line. Tabs count as blanks and
// other control characters are dropped, as the PDF fonts drop them.
//
// A layout is plain data owned by its caller; it shares nothing, so laying
// out needs no lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_font.h"
#include "platform/fonts/font_face.h"
#include "platform/report/report_view.h"
#include "platform/text/basic_types.h"

namespace zetpdf {

struct TPdfWrappedLine {
  zet::WideString Text;
  // Bit 0: first line of its paragraph; bit 1: last line of its paragraph.
  int Flags = 0;
};

class TPdfTextLayout {
 public:
  // Throws zetfonts::FontError when no face can be found for the font (not
  // even the "Arial" fallback).
  explicit TPdfTextLayout(const zetreport::TrpxFont& font, TrpxPDFFont* pdf_font = nullptr);

  bool WordWrap = true;
  bool WordBreak = false;
  bool RightToLeft = false;
  long double CharSpacing = 0;   // pixels added after every character
  long double LineSpacing = 0;   // pixels added to every line's height
  long double ParagraphGap = 0;  // indent of a paragraph's first line
  // The rectangle the text is laid out in (only its width matters here).
  long double Left = 0, Top = 0, Right = 0, Bottom = 0;

  // The height of one line: the face's height at the memo's size plus the
  // line spacing.
  long double LineHeight() const;
  // The width of `text` on one line, character spacing included.
  long double TextWidth(std::u16string_view text) const;
  // The lines of `paragraphs` as the rectangle's width breaks them.
  std::vector<TPdfWrappedLine> WrappedLines(const std::vector<zet::WideString>& paragraphs) const;

  // `text` with tabs as blanks and without other control characters.
  static zet::WideString CleanText(std::u16string_view text);

 private:
  void BreakParagraph(const zet::WideString& text, std::vector<TPdfWrappedLine>& out) const;

  std::shared_ptr<const zetfonts::FontFace> face_;
  TrpxPDFFont* pdf_font_ = nullptr;  // measures when set (not owned)
  long double pixels_per_unit_ = 0;  // font units (1000 per em) to pixels
};

}  // namespace zetpdf
