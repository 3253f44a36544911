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
// Which character a glyph stands for (the ToUnicode map): the character of
// its cluster when a glyph and a character correspond (also where the rest
// of the text forms ligatures, and after canonical composition, so "u" +
// U+0308 drawn as one glyph stands for "ü"); otherwise, and for glyphs
// given by index, the character the font's own character map gives the
// glyph (the "fi" ligature is U+FB01 in most fonts); failing that, the
// font's default character.
//
// Not thread-safe: a font belongs to the export that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/truetype_collection.h"
#include "platform/fonts/font_face.h"
#include "platform/report/report_view.h"
#include "platform/text/basic_types.h"

namespace zetpdf {

// The result of shaping a text.
struct TRemapedString {
  zet::WideString Data;          // glyph indices, one code unit per glyph
  int Width = 0;                 // sum of the advances, combining glyphs left out
  int SpacesCount = 0;           // spaces of the text, when glyphs and characters correspond
  bool IsValidCharWidth = true;  // every advance is below 65535
  std::vector<int> CharWidth;    // one advance per glyph (backwards for right-to-left)
  bool IsHasLigatures = false;   // fewer glyphs than characters
};

class TrpxPDFFont {
 public:
  // The measuring copy of `Font` (size 750 points at 96 dpi). Resolves the
  // face through the font layer, falling back to "Arial"; throws
  // zetfonts::FontError when not even that can be found.
  explicit TrpxPDFFont(const zetreport::TrpxFont& Font);
  TrpxPDFFont(const TrpxPDFFont&) = delete;
  TrpxPDFFont& operator=(const TrpxPDFFont&) = delete;

  // Shapes `str` and registers its glyphs. `rtl`: a right-to-left
  // paragraph; `PdfA`: register each character's own glyph first (for
  // "Arial" fonts); `IsIndexes`: `str` already holds glyph indices.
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

  // The font file (after PackTTFFont the subset); null before GetFontFile.
  const std::shared_ptr<const std::string>& FontData() const { return FFontData; }
  std::size_t FontDataSize() const { return FFontData ? FFontData->size() : 0; }
  // The parsed face; null when the file could not be parsed as TrueType.
  const TrueTypeFont* ttf() const { return Fttf; }
  const std::vector<std::uint16_t>& UsedAlphabet() const { return FUsedAlphabet; }
  const std::vector<char16_t>& UsedAlphabetUnicode() const { return FUsedAlphabetUnicode; }
  const std::vector<int>& Widths() const { return FWidths; }
  // The outline metrics of the measuring font.
  const zetfonts::OutlineMetrics& TextMetric() const { return Fface->metrics(); }
  const zetfonts::FontFace& Face() const { return *Fface; }
  // The Unicode value recorded for a new glyph is cut to its low byte.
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
    int advance = 0;
    char16_t unicode = 0;  // the character the glyph stands for
  };
  // Glyphs and advances of `text` in visual order, combining marks with
  // advance -1.
  std::vector<TGlyph> GetGlyphs(std::u16string_view text, bool rtl, bool IsIndexes) const;
  TRemapedString RemapString(std::u16string_view text, bool rtl, bool IsIndexes);

  std::shared_ptr<const zetfonts::FontFace> Fface;
  std::vector<int> FWidths;
  std::vector<std::uint16_t> FUsedAlphabet;
  std::vector<char16_t> FUsedAlphabetUnicode;
  std::shared_ptr<const std::string> FFontData;
  std::unique_ptr<TrueTypeCollection> TrueTypeTables;
  TrueTypeFont* Fttf = nullptr;
  bool FFileLoaded = false;
  bool FPacked = false;
  bool FForceAnsi = false;
};

}  // namespace zetpdf
