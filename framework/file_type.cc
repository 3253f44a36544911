/*
 * Names the kind of some data by comparing its first bytes with a fixed table of signatures and
 * giving the type word of the first row that fits.
 */
#include "framework/file_type.h"

namespace zetfw {

namespace {

struct Signature {
  // The rows' sv literals carry their length, so signatures may hold or begin with zero bytes.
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

}  // namespace

WideString FileType(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    // Data shorter than the signature gives a shorter piece and simply compares unequal.
    if (bytes.substr(0, s.bytes.size()) == s.bytes) return WideString(s.type);
  }
  return WideString();
}

}  // namespace zetfw
