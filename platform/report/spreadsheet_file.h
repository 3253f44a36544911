// The spreadsheet file: a binary workbook (BIFF8, the format every
// spreadsheet program reads as ".xls") of one worksheet, or of several when
// the rows do not fit one, written cell by cell. Cells go in, the file's
// bytes come out; nothing here knows data sets or reports, so both the
// report's spreadsheet export and the framework's data-set export write
// their files with it.
//
// The file is a compound document (compound_file.h) holding one stream,
// "Workbook": the workbook's globals, then the sheets. Every record is a
// 16-bit type, a 16-bit length and at most 8224 bytes of data, all words
// little-endian; rows and columns are zero-based.
//
//   globals   BOF (0809, workbook globals), CODEPAGE (UTF-16), WINDOW1,
//             four FONTs (Arial 10), fifteen style XFs and the cell XF 15
//             (General), the STYLE "Normal", one BOUNDSHEET per sheet (its
//             name, "Tabelle1", "Tabelle2", ..., and the stream offset of
//             its BOF), SST (the texts of all text cells of all sheets,
//             each once, continued in CONTINUE records past 8224 bytes),
//             EXTSST (where every eighth or so text begins), EOF
//   each sheet BOF (0809, worksheet), HORIZONTALPAGEBREAKS (if any),
//             DIMENSIONS, the cells in row and column order: LABELSST (a
//             text by its number in the SST) or NUMBER (an IEEE double),
//             WINDOW2 (the first sheet shown and selected), EOF
//
// A stream shorter than 4096 bytes is padded with zero bytes, which no
// reader meets: it stops at the sheet's EOF.
//
// An XlsSheet is the workbook being written. It takes cells between
// XlsWriteBofEof's "bof" and its "eof", into its first sheet and, after
// XlsNextSheet, into the next one; FileBytes gives the file after the
// "eof". A text has every CR LF turned into LF and is cut after
// kXlsMaxTextLength UTF-16 units (a cell holds no more), never inside a
// surrogate pair. A cell written twice keeps the later value. A sheet holds
// kXlsMaxRows rows and kXlsMaxColumns columns; a cell beyond them is
// refused with XlsRowError, never wrapped onto another: a writer whose rows
// do not fit goes on in the next sheet itself.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zetreport {

inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr std::size_t kXlsMaxTextLength = 32767;
// The most page breaks a sheet holds (the spreadsheet programs' own limit).
inline constexpr std::size_t kXlsMaxPageBreaks = 1026;
// The most sheets a workbook written here holds.
inline constexpr int kXlsMaxSheets = 65535;

class XlsRowError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class XlsSheet {
 public:
  // The spreadsheet file. std::logic_error before the sheet's "eof".
  std::string FileBytes() const;

 private:
  friend void XlsWriteBofEof(XlsSheet& sheet, std::u16string_view word);
  friend void XlsWriteLabel(XlsSheet& sheet, int column, int row, std::u16string_view text);
  friend void XlsWriteNumber(XlsSheet& sheet, int column, int row, double value);
  friend void XlsWritePageBreaks(XlsSheet& sheet, std::vector<int> rows);
  friend int XlsNextSheet(XlsSheet& sheet);

  struct Cell {
    uint16_t sheet, row, column;
    bool text;
    uint32_t text_index;  // into texts_
    double number;
  };
  // XlsRowError for a cell outside the sheet, std::logic_error outside the
  // sheet's "bof" and "eof".
  void CheckCell(int column, int row) const;
  uint16_t CurrentSheet() const { return static_cast<uint16_t>(page_breaks_.size() - 1); }
  uint32_t TextIndex(std::u16string text);
  // The records of the workbook's globals, over `cells` (of all sheets),
  // and where each sheet's BOUNDSHEET keeps its stream offset; then those
  // of one sheet, over its `cells` in row and column order, one each.
  std::string Globals(const std::vector<Cell>& cells, std::vector<std::size_t>& sheet_offsets_at) const;
  std::string SheetRecords(std::size_t sheet, const std::vector<Cell>& cells) const;

  enum class State { kNew, kOpen, kDone } state_ = State::kNew;
  std::vector<Cell> cells_;
  std::vector<std::u16string> texts_;
  std::unordered_map<std::u16string, uint32_t> text_numbers_;
  // Per sheet; the last is the sheet being written.
  std::vector<std::vector<int>> page_breaks_;
};

// "bof" or "begin": begins the sheet (anything written before is
// dropped); "eof" or "end": ends it (any case). Anything else does
// nothing.
void XlsWriteBofEof(XlsSheet& sheet, std::u16string_view word);
// Writes one text cell. XlsRowError for a row or column outside the sheet;
// std::logic_error outside the sheet's "bof" and "eof" (as for every cell
// and the page breaks).
void XlsWriteLabel(XlsSheet& sheet, int column, int row, std::u16string_view text);
// Writes one number cell. XlsRowError for a row or column outside the sheet.
void XlsWriteNumber(XlsSheet& sheet, int column, int row, double value);
// Sets the page breaks of the sheet being written before `rows` (each the
// first row of a printed page): sorted, rows 0 and outside the sheet and
// repeats left out, at most kXlsMaxPageBreaks of them.
void XlsWritePageBreaks(XlsSheet& sheet, std::vector<int> rows);
// Begins the next sheet: the cells and page breaks written from now on go
// to it, from its row 0. Its number (1 for the second sheet).
// std::logic_error outside the workbook's "bof" and "eof",
// std::length_error past kXlsMaxSheets sheets.
int XlsNextSheet(XlsSheet& sheet);

}  // namespace zetreport
