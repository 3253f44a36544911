// The record-source view (zor_record_source.h) of an engine cursor, through
// which column nodes of filters, Locate and record matching read the
// cursor's records. Installed by InstallSQLLayerServices.
#pragma once

#include <memory>

#include "engine/sql/expressions/zor_record_source.h"

namespace zor {

class TZORCursor;

// A view of `cursor` (borrowed; it must outlive the view).
std::unique_ptr<TZORRecordSource> MakeCursorRecordSource(TZORCursor* cursor);

}  // namespace zor
