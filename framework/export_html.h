// Export of a data set as an HTML table, and the page around it.
//
// Cells hold the export text (FldText) trimmed, with "&", "<", ">", the
// double quote, the German letters and every blank as entities, line breaks
// as "<br>" and an empty text as "&nbsp;". Captions and the title are
// escaped alike. Each cell's class names the field's type letter (td_n,
// td_s ...), so the page's style right-aligns numbers and centres
// booleans. The page declares UTF-8, the encoding text files are written
// in.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Adds the table's lines for `count` records (0: all from the first) and
// returns the number of rows. With a link template each row starts with a
// cell holding the template, every "{#}" replaced by the key field's value
// (URL-encoded, blanks as "+"). "</table>" ends the lines also when a row
// fails. A closed or missing data set gives 0 and adds nothing.
int ExportHTMLTable(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields,
                    std::u16string_view key_field, std::u16string_view link, int count);

// Adds the whole page with its title and the table; returns the rows.
int ExportHTMLPage(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int count,
                   std::u16string_view title);

}  // namespace zetfw
