// Line breaking of memo text.
#include "pdf/text_layout.h"

#include <algorithm>

#include "pdf/pdf_font_lists.h"
#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"

namespace zetpdf {

namespace {

bool IsBlank(char16_t c) { return c == u' '; }
// The first half of a surrogate pair; a cut right after it would split one character in two.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

TPdfTextLayout::TPdfTextLayout(const zetreport::TrpxFont& font, TrpxPDFFont* pdf_font)
    : pdf_font_(pdf_font) {
  const zetreport::TFontStyles real = RealFontStyle(font);
  const bool bold = real.Contains(zetreport::fsBold), italic = real.Contains(zetreport::fsItalic);
  try {
    face_ = zetfonts::OpenFont(font.Name, bold, italic).face;
  } catch (const zetfonts::FontError&) {
    // The PDF font falls back to "Arial" the same way.
    face_ = zetfonts::OpenFont("Arial", bold, italic).face;
  }
  // 1000 units per em; an em is the size in points at 96 pixels per inch.
  pixels_per_unit_ = font.Size * (96.0L / 72.0L) / 1000.0L;
}

zet::WideString TPdfTextLayout::CleanText(std::u16string_view text) {
  zet::WideString out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Tabs are tested first, since a tab lies below 0x20 and the next test would drop it.
    if (c == u'\t') {
      out.push_back(u' ');
    } else if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) {
      out.push_back(c);
    }
  }
  return out;
}

long double TPdfTextLayout::LineHeight() const {
  return face_->metrics().height * pixels_per_unit_ + LineSpacing;
}

long double TPdfTextLayout::TextWidth(std::u16string_view text) const {
  if (text.empty()) return 0;
  long long units = 0;
  if (pdf_font_ != nullptr) {
    units = pdf_font_->MeasureString(text, RightToLeft);
  } else {
    for (const zetfonts::ShapedGlyph& g : face_->ShapeText(text, RightToLeft)) units += g.advance;
  }
  // At 12 points a unit is 0.016 pixels, so 1500 units over three characters with a CharSpacing of
  // 1 give 24 + 3 = 27 pixels.
  return units * pixels_per_unit_ + CharSpacing * static_cast<long double>(text.size());
}

// Fills lines greedily, word by word, and appends them to `out`, which may already hold earlier
// paragraphs. Both paths add at least one line, which the flag updates at the end rely on.
void TPdfTextLayout::BreakParagraph(const zet::WideString& text,
                                    std::vector<TPdfWrappedLine>& out) const {
  const std::size_t first = out.size();
  const long double width = Right - Left;
  // Most memo paragraphs fit their line: one measurement decides.
  if (!WordWrap || text.empty() || TextWidth(text) <= width - ParagraphGap) {
    out.push_back({text, 0});
  } else {
    // Words with the blanks before them; a line never starts or ends with
    // the blanks of a break.
    std::size_t pos = 0;
    zet::WideString line;
    // Looks at out.size() on each call, so the indent stops counting as soon as the paragraph's
    // first line has been flushed.
    auto available = [&]() { return width - (out.size() == first ? ParagraphGap : 0); };
    auto flush = [&]() {
      while (!line.empty() && IsBlank(line.back())) line.pop_back();
      out.push_back({line, 0});
      line.clear();
    };
    while (pos < text.size()) {
      std::size_t word_start = pos;
      while (word_start < text.size() && IsBlank(text[word_start])) ++word_start;
      std::size_t word_end = word_start;
      while (word_end < text.size() && !IsBlank(text[word_end])) ++word_end;
      const std::u16string_view blanks(text.data() + pos, word_start - pos);
      const std::u16string_view word(text.data() + word_start, word_end - word_start);
      pos = word_end;
      zet::WideString candidate = line;
      candidate.append(blanks).append(word);
      // An empty line takes the word whatever its width; otherwise a word that is too wide would
      // flush an empty line before it. This also keeps the blanks that open a paragraph.
      if (line.empty() || TextWidth(candidate) <= available()) {
        line = std::move(candidate);
      } else {
        flush();
        line.assign(word);
      }
      // A word wider than a whole line.
      while (WordBreak && line.size() > 1 && TextWidth(line) > available()) {
        // Starts at one character even if that is too wide, so each cut shortens the line and the
        // loop ends.
        std::size_t fit = 1;
        while (fit < line.size()) {
          std::size_t next = fit + (IsHighSurrogate(line[fit]) && fit + 1 < line.size() ? 2 : 1);
          if (TextWidth(std::u16string_view(line).substr(0, next)) > available()) break;
          fit = next;
        }
        if (IsHighSurrogate(line[fit - 1]) && fit < line.size()) ++fit;  // keep pairs whole
        // One pair can be the whole line; it stays, too wide, rather than leave an empty rest.
        if (fit >= line.size()) break;
        const zet::WideString rest = line.substr(fit);
        line.resize(fit);
        flush();
        line = rest;
      }
    }
    flush();
  }
  // A paragraph of one line gets both bits, so its Flags are 3.
  out[first].Flags |= 1;
  out.back().Flags |= 2;
}

std::vector<TPdfWrappedLine> TPdfTextLayout::WrappedLines(
    const std::vector<zet::WideString>& paragraphs) const {
  std::vector<TPdfWrappedLine> out;
  // An empty paragraph still yields one empty line, so the memo's blank lines survive.
  for (const zet::WideString& p : paragraphs) BreakParagraph(CleanText(p), out);
  return out;
}

}  // namespace zetpdf
