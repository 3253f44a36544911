// Upper and lower case of Windows-1252 and UTF-16 text by fixed tables.
//
// The mappings are simple and 1:1: one unit (or byte) always becomes one
// unit (or byte), so lengths never change and ß stays ß. The UTF-16 tables
// cover every letter of the Basic Multilingual Plane whose simple case
// partner is a single BMP letter (Unicode 14.0; generated once, frozen in
// case_tables.h). Surrogates map to themselves. A 1252 byte maps to the byte
// of its partner when 1252 has one (ÿ 0xFF <-> Ÿ 0x9F, š <-> Š, ž <-> Ž,
// œ <-> Œ); otherwise it stays (µ, whose partner is Greek Μ).
//
// The tables never depend on the locale, glibc, ICU or Qt, and they are part
// of the comparator's order (case-insensitive compare folds with the lower
// case): changing them is a file-format change (see collation.h).
//
// Keywords of the SQL language and similar fixed words are upper-cased in
// ASCII only (a..z), never by the tables.
#pragma once

#include <span>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zet {

char16_t WideCharUpper(char16_t unit);
char16_t WideCharLower(char16_t unit);
char AnsiCharUpper(char c);
char AnsiCharLower(char c);

WideString WideUpperCase(std::u16string_view text);
WideString WideLowerCase(std::u16string_view text);
AnsiString AnsiUpperCase(std::string_view text);
AnsiString AnsiLowerCase(std::string_view text);

// In place over a buffer, for record buffers and strings alike.
void WideUpperInPlace(std::span<char16_t> text);
void WideLowerInPlace(std::span<char16_t> text);
void AnsiUpperInPlace(std::span<char> text);
void AnsiLowerInPlace(std::span<char> text);

// a..z to A..Z; every other byte unchanged.
char AsciiUpperChar(char c);
std::string AsciiUpperCase(std::string_view text);

}  // namespace zet
