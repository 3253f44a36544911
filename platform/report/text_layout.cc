// Measuring and breaking memo text.
#include "platform/report/text_layout.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/fonts/font_cache.h"
#include "platform/fonts/bidi.h"
#include "platform/fonts/font_face.h"
#include "platform/fonts/grapheme.h"
#include "platform/fonts/text_itemizer.h"

namespace zetreport {

namespace {

constexpr long double kPixelsPerPoint = 96.0L / 72.0L;

struct FontKey {
  std::string name;
  bool bold, italic;
  bool operator<(const FontKey& o) const {
    return std::tie(name, bold, italic) < std::tie(o.name, o.bold, o.italic);
  }
};

// Faces per font request, failures included (asking fontconfig again for a
// font it does not have would cost every memo a search).
struct FaceCache {
  std::mutex mutex;
  std::map<FontKey, zetfonts::ResolvedFont> faces;
};

FaceCache& Faces() {
  static FaceCache cache;
  return cache;
}

zetfonts::ResolvedFont Resolve(const TrpxFont& font) {
  const FontKey key{font.Name, font.Style.Contains(fsBold), font.Style.Contains(fsItalic)};
  FaceCache& cache = Faces();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.faces.find(key);
    if (it != cache.faces.end()) return it->second;
  }
  zetfonts::ResolvedFont resolved;
  try {
    resolved = zetfonts::OpenFont(key.name, key.bold, key.italic);
  } catch (const std::exception&) {
    // No font at all: the stand-in metric below.
  }
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.faces.emplace(key, resolved).first->second;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where a word may be broken with a hyphen; invisible where it is not.
constexpr char16_t kSoftHyphen = u'\u00AD';

// What follows the hyphen shown where a word written against the
// paragraph's direction breaks (a Latin word in a right-to-left paragraph,
// a Hebrew one in a left-to-right paragraph): a mark of the word's own
// direction, without which the hyphen, a neutral at the line's end, would
// take the paragraph's direction and stand at the word's start. Nothing
// for a word written the paragraph's way.
std::u16string_view HyphenDirection(std::u16string_view part, bool rtl) {
  for (std::size_t end = part.size(); end > 0;) {
    std::size_t start = end - 1;
    if (start > 0 && part[start] >= 0xDC00 && part[start] <= 0xDFFF && part[start - 1] >= 0xD800 &&
        part[start - 1] <= 0xDBFF) {
      --start;
    }
    std::size_t units = 1;
    const zetfonts::BidiClass c = zetfonts::BidiClassOf(zetfonts::CodePointAt(part, start, &units));
    if (c == zetfonts::BidiClass::L) return rtl ? u"\u200E" : u"";
    if (c == zetfonts::BidiClass::R || c == zetfonts::BidiClass::AL) return rtl ? u"" : u"\u200F";
    end = start;
  }
  return u"";
}

// The shaped width of a text in font units, and its number of graphemes
// (where character spacing goes).
struct TextUnits {
  long double units = 0;
  long double graphemes = 0;
  TextUnits& operator+=(const TextUnits& o) {
    units += o.units;
    graphemes += o.graphemes;
    return *this;
  }
};

TextUnits ShapedUnits(const zetfonts::FontFace& face, std::u16string_view text, bool rtl) {
  TextUnits out;
  for (const auto& g : face.ShapeText(text, rtl)) {
    out.units += g.advance;
    if (g.ends_grapheme) ++out.graphemes;
  }
  return out;
}

// Shaped widths of short texts (the words and blanks the layout measures
// one by one), per face, in font units: a report repeats its words on every
// page, and shaping them is most of the layout's work. Bounded: emptied
// when it grows past kMaxWidths entries.
class WidthCache {
 public:
  static constexpr std::size_t kMaxLength = 32;
  static constexpr std::size_t kMaxWidths = 1 << 15;

  TextUnits Units(const std::shared_ptr<const zetfonts::FontFace>& face, std::u16string_view text) {
    if (text.size() > kMaxLength) {
      if (!zetfonts::ShapesWordByWord(text)) return ShapedUnits(*face, text, false);
      // A long text of such characters is as wide as its words and blanks.
      TextUnits units;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        if (text[at] != u' ') {
          while (end < text.size() && text[end] != u' ') ++end;
        }
        const std::u16string_view word = text.substr(at, end - at);
        units += word.size() > kMaxLength ? ShapedUnits(*face, word, false) : Units(face, word);
        at = end;
      }
      return units;
    }
    std::u16string key(text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto f = widths_.find(face);
      if (f != widths_.end()) {
        auto w = f->second.find(key);
        if (w != f->second.end()) return w->second;
      }
    }
    const TextUnits units = ShapedUnits(*face, text, false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (++count_ > kMaxWidths) {
      widths_.clear();
      count_ = 1;
    }
    widths_[face].emplace(std::move(key), units);
    return units;
  }

 private:
  std::mutex mutex_;
  std::size_t count_ = 0;
  std::map<std::shared_ptr<const zetfonts::FontFace>, std::unordered_map<std::u16string, TextUnits>> widths_;
};

WidthCache& Widths() {
  static WidthCache cache;
  return cache;
}

}  // namespace

TrpxFontMetrics MeasureFont(const TrpxFont& font) {
  TrpxFontMetrics m;
  const zetfonts::ResolvedFont resolved = Resolve(font);
  m.face = resolved.face;
  m.simulate_bold = resolved.simulate_bold;
  m.simulate_italic = resolved.simulate_italic;
  m.em = static_cast<long double>(font.Size) * kPixelsPerPoint;
  if (m.face) {
    const auto& om = m.face->metrics();
    m.ascent = om.win_ascent * m.em / 1000;
    m.descent = om.win_descent * m.em / 1000;
  } else {
    m.ascent = 0.9L * m.em;
    m.descent = 0.2L * m.em;
  }
  return m;
}

namespace {

// The shaped width of a line in font units and its graphemes.
TextUnits LineUnits(const TrpxFontMetrics& metrics, std::u16string_view text, bool rtl) {
  TextUnits units;
  if (text.empty()) return units;
  if (metrics.face && !rtl) return Widths().Units(metrics.face, text);
  if (metrics.face) return ShapedUnits(*metrics.face, text, rtl);
  units.units = 500.0L * static_cast<long double>(text.size());
  for (std::size_t at = 0; at < text.size(); at = zetfonts::GraphemeEnd(text, at)) ++units.graphemes;
  return units;
}

}  // namespace

long double TextWidth(const TrpxFontMetrics& metrics, std::u16string_view text,
                      long double char_spacing, bool rtl) {
  const TextUnits units = LineUnits(metrics, text, rtl);
  return units.units * metrics.em / 1000 + char_spacing * units.graphemes;
}

long double DrawnWidth(const TrpxFontMetrics& metrics, std::u16string_view text, long double char_spacing,
                       bool rtl) {
  const TextUnits units = LineUnits(metrics, text, rtl);
  return units.units * metrics.em / 1000 + char_spacing * std::max(units.graphemes - 1, 0.0L);
}

std::vector<TrpxLineGlyph> PlaceLineGlyphs(const TrpxFontMetrics& metrics, std::u16string_view text,
                                           long double char_spacing, long double extra_space, bool rtl,
                                           long double* advance) {
  std::vector<TrpxLineGlyph> out;
  long double pen = 0;
  if (metrics.face) {
    const std::vector<zetfonts::ShapedGlyph> glyphs = metrics.face->ShapeText(text, rtl);
    out.reserve(glyphs.size());
    const long double em = metrics.em;
    for (const zetfonts::ShapedGlyph& g : glyphs) {
      out.push_back({g.glyph, pen + g.x_offset * em / 1000, g.y_offset * em / 1000});
      pen += g.advance * em / 1000;
      if (g.ends_grapheme) pen += char_spacing;
      // A blank of the text, with the invisible characters after it.
      if (extra_space != 0 && g.cluster >= 0 && static_cast<std::size_t>(g.cluster) < text.size() &&
          zetfonts::WithoutDefaultIgnorables(text.substr(static_cast<std::size_t>(g.cluster),
                                                         static_cast<std::size_t>(std::max(g.cluster_length, 1)))) ==
              u" ") {
        pen += extra_space;
      }
    }
  }
  if (advance != nullptr) *advance = pen;
  return out;
}

TrpxTextLayout LayoutText(const TrpxFont& font, const std::vector<zet::WideString>& paragraphs,
                          long double width, bool word_wrap, bool word_break,
                          long double char_spacing, long double line_spacing,
                          long double first_indent, bool rtl, std::size_t max_lines) {
  TrpxTextLayout out;
  out.Metrics = MeasureFont(font);
  out.LineHeight = out.Metrics.Height() + line_spacing;
  const TrpxFontMetrics& m = out.Metrics;
  auto measure = [&](std::u16string_view s) { return TextWidth(m, s, char_spacing, rtl); };
  auto emit = [&](std::u16string_view text, int flags) {
    if (out.Lines.size() >= max_lines) return false;
    out.Lines.push_back({zet::WideString(text), flags, DrawnWidth(m, text, char_spacing, rtl)});
    return true;
  };

  for (const zet::WideString& para : paragraphs) {
    if (!word_wrap || para.empty()) {
      if (!emit(para, kLineFirstOfParagraph | kLineLastOfParagraph)) break;
      continue;
    }
    const std::size_t first_line = out.Lines.size();
    const long double space = measure(u" ");
    std::size_t i = 0;
    std::u16string line;
    long double line_width = 0;
    bool full = false;
    auto avail = [&] {
      return width - (out.Lines.size() == first_line ? first_indent : 0);
    };
    auto flush = [&] {
      if (!emit(line, out.Lines.size() == first_line ? kLineFirstOfParagraph : 0)) full = true;
      line.clear();
      line_width = 0;
    };
    // Blanks at the start of a paragraph are kept (indentation by hand).
    while (i < para.size() && IsBlank(para[i])) line += para[i++];
    line_width = line.empty() ? 0 : measure(line);
    while (i < para.size() && !full) {
      std::size_t j = i;
      while (j < para.size() && !IsBlank(para[j])) ++j;
      std::u16string_view word(para.data() + i, j - i);
      std::size_t k = j;
      while (k < para.size() && IsBlank(para[k])) ++k;
      const long double w = measure(word);
      const bool starts = line.empty() || line.find_first_not_of(u" \t") == std::u16string::npos;
      const long double need = (starts ? 0 : space) + w;
      if ((!starts && line_width + need > avail()) || (starts && w > avail())) {
        // The word does not fit: its longest part up to a soft hyphen that
        // fits with a hyphen ends the line; the rest goes on.
        const long double room = avail() - (starts ? 0 : line_width + space);
        std::size_t best = 0;
        for (std::size_t p = word.find(kSoftHyphen); p != std::u16string_view::npos && p + 1 < word.size();
             p = word.find(kSoftHyphen, p + 1)) {
          if (p > 0 && measure(std::u16string(word.substr(0, p)) + u'-') <= room) best = p;
        }
        if (best > 0) {
          if (!starts) line += u' ';
          line += word.substr(0, best);
          line += u'-';
          line += HyphenDirection(word.substr(0, best), rtl);
          flush();
          i += best + 1;
          continue;
        }
      }
      if (starts || line_width + need <= avail()) {
        if (!starts) line += u' ';
        if (starts && w > avail() && word_break) {
          // Cut the word where it passes the width, between clusters of
          // characters (a letter stays with its marks, a conjunct whole).
          std::size_t a = 0;
          while (a < word.size() && !full) {
            std::size_t b = zetfonts::ClusterEnd(word, a);
            while (b < word.size()) {
              const std::size_t next = zetfonts::ClusterEnd(word, b);
              if (measure(word.substr(a, next - a)) > avail()) break;
              b = next;
            }
            line += word.substr(a, b - a);
            a = b;
            if (a < word.size()) flush();
          }
          line_width = measure(line);
        } else {
          line += word;
          line_width += need;
        }
        i = k;
        continue;
      }
      flush();
    }
    if (full) break;
    if (!emit(line, out.Lines.size() == first_line ? kLineFirstOfParagraph : 0)) break;
    out.Lines.back().Flags |= kLineLastOfParagraph;
  }
  return out;
}

TrpxTextLayout LayoutMemo(const TrpxCustomMemoView& memo) {
  const long double w = memo.Width - memo.ShadowSize() - 2 * memo.GapX;
  return LayoutText(memo.Font, memo.Memo, w, memo.WordWrap, memo.WordBreak, memo.CharSpacing,
                    memo.LineSpacing, memo.ParagraphGap, memo.RTLReading);
}

long double MemoBaseline(const TrpxCustomMemoView& memo, const TrpxTextLayout& layout,
                         std::size_t index) {
  const long double s = memo.Font.Size;
  const long double base = memo.GapY - 0.1L * s;
  const long double lh = layout.LineHeight - (memo.Memo.size() == 1 ? memo.LineSpacing : 0);
  const long double h = memo.Height - memo.ShadowSize() - 2 * memo.GapY;
  const auto c = static_cast<long double>(layout.Lines.size());
  const auto i = static_cast<long double>(index);
  switch (memo.VAlign) {
    case vaBottom:
      return base + h - (c - i - 1) * lh;
    case vaCenter:
      return base + (h - lh * c) / 2 + (i + 1) * lh;
    case vaTop:
    default:
      return base + (i + 1) * lh;
  }
}

long double TrpxDrawText::LineHeight() {
  Compute();
  return layout_.LineHeight;
}

const std::vector<TrpxTextLine>& TrpxDrawText::WrappedLines() {
  Compute();
  return layout_.Lines;
}

void TrpxDrawText::Compute() {
  layout_ = LayoutText(font_, text_, rect_.Right - rect_.Left, word_wrap_, word_break_,
                       char_spacing_, line_spacing_, paragraph_gap_, rtl_);
}

TrpxDrawText& SharedDrawText() {
  static TrpxDrawText shared;
  return shared;
}

}  // namespace zetreport
