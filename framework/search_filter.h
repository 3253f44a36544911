// Record search, filter terms and the one-field filter.
//
// Filter texts are the data set's filter language (platform/dataset's
// filter_expression.h and the engine's). Whatever the user's settings,
// numbers in a built filter are written with "." and texts in single quotes
// with every quote inside doubled, so a value cannot end its text early;
// conditions joined by AddFilter and FilterField are each parenthesised,
// so an OR inside one of them stays inside it.
#pragma once

#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::TDateTime;
using zet::WideString;
using zetdb::TDataSet;

// Searches the listed fields ("Fields=text"; all fields without "=") for a
// record whose export or display text equals the text (without regard to
// case; framing double quotes are dropped) or, unless `whole_value`,
// contains it. direction 0 searches from the first record, > 0 from the
// next, < 0 backward from the previous. True when found (the record is then
// current); otherwise the data set returns to its record.
bool FindRec(TDataSet* dataset, std::u16string_view text, int direction, bool whole_value);

// A date (with " hh:nn:ss" when asked) as an SQL literal for the dialect
// named by a free text: 'yyyy-mm-dd' for "sql", #yyyy-mm-dd# for "acc",
// 'd/m/yyyy' for "mssql", yyyy-mm-dd unquoted otherwise; a midnight time is
// left out. Independent of the user's settings.
WideString SQLDate(bool with_time, std::u16string_view dialect, TDateTime value);
// The same for a date read with StrDateTime; empty when none can be read.
WideString SQLDateText(std::u16string_view text, bool with_time, std::u16string_view dialect);

// "[field] op value " for the field's type, or empty when no term can be
// built (no field, operator or value; a number that does not read; a date
// that does not read). Text "=" with "*" or "?" becomes "like" with "%"
// and "_"; "null" makes a null test.
WideString FilterTerm(const TDataSet* dataset, std::u16string_view field, std::u16string_view op,
                      std::u16string_view value, std::u16string_view dialect = {});

// Adds a term to the data set's filter (a filter that was off is replaced)
// and switches filtering on; a filter that already is the term, or joins it
// as its first condition, stays as it is. Returns whether filtering is on
// afterwards.
bool AddFilter(TDataSet* dataset, std::u16string_view term);

// Filters by one field from what a user typed: "" or "*" switch filtering
// off; a leading "+" adds to the current filter; a leading "<", ">", "=",
// "<=", ">=" or "<>" is the comparison; a text is a prefix search ("Mei"
// finds "Meier"); "null" finds empty fields. "?" asks for the value. False
// when the data set lacks the field, the question was cancelled, or the
// filter could not be built or used (the previous filter is then back).
bool FilterField(TDataSet* dataset, std::u16string_view field, std::u16string_view value);

}  // namespace zetfw
