// File types by their first bytes.
#include <gtest/gtest.h>

#include <string>

#include "framework/file_type.h"

namespace {

using namespace std::string_literals;

// Checks that a file's type is told from its first bytes alone, with an empty result for bytes
// that match no signature, including empty and one-byte input.
TEST(FileTypeTest, Signatures) {
  // Near misses stand beside the matches, such as GIF87a beside GIF89a, so a signature loosened by
  // mistake shows up here.
  struct Case {
    // A std::string with the s suffix keeps zero bytes: "BM\x36\x00"s holds four bytes, while a
    // plain C string would end at the zero and the icon rows would be empty.
    std::string bytes;
    const char16_t* type;
  } cases[] = {
      {"BM\x36\x00"s, u"bmp"},
      {"BMthen anything"s, u"bmp"},
      {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, u"jpg"},
      {"\x89PNG\r\n\x1A\n"s, u"png"},
      {"\xD7\xCD\xC6\x9A\x00\x00"s, u"wmf"},
      {"\x00\x00\x01\x00\x01\x00\x20\x20\x04\x00"s, u"ico"},
      {"\x00\x00\x01\x00\x01\x00\x10\x10"s, u""},  // other icon sizes are not recognised
      {"GIF89a\x01\x00"s, u"gif"},
      {"GIF87a\x01\x00"s, u""},
      {"%PDF-1.4\n"s, u"pdf"},
      {"MZP\x00\x02"s, u"exe"},
      {"MZ\x90\x00"s, u""},
      {"{\\rtf1\\ansi"s, u"rtf"},
      {"ZER0UZODUDEDEZEV\x4C\x00"s, u"zor"},  // the engine's database header
      {"ZEROUZODUDEDEZEV"s, u""},              // letter O instead of the digit zero
      {"\x81\x75\xE4\x39\x01\x00\x00"s, u"tdbd"},
      {"\x96\x19\xE0\xBD\x01\x00\x00"s, u"cds"},
      {"\x00\x01\x00\x00Standard Jet DB"s, u"mdb"},
      {"\x00\x01\x00\x00Standart"s, u""},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00"s, u"doc"},
      {""s, u""},
      {"B"s, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(zetfw::FileType(c.bytes), c.type) << c.bytes;
}

}  // namespace
