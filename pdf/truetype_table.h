// The tables of a TrueType font as the PDF writer reads and subsets them.
//
// A font file (or collection) is held in one immutable buffer shared by all
// faces and tables; tables are parsed in place, each through the big-endian
// accessors below, which check every read against the buffer and end in the
// format error ("TrueType font format error") when a table, record, glyph or
// string points outside it. Table objects remember where they lie and what
// the writer needs of them; a subset is written into a new buffer
// (truetype_collection.h), never over the source, so damaged offsets in the
// source can never make the writer overwrite what it still has to copy.
//
// Each table class has a Load (parse) and a Save (append the table as the
// subset keeps it, padded with zero bytes to a multiple of four, and record
// its new offset and length). Unknown tables use the base class: nothing to
// parse, copied unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetpdf {

class TrueTypeFont;

// Faults of font data and of subsetting; what() is the message the user
// sees ("TrueType font format error", "Glyph table not found", ...).
class ETrueTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of every malformed-input fault.
inline constexpr const char* kTrueTypeFormatError = "TrueType font format error";

// Bounds-checked big-endian access to font bytes. Reads throw the format
// error when [Offset, Offset + size) is not inside Data.
struct TTF_Helpers {
  static std::uint8_t ReadUInt8(std::string_view Data, std::uint64_t Offset);
  static std::uint16_t ReadUInt16(std::string_view Data, std::uint64_t Offset);
  static std::int16_t ReadInt16(std::string_view Data, std::uint64_t Offset);
  static std::uint32_t ReadUInt32(std::string_view Data, std::uint64_t Offset);
  static std::int32_t ReadInt32(std::string_view Data, std::uint64_t Offset);
  // The bytes [Offset, Offset + Length), checked the same way.
  static std::string_view Slice(std::string_view Data, std::uint64_t Offset, std::uint64_t Length);
  // Writes into a buffer the caller has sized (the subset writer).
  static void WriteUInt16(std::string& Data, std::size_t Offset, std::uint16_t Value);
  static void WriteUInt32(std::string& Data, std::size_t Offset, std::uint32_t Value);
  // Sum of the big-endian 32-bit words of `Bytes`, the last partial word
  // padded with zero bytes (the table checksum of the font format).
  static std::uint32_t CalcChecksum(std::string_view Bytes);
};

using TableTag = std::array<char, 4>;

// One table directory entry (16 bytes in the file).
struct TableEntry {
  TableTag tag{};
  std::uint32_t checkSum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The table directory header (12 bytes in the file).
struct TableDirectory {
  std::uint32_t sfntversion = 0;
  std::uint16_t numTables = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
};

class TrueTypeTable {
 public:
  explicit TrueTypeTable(const TableEntry& Entry) : entry(Entry) {}
  virtual ~TrueTypeTable() = default;
  TrueTypeTable(const TrueTypeTable&) = delete;
  TrueTypeTable& operator=(const TrueTypeTable&) = delete;

  // Parses the table. The base class has nothing to parse.
  virtual void Load(const TrueTypeFont& Font);
  // Appends the table to `Out` as the subset keeps it (Out.size() is its new
  // offset), pads to a multiple of four and records the new offset and
  // length in `entry`. Returns the new end of `Out`. The base copies the
  // table's bytes unchanged.
  virtual std::size_t Save(std::string_view Font, std::string& Out);
  // Writes `entry` as a 16-byte directory record at `Offset`.
  void StoreDescriptor(std::string& Out, std::size_t Offset) const;

  const TableTag& tag() const { return entry.tag; }
  std::uint32_t checkSum() const { return entry.checkSum; }
  std::uint32_t offset() const { return entry.offset; }
  std::uint32_t length() const { return entry.length; }
  // The tag as four characters in file order ("cmap", "OS/2").
  std::string TAGLINE() const { return std::string(entry.tag.data(), 4); }
  // The table's bytes in `Font` (checked when the face is prepared).
  std::string_view Bytes(std::string_view Font) const;

  TableEntry entry;

 protected:
  // Appends `Bytes`, pads and records the new place.
  std::size_t Append(std::string_view Bytes, std::string& Out);
};

// "cmap": the Windows Unicode (3,1) subtable, format 4.
class CmapTableClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  // The glyph of character `c`; 0 when unmapped.
  std::uint16_t GetGlyphIndex(std::uint16_t c) const;

  int segment_count = 0;
  std::vector<std::uint16_t> endCount, startCount, idRangeOffset;
  std::vector<std::int16_t> idDelta;
  std::vector<std::uint16_t> GlyphIndexArray;
};

struct FontHeader {
  std::uint32_t version = 0, revision = 0, checkSumAdjustment = 0, magicNumber = 0;
  std::uint16_t flags = 0, unitsPerEm = 0;
  std::int64_t created = 0, modified = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::uint16_t macStyle = 0, lowestRecPPEM = 0;
  std::int16_t fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

// "head". Its checksum is taken with checkSumAdjustment read as zero.
class FontHeaderClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;
  std::uint16_t unitsPerEm() const { return font_header.unitsPerEm; }

  FontHeader font_header;
};

// "glyf": outlines are copied, never interpreted, except the component
// records of composite glyphs.
class GlyphTableClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;

  std::uint32_t glyph_table_ptr = 0;  // offset of the table in the buffer
  bool HasNewData = false;            // set by subsetting
  std::string NewData;                // the subset's glyph data
};

struct GSUB_Header {
  std::uint32_t Version = 0;
  std::uint16_t ScriptList = 0, FeatureList = 0, LookupList = 0;
};

class GlyphSubstitutionClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  GSUB_Header header;
};

struct HorizontalHeader {
  std::uint32_t version = 0;
  std::int16_t Ascender = 0, Descender = 0, LineGap = 0;
  std::uint16_t advanceWidthMax = 0;
  std::int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
  std::int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
  std::int16_t metricDataFormat = 0;
  std::uint16_t numberOfHMetrics = 0;
};

// "hhea": 36 bytes, written back unchanged.
class HorizontalHeaderClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;
  int Ascender() const { return horizontal_header.Ascender; }
  int Descender() const { return horizontal_header.Descender; }
  int LineGap() const { return horizontal_header.LineGap; }
  int MaxWidth() const { return horizontal_header.advanceWidthMax; }
  int NumberOfHMetrics() const { return horizontal_header.numberOfHMetrics; }

  HorizontalHeader horizontal_header;
};

struct longHorMetric {
  std::uint16_t advanceWidth = 0;
  std::int16_t lsb = 0;
};

// "hmtx": the numberOfHMetrics records.
class HorizontalMetrixClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  // Record `i`; glyphs past the last record share its advance.
  const longHorMetric& GetItem(int i) const;

  std::vector<longHorMetric> MetrixTable;
  int NumberOfMetrics = 0;
};

// "loca": glyph locations as byte offsets into "glyf" (32 bits wide, so
// long tables keep their offsets whole).
class IndexToLocationClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;
  // The length of glyph `Index`'s data, and its offset in `Location`.
  // Throws the format error for an index past the table or offsets that go
  // backwards.
  std::uint32_t GetGlyph(int Index, const FontHeaderClass& Head, std::uint32_t& Location) const;

  int indexToLocFormat = 0;             // 0: 16-bit entries (offset / 2), 1: 32-bit
  std::vector<std::uint32_t> Locations;  // byte offsets, one per entry
  bool HasNewData = false;               // set by subsetting
  std::vector<std::uint32_t> NewLocations;
};

struct KerningTableHeader {
  std::uint16_t Version = 0, nTables = 0;
};

// "kern": copied unchanged; widths are never kerned.
class KerningTableClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  KerningTableHeader kerning_table_header;
};

struct NameHeader {
  std::uint16_t TableVersion = 0, Count = 0, stringOffset = 0;
};

class NameTableClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  // The text of the first record whose name ID's low byte is `NameID`, of
  // platform 1 (UTF-8), platform 3 encoding 1 or platform 0 (UTF-16, taken
  // through the ANSI code page); empty when none. Language is not
  // considered.
  zet::WideString get_Item(int NameID) const;

  NameHeader name_header;

 private:
  std::string_view table_;  // the table's bytes
};

struct PostScript {
  std::uint32_t version = 0;
  std::int32_t italicAngle = 0;  // 16.16 fixed, degrees
  std::int16_t underlinePosition = 0, underlineThickness = 0;
  std::uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0,
                maxMemType1 = 0;
};

// "post": rewritten as a version 3.0 table of 32 bytes (no glyph names).
class PostScriptClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;
  double ItalicAngle() const { return post_script.italicAngle / 65536.0; }

  PostScript post_script;
};

// "maxp": numGlyphs is what the subset needs.
class MaximumProfileClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  int numGlyphs() const { return max_profile_numGlyphs; }

  std::uint32_t version = 0;
  std::uint16_t max_profile_numGlyphs = 0;
};

// "OS/2": the first 96 bytes (shorter tables of old versions read as zero).
class OS2WindowsMetricsClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  int AvgCharWidth() const;
  int Ascent() const;   // usWinAscent
  int Descent() const;  // usWinDescent
  int DefaultChar() const;
  int BreakChar() const;
  int FirstCharIndex() const;
  int LastCharIndex() const;

  std::array<std::uint8_t, 96> win_metrix{};

 private:
  std::uint16_t U16(int Offset) const;
};

// "prep": kept with its length rounded up to a multiple of four.
class PreProgramClass : public TrueTypeTable {
 public:
  using TrueTypeTable::TrueTypeTable;
  void Load(const TrueTypeFont& Font) override;
  std::size_t Save(std::string_view Font, std::string& Out) override;

  std::string pre_program;
};

}  // namespace zetpdf
