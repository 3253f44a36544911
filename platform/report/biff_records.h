// The records of the legacy binary spreadsheet format (BIFF) that a
// spreadsheet file of cells needs.
//
// Every word is 16-bit little-endian; rows and columns are zero-based:
//
//   BOF       $0809, 8, 0, $0010, 0, 0
//   CODEPAGE  $0042, 2, code page
//   LABEL     $0204, n + 8, row, column, 0, n, then n bytes of 8-bit text
//   NUMBER    $0203, 14, row, column, 0, then an 8-byte IEEE double
//   EOF       $000A, 0
//
// A file is BOF, optionally CODEPAGE, the cells, EOF. LABEL text is
// Windows-1252 with every CR LF made a single LF; a text longer than
// kMaxLabelBytes is cut there (the 16-bit length allows no more, and
// spreadsheet programs show no more). The writers append to a byte string,
// so any caller can put the result wherever its file goes.
#pragma once

#include <string>
#include <string_view>

namespace zetreport {

inline constexpr int kBiffMaxRows = 65536;
inline constexpr int kBiffMaxColumns = 256;
inline constexpr std::size_t kMaxLabelBytes = 255;

// "bof"/"begin" the BOF record, "eof"/"end" the EOF record, anything else
// nothing.
void XlsWriteBofEof(std::string& out, std::string_view word);
void XlsWriteCodePage(std::string& out, int code_page);
void XlsWriteLabel(std::string& out, int column, int row, std::string_view ansi_text);
void XlsWriteNumber(std::string& out, int column, int row, double value);

}  // namespace zetreport
