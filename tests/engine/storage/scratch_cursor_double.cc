// The scratch test cursor: the shared test cursor over a MEMORY or TEMP
// table.
#include "tests/engine/storage/scratch_cursor_double.h"

#include <algorithm>

#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"

namespace zor {

TZORScratchCursorDouble::TZORScratchCursorDouble(TZORDatabaseData* database, std::string_view table_name,
                                                 TZORBaseSession* session, bool open)
    : TZORTableCursorDouble(kEngineSessionID) {
  TableName = zet::AnsiString(table_name);
  Session = session;
  table_data_ = database->FindOrCreateTableData(*this);
  if (open) Open();
}

void TZORScratchCursorDouble::Open() {
  table_data_->OpenTable(*this);
  StartOpenCursor();
}

TZORScratchCursorDouble::~TZORScratchCursorDouble() {
  try {
    if (IsOpen) table_data_->CloseTable(*this);
  } catch (...) {
  }
}

}  // namespace zor
