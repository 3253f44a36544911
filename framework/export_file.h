// Export of a data set to a file whose kind follows from the extension:
//
//   .xls                     the spreadsheet file (export_spreadsheet.h)
//   .htm, .ht, .h, "."       an HTML page (".html" is not: it is text)
//   .xml, .xm, .x            an XML file
//   anything else            delimited text: the given separator, else ";"
//                            for ".csv" and TAB for any other extension
//
// A relative file name is resolved against the document folder (FullFile).
#pragma once

#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Returns the number of records exported; 0 for an empty file name or a
// closed data set. File errors propagate.
int DBExport(TDataSet* dataset, std::u16string_view file, std::u16string_view fields, int count,
             std::u16string_view separator = {});

// The page title of a data set: its name without the leading lower-case
// letters of its kind ("aZettelon" gives "Zettelon"), else the file name
// without folder and extension.
WideString ExportTitle(const TDataSet* dataset, std::u16string_view file);

}  // namespace zetfw
