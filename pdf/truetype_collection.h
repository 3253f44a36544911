// TrueType fonts and font collections: choosing the face, verifying
// checksums, glyph widths and the subset font program that the PDF embeds.
//
// A collection is built over the bytes of one font file (a single font or
// a "ttcf" collection), shared and never modified. Each face parses its
// tables on demand (PrepareFont). The subset keeps every glyph index of the
// face (PDF text refers to glyphs by index through an identity map): the
// glyphs used, and every component of a composite glyph to any depth, keep
// their outlines byte for byte; every other glyph gets zero length. The
// tables are packed behind a new directory and the checksums recomputed.
// The subset is written into a new buffer; the source stays intact.
//
// Faults of the data end in ETrueTypeError with the format error or one of
// the specific messages. A table checksum that does not match is reported
// through the font layer's warning handler (zetfonts::FontWarning) and does
// not stop the work, unless the face is set to throw.
//
// Not thread-safe: a collection belongs to the one PDF font that reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/truetype_table.h"
#include "platform/text/basic_types.h"

namespace zetpdf {

enum ChecksumFaultAction {
  ChecksumFaultAction_IgnoreChecksum,
  ChecksumFaultAction_ThrowException,
  ChecksumFaultAction_Warn,
};

// Tables never loaded and dropped from every subset.
const std::vector<std::string>& DefaultSkippedTables();

class TrueTypeFont {
 public:
  // The face whose table directory starts at `DirectoryOffset` in `Buffer`
  // (table offsets count from the start of the buffer).
  TrueTypeFont(std::shared_ptr<const std::string> Buffer, std::uint32_t DirectoryOffset);
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // Reads the directory, creates and loads the tables not in `SkipList`
  // and verifies their checksums. Does nothing once prepared.
  void PrepareFont(const std::vector<std::string>& SkipList = DefaultSkippedTables());
  bool Prepared() const { return prepared_; }

  // Adds a glyph to the keep list (once).
  void AddCharacterToKeepList(std::uint16_t Glyph);
  // Replaces the keep list; a value that does not fit 16 bits raises
  // "Format error".
  void SetUsedGlyphs(const std::vector<int>& Glyphs);
  const std::vector<std::uint16_t>& UsedGlyphs() const { return ListOfUsedGlyphs; }

  // The subset font program for the keep list. Fills Indices and Widths.
  std::string PackFont();
  // The i-th kept glyph index (after PackFont).
  int get_Glyph(int i) const;
  // The width recorded for `Glyph` by PackFont (its advance x 1000 div
  // unitsPerEm), or 0 when the glyph is not kept.
  int get_GlyphWidth(std::uint16_t Glyph) const;
  const std::vector<int>& Widths() const { return GlyphWidths; }
  const std::vector<std::uint16_t>& KeptIndices() const { return Indices; }

  // Name ID 1 and name ID 4 (needs a prepared face with a name table).
  zet::WideString FamilyName() const;
  zet::WideString FullName() const;
  const NameTableClass* Names() const { return name_table; }
  // Set when the face was taken although its name did not match.
  const zet::WideString& SubstitutionName() const { return FSubstitutionName; }
  void SetSubstitutionName(zet::WideString Name) { FSubstitutionName = std::move(Name); }

  std::string_view Data() const { return *beginfile_ptr; }
  std::uint32_t DirectoryOffset() const { return selector_ptr; }

  ChecksumFaultAction checksum_action = ChecksumFaultAction_Warn;
  TableDirectory dir;

  // The tables, set while loading (owned by ListOfTables).
  CmapTableClass* cmap_table = nullptr;
  FontHeaderClass* font_header = nullptr;
  GlyphTableClass* glyph_table = nullptr;
  GlyphSubstitutionClass* gsub_table = nullptr;
  HorizontalHeaderClass* horizontal_header = nullptr;
  HorizontalMetrixClass* horizontal_metrix_table = nullptr;
  IndexToLocationClass* index_to_location = nullptr;
  KerningTableClass* kerning_table = nullptr;
  NameTableClass* name_table = nullptr;
  PostScriptClass* postscript = nullptr;
  MaximumProfileClass* profile = nullptr;
  OS2WindowsMetricsClass* windows_metrix = nullptr;
  PreProgramClass* preprogram_table = nullptr;
  std::vector<std::unique_ptr<TrueTypeTable>> ListOfTables;  // directory order

 private:
  void LoadTables();
  void VerifyChecksums();
  int WidthOf(std::uint16_t Glyph) const;
  // Appends `Glyph` to Indices after every component it draws on.
  void KeepWithComponents(std::uint16_t Glyph, std::vector<std::uint8_t>& State);
  // The component glyphs of a composite glyph (none for a simple one).
  std::vector<std::uint16_t> Components(std::uint16_t Glyph) const;

  std::shared_ptr<const std::string> beginfile_ptr;
  std::uint32_t selector_ptr = 0;
  bool prepared_ = false;
  std::vector<std::uint16_t> ListOfUsedGlyphs;
  std::vector<std::uint16_t> Indices;
  std::vector<int> GlyphWidths;
  zet::WideString FSubstitutionName;
};

class TrueTypeCollection {
 public:
  // Recognises the bytes: a single TrueType font (00 01 00 00) gives one
  // face, a "ttcf" collection one face per directory, an "OTTO" font
  // (CFF outlines) none; anything else raises the format error.
  void Initialize(std::shared_ptr<const std::string> FontData);

  // The face for a platform font: the first face, in collection order,
  // whose full name equals the wanted name (the font name, plus " Bold"
  // and " Italic" as the style asks). Without a match, face `FallbackFace`
  // (the face the platform measured with; the first face when out of
  // range) with the substitution name "<wanted> - <its full name>".
  // Nothing for an empty collection. `FontName` is UTF-8.
  TrueTypeFont* LoadFont(std::string_view FontName, bool Bold, bool Italic, int FallbackFace = 0);

  // Subsets `ttf` to the glyphs in `UsedAlphabet`; false (Result untouched)
  // without a face.
  bool PackFont(TrueTypeFont* ttf, const std::vector<std::uint16_t>& UsedAlphabet,
                std::string& Result);

  // The face whose name ID 3 equals `FamilyName`; raises "Font not found in
  // collection" when none does.
  TrueTypeFont& get_Item(const zet::WideString& FamilyName);

  const std::vector<std::unique_ptr<TrueTypeFont>>& FontCollection() const {
    return fonts_collection;
  }

 private:
  std::shared_ptr<const std::string> data_;
  std::vector<std::unique_ptr<TrueTypeFont>> fonts_collection;
};

}  // namespace zetpdf
