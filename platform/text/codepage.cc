// Windows-1252, UTF-8 and UTF-16 conversions.
//
// The 1252 upper half is a fixed table of 32 units for 0x80..0x9F
// (cp1252_table.h); every other byte is its own code point. The reverse
// direction checks the identity ranges first and searches those 32 units
// otherwise, so no 64K table is needed.
//
// The UTF-8 decoder follows the well-formed byte sequences table of the
// Unicode standard: a lead byte fixes the allowed range of the second byte
// (E0: A0..BF, ED: 80..9F, F0: 90..BF, F4: 80..8F, otherwise 80..BF) and
// the later bytes are 80..BF. When a sequence breaks off, the bytes read so
// far (the maximal subpart) become one U+FFFD and decoding resumes at the
// byte that broke it.
#include "platform/text/codepage.h"

#include <cstdint>

#include "platform/text/cp1252_table.h"

namespace zet {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at bytes[pos]. Returns the code point, or
// kInvalid when the bytes from pos do not start a well-formed sequence; in
// both cases *consumed tells how many bytes to skip (at least 1).
constexpr char32_t kInvalid = 0xFFFFFFFF;

char32_t DecodeUtf8At(std::string_view bytes, size_t pos, size_t* consumed) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  *consumed = 1;
  if (b0 < 0x80) return b0;
  int length;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) {
      *consumed = i;
      return kInvalid;
    }
    const auto b = static_cast<unsigned char>(bytes[pos + i]);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      *consumed = i;
      return kInvalid;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *consumed = length;
  return cp;
}

}  // namespace

char16_t Cp1252ToWideChar(unsigned char byte) { return text_tables::Cp1252Unit(byte); }

bool WideCharToCp1252(char16_t unit, unsigned char* byte) {
  const int b = text_tables::Cp1252Byte(unit);
  if (b < 0) return false;
  *byte = static_cast<unsigned char>(b);
  return true;
}

WideString AnsiToWide(std::string_view ansi) {
  WideString out;
  out.resize(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) {
    out[i] = Cp1252ToWideChar(static_cast<unsigned char>(ansi[i]));
  }
  return out;
}

AnsiString WideToAnsi(std::u16string_view wide) {
  AnsiString out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    unsigned char b;
    if (WideCharToCp1252(u, &b)) {
      out.push_back(static_cast<char>(b));
    } else {
      // A surrogate pair is one character, so it becomes one "?".
      if (IsHighSurrogate(u) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) ++i;
      out.push_back('?');
    }
  }
  return out;
}

WideString WideFromBytes(std::string_view bytes) {
  WideString w;
  w.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    w.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return w;
}

std::string BytesFromWide(std::u16string_view text) {
  std::string b;
  b.reserve(text.size() * 2);
  for (char16_t u : text) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
  return b;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    if (IsHighSurrogate(u) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

WideString Utf8ToWide(std::string_view utf8) {
  WideString out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t consumed;
    const char32_t cp = DecodeUtf8At(utf8, pos, &consumed);
    pos += consumed;
    if (cp == kInvalid) {
      out.push_back(kReplacement);
    } else if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t consumed;
    if (DecodeUtf8At(bytes, pos, &consumed) == kInvalid) return false;
    pos += consumed;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, Cp1252ToWideChar(static_cast<unsigned char>(c)));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

WideString DecodeText(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return AnsiToWide(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Utf8ToWide(bytes);
}

AnsiString DecodeTextToAnsi(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return AnsiString(bytes);
  return WideToAnsi(DecodeText(bytes));
}

}  // namespace zet
