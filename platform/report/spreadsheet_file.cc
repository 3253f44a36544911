#include "platform/report/spreadsheet_file.h"

#include <algorithm>
#include <cstring>

#include "platform/text/case_map.h"

namespace zetreport {
namespace {

void Word(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Header(std::string& out, uint16_t type, size_t length) {
  Word(out, type);
  Word(out, static_cast<uint16_t>(length));
}

void CheckCell(int column, int row) {
  if (row < 0 || row >= kXlsMaxRows) {
    throw XlsRowError("spreadsheet row " + std::to_string(row) + " is outside the sheet (0 to " +
                      std::to_string(kXlsMaxRows - 1) + ")");
  }
  if (column < 0 || column >= kXlsMaxColumns) {
    throw XlsRowError("spreadsheet column " + std::to_string(column) + " is outside the sheet (0 to " +
                      std::to_string(kXlsMaxColumns - 1) + ")");
  }
}

}  // namespace

void XlsWriteBofEof(std::string& out, std::u16string_view word) {
  const zet::WideString w = zet::WideLowerCase(word);
  if (w == u"bof" || w == u"begin") {
    Header(out, 0x0809, 8);
    Word(out, 0);
    Word(out, 0x0010);
    Word(out, 0);
    Word(out, 0);
    Header(out, 0x0042, 2);
    Word(out, 1252);
  } else if (w == u"eof" || w == u"end") {
    Header(out, 0x000A, 0);
  }
}

void XlsWriteLabel(std::string& out, int column, int row, std::string_view text) {
  CheckCell(column, row);
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    bytes.push_back(text[i]);
  }
  if (bytes.size() > kMaxLabelBytes) bytes.resize(kMaxLabelBytes);
  Header(out, 0x0204, 8 + bytes.size());
  Word(out, static_cast<uint16_t>(row));
  Word(out, static_cast<uint16_t>(column));
  Word(out, 0);
  Word(out, static_cast<uint16_t>(bytes.size()));
  out += bytes;
}

void XlsWriteNumber(std::string& out, int column, int row, double value) {
  CheckCell(column, row);
  Header(out, 0x0203, 14);
  Word(out, static_cast<uint16_t>(row));
  Word(out, static_cast<uint16_t>(column));
  Word(out, 0);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

void XlsWritePageBreaks(std::string& out, std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::erase_if(rows, [](int row) { return row <= 0 || row >= kXlsMaxRows; });
  if (rows.size() > kXlsMaxPageBreaks) rows.resize(kXlsMaxPageBreaks);
  if (rows.empty()) return;
  Header(out, 0x001B, 2 + 2 * rows.size());
  Word(out, static_cast<uint16_t>(rows.size()));
  for (int row : rows) Word(out, static_cast<uint16_t>(row));
}

}  // namespace zetreport
