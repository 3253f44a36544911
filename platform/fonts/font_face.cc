// FontFace: FreeType for the face's tables, HarfBuzz for shaping.
#include "platform/fonts/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_FONT_FORMATS_H
#include FT_ADVANCES_H

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/fonts/bidi.h"
#include "platform/fonts/font_error.h"
#include "platform/fonts/grapheme.h"

namespace zetfonts {

namespace {

// The characters a glyph was made from: a stretch of code units.
struct CharacterSpan {
  int start = 0, length = 0;
};

// The combining class by which the shaper orders the marks of a letter
// before it composes and joins them: Unicode's, with HarfBuzz's own order
// for Hebrew points (shin and sin dot first, then dagesh, rafe, holam, the
// vowels), Arabic harakat (shadda first), the Telugu length marks (not
// reordered) and the Tibetan vowel signs (u before i).
unsigned ShapingCombiningClass(hb_unicode_funcs_t* ufuncs, char32_t c) {
  const unsigned ccc = hb_unicode_combining_class(ufuncs, c);
  static constexpr std::uint8_t kHebrew[] = {22, 15, 16, 17, 23, 18, 19, 20, 21, 14, 24, 12, 25, 13, 10, 11, 26};
  static constexpr std::uint8_t kArabic[] = {28, 29, 30, 31, 32, 33, 27, 34, 35};
  if (ccc >= 10 && ccc <= 26) return kHebrew[ccc - 10];
  if (ccc >= 27 && ccc <= 35) return kArabic[ccc - 27];
  switch (ccc) {
    case 84:
    case 91: return 0;
    case 130: return 132;
    case 132: return 131;
    default: return ccc;
  }
}

bool IsLetter(hb_unicode_general_category_t category) {
  switch (category) {
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER: return true;
    default: return false;
  }
}

// The stretch of the text each glyph of a shaped run (in HarfBuzz's order)
// was made from. Each code unit belongs to one cluster: its own when a
// glyph starts there, else the cluster before it, for a character that
// went into a glyph of several characters (a ligature, a letter composed
// with its mark) or drew nothing (an invisible character). Before it
// composes and joins marks, the shaper puts the marks of a letter in order
// (ShapingCombiningClass), so a mark that starts no cluster joins the
// cluster before it in that order: fatha written before shadda went into
// the glyph of the two that carries shadda's cluster, not into the letter,
// and a shin dot written after qamats into the shin.
//
// A letter that starts no cluster went into the glyph of a letter before
// it (a ligature). When marks of that letter stand between the two in the
// text, the cluster before the joined letter is a mark's (lam, fatha, alef
// drawn as the lam-alef glyph and the fatha's), which cannot hold a letter;
// the letter belongs to the nearest cluster before it that draws more than
// marks. Only a virama joins the letter after it into its own glyph (a
// subjoined consonant).
std::vector<CharacterSpan> CharactersOfClusters(std::u16string_view text, const TextRun& run,
                                                const hb_glyph_info_t* info, const std::vector<bool>& is_mark,
                                                unsigned count) {
  const std::size_t begin = static_cast<std::size_t>(run.start);
  const std::size_t end = begin + static_cast<std::size_t>(run.length);
  std::vector<bool> starts(end - begin, false);
  for (unsigned i = 0; i < count; ++i) {
    if (info[i].cluster >= begin && info[i].cluster < end) starts[info[i].cluster - begin] = true;
  }
  // The cluster each unit belongs to (-1: before the first one).
  std::vector<int> owner(end - begin, -1);
  int last = -1;
  for (std::size_t u = begin; u < end; ++u) {
    // The second unit of a surrogate pair never starts a cluster.
    if (starts[u - begin]) last = static_cast<int>(u);
    owner[u - begin] = last;
  }
  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  struct Mark {
    unsigned combining_class;
    std::size_t at, units;
  };
  std::vector<Mark> marks;
  for (std::size_t u = begin; u < end;) {
    // A stretch of marks with combining classes other than 0.
    marks.clear();
    std::size_t v = u;
    while (v < end) {
      std::size_t units = 1;
      const unsigned ccc = ShapingCombiningClass(ufuncs, CodePointAt(text, v, &units));
      if (ccc == 0) break;
      marks.push_back({ccc, v, std::min(units, end - v)});
      v += units;
    }
    if (marks.size() > 1) {
      std::stable_sort(marks.begin(), marks.end(),
                       [](const Mark& a, const Mark& b) { return a.combining_class < b.combining_class; });
      int previous = u > begin ? owner[u - 1 - begin] : -1;
      for (const Mark& m : marks) {
        if (starts[m.at - begin]) {
          previous = static_cast<int>(m.at);
          continue;
        }
        for (std::size_t k = 0; k < m.units; ++k) owner[m.at + k - begin] = previous;
      }
    }
    if (v == u) {
      std::size_t units = 1;
      CodePointAt(text, u, &units);
      v = u + units;
    }
    u = v;
  }
  // Clusters whose glyphs are all marks.
  std::vector<bool> marks_only(end - begin, true);
  for (unsigned i = 0; i < count; ++i) {
    if (info[i].cluster >= begin && info[i].cluster < end && !is_mark[i]) marks_only[info[i].cluster - begin] = false;
  }
  for (std::size_t u = begin; u < end;) {
    std::size_t units = 1;
    const char32_t c = CodePointAt(text, u, &units);
    units = std::min(units, end - u);
    const int at = owner[u - begin];
    if (!starts[u - begin] && at >= 0 && marks_only[static_cast<std::size_t>(at) - begin] &&
        IsLetter(hb_unicode_general_category(ufuncs, c))) {
      std::size_t units_at = 1;
      const char32_t first = CodePointAt(text, static_cast<std::size_t>(at), &units_at);
      const unsigned ccc = hb_unicode_combining_class(ufuncs, first);
      int letter = -1;
      for (std::size_t v = static_cast<std::size_t>(at); ccc != 0 && ccc != 9 && v-- > begin;) {
        if (starts[v - begin] && !marks_only[v - begin]) {
          letter = static_cast<int>(v);
          break;
        }
      }
      if (letter >= 0) {
        for (std::size_t k = 0; k < units; ++k) owner[u + k - begin] = letter;
      }
    }
    u += units;
  }
  // Each cluster from its first unit to its last.
  std::vector<CharacterSpan> by_start(end - begin);
  for (std::size_t u = begin; u < end; ++u) {
    if (owner[u - begin] < 0) continue;
    CharacterSpan& s = by_start[static_cast<std::size_t>(owner[u - begin]) - begin];
    if (s.length == 0) s.start = static_cast<int>(u);
    s.length = static_cast<int>(u) + 1 - s.start;
  }
  std::vector<CharacterSpan> out(count);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t c = info[i].cluster;
    out[i] = c >= begin && c < end ? by_start[c - begin] : CharacterSpan{static_cast<int>(c), 0};
  }
  return out;
}

// For each glyph of a shaped run (in drawing order, made from the stretches
// `spans` of the text), whether it is the last glyph of its grapheme in
// drawing order. Graphemes are the smallest stretches of the text that
// are drawn by glyphs of their own, following one another in the text's
// order (a right-to-left run's glyphs come last first), and that start at
// a grapheme boundary of the run's text (grapheme.h).
std::vector<bool> GraphemeEnds(std::u16string_view text, const TextRun& run, const std::vector<CharacterSpan>& spans,
                               bool right_to_left) {
  const std::size_t m = spans.size();
  const std::size_t begin = static_cast<std::size_t>(run.start);
  // For each code unit of the run (and its end): a character starting there
  // continues the grapheme before it.
  std::vector<bool> continues = GraphemeBoundaries(text.substr(begin, static_cast<std::size_t>(run.length)));
  continues.flip();
  continues.front() = continues.back() = false;
  auto logical = [&](std::size_t k) { return right_to_left ? m - 1 - k : k; };
  std::vector<int> later_start(m + 1, std::numeric_limits<int>::max());
  for (std::size_t k = m; k-- > 0;) later_start[k] = std::min(later_start[k + 1], spans[logical(k)].start);
  // Each glyph's grapheme, numbered in the text's order.
  std::vector<std::size_t> grapheme(m, 0);
  std::size_t number = 0;
  int hi = std::numeric_limits<int>::min();
  for (std::size_t k = 0; k < m; ++k) {
    const CharacterSpan& s = spans[logical(k)];
    hi = std::max(hi, s.start + std::max(s.length, 1));
    grapheme[logical(k)] = number;
    const std::size_t next = std::min(static_cast<std::size_t>(std::max(hi, run.start)) - begin, continues.size() - 1);
    if (later_start[k + 1] >= hi && !continues[next]) ++number;
  }
  std::vector<bool> ends(m, true);
  for (std::size_t i = 0; i + 1 < m; ++i) ends[i] = grapheme[i] != grapheme[i + 1];
  return ends;
}

// Font files larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaxFontFileSize = std::uintmax_t{1} << 30;

// The process's FreeType library. Deliberately never destroyed: faces held
// in static caches may outlive any static object.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  std::mutex mutex;  // FT_New_*_Face and FT_Done_Face on this library
};

FreeTypeLibrary& Library() {
  static FreeTypeLibrary* lib = [] {
    auto* l = new FreeTypeLibrary;
    if (FT_Init_FreeType(&l->library) != 0) {
      delete l;
      throw FontError("The FreeType library cannot be initialised");
    }
    return l;
  }();
  return *lib;
}

int RoundToEm(long font_units, int upem) {
  return static_cast<int>(std::lround(static_cast<double>(font_units) * 1000.0 / upem));
}

}  // namespace

struct FontFace::Native {
  FT_Face ft = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  bool has_glyph_classes = false;
};

FontFace::FontFace(std::shared_ptr<const std::string> bytes, int face_index, std::string path)
    : bytes_(std::move(bytes)),
      face_index_(face_index),
      path_(std::move(path)),
      native_(std::make_unique<Native>()) {}

FontFace::~FontFace() {
  if (native_->hb_font != nullptr) hb_font_destroy(native_->hb_font);
  if (native_->hb_face != nullptr) hb_face_destroy(native_->hb_face);
  if (native_->ft != nullptr) {
    FreeTypeLibrary& lib = Library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    FT_Done_Face(native_->ft);
  }
}

std::shared_ptr<const FontFace> FontFace::Load(const std::string& path, int face_index) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw FontError("The font file \"" + path + "\" cannot be read");
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFontFileSize) {
    throw FontError("The font file \"" + path + "\" cannot be read");
  }
  auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes->data(), size)) {
    throw FontError("The font file \"" + path + "\" cannot be read");
  }
  return FromBytes(std::move(bytes), face_index, path);
}

std::shared_ptr<const FontFace> FontFace::FromBytes(std::shared_ptr<const std::string> bytes,
                                                    int face_index, std::string path) {
  if (!bytes) throw FontError("No font data");
  std::shared_ptr<FontFace> face(new FontFace(std::move(bytes), face_index, std::move(path)));
  face->Open();
  return face;
}

bool FontFace::is_collection() const {
  return bytes_->size() >= 4 && std::memcmp(bytes_->data(), "ttcf", 4) == 0;
}

int FontFace::ToEm(long font_units) const {
  return static_cast<int>(static_cast<long long>(font_units) * 1000 / metrics_.units_per_em);
}

void FontFace::Open() {
  const std::string where = path_.empty() ? std::string("font data") : "\"" + path_ + "\"";
  if (face_index_ < 0) throw FontError("No face " + std::to_string(face_index_) + " in " + where);
  {
    FreeTypeLibrary& lib = Library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (FT_New_Memory_Face(lib.library, reinterpret_cast<const FT_Byte*>(bytes_->data()),
                           static_cast<FT_Long>(bytes_->size()), face_index_, &native_->ft) != 0) {
      native_->ft = nullptr;
      throw FontError("The font " + where + " cannot be read (face " +
                      std::to_string(face_index_) + ")");
    }
  }
  FT_Face ft = native_->ft;
  if (!FT_IS_SFNT(ft) || ft->units_per_EM == 0) {
    throw FontError("The font " + where + " is not a TrueType or OpenType font");
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);  // absent: no character maps to a glyph
  family_ = ft->family_name != nullptr ? ft->family_name : "";
  style_ = ft->style_name != nullptr ? ft->style_name : "";
  num_glyphs_ = static_cast<int>(ft->num_glyphs);
  {
    const char* format = FT_Get_Font_Format(ft);
    // With no buffer, FT_Load_Sfnt_Table only reports the table's length.
    FT_ULong glyf_length = 0, loca_length = 0;
    truetype_outlines_ = format != nullptr && std::strcmp(format, "TrueType") == 0 &&
                         FT_Load_Sfnt_Table(ft, TTAG_glyf, 0, nullptr, &glyf_length) == 0 &&
                         FT_Load_Sfnt_Table(ft, TTAG_loca, 0, nullptr, &loca_length) == 0;
  }

  // Metrics.
  OutlineMetrics& m = metrics_;
  const int upem = ft->units_per_EM;
  m.units_per_em = upem;
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  if (os2 != nullptr && os2->version == 0xFFFF) os2 = nullptr;  // FreeType's "no table"
  if (head != nullptr) {
    m.font_box_left = RoundToEm(head->xMin, upem);
    m.font_box_bottom = RoundToEm(head->yMin, upem);
    m.font_box_right = RoundToEm(head->xMax, upem);
    m.font_box_top = RoundToEm(head->yMax, upem);
  }
  if (post != nullptr) {
    m.italic_angle = static_cast<double>(post->italicAngle) / 65536.0;
    m.fixed_pitch = post->isFixedPitch != 0;
  }
  if (os2 != nullptr) {
    m.ascent = RoundToEm(os2->sTypoAscender, upem);
    m.descent = RoundToEm(os2->sTypoDescender, upem);
    m.line_gap = RoundToEm(os2->sTypoLineGap, upem);
    m.win_ascent = RoundToEm(os2->usWinAscent, upem);
    m.win_descent = RoundToEm(os2->usWinDescent, upem);
    m.weight = os2->usWeightClass;
    m.avg_char_width = RoundToEm(os2->xAvgCharWidth, upem);
    m.first_char = static_cast<char16_t>(os2->usFirstCharIndex);
    m.last_char = static_cast<char16_t>(os2->usLastCharIndex);
    if (os2->version >= 2) {
      if (os2->sCapHeight > 0) m.cap_height = RoundToEm(os2->sCapHeight, upem);
      if (os2->sxHeight > 0) m.x_height = RoundToEm(os2->sxHeight, upem);
      if (os2->usDefaultChar != 0) m.default_char = static_cast<char16_t>(os2->usDefaultChar);
      if (os2->usBreakChar != 0) m.break_char = static_cast<char16_t>(os2->usBreakChar);
    }
  } else if (hhea != nullptr) {
    m.ascent = RoundToEm(hhea->Ascender, upem);
    m.descent = RoundToEm(hhea->Descender, upem);
    m.line_gap = RoundToEm(hhea->Line_Gap, upem);
    m.win_ascent = m.ascent;
    m.win_descent = -m.descent;
    m.weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
  }
  if (hhea != nullptr) {
    m.max_char_width = RoundToEm(hhea->advance_Width_Max, upem);
    m.hhea_line_gap = RoundToEm(hhea->Line_Gap, upem);
  }
  m.height = m.win_ascent + m.win_descent;
  m.internal_leading = m.height - 1000;
  // Fonts without the OS/2 heights: measure "H" and "x".
  auto glyph_top = [&](char32_t c) -> std::optional<int> {
    const FT_UInt g = FT_Get_Char_Index(ft, c);
    if (g == 0 || FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
      return std::nullopt;
    }
    return RoundToEm(ft->glyph->metrics.horiBearingY, upem);
  };
  if (m.cap_height == 0) m.cap_height = glyph_top(U'H').value_or(m.ascent);
  if (m.x_height == 0) m.x_height = glyph_top(U'x').value_or(m.cap_height / 2);
  bold_ = os2 != nullptr ? os2->usWeightClass >= 600 : (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  italic_ = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || m.italic_angle != 0;

  // The reverse character map, lowest character first.
  reverse_map_.assign(static_cast<std::size_t>(std::max(num_glyphs_, 0)), u'\xFFFF');
  if (ft->charmap != nullptr) {
    FT_UInt g = 0;
    for (FT_ULong c = FT_Get_First_Char(ft, &g); g != 0 && c <= 0xFFFF;
         c = FT_Get_Next_Char(ft, c, &g)) {
      if (g < reverse_map_.size() && reverse_map_[g] == u'\xFFFF' && !(c >= 0xD800 && c <= 0xDFFF)) {
        reverse_map_[g] = static_cast<char16_t>(c);
      }
    }
  }

  // HarfBuzz over the same bytes.
  hb_blob_t* blob = hb_blob_create(bytes_->data(), static_cast<unsigned>(bytes_->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  native_->hb_face = hb_face_create(blob, static_cast<unsigned>(face_index_));
  hb_blob_destroy(blob);
  native_->hb_font = hb_font_create(native_->hb_face);
  hb_font_set_scale(native_->hb_font, upem, upem);
  hb_font_make_immutable(native_->hb_font);
  native_->has_glyph_classes = hb_ot_layout_has_glyph_classes(native_->hb_face) != 0;
}

std::uint16_t FontFace::GlyphIndex(char32_t c) const {
  std::lock_guard<std::mutex> lock(ft_mutex_);
  const FT_UInt g = FT_Get_Char_Index(native_->ft, c);
  return g <= 0xFFFF ? static_cast<std::uint16_t>(g) : 0;
}

int FontFace::GlyphAdvance(std::uint16_t glyph) const {
  if (glyph >= num_glyphs_) return 0;
  FT_Fixed advance = 0;
  {
    std::lock_guard<std::mutex> lock(ft_mutex_);
    if (FT_Get_Advance(native_->ft, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  }
  return ToEm(advance);
}

std::optional<char16_t> FontFace::CharacterOfGlyph(std::uint16_t glyph) const {
  if (glyph >= reverse_map_.size() || reverse_map_[glyph] == u'\xFFFF') return std::nullopt;
  return reverse_map_[glyph];
}

std::vector<ShapedGlyph> FontFace::ShapeRun(std::u16string_view text, const TextRun& run) const {
  std::vector<ShapedGlyph> out;
  if (run.length <= 0 || run.start < 0 ||
      static_cast<std::size_t>(run.start) + static_cast<std::size_t>(run.length) > text.size() ||
      text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return out;
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                      static_cast<int>(text.size()), static_cast<unsigned>(run.start), run.length);
  hb_buffer_set_direction(buffer, run.right_to_left() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, static_cast<hb_script_t>(run.script));
  // Invisible characters are dropped once they have done their work,
  // instead of being drawn as the space's glyph.
  unsigned flags = HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES;
  if (run.start == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (static_cast<std::size_t>(run.start + run.length) == text.size()) flags |= HB_BUFFER_FLAG_EOT;
  hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
  // Per-character clusters: marks the shaper reorders keep telling which
  // character each of them draws.
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
  // The platform's shaper placed glyphs by their own advances; pair kerning
  // would make a glyph's width depend on its neighbour.
  const hb_feature_t features[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  hb_shape(native_->hb_font, buffer, features, 1);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  std::vector<bool> is_mark(count, false);
  for (unsigned i = 0; i < count; ++i) {
    if (native_->has_glyph_classes) {
      is_mark[i] = hb_ot_layout_get_glyph_class(native_->hb_face, info[i].codepoint) ==
                   HB_OT_LAYOUT_GLYPH_CLASS_MARK;
    } else if (pos[i].x_advance == 0 && i > 0) {
      // Without glyph classes: a glyph without advance, after another
      // glyph, made from a combining mark.
      std::size_t units = 1;
      const hb_unicode_general_category_t category =
          hb_unicode_general_category(hb_unicode_funcs_get_default(), CodePointAt(text, info[i].cluster, &units));
      is_mark[i] = category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
                   category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
    }
  }
  const std::vector<CharacterSpan> spans = CharactersOfClusters(text, run, info, is_mark, count);
  const std::vector<bool> ends = GraphemeEnds(text, run, spans, run.right_to_left());
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph g;
    g.glyph = info[i].codepoint <= 0xFFFF ? static_cast<std::uint16_t>(info[i].codepoint) : 0;
    g.advance = ToEm(pos[i].x_advance);
    g.x_offset = ToEm(pos[i].x_offset);
    g.y_offset = ToEm(pos[i].y_offset);
    g.cluster = spans[i].start;
    g.cluster_length = spans[i].length;
    g.is_mark = is_mark[i];
    g.ends_grapheme = ends[i];
    out.push_back(g);
  }
  hb_buffer_destroy(buffer);
  return out;
}

std::vector<ShapedGlyph> FontFace::ShapeText(std::u16string_view text, bool rtl) const {
  const std::vector<TextRun> runs = ItemizeText(text, rtl);
  std::vector<std::uint8_t> levels;
  levels.reserve(runs.size());
  for (const TextRun& r : runs) levels.push_back(static_cast<std::uint8_t>(r.level));
  std::vector<ShapedGlyph> out;
  for (int index : VisualRunOrder(levels)) {
    const std::vector<ShapedGlyph> glyphs = ShapeRun(text, runs[static_cast<std::size_t>(index)]);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
  }
  return out;
}

std::vector<ShapedGlyph> FontFace::PlaceGlyphs(std::u16string_view glyphs) const {
  std::vector<ShapedGlyph> out;
  out.reserve(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    ShapedGlyph g;
    g.glyph = glyphs[i];
    g.advance = GlyphAdvance(g.glyph);
    g.cluster = static_cast<int>(i);
    g.cluster_length = 1;
    out.push_back(g);
  }
  return out;
}

}  // namespace zetfonts
