// Faces, checksums and the subset font program.
#include "pdf/truetype_collection.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fonts/font_warnings.h"
#include "platform/text/codepage.h"

namespace zetpdf {

namespace {

using H = TTF_Helpers;

[[noreturn]] void FormatError() { throw ETrueTypeError(kTrueTypeFormatError); }

// Composites nested deeper than this are taken for damaged data (fonts
// nest a few levels at most).
constexpr int kMaxComponentDepth = 64;

// Families whose table checksums are known to be wrong and not checked.
bool ChecksumExempt(const zet::WideString& family) {
  static const zet::WideString kExempt[] = {u"EanGniv?", u"Roboto Cn"};
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (const zet::WideString& name : kExempt) {
    if (name.size() == family.size() &&
        std::equal(name.begin(), name.end(), family.begin(),
                   [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

bool TagIs(const TableTag& tag, const char* name) { return std::memcmp(tag.data(), name, 4) == 0; }

// Picks the class that parses a table from its tag. An unknown tag gets the base class, so the
// table is still listed, checksummed and written by PackFont.
std::unique_ptr<TrueTypeTable> CreateTable(const TableEntry& e) {
  const TableTag& t = e.tag;
  if (TagIs(t, "cmap")) return std::make_unique<CmapTableClass>(e);
  if (TagIs(t, "head")) return std::make_unique<FontHeaderClass>(e);
  if (TagIs(t, "glyf")) return std::make_unique<GlyphTableClass>(e);
  if (TagIs(t, "GSUB")) return std::make_unique<GlyphSubstitutionClass>(e);
  if (TagIs(t, "hhea")) return std::make_unique<HorizontalHeaderClass>(e);
  if (TagIs(t, "hmtx")) return std::make_unique<HorizontalMetrixClass>(e);
  if (TagIs(t, "loca")) return std::make_unique<IndexToLocationClass>(e);
  if (TagIs(t, "kern")) return std::make_unique<KerningTableClass>(e);
  if (TagIs(t, "name")) return std::make_unique<NameTableClass>(e);
  if (TagIs(t, "post")) return std::make_unique<PostScriptClass>(e);
  if (TagIs(t, "maxp")) return std::make_unique<MaximumProfileClass>(e);
  if (TagIs(t, "OS/2")) return std::make_unique<OS2WindowsMetricsClass>(e);
  if (TagIs(t, "prep")) return std::make_unique<PreProgramClass>(e);
  return std::make_unique<TrueTypeTable>(e);
}

// The wanted full names of faces whose platform name is not their font
// name; they take no style words.
struct NameAlias {
  std::string_view font;
  std::string_view face;
};
constexpr NameAlias kNameAliases[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "MS Gothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     "MS PGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "MS Mincho"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "MS PMincho"},
    {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", "Meiryo"},
    {"Tahoma Bold", "Tahoma Negreta"},
};

}  // namespace

// Embedded bitmaps, device metrics and the digital signature, the last of which cannot stay valid
// once the font is rewritten as a subset.
const std::vector<std::string>& DefaultSkippedTables() {
  static const std::vector<std::string> kSkipped = {"EBLC", "EBDT", "hdmx", "VDMX", "DSIG"};
  return kSkipped;
}

// --- TrueTypeFont ----------------------------------------------------------

TrueTypeFont::TrueTypeFont(std::shared_ptr<const std::string> Buffer, std::uint32_t DirectoryOffset)
    : beginfile_ptr(std::move(Buffer)), selector_ptr(DirectoryOffset) {}

// Reads the table directory at selector_ptr, creates an object per kept table, loads them and
// compares checksums. The work is done once: later calls return at once, so the SkipList of the
// call that loaded the font decides which tables exist.
void TrueTypeFont::PrepareFont(const std::vector<std::string>& SkipList) {
  if (prepared_) return;
  // These point into ListOfTables, which is emptied below; after a load that threw they would
  // otherwise refer to destroyed tables.
  cmap_table = nullptr;
  font_header = nullptr;
  glyph_table = nullptr;
  gsub_table = nullptr;
  horizontal_header = nullptr;
  horizontal_metrix_table = nullptr;
  index_to_location = nullptr;
  kerning_table = nullptr;
  name_table = nullptr;
  postscript = nullptr;
  profile = nullptr;
  windows_metrix = nullptr;
  preprogram_table = nullptr;
  const std::string_view data = Data();
  dir.sfntversion = H::ReadUInt32(data, selector_ptr);
  const int count = H::ReadUInt16(data, std::uint64_t{selector_ptr} + 4);
  dir.searchRange = H::ReadUInt16(data, std::uint64_t{selector_ptr} + 6);
  dir.entrySelector = H::ReadUInt16(data, std::uint64_t{selector_ptr} + 8);
  dir.rangeShift = H::ReadUInt16(data, std::uint64_t{selector_ptr} + 10);
  // The directory is a 12-byte header and 16 bytes per table: tag, checksum, offset and length,
  // four bytes each. Offsets are widened to 64 bits so that the sums cannot wrap.
  const std::string_view records =
      H::Slice(data, std::uint64_t{selector_ptr} + 12, 16 * static_cast<std::uint64_t>(count));
  ListOfTables.clear();
  for (int i = 0; i < count; ++i) {
    TableEntry e;
    const std::uint64_t r = 16 * static_cast<std::uint64_t>(i);
    std::memcpy(e.tag.data(), records.data() + r, 4);
    e.checkSum = H::ReadUInt32(records, r + 4);
    e.offset = H::ReadUInt32(records, r + 8);
    e.length = H::ReadUInt32(records, r + 12);
    const std::string tag(e.tag.data(), 4);
    // Comes before the range and duplicate tests, so a skipped table cannot make the font fail
    // them.
    if (std::find(SkipList.begin(), SkipList.end(), tag) != SkipList.end()) continue;
    H::Slice(data, e.offset, e.length);  // the table lies inside the file
    for (const auto& t : ListOfTables) {
      if (t->tag() == e.tag) FormatError();  // one table per tag
    }
    ListOfTables.push_back(CreateTable(e));
  }
  dir.numTables = static_cast<std::uint16_t>(ListOfTables.size());
  LoadTables();
  // Set only once loading has succeeded, so a load that threw is tried afresh by the next call.
  prepared_ = true;
  VerifyChecksums();
}

// Sets the typed pointers before any Load runs, because Load is handed the font and may need a
// table listed later. The pointers are borrowed; ListOfTables owns the objects.
void TrueTypeFont::LoadTables() {
  for (const auto& t : ListOfTables) {
    TrueTypeTable* p = t.get();
    if (auto* x = dynamic_cast<CmapTableClass*>(p)) cmap_table = x;
    else if (auto* x = dynamic_cast<FontHeaderClass*>(p)) font_header = x;
    else if (auto* x = dynamic_cast<GlyphTableClass*>(p)) glyph_table = x;
    else if (auto* x = dynamic_cast<GlyphSubstitutionClass*>(p)) gsub_table = x;
    else if (auto* x = dynamic_cast<HorizontalHeaderClass*>(p)) horizontal_header = x;
    else if (auto* x = dynamic_cast<HorizontalMetrixClass*>(p)) horizontal_metrix_table = x;
    else if (auto* x = dynamic_cast<IndexToLocationClass*>(p)) index_to_location = x;
    else if (auto* x = dynamic_cast<KerningTableClass*>(p)) kerning_table = x;
    else if (auto* x = dynamic_cast<NameTableClass*>(p)) name_table = x;
    else if (auto* x = dynamic_cast<PostScriptClass*>(p)) postscript = x;
    else if (auto* x = dynamic_cast<MaximumProfileClass*>(p)) profile = x;
    else if (auto* x = dynamic_cast<OS2WindowsMetricsClass*>(p)) windows_metrix = x;
    else if (auto* x = dynamic_cast<PreProgramClass*>(p)) preprogram_table = x;
  }
  // Every width divides by the head's unitsPerEm.
  if (font_header == nullptr) FormatError();
  // The tables others depend on first (loca needs head, hmtx needs hhea),
  // whatever order the directory lists them in; then the rest in
  // directory order.
  TrueTypeTable* const first[] = {font_header, horizontal_header, profile};
  for (TrueTypeTable* t : first) {
    if (t != nullptr) t->Load(*this);
  }
  for (const auto& t : ListOfTables) {
    if (std::find(std::begin(first), std::end(first), t.get()) == std::end(first)) t->Load(*this);
  }
}

// Runs after LoadTables, since the exemption needs the family name from the loaded name table.
// When the action is to throw, the first mismatch ends the check; otherwise each one is reported
// as a warning and the font stays usable.
void TrueTypeFont::VerifyChecksums() {
  if (checksum_action == ChecksumFaultAction_IgnoreChecksum) return;
  if (name_table != nullptr && ChecksumExempt(FamilyName())) return;
  for (const auto& t : ListOfTables) {
    const std::string_view bytes = t->Bytes(Data());
    // Sums are taken modulo 2^32, so subtracting one aligned word afterwards equals summing with
    // that word as zero.
    std::uint32_t sum = H::CalcChecksum(bytes);
    // The head's sum leaves out checkSumAdjustment (an aligned word).
    if (t.get() == font_header) sum -= H::ReadUInt32(bytes, 8);
    if (sum == t->checkSum()) continue;
    const std::string message = "Table ID \"" + t->TAGLINE() + "\" checksum error." +
                                std::to_string(sum) + " " + std::to_string(t->checkSum());
    if (checksum_action == ChecksumFaultAction_ThrowException) throw ETrueTypeError(message);
    zetfonts::FontWarning("Font table checksum error", message);
  }
}

zet::WideString TrueTypeFont::FamilyName() const {
  return name_table != nullptr ? name_table->get_Item(1) : zet::WideString();
}

zet::WideString TrueTypeFont::FullName() const {
  return name_table != nullptr ? name_table->get_Item(4) : zet::WideString();
}

void TrueTypeFont::AddCharacterToKeepList(std::uint16_t Glyph) {
  if (std::find(ListOfUsedGlyphs.begin(), ListOfUsedGlyphs.end(), Glyph) == ListOfUsedGlyphs.end()) {
    ListOfUsedGlyphs.push_back(Glyph);
  }
}

void TrueTypeFont::SetUsedGlyphs(const std::vector<int>& Glyphs) {
  // All values are checked before the old list is cleared, so a rejected call leaves it as it was.
  for (int g : Glyphs) {
    if (g < 0 || g > 0xFFFF) throw ETrueTypeError("Format error");
  }
  ListOfUsedGlyphs.clear();
  std::vector<bool> seen(0x10000, false);
  for (int g : Glyphs) {
    if (seen[static_cast<std::size_t>(g)]) continue;
    seen[static_cast<std::size_t>(g)] = true;
    ListOfUsedGlyphs.push_back(static_cast<std::uint16_t>(g));
  }
}

// Positions are valid only after PackFont has filled Indices; any other gives 0, which is also a
// real glyph number.
int TrueTypeFont::get_Glyph(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= Indices.size()) return 0;
  return Indices[static_cast<std::size_t>(i)];
}

// Indices and GlyphWidths run in parallel, so the position found in one serves the other. A glyph
// the last PackFont did not keep has width 0.
int TrueTypeFont::get_GlyphWidth(std::uint16_t Glyph) const {
  const auto it = std::find(Indices.begin(), Indices.end(), Glyph);
  if (it == Indices.end()) return 0;
  return GlyphWidths[static_cast<std::size_t>(it - Indices.begin())];
}

int TrueTypeFont::WidthOf(std::uint16_t Glyph) const {
  // Past numberOfHMetrics the last advance holds, as the format says.
  const unsigned advance = horizontal_metrix_table->GetItem(Glyph).advanceWidth;
  // Scales to 1000 units per em and drops the fraction: an advance of 1229 at 2048 units per em
  // gives 600.
  return static_cast<int>(advance * 1000u / font_header->unitsPerEm());
}

// The glyphs a composite glyph refers to directly, in the order its records list them; empty for a
// simple glyph or one without an outline. KeepWithComponents follows the deeper levels.
std::vector<std::uint16_t> TrueTypeFont::Components(std::uint16_t Glyph) const {
  std::vector<std::uint16_t> out;
  std::uint32_t location = 0;
  const std::uint32_t length = index_to_location->GetGlyph(Glyph, *font_header, location);
  if (length == 0) return out;
  const std::string_view glyf = glyph_table->Bytes(Data());
  const std::string_view g = H::Slice(glyf, location, length);
  if (H::ReadInt16(g, 0) >= 0) return out;  // a simple glyph
  std::uint64_t p = 10;
  for (;;) {
    // Each record is flags, a glyph number, arguments and an optional scale, so its length follows
    // from the flags. With 0x0029 it is 4 + 4 + 2 = 10 bytes and another record follows.
    const std::uint16_t flags = H::ReadUInt16(g, p);
    out.push_back(H::ReadUInt16(g, p + 2));
    p += 4;
    p += (flags & 0x0001) != 0 ? 4 : 2;  // arguments: words or bytes
    if ((flags & 0x0008) != 0) p += 2;   // one scale
    else if ((flags & 0x0040) != 0) p += 4;  // x and y scale
    else if ((flags & 0x0080) != 0) p += 8;  // two by two matrix
    if ((flags & 0x0020) == 0) break;    // no more components
  }
  return out;
}

// Appends Glyph and all it is built from to Indices and GlyphWidths. For a glyph 20 made of simple
// glyphs 5 and 7 the order is 5, 7, 20. State must have one entry per glyph of the font and is
// shared by all calls of one PackFont, so a component used twice is stored once.
void TrueTypeFont::KeepWithComponents(std::uint16_t Glyph, std::vector<std::uint8_t>& State) {
  // Depth-first, components before the glyph that uses them. State per
  // glyph: 0 not seen, 1 being visited, 2 kept. A glyph is entered once,
  // so a cycle of components ends where it closes.
  struct Frame {
    std::uint16_t glyph;
    std::vector<std::uint16_t> components;
    std::size_t next = 0;
  };
  if (State[Glyph] != 0) return;
  std::vector<Frame> stack;
  stack.push_back({Glyph, Components(Glyph)});
  State[Glyph] = 1;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.components.size()) {
      const std::uint16_t c = top.components[top.next++];
      if (c >= State.size()) FormatError();
      if (State[c] != 0) continue;
      // The stack counts the starting glyph too, so a chain may hold 64 glyphs and a 65th is
      // refused.
      if (static_cast<int>(stack.size()) >= kMaxComponentDepth) FormatError();
      std::vector<std::uint16_t> components = Components(c);
      State[c] = 1;
      stack.push_back({c, std::move(components)});  // `top` is not used again
      continue;
    }
    Indices.push_back(top.glyph);
    GlyphWidths.push_back(WidthOf(top.glyph));
    State[top.glyph] = 2;
    stack.pop_back();
  }
}

// Writes a font program that holds outlines only for the used glyphs and their components. Glyph
// numbers do not change: an unused glyph keeps a location of zero length, so component references
// stay right. Checksums need the tables in place, the directory needs the checksums, and the final
// adjustment needs the whole file.
std::string TrueTypeFont::PackFont() {
  PrepareFont();
  if (glyph_table == nullptr) throw ETrueTypeError("Glyph table not found");
  if (index_to_location == nullptr || profile == nullptr || horizontal_metrix_table == nullptr) {
    FormatError();
  }
  const std::string_view data = Data();
  const int num_glyphs = profile->numGlyphs();
  const int format = font_header->font_header.indexToLocFormat;
  if (format != 0 && format != 1) throw ETrueTypeError("Unknown IndexToLoc value");
  // numGlyphs + 1 locations are rewritten in place of the old ones.
  if (index_to_location->Locations.size() < static_cast<std::size_t>(num_glyphs) + 1) FormatError();

  // 1, 2: the keep list, closed over composite components, with widths.
  std::vector<std::uint16_t> keep = ListOfUsedGlyphs;
  std::sort(keep.begin(), keep.end());
  Indices.clear();
  GlyphWidths.clear();
  std::vector<std::uint8_t> state(static_cast<std::size_t>(num_glyphs), 0);
  for (std::uint16_t g : keep) {
    if (g >= num_glyphs) FormatError();
    KeepWithComponents(g, state);
  }

  // 3, 4: new glyph data and locations; glyphs not kept get zero length.
  std::vector<std::uint16_t> sorted = Indices;
  // Locations must ascend with the glyph number, while Indices keeps its components-first order
  // for get_Glyph.
  std::sort(sorted.begin(), sorted.end());
  const std::string_view glyf = glyph_table->Bytes(data);
  std::string new_glyf;
  // One slot per glyph and a last one for the end; a glyph's length is the next slot minus its
  // own. With four glyphs, keeping glyph 0 of 20 bytes and glyph 2 of 12 bytes gives 0, 20, 20,
  // 32, 32, so glyphs 1 and 3 are empty.
  std::vector<std::uint32_t> locations(static_cast<std::size_t>(num_glyphs) + 1, 0);
  std::size_t slot = 0;
  for (std::uint16_t g : sorted) {
    std::uint32_t location = 0;
    const std::uint32_t length = index_to_location->GetGlyph(g, *font_header, location);
    while (slot <= g) locations[slot++] = static_cast<std::uint32_t>(new_glyf.size());
    new_glyf.append(H::Slice(glyf, location, length));
  }
  // 6: the remaining slots end at the new glyph data's length.
  while (slot < locations.size()) locations[slot++] = static_cast<std::uint32_t>(new_glyf.size());
  // Format 0 stores locations halved in 16 bits, which needs an even length of at most 131070
  // bytes.
  if (format == 0 && (new_glyf.size() % 2 != 0 || new_glyf.size() / 2 > 0xFFFF)) FormatError();
  glyph_table->NewData = std::move(new_glyf);
  glyph_table->HasNewData = true;
  index_to_location->NewLocations = std::move(locations);
  index_to_location->HasNewData = true;

  // 8: the tables one after another in the order of their input offsets.
  std::vector<TrueTypeTable*> by_offset;
  for (const auto& t : ListOfTables) by_offset.push_back(t.get());
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [](const TrueTypeTable* a, const TrueTypeTable* b) {
                     return a->offset() < b->offset();
                   });
  const std::size_t n = by_offset.size();
  // Reserves the zero-filled header and directory, 172 bytes for ten tables; they are written
  // last, when offsets and checksums are known.
  std::string out(12 + 16 * n, '\0');
  for (TrueTypeTable* t : by_offset) {
    // From here on offset() and length() describe the table's place in `out`, as the checksum loop
    // and the final adjustment use them.
    const std::size_t end = t->Save(data, out);
    if (end % 4 != 0) throw ETrueTypeError("Align error");
    if (out.size() > 0xFFFFFFFFu) FormatError();
  }
  // Every table's checksum over what was written (head with its
  // adjustment still zero).
  for (TrueTypeTable* t : by_offset) {
    // Rounds the length up to whole words, so a table of 10 bytes is summed over 12, its padding
    // included.
    t->entry.checkSum =
        H::CalcChecksum(std::string_view(out).substr(t->offset(), (t->length() + 3) & ~3u));
  }

  // 9: the directory, entries sorted by tag, binary-search fields for the
  // new number of tables.
  std::vector<TrueTypeTable*> by_tag = by_offset;
  std::sort(by_tag.begin(), by_tag.end(), [](const TrueTypeTable* a, const TrueTypeTable* b) {
    return std::memcmp(a->tag().data(), b->tag().data(), 4) < 0;
  });
  // Ends as the exponent of the largest power of two not above n. Ten tables give selector 3,
  // search range 128 and range shift 160 - 128 = 32.
  int selector = 0;
  while ((std::size_t{2} << selector) <= n) ++selector;
  const std::uint32_t search_range = n == 0 ? 0 : (std::uint32_t{1} << selector) * 16;
  H::WriteUInt32(out, 0, dir.sfntversion);
  H::WriteUInt16(out, 4, static_cast<std::uint16_t>(n));
  H::WriteUInt16(out, 6, static_cast<std::uint16_t>(search_range));
  H::WriteUInt16(out, 8, static_cast<std::uint16_t>(n == 0 ? 0 : selector));
  H::WriteUInt16(out, 10, static_cast<std::uint16_t>(16 * n - search_range));
  // Runs after the checksum loop, whose results it stores, and before the adjustment, which sums
  // the whole file with the directory in it.
  for (std::size_t i = 0; i < n; ++i) by_tag[i]->StoreDescriptor(out, 12 + 16 * i);

  // 10: the font's checksum adjustment.
  H::WriteUInt32(out, font_header->offset() + 8, 0xB1B0AFBAu - H::CalcChecksum(out));
  return out;
}

// --- TrueTypeCollection ------------------------------------------------------

void TrueTypeCollection::Initialize(std::shared_ptr<const std::string> FontData) {
  // Pointers that LoadFont returned for earlier data end here. The new faces share the buffer and
  // are parsed only when a lookup prepares them.
  fonts_collection.clear();
  data_ = std::move(FontData);
  if (!data_) FormatError();
  const std::string_view data = *data_;
  const std::uint32_t magic = H::ReadUInt32(data, 0);
  if (magic == 0x00010000) {
    fonts_collection.push_back(std::make_unique<TrueTypeFont>(data_, 0));
  } else if (magic == 0x74746366) {  // "ttcf"
    const std::uint32_t version = H::ReadUInt32(data, 4);
    if (version != 0x00010000 && version != 0x00020000) {
      throw ETrueTypeError("Unknown font collection version");
    }
    const std::uint32_t count = H::ReadUInt32(data, 8);
    // The whole offset array must lie in the data before a face is made, so a damaged count fails
    // early.
    H::Slice(data, 12, 4 * std::uint64_t{count});
    for (std::uint32_t i = 0; i < count; ++i) {
      fonts_collection.push_back(
          std::make_unique<TrueTypeFont>(data_, H::ReadUInt32(data, 12 + 4 * std::uint64_t{i})));
    }
  } else if (magic == 0x4F54544F) {  // "OTTO": CFF outlines, not parsed
  } else {
    FormatError();
  }
}

// Finds a face by full name, such as "Arial Bold Italic", preparing faces in file order until one
// matches. Without a match the fallback face is returned under a substitution name. The collection
// keeps ownership of the result.
TrueTypeFont* TrueTypeCollection::LoadFont(std::string_view FontName, bool Bold, bool Italic,
                                           int FallbackFace) {
  // Data that starts with "OTTO" passes Initialize but yields no face, and ends here.
  if (fonts_collection.empty()) return nullptr;
  std::string wanted;
  for (const NameAlias& a : kNameAliases) {
    if (FontName == a.font) wanted = a.face;
  }
  if (wanted.empty()) {
    wanted = FontName;
    if (Bold) wanted += " Bold";
    if (Italic) wanted += " Italic";
  }
  const zet::WideString wanted_wide = zet::Utf8ToWide(wanted);
  for (const auto& face : fonts_collection) {
    face->PrepareFont();
    if (face->FullName() == wanted_wide) return face.get();
  }
  const std::size_t fallback =
      FallbackFace >= 0 && static_cast<std::size_t>(FallbackFace) < fonts_collection.size()
          ? static_cast<std::size_t>(FallbackFace)
          : 0;
  TrueTypeFont* face = fonts_collection[fallback].get();
  face->PrepareFont();
  face->SetSubstitutionName(wanted_wide + u" - " + face->FullName());
  return face;
}

// Packs `ttf` with UsedAlphabet, which holds glyph numbers, as its new keep list. Only a null font
// gives false; a failure while packing throws and leaves Result as it was.
bool TrueTypeCollection::PackFont(TrueTypeFont* ttf, const std::vector<std::uint16_t>& UsedAlphabet,
                                  std::string& Result) {
  if (ttf == nullptr) return false;
  ttf->SetUsedGlyphs(std::vector<int>(UsedAlphabet.begin(), UsedAlphabet.end()));
  Result = ttf->PackFont();
  return true;
}

// Prepares faces in file order and returns the first whose name item 3 equals the argument,
// passing over faces without a name table. Unlike LoadFont it has no fallback and throws.
TrueTypeFont& TrueTypeCollection::get_Item(const zet::WideString& FamilyName) {
  for (const auto& face : fonts_collection) {
    face->PrepareFont();
    if (face->Names() != nullptr && face->Names()->get_Item(3) == FamilyName) return *face;
  }
  throw ETrueTypeError("Font not found in collection");
}

}  // namespace zetpdf
