// Shaping, glyph registration, the font file and the PDF font name.
#include "pdf/pdf_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "pdf/pdf_font_lists.h"
#include "pdf/pdf_text_operands.h"
#include "pdf/reader_order.h"
#include "platform/fonts/bidi.h"
#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"
#include "platform/fonts/font_warnings.h"
#include "platform/fonts/text_itemizer.h"
#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using zetreport::fsBold;
using zetreport::fsItalic;

// The program measures at a fixed 96 pixels per inch.
constexpr double kPixelsPerInch = 96.0;

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

constexpr char16_t kReplacementCharacter = u'\uFFFD';

// C0, DEL and C1: not text a report shows.
bool IsControl(char16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }



// The code units of each character (a surrogate pair is one character;
// glyph indices are one unit each).
std::vector<std::u16string_view> Characters(std::u16string_view text, bool IsIndexes) {
  std::vector<std::u16string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = (!IsIndexes && text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                           text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                              ? 2
                              : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// A separator or sign of numbers (a comma, full stop, colon, slash, plus
// or minus, percent or currency sign: bidirectional classes CS, ES and
// ET), which readers that turn runs around (poppler) take for part of a
// number, written left to right, wherever it stands.
bool IsNumberSign(zetfonts::BidiClass c) {
  return c == zetfonts::BidiClass::CS || c == zetfonts::BidiClass::ES || c == zetfonts::BidiClass::ET;
}

bool HoldsNumberSign(std::u16string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t units = 1;
    if (IsNumberSign(zetfonts::BidiClassOf(zetfonts::CodePointAt(text, at, &units)))) return true;
    at += units;
  }
  return false;
}

// A right-to-left told text as readers that turn runs around need it (see
// RemapString): last character first, after a right-to-left mark where the
// text ends in a character of no direction of its own (a vowel point):
// such a reader starts a right-to-left run at its first strong character,
// and would otherwise put the point before the run in a left-to-right line.
// A sign of numbers within it that follows no digit (the colon of a word
// told together with the blank after it) stands after such a mark too, or
// such a reader would take it into the number or run beside it.
std::u16string ToldRightToLeft(std::u16string_view text) {
  const std::u16string turned = LastFirst(text);
  std::u16string out;
  out.reserve(turned.size() + 1);
  zetfonts::BidiClass before = zetfonts::BidiClass::ON;
  for (std::size_t at = 0; at < turned.size();) {
    std::size_t units = 1;
    const zetfonts::BidiClass c = zetfonts::BidiClassOf(zetfonts::CodePointAt(turned, at, &units));
    const bool after_mark = !out.empty() && out.back() == u'\u200F';
    if (at == 0 ? c != zetfonts::BidiClass::R && c != zetfonts::BidiClass::AL
                : IsNumberSign(c) && !after_mark && before != zetfonts::BidiClass::EN &&
                      before != zetfonts::BidiClass::AN) {
      out += u'\u200F';
    }
    out.append(turned, at, units);
    before = c;
    at += units;
  }
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

std::u16string StripControlCharacters(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (!IsControl(u)) out.push_back(u);
  }
  return out;
}

std::vector<long long> ShapedCorrections(const TRemapedString& RS) {
  const std::size_t n = RS.Data.size();
  auto at = [n](const std::vector<int>& v, std::size_t k) { return k < n && k < v.size() ? v[k] : 0; };
  // Glyph k is drawn from the pen plus its offset, and the font moves the
  // pen by its own advance after drawing it; the correction after it takes
  // the pen to the shaped place of the next glyph.
  std::vector<long long> before(n + 1, 0);
  before[0] = -static_cast<long long>(at(RS.XOffsets, 0));
  for (std::size_t k = 0; k < n; ++k) {
    before[k + 1] = static_cast<long long>(at(RS.Corrections, k)) + at(RS.XOffsets, k) - at(RS.XOffsets, k + 1);
  }
  return before;
}

std::vector<long double> ShapedRises(const TRemapedString& RS, long double FontSize) {
  std::vector<long double> rises(RS.Data.size(), 0);
  for (std::size_t k = 0; k < rises.size() && k < RS.YOffsets.size(); ++k) {
    rises[k] = RS.YOffsets[k] * FontSize / 1000;
  }
  return rises;
}

std::string ShowRemaped(const TRemapedString& RS, long double FontSize, std::span<const long long> Extra) {
  std::vector<long long> before = ShapedCorrections(RS);
  for (std::size_t i = 0; i < Extra.size() && i < before.size(); ++i) before[i] += Extra[i];
  // A correction after the last glyph moves nothing that is drawn.
  before.back() = 0;
  return ShowGlyphs(RS.Data, before, RS.ActualTexts, ShapedRises(RS, FontSize));
}

std::vector<long long> GraphemeSpacingCorrections(const TRemapedString& RS, long double Spacing,
                                                  long double FontSize) {
  const std::size_t n = RS.Data.size();
  std::vector<long long> before(n + 1, 0);
  if (Spacing == 0 || !(FontSize > 0) || !std::isfinite(Spacing * 1000 / FontSize)) return before;
  // The "Tc" spacing in thousandths of the text size, taken back after each
  // glyph inside a grapheme: rounded as a running sum, so the pen is never
  // more than half a unit from its exact place.
  const long double step = Spacing * 1000 / FontSize;
  long double exact = 0;
  long long written = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (k < RS.GraphemeEnds.size() && RS.GraphemeEnds[k]) continue;
    exact += step;
    const long long total = static_cast<long long>(std::nearbyint(exact));
    before[k + 1] = total - written;
    written = total;
  }
  return before;
}

std::size_t GraphemeCount(const TRemapedString& RS) {
  return static_cast<std::size_t>(std::count(RS.GraphemeEnds.begin(), RS.GraphemeEnds.end(), true));
}

std::u16string SpacesByGlyph(const TRemapedString& RS) {
  std::u16string out(RS.Data.size(), u'\uFFFC');
  for (std::size_t k = 0; k < out.size() && k < RS.SpaceGlyphs.size(); ++k) {
    if (RS.SpaceGlyphs[k]) out[k] = u' ';
  }
  return out;
}

TrpxPDFFont::TrpxPDFFont(const zetreport::TrpxFont& Font) : SourceFont(Font) {
  FDpiFX = 96.0 / kPixelsPerInch;
  PDFdpi_divider = 1.0 / (FDpiFX * 750.0);
  SourceFont.Size = static_cast<int>(std::lround(FDpiFX * 750.0));
  const bool bold = Font.Style.Contains(fsBold);
  const bool italic = Font.Style.Contains(fsItalic);
  try {
    Fface = zetfonts::OpenFont(Font.Name, bold, italic).face;
  } catch (const zetfonts::FontError&) {
    // Measure with "Arial" rather than not at all.
    Fface = zetfonts::OpenFont("Arial", bold, italic).face;
  }
}

const std::vector<TrpxPDFFont::TGlyph>& TrpxPDFFont::GetGlyphs(std::u16string_view text, bool rtl,
                                                               bool IsIndexes, bool ByClusters) {
  if (!(FLastShaped.valid && FLastShaped.rtl == rtl && FLastShaped.indexes == IsIndexes &&
        FLastShaped.by_clusters == ByClusters && FLastShaped.text == text)) {
    const bool simple = !rtl && !IsIndexes && !ByClusters && zetfonts::ShapesWordByWord(text);
    FLastShaped.glyphs = simple ? ShapeWords(text) : ShapeGlyphs(text, rtl, IsIndexes, ByClusters);
    FLastShaped.text.assign(text);
    FLastShaped.rtl = rtl;
    FLastShaped.indexes = IsIndexes;
    FLastShaped.by_clusters = ByClusters;
    FLastShaped.valid = true;
  }
  return FLastShaped.glyphs;
}

std::vector<TrpxPDFFont::TGlyph> TrpxPDFFont::ShapeWords(std::u16string_view text) {
  constexpr std::size_t kMaxWords = 8192;  // a report's vocabulary, with room to spare
  if (FWordGlyphs.size() > kMaxWords) FWordGlyphs.clear();
  std::vector<TGlyph> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at + 1;
    if (text[at] != u' ') {
      while (end < text.size() && text[end] != u' ') ++end;
    }
    const std::u16string_view word = text.substr(at, end - at);
    auto found = FWordGlyphs.find(std::u16string(word));
    if (found == FWordGlyphs.end()) {
      found = FWordGlyphs.emplace(std::u16string(word), ShapeGlyphs(word, false, false, false)).first;
    }
    for (TGlyph g : found->second) {
      g.group_start += static_cast<int>(at);  // from the word's start to the text's
      out.push_back(std::move(g));
    }
    at = end;
  }
  return out;
}

std::vector<TrpxPDFFont::TGlyph> TrpxPDFFont::ShapeGlyphs(std::u16string_view text, bool rtl,
                                                          bool IsIndexes, bool ByClusters) const {
  std::vector<TGlyph> out;
  if (text.empty()) return out;
  // What a glyph stands for when its cluster says nothing: the character the
  // font maps to it, if any.
  auto own_character = [&](std::uint16_t glyph) {
    if (glyph == 0) return std::u16string(1, kReplacementCharacter);
    const std::optional<char16_t> c = Fface->CharacterOfGlyph(glyph);
    return c ? std::u16string(1, *c) : std::u16string();
  };
  if (IsIndexes) {
    // The text holds glyph indices already: one run, placed, not shaped;
    // each glyph a group of its own, standing for its own character.
    for (const zetfonts::ShapedGlyph& g : Fface->PlaceGlyphs(text)) {
      std::u16string own = own_character(g.glyph);
      const bool missing = g.glyph == 0 || g.glyph >= Fface->num_glyphs();
      out.push_back({g.glyph, g.advance, own, {}, 1, own, false, g.cluster, 1, missing});
    }
    return out;
  }
  const std::vector<zetfonts::TextRun> runs = zetfonts::ItemizeText(text, rtl);
  std::vector<std::uint8_t> levels;
  levels.reserve(runs.size());
  for (const zetfonts::TextRun& r : runs) levels.push_back(static_cast<std::uint8_t>(r.level));
  std::vector<zetfonts::TextRun> pieces;
  for (int index : zetfonts::VisualRunOrder(levels)) {
    const zetfonts::TextRun& whole = runs[static_cast<std::size_t>(index)];
    pieces.clear();
    if (ByClusters) {
      // Each cluster a run of its own, in drawing order.
      const std::size_t end = static_cast<std::size_t>(whole.start + whole.length);
      for (std::size_t at = static_cast<std::size_t>(whole.start); at < end;) {
        const std::size_t next = std::min(zetfonts::ClusterEnd(text, at), end);
        zetfonts::TextRun piece = whole;
        piece.start = static_cast<int>(at);
        piece.length = static_cast<int>(next - at);
        pieces.push_back(piece);
        at = next;
      }
      if (whole.right_to_left()) std::reverse(pieces.begin(), pieces.end());
    } else {
      pieces.push_back(whole);
    }
    for (const zetfonts::TextRun& run : pieces) ShapePiece(text, run, out);
  }
  return out;
}

// One run of the text shaped (a whole run, or one cluster of it): its
// glyphs appended to `out` with their text, groups and places.
void TrpxPDFFont::ShapePiece(std::u16string_view text, const zetfonts::TextRun& run, std::vector<TGlyph>& out) const {
  const std::vector<zetfonts::ShapedGlyph> glyphs = Fface->ShapeRun(text, run);
  // Glyphs per cluster, and how many of them were met so far, by the
  // cluster's first code unit (counted from the run's start).
  const std::size_t units = static_cast<std::size_t>(run.length) + 1;
  auto unit = [&](std::size_t u) {
    return std::min(u - std::min(u, static_cast<std::size_t>(run.start)), units - 1);
  };
  std::vector<int> per_cluster(units, 0), seen(units, 0);
  // The length of the longest cluster starting at each code unit.
  std::vector<int> stretch(units, 0);
  for (const zetfonts::ShapedGlyph& g : glyphs) {
    const std::size_t c = unit(static_cast<std::size_t>(g.cluster));
    ++per_cluster[c];
    stretch[c] = std::max(stretch[c], g.cluster_length);
  }
  std::vector<TGlyph> shaped(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const zetfonts::ShapedGlyph& g = glyphs[i];
    const std::size_t c = unit(static_cast<std::size_t>(g.cluster));
    const int n = per_cluster[c];
    int pos = seen[c]++;
    if (run.right_to_left()) pos = n - 1 - pos;
    // What the cluster shows: its characters without the clusters that
    // start inside it (a shin that took the shin dot written after the
    // qamats, which is a glyph of its own), its invisible characters
    // drawing no glyph.
    std::u16string own;
    for (std::size_t u = static_cast<std::size_t>(g.cluster);
         u < static_cast<std::size_t>(g.cluster + g.cluster_length) && u < text.size();) {
      if (u > static_cast<std::size_t>(g.cluster) && stretch[unit(u)] > 0) {
        u += static_cast<std::size_t>(stretch[unit(u)]);
        continue;
      }
      own.push_back(text[u++]);
    }
    const std::u16string cluster = zetfonts::WithoutDefaultIgnorables(own);
    std::u16string meaning, lacking;
    if (g.glyph == 0) {
      // The box for whatever the font lacks stands for no one character.
      meaning.assign(1, kReplacementCharacter);
      lacking = cluster;
    } else if (n == 1) {
      // The glyph draws the whole cluster: a ligature, a character outside
      // the BMP, or a letter composed with its marks.
      const std::optional<char16_t> composed = zetfonts::ComposeToSingleUnit(cluster);
      meaning = composed ? std::u16string(1, *composed) : cluster;
    } else if (static_cast<std::size_t>(n) == cluster.size() &&
               !IsSurrogate(cluster[static_cast<std::size_t>(pos)])) {
      meaning.assign(1, cluster[static_cast<std::size_t>(pos)]);
    } else if (pos == 0) {
      meaning = cluster;
    }
    shaped[i] = {g.glyph, g.advance, std::move(meaning), std::move(lacking), 0, {}, false, 0, 0, g.glyph == 0};
  }
  // Every glyph is drawn where the shaper put it: at the pen plus its
  // offsets, the pen moving by the shaper's advances. A combining mark
  // that the shaper gave no advance is marked as such (-1); a glyph the
  // shaper advances (a spacing vowel sign that the font's classes call a
  // mark) keeps its advance.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    shaped[i].x_offset = glyphs[i].x_offset;
    shaped[i].y_offset = glyphs[i].y_offset;
    shaped[i].ends_grapheme = glyphs[i].ends_grapheme;
    if (glyphs[i].advance == 0 && ((glyphs[i].x_offset > 0 && i > 0) || glyphs[i].is_mark)) {
      shaped[i].advance = -1;
    }
  }
  // The groups: in the text's order (a right-to-left run's glyphs come
  // last first), a group ends where no later glyph draws a character
  // before the end of the characters drawn so far.
  const std::size_t m = glyphs.size();
  auto logical = [&](std::size_t k) { return run.right_to_left() ? m - 1 - k : k; };
  std::vector<int> later_start(m + 1, std::numeric_limits<int>::max());
  for (std::size_t k = m; k-- > 0;) later_start[k] = std::min(later_start[k + 1], glyphs[logical(k)].cluster);
  std::size_t first = 0;
  int lo = 0, hi = 0;
  for (std::size_t k = 0; k < m; ++k) {
    const zetfonts::ShapedGlyph& g = glyphs[logical(k)];
    if (k == first) {
      lo = g.cluster;
      hi = g.cluster + g.cluster_length;
    }
    lo = std::min(lo, g.cluster);
    hi = std::max(hi, g.cluster + g.cluster_length);
    if (later_start[k + 1] < hi) continue;
    // Glyphs first .. k in the text's order: in drawing order the range
    // from the smaller index of the two ends.
    TGlyph& head = shaped[std::min(logical(first), logical(k))];
    head.group_size = static_cast<int>(k - first + 1);
    head.group_text = zetfonts::WithoutLayoutControls(
        text.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
    head.group_rtl = run.right_to_left();
    head.group_start = lo;
    head.group_length = hi - lo;
    first = k + 1;
  }
  for (TGlyph& g : shaped) {
    g.rtl = run.right_to_left();
    out.push_back(std::move(g));
  }
}

std::u16string TrpxPDFFont::TrueMeaning(std::uint16_t glyph, const std::u16string& meaning) const {
  if (glyph == 0) return meaning;
  const std::optional<char16_t> own = Fface->CharacterOfGlyph(glyph);
  // A glyph outside the character map (a ligature, a conjunct, a
  // contextual form) is known only by the text it was made from.
  if (!own) return meaning;
  // A presentation form (a ligature, an Arabic letter's form in its word)
  // stands for the characters it was made from.
  const bool presentation_form = (*own >= 0xFB00 && *own <= 0xFDFF) || (*own >= 0xFE70 && *own <= 0xFEFF);
  if (!meaning.empty() && presentation_form) return meaning;
  // One character the font maps to this very glyph (of several characters
  // sharing a glyph, the one the text has) is true; any other text the
  // glyph was drawn for here is not its own.
  std::size_t units = 0;
  if (!meaning.empty() && Fface->GlyphIndex(zetfonts::CodePointAt(meaning, 0, &units)) == glyph &&
      units == meaning.size()) {
    return meaning;
  }
  return std::u16string(1, *own);
}

void TrpxPDFFont::WarnLacking(const TGlyph& g, bool PdfA, std::string_view outcome) {
  const std::u16string key = g.lacking.empty() ? u"#" + std::u16string(1, static_cast<char16_t>(g.glyph)) : g.lacking;
  if (!FWarnedLacking.insert(key).second) return;
  std::string what;
  if (g.lacking.empty()) {
    what = "drawable glyph number " + std::to_string(g.glyph);
  } else {
    what = "glyph for";
    for (std::size_t i = 0; i < g.lacking.size();) {
      std::size_t units = 1;
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(zetfonts::CodePointAt(g.lacking, i, &units)));
      what += ' ';
      what += code;
      i += units;
    }
  }
  // The face that lacks the glyph, and the font asked for when the face
  // stands in for another family (one the font layer could not embed, or
  // a Windows family's stand-in).
  std::string face = "The face \"" + Fface->family_name() + "\"";
  if (!Fface->style_name().empty()) face += " (" + Fface->style_name() + ")";
  if (Fface->family_name() != SourceFont.Name) {
    face += ", drawn for the font \"" + SourceFont.Name + "\",";
  }
  zetfonts::FontWarning(PdfA ? "PDF/A text" : "PDF text", face + " has no " + what + "; " + std::string(outcome));
}

std::vector<TrpxPDFFont::TGlyph> TrpxPDFFont::WithoutMissingGlyphs(const std::vector<TGlyph>& glyphs) {
  const std::uint16_t replacement = Fface->GlyphIndex(kReplacementCharacter);
  const std::uint16_t carrier = Fface->GlyphIndex(U'\u200B');
  std::vector<TGlyph> out;
  out.reserve(glyphs.size());
  // The rest of a group whose first glyph was left out: its next glyph
  // heads it.
  TGlyph orphan;
  // Where no glyph is left to carry a group's text (the face has no zero
  // width space either), the group drawn before it tells that text with its
  // own; at the start of the line, the group drawn after it. `last_head`:
  // the head in `out` of the group drawn last; `gathered`: the groups left
  // without glyphs since then, merged while they are of one direction, so
  // that a stretch of the other direction than the group telling it (the
  // digits of a number in a right-to-left line) is told whole; `unsaid`:
  // such stretches drawn before any group was kept.
  std::size_t last_head = std::numeric_limits<std::size_t>::max();
  TGlyph gathered;
  std::vector<TGlyph> unsaid;
  // Joins the text of `lost` to that of the group headed by `head`, which
  // is drawn before it (`lost_after`) or after it.
  auto tell_with = [](TGlyph& head, const TGlyph& lost, bool lost_after) {
    // In right-to-left text the group drawn before comes after in the text.
    const bool text_after = lost_after != head.group_rtl;
    std::u16string told = lost.group_text;
    if (lost.group_rtl != head.group_rtl) {
      // A stretch of the other direction stands as drawn, between marks of
      // the head's direction: readers that turn runs around turn it back
      // within them (a right-to-left head's told text is turned last
      // character first as a whole, which gives a left-to-right stretch
      // back as drawn).
      const std::u16string mark = head.group_rtl ? u"\u200F" : u"\u200E";
      told = mark + LastFirst(told) + mark;
    }
    head.group_text = text_after ? head.group_text + told : told + head.group_text;
    const int end = std::max(head.group_start + head.group_length, lost.group_start + lost.group_length);
    head.group_start = std::min(head.group_start, lost.group_start);
    head.group_length = end - head.group_start;
  };
  // The gathered stretch goes to the group drawn before it, or waits for
  // the first group kept.
  auto tell_gathered = [&] {
    if (gathered.group_text.empty()) return;
    if (last_head < out.size()) {
      tell_with(out[last_head], gathered, true);
    } else {
      unsaid.push_back(std::move(gathered));
    }
    gathered = TGlyph{};
  };
  // A glyph left out ends no grapheme: the last glyph drawn before it that
  // takes room ends the one it ended.
  auto end_grapheme_before = [&out] {
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
      if (!it->carrier) {
        it->ends_grapheme = true;
        return;
      }
    }
  };
  for (const TGlyph& g : glyphs) {
    TGlyph kept = g;
    if (orphan.group_size > 0) {
      kept.group_size = orphan.group_size;
      kept.group_text = std::move(orphan.group_text);
      kept.group_rtl = orphan.group_rtl;
      kept.group_start = orphan.group_start;
      kept.group_length = orphan.group_length;
      kept.missing = true;
      orphan.group_size = 0;
    }
    if (g.glyph != 0 && g.glyph < Fface->num_glyphs()) {
      if (kept.group_size > 0) {
        tell_gathered();
        // Each stretch before it goes before the text told so far: the one
        // drawn last first.
        for (auto it = unsaid.rbegin(); it != unsaid.rend(); ++it) tell_with(kept, *it, false);
        unsaid.clear();
        last_head = out.size();
      }
      out.push_back(std::move(kept));
      continue;
    }
    kept.missing = true;
    if (replacement != 0) {
      kept.glyph = replacement;
      kept.advance = Fface->GlyphAdvance(replacement);
      kept.x_offset = kept.y_offset = 0;
      kept.text.assign(1, kReplacementCharacter);
      if (kept.group_size > 0) last_head = out.size();
      out.push_back(kept);
    } else if (kept.group_size == 1 && carrier != 0 && !kept.group_text.empty() && !out.empty() && out.back().carrier &&
               out.back().group_size == 1 && out.back().group_rtl == kept.group_rtl) {
      // Right after another group left without glyphs: its carrier tells
      // both. Carriers stand where they take no room, so two of them would
      // stand at one place, where readers take a character repeated there
      // for a glyph drawn twice and drop it ("ภาษา" read as "ภาษ").
      tell_with(out.back(), kept, true);
      if (g.ends_grapheme) end_grapheme_before();
    } else if (kept.group_size == 1 && carrier != 0 && !kept.group_text.empty()) {
      // The group's last glyph: the face's zero width space, taking no
      // room, carries the group's text to readers.
      kept.glyph = carrier;
      kept.advance = 0;
      kept.x_offset = kept.y_offset = 0;
      kept.text.clear();
      kept.carrier = true;
      // It takes no room: no character spacing either.
      kept.ends_grapheme = false;
      if (g.ends_grapheme) end_grapheme_before();
      last_head = out.size();
      out.push_back(kept);
    } else {
      if (kept.group_size > 1) {
        orphan = kept;
        --orphan.group_size;
      } else if (kept.group_size == 1 && !kept.group_text.empty()) {
        if (!gathered.group_text.empty() && gathered.group_rtl == kept.group_rtl) {
          tell_with(gathered, kept, true);
        } else {
          tell_gathered();
          gathered = kept;
        }
      }
      if (g.ends_grapheme) end_grapheme_before();
    }
    WarnLacking(g, true, replacement != 0 ? "the PDF/A document shows U+FFFD instead." : "the PDF/A document leaves it out.");
  }
  tell_gathered();
  return out;
}

TRemapedString TrpxPDFFont::RemapString(std::u16string_view text, bool rtl, bool IsIndexes, bool PdfA,
                                        bool ByClusters) {
  TRemapedString result;
  const std::vector<TGlyph>* shaped = &GetGlyphs(text, rtl, IsIndexes, ByClusters);
  std::vector<TGlyph> kept;
  const auto lacking = [&](const TGlyph& g) { return g.glyph == 0 || g.glyph >= Fface->num_glyphs(); };
  if (PdfA && std::any_of(shaped->begin(), shaped->end(), lacking)) {
    kept = WithoutMissingGlyphs(*shaped);
    shaped = &kept;
  } else if (!PdfA) {
    for (const TGlyph& g : *shaped) {
      if (lacking(g)) WarnLacking(g, false, "the document shows the face's box for missing characters there.");
    }
  }
  const std::vector<TGlyph>& glyphs = *shaped;
  const std::size_t count = glyphs.size();
  // The characters the glyphs stand for: invisible ones have none.
  const std::u16string visible = IsIndexes ? std::u16string(text) : zetfonts::WithoutDefaultIgnorables(text);
  // Fewer glyphs than characters (a surrogate pair is one character).
  result.IsHasLigatures = count < Characters(visible, IsIndexes).size();
  if (FIsLigatureless && result.IsHasLigatures && !ByClusters) return result;
  result.CharWidth.assign(count, 0);
  // A justified line widens its spaces, however many glyphs the text's
  // characters became.
  if (!IsIndexes) result.SpacesCount = static_cast<int>(std::count(visible.begin(), visible.end(), u' '));
  if (FAlphabetIndex.empty()) {
    FAlphabetIndex.assign(static_cast<std::size_t>(std::max(Fface->num_glyphs(), 1)) + 1, -1);
  }
  result.Corrections.assign(count, 0);
  result.XOffsets.assign(count, 0);
  result.YOffsets.assign(count, 0);
  result.SpaceGlyphs.assign(count, false);
  result.GraphemeEnds.assign(count, true);
  const int num_glyphs = Fface->num_glyphs();
  for (std::size_t k = 0; k < count; ++k) {
    TGlyph g = glyphs[k];
    if (g.glyph >= num_glyphs) {
      // An index past the font's glyphs (from a metafile drawn with glyph
      // indices) is drawn as the font's box for what it lacks, which is a
      // glyph the font program has.
      g.glyph = 0;
      g.advance = Fface->GlyphAdvance(0);
      g.x_offset = g.y_offset = 0;
      g.text.assign(1, kReplacementCharacter);
      g.missing = true;
    }
    const std::size_t j = rtl ? count - k : k + 1;
    result.CharWidth[j - 1] = g.advance;
    if (g.advance >= 65535) result.IsValidCharWidth = false;
    if (g.advance != -1) result.Width += g.advance;
    if (IsIndexes && count == visible.size() && visible[j - 1] == u' ') ++result.SpacesCount;
    const int font_width = Fface->GlyphAdvance(g.glyph);
    result.Corrections[k] = font_width - std::max(g.advance, 0);
    result.XOffsets[k] = g.x_offset;
    result.YOffsets[k] = g.y_offset;
    result.SpaceGlyphs[k] = g.text == u" ";
    result.GraphemeEnds[k] = g.ends_grapheme;
    if (g.glyph >= FAlphabetIndex.size()) FAlphabetIndex.resize(std::size_t{g.glyph} + 1, -1);
    int& at = FAlphabetIndex[g.glyph];
    std::u16string meaning = g.carrier ? std::u16string(1, kReplacementCharacter) : TrueMeaning(g.glyph, g.text);
    if (FForceAnsi) {
      for (char16_t& u : meaning) u = static_cast<char16_t>(u & 0xFF);
    }
    if (at < 0) {
      at = static_cast<int>(FUsedAlphabet.size());
      FUsedAlphabet.push_back(g.glyph);
      FWidths.push_back(font_width);
      FUsedAlphabetUnicode.push_back(std::move(meaning));
    } else if (meaning == u" " && FUsedAlphabetUnicode[static_cast<std::size_t>(at)] != u" ") {
      // The glyph a space draws reads as a space whatever other character
      // first borrowed it.
      FUsedAlphabetUnicode[static_cast<std::size_t>(at)] = std::move(meaning);
    } else if (FUsedAlphabetUnicode[static_cast<std::size_t>(at)].empty()) {
      // A glyph first met as the tail of a cluster learns its own meaning.
      FUsedAlphabetUnicode[static_cast<std::size_t>(at)] = std::move(meaning);
    }
    result.Data.push_back(static_cast<char16_t>(g.glyph));
  }
  // Groups whose glyphs do not read as their text are told with their
  // text, and a word (adjacent groups between spaces, of one direction)
  // with a glyph moved from the pen as a whole.
  //
  // Right-to-left text is read two ways. Readers that take the map alone
  // (pdf.js) read a run's glyphs from the right, each glyph's entry as it
  // stands, so the map holds every text in the text's order (lam, then
  // alef for the lam-alef ligature). Readers that take told texts (poppler)
  // lay the characters of each glyph's entry, and of each told text, from
  // the left across the glyphs and then turn the whole run around, which
  // reads an entry of several characters last first: a right-to-left group
  // is told wherever its glyphs' entries read so otherwise, and every
  // right-to-left told text is written last character first, which such a
  // reader turns back into the text's order.
  //
  // Such a reader also takes a line's blanks next to a run written against
  // the paragraph's direction (a Latin word or a number in a right-to-left
  // line, a Hebrew word in a left-to-right one) into that run, and so moves
  // a blank from one side of the run to the other: where a run of either
  // direction meets one drawn before it of the other, the group at the
  // meeting is told with a direction mark between them, which makes the
  // run end there.
  struct TPart {
    std::size_t first = 0, count = 0;
    std::u16string shown;  // as readers read the glyphs' entries, or the told text
    bool told = false, rtl = false, space = false, moved = false;
    // Invisible marks told before and after the group's text, as drawn.
    std::u16string before, after;
  };
  std::vector<TPart> parts;
  for (std::size_t k = 0; k < count;) {
    const TGlyph& head = glyphs[k];
    const std::size_t n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(head.group_size, 1)), 1, count - k);
    if (head.group_size > 0) {
      result.Groups.push_back(
          {k, n, static_cast<std::size_t>(head.group_start), static_cast<std::size_t>(head.group_length)});
      TPart part{k, n, {}, false, head.group_rtl, true, false, {}, {}};
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = head.group_rtl ? k + n - 1 - i : k + i;
        const std::u16string& entry = FUsedAlphabetUnicode[static_cast<std::size_t>(FAlphabetIndex[result.Data[at]])];
        part.shown += head.group_rtl ? LastFirst(entry) : entry;
        part.space = part.space && result.SpaceGlyphs[at];
        part.moved = part.moved || result.XOffsets[at] != 0 || result.YOffsets[at] != 0;
      }
      std::u16string want = head.group_text;
      if (FForceAnsi) {
        for (char16_t& u : want) u = static_cast<char16_t>(u & 0xFF);
      }
      // A glyph for a missing character reads as U+FFFD, so its group is
      // told its characters (a glyph given by index has none to tell).
      if (part.shown != want && !want.empty()) {
        part.told = true;
        part.shown = std::move(want);
      }
      // Such a reader takes a separator or sign of numbers between
      // right-to-left words (a comma after a Hebrew word) for a
      // left-to-right run of its own, which takes the blank drawn left of
      // it and reads it after the sign: told after a right-to-left mark,
      // the sign stands alone.
      if (head.group_rtl && HoldsNumberSign(part.shown)) part.told = true;
      parts.push_back(std::move(part));
    }
    k += n;
  }
  // A line of text that holds right-to-left text is told whole, in the two
  // forms that such readers need on a page of either direction
  // (reader_order.h): they read it in the text's order whatever runs it
  // holds and whatever else the page holds, and readers that cut their
  // text where a span starts or ends (pdf.js) take the line as one piece,
  // which they turn around as a whole.
  if (!IsIndexes && std::any_of(parts.begin(), parts.end(), [](const TPart& p) { return p.rtl; })) {
    std::u16string line = zetfonts::WithoutLayoutControls(text);
    if (FForceAnsi) {
      for (char16_t& u : line) u = static_cast<char16_t>(u & 0xFF);
    }
    TToldLine told = ToldLine(line);
    result.ReaderBalance = zetpdf::ReaderBalance(told.RightToLeftPage);
    if (told.LeftToRightPage == told.RightToLeftPage) told.LeftToRightPage.clear();
    result.ActualTexts.push_back({0, count, std::move(told.RightToLeftPage), std::move(told.LeftToRightPage)});
    if (!FFileLoaded) GetFontFile();
    return result;
  }
  // Where a left-to-right run follows a right-to-left one in drawing order:
  // in a right-to-left line a right-to-left mark before the former, in a
  // left-to-right line a left-to-right mark after the latter.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i - 1].rtl || parts[i].rtl) continue;
    TPart& at = rtl ? parts[i] : parts[i - 1];
    (rtl ? at.before : at.after) = rtl ? u"\u200F" : u"\u200E";
    at.told = true;
  }
  // The text told for a part (or a word of parts) as drawn.
  auto drawn = [](const TPart& first, const TPart& last, std::u16string text, bool right_to_left) {
    return first.before + (right_to_left ? ToldRightToLeft(text) : std::move(text)) + last.after;
  };
  for (std::size_t i = 0; i < parts.size();) {
    std::size_t j = i + 1;
    if (!parts[i].space) {
      while (j < parts.size() && !parts[j].space && parts[j].rtl == parts[i].rtl &&
             parts[j].first == parts[j - 1].first + parts[j - 1].count) {
        ++j;
      }
    }
    const bool moved = std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(i),
                                   parts.begin() + static_cast<std::ptrdiff_t>(j), [](const TPart& p) { return p.moved; });
    if (moved && (j - i > 1 || parts[i].count > 1)) {
      TActualText word{parts[i].first, 0, {}, {}};
      for (std::size_t at = i; at < j; ++at) {
        word.Count += parts[at].count;
        // A right-to-left word's parts are drawn last first.
        word.Text += parts[parts[i].rtl ? i + j - 1 - at : at].shown;
      }
      word.Text = drawn(parts[i], parts[j - 1], std::move(word.Text), parts[i].rtl);
      result.ActualTexts.push_back(std::move(word));
    } else {
      for (std::size_t at = i; at < j; ++at) {
        if (!parts[at].told) continue;
        result.ActualTexts.push_back(
            {parts[at].first, parts[at].count, drawn(parts[at], parts[at], std::move(parts[at].shown), parts[at].rtl), {}});
      }
    }
    i = j;
  }
  // What such readers count of the line: the told texts, and the entries
  // of the glyphs outside them.
  std::size_t next = 0;
  for (const TActualText& span : result.ActualTexts) {
    for (; next < span.First && next < count; ++next) {
      result.ReaderBalance += zetpdf::ReaderBalance(FUsedAlphabetUnicode[static_cast<std::size_t>(FAlphabetIndex[result.Data[next]])]);
    }
    result.ReaderBalance += zetpdf::ReaderBalance(span.Text);
    next = std::max(next, span.First + span.Count);
  }
  for (; next < count; ++next) {
    result.ReaderBalance += zetpdf::ReaderBalance(FUsedAlphabetUnicode[static_cast<std::size_t>(FAlphabetIndex[result.Data[next]])]);
  }
  // A line without right-to-left text that such readers would read
  // otherwise on a page they take for right to left (one that ends in a
  // point or a bracket): told whole there, as on a left-to-right page,
  // with right-to-left marks at its end that even out its count.
  if (!IsIndexes && count > 0) {
    std::u16string line = zetfonts::WithoutLayoutControls(text);
    if (FForceAnsi) {
      for (char16_t& u : line) u = static_cast<char16_t>(u & 0xFF);
    }
    std::u16string told = ToldLine(line).RightToLeftPage;
    if (told != line) {
      const int more = zetpdf::ReaderBalance(told) - result.ReaderBalance;
      if (more > 0) told.append(static_cast<std::size_t>(more), u'\u200F');
      if (more < 0) told.insert(0, static_cast<std::size_t>(-more), u'\u200E');
      TActualText whole{0, count, std::move(told), {}};
      whole.RightToLeftPageOnly = true;
      result.ActualTexts.push_back(std::move(whole));
    }
  }
  if (!FFileLoaded) GetFontFile();
  return result;
}

TRemapedString TrpxPDFFont::SoftRemapString(std::u16string_view str, bool rtl, bool PdfA,
                                            bool IsIndexes) {
  const std::u16string_view given = str;
  std::u16string stripped;
  if (!IsIndexes) {
    stripped = StripControlCharacters(str);
    str = stripped;
  }
  if (str.empty()) return {};
  if (PdfA && SourceFont.Name.find("Arial") != std::string::npos) {
    // Each character's own glyph registered with its own character first.
    for (std::u16string_view c : Characters(str, false)) RemapString(c, rtl, false, PdfA);
  }
  FIsLigatureless = IsLigaturelessFont(SourceFont.Name);
  TRemapedString result = RemapString(str, rtl, IsIndexes, PdfA);
  if (FIsLigatureless && result.IsHasLigatures) {
    // A font whose ligatures are split: each cluster shaped alone.
    result = RemapString(str, rtl, IsIndexes, PdfA, true);
  }
  if (str.size() != given.size()) {
    // The stretches in the text as given: a control character taken out
    // goes with the stretch before it.
    std::vector<std::size_t> at;  // the unit of `given` of each unit of `str`, and its end
    at.reserve(str.size() + 1);
    for (std::size_t i = 0; i < given.size(); ++i) {
      if (!IsControl(given[i])) at.push_back(i);
    }
    at.push_back(given.size());
    for (TRemapedString::TGroup& g : result.Groups) {
      const std::size_t end = std::min(g.Start + g.Length, at.size() - 1);
      g.Start = at[std::min(g.Start, at.size() - 1)];
      g.Length = at[end] - g.Start;
    }
  }
  return result;
}

long double TrpxPDFFont::SpaceAdjustment(const TRemapedString& RS, long double TextWidth,
                                         long double FontSize) const {
  if (RS.SpacesCount == 0) return 0;
  long double width = RS.Width;
  if (FontSize != 0) width -= TextWidth * 1000 / FontSize;
  return width / RS.SpacesCount;
}

void TrpxPDFFont::GetFontFile() {
  if (FFileLoaded) return;
  FFileLoaded = true;
  FFontData = Fface->file_bytes();
  TrueTypeTables = std::make_unique<TrueTypeCollection>();
  TrueTypeTables->Initialize(FFontData);
  // The face the font layer measured with is the one to take when no face
  // carries the font's own name (a substituted family).
  Fttf = TrueTypeTables->LoadFont(SourceFont.Name, SourceFont.Style.Contains(fsBold),
                                  SourceFont.Style.Contains(fsItalic), Fface->face_index());
}

void TrpxPDFFont::PackTTFFont() {
  if (FPacked) return;
  GetFontFile();
  if (Fttf == nullptr) return;
  std::string subset;
  if (TrueTypeTables->PackFont(Fttf, FUsedAlphabet, subset)) {
    FFontData = std::make_shared<const std::string>(std::move(subset));
    FSubset = true;
  }
  FPacked = true;
  for (std::size_t i = 0; i < FUsedAlphabet.size(); ++i) {
    const std::u16string& u = FUsedAlphabetUnicode[i];
    if (u != u" " && u != u"\u00A0" && FWidths[i] != -1) FWidths[i] = Fttf->get_GlyphWidth(FUsedAlphabet[i]);
  }
}

std::string TrpxPDFFont::GetFontName() const {
  std::string name = zet::Utf8ToAnsi(SourceFont.Name);
  if (Fttf != nullptr && !Fttf->SubstitutionName().empty()) {
    const zet::WideString family = Fttf->FamilyName();
    if (!family.empty() && family.find(u'?') == zet::WideString::npos) {
      name = zet::WideToAnsi(family);
    }
  }
  // "#" first, so that the escapes written below stay escapes.
  ReplaceAll(name, "#", "#23");
  static const std::pair<std::string_view, std::string_view> kEscapes[] = {
      {" ", "#20"}, {"(", "#28"}, {")", "#29"}, {"%", "#25"}, {"<", "#3C"}, {">", "#3E"},
      {"[", "#5B"}, {"]", "#5D"}, {"{", "#7B"}, {"}", "#7D"}, {"/", "#2F"},
  };
  for (const auto& [from, to] : kEscapes) ReplaceAll(name, from, to);
  std::string unused, suffix;
  if (SourceFont.Style.Contains(fsBold) && !BoldSimulation(SourceFont, unused)) suffix += "Bold";
  if (SourceFont.Style.Contains(fsItalic) && !ItalicSimulation(SourceFont, unused)) {
    suffix += "Italic";
  }
  if (!suffix.empty()) name += "," + suffix;
  // Control characters have no place in a name either.
  std::string clean;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x21) {
      constexpr char kHex[] = "0123456789ABCDEF";
      clean += '#';
      clean += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      clean += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      clean += c;
    }
  }
  return PdfNameEscapeHigh(clean);
}

}  // namespace zetpdf
