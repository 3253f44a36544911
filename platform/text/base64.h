// Base 64: bytes carried as text, in the alphabet of RFC 4648 with "="
// padding and no line breaks.
//
// The one codec of the program: the report layer carries pictures with it
// (templates, the HTML export) and the database engine's MIME base 64
// format uses it for MIMETOBIN, the SQL script export and the cipher
// library's text results.
//
// Encoding writes 4 * ceil(n / 3) characters for n bytes, in one line.
// Decoding takes any text and never fails, the way MIMETOBIN has always
// read its argument: characters outside kBase64Table are skipped, the rest
// are taken four at a time, each "=" in a group drops one byte from the end
// of that group's three (a group of four "=" gives nothing), and a last
// group the text leaves incomplete counts as filled with "=". Callers that
// must refuse a malformed text check it before they decode.
#pragma once

#include <string>
#include <string_view>

namespace zet {

// The 64 digits in the order of their values, then the pad character "="
// at index 64.
inline constexpr std::string_view kBase64Table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

}  // namespace zet
