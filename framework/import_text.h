// Import of delimited text (delimited_text.h) as new records.
//
// The first line names the columns (its separator, detected by GetSep, is
// the file's); "Source->Target" names Target. Columns without a field of
// that name are ignored; values are stored with SetFld's conversions, a
// memo's value as it is (the file carries its line breaks, quoted, or as
// "¦" in older unquoted files).
//
// Each record is appended as a new record, never written into an existing
// one: when a new record cannot be started the import stops there and
// lists the record in DBErrors. A record the data set refuses on posting,
// and one with a value SetFld refuses (a character a 1252 text field
// cannot keep, an amount that reads two ways or is none, as the entry
// fields refuse them), is cancelled whole and its line is appended to
// DBErrors after the reason (the refusal's German message): no value is
// stored as "?" or as another number.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Imports the file (resolved with FullFile; text as text_file.h reads it)
// posting each record. 0 for a missing file. Returns the records posted.
int DBImportFile(TDataSet* dataset, std::u16string_view file);

// Imports the lines. With `fields`, its entries name the columns in place
// of the first line's names (as many as it has; an empty entry, also the
// last, leaves its column out). With `post_each` false,
// the first record is left unposted and the result is 1. A missing, closed
// or read-only data set, no lines, or no usable column give 0.
int ImportText(const std::vector<WideString>& lines, TDataSet* dataset, std::u16string_view fields, bool post_each);

}  // namespace zetfw
