// Parsing and saving of the single TrueType tables.
#include "pdf/truetype_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "pdf/truetype_collection.h"
#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

[[noreturn]] void FormatError() { throw ETrueTypeError(kTrueTypeFormatError); }

// Adding 3 and clearing the two low bits rounds up to a multiple of four: 5 becomes 8, while 0 and
// 8 stay as they are.
std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

// --- TTF_Helpers ---------------------------------------------------------

std::string_view TTF_Helpers::Slice(std::string_view Data, std::uint64_t Offset,
                                    std::uint64_t Length) {
  // Length is compared with what is left after Offset instead of testing Offset + Length, because
  // that sum could wrap in 64 bits. An Offset equal to the size passes when Length is 0, so an
  // empty table at the very end of the buffer is accepted.
  if (Offset > Data.size() || Length > Data.size() - Offset) FormatError();
  return Data.substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Length));
}

std::uint8_t TTF_Helpers::ReadUInt8(std::string_view Data, std::uint64_t Offset) {
  return static_cast<std::uint8_t>(Slice(Data, Offset, 1)[0]);
}

std::uint16_t TTF_Helpers::ReadUInt16(std::string_view Data, std::uint64_t Offset) {
  const std::string_view b = Slice(Data, Offset, 2);
  // The casts to an unsigned byte matter where char is signed: a low byte such as 0xF4 would
  // otherwise extend its sign over the high byte. The bytes 01 F4 give 500.
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[0]) << 8) |
                                    static_cast<std::uint8_t>(b[1]));
}

std::int16_t TTF_Helpers::ReadInt16(std::string_view Data, std::uint64_t Offset) {
  return static_cast<std::int16_t>(ReadUInt16(Data, Offset));
}

std::uint32_t TTF_Helpers::ReadUInt32(std::string_view Data, std::uint64_t Offset) {
  const std::string_view b = Slice(Data, Offset, 4);
  // Each byte is widened to an unsigned 32-bit value before the shift, since shifting a promoted
  // int by 24 could run into its sign bit.
  return (std::uint32_t{static_cast<std::uint8_t>(b[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(b[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(b[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(b[3])};
}

std::int32_t TTF_Helpers::ReadInt32(std::string_view Data, std::uint64_t Offset) {
  return static_cast<std::int32_t>(ReadUInt32(Data, Offset));
}

void TTF_Helpers::WriteUInt16(std::string& Data, std::size_t Offset, std::uint16_t Value) {
  // The write itself is unchecked and the assert vanishes under NDEBUG, so sizing the buffer
  // beforehand is the caller's duty.
  assert(Offset + 2 <= Data.size());
  Data[Offset] = static_cast<char>(Value >> 8);
  Data[Offset + 1] = static_cast<char>(Value & 0xFF);
}

void TTF_Helpers::WriteUInt32(std::string& Data, std::size_t Offset, std::uint32_t Value) {
  assert(Offset + 4 <= Data.size());
  for (int i = 0; i < 4; ++i) {
    Data[Offset + static_cast<std::size_t>(i)] = static_cast<char>((Value >> (24 - 8 * i)) & 0xFF);
  }
}

// The sum wraps modulo 2^32, as the font format expects. Because missing bytes count as zero, a
// table gives the same sum with or without its zero padding.
std::uint32_t TTF_Helpers::CalcChecksum(std::string_view Bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= Bytes.size(); i += 4) {
    sum += (std::uint32_t{static_cast<std::uint8_t>(Bytes[i])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(Bytes[i + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(Bytes[i + 2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(Bytes[i + 3])};
  }
  std::uint32_t last = 0;
  // The one to three leftover bytes fill the word from the top: 01 02 adds 0x01020000. With a
  // length that is a multiple of four the loop does not run and zero is added.
  for (int shift = 24; i < Bytes.size(); ++i, shift -= 8) {
    last |= std::uint32_t{static_cast<std::uint8_t>(Bytes[i])} << shift;
  }
  return sum + last;
}

using H = TTF_Helpers;

// --- TrueTypeTable -------------------------------------------------------

void TrueTypeTable::Load(const TrueTypeFont&) {}

// The result depends on the current entry. Append replaces the offset and length with the place in
// the subset, so after a Save this must be given the output buffer, no longer the source.
std::string_view TrueTypeTable::Bytes(std::string_view Font) const {
  return H::Slice(Font, entry.offset, entry.length);
}

// The recorded length leaves out the padding, yet the next table starts on a multiple of four as
// long as Out began on one. Ten bytes appended at offset 268 record length 10, get two zero bytes
// and return 280. The checksum in the entry is not updated here.
std::size_t TrueTypeTable::Append(std::string_view Bytes, std::string& Out) {
  entry.offset = static_cast<std::uint32_t>(Out.size());
  entry.length = static_cast<std::uint32_t>(Bytes.size());
  Out.append(Bytes);
  Out.append(Padded(Bytes.size()) - Bytes.size(), '\0');
  return Out.size();
}

std::size_t TrueTypeTable::Save(std::string_view Font, std::string& Out) {
  // Bytes is evaluated as an argument, so it still reads the source offset and length before
  // Append overwrites them.
  return Append(Bytes(Font), Out);
}

// Writes whatever the entry holds at this moment, so it belongs after Save and after the checksum
// has been set. Out must already reach 16 bytes past Offset, since the tag is copied without a
// check.
void TrueTypeTable::StoreDescriptor(std::string& Out, std::size_t Offset) const {
  std::memcpy(Out.data() + Offset, entry.tag.data(), 4);
  H::WriteUInt32(Out, Offset + 4, entry.checkSum);
  H::WriteUInt32(Out, Offset + 8, entry.offset);
  H::WriteUInt32(Out, Offset + 12, entry.length);
}

// --- cmap ----------------------------------------------------------------

void CmapTableClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = Bytes(Font.Data());
  // The records follow the 4-byte header, 8 bytes each. If none of them is a usable (3,1) record,
  // segment_count stays 0 and GetGlyphIndex answers 0 for every character.
  const int records = H::ReadUInt16(t, 2);
  for (int r = 0; r < records; ++r) {
    const std::uint64_t rec = 4 + 8 * static_cast<std::uint64_t>(r);
    const int platform = H::ReadUInt16(t, rec);
    const int encoding = H::ReadUInt16(t, rec + 2);
    if (platform != 3 || encoding != 1) continue;
    // The subtable offset counts from the start of the cmap table, not of the file, so it is
    // applied to t.
    const std::uint32_t sub = H::ReadUInt32(t, rec + 4);
    const int format = H::ReadUInt16(t, sub);
    switch (format) {
      case 0: throw ETrueTypeError("TO DO: ByteEncoding cmap format not implemented");
      case 2: throw ETrueTypeError("TO DO: HighByteMapping cmap format not implemented");
      case 6: throw ETrueTypeError("TO DO: TrimmedTable cmap format not implemented");
      case 4: break;
      // Any other format leaves the arrays as they are, and the search goes on with the next
      // record.
      default: continue;
    }
    // Cutting the slice to the subtable's own length makes the reads below fail at its end, even
    // when the cmap table goes on after it.
    const std::uint32_t length = H::ReadUInt16(t, sub + 2);
    const std::string_view s = H::Slice(t, sub, length);
    // The field stores twice the number of segments.
    const int segments = H::ReadUInt16(s, 6) / 2;
    // What remains after the 14-byte header, two reserved bytes and four 2-byte arrays is the
    // glyph array. A length of 40 with 2 segments leaves 40 - 16 - 16 = 8 bytes, so 4 entries. The
    // arithmetic is signed so that a length too short for the arrays can show up as negative.
    const std::int64_t glyph_ids = (static_cast<std::int64_t>(length) - 16 - 8 * segments) / 2;
    if (glyph_ids < 0) FormatError();
    segment_count = segments;
    // The arrays are replaced, not extended, and the loop does not stop here: when several records
    // qualify, the last one counts.
    endCount.assign(static_cast<std::size_t>(segments), 0);
    startCount.assign(static_cast<std::size_t>(segments), 0);
    idDelta.assign(static_cast<std::size_t>(segments), 0);
    idRangeOffset.assign(static_cast<std::size_t>(segments), 0);
    const std::uint64_t seg2 = 2 * static_cast<std::uint64_t>(segments);
    for (int i = 0; i < segments; ++i) {
      const std::uint64_t k = 2 * static_cast<std::uint64_t>(i);
      endCount[static_cast<std::size_t>(i)] = H::ReadUInt16(s, 14 + k);
      // The base moves from 14 to 16 because two reserved bytes follow endCount. With 2 segments,
      // endCount starts at 14, startCount at 20, idDelta at 24, idRangeOffset at 28 and the glyph
      // array at 32.
      startCount[static_cast<std::size_t>(i)] = H::ReadUInt16(s, 16 + seg2 + k);
      idDelta[static_cast<std::size_t>(i)] = H::ReadInt16(s, 16 + 2 * seg2 + k);
      idRangeOffset[static_cast<std::size_t>(i)] = H::ReadUInt16(s, 16 + 3 * seg2 + k);
    }
    GlyphIndexArray.assign(static_cast<std::size_t>(glyph_ids), 0);
    for (std::int64_t i = 0; i < glyph_ids; ++i) {
      GlyphIndexArray[static_cast<std::size_t>(i)] =
          H::ReadUInt16(s, 16 + 4 * seg2 + 2 * static_cast<std::uint64_t>(i));
    }
  }
}

// Relies on the segments being sorted by endCount, as the format demands: the first segment ending
// at or after c is the only one that can hold it, so a start above c means c lies in a gap.
std::uint16_t CmapTableClass::GetGlyphIndex(std::uint16_t c) const {
  for (int i = 0; i < segment_count; ++i) {
    const auto seg = static_cast<std::size_t>(i);
    if (endCount[seg] < c) continue;
    if (c < startCount[seg]) return 0;
    if (idRangeOffset[seg] != 0) {
      // The offset counts from the segment's own idRangeOffset entry, so
      // the index into the glyph array is relative to the array's start.
      const std::int64_t k = static_cast<std::int64_t>(c) + idRangeOffset[seg] / 2 + i -
                             startCount[seg] - segment_count;
      // For example, with 3 segments, segment 1 starting at 65 and a range offset of 4, character
      // 66 gives 66 + 2 + 1 - 65 - 3 = 1, the second array entry.
      if (k < 0 || k >= static_cast<std::int64_t>(GlyphIndexArray.size())) FormatError();
      const std::uint16_t g = GlyphIndexArray[static_cast<std::size_t>(k)];
      // A zero entry means the missing glyph and must skip the delta, which would turn it into
      // some other glyph.
      if (g == 0) return 0;
      return static_cast<std::uint16_t>((g + idDelta[seg]) & 0xFFFF);
    }
    // Without a range offset the delta applies to the character itself, modulo 65536: character 65
    // with delta -36 gives glyph 29.
    return static_cast<std::uint16_t>((c + idDelta[seg]) & 0xFFFF);
  }
  return 0;
}

// --- head ----------------------------------------------------------------

void FontHeaderClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = Bytes(Font.Data());
  FontHeader& h = font_header;
  h.version = H::ReadUInt32(t, 0);
  h.revision = H::ReadUInt32(t, 4);
  h.checkSumAdjustment = H::ReadUInt32(t, 8);
  h.magicNumber = H::ReadUInt32(t, 12);
  h.flags = H::ReadUInt16(t, 16);
  h.unitsPerEm = H::ReadUInt16(t, 18);
  // The low half is read unsigned; a signed read would spread its top bit over the high half.
  h.created = (std::int64_t{H::ReadInt32(t, 20)} << 32) | H::ReadUInt32(t, 24);
  h.modified = (std::int64_t{H::ReadInt32(t, 28)} << 32) | H::ReadUInt32(t, 32);
  h.xMin = H::ReadInt16(t, 36);
  h.yMin = H::ReadInt16(t, 38);
  h.xMax = H::ReadInt16(t, 40);
  h.yMax = H::ReadInt16(t, 42);
  h.macStyle = H::ReadUInt16(t, 44);
  h.lowestRecPPEM = H::ReadUInt16(t, 46);
  h.fontDirectionHint = H::ReadInt16(t, 48);
  h.indexToLocFormat = H::ReadInt16(t, 50);
  h.glyphDataFormat = H::ReadInt16(t, 52);
  // Every width is a division by it.
  if (h.unitsPerEm == 0) FormatError();
}

std::size_t FontHeaderClass::Save(std::string_view Font, std::string& Out) {
  // The start has to be taken before Append moves the end of Out. Byte 8 of the table is
  // checkSumAdjustment; zeroing it in the copy lets the table checksum be computed over the
  // written bytes as they stand.
  const std::size_t start = Out.size();
  const std::size_t end = Append(Bytes(Font), Out);
  // Rewritten once the whole subset is known.
  H::WriteUInt32(Out, start + 8, 0);
  return end;
}

// --- glyf ----------------------------------------------------------------

void GlyphTableClass::Load(const TrueTypeFont&) { glyph_table_ptr = entry.offset; }

std::size_t GlyphTableClass::Save(std::string_view Font, std::string& Out) {
  // A flag decides instead of testing NewData for emptiness, so a subset without any outline bytes
  // writes an empty table and not the whole source table. NewData must go together with the
  // NewLocations of the loca table, whose offsets point into it.
  if (HasNewData) return Append(NewData, Out);
  return TrueTypeTable::Save(Font, Out);
}

// --- GSUB ----------------------------------------------------------------

void GlyphSubstitutionClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = Bytes(Font.Data());
  header.Version = H::ReadUInt32(t, 0);
  header.ScriptList = H::ReadUInt16(t, 4);
  header.FeatureList = H::ReadUInt16(t, 6);
  header.LookupList = H::ReadUInt16(t, 8);
}

// --- hhea ----------------------------------------------------------------

void HorizontalHeaderClass::Load(const TrueTypeFont& Font) {
  // Taking the 36 bytes at once rejects a short table before any field is set.
  const std::string_view t = H::Slice(Bytes(Font.Data()), 0, 36);
  HorizontalHeader& h = horizontal_header;
  h.version = H::ReadUInt32(t, 0);
  h.Ascender = H::ReadInt16(t, 4);
  h.Descender = H::ReadInt16(t, 6);
  h.LineGap = H::ReadInt16(t, 8);
  h.advanceWidthMax = H::ReadUInt16(t, 10);
  h.minLeftSideBearing = H::ReadInt16(t, 12);
  h.minRightSideBearing = H::ReadInt16(t, 14);
  h.xMaxExtent = H::ReadInt16(t, 16);
  h.caretSlopeRise = H::ReadInt16(t, 18);
  h.caretSlopeRun = H::ReadInt16(t, 20);
  h.caretOffset = H::ReadInt16(t, 22);
  // Bytes 24 to 31 are reserved words and are passed over.
  h.metricDataFormat = H::ReadInt16(t, 32);
  h.numberOfHMetrics = H::ReadUInt16(t, 34);
}

std::size_t HorizontalHeaderClass::Save(std::string_view Font, std::string& Out) {
  return Append(H::Slice(Bytes(Font), 0, 36), Out);
}

// --- hmtx ----------------------------------------------------------------

void HorizontalMetrixClass::Load(const TrueTypeFont& Font) {
  // The record count is stored only in hhea, so that table has to be loaded before this one.
  if (Font.horizontal_header == nullptr) FormatError();
  NumberOfMetrics = Font.horizontal_header->NumberOfHMetrics();
  // The format asks for at least one record: the last one is every later
  // glyph's advance.
  if (NumberOfMetrics == 0) FormatError();
  // One check covers all records, 4 bytes each. Side bearings that follow the last full record are
  // not parsed, but they stay in the subset because this class copies its bytes through the base
  // Save.
  const std::string_view t =
      H::Slice(Bytes(Font.Data()), 0, 4 * static_cast<std::uint64_t>(NumberOfMetrics));
  MetrixTable.resize(static_cast<std::size_t>(NumberOfMetrics));
  for (int i = 0; i < NumberOfMetrics; ++i) {
    MetrixTable[static_cast<std::size_t>(i)].advanceWidth = H::ReadUInt16(t, 4 * static_cast<std::uint64_t>(i));
    MetrixTable[static_cast<std::size_t>(i)].lsb = H::ReadInt16(t, 4 * static_cast<std::uint64_t>(i) + 2);
  }
}

const longHorMetric& HorizontalMetrixClass::GetItem(int i) const {
  if (MetrixTable.empty()) FormatError();
  // With 3 records, glyph 7 gets record 2. Only its advanceWidth applies to such a glyph; the lsb
  // is that of the last record. A negative index ends here too.
  if (i < 0 || i >= NumberOfMetrics) return MetrixTable.back();
  return MetrixTable[static_cast<std::size_t>(i)];
}

// --- loca ----------------------------------------------------------------

void IndexToLocationClass::Load(const TrueTypeFont& Font) {
  // The entry width is stored in head, so head must be loaded first.
  if (Font.font_header == nullptr) FormatError();
  indexToLocFormat = Font.font_header->font_header.indexToLocFormat;
  const std::string_view t = Bytes(Font.Data());
  if (indexToLocFormat == 0) {
    Locations.resize(t.size() / 2);
    for (std::size_t i = 0; i < Locations.size(); ++i) {
      // Short entries hold half the offset. Widening before doubling keeps large values whole:
      // 40000 becomes 80000.
      Locations[i] = std::uint32_t{H::ReadUInt16(t, 2 * i)} * 2;
    }
  } else if (indexToLocFormat == 1) {
    Locations.resize(t.size() / 4);
    for (std::size_t i = 0; i < Locations.size(); ++i) Locations[i] = H::ReadUInt32(t, 4 * i);
  } else {
    throw ETrueTypeError("Unsupported Index to Location format");
  }
  // Glyph data must not overlap: with ascending locations the kept glyphs
  // together never outgrow the glyph table they are copied from.
  std::size_t checked = Locations.size();
  // A font with n glyphs uses n + 1 entries, so anything after them, such as padding, is left out
  // of the check. This works only if maxp was loaded earlier; otherwise every entry is checked.
  if (Font.profile != nullptr) {
    checked = std::min(checked, static_cast<std::size_t>(Font.profile->numGlyphs()) + 1);
  }
  // Equal neighbours pass, since they mark a glyph without an outline.
  for (std::size_t i = 1; i < checked; ++i) {
    if (Locations[i] < Locations[i - 1]) FormatError();
  }
}

std::uint32_t IndexToLocationClass::GetGlyph(int Index, const FontHeaderClass&,
                                             std::uint32_t& Location) const {
  // A glyph ends where the next entry begins, so the last entry is only an end mark: 4 entries
  // serve glyphs 0 to 2. The resulting Location counts from the start of glyf, and it is not
  // changed when the call throws.
  if (Index < 0 || static_cast<std::size_t>(Index) + 1 >= Locations.size()) FormatError();
  const std::uint32_t begin = Locations[static_cast<std::size_t>(Index)];
  const std::uint32_t end = Locations[static_cast<std::size_t>(Index) + 1];
  // Load checks the order only up to the glyph count of maxp, so entries beyond it are tested
  // here.
  if (end < begin) FormatError();
  Location = begin;
  return end - begin;
}

std::size_t IndexToLocationClass::Save(std::string_view Font, std::string& Out) {
  if (!HasNewData) return TrueTypeTable::Save(Font, Out);
  // The entry width of the source is kept, because head is written out with its indexToLocFormat
  // unchanged.
  std::string bytes(NewLocations.size() * (indexToLocFormat == 0 ? 2 : 4), '\0');
  for (std::size_t i = 0; i < NewLocations.size(); ++i) {
    if (indexToLocFormat == 0) {
      // Halving loses nothing only for even locations, and 16 bits reach no further than offset
      // 131070. Whoever fills NewLocations for a short table has to keep to both.
      H::WriteUInt16(bytes, 2 * i, static_cast<std::uint16_t>(NewLocations[i] / 2));
    } else {
      H::WriteUInt32(bytes, 4 * i, NewLocations[i]);
    }
  }
  return Append(bytes, Out);
}

// --- kern ----------------------------------------------------------------

void KerningTableClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = Bytes(Font.Data());
  kerning_table_header.Version = H::ReadUInt16(t, 0);
  kerning_table_header.nTables = H::ReadUInt16(t, 2);
}

// --- name ----------------------------------------------------------------

void NameTableClass::Load(const TrueTypeFont& Font) {
  // This is a view into the shared font buffer, not a copy, so get_Item works only while that
  // buffer lives.
  table_ = Bytes(Font.Data());
  name_header.TableVersion = H::ReadUInt16(table_, 0);
  name_header.Count = H::ReadUInt16(table_, 2);
  name_header.stringOffset = H::ReadUInt16(table_, 4);
  // Called just for its bounds check: all 12-byte records must lie inside the table. The strings
  // they point to are checked when get_Item reads them.
  H::Slice(table_, 6, 12 * static_cast<std::uint64_t>(name_header.Count));
}

zet::WideString NameTableClass::get_Item(int NameID) const {
  for (int i = 0; i < name_header.Count; ++i) {
    const std::uint64_t rec = 6 + 12 * static_cast<std::uint64_t>(i);
    const int platform = H::ReadUInt16(table_, rec);
    const int encoding = H::ReadUInt16(table_, rec + 2);
    const int id = H::ReadUInt16(table_, rec + 6);
    // Only the low byte is compared, so an ID of 0x0104 answers a request for 4.
    if ((id & 0xFF) != NameID) continue;
    const bool mac = platform == 1;
    const bool unicode = platform == 0 || (platform == 3 && encoding == 1);
    // A record with the right ID but another encoding does not end the search; a later one may
    // still match.
    if (!mac && !unicode) continue;
    const std::uint16_t length = H::ReadUInt16(table_, rec + 8);
    const std::uint16_t offset = H::ReadUInt16(table_, rec + 10);
    // String offsets count from the string storage, whose own start is given relative to the
    // table.
    const std::string_view s =
        H::Slice(table_, std::uint64_t{name_header.stringOffset} + offset, length);
    if (mac) {
      zet::WideString text = zet::Utf8ToWide(s);
      // One closing NUL is removed, or the name would not compare equal to the same text without
      // it.
      if (!text.empty() && text.back() == u'\0') text.pop_back();
      return text;
    }
    zet::WideString wide;
    wide.reserve(s.size() / 2);
    // The condition drops an odd last byte instead of reading past the string.
    for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
      wide.push_back(static_cast<char16_t>((static_cast<std::uint8_t>(s[k]) << 8) |
                                           static_cast<std::uint8_t>(s[k + 1])));
    }
    // Names are compared and written in the ANSI code page: what it cannot
    // hold becomes "?".
    return zet::AnsiToWide(zet::WideToAnsi(wide));
  }
  return {};
}

// --- post ----------------------------------------------------------------

void PostScriptClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = H::Slice(Bytes(Font.Data()), 0, 32);
  PostScript& p = post_script;
  p.version = H::ReadUInt32(t, 0);
  p.italicAngle = H::ReadInt32(t, 4);
  p.underlinePosition = H::ReadInt16(t, 8);
  p.underlineThickness = H::ReadInt16(t, 10);
  p.isFixedPitch = H::ReadUInt32(t, 12);
  p.minMemType42 = H::ReadUInt32(t, 16);
  p.maxMemType42 = H::ReadUInt32(t, 20);
  p.minMemType1 = H::ReadUInt32(t, 24);
  p.maxMemType1 = H::ReadUInt32(t, 28);
}

std::size_t PostScriptClass::Save(std::string_view Font, std::string& Out) {
  // Cutting the table to 32 bytes and setting the version belong together: a version 2.0 table
  // announces glyph names behind those bytes. Italic angle and underline values carry over from
  // the source.
  std::string bytes(H::Slice(Bytes(Font), 0, 32));
  H::WriteUInt32(bytes, 0, 0x00030000);  // no glyph names
  return Append(bytes, Out);
}

// --- maxp ----------------------------------------------------------------

void MaximumProfileClass::Load(const TrueTypeFont& Font) {
  // Only the first 6 bytes are needed, and they are laid out alike in the short 0.5 and the full
  // 1.0 version of the table.
  const std::string_view t = Bytes(Font.Data());
  version = H::ReadUInt32(t, 0);
  max_profile_numGlyphs = H::ReadUInt16(t, 4);
}

// --- OS/2 ----------------------------------------------------------------

void OS2WindowsMetricsClass::Load(const TrueTypeFont& Font) {
  const std::string_view t = Bytes(Font.Data());
  // Clearing first makes fields past the end of a short table read as zero. A 78-byte table still
  // supplies Descent at offset 76, while DefaultChar at 90 gives 0.
  win_metrix.fill(0);
  const std::size_t n = std::min(t.size(), win_metrix.size());
  std::memcpy(win_metrix.data(), t.data(), n);
}

// Offset must not exceed 94, since the byte after it is read as well and neither access is
// checked.
std::uint16_t OS2WindowsMetricsClass::U16(int Offset) const {
  return static_cast<std::uint16_t>((win_metrix[static_cast<std::size_t>(Offset)] << 8) |
                                    win_metrix[static_cast<std::size_t>(Offset) + 1]);
}

// The average width is a signed field in the format, hence the cast; the other metrics read below
// are unsigned.
int OS2WindowsMetricsClass::AvgCharWidth() const { return static_cast<std::int16_t>(U16(2)); }
int OS2WindowsMetricsClass::Ascent() const { return U16(74); }
int OS2WindowsMetricsClass::Descent() const { return U16(76); }
int OS2WindowsMetricsClass::DefaultChar() const { return U16(90); }
int OS2WindowsMetricsClass::BreakChar() const { return U16(92); }
int OS2WindowsMetricsClass::FirstCharIndex() const { return U16(64); }
int OS2WindowsMetricsClass::LastCharIndex() const { return U16(66); }

// --- prep ----------------------------------------------------------------

void PreProgramClass::Load(const TrueTypeFont& Font) {
  pre_program.assign(Bytes(Font.Data()));
  // Padding the copy already here means Append records the rounded length: a 10-byte program is
  // listed with length 12, where other tables keep their exact length.
  pre_program.resize(Padded(pre_program.size()), '\0');
}

// Works from the copy made by Load and ignores the font bytes, so Load must have run or an empty
// table is written.
std::size_t PreProgramClass::Save(std::string_view, std::string& Out) {
  return Append(pre_program, Out);
}

}  // namespace zetpdf
