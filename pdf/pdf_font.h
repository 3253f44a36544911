// TrpxPDFFont: one font of a PDF document, written as a Type0 font with
// the Identity-H encoding over a CIDFontType2 whose CIDs are the glyph
// indices of the embedded TrueType font program (/CIDToGIDMap /Identity).
//
// The font measures with the font layer at 1000 units per em (the scale of
// a 750-point font at the fixed 96 dpi), which is the PDF's glyph space, so
// advances go into the PDF unchanged. Shaping (zetfonts) itemizes the text
// into runs of one direction and script, orders the runs visually, forms
// ligatures and places combining marks; every glyph used is registered once
// with its advance and the Unicode character it stands for, which become
// the font's width array and ToUnicode map. The font file's bytes are the
// very bytes the font layer shaped with, so glyph indices always match the
// embedded program; it is parsed after the first shaping and subset once,
// when the font objects are written (pdf_export's WriteFontObjects).
//
// Widths and places: every glyph's /W entry is its advance in the font
// (hmtx, in thousandths of an em), as the embedded program has it. Each
// glyph is drawn where the shaper put it, at the pen plus its offsets (a
// mark over its letter, a vowel sign under its consonant), and the pen
// moves by the shaper's advances, so a line is exactly as wide as shaped:
// the text-showing operator moves the pen before a glyph by its horizontal
// offset and after it by the difference of the shaped and the font's
// advance (Corrections), and raises a glyph by its vertical offset with the
// text rise ("Ts"). /W still agrees with the font program.
//
// Which text a glyph stands for (the ToUnicode map): a glyph that is the
// only glyph of its cluster stands for the whole cluster, so a ligature
// stands for the characters it joins ("ffi" for the "ffi" ligature, never
// its presentation form U+FB03), a character outside the Basic Multilingual
// Plane for both of its code units, and a base letter with a combining mark
// drawn as one glyph for the composed character ("u" + U+0308 is "ü"). In a
// cluster drawn with as many glyphs as it has characters each glyph stands
// for its own; in any other cluster the first glyph carries the cluster's
// text and the others stand for nothing. Glyphs given by index stand for the
// character the font's own character map gives them, if any. Glyph 0, which
// the font draws for every character it lacks, stands for U+FFFD whatever
// character first needed it. A glyph that stands for nothing has no entry in
// the map. The glyph a space draws always stands for the space (at the
// space's width), even when another character borrowed it first.
//
// A glyph has one entry for the whole document, and it is the one true for
// the glyph itself: where the text of a glyph's first use is not what the
// font's character map says the glyph draws (a parenthesis mirrored in
// right-to-left text is the other parenthesis' glyph, a vowel the shaper
// split into two glyphs, a mark that went into a precomposed glyph), the
// glyph stands for its own character and the first use is told as below.
//
// Every entry of the map is in the text's own order, in right-to-left text
// too: the lam-alef ligature stands for lam, then alef. Readers that take
// the map alone (pdf.js) read the glyphs of a right-to-left run from the
// right and each glyph's entry as it stands.
//
// Reading order: a line of text that holds right-to-left text is shown
// inside one marked-content span whose /ActualText tells the whole line,
// in the two forms that readers which honour it (poppler) need on a page
// of either direction (reader_order.h); the page keeps the form it needs
// when it is finished (TrpxPDFExport::SettlePageText). One span for the
// line, and none inside it, because readers that take the glyphs' entries
// (pdf.js) cut their text where a span starts or ends and would read the
// pieces of a right-to-left line in drawing order.
//
// In other lines, and in glyphs given by index, the glyphs are cut into
// the smallest groups that draw a stretch of the text on their own (a
// syllable whose vowel sign is drawn before its consonant is one group).
// Where a group's glyphs, read by their entries, do not give the group's
// text, the group is shown inside a span whose /ActualText is that text
// (ActualTexts), which readers that honour it take instead. Those readers
// lay out the characters of an entry and of a told text from the left and
// then turn a right-to-left run around: a right-to-left group (of glyphs
// given by index) is told wherever its entries read otherwise that way (a
// ligature's), and right-to-left told texts stand last character first
// (RemapString). Where a run meets one of the other direction drawn before
// it, a direction mark told at the meeting keeps such a reader from moving
// the blank between them to the run's other side; so does one told before
// a separator or sign of numbers in right-to-left text (a comma, colon,
// slash, percent or currency sign), which such a reader takes for part of
// a number. A group with a glyph for a character the font lacks is told
// its characters as written, the invisible ones after it (joiners,
// variation selectors, tags) included, where the glyph itself can only
// read as U+FFFD. A word (the groups between two spaces) with a glyph the
// shaper moved from the pen is shown in one such span as a whole: readers
// that cut words by where glyphs stand would otherwise take a mark over
// its letter for the start of another word, or of another line when it is
// raised.
//
// Fonts on the ligature-free list (pdf_font_lists.h) show no ligature
// across letters: text in which their shaping joins characters is shaped
// again cluster by cluster (zetfonts::ClusterEnd: a letter with its marks
// and joiners, a conjunct), each cluster alone but with the text around it
// as context, so a letter keeps its marks (and its joining form) and no
// mark is drawn on a dotted circle of its own.
//
// Control characters (C0, DEL and C1) are not text a report shows: they are
// taken out before shaping instead of being drawn as the font's box for a
// missing character. Invisible characters (soft hyphen, zero width space and
// joiners, direction marks, variation selectors: zetfonts::
// IsDefaultIgnorable) are shaped with the text, so they still steer joining,
// direction and glyph variants, but leave no glyph and no width. Those that
// make their word another word (the joiners, variation selectors:
// zetfonts::ChangesItsWord) stay in the text of their group, which is then
// told to readers (/ActualText); the others leave no text.
//
// A character the face lacks is drawn as the face's box for missing
// characters (glyph 0). PDF/A forbids text that shows glyph 0: there such a
// character is drawn as the face's U+FFFD (REPLACEMENT CHARACTER) when it
// has one and is left out otherwise; where that leaves its group without a
// glyph, the face's zero width space (no ink, no room, standing for U+FFFD
// like the box; one for several such groups in a row, which would
// otherwise stand at one place, where readers drop a character told twice
// there, and none taking character spacing) stays so that the group can
// still be told its characters;
// a face without one has the group drawn beside it tell them with its own
// (the one before it, at the start of a line the one after; a stretch of
// the other direction, such as the digits of a number in a right-to-left
// line, whole and between direction marks of the telling group's). Either
// way one warning (zetfonts::FontWarning) per font and character names the
// face that lacks it, the font it stands in for when that is another
// family, and what the document shows.
//
// Not thread-safe: a font belongs to the export that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/pdf_text_operands.h"
#include "pdf/truetype_collection.h"
#include "platform/fonts/font_face.h"
#include "platform/report/report_view.h"
#include "platform/text/basic_types.h"

namespace zetpdf {

// The result of shaping a text.
struct TRemapedString {
  zet::WideString Data;          // glyph indices, one code unit per glyph
  int Width = 0;                 // sum of the advances, combining glyphs left out
  int SpacesCount = 0;           // spaces of the text
  bool IsValidCharWidth = true;  // every advance is below 65535
  std::vector<int> CharWidth;    // one advance per glyph (backwards for right-to-left)
  bool IsHasLigatures = false;   // fewer glyphs than characters
  // One per glyph (Data order): how much the font's own advance of the
  // glyph (its /W entry) exceeds the advance it is drawn with, in
  // thousandths of the text size; a "TJ" correction after the glyph.
  std::vector<int> Corrections;
  // One per glyph (Data order): where the shaper puts the glyph from the
  // pen position, to the right and up, in thousandths of the text size
  // (a mark over or under its letter).
  std::vector<int> XOffsets, YOffsets;
  // Groups of glyphs whose text readers need told (ascending).
  std::vector<TActualText> ActualTexts;
  // One per glyph (Data order): the glyph draws a space of the text, where
  // a justified line widens.
  std::vector<bool> SpaceGlyphs;
  // One per glyph (Data order): the glyph is the last of its grapheme in
  // drawing order (zetfonts::ShapedGlyph::ends_grapheme), where character
  // spacing goes.
  std::vector<bool> GraphemeEnds;
  // The glyphs in the smallest groups that draw a stretch of the text on
  // their own (a character with its marks, a ligature, a syllable whose
  // glyphs the shaper reordered), in Data order: the group's first glyph
  // and number of glyphs, and the first code unit and number of units of
  // its stretch of the text given to SoftRemapString. Characters that draw
  // nothing (invisible and control characters) belong to the stretch before
  // them.
  struct TGroup {
    std::size_t First = 0, Count = 0;
    std::size_t Start = 0, Length = 0;
  };
  std::vector<TGroup> Groups;
  // The strong left-to-right characters less the strong right-to-left ones
  // that readers which turn right-to-left runs around read of the glyphs
  // (reader_order.h): the string's share of the count that decides the
  // direction of its page.
  int ReaderBalance = 0;
};

// The corrections before each glyph of RS (RS.Data.size() + 1 values, see
// KernedCorrections) that draw every glyph at its shaped place: moved by
// its horizontal offset from the pen, which moves by the shaped advances.
std::vector<long long> ShapedCorrections(const TRemapedString& RS);

// The text rise of each glyph of RS (its vertical offset) in text space
// units, for text of FontSize ("Tf" size).
std::vector<long double> ShapedRises(const TRemapedString& RS, long double FontSize);

// The operators that show RS as shaped at FontSize ("Tf" size), with
// `Extra` (the same form as ShapedCorrections, may be empty) added to its
// corrections.
std::string ShowRemaped(const TRemapedString& RS, long double FontSize, std::span<const long long> Extra = {});

// The corrections (ShapedCorrections' form) that take the character
// spacing `Spacing` (the "Tc" operand, text space units) back after every
// glyph of RS that does not end its grapheme, for text of FontSize ("Tf"
// size): the spacing then widens the gaps between graphemes only, never
// the way from a letter to its marks. Whole numbers, their sums kept within
// half a unit of the exact amounts.
std::vector<long long> GraphemeSpacingCorrections(const TRemapedString& RS, long double Spacing,
                                                  long double FontSize);

// The number of graphemes of RS (character spacing follows each).
std::size_t GraphemeCount(const TRemapedString& RS);

// One code unit per glyph of RS: a space where the glyph draws a space of
// the text, else U+FFFC. Glyphs come in drawing order, which in right-to-left
// text is not the text's, so this, not the text, is what SpacedCorrections
// widens a line by.
std::u16string SpacesByGlyph(const TRemapedString& RS);

// `text` without its control characters (U+0000..U+001F, U+007F..U+009F),
// the text the fonts shape.
std::u16string StripControlCharacters(std::u16string_view text);

class TrpxPDFFont {
 public:
  // The measuring copy of `Font` (size 750 points at 96 dpi). Resolves the
  // face through the font layer, falling back to "Arial"; throws
  // zetfonts::FontError when not even that can be found.
  explicit TrpxPDFFont(const zetreport::TrpxFont& Font);
  TrpxPDFFont(const TrpxPDFFont&) = delete;
  TrpxPDFFont& operator=(const TrpxPDFFont&) = delete;

  // Shapes `str` and registers its glyphs. `rtl`: a right-to-left
  // paragraph; `PdfA`: PDF/A text (no glyph 0; for "Arial" fonts each
  // character's own glyph registered first); `IsIndexes`: `str` already
  // holds glyph indices.
  TRemapedString SoftRemapString(std::u16string_view str, bool rtl, bool PdfA, bool IsIndexes);
  // The extra advance per space that makes a text of natural width
  // RS.Width fill TextWidth at FontSize: (Width - TextWidth x 1000 /
  // FontSize) / SpacesCount (Width / SpacesCount for FontSize 0).
  long double SpaceAdjustment(const TRemapedString& RS, long double TextWidth,
                              long double FontSize) const;
  // The PDF font name (without the leading "/").
  std::string GetFontName() const;
  // Reads and parses the font file (once).
  void GetFontFile();
  // Replaces the font data by its subset and the widths of the used glyphs
  // by the font's own (once; only when the file could be parsed).
  void PackTTFFont();
  // The font data is a subset (PackTTFFont made one).
  bool IsSubset() const { return FSubset; }

  // The font file (after PackTTFFont the subset); null before GetFontFile.
  const std::shared_ptr<const std::string>& FontData() const { return FFontData; }
  std::size_t FontDataSize() const { return FFontData ? FFontData->size() : 0; }
  // The parsed face; null when the file could not be parsed as TrueType.
  const TrueTypeFont* ttf() const { return Fttf; }
  const std::vector<std::uint16_t>& UsedAlphabet() const { return FUsedAlphabet; }
  // The text each used glyph stands for (UTF-16; empty for none).
  const std::vector<std::u16string>& UsedAlphabetUnicode() const { return FUsedAlphabetUnicode; }
  // The font's own advance of each used glyph (its /W entry).
  const std::vector<int>& Widths() const { return FWidths; }
  // The outline metrics of the measuring font.
  const zetfonts::OutlineMetrics& TextMetric() const { return Fface->metrics(); }
  const zetfonts::FontFace& Face() const { return *Fface; }
  // The text recorded for a new glyph has each code unit cut to its low
  // byte.
  void SetForceAnsi(bool Value) { FForceAnsi = Value; }

  zetreport::TrpxFont SourceFont;  // the measuring font (name and real style)
  bool PackFont = true;
  double FDpiFX = 1.0;             // 96 / the device's pixels per inch (fixed 96)
  double PDFdpi_divider = 1.0 / 750.0;
  bool FIsLigatureless = false;
  std::string Name;                // resource name "/F<index>"
  int Reference = 0;               // object number of the Type0 font
  bool Saved = false;              // Reference is reserved
  // Current-use values set by the text writer when it selects the font.
  std::string FFontName;
  long double FSize = 0;
  zetreport::TColor FColor = zetreport::clBlack;
  int Index = 0;

 private:
  struct TGlyph {
    std::uint16_t glyph = 0;
    int advance = 0;         // as drawn; -1: a mark drawn without advance
    std::u16string text;     // what the glyph stands for here
    std::u16string lacking;  // for glyph 0: the characters the font lacks
    // On the first glyph (in drawing order) of a group that draws a stretch
    // of the text on its own: the number of its glyphs, the stretch's
    // visible text, and whether readers read the group from the right.
    int group_size = 0;
    std::u16string group_text;
    bool group_rtl = false;
    // The stretch's first code unit in the text shaped, and its length.
    int group_start = 0, group_length = 0;
    bool missing = false;    // drawn for a character (or index) the font lacks
    bool rtl = false;        // in a right-to-left run
    int x_offset = 0, y_offset = 0;  // the shaper's, from the pen position
    bool ends_grapheme = true;       // the last glyph of its grapheme drawn
    // The zero width space that carries the text of a group whose glyphs
    // were left out: it stands for U+FFFD, as the box for a missing
    // character does.
    bool carrier = false;
  };
  // Glyphs and advances of `text` in visual order, combining marks with
  // advance -1; with `ByClusters`, each cluster of the text shaped alone.
  // The glyphs of the text, through a one-entry cache of the last text shaped.
  const std::vector<TGlyph>& GetGlyphs(std::u16string_view text, bool rtl, bool IsIndexes, bool ByClusters);
  std::vector<TGlyph> ShapeGlyphs(std::u16string_view text, bool rtl, bool IsIndexes, bool ByClusters) const;
  void ShapePiece(std::u16string_view text, const zetfonts::TextRun& run, std::vector<TGlyph>& out) const;
  std::vector<TGlyph> ShapeWords(std::u16string_view text);
  // `ByClusters`: the ligature-free shaping (above), which is kept whatever
  // it joins; otherwise a ligature-free font's text with ligatures gives an
  // empty result.
  TRemapedString RemapString(std::u16string_view text, bool rtl, bool IsIndexes, bool PdfA,
                             bool ByClusters = false);
  // The text a new glyph is registered with for its first use with
  // `meaning`: that meaning when it is true for the glyph, else the
  // character the font maps to it.
  std::u16string TrueMeaning(std::uint16_t glyph, const std::u16string& meaning) const;
  // `glyphs` without glyph 0 and indices past the font's glyphs: each
  // replaced by the font's U+FFFD, or left out when it has none (a group
  // left without glyphs keeps the face's zero width space, which draws
  // nothing, to carry its text, or without one hands its text to the group
  // beside it); warns once per character.
  std::vector<TGlyph> WithoutMissingGlyphs(const std::vector<TGlyph>& glyphs);
  // Warns (once per font and character) that the face lacks the glyph `g`
  // stands for, naming the face and the font it is drawn for, and what the
  // document shows (`outcome`).
  void WarnLacking(const TGlyph& g, bool PdfA, std::string_view outcome);

  std::shared_ptr<const zetfonts::FontFace> Fface;
  std::vector<int> FWidths;
  std::vector<std::uint16_t> FUsedAlphabet;
  std::vector<std::u16string> FUsedAlphabetUnicode;
  // Glyphs of the words of text that shapes word by word
  // (zetfonts::ShapesWordByWord), shaped once each.
  std::unordered_map<std::u16string, std::vector<TGlyph>> FWordGlyphs;
  struct TShaped {
    std::u16string text;
    bool rtl = false, indexes = false, by_clusters = false, valid = false;
    std::vector<TGlyph> glyphs;
  } FLastShaped;
  // Position of each glyph in FUsedAlphabet, -1 while unused; sized on
  // first use to the face's glyph count.
  std::vector<int> FAlphabetIndex;
  std::shared_ptr<const std::string> FFontData;
  std::unique_ptr<TrueTypeCollection> TrueTypeTables;
  TrueTypeFont* Fttf = nullptr;
  bool FFileLoaded = false;
  bool FPacked = false;
  bool FSubset = false;
  // What the PDF/A warning was given for (characters, or "#" and a glyph
  // index).
  std::set<std::u16string> FWarnedLacking;
  bool FForceAnsi = false;
};

}  // namespace zetpdf
