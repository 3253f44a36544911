// The spreadsheet file: a worksheet of binary spreadsheet records (the old
// single-sheet binary interchange format), written cell by cell. Cells go
// in, bytes come out; nothing here knows data sets or reports, so both the
// report's spreadsheet export and the framework's data-set export write
// their files with it.
//
// Every record is a 16-bit type, a 16-bit length and its data, all words
// little-endian; rows and columns are zero-based 16-bit numbers:
//
//   BOF       0809  8     version 0, type 0010 (worksheet), 0, 0
//   CODEPAGE  0042  2     1252: LABEL texts are Windows-1252 bytes
//   LABEL     0204  8+n   row, column, format 0, n, the n text bytes
//   NUMBER    0203  14    row, column, format 0, IEEE double
//   HORIZONTALPAGEBREAKS
//             001B  2+2n  n, then the n rows that begin a printed page, rising
//   EOF       000A  0
//
// A file is BOF and CODEPAGE, the page breaks (if any), the cells, EOF. A LABEL's text has every
// CR LF turned into LF and is cut after kMaxLabelBytes bytes (the record's
// length word allows no more).
//
// Readers of this worksheet format hold kMaxRows rows (0 to 16,383; the
// version of the format that has these records predates larger sheets):
// a row beyond it is refused with XlsRowError, never wrapped onto an
// earlier row.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetreport {

inline constexpr int kXlsMaxRows = 16384;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr size_t kMaxLabelBytes = 0xFFFF - 8;
// The most page breaks a sheet holds (the spreadsheet programs' own limit).
inline constexpr size_t kXlsMaxPageBreaks = 1026;

class XlsRowError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// "bof" or "begin": BOF and CODEPAGE; "eof" or "end": EOF (any case);
// anything else writes nothing.
void XlsWriteBofEof(std::string& out, std::u16string_view word);
// Writes one LABEL of 1252 text. XlsRowError for a row or column outside
// the sheet.
void XlsWriteLabel(std::string& out, int column, int row, std::string_view text);
// Writes one NUMBER. XlsRowError for a row or column outside the sheet.
void XlsWriteNumber(std::string& out, int column, int row, double value);
// Writes the page breaks before `rows` (each the first row of a printed
// page): sorted, rows 0 and outside the sheet and repeats left out, at most
// kXlsMaxPageBreaks of them; nothing when none is left.
void XlsWritePageBreaks(std::string& out, std::vector<int> rows);

}  // namespace zetreport
