/*
 * Turns body lines into the list of lines for a text device, putting a header block at the start
 * of each page when a header is given. Date and time are filled in once before the loop, so they
 * agree on every page, while the page number is filled in per page.
 */
#include "framework/text_print.h"

#include <algorithm>

#include "framework/date_text.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"

namespace zetfw {

std::vector<WideString> TextDeviceLines(const std::vector<WideString>& lines,
                                        std::u16string_view header_arg, int width, int indent,
                                        TDateTime now) {
  const WideString blanks(static_cast<size_t>(std::max(indent, 0)), u' ');
  WideString header(header_arg);
  ReplaceAllIn(header, u"#d", DateToStr(now));
  ReplaceAllIn(header, u"#t", TimeToStr(now));
  const WideString rule(static_cast<size_t>(std::max(width, 0)), u'-');

  std::vector<WideString> out;
  int page = 0;
  int on_page = 0;
  bool page_start = true;
  for (const WideString& line : lines) {
    // Only body lines count towards the limit, not the four lines of the header block: 141 lines
    // with a header and a width give pages of 70, 70 and 1.
    if (width > 0 && on_page == kLinesPerPage) page_start = true;
    if (page_start) {
      on_page = 0;
      page_start = false;
      if (!header.empty()) {
        ++page;
        out.push_back(page > 1 ? WideString(1, kFormFeed) : WideString());
        out.push_back(WideString());
        out.push_back(blanks + ReplaceAll(header, u"#p", IntStr(page)));
        out.push_back(blanks + rule);
      }
    }
    out.push_back(blanks + line);
    ++on_page;
  }
  return out;
}

WideString PrintFontName(std::u16string_view font) {
  if (font == u"A" || font == u"a") return u"Arial";
  if (font == u"C" || font == u"c") return u"Courier new";
  if (font == u"T" || font == u"t") return u"Times Roman";
  return WideString(font);
}

}  // namespace zetfw
