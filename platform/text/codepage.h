// Conversions between the three text forms the program meets: Windows-1252
// bytes (AnsiString), UTF-16 (WideString) and UTF-8 at the edges (file names,
// text files, the terminal, Qt).
//
// The 1252 table is our own and total: the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, so every byte string survives AnsiToWide and back unchanged. A
// character that has no 1252 byte becomes "?" (one "?" per character, also
// for a surrogate pair).
//
// Damaged input never fails and never reads out of bounds: invalid UTF-8 and
// lone surrogates become U+FFFD. Invalid UTF-8 is replaced one "maximal
// subpart" at a time (the practice the Unicode standard recommends and
// browsers and Python follow), so the same bytes always give the same text.
//
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zet {

// The UTF-16 unit of one 1252 byte; defined for all 256 bytes.
char16_t Cp1252ToWideChar(unsigned char byte);

// The 1252 byte of a UTF-16 unit. False (and *byte untouched) when the unit
// has none: the caller writes "?".
bool WideCharToCp1252(char16_t unit, unsigned char* byte);

WideString AnsiToWide(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);

std::string WideToUtf8(std::u16string_view wide);
WideString Utf8ToWide(std::string_view utf8);

// UTF-16 text from little-endian bytes (an odd last byte is dropped) and
// back: the stored form of wide text (a WIDEMEMO's contents).
WideString WideFromBytes(std::string_view bytes);
std::string BytesFromWide(std::u16string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

std::string AnsiToUtf8(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);

// Text read from a file or a pipe: UTF-8 when the bytes are valid UTF-8 (a
// leading byte-order mark is dropped), else Windows-1252.
WideString DecodeText(std::string_view bytes);
AnsiString DecodeTextToAnsi(std::string_view bytes);

}  // namespace zet
