/*
 * Encodes bytes for URLs and converts text to and from HTML entities. HtmlCode applies the entity
 * tables in one direction or the other, depending on the sign of the level.
 */
#include "framework/web_text.h"

#include "framework/text_tokens.h"

namespace zetfw {

namespace {

struct Entity {
  std::u16string_view plain;
  std::u16string_view coded;
};

constexpr Entity kLetters[] = {{u"\u00E4", u"&auml;"}, {u"\u00F6", u"&ouml;"},
                               {u"\u00FC", u"&uuml;"}, {u"\u00C4", u"&Auml;"},
                               {u"\u00D6", u"&Ouml;"}, {u"\u00DC", u"&Uuml;"},
                               {u"\u00DF", u"&szlig;"}};
constexpr Entity kMarkup[] = {
    {u"<", u"&lt;"}, {u">", u"&gt;"}, {u"\"", u"&quot;"}, {u" ", u"&nbsp;"}};

bool KeepsInUrl(unsigned char c) {
  return (c >= '0' && c <= ':') || (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '*' || c == '-' || c == '.' || c == '/' || c == '_' || c == '{' || c == '}';
}

}  // namespace

AnsiString UrlEncode(std::string_view bytes, bool blank_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  AnsiString out;
  out.reserve(bytes.size());
  // Works byte by byte, so a character of several bytes gets one escape for each: the bytes C3 A4
  // become "%C3%A4".
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += blank_as_plus ? "+" : "%20";
    } else if (KeepsInUrl(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Higher levels add to the lower ones: 0 codes letters, 1 adds markup, 2 adds line breaks. Going
// back, -1 restores letters and anything lower also markup, but "<br>" stays.
WideString HtmlCode(std::u16string_view text, int level) {
  WideString s(text);
  if (level >= 0) {
    for (const Entity& e : kLetters) ReplaceAllIn(s, e.plain, e.coded);
    if (level >= 1) {
      for (const Entity& e : kMarkup) ReplaceAllIn(s, e.plain, e.coded);
    }
    // Must follow the markup step, which would turn the new "<br>" into "&lt;br&gt;". CR LF goes
    // before the bare LF, or a CR would be left behind.
    if (level >= 2) {
      ReplaceAllIn(s, kLineBreak, u"<br>");
      ReplaceAllIn(s, u"\n", u"<br>");  // a bare line feed is a line break too
    }
  } else {
    for (const Entity& e : kLetters) ReplaceAllIn(s, e.coded, e.plain);
    if (level < -1) {
      for (const Entity& e : kMarkup) ReplaceAllIn(s, e.coded, e.plain);
    }
  }
  return s;
}

}  // namespace zetfw
