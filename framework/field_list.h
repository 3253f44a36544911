// Field lists: the framework's texts that name the fields an export, a copy
// or a search works on.
//
// Entries are separated by the detected separator (GetSep: the last of ",",
// "<br>", "|", "¦", ";" and TAB that occurs). An entry is
//
//   Name              the field Name
//   *                 every field of the data set in field order (the
//                     first "*" entry only)
//   -Name             Name is left out (the entry itself is dropped)
//   Source->Target    one entry: copies read Source and write Target,
//                     exports write Source under the caption Target
//   Name=value        one entry: copies set the fixed value
//
// Blanks around entries are ignored, empty entries are dropped, and a later
// entry equal to an earlier one (without regard to case) is dropped. An
// empty text means every field.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// The field names of an open data set joined by ";"; a name holding a
// blank, a ";" or a double quote is framed by double quotes (inner ones
// doubled), so ReadDelimitedLine(text, u";") gives the names back (and so
// does any reader of delimited text). Empty for a
// closed or missing data set.
WideString FieldNamesText(const TDataSet* dataset);
// The field names in field order; empty for a closed or missing data set.
std::vector<WideString> AllFieldNames(const TDataSet* dataset);
// The entries of a field-list text, expanded and cleaned as described above.
std::vector<WideString> FldList(const TDataSet* dataset, std::u16string_view text);
// The same joined by ",".
WideString FldListText(const TDataSet* dataset, std::u16string_view text);

// A column of an export: the field read and the caption written ("Name"
// or "Name->Caption").
struct ExportColumn {
  WideString field;
  WideString caption;
};
std::vector<ExportColumn> ExportColumns(const TDataSet* dataset, std::u16string_view text);

}  // namespace zetfw
