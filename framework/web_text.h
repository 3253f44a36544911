// URL and HTML coding of texts for web addresses and exported pages.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::AnsiString;
using zet::WideString;

// Percent-encodes Windows-1252 bytes: "*-./0-9:@A-Z_a-z{}" stay, a blank
// becomes "+" (blank_as_plus) or "%20", every other byte "%XX".
AnsiString UrlEncode(std::string_view bytes, bool blank_as_plus);

// level >= 0: the German letters äöüÄÖÜß become entities; >= 1 also "<",
// ">", the double quote and every blank ("&nbsp;"); >= 2 also every line
// break ("<br>"). level < 0: the letter entities are turned back; < -1 also
// the other four. "&" itself is never encoded.
WideString HtmlCode(std::u16string_view text, int level);

}  // namespace zetfw
