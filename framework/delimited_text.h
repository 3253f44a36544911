// Delimited text: one record per line, values joined by a separator.
//
// Writing quotes only the values that need it: a value holding the
// separator, a double quote, a line break (CR or LF) or "¦" is framed by
// double quotes with every quote inside doubled, and keeps its line breaks.
// Other values are written as they are, so plain data looks as it always
// did. This is the common form of delimited files (RFC 4180 with any
// separator), which spreadsheet programs and Python's csv module read.
//
// Reading accepts that form and the older unquoted one. A value that begins
// with a double quote runs to the matching quote, across line breaks, and
// what follows the quote up to the separator is kept; a quote that is never
// closed is an ordinary character, so a stray quote in an old file cannot
// swallow the rest of it. Records end at CR LF, LF or CR outside quotes;
// empty lines are skipped.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The "¦" that older exports wrote for a line break inside a value.
inline constexpr char16_t kBrokenBar = u'\u00A6';

WideString QuoteDelimitedValue(std::u16string_view value, std::u16string_view separator, bool always = false);
// The values joined by the separator, each quoted when needed.
WideString DelimitedLine(const std::vector<WideString>& values, std::u16string_view separator);

struct DelimitedValue {
  WideString text;
  bool quoted = false;
};

// Reads records from a text one after the other.
class DelimitedReader {
 public:
  // `separator` must not be empty; the text must outlive the reader.
  DelimitedReader(std::u16string_view text, std::u16string_view separator);
  // The next non-empty record; false at the end of the text.
  bool Next(std::vector<DelimitedValue>& record);

 private:
  std::u16string_view text_;
  std::u16string_view sep_;
  size_t pos_ = 0;
};

// The values of one line (the first record of the text).
std::vector<WideString> ReadDelimitedLine(std::u16string_view line, std::u16string_view separator);

}  // namespace zetfw
