/*
 * Turns lists of lines into UTF-8 files and back. Saving ends each line with CR LF and writes no
 * byte order mark; loading reads the file up to a size limit, decodes the bytes and splits the
 * text at its line breaks.
 */
#include "framework/text_file.h"

#include "platform/os/whole_file.h"
#include "platform/text/codepage.h"

namespace zetfw {

std::string EncodeTextLines(const std::vector<WideString>& lines) {
  std::string out;
  for (const WideString& line : lines) {
    out += zet::WideToUtf8(line);
    out += "\r\n";
  }
  return out;
}

WideString DecodeText(std::string_view bytes) {
  auto starts = [&](std::string_view sig) { return bytes.substr(0, sig.size()) == sig; };
  if (starts("\xEF\xBB\xBF")) return zet::Utf8ToWide(bytes.substr(3));
  const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
  if (le || be) {
    WideString out;
    out.reserve((bytes.size() - 2) / 2);
    // The bound skips an odd last byte. In little-endian order the bytes 41 00 give 0x0041, "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      out.push_back(static_cast<char16_t>(le ? a | (b << 8) : (a << 8) | b));
    }
    return out;
  }
  // Without a mark, bytes that are not valid UTF-8 are read as ANSI text.
  return zet::IsValidUtf8(bytes) ? zet::Utf8ToWide(bytes) : zet::AnsiToWide(bytes);
}

std::vector<WideString> SplitLines(std::u16string_view text) {
  std::vector<WideString> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break, or each such line would be followed by an empty one.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A break at the very end adds no empty line: "a\r\n" gives one line, while "a\r\n\r\n" gives
  // two.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void SaveTextLines(std::u16string_view path, const std::vector<WideString>& lines) {
  zet::WriteWholeFile(zet::WideToUtf8(path), EncodeTextLines(lines));
}

std::vector<WideString> LoadTextLines(std::u16string_view path) {
  return SplitLines(DecodeText(zet::ReadWholeFile(zet::WideToUtf8(path), kMaxTextFileSize)));
}

}  // namespace zetfw
