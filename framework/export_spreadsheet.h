// Export of a data set to the spreadsheet file (spreadsheet_file.h).
#pragma once

#include <string_view>

#include "platform/dataset/dataset.h"

namespace zetfw {

using zetdb::TDataSet;

// Writes the listed fields ("Field->Caption" gives a column its caption) of
// `count` records (0: all from the first) to `path`, a full file name:
// captions in row 0, then one row per record. Floats, currency and BCD
// become numbers (NULL as 0), integral fields numbers of their integral
// part, BLOBs no cell, everything else text. Returns the number of data
// rows. A closed or missing data set gives 0 and no file. More records or
// columns than the sheet holds raise zetdb::Exception before any file is
// written; file errors propagate, and a failed write leaves an existing
// file as it was.
int ExportXLS(TDataSet* dataset, std::u16string_view path, std::u16string_view fields, int count);

}  // namespace zetfw
