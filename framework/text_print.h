// Plain-text printing, the part that does not depend on the printer: what
// goes to the text device, line by line.
//
// PrintLines (framework/gui) prints a list of lines with an optional header
// on every page. With a header, each page begins with two empty lines, the
// header ("#p" the page number, "#d" today's date, "#t" the time) and a rule
// of `width` dashes; a page holds 70 lines when a width is given, and every
// page after the first begins with a form feed. Without a header the lines
// are printed as they are and the device breaks pages where they are full.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::TDateTime;
using zet::WideString;

// The form feed that starts a new page on the text device.
inline constexpr char16_t kFormFeed = u'\f';
// Lines on a page with a header and a width.
inline constexpr int kLinesPerPage = 70;

// The device lines for PrintLines; a line that begins with kFormFeed starts
// a new page. `now` fills "#d" and "#t".
std::vector<WideString> TextDeviceLines(const std::vector<WideString>& lines,
                                        std::u16string_view header, int width, int indent,
                                        TDateTime now);

// The font of a font argument: "A" Arial, "C" Courier new, "T" Times Roman
// (either case); any other non-empty text is a font name; empty: none.
WideString PrintFontName(std::u16string_view font);

}  // namespace zetfw
