/*
 * Gathers largely independent helpers for file types, caption paths, scrambled text, hexadecimal
 * text, colours, versions and recent-item lists. The constant tables at the top drive FileType and
 * SystemColor, and Col2RGB goes through SystemColor for indexed colours. The buffer form of
 * HexToBytes does the parsing, while the string form only sizes a buffer for it. MruAdd changes
 * the caller's list in place and may then write it to a file.
 */
#include "framework/utilities.h"

#include <sys/utsname.h>

#include <fstream>
#include <stdexcept>

#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

namespace {

// The patterns are built with the sv suffix so that their zero bytes count. As plain C strings
// they would end at the first zero, and a pattern that starts with one would become empty and
// match any data.
struct Signature {
  std::string_view bytes;
  std::u16string_view type;
};

using namespace std::string_view_literals;

// Tested in this order; the first match wins.
constexpr Signature kSignatures[] = {
    {"BM"sv, u"bmp"},
    {"\xFF\xD8\xFF"sv, u"jpg"},
    {"\x89PNG"sv, u"png"},
    {"\xD7\xCD\xC6\x9A"sv, u"wmf"},
    {"\x00\x00\x01\x00\x01\x00\x20\x20\x04"sv, u"ico"},
    {"GIF89a"sv, u"gif"},
    {"%PDF-"sv, u"pdf"},
    {"MZP"sv, u"exe"},
    {"{\\rtf1\\"sv, u"rtf"},
    {"ZER0UZODUDED"sv, u"zor"},
    {"\x81\x75\xE4\x39\x01\x00"sv, u"tdbd"},
    {"\x96\x19\xE0\xBD\x01\x00"sv, u"cds"},
    {"\x00\x01\x00\x00Standard"sv, u"mdb"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"sv, u"doc"},
};

// The standard values of the system colours, by index (COLOR_SCROLLBAR = 0
// ... COLOR_MENUBAR = 30), as 0x00BBGGRR.
constexpr TColor kSystemColors[] = {
    0xC8C8C8,  // scroll bar
    0x000000,  // background
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application workspace
    0xFF9933,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x544E43,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
    0x000000,  // (unused)
    0xCC6600,  // hot light
    0xEAD1B9,  // gradient active caption
    0xF2E4D7,  // gradient inactive caption
    0xFF9933,  // menu highlight
    0xF0F0F0,  // menu bar
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

WideString FileType(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    // substr clips to the data at hand, so data shorter than a signature simply compares unequal.
    if (bytes.substr(0, s.bytes.size()) == s.bytes) return WideString(s.type);
  }
  return WideString();
}

WideString ShortPath(std::u16string_view path, int max_length) {
  const int length = static_cast<int>(path.size());
  if (max_length <= 4 || length < max_length) return WideString(path);
  // The head takes 7 characters, and the tail then loses its partial folder name. For
  // "/home/data/reports/2023/sales.txt" (33 characters) and a maximum of 24, cut is 15, the tail
  // "rts/2023/sales.txt" shrinks to "2023/sales.txt", and the result is "/h/.../2023/sales.txt".
  const int cut = length + 6 - max_length;
  if (cut <= 0) return WideString(path);
  WideString head = WideString(path.substr(0, 2)) + u"/.../";
  // With a maximum of 5, cut is one more than the length; without the cap substr would throw.
  std::u16string_view rest = path.substr(static_cast<size_t>(std::min(cut, length)));
  size_t slash = rest.find(u'/');
  if (slash != std::u16string_view::npos) rest.remove_prefix(slash + 1);
  return head + WideString(rest);
}

// The mask is at least 1 and at most 31, so a character from 32 up changes but stays at 32 or
// above, and a second pass skips exactly the same characters. With the key "ab", "A" (65) at
// position 1 meets "b" (98): 98 % 31 + 1 is 6, and 65 ^ 6 gives 71, "G"; 71 ^ 6 gives 65 again.
WideString CodeStr(std::u16string_view text, std::u16string_view key) {
  if (key.empty()) throw std::invalid_argument("CodeStr needs a key");
  WideString result(text);
  for (size_t i = 0; i < result.size(); ++i) {
    const char16_t c = result[i];
    if (c < 32) continue;
    const size_t p = i + 1;  // positions count from 1
    const char16_t k = key[p % key.size()];
    result[i] = static_cast<char16_t>(c ^ (k % 31 + 1));
  }
  return result;
}

std::string BytesToHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and the shift would give a
    // negative index.
    unsigned char c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// An odd last digit is ignored: "0x1F2" gives the single byte 1F. Bytes converted before a bad
// pair are kept, and an empty buffer gets no closing 0 byte.
size_t HexToBytes(std::string_view hex, std::span<uint8_t> buffer) {
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (buffer.empty()) return 0;
  const size_t room = buffer.size() - 1;
  size_t count = 0;
  while (count < hex.size() / 2 && count < room) {
    int high = HexValue(hex[2 * count]);
    int low = HexValue(hex[2 * count + 1]);
    if (high < 0 || low < 0) break;
    buffer[count++] = static_cast<uint8_t>(high * 16 + low);
  }
  buffer[count] = 0;
  return count;
}

std::string HexToBytes(std::string_view hex) {
  // The extra byte is for the closing 0; without it the last pair would be dropped.
  std::vector<uint8_t> buffer(hex.size() / 2 + 1);
  size_t count = HexToBytes(hex, buffer);
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

TColor SystemColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSystemColors))) return 0;
  return kSystemColors[index];
}

RgbBytes Col2RGB(TColor color) {
  // Unsigned, so that the shift brings in zeros and system colours give a high byte of 0xFF. For
  // example 0xFF00000D is index 13, stored as 0xFF9933, which comes out as red 51, green 153, blue
  // 255.
  uint32_t c = static_cast<uint32_t>(color);
  const uint32_t high = c >> 24;
  if (high == 0xFF) {
    c = static_cast<uint32_t>(SystemColor(static_cast<int>(c & 0xFF)));
  } else if (high >= 3) {
    c = 0;
  }
  return RgbBytes{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                  static_cast<uint8_t>((c >> 16) & 0xFF)};
}

WideString FileVersion(std::u16string_view file) {
  if (file.empty() || FullFile(file) == ProgramFile()) return Library().ProgramVersion;
  return WideString();
}

WideString OSVersion(bool with_build) {
  struct utsname name;
  if (uname(&name) != 0) return WideString();
  // "6.1.0-18-amd64": major, minor and patch are the leading numbers.
  WideString release = zet::Utf8ToWide(name.release);
  WideString parts[3];
  for (WideString& part : parts) {
    size_t i = 0;
    while (i < release.size() && release[i] >= u'0' && release[i] <= u'9') ++i;
    part = release.substr(0, i);
    release.erase(0, i);
    // Leaves the remaining parts empty, and they later read as "0": "5.4-rc1" becomes "5.4", or
    // "5.4.0" with the build.
    if (release.empty() || release.front() != u'.') break;
    release.erase(0, 1);
  }
  WideString version = (parts[0].empty() ? u"0" : parts[0]) + u"." +
                       (parts[1].empty() ? u"0" : parts[1]);
  if (with_build) {
    version += u'.';
    version += parts[2].empty() ? WideString(u"0") : parts[2];
  }
  return version;
}

void MruAdd(std::u16string_view item, std::vector<WideString>& list, std::u16string_view file,
            int max_count, int position) {
  if (item.empty()) return;
  const WideString key = zet::WideLowerCase(item);
  int index = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (zet::WideLowerCase(list[i]) == key) {
      index = static_cast<int>(i);
      break;
    }
  }
  // This return also skips the trimming and the saving below. An item already on top does not
  // return here: the list stays as it is but is still trimmed and saved.
  if (index > 0 && position != 0) return;
  if (position == 0) {
    // Erasing before inserting keeps the item from appearing twice, and the entry takes on the
    // spelling of this call.
    if (index >= 0) list.erase(list.begin() + index);
    list.insert(list.begin(), WideString(item));
  } else if (index < 0) {
    if (position < 0 || static_cast<size_t>(position) >= list.size()) {
      list.push_back(WideString(item));
    } else {
      list.insert(list.begin() + position, WideString(item));
    }
  }
  if (max_count > 0) {
    while (list.size() > static_cast<size_t>(max_count)) list.pop_back();
  }
  if (file.empty()) return;
  WideString text;
  for (const WideString& line : list) {
    text += line;
    text += u'\n';
  }
  const std::string bytes = zet::WideToUtf8(text);
  std::ofstream out(zet::WideToUtf8(FullFile(file)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test after it also catches errors that appear only
  // then. The list in memory stays changed even when saving fails.
  out.close();
  if (!out) ErrBox(GetTxt(u"e_save_file", u"Datei kann nicht gesichert werden!"));
}

}  // namespace zetfw
