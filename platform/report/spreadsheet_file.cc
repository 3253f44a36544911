#include "platform/report/spreadsheet_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/report/compound_file.h"
#include "platform/report/little_endian.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetreport {
namespace {

constexpr std::size_t kMaxRecordData = 8224;
constexpr uint16_t kCellXF = 15;
// The sheets are called as a German spreadsheet program calls them.
constexpr std::u16string_view kSheetName = u"Tabelle";

enum Record : uint16_t {
  kBOF = 0x0809,
  kEOF = 0x000A,
  kCodePage = 0x0042,
  kWindow1 = 0x003D,
  kFont = 0x0031,
  kXF = 0x00E0,
  kStyle = 0x0293,
  kBoundSheet = 0x0085,
  kSST = 0x00FC,
  kContinue = 0x003C,
  kExtSST = 0x00FF,
  kPageBreaks = 0x001B,
  kDimensions = 0x0200,
  kLabelSST = 0x00FD,
  kNumber = 0x0203,
  kWindow2 = 0x023E,
};

void AppendRecord(std::string& out, uint16_t type, std::string_view data) {
  AppendLE16(out, type);
  AppendLE16(out, static_cast<uint16_t>(data.size()));
  out.append(data);
}

// A record's data, built word by word.
struct Data {
  std::string bytes;
  Data& U8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Data& U16(uint16_t v) {
    AppendLE16(bytes, v);
    return *this;
  }
  Data& U32(uint32_t v) {
    AppendLE32(bytes, v);
    return *this;
  }
  // A name of up to 255 characters with an 8-bit length, its characters
  // in 16 bits.
  Data& ShortText(std::u16string_view text) {
    U8(static_cast<uint8_t>(text.size())).U8(1);
    for (char16_t c : text) U16(c);
    return *this;
  }
};

void AppendBOF(std::string& out, uint16_t kind) {
  // BIFF8, the build and year of the version that wrote it, no history
  // flags, lowest version to read it BIFF8.
  AppendRecord(out, kBOF, Data().U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(6).bytes);
}

bool NeedsHighBytes(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

void AppendUnits(std::string& out, std::u16string_view units, bool high) {
  for (char16_t c : units) {
    if (high) {
      AppendLE16(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// The shared strings: SST and its CONTINUE records, then EXTSST. A
// string's length and flags stay in one record with its first character;
// characters that do not fit go on in a CONTINUE record that starts with
// the flags byte again. EXTSST names, for every `per_bucket`-th string,
// where it begins in the stream and in its record.
void AppendSharedStrings(std::string& out, const std::vector<std::u16string>& texts, uint32_t cells) {
  std::size_t record = out.size();
  AppendLE16(out, kSST);
  AppendLE16(out, 0);
  const auto room = [&] { return kMaxRecordData - (out.size() - record - 4); };
  const auto close = [&] { StoreLE(out, record + 2, out.size() - record - 4, 2); };
  const auto next = [&] {
    close();
    record = out.size();
    AppendLE16(out, kContinue);
    AppendLE16(out, 0);
  };
  AppendLE32(out, cells);
  AppendLE32(out, static_cast<uint32_t>(texts.size()));
  const std::size_t per_bucket = std::max<std::size_t>(8, (texts.size() + 127) / 128);
  Data buckets;
  buckets.U16(static_cast<uint16_t>(per_bucket));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string_view text = texts[i];
    const bool high = NeedsHighBytes(text);
    const std::size_t unit = high ? 2 : 1;
    if (room() < 3 + unit) next();
    if (i % per_bucket == 0) buckets.U32(static_cast<uint32_t>(out.size())).U16(static_cast<uint16_t>(out.size() - record)).U16(0);
    AppendLE16(out, static_cast<uint16_t>(text.size()));
    out.push_back(high ? 1 : 0);
    for (std::size_t k = 0; k < text.size();) {
      std::size_t fit = room() / unit;
      if (fit == 0) {
        next();
        out.push_back(high ? 1 : 0);
        fit = room() / unit;
      }
      const std::size_t take = std::min(fit, text.size() - k);
      AppendUnits(out, text.substr(k, take), high);
      k += take;
    }
  }
  close();
  AppendRecord(out, kExtSST, buckets.bytes);
}

[[noreturn]] void Misuse(const char* what) { throw std::logic_error(what); }

}  // namespace

void XlsSheet::CheckCell(int column, int row) const {
  if (state_ != State::kOpen) Misuse("a spreadsheet cell is written outside its sheet's BOF and EOF");
  if (row < 0 || row >= kXlsMaxRows) {
    throw XlsRowError("spreadsheet row " + std::to_string(row) + " is outside the sheet (0 to " +
                      std::to_string(kXlsMaxRows - 1) + ")");
  }
  if (column < 0 || column >= kXlsMaxColumns) {
    throw XlsRowError("spreadsheet column " + std::to_string(column) + " is outside the sheet (0 to " +
                      std::to_string(kXlsMaxColumns - 1) + ")");
  }
}

uint32_t XlsSheet::TextIndex(std::u16string text) {
  const auto [it, added] = text_numbers_.try_emplace(std::move(text), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(it->first);
  return it->second;
}

void XlsWriteBofEof(XlsSheet& sheet, std::u16string_view word) {
  const zet::WideString w = zet::WideLowerCase(word);
  if (w == u"bof" || w == u"begin") {
    sheet = XlsSheet();
    sheet.state_ = XlsSheet::State::kOpen;
    sheet.page_breaks_.emplace_back();
  } else if ((w == u"eof" || w == u"end") && sheet.state_ == XlsSheet::State::kOpen) {
    sheet.state_ = XlsSheet::State::kDone;
  }
}

void XlsWriteLabel(XlsSheet& sheet, int column, int row, std::u16string_view text) {
  sheet.CheckCell(column, row);
  std::u16string kept;
  kept.reserve(std::min(text.size(), kXlsMaxTextLength));
  for (std::size_t i = 0; i < text.size() && kept.size() < kXlsMaxTextLength; ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    // A surrogate pair that would be cut stays out as a whole.
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && kept.size() + 1 == kXlsMaxTextLength) break;
    kept.push_back(text[i]);
  }
  const uint32_t index = sheet.TextIndex(std::move(kept));
  sheet.cells_.push_back(
      {sheet.CurrentSheet(), static_cast<uint16_t>(row), static_cast<uint16_t>(column), true, index, 0});
}

void XlsWriteNumber(XlsSheet& sheet, int column, int row, double value) {
  // The format has no cell for these; their text tells what they were.
  if (std::isnan(value)) return XlsWriteLabel(sheet, column, row, u"NAN");
  if (std::isinf(value)) return XlsWriteLabel(sheet, column, row, value < 0 ? u"-INF" : u"INF");
  sheet.CheckCell(column, row);
  sheet.cells_.push_back(
      {sheet.CurrentSheet(), static_cast<uint16_t>(row), static_cast<uint16_t>(column), false, 0, value});
}

void XlsWritePageBreaks(XlsSheet& sheet, std::vector<int> rows) {
  if (sheet.state_ != XlsSheet::State::kOpen) Misuse("spreadsheet page breaks are written outside the sheet");
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::erase_if(rows, [](int row) { return row <= 0 || row >= kXlsMaxRows; });
  if (rows.size() > kXlsMaxPageBreaks) rows.resize(kXlsMaxPageBreaks);
  sheet.page_breaks_.back() = std::move(rows);
}

int XlsNextSheet(XlsSheet& sheet) {
  if (sheet.state_ != XlsSheet::State::kOpen) Misuse("a spreadsheet sheet is begun outside the workbook");
  if (sheet.page_breaks_.size() >= static_cast<std::size_t>(kXlsMaxSheets))
    throw std::length_error("a spreadsheet file holds at most " + std::to_string(kXlsMaxSheets) + " sheets");
  sheet.page_breaks_.emplace_back();
  return sheet.CurrentSheet();
}

std::string XlsSheet::Globals(const std::vector<Cell>& cells, std::vector<std::size_t>& sheet_offsets_at) const {
  std::string out;
  AppendBOF(out, 0x0005);
  AppendRecord(out, kCodePage, Data().U16(1200).bytes);  // texts in UTF-16
  // The window: its place and size in twips, scroll bars and sheet tabs
  // shown, the first sheet active and selected, tab bar at 60 %.
  AppendRecord(out, kWindow1, Data().U16(0).U16(0).U16(0x3A98).U16(0x2328).U16(0x0038).U16(0).U16(0).U16(1).U16(600).bytes);
  // Fonts 0 to 3 (4 is never used), Arial 10 pt: height in twentieths of a
  // point, no options, the window text colour, normal weight.
  for (int i = 0; i < 4; ++i) {
    AppendRecord(out, kFont, Data().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).ShortText(u"Arial").bytes);
  }
  // XFs 0 to 14 are style formats (0 the "Normal" style, the others as
  // every workbook has them), 15 the format of every cell: General, font 0,
  // aligned at the bottom, locked, automatic pattern colours.
  for (int i = 0; i <= kCellXF; ++i) {
    const bool style = i < kCellXF;
    AppendRecord(out, kXF,
                 Data()
                     .U16(0)                           // font
                     .U16(0)                           // number format: General
                     .U16(style ? 0xFFF5 : 0x0001)     // locked; style: no parent
                     .U8(0x20)                         // bottom
                     .U8(0)
                     .U8(0)
                     .U8(style && i > 0 ? 0xF4 : 0)    // attributes of their own
                     .U32(0)                           // no borders
                     .U32(0)
                     .U16(64 | (65 << 7))              // automatic pattern colours
                     .bytes);
  }
  AppendRecord(out, kStyle, Data().U16(0x8000).U8(0).U8(0xFF).bytes);  // built-in "Normal" of XF 0
  sheet_offsets_at.clear();
  for (std::size_t i = 0; i < page_breaks_.size(); ++i) {
    sheet_offsets_at.push_back(out.size() + 4);
    const std::u16string name = std::u16string(kSheetName) + zet::Utf8ToWide(std::to_string(i + 1));
    AppendRecord(out, kBoundSheet, Data().U32(0).U8(0).U8(0).ShortText(name).bytes);
  }
  uint32_t text_cells = 0;
  for (const Cell& c : cells) text_cells += c.text ? 1 : 0;
  AppendSharedStrings(out, texts_, text_cells);
  AppendRecord(out, kEOF, {});
  return out;
}

std::string XlsSheet::SheetRecords(std::size_t sheet, const std::vector<Cell>& cells) const {
  std::string out;
  AppendBOF(out, 0x0010);
  const std::vector<int>& page_breaks = page_breaks_[sheet];
  if (!page_breaks.empty()) {
    Data breaks;
    breaks.U16(static_cast<uint16_t>(page_breaks.size()));
    for (int row : page_breaks) breaks.U16(static_cast<uint16_t>(row)).U16(0).U16(kXlsMaxColumns - 1);
    AppendRecord(out, kPageBreaks, breaks.bytes);
  }
  Data dimensions;
  if (cells.empty()) {
    dimensions.U32(0).U32(0).U16(0).U16(0).U16(0);
  } else {
    uint32_t first_row = UINT32_MAX, last_row = 0;
    uint16_t first_column = UINT16_MAX, last_column = 0;
    for (const Cell& c : cells) {
      first_row = std::min<uint32_t>(first_row, c.row);
      last_row = std::max<uint32_t>(last_row, c.row);
      first_column = std::min(first_column, c.column);
      last_column = std::max(last_column, c.column);
    }
    dimensions.U32(first_row).U32(last_row + 1).U16(first_column).U16(last_column + 1).U16(0);
  }
  AppendRecord(out, kDimensions, dimensions.bytes);
  for (const Cell& c : cells) {
    Data cell;
    cell.U16(c.row).U16(c.column).U16(kCellXF);
    if (c.text) {
      cell.U32(c.text_index);
      AppendRecord(out, kLabelSST, cell.bytes);
    } else {
      uint64_t bits;
      std::memcpy(&bits, &c.number, sizeof bits);
      AppendLE(cell.bytes, bits, 8);
      AppendRecord(out, kNumber, cell.bytes);
    }
  }
  // Grid lines, headings and zeros shown; the first sheet is the one
  // selected and shown.
  const uint16_t shown = sheet == 0 ? 0x0600 : 0;
  AppendRecord(out, kWindow2, Data().U16(0x00B6 | shown).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0).bytes);
  AppendRecord(out, kEOF, {});
  return out;
}

std::string XlsSheet::FileBytes() const {
  if (state_ != State::kDone) Misuse("a spreadsheet file is taken before its sheet's EOF");
  // Cells by sheet, in row and column order, the later of two in one cell
  // kept.
  std::vector<Cell> sorted = cells_;
  const auto place = [](const Cell& c) { return std::tuple(c.sheet, c.row, c.column); };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Cell& a, const Cell& b) { return place(a) < place(b); });
  std::vector<Cell> cells;
  cells.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const bool overwritten = i + 1 < sorted.size() && place(sorted[i + 1]) == place(sorted[i]);
    if (!overwritten) cells.push_back(sorted[i]);
  }
  std::vector<std::size_t> offsets_at;
  std::string stream = Globals(cells, offsets_at);
  auto first = cells.begin();
  for (std::size_t sheet = 0; sheet < offsets_at.size(); ++sheet) {
    const auto last = std::find_if(first, cells.end(), [&](const Cell& c) { return c.sheet != sheet; });
    StoreLE(stream, offsets_at[sheet], stream.size(), 4);
    stream += SheetRecords(sheet, std::vector<Cell>(first, last));
    first = last;
  }
  if (stream.size() < kCompoundMiniStreamCutoff) stream.resize(kCompoundMiniStreamCutoff, '\0');
  return CompoundFile(u"Workbook", stream);
}

}  // namespace zetreport
