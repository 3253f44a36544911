// The report's text layout: how memo text breaks into lines, how high a
// line is and how wide a text is, the same for preparing (a stretched memo
// grows to its lines), the preview, the printer and every export.
//
// Measures come from the font layer (platform/fonts): the face fontconfig
// finds for the memo's font, HarfBuzz advances at 1000 units per em, a font
// of S points being S x 96 / 72 pixels per em (the program's fixed 96 dpi).
// A line is as high as the face's Windows ascent plus descent, plus the
// memo's LineSpacing. The baseline of line i (0-based) of a top-aligned memo
// lies at GapY + (i + 1) x LineHeight - 0.1 x S below the memo's top, the
// rule the PDF writer places text by, so every output puts a line at the
// same place.
//
// Breaking: each line of the memo text is a paragraph. With WordWrap, words
// (separated by blanks) fill a line while they fit the width. A word that
// does not fit is broken first at a soft hyphen (U+00AD): the longest part
// up to one that fits with a hyphen ends the line, the hyphen ("-") shown
// there (followed by a direction mark, U+200E or U+200F, where the word is
// written against the paragraph's direction, so that the hyphen ends the
// word in either direction), and the rest goes on; soft hyphens where no
// line breaks show nothing. Otherwise a word that does not fit begins a new line, and a
// word wider than a whole line stands alone on its line, or, with
// WordBreak, is cut where it passes the width, between clusters of
// characters (zetfonts::ClusterEnd: a letter stays with its marks, a
// conjunct stays whole). Blanks at a break disappear. Each line carries flags:
// bit 0 the first line of its paragraph, bit 1 the last.
//
// When no font can be found at all, a fixed stand-in metric (half an em per
// character, ascent 0.9 em, descent 0.2 em) keeps reports working.
//
// Everything here is thread-safe; TrpxDrawText objects are not (one per
// thread, or under their Lock()).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/report/report_view.h"

namespace zetfonts {
class FontFace;
}

namespace zetreport {

inline constexpr int kLineFirstOfParagraph = 1;
inline constexpr int kLineLastOfParagraph = 2;

// A font as the layout measures it.
struct TrpxFontMetrics {
  std::shared_ptr<const zetfonts::FontFace> face;  // null: the stand-in metric
  bool simulate_bold = false;
  bool simulate_italic = false;
  long double em = 0;       // pixels per em
  long double ascent = 0;   // pixels above the baseline (Windows ascent)
  long double descent = 0;  // pixels below it (Windows descent, positive)
  long double Height() const { return ascent + descent; }
};

// The face and metrics of a report font (cached per font; never throws).
TrpxFontMetrics MeasureFont(const TrpxFont& font);

// The width of one line of text in pixels, with `char_spacing` pixels
// after every grapheme (zetfonts::ShapedGlyph::ends_grapheme: a letter with
// its marks, a ligature), where the preview and the PDF writer put it.
long double TextWidth(const TrpxFontMetrics& metrics, std::u16string_view text,
                      long double char_spacing = 0, bool rtl = false);

// The width of one line of text as it is seen: TextWidth without the
// spacing after its last grapheme, so that a right-aligned, centred or
// justified line ends flush with its edge.
long double DrawnWidth(const TrpxFontMetrics& metrics, std::u16string_view text, long double char_spacing = 0,
                       bool rtl = false);

// One glyph of a line as the preview, printing and image exports draw it:
// its index in the face and where its origin stands, in pixels right of
// the line's start and up from the baseline.
struct TrpxLineGlyph {
  std::uint16_t Glyph = 0;
  long double X = 0, Y = 0;
};

// The glyphs of one line of text in the face of `metrics` (none without a
// face), shaped (right to left when `rtl`), each at the pen plus the
// shaper's offsets: `char_spacing` pixels after every grapheme, never
// between a letter and its marks (the PDF writer's rule), and
// `extra_space` more after every blank (justified lines). `*advance`
// receives the pen's whole way.
std::vector<TrpxLineGlyph> PlaceLineGlyphs(const TrpxFontMetrics& metrics, std::u16string_view text,
                                           long double char_spacing, long double extra_space, bool rtl,
                                           long double* advance = nullptr);

struct TrpxTextLine {
  zet::WideString Text;
  int Flags = 0;           // kLineFirstOfParagraph | kLineLastOfParagraph
  long double Width = 0;   // pixels, as seen (DrawnWidth)
};

struct TrpxTextLayout {
  TrpxFontMetrics Metrics;
  long double LineHeight = 0;  // pixels
  std::vector<TrpxTextLine> Lines;
  // The height the lines need with the memo's vertical gaps.
  long double TextHeight(long double gap_y) const {
    return static_cast<long double>(Lines.size()) * LineHeight + 2 * gap_y;
  }
};

// Breaks `paragraphs` into lines of at most `width` pixels (word wrap off:
// one line per paragraph). `first_indent` narrows the first line of every
// paragraph. At most `max_lines` lines are made (the rest is dropped), so a
// huge text cannot make a huge layout.
TrpxTextLayout LayoutText(const TrpxFont& font, const std::vector<zet::WideString>& paragraphs,
                          long double width, bool word_wrap, bool word_break,
                          long double char_spacing, long double line_spacing,
                          long double first_indent = 0, bool rtl = false,
                          std::size_t max_lines = 100000);

// The layout of a memo view at its own width (less its gaps and shadow).
TrpxTextLayout LayoutMemo(const TrpxCustomMemoView& memo);

// The baseline of line `index` of `count` lines, in pixels from the memo's
// top, by its vertical alignment (the PDF writer's rule).
long double MemoBaseline(const TrpxCustomMemoView& memo, const TrpxTextLayout& layout,
                         std::size_t index);

// The layout object in the form the PDF writer drives it: configured, then
// asked for its line height and wrapped lines, under its lock.
class TrpxDrawText {
 public:
  std::mutex& Lock() { return mutex_; }

  void SetFont(const TrpxFont& font) { font_ = font; }
  void SetOptions(bool word_wrap, bool word_break, bool rtl) {
    word_wrap_ = word_wrap;
    word_break_ = word_break;
    rtl_ = rtl;
  }
  void SetGaps(long double paragraph_gap, long double char_spacing, long double line_spacing) {
    paragraph_gap_ = paragraph_gap;
    char_spacing_ = char_spacing;
    line_spacing_ = line_spacing;
  }
  // The layout rectangle, report pixels; its width is the wrapping width.
  void SetDimensions(const TrpxRect& rect) { rect_ = rect; }
  void SetText(std::vector<zet::WideString> text) { text_ = std::move(text); }

  long double LineHeight();
  const std::vector<TrpxTextLine>& WrappedLines();

 private:
  void Compute();

  std::mutex mutex_;
  TrpxFont font_;
  bool word_wrap_ = true, word_break_ = false, rtl_ = false;
  long double paragraph_gap_ = 0, char_spacing_ = 0, line_spacing_ = 0;
  TrpxRect rect_;
  std::vector<zet::WideString> text_;
  TrpxTextLayout layout_;
};

// The report pack's shared layout object.
TrpxDrawText& SharedDrawText();

}  // namespace zetreport
