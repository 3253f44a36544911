// Records and field structures as text lines, for the tool window's
// documentation page.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Adds each record (count 0: all from the first, n: n from the current
// one) as "Name: value" lines: labels padded to 14 characters, values
// wrapped at `width` (at least one character per piece), continuation
// lines indented by 14 blanks, empty values left out. Records are framed by
// rules of `width` "-" unless count is 1. Returns 0.
int RecordListing(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int width,
                  int count);

// Adds one line per field in the form "" (n;name;type;size;null), "doc" (a
// padded table with a title and a header), "list" (name,sqltype,size,null),
// "nam" (the name) or "crea" (the column lines of a CREATE TABLE
// statement). Returns the number of fields.
int FieldListing(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view form);

}  // namespace zetfw
