// One face of a font file: its bytes, metrics, character map, advances and
// shaping, in the units the PDF writer measures in.
//
// Everything a face reports is scaled to 1000 units per em, the scale of a
// font measured at 750 points on a 96 dpi device (the program's fixed
// resolution), which is also the PDF's glyph space. Advances are
// advance x 1000 / unitsPerEm truncated toward zero, the same rule the PDF
// writer applies to the font's own widths, so shaped and embedded widths
// agree; the other metrics are rounded to the nearest unit.
//
// FreeType reads the face (metrics, character map, advances); HarfBuzz
// shapes text with it. Both work on the one copy of the file's bytes that
// the face owns and hands out (file_bytes()), which is also what the PDF
// writer parses and subsets, so glyph indices always refer to that file.
//
// Thread-safety: a FontFace is immutable after loading and may be shared
// between threads. FreeType faces are not thread-safe, so each face guards
// its FreeType calls with its own mutex, and face creation and destruction
// take the process-wide FreeType library lock. HarfBuzz fonts are safe for
// concurrent shaping and need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/text_itemizer.h"

namespace zetfonts {

// The outline text metrics of a face at 1000 units per em.
struct OutlineMetrics {
  int units_per_em = 0;        // of the font file itself
  // Bounding box of all glyphs.
  int font_box_left = 0, font_box_bottom = 0, font_box_right = 0, font_box_top = 0;
  double italic_angle = 0;     // degrees counter-clockwise from the vertical
  int ascent = 0;              // typographic ascender (above the baseline, > 0)
  int descent = 0;             // typographic descender (below the baseline, < 0)
  int line_gap = 0;
  // The gap between lines that screen text layout adds below a line (the
  // horizontal header's line gap).
  int hhea_line_gap = 0;
  int win_ascent = 0;          // Windows clipping ascent (> 0)
  int win_descent = 0;         // Windows clipping descent (> 0)
  int height = 0;              // win_ascent + win_descent
  int internal_leading = 0;    // height - 1000
  int cap_height = 0;          // height of capital letters
  int x_height = 0;
  int weight = 400;            // 100 .. 900
  int avg_char_width = 0;
  int max_char_width = 0;
  char16_t first_char = 0, last_char = 0;
  char16_t default_char = 0x1F;  // drawn for characters the font lacks
  char16_t break_char = 0x20;
  bool fixed_pitch = false;
};

// One glyph of shaped text.
struct ShapedGlyph {
  std::uint16_t glyph = 0;
  int advance = 0;        // 1000 units per em
  int x_offset = 0;       // displacement from the pen position, 1000 units per em
  int y_offset = 0;
  bool is_mark = false;   // a combining mark (GDEF mark class)
  // The text the glyph was made from: its first code unit and the units up
  // to the next larger cluster start (or the run's end). Clusters are per
  // character: a combining mark keeps its own character's cluster even
  // where the shaper draws the marks of a letter in another order, a
  // ligature takes its first character's, and several glyphs made from one
  // character share its cluster. Invisible characters the shaper left out
  // (IsDefaultIgnorable) fall into the cluster before them.
  int cluster = 0;
  int cluster_length = 0;
  // The last glyph, in drawing order, of a grapheme: a letter with its
  // marks, the letters of a ligature, the glyphs of a syllable the shaper
  // reordered, an emoji sequence. Character spacing goes after such a glyph
  // only, so it widens the gaps between graphemes and never moves a mark
  // off its letter.
  bool ends_grapheme = true;
};

class FontFace {
 public:
  // Loads face `face_index` of the font file at `path`. Throws FontError
  // when the file cannot be read or holds no such face.
  static std::shared_ptr<const FontFace> Load(const std::string& path, int face_index);
  // The same over bytes already in memory; `path` is only reported.
  static std::shared_ptr<const FontFace> FromBytes(std::shared_ptr<const std::string> bytes,
                                                   int face_index, std::string path = {});

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& path() const { return path_; }
  int face_index() const { return face_index_; }
  // The whole file: for a face of a collection, the whole collection.
  const std::shared_ptr<const std::string>& file_bytes() const { return bytes_; }
  bool is_collection() const;
  const std::string& family_name() const { return family_; }
  const std::string& style_name() const { return style_; }
  bool is_bold() const { return bold_; }
  bool is_italic() const { return italic_; }
  // Outlines in a "glyf" table (not CFF, not bitmaps only).
  bool has_truetype_outlines() const { return truetype_outlines_; }
  int num_glyphs() const { return num_glyphs_; }
  const OutlineMetrics& metrics() const { return metrics_; }

  // The glyph of a character in the face's Unicode character map; 0 when
  // it has none.
  std::uint16_t GlyphIndex(char32_t c) const;
  // The advance of a glyph (the last advance for glyphs past the face's
  // numberOfHMetrics); 0 for an index the face does not have.
  int GlyphAdvance(std::uint16_t glyph) const;
  // The reverse character map: the lowest BMP character that the face maps
  // to `glyph`, or nothing.
  std::optional<char16_t> CharacterOfGlyph(std::uint16_t glyph) const;

  // Shapes one run of `text` (the whole paragraph, for context) with
  // kerning off, as the platform's shaper placed glyphs. The glyphs come in
  // visual order (for a right-to-left run the leftmost glyph first).
  // Invisible characters (IsDefaultIgnorable) steer shaping but leave no
  // glyph: neither the space's glyph nor any width.
  std::vector<ShapedGlyph> ShapeRun(std::u16string_view text, const TextRun& run) const;
  // The whole of `text` as one paragraph (right-to-left when `rtl`):
  // itemized into runs, each shaped, the runs in visual order.
  std::vector<ShapedGlyph> ShapeText(std::u16string_view text, bool rtl) const;
  // Places glyphs given by index (one per code unit of `glyphs`) without
  // shaping: their advances, no offsets, each its own cluster.
  std::vector<ShapedGlyph> PlaceGlyphs(std::u16string_view glyphs) const;

 private:
  struct Native;  // FreeType and HarfBuzz objects
  FontFace(std::shared_ptr<const std::string> bytes, int face_index, std::string path);
  void Open();
  int ToEm(long font_units) const;  // advances: truncated

  std::shared_ptr<const std::string> bytes_;
  int face_index_ = 0;
  std::string path_;
  std::unique_ptr<Native> native_;
  mutable std::mutex ft_mutex_;  // guards the FreeType face
  std::string family_, style_;
  bool bold_ = false, italic_ = false;
  bool truetype_outlines_ = false;
  int num_glyphs_ = 0;
  OutlineMetrics metrics_;
  std::vector<char16_t> reverse_map_;  // per glyph; 0xFFFF = none
};

}  // namespace zetfonts
