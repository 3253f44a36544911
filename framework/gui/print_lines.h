// Plain-text printing through Qt: the lines of text_print.h drawn on a
// printer page by page in the manner of a line printer, each device line at
// the left of the printable area one line spacing below the last, a new page
// at a form feed or where the page is full.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

class QPrinter;

namespace zetfw {

using zet::WideString;

// Prints on the default printer, then shows "Druck beendet". When the
// printer cannot be opened, shows an error and returns false.
bool PrintLines(const std::vector<WideString>& lines, std::u16string_view header,
                std::u16string_view font, int width, int indent);
// The same on a printer the caller has set up (a PDF file, a chosen printer).
// The job title is the application title.
bool PrintLines(QPrinter& printer, const std::vector<WideString>& lines,
                std::u16string_view header, std::u16string_view font, int width, int indent);

}  // namespace zetfw
