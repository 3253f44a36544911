// Copying records field by field, within one data set or between two, by a
// field list (field_list.h): "Source->Target" entries copy into another
// field, "Name=value" entries set a fixed value. Target fields that are
// missing, read-only or auto-increment are skipped, so a copy never fights
// the target's own numbering.
//
// Counts: 0 copies every record from the first, n copies n records from
// the current one (fewer when the source ends first), -1 only the current
// record, left unposted in the target.
#pragma once

#include <string_view>

#include "platform/dataset/dataset.h"

namespace zetfw {

using zetdb::TDataSet;

// Posts a pending edit or insert. False when nothing was pending or the
// post failed; a failure cancels the edit when asked and raises when asked.
bool PostPending(TDataSet* dataset, bool cancel_on_failure, bool raise_on_failure);

// Copies records of `source` into `target` and returns how many target
// records were posted. With `key_fields` ("A" or "A;B") a target record
// whose keys equal the source's is edited instead of appending a new one,
// and only fields that differ are written. A record the target refuses is
// cancelled and its message appended to DBErrors. The source ends on the
// record it started on.
int CopyRecs(TDataSet* source, TDataSet* target, std::u16string_view fields, std::u16string_view key_fields,
             int count);

// Starts a new target record holding the listed values of the source's
// current record (all read before anything moves) and leaves it unposted.
// Returns the number of fields set; 0 when either data set is closed.
int CopyRec(TDataSet* source, TDataSet* target, std::u16string_view fields);
// CopyRec of a data set's current record into a new record of its own.
int DupRec(TDataSet* dataset, std::u16string_view fields);

}  // namespace zetfw
