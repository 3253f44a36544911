// Changes to many records at once: fixed values, a replaced text in one
// field, and deleting every record.
//
// Counts: 0 (and, for ReplaceText, below 0) every record from the first, n
// that many from the current one; a run also ends at the data set's end. A
// record that leaves a filtered view when it is posted is not skipped over:
// the next record has then already taken its place.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zetdb::TDataSet;
using zet::WideString;

// One field's new value for SetValues, read with SetFld's typed
// conversions.
struct TFieldAssignment {
  WideString field;
  WideString value;
};

// Sets "Field=Value" entries on a run of records. Entries are separated by
// ";" or "~" (the first that occurs outside double quotes); a value framed
// by double quotes may hold either ("Name=\"a;b\""). Values are stored with
// SetFld's typed conversions; entries naming no field are ignored. A value
// SetFld refuses (CheckFld: a character a 1252 text field cannot keep, a
// number that reads two ways or is none) is raised as EDatabaseError before
// any record changes. With `post_each` every record is posted (a refused
// one is cancelled) and the result is the number posted; without, only the
// first record is changed, left in edit state, and the result is 1.
int SetValues(TDataSet* dataset, std::u16string_view assignments, int count, bool post_each);
// The same for assignments already split, so a value is taken whole
// whatever separators or quotes it holds.
int SetValues(TDataSet* dataset, const std::vector<TFieldAssignment>& assignments, int count, bool post_each);

// Replaces the first occurrence of `search` (case-sensitive) in the field's
// text by `replacement` in each record whose text equals `search`, or with
// `partial` contains it, and posts it. A replacement with characters a
// 1252 text field cannot keep is raised as EDatabaseError (the entry
// fields' message) before any record changes. A count below 0 also switches
// filtering off for the run. The data set returns to its record and
// filtering switch. Returns the number of records changed.
int ReplaceText(TDataSet* dataset, std::u16string_view field, std::u16string_view search, int count, bool partial,
                std::u16string_view replacement);

// Deletes every record it can (a record whose deletion fails stays) and
// returns the number deleted; with `report` the user is told how many.
int DeleteAll(TDataSet* dataset, bool report);

}  // namespace zetfw
