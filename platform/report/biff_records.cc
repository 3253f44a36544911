// BIFF records, written byte by byte in little-endian order.
#include "platform/report/biff_records.h"

#include <cstdint>
#include <cstring>

namespace zetreport {

namespace {

// Only the low 16 bits are written, low byte first: 0x0809 goes out as 09 08.
void Word(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

void XlsWriteBofEof(std::string& out, std::string_view word) {
  if (word == "bof" || word == "begin") {
    for (unsigned w : {0x0809u, 8u, 0u, 0x0010u, 0u, 0u}) Word(out, w);
  } else if (word == "eof" || word == "end") {
    Word(out, 0x000A);
    Word(out, 0);
  }
}

void XlsWriteCodePage(std::string& out, int code_page) {
  Word(out, 0x0042);
  Word(out, 2);
  Word(out, static_cast<unsigned>(code_page));
}

void XlsWriteLabel(std::string& out, int column, int row, std::string_view ansi_text) {
  std::string text;
  text.reserve(ansi_text.size());
  for (std::size_t i = 0; i < ansi_text.size(); ++i) {
    // Drops the CR of a CR LF pair only; a lone CR stays.
    if (ansi_text[i] == '\r' && i + 1 < ansi_text.size() && ansi_text[i + 1] == '\n') continue;
    text += ansi_text[i];
  }
  // The cut follows the folding, so dropped CRs do not count towards the limit.
  if (text.size() > kMaxLabelBytes) text.resize(kMaxLabelBytes);
  const auto n = static_cast<unsigned>(text.size());
  // The length word counts row, column, the zero and n (8 bytes) plus the text: 13 for a text of 5
  // bytes.
  for (unsigned w : {0x0204u, n + 8, static_cast<unsigned>(row), static_cast<unsigned>(column), 0u, n}) {
    Word(out, w);
  }
  out += text;
}

void XlsWriteNumber(std::string& out, int column, int row, double value) {
  // 14 is three words (6 bytes) plus the 8 bytes of the double.
  for (unsigned w : {0x0203u, 14u, static_cast<unsigned>(row), static_cast<unsigned>(column), 0u}) {
    Word(out, w);
  }
  // Shifting the copied bits fixes the byte order whatever the host's is.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace zetreport
