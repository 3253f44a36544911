// Export of a data set as delimited text (delimited_text.h): an optional
// line of captions, then one line per record of export texts (FldText).
// Values holding the separator, a double quote, a line break or "¦" are
// quoted, so the file reads back to the same values.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Replaces `lines` with the export of `count` records (0: all from the
// first) and returns the number of record lines. The data set returns to
// the record it was on. A closed or missing data set gives 0.
int ExportDelimited(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, bool with_header,
                    int count, std::u16string_view separator);

}  // namespace zetfw
